// The in-game screen's 2-D pass drawn under Xvfb and probed by pixels: the loading screen and its
// bar, the network statistics frame, the scoreboard, the controls help, the hidden HUD; and its
// formulas (bar heights, scope, score lines, capture progress, countdown) against hand-computed values.
#include "support/hud_fixture.h"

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
    // The ring: the outer square (7, 381)-(169, 219) less the inner (8, 380)-(168, 220), in black.
    EXPECT_TRUE(near_color(at(7, row(300)), {0, 0, 0, 255}, 2)) << at(7, row(300));
    EXPECT_TRUE(near_color(at(168, row(300)), {0, 0, 0, 255}, 2)) << at(168, row(300));
    EXPECT_TRUE(near_color(at(100, row(381)), {0, 0, 0, 255}, 2)) << at(100, row(381));
    EXPECT_TRUE(near_color(at(100, row(220)), {0, 0, 0, 255}, 2)) << at(100, row(220));
    // Inside it: no bar of any colour, only the background.
    EXPECT_EQ(drawn_in(9, row(379), 167, row(221)), 0);
    // The texts still show the (empty) newest second.
    EXPECT_GT(count_near_in(8, row(212), 160, row(196), {0, 255, 0, 255}, 40), 0);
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
    local_player_id = 5;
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
    // Column 1 (x = 200) rows 0..20 at y = 427 - 18 r: the names end at x = 200; the rows continue
    // below the screen's lower half. Row r is the (r + 1)-th best of team 0: P19 first, ... P00 last.
    for (int r = 0; r < 20; r++) {
        const int top = row(427 - 18.0f * r), bottom = row(427 - 18.0f * r - 18);
        const int id = 19 - r;
        auto colour = id == 5 ? std::function<bool(Rgba)>(yellow)
                              : id == 3 ? std::function<bool(Rgba)>(grey) : std::function<bool(Rgba)>(white);
        EXPECT_GT(count_in(150, top, 200, bottom, colour), 5) << "row " << r << " id " << id;
        // The id right of the name, the score after it (pushed right by a long id, never into it).
        EXPECT_GT(drawn_in(208, top, 240, bottom), 5) << "row " << r;
        EXPECT_GT(drawn_in(244, top, 290, bottom), 5) << "row " << r;
        EXPECT_EQ(drawn_in(200, top, 208, bottom), 0) << "row " << r;
    }
    // Column 3 (x = 600) for team 1; the spectator in column 2 (x = 400) without a score.
    EXPECT_GT(count_in(550, row(427), 600, row(409), white), 5);
    EXPECT_GT(count_in(350, row(427), 400, row(409), white), 5);
    EXPECT_EQ(drawn_in(444, row(427), 480, row(409)), 0);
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

TEST_F(HudIngameGl, OverviewShowsTheControlsAndTheScoreboard) {
    world_state();
    camera_set_mode(CAMERA_OVERVIEW);
    draw_2d();
    save_png("hud_overview");
    // "CONTROLS" in yellow, title size, centred at (400, 420).
    EXPECT_GT(count_near_in(330, row(420), 470, row(393), {255, 255, 0, 255}, 10), 50);
    // The 18 rows: a label left of the middle and its keys right of it, the last at y = 393 - 18 * 17.
    for (int r : {0, 9, 17}) {
        const int top = row(393 - 18.0f * r), bottom = row(393 - 18.0f * r - 18);
        EXPECT_GT(drawn_in(300, top, 398, bottom), 5) << r;
        EXPECT_GT(drawn_in(404, top, 500, bottom), 5) << r;
    }
    // No minimap in the overview.
    EXPECT_EQ(drawn_in(800 - 144, row(586), 800 - 14, row(456)), 0);
}

TEST_F(HudIngameGl, HiddenHudDrawsNothingNotEvenTheFrameCounter) {
    world_state();
    test_settings_set(&Settings::show_fps, 1);
    camera_set_mode(CAMERA_SPECTATOR);
    draw_2d();
    EXPECT_GT(drawn_in(0, 0, WIDTH, HEIGHT), 1000); // the minimap and the counter are there
    EXPECT_GT(drawn_in(11, row(0.33f * 600), 120, row(0.33f * 600 - 40)), 10);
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
