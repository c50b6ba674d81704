// The window module on the test X server: a real GLFW window, real X key events, real screenshots.
#include "base/config.h"
#include "ui/hud.h"
#include "base/log.h"
#include "app/main.h"
#include "platform/window.h"

#include "support/test_window_x11.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class WindowX11 : public ::testing::Test {
protected:
    twx::XInputLock lock;
    unsigned long x_window = 0;

    void SetUp() override {
        config_defaults(&settings);
        config_reload();
        memset(key_state, 0, sizeof key_state);
        window_create();
        x_window = twx::wait_for_window(getpid(), 20.0);
        ASSERT_NE(x_window, 0u);
        ASSERT_TRUE(twx::focus(x_window));
    }
    void TearDown() override { window_terminate(); }

    // Presents frames until cond holds or the time runs out; true when it held.
    template <typename Cond> bool pump_until(Cond cond, double timeout = 10.0) {
        auto start = std::chrono::steady_clock::now();
        while (twx::seconds_since(start) < timeout) {
            window_present();
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void pump_for(double seconds) {
        pump_until([] { return false; }, seconds);
    }
    bool type(const std::string& verb, const char* keys) { return twx::type(verb, x_window, keys); }
};

TEST_F(WindowX11, LeftShiftDrivesSprintAndUiShift) {
    ASSERT_TRUE(type("keydown", twx::KEYCODE_LEFT_SHIFT));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_SPRINT] == 1 && key_state[ACTION_UI_SHIFT] == 1; }));
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    ASSERT_TRUE(type("keyup", twx::KEYCODE_LEFT_SHIFT));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_SPRINT] == 0 && key_state[ACTION_UI_SHIFT] == 0; }));
}

TEST_F(WindowX11, MapKeyTogglesOnPressOnly) {
    ASSERT_TRUE(type("keydown", twx::KEYCODE_M));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_VIEW_MAP] == 1; }));
    ASSERT_TRUE(type("keyup", twx::KEYCODE_M));
    pump_for(0.3);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 1) << "a release must not clear a toggled action";
    ASSERT_TRUE(type("key", twx::KEYCODE_M));
    EXPECT_TRUE(pump_until([] { return key_state[ACTION_VIEW_MAP] == 0; }));
    config_key_reset_togglestates();
}

TEST_F(WindowX11, UnboundKeyChangesNoState) {
    ASSERT_TRUE(type("key", twx::KEYCODE_F9));
    pump_for(0.3);
    for (int id = 0; id < ACTION_COUNT; id++)
        EXPECT_EQ(key_state[id], 0) << "action " << id;
}

TEST_F(WindowX11, TitleCarriesVersionAndSuffix) {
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
    EXPECT_EQ(t.size(), 127u + 1);
    EXPECT_EQ(t.rfind("Tarnwick v0.1.4 - xxx", 0), 0u);
    window_set_title(nullptr);
    pump_for(0.1);
    EXPECT_EQ(title(), "Tarnwick v0.1.4\n");
}

TEST_F(WindowX11, LeavingFullscreenAlwaysGives800By600) {
    window_terminate();
    config_defaults(&settings);
    settings.xres = 640;
    settings.yres = 480;
    window_create();
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    ASSERT_NE(monitor, nullptr);
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    ASSERT_NE(mode, nullptr);

    window_toggle_fullscreen();
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_TRUE(pump_until([&] { return settings.xres == mode->width && settings.yres == mode->height; }))
        << settings.xres << "x" << settings.yres;

    window_toggle_fullscreen();
    EXPECT_EQ(settings.fullscreen, 0);
    EXPECT_TRUE(pump_until([] { return settings.xres == 800 && settings.yres == 600; }))
        << settings.xres << "x" << settings.yres;
}

TEST_F(WindowX11, OpensCentredAndFollowsAppliedSettings) {
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    int x = -1, y = -1;
    ASSERT_TRUE(twx::window_position(x_window, &x, &y));
    EXPECT_EQ(x, static_cast<int>((mode->width - 800) * 0.5));
    EXPECT_EQ(y, static_cast<int>((mode->height - 600) * 0.5));

    settings.xres = 640;
    settings.yres = 480;
    window_apply_settings();
    EXPECT_TRUE(pump_until([&] {
        int w = 0, h = 0;
        return twx::window_size(x_window, &w, &h) && w == 640 && h == 480 && twx::window_position(x_window, &x, &y) &&
               x == (mode->width - 640) / 2 && y == (mode->height - 480) / 2;
    })) << x << "," << y;
    EXPECT_EQ(settings.xres, 640);
    EXPECT_EQ(settings.yres, 480);

    // Fullscreen in the screen's corner (at the nearest video mode the screen has).
    settings.fullscreen = 1;
    window_apply_settings();
    EXPECT_TRUE(pump_until([&] { return twx::window_position(x_window, &x, &y) && x == 0 && y == 0; }))
        << x << "," << y;
}

TEST_F(WindowX11, FullscreenSettingOpensOnTheMonitor) {
    window_terminate();
    config_defaults(&settings);
    settings.fullscreen = 1;
    window_create();
    GLFWwindow* handle = glfwGetCurrentContext();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(glfwGetWindowMonitor(handle), glfwGetPrimaryMonitor());
    // Leaving it is the same toggle as ever.
    window_toggle_fullscreen();
    EXPECT_EQ(glfwGetWindowMonitor(handle), nullptr);
    EXPECT_EQ(settings.fullscreen, 0);
}

TEST_F(WindowX11, ScreenshotIsTopDownAndOpaque) {
    // Upper half blue, lower 100 rows red, drawn with transparent alpha.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 800, 100);
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    twx::ScratchDir dir;
    std::string path = (dir.path / "shot.png").string();
    ASSERT_TRUE(window_screenshot_write(path.c_str()));
    std::vector<unsigned char> pixels;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(pixels, w, h, path), 0u);
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 600u);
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
    EXPECT_EQ(a, static_cast<double>(static_cast<float>(a)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    double b = window_time();
    EXPECT_EQ(b, static_cast<double>(static_cast<float>(b)));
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
        EXPECT_EQ(n, static_cast<int>(strlen(c.label)));
    }
    // A short buffer holds a cut, terminated label.
    char small[4];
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

// A screen that writes down every input event it is given.
struct ScreenEvents {
    std::vector<std::vector<int>> keys; // action id, raw action, ctrl, key
    std::vector<std::vector<double>> clicks; // x, y, button, action, ctrl
    std::vector<std::pair<double, double>> moves;
    std::vector<double> scrolls;
};
ScreenEvents events;
void screen_key(int id, int action, int ctrl, int key) { events.keys.push_back({id, action, ctrl != 0, key}); }
void screen_click(double x, double y, int button, int action, int ctrl) {
    events.clicks.push_back({x, y, double(button), double(action), double(ctrl != 0)});
}
void screen_move(double x, double y) { events.moves.push_back({x, y}); }
void screen_scroll(double y) { events.scrolls.push_back(y); }
Hud input_screen = {nullptr, nullptr, nullptr, screen_key, screen_move, screen_click, screen_scroll,
                    nullptr, nullptr, 0, 0, nullptr};

class WindowScreenX11 : public WindowX11 {
protected:
    Hud* saved = nullptr;
    void SetUp() override {
        WindowX11::SetUp();
        events = ScreenEvents{};
        saved = hud_active;
        hud_active = &input_screen;
    }
    void TearDown() override {
        hud_active = saved;
        WindowX11::TearDown();
    }
};

TEST_F(WindowScreenX11, KeysReachTheScreenOncePerBoundAction) {
    ASSERT_TRUE(type("key", twx::KEYCODE_LEFT_SHIFT));
    ASSERT_TRUE(pump_until([] { return events.keys.size() >= 4; }));
    // Press then release, each once for every action bound to the key, in binding order; the screen
    // gets the window system's own action codes (1 press, 0 release).
    int bound[2];
    ASSERT_EQ(config_key_translate(GLFW_KEY_LEFT_SHIFT, bound), 2);
    std::vector<std::vector<int>> expected = {{bound[0], 1, 0, GLFW_KEY_LEFT_SHIFT},
                                              {bound[1], 1, 0, GLFW_KEY_LEFT_SHIFT},
                                              {bound[0], 0, 0, GLFW_KEY_LEFT_SHIFT},
                                              {bound[1], 0, 0, GLFW_KEY_LEFT_SHIFT}};
    EXPECT_EQ(events.keys, expected);
    EXPECT_TRUE((bound[0] == ACTION_SPRINT && bound[1] == ACTION_UI_SHIFT) ||
                (bound[0] == ACTION_UI_SHIFT && bound[1] == ACTION_SPRINT));
}

TEST_F(WindowScreenX11, UnboundKeyReachesTheScreenAsActionZeroWithControl) {
    ASSERT_TRUE(type("keydown", twx::KEYCODE_LEFT_CONTROL));
    ASSERT_TRUE(type("key", twx::KEYCODE_F9));
    ASSERT_TRUE(type("keyup", twx::KEYCODE_LEFT_CONTROL));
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

TEST_F(WindowScreenX11, MouseButtonsCursorAndWheelReachTheScreen) {
    std::string window = std::to_string(x_window);
    ASSERT_TRUE(system(("timeout 5 xdotool mousemove --window " + window + " 120 80").c_str()) == 0);
    ASSERT_TRUE(pump_until([] { return !events.moves.empty() && events.moves.back() == std::make_pair(120.0, 80.0); }))
        << (events.moves.empty() ? -1.0 : events.moves.back().first);
    // xdotool buttons: 3 right, 2 middle, 4 wheel up.
    ASSERT_TRUE(system("timeout 5 xdotool click 3 click 2 click 4") == 0);
    ASSERT_TRUE(pump_until([] { return events.clicks.size() >= 4 && !events.scrolls.empty(); }));
    std::vector<std::vector<double>> expected = {{120, 80, MOUSE_BUTTON_RIGHT, ACTION_PRESS, 0},
                                                 {120, 80, MOUSE_BUTTON_RIGHT, ACTION_RELEASE, 0},
                                                 {120, 80, MOUSE_BUTTON_MIDDLE, ACTION_PRESS, 0},
                                                 {120, 80, MOUSE_BUTTON_MIDDLE, ACTION_RELEASE, 0}};
    EXPECT_EQ(events.clicks, expected);
    EXPECT_EQ(events.scrolls, std::vector<double>{1.0});
}

TEST(Window, ProcessorCountMatchesTheSystem) {
    int count = window_processor_count();
    EXPECT_GE(count, 1);
    EXPECT_EQ(count, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

} // namespace

namespace {

// keys() on its own: the key-state rules without any window.
TEST(WindowKeys, PressReleaseRepeatAndToggle) {
    config_defaults(&settings);
    config_reload();
    memset(key_state, 0, sizeof key_state);
    Hud* saved = hud_active;
    hud_active = nullptr;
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
        keys(s.id, 0, s.action, 0);
        EXPECT_EQ(key_state[s.id], s.expected) << "action " << s.id << " code " << s.action;
    }
    // Ids outside the table change nothing.
    int before[ACTION_COUNT];
    memcpy(before, key_state, sizeof before);
    for (int id : {-1, int(ACTION_NONE), int(ACTION_COUNT), 1000})
        keys(id, 0, ACTION_PRESS, 0);
    EXPECT_EQ(memcmp(before, key_state, sizeof before), 0);
    hud_active = saved;
    config_key_reset_togglestates();
}

} // namespace
