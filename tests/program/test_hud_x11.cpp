// The in-game HUD of the whole program, started in this process as the entry point starts it, joined
// to the development server on loopback and played with real X input. What the server does (set-HP,
// restock, kills, chat, its bots) and what the player types (T, Tab, M) is read back from the
// window's frames: texts compared with the same texts drawn alone, markers and bars probed by their
// colours. The frames stay in the build directory (hud_x11_*.png) for looking at.
#include "app/frame.h"
#include "app/main.h"
#include "base/config.h"
#include "base/log.h"
#include "devserver.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/packet_table.h"
#include "net/ping.h"
#include "platform/window.h"
#include "render/gl_helpers.h"
#include "ui/chat_input.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_menu.h"
#include "ui/hud_settings.h"
#include "ui/minimap.h"

#include "support/hud_probe.h"
#include "support/test_network_fixture.h"
// Xlib (brought in by the window helpers) names a type Font as the font module does: it is renamed
// while Xlib is read.
#define Font X11Font
#include "support/test_window_x11.h"
#undef Font
#include "render/font.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int W = 800, H = 600;

// Key codes of the test X server (the window system reads the physical key from them).
constexpr const char* KEY_1 = "10";
constexpr const char* KEY_TAB = "23";
constexpr const char* KEY_T = "28";
constexpr const char* KEY_RETURN = "36";
// "hello there"
constexpr const char* KEYS_HELLO_THERE = "43 26 46 46 32 65 28 43 26 27 26";

constexpr HudColor WHITE = {255, 255, 255}, RED = {255, 0, 0}, YELLOW = {255, 255, 0};
constexpr HudColor BLUE_TEAM = {16, 32, 255}, GREEN_TEAM = {32, 255, 16};

// A flat map of one grey: no colour of the HUD's texts is found in the world behind them.
net_test::Bytes grey_map(void) {
    net_test::Bytes out;
    out.reserve(512 * 512 * 12);
    for (int i = 0; i < 512 * 512; i++) {
        const uint8_t column[] = {0, 62, 63, 0, 0x70, 0x70, 0x70, 0, 0x60, 0x60, 0x60, 0};
        out.insert(out.end(), column, column + sizeof column);
    }
    return out;
}

class HudThreadX11 : public ::testing::Test {
  protected:
    twx::XInputLock lock;
    twx::ScratchDir dir;
    fs::path old_dir;
    DevServer* server = nullptr;
    unsigned long x_window = 0;
    MainLoop loop;
    bool window_open = false;
    std::vector<uint8_t> pixels; // the last frame, RGBA, top row first
    int me = -1;                 // the id the server gave this client
    FILE* log = nullptr;         // every log line of the run, the server's too

    // Bots (teams in turn) that join at once and then only wait.
    static DevServerOptions waiting_bots(int count) {
        DevServerOptions o;
        o.bots = count;
        o.bot_script = {DEVBOT_JOIN, DEVBOT_WAIT};
        o.bot_step_ms = 600000;
        o.bot_start_ms = 0;
        return o;
    }

    // The development server with these options on a map made here, then the program's start-up.
    void start(DevServerOptions o, const net_test::Bytes& map = grey_map()) {
        ASSERT_FALSE(dir.path.empty());
        dir.link_game_data(TW_GAME_DIR);
        old_dir = fs::current_path();
        fs::current_path(dir.path);
        dir.write("config.ini", std::string("[client]\nname = Tester\nshow_news = 0\nvsync = 0\n") + twx::LOOPBACK_SERVICES);
        for (const char* folder : {"logs", "cache", "screenshots"})
            fs::create_directory(folder);
        log = tmpfile();
        ASSERT_NE(log, nullptr);
        log_file_set(log);
        net_test::write_file("served.vxl", map);
        o.port = 0;
        o.map_path = "served.vxl";
        server = devserver_start(o);
        ASSERT_NE(server, nullptr);
        config_settings_reset();
        config_reload();
        window_create();
        window_open = true;
        gl_load_entry_points();
        startup_init();
        x_window = twx::wait_for_window(getpid(), 20.0);
        ASSERT_NE(x_window, 0u);
        ASSERT_TRUE(twx::focus(x_window));
        main_loop_init(&loop);
    }

    void TearDown() override {
        if (window_open) {
            ping_deinit();
            network_disconnect();
            window_terminate();
        }
        devserver_stop(server);
        if (log) {
            log_file_set(nullptr);
            fclose(log);
        }
        if (!old_dir.empty())
            fs::current_path(old_dir);
    }

    std::string log_text() {
        log_flush();
        std::string out;
        rewind(log);
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, log)) > 0;)
            out.append(buf, n);
        fseek(log, 0, SEEK_END);
        return out;
    }

    std::string address() const { return "vxa://127.0.0.1:" + std::to_string(devserver_port(server)); }

    // Runs the main loop until cond holds or the time is up; true when it held.
    bool run_until(const std::function<bool()>& cond, double timeout = 15.0) {
        auto start = std::chrono::steady_clock::now();
        while (twx::seconds_since(start) < timeout) {
            main_loop_iterate(&loop);
            if (cond())
                return true;
        }
        return false;
    }
    void run_for(double seconds) {
        run_until([] { return false; }, seconds);
    }

    // Keys one after another, each in frames of its own.
    void keys(const std::string& codes) {
        std::istringstream list(codes);
        for (std::string code; list >> code;) {
            ASSERT_TRUE(twx::type("key", x_window, code));
            run_for(0.1);
        }
    }

    // Joins as the command line does, then keys 1 and 1: the first team, the rifle; until spawned.
    void join_first_team() {
        ASSERT_TRUE(hud_join(address().c_str()));
        ASSERT_TRUE(run_until([] { return network_connected && network_logged_in == 0 && !network_world_pending(); }, 20.0))
            << "no world from the server";
        keys(KEY_1);
        keys(KEY_1);
        ASSERT_TRUE(run_until([] {
            const Player& p = players[local_player_id];
            return network_logged_in && p.connected && p.alive && p.team == 0;
        }, 15.0)) << "the client did not spawn";
        me = local_player_id;
        ASSERT_TRUE(devserver_player(server, me).joined);
    }

    // One more frame drawn as the loop draws it, read back before it is shown.
    void frame() {
        render_frame();
        pixels = hud_probe::read_back(W, H);
    }
    void save(const std::string& name) const {
        lodepng::encode(std::string(TW_BINARY_DIR) + "/hud_x11_" + name + ".png", pixels, W, H);
    }
    // The last frame against the text drawn alone; the frame stays the last read-back.
    int text_mismatch(int font, float x, float y_up, float size, int align, const char* text, HudColor colour) {
        return hud_probe::text_mismatch(pixels, W, H, font, x, y_up, size, align, text, colour);
    }
    // Draws frames until the text shows exactly (or the time is up): the mismatch of the last frame.
    int wait_text(int font, float x, float y_up, float size, int align, const std::string& text, HudColor colour,
                  double timeout = 10.0) {
        int mismatch = -1;
        run_until([&] {
            frame();
            mismatch = text_mismatch(font, x, y_up, size, align, text.c_str(), colour);
            return mismatch == 0;
        }, timeout);
        frame();
        return mismatch;
    }

    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * W + x) * 4]; }

    // Where a screen's kit drew a text in its last frame, waiting for it to show; false when it never
    // did.
    bool kit_text(const Hud& screen, const std::string& text, mu_Rect* out, double timeout = 5.0) {
        return run_until([&] {
            if (hud_active != &screen || !screen.ctx)
                return false;
            for (mu_Command* cmd = nullptr; mu_next_command(screen.ctx, &cmd);)
                if (cmd->type == MU_COMMAND_TEXT && text == cmd->str) {
                    *out = cmd->rect;
                    return true;
                }
            return false;
        }, timeout);
    }
    // A left click at the middle of a rectangle of the window, then frames until the kit saw it.
    void click(const mu_Rect& r) {
        const std::string move = "timeout 5 xdotool mousemove --window " + std::to_string(x_window) + " " +
                                 std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2);
        ASSERT_EQ(system(move.c_str()), 0);
        run_for(0.2);
        ASSERT_EQ(system("timeout 5 xdotool click 1"), 0);
        run_for(0.3);
    }
    // Clicks the text a screen's kit drew.
    void click_text(const Hud& screen, const std::string& text) {
        mu_Rect r{};
        ASSERT_TRUE(kit_text(screen, text, &r)) << "'" << text << "' was not drawn";
        click(r);
    }
};

constexpr const char* KEY_ESCAPE = "Escape"; // "9", its key code, would read as the digit

} // namespace

// Esc opens the game menu; its Settings and Controls lead to those screens, whose first tab, "Game",
// comes back to the game with the menu open; Resume closes it; a click on it never fires the gun;
// Disconnect leaves for the browser.
TEST_F(HudThreadX11, TheGameMenuReachesTheSettingsAndDisconnects) {
    ASSERT_NO_FATAL_FAILURE(start(DevServerOptions{}));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    keys(KEY_ESCAPE);
    ASSERT_TRUE(run_until([] { return hud_ingame_state.exit_prompt != 0; }, 5.0)) << "Esc opened no menu";
    EXPECT_EQ(window_cursor_mode(), WINDOW_CURSOR_NORMAL) << "the cursor is free to click";
    const int ammo = local_ammo;
    click_text(hud_ingame, "Settings");
    ASSERT_TRUE(run_until([] { return hud_active == &hud_settings; }, 5.0));
    EXPECT_EQ(local_ammo, ammo) << "the click was the menu's, not the gun's";
    EXPECT_TRUE(network_connected) << "the game goes on meanwhile";
    mu_Rect servers{};
    EXPECT_FALSE(kit_text(hud_settings, "Servers", &servers, 1.0)) << "the first tab leads back to the game";
    click_text(hud_settings, "Controls");
    ASSERT_TRUE(run_until([] { return hud_active == &hud_controls; }, 5.0));
    click_text(hud_controls, "Game");
    ASSERT_TRUE(run_until([] { return hud_active == &hud_ingame; }, 5.0));
    EXPECT_EQ(hud_ingame_state.exit_prompt, 1) << "back at the menu";
    click_text(hud_ingame, "Resume");
    ASSERT_TRUE(run_until([] { return hud_ingame_state.exit_prompt == 0; }, 5.0));
    EXPECT_EQ(window_cursor_mode(), WINDOW_CURSOR_CAPTURED);
    keys(KEY_ESCAPE);
    ASSERT_TRUE(run_until([] { return hud_ingame_state.exit_prompt != 0; }, 5.0));
    frame();
    save("game_menu");
    click_text(hud_ingame, "Disconnect");
    ASSERT_TRUE(run_until([] { return hud_active == &hud_serverlist && !network_connected; }, 5.0));
    EXPECT_FALSE(hud_menu_from_game());
}

// The server hurts the player to 25 (red, at 30 and below) and leaves him 3-20 rounds; its restock
// and a set-HP of 100 bring back 100 and a full 10-50. Health right-aligned at the middle, the
// ammunition right-aligned at W - 44, both with their tops at y = 53, large.
TEST_F(HudThreadX11, HealthAndAmmunitionFollowTheServersSetHpAndRestock) {
    ASSERT_NO_FATAL_FAILURE(start(DevServerOptions{}));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    EXPECT_EQ(wait_text(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "100", WHITE), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "10-50", YELLOW), 0);

    const DevPlayer p = devserver_player(server, me);
    devserver_send_set_hp(server, me, 25, 1, p.position[0] + 5, p.position[1], p.position[2]);
    ASSERT_TRUE(run_until([] { return local_health == 25; })) << "no set-HP";
    EXPECT_EQ(wait_text(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "25", RED), 0);
    save("hurt");
    EXPECT_GT(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "100", WHITE), 50);

    // The server's answer to a reload sets what is left: 3 in the clip, 20 in reserve.
    devserver_send(server, PACKET_WEAPON_RELOAD, {uint8_t(me), 3, 20});
    ASSERT_TRUE(run_until([] { return local_ammo == 3 && local_ammo_reserved == 20; })) << "no reload answer";
    EXPECT_EQ(wait_text(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "3-20", YELLOW), 0);
    save("reloaded");

    devserver_send_restock(server, me);
    devserver_send_set_hp(server, me, 100, 0, 0, 0, 0);
    ASSERT_TRUE(run_until([] { return local_health == 100 && local_ammo == 10; })) << "no restock";
    EXPECT_EQ(wait_text(FONT_FIXEDSYS, 756, 53, 53, HUD_ALIGN_RIGHT, "10-50", YELLOW), 0);
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 400, 53, 53, HUD_ALIGN_RIGHT, "100", WHITE), 0);
    save("restocked");
}

// 32 bots (teams in turn) and this client: held Tab lists each team in its column, best first and
// equal scores in id order, the client in yellow: column 1 (x = 200) has the client (id 0) and the
// bots 32, 34, ... 62, column 3 (x = 600) the bots 33, 35, ... 63, rows 18 apart from y = 427.
TEST_F(HudThreadX11, TabShowsTheScoreboardWithEveryBotsRow) {
    ASSERT_NO_FATAL_FAILURE(start(waiting_bots(32)));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    ASSERT_TRUE(run_until([] {
        int bots = 0;
        for (int id = DEVPLAY_FIRST_BOT_ID; id < DEVPLAY_FIRST_BOT_ID + 32; id++)
            bots += players[id].connected && players[id].alive;
        return bots == 32;
    }, 20.0)) << "the bots did not all join";
    ASSERT_EQ(me, 0);

    ASSERT_TRUE(twx::type("keydown", x_window, KEY_TAB));
    ASSERT_TRUE(run_until([] { return key_state[ACTION_VIEW_SCORE] != 0; }, 5.0));
    frame();
    save("scoreboard");
    // Seventeen rows of 18 * 1.3 in the first column would reach under the counters' row (its top
    // at 53 + 6): the rows share the height from 427 down to it, (427 - 59) / 17 each, and the
    // names are 1.3 times smaller than a row.
    const float step = (427 - 59) / 17.0f, size = step / 1.3f;
    struct Row {
        int id;
        float x, y;
        HudColor colour;
    };
    std::vector<Row> rows = {{0, 200, 427, YELLOW}};
    for (int i = 0; i < 32; i++) {
        const int id = DEVPLAY_FIRST_BOT_ID + i;
        const int r = i % 2 == 0 ? 1 + i / 2 : i / 2;
        rows.push_back({id, i % 2 == 0 ? 200.0f : 600.0f, 427 - step * r, WHITE});
    }
    const std::vector<uint8_t> shown = pixels;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        pixels = shown;
        EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, r.x, r.y, size, HUD_ALIGN_RIGHT, players[r.id].name, r.colour), 0);
        pixels = shown;
        const std::string id = "#" + std::to_string(r.id);
        EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, r.x + 8.82f, r.y, size, HUD_ALIGN_LEFT, id.c_str(), r.colour), 0);
    }
    EXPECT_STREQ(players[DEVPLAY_FIRST_BOT_ID + 31].name, "Bot 32");
    // The team scores in their colours above the columns.
    pixels = shown;
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 200, 487, 53, HUD_ALIGN_CENTER, "0-10", BLUE_TEAM), 0);
    pixels = shown;
    EXPECT_EQ(text_mismatch(FONT_FIXEDSYS, 600, 487, 53, HUD_ALIGN_CENTER, "0-10", GREEN_TEAM), 0);

    // Let go, the scoreboard is gone.
    ASSERT_TRUE(twx::type("keyup", x_window, KEY_TAB));
    ASSERT_TRUE(run_until([] { return key_state[ACTION_VIEW_SCORE] == 0; }, 5.0));
    frame();
    EXPECT_GT(text_mismatch(FONT_FIXEDSYS, 600, 427, size, HUD_ALIGN_RIGHT, "Bot 2", WHITE), 20);
}

// A bot kills another: the line at the top left (Terminal, size 10, its top 8 under the top edge) in
// the killer's team colour.
TEST_F(HudThreadX11, AKillShowsInTheKillFeed) {
    ASSERT_NO_FATAL_FAILURE(start(waiting_bots(2)));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    const int killer = DEVPLAY_FIRST_BOT_ID, victim = DEVPLAY_FIRST_BOT_ID + 1;
    ASSERT_TRUE(run_until([&] { return players[killer].alive && players[victim].alive; }, 20.0));
    devserver_send_kill(server, victim, killer, 0, 5); // by weapon
    ASSERT_TRUE(run_until([&] { return !players[victim].alive; })) << "no kill";
    const char* line = "Bot 1 killed Bot 2 (Rifle)";
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 592, 10, HUD_ALIGN_LEFT, line, BLUE_TEAM), 0);
    save("kill_feed");
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][0].text, line);
}

// Typed "/mute bot 2" hides that bot's chat on this screen: his next line is not drawn while the
// other bot's is; "/unmute Bot 2" brings his lines back.
TEST_F(HudThreadX11, AMutedPlayersLineIsNotDrawn) {
    ASSERT_NO_FATAL_FAILURE(start(waiting_bots(2)));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    const int chatty = DEVPLAY_FIRST_BOT_ID + 1, other = DEVPLAY_FIRST_BOT_ID;
    ASSERT_TRUE(run_until([&] { return players[chatty].connected && players[other].connected; }, 20.0));
    keys(KEY_T);
    ASSERT_TRUE(run_until([] { return chat_input_is_open(); }, 5.0));
    ASSERT_TRUE(twx::type("type --delay 30", x_window, "'/mute bot 2'"));
    run_for(0.3);
    keys(KEY_RETURN);
    ASSERT_TRUE(run_until([] { return chat_muted("Bot 2"); }, 5.0)) << chat_input.line;
    devserver_send_chat(server, chatty, 0, "you cannot read me");
    devserver_send_chat(server, other, 0, "but me");
    // The other bot's line comes on top of the answer; the muted one's never arrives.
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, "Bot 1 (Blue): but me", WHITE), 0);
    save("muted");
    for (int i = 0; i < CHAT_SLOTS; i++)
        EXPECT_EQ(std::string(chat_store.lines[CHAT_LIST_CHAT][i].text).find("cannot read"), std::string::npos);
    EXPECT_GT(text_mismatch(FONT_TERMINAL, 11, 312, 10, HUD_ALIGN_LEFT, "Bot 2 (Green): you cannot read me", WHITE),
              20);
    keys(KEY_T);
    ASSERT_TRUE(twx::type("type --delay 30", x_window, "'/unmute Bot 2'"));
    run_for(0.3);
    keys(KEY_RETURN);
    ASSERT_TRUE(run_until([] { return !chat_muted("Bot 2"); }, 5.0));
    devserver_send_chat(server, chatty, 0, "now you can");
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, "Bot 2 (Green): now you can", WHITE), 0);
}

// T opens the line, the typed text and Enter send it as chat of type 0 (everyone), which the server
// hears and sends back to all: the line "Tester (Blue): hello there" at y = 328.5 (Terminal, size
// 10; the chat's places are worked out in test_hud_layout.cpp); a line of the server's own follows
// it and the first moves down a line, to 312.
TEST_F(HudThreadX11, TypedChatReachesTheServerAndItsLinesAppear) {
    ASSERT_NO_FATAL_FAILURE(start(DevServerOptions{}));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    keys(KEY_T);
    ASSERT_TRUE(run_until([] { return chat_input_is_open(); }, 5.0)) << "T opened no line";
    keys(KEYS_HELLO_THERE);
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 345, 10, HUD_ALIGN_LEFT, "hello there_", WHITE), 0);
    save("chat_typing");
    keys(KEY_RETURN);
    // The frames go on while the line is sent (the network is served from the loop).
    ASSERT_TRUE(run_until([&] {
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == PACKET_CHAT_MESSAGE)
                return true;
        return false;
    })) << "nothing was sent";
    std::vector<uint8_t> sent;
    for (const DevServerPacket& p : devserver_received(server))
        if (p.id == PACKET_CHAT_MESSAGE)
            sent = p.payload;
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], me);
    EXPECT_EQ(sent[1], 0) << "chat to everyone";
    EXPECT_EQ(std::string(sent.begin() + 2, sent.end()), std::string("hello there", 12));
    EXPECT_TRUE(run_until([&] {
        return log_text().find("devserver: chat of type 0 from player " + std::to_string(me) + ": hello there") !=
               std::string::npos;
    }, 5.0)) << "the server logged no chat";
    EXPECT_FALSE(chat_input_is_open());
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, "Tester (Blue): hello there", WHITE), 0);

    devserver_send_chat(server, 255, 0, "Welcome to the test");
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, ": Welcome to the test", WHITE), 0);
    save("chat_lines");
    EXPECT_EQ(text_mismatch(FONT_TERMINAL, 11, 312, 10, HUD_ALIGN_LEFT, "Tester (Blue): hello there", WHITE), 0);
}

// M shows the map view of the whole map, 513 pixels across from ((W - 513) / 2, 574.5) down, one
// pixel per block: the cyan marker of the camera is where the server has the player standing.
TEST_F(HudThreadX11, MapViewShowsThePlayersMarkerWhereHeStands) {
    ASSERT_NO_FATAL_FAILURE(start(DevServerOptions{}));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    twx::type("key", x_window, twx::KEYCODE_M);
    ASSERT_TRUE(run_until([] { return key_state[ACTION_VIEW_MAP] != 0; }, 5.0)) << "M toggled nothing";
    // Standing still, once the last position the client reported is where he stands.
    ASSERT_TRUE(run_until([&] {
        const DevPlayer p = devserver_player(server, me);
        return std::fabs(p.position[0] - players[me].position.x) < 0.05f &&
               std::fabs(p.position[1] - players[me].position.z) < 0.05f;
    }, 10.0)) << "the server does not know where the player stands";
    const DevPlayer p = devserver_player(server, me);
    // Wire x and y are the map's x and z.
    float sx, sy;
    minimap_view_to_screen(p.position[0], p.position[1], W, 1, &sx, &sy);
    frame();
    save("map_view");
    // The cyan pixels of the view: the marker's, around the expected place.
    long n = 0;
    double cx = 0, cy = 0;
    for (int y = 20; y < 545; y++)
        for (int x = 140; x < 660; x++) {
            const uint8_t* c = at(x, y);
            if (c[0] < 20 && c[1] > 235 && c[2] > 235) {
                n++;
                cx += x;
                cy += y;
            }
        }
    ASSERT_GT(n, 10) << "no marker";
    cx /= double(n);
    cy /= double(n);
    EXPECT_NEAR(cx, sx, 3.0) << "player at " << p.position[0] << ", " << p.position[1];
    EXPECT_NEAR(cy, H - sy, 3.0);
    // M again: the minimap in the corner instead.
    twx::type("key", x_window, twx::KEYCODE_M);
    ASSERT_TRUE(run_until([] { return key_state[ACTION_VIEW_MAP] == 0; }, 5.0));
}

// A transfer the server paces: the loading bar's yellow part (440 x 20, its top at H / 4) grows over
// the frames as the chunks come, each frame showing the received share.
TEST_F(HudThreadX11, LoadingBarGrowsDuringAPacedTransfer) {
    // A map of many colours, which compresses little; measured first, then served in 12 chunks.
    const net_test::Bytes map = net_test::make_vxl(7);
    DevServerOptions o;
    o.port = 0;
    o.map_path = (dir.path / "measure.vxl").string();
    net_test::write_file((dir.path / "measure.vxl").string(), map);
    DevServer* measure = devserver_start(o);
    ASSERT_NE(measure, nullptr);
    const size_t compressed = devserver_compressed_size(measure);
    devserver_stop(measure);
    o.chunk_size = int(compressed / 12 + 1);
    o.chunk_delay_ms = 150;
    ASSERT_NO_FATAL_FAILURE(start(o, map));
    ASSERT_TRUE(hud_join(address().c_str()));
    ASSERT_TRUE(run_until([] { return network_map_transfer != 0; }, 20.0)) << "no transfer";
    std::vector<int> widths;
    bool saved = false;
    while (network_map_transfer && widths.size() < 200) {
        main_loop_iterate(&loop);
        if (!network_map_transfer)
            break;
        const float share = network_map_progress();
        frame();
        int yellow = 0;
        const int mid = H - 140;
        for (int x = 180; x < 620; x++) {
            const uint8_t* c = at(x, mid);
            yellow += c[0] > 250 && c[1] > 250 && std::abs(c[2] - 50) <= 3;
        }
        EXPECT_NEAR(yellow, 440 * share, 2.0);
        if (widths.empty() || yellow != widths.back())
            widths.push_back(yellow);
        if (!saved && share > 0.4f) {
            save("loading");
            saved = true;
        }
    }
    EXPECT_GE(widths.size(), 6u) << "the bar did not grow in steps";
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
    ASSERT_TRUE(run_until([] { return !network_world_pending(); }, 20.0));
}

// A hostile server's chat line with terminal escapes, a bell and line breaks, sent as raw bytes:
// the screen and the log get the text without them.
TEST_F(HudThreadX11, ServerTextsReachTheScreenAndTheLogWithoutControlCharacters) {
    ASSERT_NO_FATAL_FAILURE(start(DevServerOptions{}));
    ASSERT_NO_FATAL_FAILURE(join_first_team());
    std::vector<uint8_t> chat = {255, 0};
    for (char c : std::string("\x1b[2Jred\x1b[31m alert\x07\r\nnow\x7f!"))
        chat.push_back(uint8_t(c));
    chat.push_back(0);
    devserver_send(server, PACKET_CHAT_MESSAGE, chat);
    ASSERT_TRUE(run_until([] { return strstr(chat_store.lines[CHAT_LIST_CHAT][0].text, "alert") != nullptr; }))
        << "no chat line";
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_CHAT][0].text, ": [2Jred[31m alertnow!");
    EXPECT_EQ(wait_text(FONT_TERMINAL, 11, 328.5f, 10, HUD_ALIGN_LEFT, ": [2Jred[31m alertnow!", WHITE), 0);
    const std::string log = log_text();
    EXPECT_NE(log.find(": [2Jred[31m alertnow!"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\x07'), std::string::npos);
    EXPECT_EQ(log.find('\x7f'), std::string::npos);
}
