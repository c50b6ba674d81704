// The kit's screens at 800 x 600, 1280 x 720 and 1920 x 1080, built and drawn as the frame does it:
// the browser with a busy list, the settings and controls screens, and the game menu over a busy
// game. No two texts cover each other (a text the kit clips at its cell's edge counts as far as it
// shows). The frames stay in the build directory (menus_*.png) for looking at.
#include "support/hud_sized_fixture.h"

#include "net/ping.h"
#include "net/serverlist.h"
#include "ui/hud.h"
#include "ui/hud_ingame_state.h"
#include "ui/ui.h"
#include "world/map.h"

#include <cstring>
#include <string>

namespace {

// Servers with names, maps and modes as long as the list gives them; their addresses are loopback
// ports where nothing answers, so their pings stay empty.
constexpr const char* BUSY_LIST = R"([
  {"name":"A server with the longest name a list gives","identifier":"vxa://127.0.0.1:9",
   "map":"a map of twenty chars","game_mode":"ctf","country":"DE","players_current":31,"players_max":32},
  {"name":"Castle siege 24/7","identifier":"vxa://127.0.0.1:10","map":"castle","game_mode":"tc",
   "country":"US","players_current":12,"players_max":32},
  {"name":"Tiny island","identifier":"16777343:11","map":"island","game_mode":"ctf","country":"GB",
   "players_current":0,"players_max":12},
  {"name":"Bridges and towers","identifier":"vxa://127.0.0.1:12","map":"bridges","game_mode":"tc",
   "country":"FR","players_current":32,"players_max":32}
])";

class MenusLayoutGl : public HudSizedFixture {
  protected:
    mu_Context contexts[4]{};
    Hud* const screens[4] = {&hud_serverlist, &hud_settings, &hud_controls, &hud_ingame};
    mu_Context* kept[4] = {};

    void SetUp() override {
        HudSizedFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The browser asks nobody: no list, news or version host, no LAN query.
        serverlist_set_list_host("");
        serverlist_set_services_host("");
        ping_set_lan("", 0);
        static bool map_ready = false;
        if (!map_ready) {
            map_init();
            map_ready = true;
        }
        for (int i = 0; i < 4; i++) {
            kept[i] = screens[i]->ctx;
            screens[i]->ctx = &contexts[i];
        }
    }

    void TearDown() override {
        ping_stop();
        hud_ingame_set_prompt(0);
        for (int i = 0; i < 4; i++)
            screens[i]->ctx = kept[i];
        HudSizedFixture::TearDown();
    }

    // A few frames, as the kit lays a window out from what it held the frame before; the boxes and
    // pixels are the last one's.
    void kit_frames() {
        for (int i = 0; i < 3; i++) {
            glClearColor(0.35f, 0.45f, 0.4f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDisable(GL_DEPTH_TEST);
            matrix_load_2d(W, H);
            boxes.clear();
            font_set_text_boxes(&boxes);
            hud_render_2D(W, H);
            font_set_text_boxes(nullptr);
        }
        read_back();
    }

    void expect_clear(const char* what, std::initializer_list<const char*> shown) {
        save(what);
        const std::vector<std::string> pairs = covering_pairs(boxes);
        EXPECT_TRUE(pairs.empty()) << what << " at " << size_name(GetParam()) << ": " << ::testing::PrintToString(pairs);
        for (const char* text : shown)
            EXPECT_NE(box_of(text), nullptr) << what << " shows '" << text << "'";
    }

    std::string save(const char* what) const { return HudSizedFixture::save(std::string("menus_") + what); }
};

} // namespace

TEST_P(MenusLayoutGl, TheBrowserWithABusyList) {
    hud_change(&hud_serverlist);
    ASSERT_TRUE(serverlist_take(BUSY_LIST, strlen(BUSY_LIST)));
    kit_frames();
    expect_clear("browser", {"Quit", "Castle siege 24/7", "Tiny island", "75 players on 4 servers"});
}

TEST_P(MenusLayoutGl, TheSettingsScreen) {
    hud_change(&hud_settings);
    kit_frames();
    expect_clear("settings", {"Apply changes", "Cancel changes", "Quit"});
}

TEST_P(MenusLayoutGl, TheControlsScreen) {
    hud_change(&hud_controls);
    kit_frames();
    expect_clear("controls", {"Quit"});
}

// Over a game with the chat and the kill feed full: the menu's window and the HUD's texts keep
// clear of each other.
TEST_P(MenusLayoutGl, TheGameMenuOverABusyGame) {
    world_state();
    Player& me = put_player(0, "Tester", 0, 100, 40, 100);
    me.held_item = TOOL_GUN;
    inventory_refill();
    camera_set_mode(CAMERA_FIRST_PERSON);
    for (int i = 0; i < 6; i++) {
        char line[160];
        snprintf(line, sizeof line, "Player%d (Blue): this is chat line number %d of a busy evening on the server", i, i);
        chat_add(CHAT_LIST_CHAT, 0xFFFFFF, line);
        snprintf(line, sizeof line, "LongNamedPlayer%d killed AnotherLongName%d (Headshot)", i, i);
        chat_add(CHAT_LIST_KILLS, 0x0000FF, line);
    }
    hud_change(&hud_ingame);
    hud_ingame_set_prompt(1);
    kit_frames();
    expect_clear("game_menu", {"Resume", "Settings", "Controls", "Quit"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenusLayoutGl,
                         ::testing::Values(HudWindowSize{800, 600}, HudWindowSize{1280, 720},
                                           HudWindowSize{1920, 1080}),
                         [](const ::testing::TestParamInfo<HudWindowSize>& info) { return size_name(info.param); });
