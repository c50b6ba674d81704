// The real program, started in a scratch directory on the test X server and driven like a person would.
#include "support/test_map_util.h"
#include "support/test_window_x11.h"

#include "devserver.h"
#include "base/log.h"
#include "net/network_cache.h"

#include <lodepng.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ctime>
#include <regex>
#include <set>

namespace {

constexpr double START_TIMEOUT = 30.0; // software GL under sanitizers is slow to come up
constexpr double EXIT_TIMEOUT = 20.0;

std::string program_path() { return std::string(TW_GAME_DIR) + "/tarnwick"; }

// Prepares the folder of the program's user files: a config that never opens a browser.
void prepare(const twx::ScratchDir& dir) {
    ASSERT_FALSE(dir.path.empty());
    dir.write("config.ini", std::string("[client]\nshow_news = 0\nvsync = 0\n") + twx::LOOPBACK_SERVICES);
}

// The day's log as the program wrote it (the run may straddle midnight, so either day's name counts).
std::string read_day_log(const twx::ScratchDir& dir, time_t started) {
    std::set<std::string> names;
    std::error_code ignored;
    for (auto& entry : std::filesystem::directory_iterator(dir.path / "logs", ignored))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names.size(), 1u);
    std::set<std::string> expected = {twx::day_log_name(started), twx::day_log_name(time(nullptr))};
    for (const std::string& name : names)
        if (expected.count(name))
            return dir.read("logs/" + name);
    ADD_FAILURE() << "no log file named after the day";
    return {};
}

std::vector<std::string> screenshots(const twx::ScratchDir& dir) {
    std::vector<std::string> files;
    std::error_code ignored;
    for (auto& entry : std::filesystem::directory_iterator(dir.path / "screenshots", ignored))
        files.push_back(entry.path().filename().string());
    return files;
}

TEST(BinaryX11, WindowAppearsAndCloseRequestEndsCleanly) {
    twx::ScratchDir dir;
    prepare(dir);
    time_t started = time(nullptr);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    if (!window) {
        FAIL() << "no window; output:\n" << dir.read("output.txt");
    }
    std::string name = twx::capture("timeout 5 xdotool getwindowname " + std::to_string(window));
    EXPECT_EQ(name, "Tarnwick v0.1.4\n");
    // The class a desktop entry names, whatever the version; the icon at every size it comes in.
    // (xprop reads only part of a long property unless told how much: the icons take some 350 KB.)
    const std::string properties =
        twx::capture("timeout 5 xprop -len 1000000 -id " + std::to_string(window) + " WM_CLASS _NET_WM_ICON");
    EXPECT_NE(properties.find("WM_CLASS(STRING) = \"tarnwick\", \"tarnwick\""), std::string::npos) << properties;
    for (const char* size : {"48 x 48", "64 x 64", "128 x 128", "256 x 256"})
        EXPECT_NE(properties.find(std::string("Icon (") + size + "):"), std::string::npos) << size;
    int width = 0, height = 0;
    ASSERT_TRUE(twx::window_size(window, &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    for (const char* folder : {"logs", "cache", "screenshots"})
        EXPECT_TRUE(std::filesystem::is_directory(dir.path / folder)) << folder;

    ASSERT_TRUE(twx::request_close(window));
    int status = twx::wait_exit(pid, EXIT_TIMEOUT);
    EXPECT_EQ(status, 0) << dir.read("output.txt");

    std::string log = read_day_log(dir, started);
    // File lines: date, time, level, source position, message.
    std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} INFO  \S+:\d+: Game started!)");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
    for (const char* text : {"Vendor: ", "Renderer: ", "Version: "})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    EXPECT_LT(log.find("Game started!"), log.find("Vendor: "));
    EXPECT_EQ(log.find("Usage:"), std::string::npos);
    // A start line with the version, an exit line at the end.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(INFO  \S+:\d+: Tarnwick v0\.1\.4, working directory )"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(INFO  \S+:\d+: Exiting after \d+ seconds\n$)"))) << log;
}

// A window size the window system would refuse (it asserts on a negative one and the process aborts)
// starts the program at the default size instead, with a warning, and the next start works too.
TEST(BinaryX11, UnusableWindowSizeInTheConfigStartsAtTheDefaultSize) {
    twx::ScratchDir dir;
    prepare(dir);
    dir.write("config.ini", std::string("[client]\nshow_news = 0\nxres = -20\nyres = 0\n") + twx::LOOPBACK_SERVICES);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    int width = 0, height = 0;
    ASSERT_TRUE(twx::window_size(window, &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
    const std::string output = dir.read("output.txt");
    EXPECT_NE(output.find("WARN"), std::string::npos) << output;
    EXPECT_NE(output.find("xres -20 is below 160"), std::string::npos) << output;
    EXPECT_NE(output.find("yres 0 is below 120"), std::string::npos) << output;
}

TEST(BinaryX11, DayLogKeepsItsLinesWhenTheProgramIsKilled) {
    twx::ScratchDir dir;
    prepare(dir);
    time_t started = time(nullptr);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    ASSERT_NE(twx::wait_for_window(pid, START_TIMEOUT), 0u) << dir.read("output.txt");
    // The window is mapped before the driver lines are logged: kill only once start-up has passed them.
    auto start = std::chrono::steady_clock::now();
    while (read_day_log(dir, started).find("Vendor: ") == std::string::npos && twx::seconds_since(start) < START_TIMEOUT)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGKILL);
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 128 + SIGKILL);
    std::string log = read_day_log(dir, started);
    EXPECT_NE(log.find("Game started!"), std::string::npos) << log;
    EXPECT_NE(log.find("Vendor: "), std::string::npos) << log;
}

TEST(BinaryX11, F5WritesAScreenshotOfTheWindow) {
    twx::ScratchDir dir;
    prepare(dir);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    if (!window) {
        FAIL() << "no window; output:\n" << dir.read("output.txt");
    }
    int width = 0, height = 0;
    ASSERT_TRUE(twx::window_size(window, &width, &height));
    ASSERT_TRUE(twx::focus(window));
    ASSERT_TRUE(twx::type("key", window, twx::KEYCODE_F5));

    std::vector<std::string> files;
    auto start = std::chrono::steady_clock::now();
    while (files.empty() && twx::seconds_since(start) < EXIT_TIMEOUT) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        files = screenshots(dir);
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d+\.png)"))) << files[0];
    // Named after the calendar second it was taken in.
    long stamp = strtol(files[0].c_str(), nullptr, 10);
    EXPECT_LE(std::labs(stamp - static_cast<long>(time(nullptr))), 60);

    // The file may still be being written: decode only once the program has finished with it.
    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");

    std::vector<unsigned char> pixels;
    unsigned w = 0, h = 0;
    std::string path = (dir.path / "screenshots" / files[0]).string();
    ASSERT_EQ(lodepng::decode(pixels, w, h, path), 0u);
    EXPECT_EQ(static_cast<int>(w), width);
    EXPECT_EQ(static_cast<int>(h), height);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
    for (size_t i = 3; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4 << " is not opaque";
    std::string log = dir.read("output.txt");
    EXPECT_NE(log.find("Saved screenshot as " + path), std::string::npos) << log;
    // The server browser was on screen, not an empty frame.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 4)
        colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    EXPECT_GT(colours.size(), 8u);
}

// Leaving fullscreen gives back the window as it was: its size and where it stood.
TEST(BinaryX11, F11GoesFullscreenAndComesBackToTheEarlierWindow) {
    twx::ScratchDir dir;
    prepare(dir);
    dir.write("config.ini", std::string("[client]\nshow_news = 0\nxres = 640\nyres = 480\n") + twx::LOOPBACK_SERVICES);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    int screen_w = 0, screen_h = 0;
    {
        std::string out = twx::capture("timeout 5 xdotool getdisplaygeometry");
        ASSERT_EQ(sscanf(out.c_str(), "%d %d", &screen_w, &screen_h), 2) << out;
    }
    auto geometry_becomes = [&](int x, int y, int w, int h) {
        auto start = std::chrono::steady_clock::now();
        int gx = -1, gy = -1, gw = -1, gh = -1;
        while (twx::seconds_since(start) < 10.0) {
            if (twx::window_position(window, &gx, &gy) && twx::window_size(window, &gw, &gh) && gx == x && gy == y &&
                gw == w && gh == h)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "window at " << gx << "," << gy << " " << gw << "x" << gh << ", wanted " << x << "," << y
                      << " " << w << "x" << h;
        return false;
    };
    EXPECT_TRUE(geometry_becomes((screen_w - 640) / 2, (screen_h - 480) / 2, 640, 480));
    // Where the player put it, at the size the player gave it.
    ASSERT_EQ(system(("timeout 5 xdotool windowmove " + std::to_string(window) + " 40 30").c_str()), 0);
    ASSERT_EQ(system(("timeout 5 xdotool windowsize " + std::to_string(window) + " 700 500").c_str()), 0);
    EXPECT_TRUE(geometry_becomes(40, 30, 700, 500));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(twx::focus(window));
        ASSERT_TRUE(twx::type("key", window, twx::KEYCODE_F11));
        EXPECT_TRUE(geometry_becomes(0, 0, screen_w, screen_h));
        ASSERT_TRUE(twx::focus(window));
        ASSERT_TRUE(twx::type("key", window, twx::KEYCODE_F11));
        EXPECT_TRUE(geometry_becomes(40, 30, 700, 500));
    }
    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
}

// Share of the picture's pixels that are not the (default) fog colour the empty world shows.
double share_not_fog(const std::vector<unsigned char>& pixels) {
    const int fog[3] = {128, 232, 255};
    size_t other = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        other += std::abs(pixels[i] - fog[0]) > 6 || std::abs(pixels[i + 1] - fog[1]) > 6 ||
                 std::abs(pixels[i + 2] - fog[2]) > 6;
    return pixels.empty() ? 0.0 : static_cast<double>(other) / (pixels.size() / 4);
}

// Presses F5 until a screenshot scores at least wanted (or the time is up); returns the best score.
template <typename Score>
double screenshot_until(const twx::ScratchDir& dir, unsigned long window, Score score, double wanted) {
    double best = -1.0;
    auto start = std::chrono::steady_clock::now();
    while (best < wanted && twx::seconds_since(start) < EXIT_TIMEOUT) {
        std::error_code ignored;
        std::filesystem::remove_all(dir.path / "screenshots", ignored);
        std::filesystem::create_directory(dir.path / "screenshots", ignored);
        if (!twx::focus(window) || !twx::type("key", window, twx::KEYCODE_F5))
            return best;
        std::vector<std::string> files;
        auto taken = std::chrono::steady_clock::now();
        while (files.empty() && twx::seconds_since(taken) < 5.0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            files = screenshots(dir);
        }
        if (files.size() != 1)
            return best;
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // written whole by now
        std::vector<unsigned char> pixels;
        unsigned w = 0, h = 0;
        if (lodepng::decode(pixels, w, h, (dir.path / "screenshots" / files[0]).string()) == 0)
            best = std::max(best, score(pixels));
    }
    return best;
}

double distinct_colours(const std::vector<unsigned char>& pixels) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    return static_cast<double>(colours.size());
}

// Runs the program with args until it shows its window; then until check(window) holds or the time is up.
// Returns whether check() held, and closes the window through the close request.
template <typename Check>
bool run_until(const twx::ScratchDir& dir, const std::vector<std::string>& args, Check check, int* status) {
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), args);
    if (pid <= 0)
        return false;
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    if (!window)
        return false;
    auto start = std::chrono::steady_clock::now();
    bool held = false;
    while (!(held = check(window)) && twx::seconds_since(start) < EXIT_TIMEOUT)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    twx::request_close(window);
    *status = twx::wait_exit(pid, EXIT_TIMEOUT);
    return held;
}

TEST(BinaryX11, AddressArgumentJoinsTheServer) {
    std::string map_path = test_map_dir() + "/Border_Hallway.vxl";
    ASSERT_TRUE(std::filesystem::exists(map_path)) << map_path;
    DevServerOptions options;
    options.port = 0;
    options.map_path = map_path;
    DevServer* server = devserver_start(options);
    ASSERT_NE(server, nullptr);
    int port = devserver_port(server);
    char crc_name[NETWORK_CACHE_PATH_SIZE];
    ASSERT_TRUE(network_cache_path("127.0.0.1", port, devserver_map_crc(server), crc_name, sizeof crc_name));

    twx::ScratchDir dir;
    prepare(dir);
    // The server's own log lines (it runs in this process) go to a file the test can read.
    FILE* server_log = fopen((dir.path / "server.log").c_str(), "w");
    ASSERT_NE(server_log, nullptr);
    log_file_set(server_log);
    std::string address = "vxa://127.0.0.1:" + std::to_string(port);
    int status = -2;
    // The map arrives only while the main loop runs the network update; it is then kept in the cache.
    double colours = 0.0;
    bool cached = run_until(dir, {"-" + address}, [&](unsigned long window) {
        if (!std::filesystem::exists(dir.path / crc_name))
            return false;
        // Once the map is in, the world is drawn: a picture of many colours, not a plain background.
        colours = screenshot_until(dir, window, distinct_colours, 200.0);
        return true;
    }, &status);
    DevServerStatus seen = devserver_status(server);
    // The exit hook ends the session properly: the server hears of it at once, not after a time-out.
    bool left = false;
    auto closed = std::chrono::steady_clock::now();
    while (!left && twx::seconds_since(closed) < 3.0) {
        log_flush();
        left = dir.read("server.log").find("devserver: client left") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    devserver_stop(server);
    log_file_set(nullptr);
    fclose(server_log);
    EXPECT_TRUE(left) << dir.read("server.log");
    std::string log = dir.read("output.txt");
    EXPECT_TRUE(cached) << log;
    EXPECT_GE(colours, 200.0);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Connection to " + address + " successful"), std::string::npos) << log;
    EXPECT_EQ(seen.connects, 1);
    EXPECT_TRUE(seen.handshake_ok);
    EXPECT_TRUE(seen.version_ok);
}

// A bound socket that never answers: nothing else can take the port while the program tries it.
struct SilentServer {
    int fd = -1;
    std::string address;
    SilentServer() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        socklen_t length = sizeof at;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            address = "-vxa://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    }
    ~SilentServer() {
        if (fd >= 0)
            close(fd);
    }
};

// Waits until the program's output holds text (true) or the time is up.
bool output_shows(const twx::ScratchDir& dir, const std::string& text, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (twx::seconds_since(start) < seconds) {
        if (dir.read("output.txt").find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A server that does not answer: the window stays, and after both protocol versions went unanswered
// the browser is shown; the program runs on until it is closed.
TEST(BinaryX11, UnreachableAddressReturnsToTheBrowser) {
    SilentServer silent;
    ASSERT_FALSE(silent.address.empty());
    twx::ScratchDir dir;
    prepare(dir);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {silent.address});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    ASSERT_TRUE(output_shows(dir, "failed: No response", START_TIMEOUT)) << dir.read("output.txt");
    std::string log = dir.read("output.txt");
    EXPECT_NE(log.find("No response from 127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("successful"), std::string::npos) << log;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended instead of showing the browser";
    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
}

// While the server is being asked, the window answers a close request at once.
TEST(BinaryX11, CloseRequestWhileConnectingEndsAtOnce) {
    SilentServer silent;
    ASSERT_FALSE(silent.address.empty());
    twx::ScratchDir dir;
    prepare(dir);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {silent.address});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    ASSERT_TRUE(output_shows(dir, "Connecting to 127.0.0.1", START_TIMEOUT)) << dir.read("output.txt");
    ASSERT_TRUE(twx::request_close(window));
    auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
    // Well before the 5 s the two attempts would take.
    EXPECT_LT(twx::seconds_since(closed), 2.5);
    EXPECT_EQ(dir.read("output.txt").find("No response from"), std::string::npos) << dir.read("output.txt");
}

// Pixels of the loading bar's yellow (255, 255, 50) in a screenshot.
double loading_yellow(const std::vector<unsigned char>& pixels) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        n += pixels[i] > 250 && pixels[i + 1] > 250 && std::abs(pixels[i + 2] - 50) <= 3;
    return static_cast<double>(n);
}

// While a slow server's map comes in, the window draws the loading screen (its bar growing over the
// splash picture), and a close request ends the program at once, without waiting for the map.
TEST(BinaryX11, CloseRequestWhileTheMapDownloadsEndsAtOnce) {
    DevServerOptions options;
    options.port = 0;
    options.map_path = test_map_dir() + "/Border_Hallway.vxl";
    options.chunk_size = 512;
    options.chunk_delay_ms = 250;
    DevServer* server = devserver_start(options);
    ASSERT_NE(server, nullptr);
    ASSERT_GT(devserver_compressed_size(server), 40u * 512) << "a transfer of a few seconds at least";
    twx::ScratchDir dir;
    prepare(dir);
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program_path(), {"-vxa://127.0.0.1:" + std::to_string(devserver_port(server))});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    ASSERT_TRUE(output_shows(dir, " successful", START_TIMEOUT)) << dir.read("output.txt");
    // Some of the map is in: part of the bar is yellow; the splash is no plain background.
    EXPECT_GE(screenshot_until(dir, window, loading_yellow, 200.0), 200.0);
    EXPECT_GE(screenshot_until(dir, window, distinct_colours, 50.0), 50.0);
    ASSERT_TRUE(twx::request_close(window));
    auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
    EXPECT_LT(twx::seconds_since(closed), 3.5);
    EXPECT_EQ(dir.read("output.txt").find("map data was"), std::string::npos) << "the map was complete already";
    devserver_stop(server);
}

TEST(BinaryX11, MapSwitchShowsAMapWithoutAServer) {
    std::string map_path = test_map_dir() + "/Border_Hallway.vxl";
    ASSERT_TRUE(std::filesystem::exists(map_path)) << map_path;
    twx::ScratchDir dir;
    prepare(dir);
    int status = -2;
    double shown = 0.0;
    // The chunks are meshed on the workers and appear over a few frames: the world must come to cover
    // a good part of the picture.
    bool ran = run_until(dir, {"--map", map_path}, [&](unsigned long window) {
        shown = screenshot_until(dir, window, share_not_fog, 0.3);
        return true;
    }, &status);
    std::string log = dir.read("output.txt");
    EXPECT_TRUE(ran) << log;
    EXPECT_GE(shown, 0.3);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Showing map"), std::string::npos) << log;
    EXPECT_EQ(log.find("incomplete"), std::string::npos) << log;
}

TEST(BinaryX11, MapSwitchWithoutAReadableFileExitsWithOne) {
    twx::ScratchDir dir;
    prepare(dir);
    for (std::vector<std::string> args : {std::vector<std::string>{"--map"}, {"--map", "no-such-map.vxl"}}) {
        twx::XInputLock lock;
        pid_t pid = twx::spawn_in(dir.path, program_path(), args);
        ASSERT_GT(pid, 0);
        twx::ChildGuard guard{pid};
        int status = twx::wait_exit(pid, START_TIMEOUT + EXIT_TIMEOUT);
        std::string log = dir.read("output.txt");
        EXPECT_EQ(status, 1) << log;
        EXPECT_NE(log.find("--map needs a readable VXL map file"), std::string::npos) << log;
    }
}

} // namespace
