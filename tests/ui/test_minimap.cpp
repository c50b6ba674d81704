// The minimap and the map view: their geometry against hand-computed places, and what they show
// drawn under Xvfb and probed by pixels (teammates in and out of the window, objects stuck to its
// border, carried intel, the camera's own marker).
#include "support/hud_fixture.h"
#include "support/settings_edit.h"

#include "ui/hud_layout.h"
#include "ui/minimap.h"

namespace {

// Team colours of the fixture's world state, and the dimmed ones of bases and territories.
constexpr Rgba TEAM_1 = {16, 32, 255, 255};
constexpr Rgba TEAM_2 = {32, 255, 16, 255};
constexpr Rgba TEAM_2_DIMMED = {30, 240, 15, 255};
constexpr Rgba CYAN = {0, 255, 255, 255};

class MinimapGl : public HudFixture {
  protected:
    // A CTF game with both intels carried (no intel markers) and the bases where given; the local
    // player (id 0) on team 0, alive, seen in first person from (200, 40, 200).
    void game(float base_2_x, float base_2_y, uint8_t intels = 3) {
        world_state([&](PacketStateData& s) {
            s.ctf.intels = intels;
            s.ctf.team_1_base_x = 0; // no base known
            s.ctf.team_1_base_y = 0;
            s.ctf.team_2_base_x = base_2_x;
            s.ctf.team_2_base_y = base_2_y;
            s.ctf.team_1_intel_x = 210; // only drawn when not carried
            s.ctf.team_1_intel_y = 190;
            s.ctf.team_1_holder = 9;
        });
        put_player(0, "me", 0, 200, 40, 200);
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_position(200, 40, 200);
        camera_set_angles(0.0f, 1.57f);
    }
    // Pixels near a colour within a few pixels of a window point given with y upwards.
    int near_point(float x, float y_up, Rgba c, int radius = 4, int tolerance = 12) const {
        const int cx = int(x), cy = row(y_up);
        return count_near_in(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1, c, tolerance);
    }
};

} // namespace

// Under the GL fixture: the counters' row the map view keeps above is measured in the HUD's font.
TEST_F(MinimapGl, WindowGridSquareAndPlaces) {
    // A camera at x = 30 shows a window starting at x = -34 (the texture wraps), in column A.
    MinimapWindow w = minimap_window(30, 300);
    EXPECT_FLOAT_EQ(w.ox, -34);
    EXPECT_FLOAT_EQ(w.oz, 236);
    struct Case {
        float x, z;
        const char* square;
    } cases[] = {
        {30, 300, "A5"}, {0, 0, "A1"}, {63.9f, 64, "A2"}, {130, 200, "C4"}, {511.9f, 511.9f, "H8"},
        {-10, -300, "A1"}, {700, 9000, "H8"}, // a free camera beyond the map keeps to the grid
    };
    for (const Case& c : cases) {
        char square[3];
        minimap_grid_square(c.x, c.z, square);
        EXPECT_STREQ(square, c.square) << c.x << "," << c.z;
    }
    // Window pixels at 800 x 600: the picture's top-left corner is (657, 585).
    float sx, sy;
    minimap_to_screen(w, w.ox, w.oz, 800, 1, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 657);
    EXPECT_FLOAT_EQ(sy, 585);
    minimap_to_screen(w, 30, 300, 800, 1, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 657 + 64);
    EXPECT_FLOAT_EQ(sy, 585 - 64);
    // At 1600 x 1200 everything doubles, measured from the right edge.
    minimap_to_screen(w, 30, 300, 1600, 2, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 1600 - 286 + 128);
    EXPECT_FLOAT_EQ(sy, 2 * (585 - 64));
    // The map view: 513 units square, centred across and between the counters' row (its top at
    // 53 + 6) and the letters above the map (a Terminal line of 15, 8 under the top edge): the 518
    // pixels there take it at one pixel a block with 5 to spare, half of them under it. Origin
    // ((800 - 513) / 2, 59 + 513 + 2.5).
    config_settings_reset();
    minimap_view_to_screen(0, 0, 800, 1, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 143.5f);
    EXPECT_FLOAT_EQ(sy, 574.5f);
    minimap_view_to_screen(512, 512, 800, 1, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 655.5f);
    EXPECT_FLOAT_EQ(sy, 62.5f);
    // A larger text size leaves less room: at 2 the counters' row reaches 53 u + 6 (u the counters'
    // unit, which this width keeps under 2) and the letters take 30, so (600 - 8 - 30 - 53 u - 6) / 513
    // pixels a block.
    test_settings_set(&Settings::hud_scale, 2.0f);
    const float u = hud_counters_unit(hud_frame(800, 600, 2.0f, 0));
    ASSERT_GT(u, 1);
    const float floor = 53 * u + 6, unit = (600 - 8 - 30 - floor) / 513;
    minimap_view_to_screen(512, 512, 800, 1, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 400 - unit * 513 / 2 + unit * 512);
    EXPECT_FLOAT_EQ(sy, floor + unit);
    config_settings_reset();

    EXPECT_TRUE(minimap_inside(w, 30, 300));
    EXPECT_FALSE(minimap_inside(w, -34, 300)); // strictly inside
    EXPECT_FALSE(minimap_inside(w, 94, 300));
    float x = 400, z = 100;
    minimap_clamp(w, &x, &z);
    EXPECT_FLOAT_EQ(x, 94);
    EXPECT_FLOAT_EQ(z, 236);
}

TEST_F(MinimapGl, TeammateBeyondTheWindowShowsOnTheMapViewOnly) {
    game(0, 0);
    put_player(1, "east", 0, 270, 40, 200); // 70 blocks east: beyond the 64 the window reaches
    put_player(2, "near", 0, 220, 40, 180); // inside it
    put_player(3, "enemy", 1, 215, 40, 200); // the other team: never shown
    draw_2d();
    save_png("hud_minimap");
    MinimapWindow w = minimap_window(200, 200);
    float x, y;
    minimap_to_screen(w, 220, 180, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, TEAM_1), 4) << "the teammate inside the window";
    minimap_to_screen(w, 215, 200, 800, 1, &x, &y);
    EXPECT_EQ(near_point(x, y, TEAM_2), 0) << "an enemy";
    // Nothing of team 0's colour at the window's right border, where the far teammate would stick.
    EXPECT_EQ(count_near_in(780, row(585), 790, row(457), TEAM_1, 12), 0);
    // The camera in cyan at the window's middle.
    minimap_to_screen(w, 200, 200, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, CYAN), 4);
    // The grid square of the camera, "D4", in the local team's colour at (721, 456).
    EXPECT_GT(count_near_in(700, row(456), 742, row(436), TEAM_1, 12), 10);

    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    draw_2d();
    save_png("hud_map_view");
    minimap_view_to_screen(270, 200, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, TEAM_1), 4) << "the far teammate on the map view";
    minimap_view_to_screen(215, 200, 800, 1, &x, &y);
    EXPECT_EQ(near_point(x, y, TEAM_2), 0);
    minimap_view_to_screen(200, 200, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, CYAN), 4) << "the local marker where the camera stands";
    // The grid letters above the map, the digits left of it (Terminal, size 10: lines of 15).
    EXPECT_GT(drawn_in(143 + 26, row(574.5f + 15) - 2, 143 + 38, row(574.5f) + 2), 3) << "letter A";
    EXPECT_GT(drawn_in(143 - 14, row(574.5f - 28 + 7.5f) - 2, 143 - 2, row(574.5f - 28 - 7.5f) + 2), 3) << "digit 1";
}

TEST_F(MinimapGl, FreeSpectatorCameraShowsBothTeams) {
    game(0, 0);
    players[0].team = TEAM_SPECTATOR;
    put_player(3, "enemy", 1, 215, 40, 200);
    camera_set_mode(CAMERA_SPECTATOR);
    draw_2d();
    MinimapWindow w = minimap_window(200, 200);
    float x, y;
    minimap_to_screen(w, 215, 200, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, TEAM_2), 4);
    minimap_to_screen(w, 200, 200, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, CYAN), 4);
}

TEST_F(MinimapGl, FarBaseSticksToTheNearestBorder) {
    game(400, 200); // 200 blocks east of the camera
    draw_2d();
    MinimapWindow w = minimap_window(200, 200);
    float x, y;
    minimap_to_screen(w, 264, 200, 800, 1, &x, &y); // clamped onto the right border
    EXPECT_FLOAT_EQ(x, 657 + 128);
    // The dimmed square around the white cross.
    EXPECT_GT(near_point(x, y, TEAM_2_DIMMED, 6, 6), 10);
    // On the map view it is where it stands.
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    draw_2d();
    minimap_view_to_screen(400, 200, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, TEAM_2_DIMMED, 6, 6), 10);
}

TEST_F(MinimapGl, CarriedIntelIsNoMarker) {
    game(0, 0, 1); // team 1's intel carried
    draw_2d();
    MinimapWindow w = minimap_window(200, 200);
    float x, y;
    minimap_to_screen(w, 210, 190, 800, 1, &x, &y);
    EXPECT_EQ(near_point(x, y, TEAM_1, 6), 0);
    game(0, 0, 0); // lying on the ground
    draw_2d();
    EXPECT_GT(near_point(x, y, TEAM_1, 6), 4);
}

TEST_F(MinimapGl, TerritoriesInTheirOwnersDimmedColour) {
    world_state([](PacketStateData& s) {
        s.gamemode = GAMEMODE_TC;
        s.tc.territory_count = 2;
        s.tc.territory[0] = PacketTerritory{230, 210, 40, 1};
        s.tc.territory[1] = PacketTerritory{190, 100, 40, 2}; // neutral, beyond the window's top
    });
    put_player(0, "me", 0, 200, 40, 200);
    camera_set_mode(CAMERA_FIRST_PERSON);
    camera_set_position(200, 40, 200);
    draw_2d();
    MinimapWindow w = minimap_window(200, 200);
    float x, y;
    minimap_to_screen(w, 230, 210, 800, 1, &x, &y);
    EXPECT_GT(near_point(x, y, TEAM_2_DIMMED, 6, 6), 10);
    minimap_to_screen(w, 190, 136, 800, 1, &x, &y); // clamped to the top border, black
    EXPECT_FLOAT_EQ(y, 585);
    EXPECT_GT(near_point(x, y - 3, {0, 0, 0, 255}, 4, 4), 4);
}
