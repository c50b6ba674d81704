// The in-game screen's 2-D pass drawn under Xvfb and probed by pixels: the loading screen and its
// bar, the network statistics frame, the scoreboard, the controls help, the hidden HUD; and its
// formulas (bar heights, scope, score lines, capture progress, countdown) against hand-computed values.
#include "support/arranged.h"
#include "support/hud_fixture.h"

#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/inventory.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "ui/chat_input.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_ingame_parts.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstring>

namespace {

bool is_yellow_bar(Rgba c) { return near_color(c, {255, 255, 50, 255}, 3); }
// Exactly: the loading text beside the bar is (69, 69, 69).
bool is_grey_bar(Rgba c) { return c.r == 68 && c.g == 68 && c.b == 68; }

class HudIngameGl : public HudFixture {};

} // namespace

TEST_F(HudIngameGl, LoadingBarShowsTheReceivedShare) {
    map_start(100000);
    deliver(PACKET_MAP_CHUNK, std::vector<uint8_t>(25000, 0x55));
    ASSERT_TRUE(network_map_transfer);
    draw_2d();
    save_png("hud_loading_quarter");
    // The bar: 440 x 20 centred across, its top at H / 4 = 150 (row 450), a quarter yellow.
    const int top = row(150), bottom = row(130);
    EXPECT_TRUE(is_yellow_bar(at(180 + 50, (top + bottom) / 2))) << at(230, (top + bottom) / 2);
    EXPECT_TRUE(is_grey_bar(at(180 + 200, (top + bottom) / 2))) << at(380, (top + bottom) / 2);
    // Where yellow turns grey: 440 * 0.25 = 110 pixels from the bar's left edge.
    int yellow = count_in(180, top + 2, 620, bottom - 2, is_yellow_bar) / (bottom - top - 4);
    EXPECT_NEAR(yellow, 110, 2);
    EXPECT_NEAR(count_in(180, top + 2, 620, bottom - 2, is_grey_bar) / (bottom - top - 4), 330, 2);
    // "Loading Map 24KB/97KB" in its grey below the bar.
    EXPECT_GT(count_near_in(250, row(130), 550, row(103), {69, 69, 69, 255}, 2), 100);
    // No world is drawn meanwhile and the HUD's game parts are not either: the help of the overview
    // is absent ("CONTROLS" in yellow at y = 420).
    EXPECT_EQ(count_near_in(300, row(420), 500, row(393), {255, 255, 0, 255}, 10), 0);
}

TEST_F(HudIngameGl, LoadingBarOfAnUnknownTotalIsAllGrey) {
    map_start(0);
    deliver(PACKET_MAP_CHUNK, std::vector<uint8_t>(5000, 0x55));
    draw_2d();
    const int top = row(150), bottom = row(130);
    EXPECT_EQ(count_in(180, top, 620, bottom, is_yellow_bar), 0);
    EXPECT_NEAR(count_in(180, top + 2, 620, bottom - 2, is_grey_bar) / (bottom - top - 4), 440, 2);
}

TEST_F(HudIngameGl, AnnouncedSizeBelowTheReceivedFillsTheBarOnce) {
    map_start(1000); // servers announce wrong sizes
    deliver(PACKET_MAP_CHUNK, std::vector<uint8_t>(5000, 0x55));
    draw_2d();
    const int top = row(150), bottom = row(130);
    EXPECT_NEAR(count_in(180, top + 2, 620, bottom - 2, is_yellow_bar) / (bottom - top - 4), 440, 2);
    EXPECT_EQ(count_in(180, top, 620, bottom, is_grey_bar), 0);
}

TEST_F(HudIngameGl, ConnectingShowsTheLoadingScreenWithAGreyBar) {
    ASSERT_EQ(network_init(), 1);
    // Nobody answers on this port during the test: the procedure waits for an answer.
    ASSERT_EQ(network_connect_start("vxa://127.0.0.1:9"), 1);
    ASSERT_TRUE(network_world_pending());
    draw_2d();
    save_png("hud_connecting");
    const int top = row(150), bottom = row(130);
    EXPECT_NEAR(count_in(180, top + 2, 620, bottom - 2, is_grey_bar) / (bottom - top - 4), 440, 2);
    // "Connecting..." where the loading text goes, the address below it.
    EXPECT_GT(count_near_in(250, row(130), 550, row(103), {69, 69, 69, 255}, 2), 60);
    EXPECT_GT(count_near_in(300, row(95), 500, row(77), {69, 69, 69, 255}, 2), 40);
    // The splash picture fills most of the upper part.
    EXPECT_GT(drawn_in(200, row(560), 600, row(200)), 200 * 300);
    network_disconnect();
    EXPECT_FALSE(network_world_pending());
}

TEST_F(HudIngameGl, NetworkStatisticsWithoutSamplesDrawTheFrameButNoBars) {
    world_state();
    config_key_event(ACTION_NETWORK_STATS, ACTION_PRESS); // a toggle
    ASSERT_EQ(key_state[ACTION_NETWORK_STATS], 1);
    for (const NetworkStat& st : network_stats)
        ASSERT_EQ(st.outgoing + st.ingoing + st.avg_ping, 0);
    draw_2d();
    // At the right, under the minimap: the ring is the outer square (631, 361)-(793, 199) less the
    // inner (632, 360)-(792, 200), in black.
    EXPECT_TRUE(near_color(at(631, row(300)), {0, 0, 0, 255}, 2)) << at(631, row(300));
    EXPECT_TRUE(near_color(at(792, row(300)), {0, 0, 0, 255}, 2)) << at(792, row(300));
    EXPECT_TRUE(near_color(at(700, row(361)), {0, 0, 0, 255}, 2)) << at(700, row(361));
    EXPECT_TRUE(near_color(at(700, row(200)), {0, 0, 0, 255}, 2)) << at(700, row(200));
    // Inside it: no bar of any colour, only the background.
    EXPECT_EQ(drawn_in(633, row(359), 791, row(201)), 0);
    // The texts still show the (empty) newest second, "in" first, under the graph from y = 194.
    EXPECT_GT(count_near_in(632, row(194), 790, row(178), {0, 255, 0, 255}, 40), 0);
}

TEST(HudNetworkBar, HeightsAgainstTheLargestSample) {
    struct Case {
        int out, in, ping, largest;
        float total, inbar, pingbar;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},            // every sample empty: no bars, nothing divided by 0
        {0, 0, 80, 0, 0, 0, 3.2f},        // the ping still shows
        {300, 100, 50, 800, 80, 20, 2},   // 160 * 400 / 800, 160 * 100 / 800, 50 / 25
        {600, 200, 10000, 800, 160, 40, 160}, // the ping bar stops at 160
        {0, 0, -25, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HudNetworkBar b = hud_network_bar(c.out, c.in, c.ping, c.largest);
        EXPECT_FLOAT_EQ(b.total, c.total) << c.out << " " << c.in;
        EXPECT_FLOAT_EQ(b.in, c.inbar) << c.out << " " << c.in;
        EXPECT_FLOAT_EQ(b.ping, c.pingbar) << c.ping;
    }
}

TEST(HudScope, ZoomAndPlacement) {
    HudScope s{};
    // Right after a shot the picture is 1.25 times the window height; 512 x 512 is square.
    ASSERT_TRUE(hud_scope(0.0f, 0.5f, 512, 512, 800, 600, &s));
    EXPECT_FLOAT_EQ(s.zoom, 1.25f);
    EXPECT_FLOAT_EQ(s.h, 750);
    EXPECT_FLOAT_EQ(s.w, 750);
    EXPECT_FLOAT_EQ(s.x, 25);
    EXPECT_FLOAT_EQ(s.y, 600 * (0.625f + 0.5f));
    // Half a delay later: 1 + 0.25 * 0.5.
    ASSERT_TRUE(hud_scope(0.25f, 0.5f, 512, 256, 800, 600, &s));
    EXPECT_FLOAT_EQ(s.zoom, 1.125f);
    EXPECT_FLOAT_EQ(s.w, 600 * 1.125f * 2);
    // After a whole delay and beyond it stays at 1.
    ASSERT_TRUE(hud_scope(3.0f, 1.0f, 512, 512, 800, 600, &s));
    EXPECT_FLOAT_EQ(s.zoom, 1.0f);
    EXPECT_FLOAT_EQ(s.y, 600);
    // A picture that did not decode has no size: the crosshair instead of a division by zero.
    EXPECT_FALSE(hud_scope(0.0f, 0.5f, 0, 0, 800, 600, &s));
    EXPECT_FALSE(hud_scope(0.0f, 0.5f, 512, 0, 800, 600, &s));
}

TEST_F(HudIngameGl, ScoreboardListsEveryTeamInItsColumnByScore) {
    world_state();
    camera_set_mode(CAMERA_SPECTATOR);
    config_key_event(ACTION_VIEW_SCORE, ACTION_PRESS); // held
    // 41 players: team 0 gets ids 0..19, team 1 ids 20..39, one spectator.
    for (int id = 0; id < 41; id++) {
        char name[16];
        snprintf(name, sizeof name, "P%02d", id);
        Player& p = put_player(id, name, id < 20 ? 0 : id < 40 ? 1 : TEAM_SPECTATOR, 100, 40, 100);
        p.score = id % 20; // the higher ids of a team lead it
    }
    players[3].alive = 0;
    player_set_local_id(5);
    int ids[256];
    ASSERT_EQ(hud_scoreboard_order(ids), 41);
    EXPECT_EQ(players[ids[0]].score, 19);
    for (int i = 1; i < 41; i++) {
        EXPECT_GE(players[ids[i - 1]].score, players[ids[i]].score);
        if (players[ids[i - 1]].score == players[ids[i]].score) {
            EXPECT_LT(ids[i - 1], ids[i]); // equal scores keep the id order
        }
    }
    draw_2d();
    save_png("hud_scoreboard");
    auto white = [](Rgba c) { return c.r > 240 && c.g > 240 && c.b > 240; };
    auto yellow = [](Rgba c) { return c.r > 240 && c.g > 240 && c.b < 40; };
    auto grey = [](Rgba c) { return std::abs(c.r - 153) < 8 && std::abs(c.g - 153) < 8 && std::abs(c.b - 153) < 8; };
    // The lists lie on the background darkened by black of alpha 0.45.
    const Rgba backdrop = {uint8_t(HUD_TEST_BACKGROUND.r * 0.55f + 0.5f), uint8_t(HUD_TEST_BACKGROUND.g * 0.55f + 0.5f),
                           uint8_t(HUD_TEST_BACKGROUND.b * 0.55f + 0.5f), 255};
    auto inked = [&](Rgba c) { return !near_color(c, backdrop, 3); };
    // Column 1 (x = 200) rows 0..19 from y = 427 down: twenty rows of 18 * 1.3 would run off the
    // window, so they share the height down to 8 above its bottom edge, (427 - 8) / 20 = 20.95 each.
    // The names end at x = 200. Row r is the (r + 1)-th best of team 0: P19 first, ... P00 last.
    const float step = (427 - 8) / 20.0f;
    for (int r = 0; r < 20; r++) {
        const int top = row(427 - step * r), bottom = row(427 - step * (r + 1));
        const int id = 19 - r;
        auto colour = id == 5 ? std::function<bool(Rgba)>(yellow)
                              : id == 3 ? std::function<bool(Rgba)>(grey) : std::function<bool(Rgba)>(white);
        EXPECT_GT(count_in(150, top, 200, bottom, colour), 5) << "row " << r << " id " << id;
        // The id right of the name, the score after it (pushed right by a long id, never into it);
        // between the name and the id only the darkened backdrop (the outlines reach a pixel out).
        EXPECT_GT(count_in(208, top, 240, bottom, inked), 5) << "row " << r;
        EXPECT_GT(count_in(244, top, 290, bottom, inked), 5) << "row " << r;
        EXPECT_EQ(count_in(201, top, 207, bottom, inked), 0) << "row " << r;
    }
    // Column 3 (x = 600) for team 1; the spectator in column 2 (x = 400) without a score.
    EXPECT_GT(count_in(550, row(427), 600, row(427 - step), white), 5);
    EXPECT_GT(count_in(350, row(427), 400, row(427 - step), white), 5);
    EXPECT_EQ(count_in(444, row(427), 480, row(427 - step), inked), 0);
    // The team scores "0-10" in their colours at y = 487.
    EXPECT_GT(count_near_in(150, row(487), 250, row(434), {16, 32, 255, 255}, 10), 50);
    EXPECT_GT(count_near_in(550, row(487), 650, row(434), {32, 255, 16, 255}, 10), 50);
}

TEST_F(HudIngameGl, TeamScoreLinesFollowTheGameMode) {
    char line[32];
    world_state([](PacketStateData& s) {
        s.ctf.team_1_score = 3;
        s.ctf.team_2_score = 7;
        s.ctf.capture_limit = 10;
    });
    hud_team_score(0, line, sizeof line);
    EXPECT_STREQ(line, "3-10");
    hud_team_score(1, line, sizeof line);
    EXPECT_STREQ(line, "7-10");
    world_state([](PacketStateData& s) {
        s.gamemode = GAMEMODE_TC;
        s.tc.territory_count = 5;
        for (int i = 0; i < 5; i++)
            s.tc.territory[i] = PacketTerritory{float(10 * i), 10, 40, uint8_t(i < 3 ? 0 : i == 3 ? 1 : 2)};
    });
    hud_team_score(0, line, sizeof line);
    EXPECT_STREQ(line, "3-5");
    hud_team_score(1, line, sizeof line);
    EXPECT_STREQ(line, "1-5");
}

TEST_F(HudIngameGl, OverviewShowsTheControlsAndTheTeamScores) {
    world_state();
    camera_set_mode(CAMERA_OVERVIEW);
    std::vector<FontTextBox> boxes;
    font_set_text_boxes(&boxes);
    draw_2d();
    font_set_text_boxes(nullptr);
    save_png("hud_overview");
    // "CONTROLS" in yellow, title size, centred under the splash, whose bottom is at 599 - 120.
    EXPECT_GT(count_near_in(330, row(473), 470, row(446), {255, 255, 0, 255}, 10), 50);
    // The 18 rows in two columns, each a label with its keys on the same line right of it.
    auto box = [&](const std::string& text) {
        for (const FontTextBox& b : boxes)
            if (b.text == text)
                return b;
        ADD_FAILURE() << "no '" << text << "' drawn";
        return FontTextBox{};
    };
    const std::pair<const char*, const char*> rows[] = {{"Movement", "W S A D"}, {"Fire", "L. Mouse"},
                                                        {"Sprint", "Left Shift"}, {"View Score", "Tab"},
                                                        {"Color Select", "Arrow Keys"}, {"Menu", "Escape"}};
    for (const auto& [label, keys] : rows) {
        const FontTextBox l = box(label), k = box(keys);
        EXPECT_LT(l.right, k.left) << label;
        EXPECT_NEAR(l.top, k.top, 2.0f) << label;
    }
    EXPECT_LT(box("Movement").right, 400) << "the first column left of the middle";
    EXPECT_GT(box("View Score").left, 400) << "the second right of it";
    // The team scores beside the splash, in their colours.
    EXPECT_GT(count_near_in(150, row(580), 250, row(527), {16, 32, 255, 255}, 10), 50);
    EXPECT_GT(count_near_in(550, row(580), 650, row(527), {32, 255, 16, 255}, 10), 50);
    // No minimap in the overview (right of the green score).
    EXPECT_EQ(drawn_in(800 - 130, row(586), 800 - 14, row(456)), 0);
}

TEST_F(HudIngameGl, HiddenHudDrawsNothingNotEvenTheFrameCounter) {
    world_state();
    test_settings_set(&Settings::show_fps, 1);
    camera_set_mode(CAMERA_SPECTATOR);
    draw_2d();
    EXPECT_GT(drawn_in(0, 0, WIDTH, HEIGHT), 1000); // the minimap and the counter are there
    EXPECT_GT(drawn_in(800 - 14 - 120, row(430), 800 - 14, row(390)), 10); // under the minimap, at the right
    config_key_event(ACTION_HIDE_HUD, ACTION_PRESS);
    draw_2d();
    EXPECT_EQ(drawn_in(0, 0, WIDTH, HEIGHT), 0);
}

TEST(HudCountdown, FiveSecondsShowFiveToZero) {
    const float death = 50.0f;
    struct Case {
        float now;
        int shown;
    } cases[] = {
        {50.0f, 5}, {50.9f, 5}, {51.0f, 4}, {52.5f, 3}, {53.2f, 2}, {54.0f, 1}, {54.99f, 1}, {55.0f, 0},
        {55.01f, -1}, {49.0f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hud_countdown_number(c.now, death, 5), c.shown) << c.now;
}

TEST(HudDemoLine, TimeOfLengthAndTheSpeedOrState) {
    struct Case {
        double played, length;
        float speed;
        int paused, ended;
        const char* shown;
    } cases[] = {
        {0.0, 0.0, 1.0f, 0, 0, "DEMO 0:00 / 0:00  x1"},
        {12.99, 65.2, 0.5f, 0, 0, "DEMO 0:12 / 1:05  x0.5"},
        {59.999, 600.0, 2.0f, 0, 0, "DEMO 0:59 / 10:00  x2"},
        {60.0, 3725.0, 4.0f, 0, 0, "DEMO 1:00 / 62:05  x4"},
        {30.5, 65.0, 4.0f, 1, 0, "DEMO 0:30 / 1:05  PAUSED"},
        {65.0, 65.0, 1.0f, 1, 1, "DEMO 1:05 / 1:05  END"},
        {-3.0, -1.0, 1.0f, 0, 0, "DEMO 0:00 / 0:00  x1"},
    };
    for (const Case& c : cases) {
        char line[64];
        hud_demo_line(c.played, c.length, c.speed, c.paused, c.ended, line, int(sizeof line));
        EXPECT_STREQ(line, c.shown) << c.played;
    }
    char small[9];
    hud_demo_line(61.0, 70.0, 1.0f, 0, 0, small, int(sizeof small));
    EXPECT_STREQ(small, "DEMO 1:0") << "cut to the room given";
}

// The selection menus' 3-D models: a player of each team, left in the first team's colour and right
// in the second's; then the three weapons side by side.
TEST_F(HudIngameGl, SelectionMenusShowTheirModels) {
    kv6_init();
    world_state();
    auto bluish = [](Rgba c) { return c.b > 120 && c.b > 2 * c.g && c.b > 2 * c.r; };
    auto greenish = [](Rgba c) { return c.g > 120 && c.g > 2 * c.b && c.g > 2 * c.r; };
    auto draw_3d = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        hud_ingame_render_3D();
        read_back();
    };
    hud_ingame_select(HUD_SELECTION_TEAM);
    draw_3d();
    save_png("hud_team_selection");
    EXPECT_GT(count_in(0, 0, WIDTH / 2, HEIGHT, bluish), 2000);
    EXPECT_EQ(count_in(0, 0, WIDTH / 2, HEIGHT, greenish), 0);
    EXPECT_GT(count_in(WIDTH / 2, 0, WIDTH, HEIGHT, greenish), 2000);
    EXPECT_EQ(count_in(WIDTH / 2, 0, WIDTH, HEIGHT, bluish), 0);
    // Both stand in the lower half, nothing above them.
    EXPECT_EQ(count_in(0, 0, WIDTH, HEIGHT / 2, [](Rgba c) { return c.r + c.g + c.b > 30; }), 0);

    hud_ingame_select(HUD_SELECTION_WEAPON);
    draw_3d();
    save_png("hud_weapon_selection");
    for (int w = 0; w < 3; w++) {
        const int x0 = WIDTH * w / 3;
        EXPECT_GT(count_in(x0, HEIGHT / 2, x0 + WIDTH / 3, HEIGHT, [](Rgba c) { return c.r + c.g + c.b > 60; }), 300)
            << "weapon " << w;
    }
    // While connecting nothing is drawn.
    hud_ingame_select(HUD_SELECTION_TEAM);
    map_start(1000);
    draw_3d();
    EXPECT_EQ(count_in(0, 0, WIDTH, HEIGHT, [](Rgba c) { return c.r + c.g + c.b > 0; }), 0);
    hud_ingame_select(HUD_SELECTION_NONE);
    kv6_context_lost();
}

namespace {

// A game under way for the local player 0 of team 0, seen in first person with the rifle in hand.
class HudPlayingGl : public HudFixture {
  protected:
    void SetUp() override {
        HudFixture::SetUp();
        if (HasFatalFailure())
            return;
        event_handlers_init();
        chat_clear();
        world_state();
        Player& me = put_player(0, "me", 0, 100, 40, 100);
        me.held_item = TOOL_GUN;
        me.weapon = WEAPON_RIFLE;
        inventory_refill();
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_position(100, 40, 100);
    }
    void TearDown() override {
        chat_clear();
        chat_input_close();
        HudFixture::TearDown();
    }
};

constexpr HudColor WHITE = {255, 255, 255}, RED = {255, 0, 0}, YELLOW = {255, 255, 0};

} // namespace

TEST_F(HudPlayingGl, HealthAndAmmunitionFollowTheServer) {
    draw_2d();
    // Health right-aligned at the middle, y = 53, large; the rifle's 10-50 right-aligned at W - 44.
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "100", WHITE), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "10-50", YELLOW), 0);
    // What a wrong figure would give is far from it.
    EXPECT_GT(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "99", WHITE), 50);

    deliver_record(PacketSetHP{25, 1, 110, 100, 23}); // hit by a player: 30 and below is red
    inventory_set_ammo(0, 30);                       // an empty clip shows red
    draw_2d();
    save_png("hud_counters_hurt");
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "25", RED), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "0-30", RED), 0);
    deliver_record(PacketSetHP{31, 0, 0, 0, 0});
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "31", WHITE), 0);

    deliver_record(PacketRestock{});
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "100", WHITE), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "10-50", YELLOW), 0);

    // A dead player shows 0 in red.
    players[0].alive = 0;
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "0", RED), 0);
}

TEST_F(HudPlayingGl, GrenadesBlocksAndThePaletteFrame) {
    players[0].held_item = TOOL_GRENADE;
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "3", YELLOW), 0);
    // The block tool moves the counter 64 left to make room for the palette.
    players[0].held_item = TOOL_BLOCK;
    const uint32_t c = texture_block_color(3, 2);
    players[0].block_color[0] = uint8_t(c), players[0].block_color[1] = uint8_t(c >> 8),
    players[0].block_color[2] = uint8_t(c >> 16);
    draw_2d();
    save_png("hud_palette");
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 692, 53, 53, HUD_ALIGN_RIGHT, "50", YELLOW), 0);
    // The frame of cell (3, 2) shows in the gap right of its swatch: x = 800 + 8 * 3 - 65 + 7, y = 65 - 16 - 4.
    auto frame = [](Rgba p) { return near_color(p, {0, 0, 0, 255}, 2) || near_color(p, {255, 255, 255, 255}, 2); };
    EXPECT_TRUE(frame(at(766, row(45)))) << at(766, row(45));
    // Its neighbour's gap is not framed.
    EXPECT_FALSE(frame(at(774, row(45)))) << at(774, row(45));
    // A colour that is on no cell draws the palette without a frame.
    players[0].block_color[0] = 1, players[0].block_color[1] = 2, players[0].block_color[2] = 3;
    draw_2d();
    EXPECT_FALSE(frame(at(766, row(45)))) << at(766, row(45));
    EXPECT_GE(drawn_in(736, row(64), 800, row(0)), 64 * 36); // the palette's 64 swatches of 6 x 6
}

TEST_F(HudPlayingGl, ChatLinesKillFeedAndTheCentreMessage) {
    glfwSetTime(50.0);
    chat_add(CHAT_LIST_CHAT, 0xFFFFFF, "first line");
    chat_add(CHAT_LIST_CHAT, 0x00FFFF, "second line");
    chat_add(CHAT_LIST_KILLS, 0x0000FF, "Bot 1 killed Bot 2");
    chat_showpopup("RELOAD", 0.4f, 0x0000FF);
    draw_2d();
    save_png("hud_chat");
    // Newest on top: the chat's first line at 328.5, the one before it a line (16.5) lower, Terminal
    // size 10 (the places are worked out in test_hud_layout.cpp); the kill feed from 8 under the top.
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, "second line", YELLOW), 0);
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 312, 10, HUD_ALIGN_LEFT, "first line", WHITE), 0);
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 592, 10, HUD_ALIGN_LEFT, "Bot 1 killed Bot 2", RED), 0);
    // The centre message just above the crosshair: 300 + 32 + 53.
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 385, 53, HUD_ALIGN_CENTER, "RELOAD", RED), 0);

    // 10 s later the lines are gone and so is the message; an open input brings the chat back.
    glfwSetTime(61.0);
    draw_2d();
    EXPECT_EQ(drawn_in(11, row(330) - 2, 300, row(290) + 2), 0);
    EXPECT_EQ(drawn_in(11, row(592) - 2, 300, row(576) + 2), 0);
    EXPECT_EQ(count_near_in(200, row(385) - 2, 600, row(332) + 2, {255, 0, 0, 255}, 10), 0);
    chat_input_open(CHAT_INPUT_TEAM, "gg");
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, "second line", YELLOW), 0);
    EXPECT_EQ(drawn_in(11, row(592) - 2, 300, row(576) + 2), 0); // the kill feed stays gone
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 361.5f, 10, HUD_ALIGN_LEFT, "Team:", WHITE), 0);
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 345, 10, HUD_ALIGN_LEFT, "gg_", WHITE), 0);
}

// Texts from the server reach the screen as the packet readers left them: no control characters.
TEST_F(HudPlayingGl, ServerTextsReachTheScreenWithoutControlCharacters) {
    PacketCreatePlayer create{};
    create.player_id = 3;
    create.team = 1;
    snprintf(create.name, sizeof create.name, "%s", "Bad\x1b[2JGuy\x07");
    std::vector<uint8_t> payload(PACKET_MAX_PAYLOAD);
    // Written raw, as a hostile server would send it.
    payload.resize(size_t(write_PacketCreatePlayer(&create, payload.data(), int(payload.size()))));
    deliver(PACKET_CREATE_PLAYER, payload);
    chat_clear(); // only the chat line below
    std::vector<uint8_t> chat = {3, 0};
    for (char c : std::string("hi\x1b[31mthere\r\n\t!"))
        chat.push_back(uint8_t(c));
    chat.push_back(0);
    deliver(PACKET_CHAT_MESSAGE, chat);
    const ChatLine& line = chat_store.lines[CHAT_LIST_CHAT][0];
    for (const char* p = line.text; *p; p++)
        EXPECT_FALSE(static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) << "control byte in " << line.text;
    EXPECT_NE(std::string(line.text).find("there"), std::string::npos) << line.text;
    for (const char* p = players[3].name; *p; p++)
        EXPECT_FALSE(static_cast<unsigned char>(*p) < 0x20) << players[3].name;
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, line.text, hud_color_from_game(line.color)),
              0);
    // The scoreboard shows the cleaned name.
    config_key_event(ACTION_VIEW_SCORE, ACTION_PRESS);
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 600, 427, 18, HUD_ALIGN_RIGHT, players[3].name, WHITE), 0);
}

// Esc opens the game menu over the game, drawn by the kit after the HUD: its buttons, the time
// played and what Y and N do; N closes it again.
TEST_F(HudPlayingGl, ExitPromptAndSelectionPrompts) {
    mu_Context menu_ctx;
    hud_ingame.ctx = &menu_ctx;
    hud_change(&hud_ingame);
    glfwSetTime(125.0);
    hud_ingame.input_keyboard(ACTION_QUIT_GAME, 0, 0, 0); // Esc released
    ASSERT_EQ(hud_ingame_state.exit_prompt, 1);
    auto menu_texts = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        set_2d_projection();
        hud_render_2D(WIDTH, HEIGHT);
        std::vector<std::string> out;
        for (mu_Command* cmd = nullptr; mu_next_command(&menu_ctx, &cmd);)
            if (cmd->type == MU_COMMAND_TEXT)
                out.push_back(cmd->str);
        return out;
    };
    const std::vector<std::string> shown = menu_texts();
    read_back();
    save_png("hud_exit_prompt");
    const std::vector<std::string> expected = {"Game",          "Resume",           "Settings",
                                               "Controls",      "Leave the map",    "Quit",
                                               "Playing for 2m5s", "Y: leave   N: back"};
    EXPECT_EQ(shown, expected) << "without a server the game is a map and Disconnect leaves it";
    hud_ingame.input_keyboard(ACTION_NO, 0, 0, 0);
    ASSERT_EQ(hud_ingame_state.exit_prompt, 0);
    EXPECT_TRUE(menu_texts().empty()) << "closed, the menu draws nothing";
    hud_ingame.ctx = nullptr;

    // The menus come up in the overview after a map has loaded: the prompts centred above the
    // weapons, which stand 197.75 either side of the middle and reach up to 181.35 (places worked out
    // in test_hud_layout.cpp).
    camera_set_mode(CAMERA_OVERVIEW);
    hud_ingame_select(HUD_SELECTION_WEAPON);
    draw_2d();
    // Each gets the room between two models less a gap of 20: 177.75 pixels at most.
    const float width18 = hud_text_width(FONT_FIXEDSYS, 18, "Press 1 to select");
    const float size = width18 > 177.75f ? 18 * 177.75f / width18 : 18;
    const float top = 181.35f + 6 + size;
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 202.25f, top, size, HUD_ALIGN_CENTER, "Press 1 to select", RED), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, top, size, HUD_ALIGN_CENTER, "Press 2 to select", RED), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 597.75f, top, size, HUD_ALIGN_CENTER, "Press 3 to select", RED), 0);
    // The team prompts with the teams' names, above the heads (235.73); at 800 pixels they are too
    // wide for the room between the models, so all three are drawn smaller and never overlap.
    hud_ingame_select(HUD_SELECTION_TEAM);
    draw_2d();
    save_png("hud_team_prompts");
    const int prompts_top = row(235.73f + 6 + 18), prompts_bottom = row(235.73f + 6);
    for (int gap : {300, 500}) {
        bool empty_column = false;
        for (int x = gap - 12; x <= gap + 12 && !empty_column; x++)
            empty_column = drawn_in(x, prompts_top, x + 1, prompts_bottom) == 0;
        EXPECT_TRUE(empty_column) << "the prompts run into each other near x = " << gap;
    }
    EXPECT_GT(count_near_in(0, prompts_top, 800, prompts_bottom, {255, 0, 0, 255}, 10), 300);
    // In first person the model gives way to the menu's models.
    EXPECT_TRUE(hud_ingame.render_localplayer());
    camera_set_mode(CAMERA_FIRST_PERSON);
    draw_2d();
    EXPECT_FALSE(hud_ingame.render_localplayer());
    hud_ingame_select(HUD_SELECTION_NONE);
    draw_2d();
    EXPECT_TRUE(hud_ingame.render_localplayer());
}

TEST_F(HudPlayingGl, ScopeWhileAimingAndTheCrosshairWhenItsPictureIsMissing) {
    auto crosshair_only = [&] {
        // Outside the crosshair the middle shows the background.
        return drawn_in(300, 200, 390, 290) == 0 && drawn_in(392, 292, 408, 308) > 0;
    };
    draw_2d();
    EXPECT_TRUE(crosshair_only());
    players[0].buttons = PLAYER_BUTTON_SECONDARY;
    players[0].last_shot_time = -100;
    draw_2d();
    save_png("hud_scope");
    // The scope picture covers the window but for its lens, its side columns stretched to the edges.
    auto dark = [](Rgba c) { return c.r + c.g + c.b < 40; };
    EXPECT_EQ(count_in(0, 250, 20, 350, dark), 20 * 100);
    EXPECT_EQ(count_in(780, 250, 800, 350, dark), 20 * 100);
    EXPECT_EQ(count_in(0, 0, 60, 60, dark), 60 * 60);
    EXPECT_GT(count_near_in(250, 150, 350, 250, HUD_TEST_BACKGROUND, 40), 100 * 100 / 2); // seen through
    EXPECT_EQ(drawn_in(392, 292, 398, 298), 0); // no crosshair
    // A scope picture that did not decode has no size: the crosshair instead of a division by zero.
    Texture& scope = arranged(texture_gun_semi);
    const int width = scope.width, height = scope.height;
    scope.width = scope.height = 0;
    draw_2d();
    scope.width = width;
    scope.height = height;
    EXPECT_TRUE(crosshair_only());
}

TEST_F(HudPlayingGl, HitDirectionPointsAtTheSource) {
    glfwSetTime(20.0);
    // Looking along +x, hit from 10 blocks toward +z: the indicator turns by
    // atan2(0, 1) - atan2(100 - 110, 100 - 100) + 3.1415 = pi / 2 + 3.1415.
    deliver_record(PacketSetHP{80, 1, 100, 110, 63 - 40});
    draw_2d();
    const std::vector<uint8_t> frame = pixels;
    glClear(GL_COLOR_BUFFER_BIT);
    set_2d_projection();
    hud_color(WHITE);
    texture_draw_rotated(&texture_indicator, 400, 300, 200, 200, 1.5707964f + 3.1415f);
    read_back();
    int differing = 0, inked = 0;
    for (int y = 200; y < 400; y++)
        for (int x = 300; x < 500; x++) {
            if (x >= 390 && x < 410 && y >= 290 && y < 310)
                continue; // the crosshair
            const Rgba a = at(x, y);
            const uint8_t* b = &frame[(size_t(y) * WIDTH + x) * 4];
            inked += !near_color(a, HUD_TEST_BACKGROUND, 2);
            differing += !near_color(a, {b[0], b[1], b[2], 255}, 8);
        }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(differing, 0);
    // Half a second later it is gone.
    glfwSetTime(20.6);
    draw_2d();
    EXPECT_EQ(drawn_in(300, 200, 390, 290), 0);
}

TEST_F(HudPlayingGl, RespawnCountdownAnnouncesEachNumberOnce) {
    glfwSetTime(40.0);
    inventory_local_death(5, nullptr);
    camera_set_mode(CAMERA_DEATH);
    draw_2d();
    // Without counters under it, on the stack from 8 above the bottom edge: its top at 8 + 53.
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 61, 53, HUD_ALIGN_CENTER, "INSERT COIN:5", RED), 0);
    EXPECT_EQ(local_inventory.countdown_announced, 5);
    glfwSetTime(42.2);
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 61, 53, HUD_ALIGN_CENTER, "INSERT COIN:3", RED), 0);
    EXPECT_EQ(local_inventory.countdown_announced, 3);
    // Following a player his counters show: it goes above them, their top (53) and a gap (6) up.
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(1);
    camera_set_follow_id(0);
    glfwSetTime(44.5);
    draw_2d();
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 59 + 53, 53, HUD_ALIGN_CENTER, "INSERT COIN:1", RED), 0);
    // Once it has run down, only the prompt to switch players is left above the counters.
    glfwSetTime(45.5);
    std::vector<FontTextBox> boxes;
    font_set_text_boxes(&boxes);
    draw_2d();
    font_set_text_boxes(nullptr);
    for (const FontTextBox& b : boxes)
        EXPECT_EQ(b.text.rfind("INSERT COIN", 0), std::string::npos) << b.text;
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 59 + 18, 18, HUD_ALIGN_CENTER, "Click to switch players", YELLOW), 0);
}

// The name of the player under the cross-hair, for teammates and for spectators only.
TEST_F(HudPlayingGl, TargetNameOfATeammateOrForASpectator) {
    kv6_init();
    Player& mate = put_player(4, "Mate", 0, 100, 30, 200);
    mate.eye = mate.position;
    mate.orientation = mate.orientation_smooth = {0, 0, -1};
    // The camera 10 in front of his head, looking at it (along +z).
    camera_set_mode(CAMERA_SPECTATOR);
    const float x = 100, y = 31.2f, z = 190;
    camera_set_position(x, y, z);
    camera_set_angles(0.0f, 1.5707964f);
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(camera_fov(), float(WIDTH) / HEIGHT, 0.1f, settings.render_distance + 64.0f);
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_look_at(x, y, z, x + dx, y + dy, z + dz, 0, 1, 0);
    matrix_use(model_matrix);
    matrix_set_identity();
    frustum_update();
    players_render();
    ASSERT_EQ(player_target.player, 4);
    ASSERT_NE(player_target.part, PLAYER_PART_NONE);
    const char* parts[] = {"torso", "head", "arms", "legs"};
    char expected[64];
    snprintf(expected, sizeof expected, "Mate's %s", parts[player_target.part]);
    draw_2d();
    // The free camera has no counters: the name sits on the stack from 8 above the bottom edge, a
    // Terminal line of size 10 (15 pixels) high.
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 400, 23, 10, HUD_ALIGN_CENTER, expected, hud_team_color(0)), 0) << expected;
    // An enemy's name is not told; a spectator is told every name.
    players[4].team = 1;
    draw_2d();
    EXPECT_EQ(drawn_in(300, row(23), 500, row(8)), 0);
    players[0].team = TEAM_SPECTATOR;
    draw_2d();
    snprintf(expected, sizeof expected, "Mate's %s", parts[player_target.part]);
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 400, 23, 10, HUD_ALIGN_CENTER, expected, hud_team_color(1)), 0) << expected;
    kv6_context_lost();
}

// The help names the keys as they are bound: Map rebound to N says N, the selection keys rebound
// say so in the prompts; a key without a window to ask for its name is named by its US key cap.
TEST_F(HudIngameGl, TheHelpNamesTheKeysAsBound) {
    world_state();
    camera_set_mode(CAMERA_OVERVIEW);
    config_key_find(ACTION_VIEW_MAP)->key = GLFW_KEY_N;
    config_key_find(ACTION_TOOL_SPADE)->key = GLFW_KEY_7;
    hud_ingame_select(HUD_SELECTION_TEAM);
    std::vector<FontTextBox> boxes;
    font_set_text_boxes(&boxes);
    draw_2d();
    font_set_text_boxes(nullptr);
    auto right_of = [&](const char* label) {
        const FontTextBox* l = nullptr;
        for (const FontTextBox& b : boxes)
            if (b.text == label)
                l = &b;
        if (!l)
            return std::string("(no ") + label + ")";
        std::string next;
        float nearest = 1e9f;
        for (const FontTextBox& b : boxes)
            if (std::fabs((b.top + b.bottom) - (l->top + l->bottom)) < (l->top - l->bottom) && b.left > l->right &&
                b.left - l->right < nearest) {
                nearest = b.left - l->right;
                next = b.text;
            }
        return next;
    };
    EXPECT_EQ(right_of("Map"), "N");
    EXPECT_EQ(right_of("Weapons"), "7 2 3 4/Wheel");
    EXPECT_EQ(right_of("View Score"), "Tab");
    bool prompt = false;
    for (const FontTextBox& b : boxes)
        prompt |= b.text == "Press 7 to join Blue";
    EXPECT_TRUE(prompt);
    hud_ingame_select(HUD_SELECTION_NONE);
    config_reload();
}

TEST(HudKeyName, TheBoundKeyInCapitalsOrAQuestionMark) {
    config_reload();
    char name[32];
    hud_key_name(ACTION_VIEW_MAP, name, sizeof name);
    EXPECT_STREQ(name, "M");
    hud_key_name(ACTION_JUMP, name, sizeof name);
    EXPECT_STREQ(name, "Space");
    hud_key_name(ACTION_COUNT + 5, name, sizeof name);
    EXPECT_STREQ(name, "?") << "no binding";
    hud_key_name(ACTION_SPRINT, name, 4);
    EXPECT_STREQ(name, "Lef") << "cut to the buffer";
}
