// The in-game screen in a real window with real X input: the cursor is captured on entering the
// game, Esc frees it while the exit prompt asks, N captures it again and Y leaves for the browser;
// the mouse turns the view only while the prompt is closed.
#include "app/input.h"
#include "game/camera.h"
#include "platform/window.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

#include "support/settings_edit.h"
#include "support/window_fixture.h"

#include <cstdio>

namespace {

// The test X server's key codes (see support/test_window_x11.h); Escape by its name, as xdotool
// takes a single digit for the digit's key (the name is in every key map: nothing is remapped).
constexpr const char* KEYCODE_ESCAPE = "Escape";
constexpr const char* KEYCODE_Y = "29";
constexpr const char* KEYCODE_N = "57";

class HudIngameX11 : public WindowX11 {
protected:
    Hud* saved = nullptr;
    void SetUp() override {
        WindowX11::SetUp();
        // Leaving for the browser asks for the server list: only ever on loopback, where nothing listens.
        Settings s = settings;
        snprintf(s.serverlist_host, sizeof s.serverlist_host, "%s", "http://127.0.0.1:9");
        snprintf(s.services_host, sizeof s.services_host, "%s", "http://127.0.0.1:9");
        s.mouse_sensitivity = 5.0f;
        config_settings_set(&s);
        input_init();
        saved = hud_active;
        hud_ingame_select(HUD_SELECTION_NONE);
        camera_set_mode(CAMERA_SPECTATOR);
        hud_change(&hud_ingame);
    }
    void TearDown() override {
        hud_set_active(saved);
        WindowX11::TearDown();
    }
    bool key(const char* code) { return type("key", code); }
    bool cursor_becomes(int mode) {
        return pump_until([mode] { return window_cursor_mode() == mode; });
    }
};

TEST_F(HudIngameX11, EscFreesTheCursorNCapturesItYLeaves) {
    EXPECT_EQ(window_cursor_mode(), WINDOW_CURSOR_CAPTURED);
    ASSERT_TRUE(key(KEYCODE_ESCAPE));
    ASSERT_TRUE(cursor_becomes(WINDOW_CURSOR_NORMAL));
    EXPECT_EQ(hud_ingame_state.exit_prompt, 1);
    ASSERT_TRUE(key(KEYCODE_N));
    ASSERT_TRUE(cursor_becomes(WINDOW_CURSOR_CAPTURED));
    EXPECT_EQ(hud_ingame_state.exit_prompt, 0);
    EXPECT_EQ(hud_active, &hud_ingame);

    ASSERT_TRUE(key(KEYCODE_ESCAPE));
    ASSERT_TRUE(cursor_becomes(WINDOW_CURSOR_NORMAL));
    ASSERT_TRUE(key(KEYCODE_Y));
    ASSERT_TRUE(pump_until([] { return hud_active == &hud_serverlist; }));
    EXPECT_EQ(window_cursor_mode(), WINDOW_CURSOR_NORMAL);
}

TEST_F(HudIngameX11, MouseTurnsTheViewOnlyWhileThePromptIsClosed) {
    pump_for(0.2);
    camera_set_angles(3.0f, 1.5f);
    ASSERT_EQ(system(("timeout 5 xdotool mousemove_relative -- 100 0")), 0);
    ASSERT_TRUE(pump_until([] { return camera.yaw < 2.9f; }, 5.0)) << camera.yaw;
    // 100 pixels to the right at sensitivity 5 turn the view by 0.2 radians to the left.
    pump_for(0.2);
    EXPECT_NEAR(camera.yaw, 2.8f, 1e-4f);
    EXPECT_FLOAT_EQ(camera.polar, 1.5f);

    ASSERT_TRUE(key(KEYCODE_ESCAPE));
    ASSERT_TRUE(cursor_becomes(WINDOW_CURSOR_NORMAL));
    const float yaw = camera.yaw;
    ASSERT_EQ(system(("timeout 5 xdotool mousemove_relative -- 30 40")), 0);
    pump_for(0.5);
    EXPECT_EQ(camera.yaw, yaw);
    EXPECT_FLOAT_EQ(camera.polar, 1.5f);
}

} // namespace
