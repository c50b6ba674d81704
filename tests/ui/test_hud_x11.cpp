// Real X input through the real window module reaches the active screen's kit context.
#include "support/test_window_x11.h"

#include "base/config.h"
#include "ui/hud.h"
#include "ui/ui.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

// Real X input through the real window module: typed characters, the UI keys, Control+V, the pointer,
// buttons and the wheel reach the active screen's kit context.
TEST(HudX11, WindowEventsFeedTheActiveKitContext) {
    // The working directory belongs to the whole process, so the old one is kept and put back at
    // the end. What the test writes by a relative path lands in the scratch directory.
    twx::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    config_defaults(&settings);
    config_reload();
    twx::XInputLock lock;
    // The window is found by this process's id, with up to 20 seconds for it to appear. It is
    // given the focus before the first key, and its id then names it to the helpers and to
    // xdotool.
    window_create();
    unsigned long id = twx::wait_for_window(getpid(), 20.0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(twx::focus(id));

    mu_Context ctx;
    Hud screen{};
    screen.ctx = &ctx;
    hud_change(&screen);
    // Presents frames until the condition holds, at most 200 times with 10 ms of sleep after each,
    // so it gives up after two seconds or a little more. The condition is tested before each
    // frame, and once more after the last so that an event arriving then still counts.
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
    // Press and release are sent apart, with a wait after the press, because the held bit would be
    // gone again if both arrived in one frame.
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

    // The clipboard is filled from this same process through GLFW. The text box input is emptied
    // first, so the earlier "m" cannot mix with the paste.
    glfwSetClipboardString(glfwGetCurrentContext(), "127.0.0.1:32887");
    ctx.input_text.clear();
    ASSERT_TRUE(twx::type("keydown", id, "37")); // Control_L
    ASSERT_TRUE(twx::type("key", id, "55"));     // v
    ASSERT_TRUE(twx::type("keyup", id, "37"));
    EXPECT_TRUE(pump_until([&] { return ctx.input_text.find("127.0.0.1:32887") != std::string::npos; }))
        << ctx.input_text;

    // The shell's timeout gives a non-zero status if xdotool hangs, so the assertion fails and the
    // test does not block.
    ASSERT_EQ(system(("timeout 5 xdotool mousemove --window " + w + " 120 90").c_str()), 0);
    EXPECT_TRUE(pump_until([&] { return ctx.mouse_pos.x == 120 && ctx.mouse_pos.y == 90; }))
        << ctx.mouse_pos.x << "," << ctx.mouse_pos.y;
    // X numbers the right button 3. The whole mask is compared, so another button shown as held
    // would fail the test too.
    ASSERT_EQ(system("timeout 5 xdotool mousedown 3"), 0);
    EXPECT_TRUE(pump_until([&] { return ctx.mouse_down == MU_MOUSE_RIGHT; }));
    ASSERT_EQ(system("timeout 5 xdotool mouseup 3"), 0);
    EXPECT_TRUE(pump_until([&] { return ctx.mouse_down == 0; }));
    // No mu_begin or mu_end runs on this context, so the recorded press is still there after the
    // release.
    EXPECT_EQ(ctx.mouse_pressed, MU_MOUSE_RIGHT);
    ASSERT_EQ(system("timeout 5 xdotool click 5"), 0); // wheel down
    EXPECT_TRUE(pump_until([&] { return ctx.scroll_delta.y == 50; })) << ctx.scroll_delta.y;

    window_terminate();
    std::filesystem::current_path(old_dir);
}

} // namespace
