// The CPU time of the real program left alone, with the development server as its game server and
// its list, news and version service (as ./run serves them): 10 s in the server browser, and 10 s in a
// game with the default settings and with the 60 frames-per-second cap (vsync 60). Each run measures
// from the moment the screen is there ("first_10s", start-up work included) and from 3 s later
// ("cpu_s", the screen settled); "cores" is cpu_s / 10. Needs an X display (run under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1); the program's own threads, software OpenGL's included, are counted.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "devserver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double START_TIMEOUT = 60.0;
constexpr double SETTLE_SECONDS = 3.0;
constexpr double MEASURED_SECONDS = 10.0;

// Seconds of CPU the process and all its threads have used.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name and the state.
    if (fields.size() < 13)
        return -1.0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

void sleep_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Run {
    fs::path home;
    pid_t pid = -1;

    // The program with its user files in a folder of its own, every service on the server's address.
    bool start(DevServer* server, bool join, const std::string& config) {
        char pattern[] = "/tmp/tw-bench-idle-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        home = pattern;
        if (!config.empty())
            std::ofstream(home / "config.ini") << config;
        const std::string services = "http://127.0.0.1:" + std::to_string(devserver_http_port(server));
        const std::string port = std::to_string(devserver_port(server));
        std::vector<std::string> args = {std::string(TW_GAME_DIR) + "/tarnwick", "--home", home.string(),
                                         "--serverlist-host", services, "--services-host", services,
                                         "--news-page", "", "--download-page", "", "--lan-broadcast",
                                         "127.0.0.1", "--lan-port", port};
        if (join)
            args.push_back("-vxa://127.0.0.1:" + port);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = (home / "output.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0;
    }

    bool wait_for(const std::string& text) {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(START_TIMEOUT)) {
            if (read_text(home / "output.txt").find(text) != std::string::npos)
                return true;
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            sleep_for(0.05);
        }
        return false;
    }

    ~Run() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!home.empty())
            fs::remove_all(home, ignored);
    }
};

void measure(benchmark::State& state, bool join, const std::string& config) {
    log_threshold_set(LOG_WARN);
    DevServerOptions options;
    options.port = 0;
    options.http_port = 0;
    options.udp_ports = {0};
    options.map_path = std::string(TW_GAME_DIR) + "/maps/default.vxl";
    DevServer* server = devserver_start(options);
    if (!server) {
        state.SkipWithError("the development server did not start");
        return;
    }
    double first = 0.0, settled = 0.0;
    for (auto _ : state) {
        Run run;
        // The browser is there once it has shown the list; a game once the map is in.
        const std::string there = join ? "Connection to vxa://127.0.0.1:" : "Server list: 1 servers";
        if (!run.start(server, join, config) || !run.wait_for(there)) {
            state.SkipWithError(("the program did not get there: " + read_text(run.home / "output.txt")).c_str());
            break;
        }
        const double at_start = cpu_seconds(run.pid);
        sleep_for(SETTLE_SECONDS);
        const double settling = cpu_seconds(run.pid);
        sleep_for(MEASURED_SECONDS - SETTLE_SECONDS);
        const double at_ten = cpu_seconds(run.pid);
        sleep_for(SETTLE_SECONDS);
        first = at_ten - at_start;
        settled = cpu_seconds(run.pid) - settling;
    }
    devserver_stop(server);
    state.counters["first_10s"] = first;
    state.counters["cpu_s"] = settled;
    state.counters["cores"] = settled / MEASURED_SECONDS;
}

void BM_IdleBrowser(benchmark::State& state) { measure(state, false, ""); }
void BM_IdleGame(benchmark::State& state) { measure(state, true, ""); }
void BM_IdleGameCapped60(benchmark::State& state) { measure(state, true, "[client]\nvsync = 60\n"); }

} // namespace

BENCHMARK(BM_IdleBrowser)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleGame)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleGameCapped60)->Iterations(1)->Unit(benchmark::kSecond);
