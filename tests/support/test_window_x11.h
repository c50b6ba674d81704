#pragma once
// Helpers for tests that drive real windows on the test X server: finding windows with xdotool,
// asking a window to close the way a window manager does, running the program in a scratch directory.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace twx {

// Keys are sent as the test server's key codes, not key names: xdotool resolves a name by looking it up
// in, and if need be remapping, the server's shared keyboard map, which races when several tests type at
// once. The window system reads the physical key from the code, so codes are exact.
constexpr const char* KEYCODE_LEFT_SHIFT = "50";
constexpr const char* KEYCODE_M = "58";
constexpr const char* KEYCODE_LEFT_CONTROL = "37";
constexpr const char* KEYCODE_F5 = "71";
constexpr const char* KEYCODE_F6 = "72";
constexpr const char* KEYCODE_F9 = "75";
constexpr const char* KEYCODE_F11 = "95";

// The [client] lines that keep a program under test on loopback: the browser's list, version and
// news requests go where nothing answers, the LAN query to this machine only.
constexpr const char* LOOPBACK_SERVICES = "serverlist_host = http://127.0.0.1:9\n"
                                          "services_host = http://127.0.0.1:9\n"
                                          "lan_broadcast = 127.0.0.1\n";

// The name of the program's log file for the day of calendar time t: "<year>-<month>-<day>.log".
inline std::string day_log_name(time_t t = time(nullptr)) {
    struct tm local;
    localtime_r(&t, &local);
    char name[32];
    strftime(name, sizeof name, "%Y-%m-%d.log", &local);
    return name;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command (always wrapped in a time limit by the caller) and returns its standard output.
inline std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Tests that show windows and type into them hold this lock. Without a window manager, key events go to
// the window under the pointer, and every new window opens centred on top of the others, so two such
// tests at once would type into each other's windows.
class XInputLock {
public:
    XInputLock() {
        // One lock per X server: tests on other servers (other worktrees' runs) do not disturb these.
        std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        for (char& c : display)
            if (c == '/' || c == ':')
                c = '_';
        std::string path = "/tmp/tarnwick-x-input" + display + ".lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~XInputLock() {
        // The pointer goes back to the screen's corner, away from where the next test's window opens
        // (a pointer left over it would hover a button there).
        if (system("timeout 5 xdotool mousemove 0 0 >/dev/null 2>&1") != 0) {
        }
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    XInputLock(const XInputLock&) = delete;
    XInputLock& operator=(const XInputLock&) = delete;

private:
    int fd_ = -1;
};

// First visible window of the process, or 0 when none appears within the time limit.
inline unsigned long wait_for_window(pid_t pid, double timeout_seconds) {
    auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < timeout_seconds) {
        // A child that has already ended will show no window (checked without reaping it).
        siginfo_t info{};
        if (pid != getpid() && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return 0;
        std::string out = capture("timeout 5 xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
        unsigned long id = strtoul(out.c_str(), nullptr, 10);
        if (id)
            return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

inline bool window_size(unsigned long window, int* width, int* height) {
    std::string out = capture("timeout 5 xdotool getwindowgeometry " + std::to_string(window) + " 2>/dev/null");
    size_t at = out.find("Geometry: ");
    if (at == std::string::npos)
        return false;
    return sscanf(out.c_str() + at, "Geometry: %dx%d", width, height) == 2;
}

// Position of the window's top-left corner on the screen.
inline bool window_position(unsigned long window, int* x, int* y) {
    std::string out = capture("timeout 5 xdotool getwindowgeometry " + std::to_string(window) + " 2>/dev/null");
    size_t at = out.find("Position: ");
    if (at == std::string::npos)
        return false;
    return sscanf(out.c_str() + at, "Position: %d,%d", x, y) == 2;
}

// Gives the window the keyboard focus, so typed keys reach it whatever lies under the pointer.
inline bool focus(unsigned long window) {
    std::string command = "timeout 5 xdotool windowfocus --sync " + std::to_string(window);
    return system(command.c_str()) == 0;
}

// xdotool's key, keydown or keyup for the window (which should have the focus).
inline bool type(const std::string& verb, unsigned long window, const std::string& keys) {
    std::string command = "timeout 5 xdotool " + verb + " --window " + std::to_string(window) + " " + keys;
    return system(command.c_str()) == 0;
}

// Sends WM_DELETE_WINDOW, the close request of the window's title-bar button. The test X server runs no
// window manager, so the request is made directly through Xlib (loaded at run time: the window system
// already brings it into the process).
inline bool request_close(unsigned long window) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib)
        return false;
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
    auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    bool sent = false;
    if (open_display && intern_atom && send_event && flush && close_display) {
        if (Display* display = open_display(nullptr)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            sent = send_event(display, window, False, NoEventMask, &event) != 0;
            flush(display);
            close_display(display);
        }
    }
    dlclose(xlib);
    return sent;
}

// A scratch working directory for one run of the program, removed afterwards.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        char name[] = "/tmp/tarnwick-test-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The data folders of the runnable directory, for the program's modules run in the test's own
    // process: until they are told other folders they read the data from the working directory.
    void link_game_data(const std::string& game_dir) const {
        for (const char* folder : {"kv6", "png", "wav", "fonts"}) {
            std::filesystem::path source = std::filesystem::path(game_dir) / folder;
            std::error_code ignored;
            if (std::filesystem::is_directory(source))
                std::filesystem::create_directory_symlink(source, path / folder, ignored);
        }
    }
    // A runnable directory of its own, for a test that changes the game's data: a copy of the program
    // (which finds its data beside itself) with links to the data folders of game_dir, except the
    // folders named in copied, which are copies to be changed. Returns the program's path.
    std::string copy_program(const std::string& game_dir, const std::vector<std::string>& copied = {}) const {
        namespace fs = std::filesystem;
        std::error_code failed;
        fs::copy_file(fs::path(game_dir) / "tarnwick", path / "tarnwick", failed);
        EXPECT_FALSE(failed) << failed.message();
        for (const char* folder : {"kv6", "png", "wav", "fonts"}) {
            const fs::path source = fs::path(game_dir) / folder;
            if (std::find(copied.begin(), copied.end(), folder) != copied.end())
                fs::copy(source, path / folder, fs::copy_options::recursive, failed);
            else
                fs::create_directory_symlink(source, path / folder, failed);
            EXPECT_FALSE(failed) << folder << ": " << failed.message();
        }
        return (path / "tarnwick").string();
    }
};

// The client's service addresses for a test: none at all. No test starts the client with the public
// services of its settings; a test that wants services gives its own loopback addresses after these
// (a later option replaces an earlier one).
inline std::vector<std::string> client_offline_args() {
    return {"--serverlist-host", "", "--services-host", "", "--news-page", "", "--download-page", "",
            "--lan-broadcast", ""};
}

inline bool is_client_program(const std::string& program) {
    const std::string name = "/tarnwick";
    return program.size() >= name.size() && program.compare(program.size() - name.size(), name.size(), name) == 0;
}

// Starts program in dir with these arguments (program first) and this environment, its output going
// to output (both streams, unless errors names a file of its own for standard error). Returns the pid
// or -1.
inline pid_t spawn_with_env(const std::filesystem::path& dir, std::vector<std::string> argv_text,
                            std::vector<std::string> env_text, const std::string& output,
                            const std::string& errors = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// This process's environment without the variables named in drop.
inline std::vector<std::string> environment_without(const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        bool dropped = false;
        for (const std::string& name : drop)
            dropped |= strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=';
        if (!dropped)
            env.push_back(*e);
    }
    return env;
}

// Starts program in dir with its output (both streams) going to dir/output.txt, without the environment
// variables named in unset. The client program keeps every user file in dir (--home) and gets
// client_offline_args() before args unless a test that names every address itself says so (offline
// false). Returns the pid or -1.
inline pid_t spawn_in(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& unset = {}, bool offline = true) {
    std::vector<std::string> all = {program};
    if (is_client_program(program)) {
        all.insert(all.end(), {"--home", dir.string()});
        if (offline) {
            const std::vector<std::string> offline_args = client_offline_args();
            all.insert(all.end(), offline_args.begin(), offline_args.end());
        }
    }
    all.insert(all.end(), args.begin(), args.end());
    return spawn_with_env(dir, all, environment_without(unset), (dir / "output.txt").string());
}

// What a window shows, read back from the X server: rows of RGB, top row first.
struct WindowShot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Xlib is reached through the copy the window library already loads, so the tests need no extra link flags.
inline WindowShot capture_window(unsigned long window, int width, int height) {
    WindowShot shot;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib)
        return shot;
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto get_image = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
        dlsym(xlib, "XGetImage"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    if (open_display && get_image && close_display) {
        if (Display* d = open_display(nullptr)) {
            if (XImage* img = get_image(d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        AllPlanes, ZPixmap)) {
                shot.width = img->width;
                shot.height = img->height;
                shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
                for (int y = 0; y < shot.height; y++)
                    for (int x = 0; x < shot.width; x++) {
                        unsigned long p = img->f.get_pixel(img, x, y);
                        unsigned char* o = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
                        o[0] = static_cast<unsigned char>(p >> 16);
                        o[1] = static_cast<unsigned char>(p >> 8);
                        o[2] = static_cast<unsigned char>(p);
                    }
                img->f.destroy_image(img);
            }
            close_display(d);
        }
    }
    dlclose(xlib);
    return shot;
}

// Kills the process at the end of the scope unless it was reaped (a failed check must not leave the
// program running).
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Exit status of the process, or -1 when it had not ended within the time limit (it is then killed).
// A process ended by a signal gives 128 + the signal number.
inline int wait_exit(pid_t pid, double timeout_seconds) {
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (seconds_since(start) < timeout_seconds) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace twx
