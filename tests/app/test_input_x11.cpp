// Real X input through the real window module and the input routing reaches the active screen: its
// own callbacks and its kit context.
#include "app/input.h"
#include "base/config.h"
#include "platform/window.h"
#include "ui/hud.h"
#include "ui/ui.h"

#include "support/settings_edit.h"
#include "support/window_fixture.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A screen that writes down every input event it is given.
struct ScreenEvents {
    // One flat row per event lets a test compare a whole sequence, order included, with a single
    // EXPECT_EQ against a literal table.
    std::vector<std::vector<int>> keys; // action id, raw action, ctrl, key
    std::vector<std::vector<double>> clicks; // x, y, button, action, ctrl
    std::vector<std::pair<double, double>> moves;
    std::vector<double> scrolls;
};
// File-wide because the screen callbacks are plain functions with no place for a pointer to the
// test; SetUp replaces it, so no events carry over from the test before.
ScreenEvents events;
// Control is reduced to 0 or 1 here, so the expected rows hold for any nonzero value the caller
// passes.
void screen_key(int id, int action, int ctrl, int key) { events.keys.push_back({id, action, ctrl != 0, key}); }
void screen_click(double x, double y, int button, int action, int ctrl) {
    events.clicks.push_back({x, y, double(button), double(action), double(ctrl != 0)});
}
void screen_move(double x, double y) { events.moves.push_back({x, y}); }
void screen_scroll(double y) { events.scrolls.push_back(y); }
// Initialised by position, so the four callbacks must stay in step with the order of Hud's fields.
Hud input_screen = {nullptr, nullptr, nullptr, screen_key, screen_move, screen_click, screen_scroll,
                    nullptr, nullptr, 0, 0, nullptr};

class InputScreenX11 : public WindowX11 {
protected:
    Hud* saved = nullptr;
    // The recorder is emptied before the screen becomes active, and the former screen is noted
    // before it is replaced.
    void SetUp() override {
        WindowX11::SetUp();
        input_init();
        events = ScreenEvents{};
        saved = hud_active;
        hud_set_active(&input_screen);
    }
    // The former screen comes back before the window goes, so the recording screen is not the
    // active one during the base teardown or in later tests.
    void TearDown() override {
        hud_set_active(saved);
        WindowX11::TearDown();
    }
};

TEST_F(InputScreenX11, KeysReachTheScreenOncePerBoundAction) {
    ASSERT_TRUE(type("key", twx::KEYCODE_LEFT_SHIFT));
    // Two bound actions times press and release make four rows. With >= a surplus row also ends
    // the wait, and the comparison below then fails on it.
    ASSERT_TRUE(pump_until([] { return events.keys.size() >= 4; }));
    // Press then release, each once for every action bound to the key, in binding order; the screen
    // gets the window system's own action codes (1 press, 0 release).
    int bound[2];
    // The expected rows take their order from the same lookup, so the test does not depend on
    // which binding comes first. Both entries are read below, hence the ASSERT on the count.
    ASSERT_EQ(config_key_translate(GLFW_KEY_LEFT_SHIFT, bound), 2);
    std::vector<std::vector<int>> expected = {{bound[0], 1, 0, GLFW_KEY_LEFT_SHIFT},
                                              {bound[1], 1, 0, GLFW_KEY_LEFT_SHIFT},
                                              {bound[0], 0, 0, GLFW_KEY_LEFT_SHIFT},
                                              {bound[1], 0, 0, GLFW_KEY_LEFT_SHIFT}};
    EXPECT_EQ(events.keys, expected);
    EXPECT_TRUE((bound[0] == ACTION_SPRINT && bound[1] == ACTION_UI_SHIFT) ||
                (bound[0] == ACTION_UI_SHIFT && bound[1] == ACTION_SPRINT));
}

TEST_F(InputScreenX11, UnboundKeyReachesTheScreenAsActionZeroWithControl) {
    // Control goes down and up in events of its own around F9, so that it is held for both the
    // press and the release of F9.
    ASSERT_TRUE(type("keydown", twx::KEYCODE_LEFT_CONTROL));
    ASSERT_TRUE(type("key", twx::KEYCODE_F9));
    ASSERT_TRUE(type("keyup", twx::KEYCODE_LEFT_CONTROL));
    // Waits for the release of F9 instead of a number of rows, because Control's own rows are
    // recorded in between.
    ASSERT_TRUE(pump_until([] {
        for (auto& k : events.keys)
            if (k[3] == GLFW_KEY_F9 && k[1] == 0)
                return true;
        return false;
    }));
    std::vector<std::vector<int>> f9;
    for (auto& k : events.keys)
        if (k[3] == GLFW_KEY_F9)
            f9.push_back(k);
    std::vector<std::vector<int>> expected = {{0, 1, 1, GLFW_KEY_F9}, {0, 0, 1, GLFW_KEY_F9}};
    EXPECT_EQ(f9, expected);
    // Control itself is bound (crouch) and reached the screen under its own action.
    bool crouch = false;
    for (auto& k : events.keys)
        crouch |= k[0] == ACTION_CROUCH && k[3] == GLFW_KEY_LEFT_CONTROL;
    EXPECT_TRUE(crouch);
}

TEST_F(InputScreenX11, MouseButtonsCursorAndWheelReachTheScreen) {
    std::string window = std::to_string(x_window);
    // With --window the coordinates count from the window's corner, so 120 80 is what the screen
    // must see. The timeout turns a hanging xdotool into a nonzero status and a failed test.
    ASSERT_TRUE(system(("timeout 5 xdotool mousemove --window " + window + " 120 80").c_str()) == 0);
    // Only the latest position counts, as earlier motion events may have been recorded before it.
    ASSERT_TRUE(pump_until([] { return !events.moves.empty() && events.moves.back() == std::make_pair(120.0, 80.0); }))
        << (events.moves.empty() ? -1.0 : events.moves.back().first);
    // xdotool buttons: 3 right, 2 middle, 4 wheel up.
    ASSERT_TRUE(system("timeout 5 xdotool click 3 click 2 click 4") == 0);
    // X sends the wheel as button 4, but it must arrive as a scroll: buttons 3 and 2 give 2 x 2 =
    // 4 click rows, and the wheel adds one scroll of 1.0 and no click.
    ASSERT_TRUE(pump_until([] { return events.clicks.size() >= 4 && !events.scrolls.empty(); }));
    std::vector<std::vector<double>> expected = {{120, 80, MOUSE_BUTTON_RIGHT, ACTION_PRESS, 0},
                                                 {120, 80, MOUSE_BUTTON_RIGHT, ACTION_RELEASE, 0},
                                                 {120, 80, MOUSE_BUTTON_MIDDLE, ACTION_PRESS, 0},
                                                 {120, 80, MOUSE_BUTTON_MIDDLE, ACTION_RELEASE, 0}};
    EXPECT_EQ(events.clicks, expected);
    EXPECT_EQ(events.scrolls, std::vector<double>{1.0});
}

// Real X input through the real window module: typed characters, the UI keys, Control+V, the pointer,
// buttons and the wheel reach the active screen's kit context.
TEST(InputX11, WindowEventsFeedTheActiveKitContext) {
    twx::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    config_settings_reset();
    config_reload();
    twx::XInputLock lock;
    window_create();
    input_init();
    unsigned long id = twx::wait_for_window(getpid(), 20.0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(twx::focus(id));

    mu_Context ctx;
    Hud screen{};
    screen.ctx = &ctx;
    hud_change(&screen);
    // Gives up after 200 rounds of at least 10 ms, about two seconds. The last call of done()
    // counts an event that arrived in the final round.
    auto pump_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); i++) {
            window_present();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    const std::string w = std::to_string(id);

    ASSERT_TRUE(twx::type("key", id, twx::KEYCODE_M));
    EXPECT_TRUE(pump_until([&] { return ctx.input_text == "m"; })) << ctx.input_text;
    // Down and up are sent apart, each with its own wait, because a quick press and release could
    // both be handled in one round and the held state would never be seen.
    ASSERT_TRUE(twx::type("keydown", id, "22")); // BackSpace
    EXPECT_TRUE(pump_until([&] { return (ctx.key_down & MU_KEY_BACKSPACE) != 0; }));
    ASSERT_TRUE(twx::type("keyup", id, "22"));
    EXPECT_TRUE(pump_until([&] { return (ctx.key_down & MU_KEY_BACKSPACE) == 0; }));
    ASSERT_TRUE(twx::type("keydown", id, "36")); // Return
    EXPECT_TRUE(pump_until([&] { return (ctx.key_down & MU_KEY_RETURN) != 0; }));
    ASSERT_TRUE(twx::type("keyup", id, "36"));
    ASSERT_TRUE(twx::type("keydown", id, twx::KEYCODE_LEFT_SHIFT));
    EXPECT_TRUE(pump_until([&] { return (ctx.key_down & MU_KEY_SHIFT) != 0; }));
    ASSERT_TRUE(twx::type("keyup", id, twx::KEYCODE_LEFT_SHIFT));
    EXPECT_TRUE(pump_until([&] { return (ctx.key_down & MU_KEY_SHIFT) == 0; }));

    glfwSetClipboardString(glfwGetCurrentContext(), "127.0.0.1:32887");
    // Drops the "m" typed above, so that what is found below can only come from the paste.
    ctx.input_text.clear();
    ASSERT_TRUE(twx::type("keydown", id, "37")); // Control_L
    ASSERT_TRUE(twx::type("key", id, "55"));     // v
    ASSERT_TRUE(twx::type("keyup", id, "37"));
    EXPECT_TRUE(pump_until([&] { return ctx.input_text.find("127.0.0.1:32887") != std::string::npos; }))
        << ctx.input_text;

    ASSERT_EQ(system(("timeout 5 xdotool mousemove --window " + w + " 120 90").c_str()), 0);
    EXPECT_TRUE(pump_until([&] { return ctx.mouse_pos.x == 120 && ctx.mouse_pos.y == 90; }))
        << ctx.mouse_pos.x << "," << ctx.mouse_pos.y;
    ASSERT_EQ(system("timeout 5 xdotool mousedown 3"), 0);
    EXPECT_TRUE(pump_until([&] { return ctx.mouse_down == MU_MOUSE_RIGHT; }));
    ASSERT_EQ(system("timeout 5 xdotool mouseup 3"), 0);
    EXPECT_TRUE(pump_until([&] { return ctx.mouse_down == 0; }));
    // The press is still noted after the release: the kit clears it at the end of a kit frame, and
    // this test runs none.
    EXPECT_EQ(ctx.mouse_pressed, MU_MOUSE_RIGHT);
    ASSERT_EQ(system("timeout 5 xdotool click 5"), 0); // wheel down
    // One notch down is a scroll of -1 from the window system and +50 in the kit, so the sign
    // turns and the step is 50.
    EXPECT_TRUE(pump_until([&] { return ctx.scroll_delta.y == 50; })) << ctx.scroll_delta.y;

    window_terminate();
    window_set_hooks({});
    // Has to come before the end of the scope, where the scratch folder's object is destroyed, so
    // that the process no longer stands in it.
    std::filesystem::current_path(old_dir);
}

} // namespace
