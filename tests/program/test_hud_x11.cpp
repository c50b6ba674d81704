// The in-game HUD of the whole program, started in this process as the entry point starts it, joined
// to the development server on loopback and played with real X input. What the server does (set-HP,
// restock, kills, chat, its bots) and what the player types (T, Tab, M) is read back from the
// window's frames: texts compared with the same texts drawn alone, markers and bars probed by their
// colours. The frames stay in the build directory (hud_x11_*.png) for looking at.
#include "app/frame.h"
#include "app/main.h"
#include "base/config.h"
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
#include "ui/hud.h"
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

    // The development server with these options on a map made here, then the program's start-up.
    void start(DevServerOptions o) {
        ASSERT_FALSE(dir.path.empty());
        dir.link_game_data(TW_GAME_DIR);
        old_dir = fs::current_path();
        fs::current_path(dir.path);
        dir.write("config.ini", std::string("[client]\nname = Tester\nshow_news = 0\nvsync = 0\n") + twx::LOOPBACK_SERVICES);
        for (const char* folder : {"logs", "cache", "screenshots"})
            fs::create_directory(folder);
        net_test::write_file("served.vxl", net_test::make_vxl(7));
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
        if (!old_dir.empty())
            fs::current_path(old_dir);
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
};

} // namespace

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
