// The window module on the test X server: a real GLFW window, real X key events, real screenshots.
#include "app/input.h"
#include "base/config.h"
#include "base/log.h"
#include "platform/window.h"

#include "support/settings_edit.h"
#include "support/window_fixture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace {

// One physical key is bound to two actions here, so a single press has to raise both states and a
// single release has to clear both. Key events travel through the X server and arrive later, so
// the states are polled while events are pumped instead of being read right after type().
TEST_F(WindowX11, LeftShiftDrivesSprintAndUiShift) {
    ASSERT_TRUE(type("keydown", twx::KEYCODE_LEFT_SHIFT));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_SPRINT] == 1 && key_state[ACTION_UI_SHIFT] == 1; }));
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    ASSERT_TRUE(type("keyup", twx::KEYCODE_LEFT_SHIFT));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_SPRINT] == 0 && key_state[ACTION_UI_SHIFT] == 0; }));
}

// A toggled action flips on a press and ignores the release: the keydown takes the state from 0 to
// 1, the keyup leaves it at 1, and the second full stroke takes it back to 0.
TEST_F(WindowX11, MapKeyTogglesOnPressOnly) {
    ASSERT_TRUE(type("keydown", twx::KEYCODE_M));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_VIEW_MAP] == 1; }));
    ASSERT_TRUE(type("keyup", twx::KEYCODE_M));
    // An unchanged state gives nothing to wait for. The fixed time lets the release arrive first;
    // checking at once would pass before the event had been handled.
    pump_for(0.3);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 1) << "a release must not clear a toggled action";
    ASSERT_TRUE(type("key", twx::KEYCODE_M));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_VIEW_MAP] == 0; }));
    // Key states are global and outlive this test, so toggles are put back before another test
    // reads them.
    config_key_reset_togglestates();
}

TEST_F(WindowX11, UnboundKeyChangesNoState) {
    ASSERT_TRUE(type("key", twx::KEYCODE_F9));
    pump_for(0.3);
    for (int id = 0; id < ACTION_COUNT; id++)
        EXPECT_EQ(key_state[id], 0) << "action " << id;
}

// What the key hook hears: one call per bound action, after that action's state changed, with both
// action codes.
struct HookedKey {
    // key_action holds the GLFW code and action the ACTION_ code. ctrl is reduced to 0 or 1, and
    // state is the action's key state at the moment of the call, or -1 for an id that has none.
    int id, key_action, action, ctrl, key, state;
    bool operator==(const HookedKey&) const = default;
};
// The hook gets no context argument, so its calls collect here. A test clears the list before
// installing the hook, or calls from an earlier test would be counted.
std::vector<HookedKey> hooked_keys;
void record_key(int id, int key_action, int action, int ctrl, int key) {
    // Reading key_state inside the hook is what checks the order: were the hook called before the
    // update, a press would be recorded with 0 instead of 1. The range check keeps ACTION_NONE and
    // foreign ids from being used as an index.
    hooked_keys.push_back({id, key_action, action, ctrl != 0, key, id > 0 && id < ACTION_COUNT ? key_state[id] : -1});
}

TEST_F(WindowX11, KeyHookHearsEachBoundActionAfterItsState) {
    hooked_keys.clear();
    WindowHooks hooks = {};
    hooks.key = record_key;
    window_set_hooks(hooks);
    ASSERT_TRUE(type("key", twx::KEYCODE_LEFT_SHIFT));
    ASSERT_TRUE(type("key", twx::KEYCODE_F9));
    // Left Shift gives two calls for the press and two for the release, one for each bound action.
    // The unbound F9 still gives one for each with ACTION_NONE, so 4 + 2 = 6.
    ASSERT_TRUE(pump_until([] { return hooked_keys.size() >= 6; }));
    int bound[2];
    // The ids come from the binding lookup, so the expected list follows its order instead of
    // assuming which action is heard first.
    ASSERT_EQ(config_key_translate(GLFW_KEY_LEFT_SHIFT, bound), 2);
    const std::vector<HookedKey> expected = {
        {bound[0], GLFW_PRESS, ACTION_PRESS, 0, GLFW_KEY_LEFT_SHIFT, 1},
        {bound[1], GLFW_PRESS, ACTION_PRESS, 0, GLFW_KEY_LEFT_SHIFT, 1},
        {bound[0], GLFW_RELEASE, ACTION_RELEASE, 0, GLFW_KEY_LEFT_SHIFT, 0},
        {bound[1], GLFW_RELEASE, ACTION_RELEASE, 0, GLFW_KEY_LEFT_SHIFT, 0},
        {ACTION_NONE, GLFW_PRESS, ACTION_PRESS, 0, GLFW_KEY_F9, -1},
        {ACTION_NONE, GLFW_RELEASE, ACTION_RELEASE, 0, GLFW_KEY_F9, -1},
    };
    EXPECT_TRUE(hooked_keys == expected) << hooked_keys.size() << " calls";
}

TEST_F(WindowX11, TwoScreenshotsInOneSecondKeepBoth) {
    twx::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto old_dir = std::filesystem::current_path();
    // Screenshot names are relative to the working directory, so the test moves into the scratch
    // folder and needs a screenshots directory there.
    std::filesystem::current_path(dir.path);
    std::filesystem::create_directory("screenshots");
    const time_t before = time(nullptr);
    for (int i = 0; i < 2; i++) {
        window_request_screenshot();
        window_present();
    }
    const time_t after = time(nullptr);
    std::set<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator("screenshots"))
        files.insert(entry.path().filename().string());
    // The directory belongs to the whole process. It is restored before the assertions, because a
    // failing ASSERT returns from the test at once and would leave later tests in the scratch
    // folder.
    std::filesystem::current_path(old_dir);
    ASSERT_EQ(files.size(), 2u);
    // The exact names are only known if the clock showed the same second before and after. Across
    // a second boundary both shots may have plain names, and only the count of two is certain.
    if (before == after) {
        const std::string stamp = std::to_string(static_cast<long>(before));
        EXPECT_EQ(files, (std::set<std::string>{stamp + ".png", stamp + "-2.png"}));
    }
}

TEST_F(WindowX11, TitleCarriesVersionAndSuffix) {
    // The title is asked from the X server, so the test sees what other programs see. The tool
    // ends its output with a newline, which the expected texts include.
    auto title = [&] { return twx::capture("timeout 5 xdotool getwindowname " + std::to_string(x_window)); };
    EXPECT_EQ(title(), "Tarnwick v0.1.4\n");
    window_set_title("127.0.0.1:32887");
    pump_for(0.1);
    EXPECT_EQ(title(), "Tarnwick v0.1.4 - 127.0.0.1:32887\n");
    // A suffix too long for the title is cut at 127 characters, not written past the buffer.
    std::string long_suffix(300, 'x');
    window_set_title(long_suffix.c_str());
    pump_for(0.1);
    std::string t = title();
    // The extra 1 is the tool's newline. "Tarnwick v0.1.4 - " takes 18 characters, so 109 of the
    // 300 x's remain.
    EXPECT_EQ(t.size(), 127u + 1);
    EXPECT_EQ(t.rfind("Tarnwick v0.1.4 - xxx", 0), 0u);
    window_set_title(nullptr);
    pump_for(0.1);
    EXPECT_EQ(title(), "Tarnwick v0.1.4\n");
}

TEST_F(WindowX11, LeavingFullscreenGivesBackTheEarlierWindow) {
    // The size is taken from the settings at creation, so the fixture's window goes first and the
    // settings are filled in before window_create().
    window_terminate();
    config_settings_reset();
    test_settings_set(&Settings::xres, 640);
    test_settings_set(&Settings::yres, 480);
    window_create();
    input_init(); // the program's own wiring: the new framebuffer size becomes the window size
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    ASSERT_NE(monitor, nullptr);
    // GLFW owns this mode, and the pointer does not outlive the library's termination, so it is
    // fetched after the window has been created anew.
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    ASSERT_NE(mode, nullptr);

    window_toggle_fullscreen();
    EXPECT_EQ(settings.fullscreen, 1);
    // The settings follow the framebuffer size only as resize events are pumped, so they lag
    // behind the toggle.
    EXPECT_TRUE(pump_until([&] { return settings.xres == mode->width && settings.yres == mode->height; }))
        << settings.xres << "x" << settings.yres;

    window_toggle_fullscreen();
    EXPECT_EQ(settings.fullscreen, 0);
    EXPECT_TRUE(pump_until([] { return settings.xres == 640 && settings.yres == 480; }))
        << settings.xres << "x" << settings.yres;
    int x = -1, y = -1;
    // The window must return to the centre, where it was opened: on a 1280 x 1024 screen that is
    // 320,272. Starting x and y at -1 keeps an unread position from matching.
    EXPECT_TRUE(pump_until([&] {
        glfwGetWindowPos(glfwGetCurrentContext(), &x, &y);
        return x == (mode->width - 640) / 2 && y == (mode->height - 480) / 2;
    })) << x << "," << y;
}

TEST_F(WindowX11, OpensCentredAndFollowsAppliedSettings) {
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    int x = -1, y = -1;
    ASSERT_TRUE(twx::window_position(x_window, &x, &y));
    // The cast drops a half pixel: a margin of 567 gives 283.
    EXPECT_EQ(x, static_cast<int>((mode->width - 800) * 0.5));
    EXPECT_EQ(y, static_cast<int>((mode->height - 600) * 0.5));

    test_settings_set(&Settings::xres, 640);
    test_settings_set(&Settings::yres, 480);
    window_apply_settings();
    // Size and position can change in separate steps, so one condition demands both at the same
    // moment.
    EXPECT_TRUE(pump_until([&] {
        int w = 0, h = 0;
        return twx::window_size(x_window, &w, &h) && w == 640 && h == 480 && twx::window_position(x_window, &x, &y) &&
               x == (mode->width - 640) / 2 && y == (mode->height - 480) / 2;
    })) << x << "," << y;
    EXPECT_EQ(settings.xres, 640);
    EXPECT_EQ(settings.yres, 480);

    // Fullscreen in the screen's corner (at the nearest video mode the screen has).
    test_settings_set(&Settings::fullscreen, 1);
    window_apply_settings();
    EXPECT_TRUE(pump_until([&] { return twx::window_position(x_window, &x, &y) && x == 0 && y == 0; }))
        << x << "," << y;
}

TEST_F(WindowX11, FullscreenSettingOpensOnTheMonitor) {
    window_terminate();
    config_settings_reset();
    test_settings_set(&Settings::fullscreen, 1);
    window_create();
    GLFWwindow* handle = glfwGetCurrentContext();
    ASSERT_NE(handle, nullptr);
    // GLFW reports no monitor for a windowed window, so this tells real fullscreen from a window
    // that merely covers the screen.
    EXPECT_EQ(glfwGetWindowMonitor(handle), glfwGetPrimaryMonitor());
    // Leaving it is the same toggle as ever; with no earlier window it becomes one of 800 x 600.
    input_init();
    window_toggle_fullscreen();
    // The handle from before the toggle is still used, so leaving fullscreen has to change the
    // window in place and not create another.
    EXPECT_EQ(glfwGetWindowMonitor(handle), nullptr);
    EXPECT_EQ(settings.fullscreen, 0);
    EXPECT_TRUE(pump_until([] { return settings.xres == 800 && settings.yres == 600; }))
        << settings.xres << "x" << settings.yres;
}

TEST_F(WindowX11, ScreenshotIsTopDownAndOpaque) {
    // Upper half blue, lower 100 rows red, drawn with transparent alpha.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so its rows 0 to 99 must land in rows 500 to 599 of the
    // top-down file.
    glScissor(0, 0, 800, 100);
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    twx::ScratchDir dir;
    std::string path = (dir.path / "shot.png").string();
    // Never through a link, nor over a file: a dangling link in the way stays dangling.
    const std::string linked = (dir.path / "linked.png").string();
    std::filesystem::create_symlink(dir.path / "target.png", linked);
    EXPECT_FALSE(window_screenshot_write(linked.c_str()));
    // exists() follows links, so this asks about the target, which a write through the link would
    // have created.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "target.png"));
    ASSERT_TRUE(window_screenshot_write(path.c_str()));
    EXPECT_FALSE(window_screenshot_write(path.c_str())) << "an existing file is never replaced";
    std::vector<unsigned char> pixels;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(pixels, w, h, path), 0u);
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 600u);
    // lodepng decodes to four bytes a pixel, red first. Pixel (10, 595) starts at (595 * 800 + 10)
    // * 4 = 1904040.
    auto at = [&](unsigned x, unsigned y) { return &pixels[(static_cast<size_t>(y) * w + x) * 4]; };
    const unsigned char* top = at(10, 10);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[2], 255);
    EXPECT_EQ(top[3], 255);
    const unsigned char* bottom = at(10, 595);
    EXPECT_EQ(bottom[0], 255);
    EXPECT_EQ(bottom[2], 0);
    EXPECT_EQ(bottom[3], 255);
    // The red band is exactly the last 100 rows of the file.
    EXPECT_EQ(at(400, 499)[2], 255);
    EXPECT_EQ(at(400, 500)[0], 255);

    // A path that cannot be written is reported, not claimed as saved.
    EXPECT_FALSE(window_screenshot_write((dir.path / "missing" / "shot.png").string().c_str()));
}

TEST_F(WindowX11, ClockIsSinglePrecisionAndAdvances) {
    double a = window_time();
    // A double survives the trip through float unchanged only if it already had single precision.
    EXPECT_EQ(a, static_cast<double>(static_cast<float>(a)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    double b = window_time();
    EXPECT_EQ(b, static_cast<double>(static_cast<float>(b)));
    // The sleep lasts at least 30 ms. The 5 ms of slack absorb float rounding, whose step is about
    // 0.06 ms near 1000 seconds.
    EXPECT_GE(b - a, 0.025);
}

TEST_F(WindowX11, KeyLabels) {
    struct Case {
        int key;
        const char* label;
    } cases[] = {
        {GLFW_KEY_W, "w"},           {GLFW_KEY_LEFT_SHIFT, "Left Shift"}, {GLFW_KEY_F5, "F5"},
        {GLFW_KEY_SPACE, "Space"},   {GLFW_KEY_KP_ADD, "Keypad +"},       {GLFW_KEY_KP_7, "Keypad 7"},
        {GLFW_KEY_ESCAPE, "Escape"}, {GLFW_KEY_UNKNOWN, "Key -1"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        int n = window_key_label(c.key, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.label) << c.key;
        // The result is the label's length without the terminator.
        EXPECT_EQ(n, static_cast<int>(strlen(c.label)));
    }
    // A short buffer holds a cut, terminated label.
    char small[4];
    // Four bytes hold three characters and the terminator. The result counts what was stored, not
    // the 10 characters of the full label.
    EXPECT_EQ(window_key_label(GLFW_KEY_LEFT_SHIFT, small, sizeof small), 3);
    EXPECT_STREQ(small, "Lef");
    EXPECT_EQ(window_key_label(GLFW_KEY_LEFT_SHIFT, small, 0), 0);
}

TEST_F(WindowX11, WindowSystemErrorsAreLoggedAndSurvived) {
    twx::ScratchDir dir;
    FILE* log = fopen((dir.path / "log.txt").c_str(), "w");
    ASSERT_NE(log, nullptr);
    log_file_set(log);
    // An input mode the window system does not know.
    glfwGetInputMode(glfwGetCurrentContext(), 0x12345);
    // The log is detached before the file is closed, so nothing can be logged to a closed stream.
    // Closing also flushes the text that is read next.
    log_file_set(nullptr);
    fclose(log);
    std::string text = dir.read("log.txt");
    EXPECT_NE(text.find("FATAL"), std::string::npos) << text;
    EXPECT_NE(text.find("Major error occured: [" + std::to_string(GLFW_INVALID_ENUM) + "] "), std::string::npos) << text;
    // Still running, still drawing.
    EXPECT_FALSE(window_should_close());
    window_present();
}

TEST_F(WindowX11, CursorModeSwitchesBetweenTheTwoModes) {
    GLFWwindow* handle = glfwGetCurrentContext();
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    window_set_cursor_mode(WINDOW_CURSOR_CAPTURED);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    // Asking for the mode already in effect must not switch it back.
    window_set_cursor_mode(WINDOW_CURSOR_CAPTURED);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    window_set_cursor_mode(WINDOW_CURSOR_NORMAL);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    // A hidden cursor is neither of the two modes and is left alone.
    glfwSetInputMode(handle, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    window_set_cursor_mode(WINDOW_CURSOR_CAPTURED);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
}

TEST_F(WindowX11, CloseRequestSetsTheCloseFlag) {
    EXPECT_FALSE(window_should_close());
    ASSERT_TRUE(twx::request_close(x_window));
    EXPECT_TRUE(pump_until([] { return window_should_close(); }));
}

} // namespace

namespace {

// The window's key path on its own: the key-state rules without any window.
TEST(WindowKeys, PressReleaseRepeatAndToggle) {
    config_settings_reset();
    config_reload();
    // The steps build on each other's state, so the table needs a start with every key clear.
    config_key_clear_states();
    // Expected is the state after the step. A held action follows press and release, and a repeat
    // never revives it; a toggled one changes only on a press. The last step sends an unknown
    // code, -1, which must leave the state at 1.
    struct Step {
        int id;
        int action;
        int expected;
    } steps[] = {
        {ACTION_SPRINT, ACTION_PRESS, 1},     {ACTION_SPRINT, ACTION_REPEAT, 1},  {ACTION_SPRINT, ACTION_RELEASE, 0},
        {ACTION_SPRINT, ACTION_REPEAT, 0},    {ACTION_VIEW_MAP, ACTION_PRESS, 1}, {ACTION_VIEW_MAP, ACTION_RELEASE, 1},
        {ACTION_VIEW_MAP, ACTION_REPEAT, 1},  {ACTION_VIEW_MAP, ACTION_PRESS, 0}, {ACTION_VIEW_MAP, ACTION_RELEASE, 0},
        {ACTION_CHAT_ERASE, ACTION_PRESS, 1}, {ACTION_CHAT_ERASE, ACTION_REPEAT, 1},
        {ACTION_CHAT_ERASE, ACTION_RELEASE, 0}, {ACTION_HIDE_HUD, ACTION_PRESS, 1}, {ACTION_HIDE_HUD, -1, 1},
    };
    for (const Step& s : steps) {
        window_key_action(s.id, s.action);
        EXPECT_EQ(key_state[s.id], s.expected) << "action " << s.id << " code " << s.action;
    }
    // Ids outside the table change nothing.
    int before[ACTION_COUNT];
    // The last step left ACTION_HIDE_HUD at 1, so the snapshot is not all zeros and a wrongly
    // cleared state would show up too.
    memcpy(before, key_state, sizeof before);
    for (int id : {-1, int(ACTION_NONE), int(ACTION_COUNT), 1000})
        window_key_action(id, ACTION_PRESS);
    EXPECT_EQ(memcmp(before, key_state, sizeof before), 0);
    config_key_reset_togglestates();
}

// Screenshots taken within one calendar second keep their own files: the first has the plain name,
// the next ones a counted suffix.
TEST(WindowScreenshots, NamesOfOneSecondNeverCollide) {
    twx::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    std::filesystem::create_directory("screenshots");
    char name[64];
    ASSERT_TRUE(window_screenshot_name(1700000000L, name, sizeof name));
    EXPECT_STREQ(name, "screenshots/1700000000.png");
    // A name counts as taken once a file holds it, so the test writes one before asking again.
    dir.write(name, "x");
    ASSERT_TRUE(window_screenshot_name(1700000000L, name, sizeof name));
    EXPECT_STREQ(name, "screenshots/1700000000-2.png");
    dir.write(name, "x");
    ASSERT_TRUE(window_screenshot_name(1700000000L, name, sizeof name));
    EXPECT_STREQ(name, "screenshots/1700000000-3.png");
    // Another second starts over; a gap left by a deleted file is used again.
    ASSERT_TRUE(window_screenshot_name(1700000001L, name, sizeof name));
    EXPECT_STREQ(name, "screenshots/1700000001.png");
    // The plain name is still taken, so the lowest free suffix is 2 again.
    std::filesystem::remove("screenshots/1700000000-2.png");
    ASSERT_TRUE(window_screenshot_name(1700000000L, name, sizeof name));
    EXPECT_STREQ(name, "screenshots/1700000000-2.png");
    // A buffer too small for the name is refused rather than cut.
    char small[16];
    // The name has 26 characters and needs 27 bytes with its terminator, against 16 here.
    EXPECT_FALSE(window_screenshot_name(1700000000L, small, sizeof small));
    // With every suffix of a second taken there is no name left.
    for (int n = 2; n <= 100; n++)
        dir.write("screenshots/1700000002" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".png", "x");
    // The plain name and the suffixes 2 to 100 make 100 names, all of them taken now.
    dir.write("screenshots/1700000002.png", "x");
    EXPECT_FALSE(window_screenshot_name(1700000002L, name, sizeof name));
    // A dangling link holds its name: the next one is chosen, and nothing is written through it.
    std::filesystem::create_directory("elsewhere");
    // A relative target is resolved from the link's own folder, so it points into the existing
    // elsewhere directory, where a write through the link would succeed.
    std::filesystem::create_symlink("../elsewhere/shot.png", "screenshots/1700000003.png");
    ASSERT_TRUE(window_screenshot_name(1700000003L, name, sizeof name));
    EXPECT_STREQ(name, "screenshots/1700000003-2.png");
    std::filesystem::current_path(old_dir);
}

} // namespace
