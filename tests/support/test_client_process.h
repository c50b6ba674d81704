#pragma once
// The real client program on a private X server of its own, for the end-to-end tests: the X server,
// the program keeping its user files in the test's working directory with its output kept, screenshots
// of the screen and X input typed into it. Every address the program may use points at loopback.
#include "support/test_network_fixture.h"
#include "support/test_window_x11.h"

#include <lodepng.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using net_test::Bytes;
using net_test::exists;
using net_test::read_file;
using net_test::write_file;

using twx::LOOPBACK_SERVICES;

// A private Xvfb; the server itself picks a free display number and reports it, so that tests
// running side by side never share one.
struct PrivateX {
    pid_t pid = -1;
    std::string display;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (poll(&p, 1, 10000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        return true;
    }

    // xdotool on this server, within a time limit: X input as a person gives it (to the window
    // under the pointer or with the focus), not events sent to one window.
    bool xdotool(const std::string& args) const {
        return system(("DISPLAY=" + display + " timeout 5 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::string xdotool_output(const std::string& args) const {
        std::string out;
        if (FILE* pipe = popen(("DISPLAY=" + display + " timeout 5 xdotool " + args + " 2>/dev/null").c_str(), "r")) {
            char buffer[256];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }
    // Where the pointer is on the screen.
    bool pointer(int* x, int* y) const {
        return sscanf(xdotool_output("getmouselocation").c_str(), "x:%d y:%d", x, y) == 2;
    }

    ~PrivateX() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The client program with the test's working directory as the folder of its user files (its data it
// finds beside itself).
struct ClientProcess {
    pid_t pid = -1;
    std::string output = "client.out";

    // extra_config: more lines for the [client] section; more: arguments after the first.
    bool start(const std::string& display, const std::string& argument, const std::string& extra_config = "",
               const std::vector<std::string>& more = {}) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        std::string home = cwd;
        std::string config = std::string("[client]\nshow_news = 0\nvsync = 0\n") + LOOPBACK_SERVICES + extra_config;
        write_file("config.ini", Bytes(config.begin(), config.end()));
        remove(output.c_str());
        pid = fork();
        if (pid == 0) {
            int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            std::string program = std::string(TW_GAME_DIR) + "/tarnwick";
            std::string home_option = "--home";
            std::vector<char*> args = {program.data(), home_option.data(), home.data(),
                                       const_cast<char*>(argument.c_str())};
            for (const std::string& m : more)
                args.push_back(const_cast<char*>(m.c_str()));
            args.push_back(nullptr);
            execv(program.c_str(), args.data());
            _exit(127);
        }
        return pid > 0;
    }

    std::string text() const {
        Bytes b = read_file(output);
        return std::string(b.begin(), b.end());
    }

    bool running() {
        if (pid <= 0)
            return false;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        return true;
    }

    // Waits for a text in the program's output; false when the time is up or the program ended.
    bool wait_for(const std::string& what, int timeout_ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            if (text().find(what) != std::string::npos)
                return true;
            if (!running())
                return text().find(what) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100 && running(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    ~ClientProcess() { stop(); }
};

struct Image {
    std::vector<unsigned char> rgba;
    unsigned width = 0, height = 0;
};

// A screenshot of the whole private screen.
inline bool screenshot(const std::string& display, Image* out) {
    std::string cmd = "DISPLAY=" + display + " import -window root shot.png 2>/dev/null";
    if (system(cmd.c_str()) != 0)
        return false;
    out->rgba.clear(); // the decoder appends
    return lodepng::decode(out->rgba, out->width, out->height, "shot.png") == 0;
}

// Distinct colours in the middle of the screen: a cleared screen has one.
inline size_t distinct_colours(const Image& img) {
    std::vector<uint32_t> seen;
    for (unsigned y = img.height / 4; y < img.height * 3 / 4; y += 2)
        for (unsigned x = img.width / 4; x < img.width * 3 / 4; x += 2) {
            const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
            seen.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
    std::sort(seen.begin(), seen.end());
    return size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// The fraction of pixels in the middle of the screen that are neither black nor nearly so.
inline double lit_fraction(const Image& img) {
    size_t lit = 0, total = 0;
    for (unsigned y = img.height / 4; y < img.height * 3 / 4; y += 2)
        for (unsigned x = img.width / 4; x < img.width * 3 / 4; x += 2) {
            const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
            lit += p[0] + p[1] + p[2] > 48;
            total++;
        }
    return total ? double(lit) / double(total) : 0;
}

} // namespace e2e
