// Resident memory of the real client at 1280 x 720 against the development server on loopback:
// in the browser (a first run, 20 s after its start), in a game on a real map (a second run that
// joins at once, 60 s after the map arrived) and back in the browser after leaving that game (Esc,
// then Y; 10 s later). "browser_mb", "game_mb", "after_mb" and "after_minus_browser_mb" are the
// figures (budgets: a game at most 128 MB, back in the browser at most 20 MB above the browser);
// "heap_mb", "anon_mb", "libs_mb" split the game's figure into the main heap, other anonymous
// memory (threads' arenas and stacks, the driver's buffers) and mapped files. TW_MEMORY_MAP names
// another map of the shared maps; TW_MEMORY_SECONDS shortens the game; TW_MEMORY_SETTINGS adds lines
// to the [client] section (greedy_meshing = 0, say). Needs an X display (Xvfb) and
// xdotool. The time shown is the run's, not a figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "devserver.h"
#include "support/test_map_util.h"

namespace {

namespace fs = std::filesystem;

// Kilobytes of resident memory of the process by kind, from its smaps.
struct Resident {
    double total = 0, heap = 0, anon = 0, files = 0;
};

Resident resident(pid_t pid) {
    Resident r;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, kind;
    while (std::getline(in, line)) {
        unsigned long a, b;
        char name[512] = "";
        if (sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %511s", &a, &b, name) >= 2) {
            kind = name;
            continue;
        }
        double kb = 0;
        if (sscanf(line.c_str(), "Rss: %lf kB", &kb) != 1)
            continue;
        r.total += kb;
        if (kind == "[heap]")
            r.heap += kb;
        else if (kind.empty() || kind[0] == '[')
            r.anon += kb;
        else
            r.files += kb;
    }
    return r;
}

// The client with a folder of its own for its user files (its config.ini given) and its output.
struct Client {
    fs::path dir;
    pid_t pid = -1;

    bool start(const std::string& config, const std::vector<std::string>& args) {
        std::ofstream(dir / "config.ini") << config;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        const std::string output = (dir / "output.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> all = {std::string(TW_GAME_DIR) + "/tarnwick", "--home", dir.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0;
    }
    std::string output() const {
        std::ifstream in(dir / "output.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool wait_for(const std::string& text, double seconds) const {
        for (double waited = 0; waited < seconds; waited += 0.1) {
            if (output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Keys typed into the client's window, a person's way: pressed and released.
    bool keys(const std::string& keys) const {
        const std::string find = "timeout 5 xdotool search --onlyvisible --pid " + std::to_string(pid);
        return system(("w=$(" + find + " | head -n 1) && [ -n \"$w\" ] && timeout 5 xdotool windowfocus --sync $w && "
                       "timeout 5 xdotool key --delay 150 " + keys + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~Client() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

fs::path scratch_dir(const char* name) {
    fs::path dir = fs::temp_directory_path() / ("tw-memory-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void seconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

void BM_ClientMemory(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    log_threshold_set(LOG_WARN);
    const char* map = getenv("TW_MEMORY_MAP") ? getenv("TW_MEMORY_MAP") : "Border_Hallway.vxl";
    const double game_seconds = getenv("TW_MEMORY_SECONDS") ? atof(getenv("TW_MEMORY_SECONDS")) : 60.0;
    DevServerOptions o;
    o.port = 0;
    o.http_port = 0;
    o.udp_ports = {0};
    o.map_path = test_map_dir() + "/" + map;
    DevServer* server = devserver_start(o);
    if (!server) {
        state.SkipWithError("the development server did not start");
        return;
    }
    const std::string http = "http://127.0.0.1:" + std::to_string(devserver_http_port(server));
    const std::string config = "[client]\nshow_news = 0\nvsync = 0\nxres = 1280\nyres = 720\nserverlist_host = " + http +
                               "\nservices_host = " + http + "\nnews_page = \ndownload_page = \nlan_broadcast = 127.0.0.1\n"
                               "lan_port = " + std::to_string(devserver_udp_ports(server)[0]) + "\n" +
                               (getenv("TW_MEMORY_SETTINGS") ? getenv("TW_MEMORY_SETTINGS") : "") + "\n";
    const std::string address = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
    for (auto _ : state) {
        Client browser{scratch_dir("browser")};
        if (!browser.start(config, {}) || !browser.wait_for("Server list: 1 servers", 30.0)) {
            state.SkipWithError("the browser did not list the server");
            break;
        }
        seconds(20.0);
        const Resident before = resident(browser.pid);
        Client game{scratch_dir("game")};
        if (!game.start(config, {"-" + address}) || !game.wait_for("Connection to " + address + " successful", 60.0)) {
            state.SkipWithError("the client did not join");
            break;
        }
        seconds(game_seconds);
        const Resident playing = resident(game.pid);
        // The exit prompt, then yes: back to the browser.
        // The browser fetches its list when it opens, which this run has not done before.
        if (!game.keys("Escape y") || !game.wait_for("Server list: 1 servers", 20.0))
            state.SkipWithError("the client did not leave the game");
        seconds(10.0);
        const Resident after = resident(game.pid);
        state.counters["browser_mb"] = before.total / 1024.0;
        state.counters["game_mb"] = playing.total / 1024.0;
        state.counters["after_mb"] = after.total / 1024.0;
        state.counters["after_minus_browser_mb"] = (after.total - before.total) / 1024.0;
        state.counters["heap_mb"] = playing.heap / 1024.0;
        state.counters["anon_mb"] = playing.anon / 1024.0;
        state.counters["libs_mb"] = playing.files / 1024.0;
        state.SetLabel(map);
    }
    devserver_stop(server);
}
BENCHMARK(BM_ClientMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
