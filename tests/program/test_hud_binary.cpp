// The real program under Xvfb: started from the runnable directory in a scratch working directory,
// its tab row is found on the screen and clicked with real X input, and the screen is read back.
#include "support/test_window_x11.h"

#include <lodepng.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

// Xlib is reached through the copy the window library already loads, so the tests need no extra
// link flags.
struct X11 {
    void* lib = nullptr;
    Display* (*open_display)(const char*) = nullptr;
    XImage* (*get_image)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*close_display)(Display*) = nullptr;
    bool load() {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            return false;
        open_display = reinterpret_cast<decltype(open_display)>(dlsym(lib, "XOpenDisplay"));
        get_image = reinterpret_cast<decltype(get_image)>(dlsym(lib, "XGetImage"));
        close_display = reinterpret_cast<decltype(close_display)>(dlsym(lib, "XCloseDisplay"));
        return open_display && get_image && close_display;
    }
};

struct Shot {
    int width = 0, height = 0;
    std::vector<Rgb> px;
    Rgb at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

bool is_yellow(Rgb c) { return c.r > 200 && c.g > 200 && c.b < 60; }
bool is_button(Rgb c) { return std::abs(c.r - 75) <= 2 && std::abs(c.g - 75) <= 2 && std::abs(c.b - 75) <= 2; }

class HudBinary : public ::testing::Test {
  protected:
    twx::ScratchDir dir;
    pid_t pid = -1;
    unsigned long window = 0;
    X11 x11;

    void start() {
        ASSERT_TRUE(x11.load());
        ASSERT_FALSE(dir.path.empty());
        for (const char* folder : {"kv6", "png", "wav", "fonts"})
            ASSERT_TRUE(fs::exists(fs::path(TW_GAME_DIR) / folder)) << "runnable directory lacks " << folder;
        dir.write("config.ini", std::string("[client]\nshow_news = 0\nvsync = 0\nxres = 800\nyres = 600\n") + twx::LOOPBACK_SERVICES);
        pid = twx::spawn_in(dir.path, std::string(TW_GAME_DIR) + "/tarnwick", {});
        ASSERT_GT(pid, 0);
        window = twx::wait_for_window(pid, 30.0);
        ASSERT_NE(window, 0u) << "no window; output:\n" << dir.read("output.txt");
    }

    void TearDown() override {
        if (window && pid > 0 && twx::request_close(window)) {
            EXPECT_EQ(twx::wait_exit(pid, 20.0), 0) << dir.read("output.txt");
        }
        twx::ChildGuard guard{pid}; // whatever is still running goes now
    }

    Shot capture() {
        Shot s;
        Display* d = x11.open_display(nullptr);
        if (!d)
            return s;
        XImage* img = x11.get_image(d, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
        if (img) {
            s.width = img->width;
            s.height = img->height;
            s.px.resize(static_cast<size_t>(s.width) * s.height);
            for (int y = 0; y < s.height; y++)
                for (int x = 0; x < s.width; x++) {
                    unsigned long p = img->f.get_pixel(img, x, y);
                    s.px[static_cast<size_t>(y) * s.width + x] = {static_cast<int>((p >> 16) & 255),
                                                                  static_cast<int>((p >> 8) & 255),
                                                                  static_cast<int>(p & 255)};
                }
            img->f.destroy_image(img);
        }
        x11.close_display(d);
        return s;
    }

    // Kept in the build directory for looking at.
    static void save(const Shot& s, const std::string& name) {
        std::vector<unsigned char> rgba;
        rgba.reserve(s.px.size() * 4);
        for (const Rgb& c : s.px)
            rgba.insert(rgba.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                     static_cast<unsigned char>(c.b), 255});
        lodepng::encode(std::string(TW_BINARY_DIR) + "/" + name + ".png", rgba, s.width, s.height);
    }

    // The cells of the tab row: runs of the button colour along a line just inside their top edge,
    // within the main column (an eighth of the width in from the left, three quarters wide).
    static std::vector<std::pair<int, int>> tab_cells(const Shot& s, int y) {
        std::vector<std::pair<int, int>> runs;
        int run_start = -1;
        const int left = s.width / 8, right = s.width / 8 + s.width * 3 / 4;
        for (int x = left; x <= right; x++) {
            bool b = x < right && is_button(s.at(x, y));
            if (b && run_start < 0)
                run_start = x;
            if (!b && run_start >= 0) {
                if (x - run_start >= 20)
                    runs.push_back({run_start, x});
                run_start = -1;
            }
        }
        return runs;
    }

    static int yellow_in(const Shot& s, std::pair<int, int> cell, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = cell.first; x < cell.second; x++)
                n += is_yellow(s.at(x, y));
        return n;
    }
};

TEST_F(HudBinary, ClickingTheSettingsTabShowsTheSettingsScreen) {
    twx::XInputLock lock; // clicks go to whatever window lies under the pointer
    start();
    Shot before;
    for (int i = 0; i < 40; i++) { // until the first menu frames are on the screen
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        before = capture();
        if (before.width == 800 && tab_cells(before, 5).size() == 5)
            break;
    }
    ASSERT_EQ(before.width, 800);
    save(before, "hud_binary_browser");
    // Tab row at the top of the main column (a quarter of the window in from the left, one padding down).
    const int row_y = 5; // the first pixel row of the cells, above any glyph
    std::vector<std::pair<int, int>> cells = tab_cells(before, row_y);
    std::string found;
    for (auto [a, b] : cells)
        found += " " + std::to_string(a) + ".." + std::to_string(b);
    // The three tabs, the cell of the totals (at 800 pixels they have a row of their own under it)
    // and Quit.
    ASSERT_EQ(cells.size(), 5u) << "tab row not found:" << found;
    EXPECT_NEAR(cells[0].first, 800 / 8 + 5, 2);
    EXPECT_GT(yellow_in(before, cells[0], 5, 25), 10) << "\"Servers\" is the highlighted tab";
    EXPECT_EQ(yellow_in(before, cells[1], 5, 25), 0);

    const int cx = (cells[1].first + cells[1].second) / 2;
    ASSERT_EQ(system(("timeout 5 xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(cx) + " 15").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(system("timeout 5 xdotool click 1"), 0);
    Shot after;
    for (int i = 0; i < 20; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        after = capture();
        if (after.width == 800 && yellow_in(after, cells[1], 5, 25) > 10)
            break;
    }
    save(after, "hud_binary_settings");
    ASSERT_EQ(after.width, 800);
    EXPECT_GT(yellow_in(after, cells[1], 5, 25), 10) << "\"Settings\" became the highlighted tab";
    EXPECT_EQ(yellow_in(after, cells[0], 5, 25), 0) << "\"Servers\" is an ordinary tab now";
}

} // namespace
