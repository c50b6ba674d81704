// Hostile rates against the client's frame, each run as the game runs frames (the network update,
// the demo's deliveries and steps, the chunk rebuilds they asked for, the uploads of finished chunks):
// - a flood: the development server sends 2 000 tiny complete maps at once behind its map, until the
//   last stands. Reported: the longest frame during the flood, and the resident memory once it is
//   over against its level before (after a join of the same map from a server that sends no flood);
// - a demo of 400 tiny maps that all carry the same time, played to its end: the longest frame and
//   the highest resident memory on the way.
// - news of three 4 x 4 pictures whose data inflate to 960 MiB each (all the body limit of the HTTP
//   client takes), fetched from the development server:
//   the longest poll of the browser (a frame's part) and the highest resident memory until they are in.
// A watchdog ends a run, with the figures so far, should the memory pass 4 GB on the way.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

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
#include "net/demo_play.h"
#include "net/serverlist.h"
#include "services.h"
#include "support/demo_craft.h"
#include "support/test_png_craft.h"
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
constexpr int DEMO_MAPS = 400;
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
std::atomic<double> highest_rss{0.0};

double seconds_now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void watchdog() {
    while (watching) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double rss = resident_mb();
        highest_rss = std::max(highest_rss.load(), rss);
        if (rss > WATCHDOG_LIMIT_MB) {
            const double running = seconds_now() - frame_started.load();
            fprintf(stderr, "flood watchdog: %.0f MB resident, the frame running for %.1f s (longest before %.1f s)\n",
                    rss, running, longest_frame.load());
            fflush(stderr);
            _exit(3);
        }
    }
}

// What a frame of the game does with the network: the update, a demo's step, the rebuilds they asked
// for, the uploads.
double frame() {
    const double t0 = seconds_now();
    frame_started = t0;
    network_update();
    if (demo_playback().active) {
        demo_play_deliver();
        demo_play_step_done();
    }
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

// The window, a scratch folder to work in, the world, the chunk workers and the session.
bool set_up(benchmark::State& state) {
    static bool done = false;
    if (done)
        return true;
    if (!bench_window_open(state, 320, 240, "flood"))
        return false;
    char tmpl[] = "/tmp/tw-bench-flood-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        state.SkipWithError("no scratch folder");
        return false;
    }
    mkdir("cache", 0755);
    log_threshold_set(LOG_WARN);
    chunk_render_init();
    map_init();
    chunks_start();
    network_init();
    network_hooks_set(app_network_hooks());
    done = true;
    return true;
}

void bench_map_flood(benchmark::State& state) {
    if (!set_up(state))
        return;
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

// The demo: every map stamped 0 ms, then one fog colour a second later.
std::vector<uint8_t> flood_demo() {
    using namespace demo_test;
    const std::vector<uint8_t> tiny = devserver_tiny_map();
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes stream(libdeflate_zlib_compress_bound(c, tiny.size()));
    stream.resize(libdeflate_zlib_compress(c, tiny.data(), tiny.size(), stream.data(), stream.size()));
    libdeflate_free_compressor(c);
    PacketMapStart start{};
    start.map_size = uint32_t(stream.size());
    PacketStateData world{};
    Bytes file = header();
    for (int m = 0; m < DEMO_MAPS; m++) {
        record(&file, 0, packet_of(start));
        record(&file, 0, packet(PACKET_MAP_CHUNK, stream));
        record(&file, 0, packet_of(world));
    }
    record(&file, 1000, packet(PACKET_FOG_COLOR, {0, 0, 0, 99}));
    return file;
}

void bench_demo_flood(benchmark::State& state) {
    if (!set_up(state))
        return;
    const std::vector<uint8_t> file = flood_demo();
    FILE* out = fopen("flood.demo", "wb");
    if (!out || fwrite(file.data(), 1, file.size(), out) != file.size()) {
        state.SkipWithError("the demo could not be written");
        return;
    }
    fclose(out);
    for (auto _ : state) {
        settle(1.0);
        const double before = resident_mb();
        longest_frame = 0.0;
        highest_rss = before;
        watching = true;
        std::thread dog(watchdog);
        if (!demo_play_open("flood.demo")) {
            state.SkipWithError("the demo did not open");
            watching = false;
            dog.join();
            return;
        }
        int frames = 0;
        while (!demo_playback().ended && frames < 100000) {
            frame();
            frames++;
        }
        watching = false;
        dog.join();
        demo_play_close();
        state.counters["longest_frame_ms"] = longest_frame.load() * 1000.0;
        state.counters["rss_before_mb"] = before;
        state.counters["rss_peak_mb"] = highest_rss.load();
        state.counters["frames"] = frames;
        state.counters["demo_mb"] = double(file.size()) / (1024.0 * 1024.0);
    }
}

// The news document: three items whose pictures are the same 4 x 4 PNG with 960 MiB of image data.
std::string bomb_news() {
    const std::string png = crafted_png(4, 4, size_t(960) << 20);
    const std::string picture = devservices_base64(std::vector<uint8_t>(png.begin(), png.end()));
    std::string news = "[";
    for (int i = 0; i < 3; i++)
        news += std::string(i ? "," : "") + "{\"caption\":\"bomb " + std::to_string(i) + "\",\"image\":\"" + picture +
                "\"}";
    return news + "]";
}

void bench_news_bombs(benchmark::State& state) {
    log_threshold_set(LOG_WARN);
    DevServerOptions o;
    o.port = 0;
    o.map_path = test_map_dir() + "/Border_Hallway.vxl";
    o.http_port = 0;
    o.news_json = bomb_news();
    DevServer* server = devserver_start(o);
    if (!server) {
        state.SkipWithError("the server did not start");
        return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(devserver_http_port(server));
    serverlist_set_list_host(base.c_str());
    serverlist_set_services_host(base.c_str());
    for (auto _ : state) {
        const double before = resident_mb();
        highest_rss = before;
        longest_frame = 0.0;
        watching = true;
        std::thread dog(watchdog);
        serverlist_forget_news();
        serverlist_refresh();
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!news_loaded && Clock::now() < end) {
            const double t0 = seconds_now();
            frame_started = t0;
            serverlist_poll();
            longest_frame = std::max(longest_frame.load(), seconds_now() - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        watching = false;
        dog.join();
        if (!news_loaded) {
            state.SkipWithError("the news did not arrive");
            break;
        }
        state.counters["news_mb"] = double(o.news_json.size()) / (1024.0 * 1024.0);
        state.counters["longest_poll_ms"] = longest_frame.load() * 1000.0;
        state.counters["rss_before_mb"] = before;
        state.counters["rss_peak_mb"] = highest_rss.load();
    }
    serverlist_set_list_host(nullptr);
    serverlist_set_services_host(nullptr);
    devserver_stop(server);
}

} // namespace

BENCHMARK(bench_news_bombs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(bench_demo_flood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(bench_map_flood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
