// A hostile server's rates against the client's frame: the development server sends 2 000 tiny
// complete maps at once behind its map, and the client runs frames as the game does (the network
// update, the chunk rebuilds it asked for, the uploads of the finished chunks) until the last map
// stands. Reported: the longest frame during the flood, and the resident memory once it is over
// against its level before (after a join of the same map from a server that sends no flood).
// A watchdog ends the run, with the figures so far, should the memory pass 4 GB on the way.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app_network.h"
#include "base/log.h"
#include "bench_window.h"
#include "devserver.h"
#include "net/network.h"
#include "render/chunk_render.h"
#include "support/test_map_util.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FLOOD_MAPS = 2000;
constexpr double WATCHDOG_LIMIT_MB = 4096.0;
constexpr int FLOOD_TIMEOUT_S = 600;

double resident_mb() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0.0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(f);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The frame now running, for the watchdog.
std::atomic<double> frame_started{0.0};
std::atomic<double> longest_frame{0.0};
std::atomic<bool> watching{false};

double seconds_now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void watchdog() {
    while (watching) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double rss = resident_mb();
        if (rss > WATCHDOG_LIMIT_MB) {
            const double running = seconds_now() - frame_started.load();
            fprintf(stderr, "flood watchdog: %.0f MB resident, the frame running for %.1f s (longest before %.1f s)\n",
                    rss, running, longest_frame.load());
            fflush(stderr);
            _exit(3);
        }
    }
}

// What a frame of the game does with the network: the update, the rebuilds it asked for, the uploads.
double frame() {
    const double t0 = seconds_now();
    frame_started = t0;
    network_update();
    chunk_update_all();
    chunks_apply_results();
    const double took = seconds_now() - t0;
    longest_frame = std::max(longest_frame.load(), took);
    return took;
}

// Runs frames until the session's map starts reach starts and that map is complete and drawn.
bool run_until(uint32_t starts, int timeout_s) {
    const auto end = Clock::now() + std::chrono::seconds(timeout_s);
    while (Clock::now() < end) {
        frame();
        if (network_map_state().starts >= starts && !network_map_transfer && chunk_results_count() == 0 &&
            chunk_pending_count() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Frames for a while longer, so the last map's chunks are all built and uploaded.
void settle(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DevServer* serve(const std::string& map, int flood) {
    DevServerOptions o;
    o.port = 0;
    o.map_path = map;
    o.map_flood = flood;
    return devserver_start(o);
}

std::string address_of(DevServer* s) { return "vxa://127.0.0.1:" + std::to_string(devserver_port(s)); }

void bench_map_flood(benchmark::State& state) {
    GLFWwindow* window = bench_window_open(state, 320, 240, "flood");
    if (!window)
        return;
    char tmpl[] = "/tmp/tw-bench-flood-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        state.SkipWithError("no scratch folder");
        return;
    }
    mkdir("cache", 0755);
    log_threshold_set(LOG_WARN);
    chunk_render_init();
    map_init();
    chunks_start();
    network_init();
    network_hooks_set(app_network_hooks());
    const std::string map = test_map_dir() + "/Border_Hallway.vxl";
    for (auto _ : state) {
        DevServer* plain = serve(map, 0);
        DevServer* flood = serve(map, FLOOD_MAPS);
        if (!plain || !flood || !network_connect_start(address_of(plain).c_str()) ||
            !run_until(network_map_state().starts + 1, 60)) {
            state.SkipWithError("the plain join did not complete");
            return;
        }
        settle(2.0);
        network_disconnect();
        devserver_stop(plain);
        const double before = resident_mb();
        longest_frame = 0.0;
        watching = true;
        std::thread dog(watchdog);
        const uint32_t starts = network_map_state().starts;
        const auto t0 = Clock::now();
        // Connecting frame by frame, as the browser's join does: the flood may come within the first second.
        const bool connected = network_connect_start(address_of(flood).c_str());
        const bool done = connected && run_until(starts + 1 + FLOOD_MAPS, FLOOD_TIMEOUT_S);
        const double flood_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        settle(2.0);
        watching = false;
        dog.join();
        const double after = resident_mb();
        network_disconnect();
        devserver_stop(flood);
        if (!done) {
            state.SkipWithError("the flood did not end in time");
            return;
        }
        state.counters["longest_frame_ms"] = longest_frame.load() * 1000.0;
        state.counters["rss_before_mb"] = before;
        state.counters["rss_after_mb"] = after;
        state.counters["rss_growth_mb"] = after - before;
        state.counters["flood_s"] = flood_seconds;
    }
}

} // namespace

BENCHMARK(bench_map_flood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
