// Joining a server: from the connect call until every render chunk of the served map is uploaded,
// Border_Hallway served by the development server on loopback, with an empty cache and with the map
// already cached. Needs a display (a hidden window carries the OpenGL context).
#include "support/settings_edit.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/test_map_util.h"
#include <GLFW/glfw3.h>

#include "world/chunk.h"
#include "render/chunk_render.h"
#include "render/gl_helpers.h"
#include "devserver.h"
#include "base/log.h"
#include "world/map.h"
#include "base/config.h"
#include "net/network.h"
#include "net/network_cache.h"

namespace {

struct Setup {
    DevServer* server = nullptr;
    std::string address;
    std::string cache_file;
    std::string dir;
    GLFWwindow* window = nullptr;

    Setup() {
        if (!glfwInit())
            return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(800, 600, "bench", nullptr, nullptr);
        if (!window)
            return;
        glfwMakeContextCurrent(window);
        gl_load_entry_points();
        gl_probe_version();
        chunk_render_init();
        std::string map = test_map_dir() + "/Border_Hallway.vxl";
        char tmpl[] = "/tmp/tw-bench-network-XXXXXX";
        dir = mkdtemp(tmpl);
        if (chdir(dir.c_str()) != 0)
            return;
        mkdir("cache", 0755);
        log_threshold_set(LOG_WARN);
        test_settings_set(&Settings::cache_budget, 256);
        map_init();
        chunks_start();
        network_init();
        DevServerOptions o;
        o.port = 0;
        o.map_path = map;
        o.map_start_form = 8;
        server = devserver_start(o);
        if (!server)
            return;
        address = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
        char name[NETWORK_CACHE_PATH_SIZE];
        if (network_cache_path("127.0.0.1", devserver_port(server), devserver_map_crc(server), name, sizeof name))
            cache_file = name;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void drain_results() { chunks_apply_results(); }

void bench_join(benchmark::State& state) {
    Setup& s = setup();
    if (!s.server || !s.window) {
        state.SkipWithError("no display, Border_Hallway.vxl not found or the server did not start");
        return;
    }
    bool cached = state.range(0) != 0;
    double after_connect = 0;
    for (auto _ : state) {
        state.PauseTiming();
        network_disconnect();
        if (cached) {
            // One download fills the cache for the timed join.
            if (access(s.cache_file.c_str(), F_OK) != 0 && network_connect_string(s.address.c_str()))
                while (network_map_transfer)
                    network_update();
            network_disconnect();
        } else {
            remove(s.cache_file.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        drain_results();
        state.ResumeTiming();

        uint64_t uploaded_before = chunks_uploaded_count();
        if (!network_connect_string(s.address.c_str())) {
            state.SkipWithError("connection failed");
            return;
        }
        auto connected = std::chrono::steady_clock::now();
        auto deadline = connected + std::chrono::seconds(60);
        uint64_t uploaded = 0;
        while ((network_map_transfer || uploaded < CHUNK_COUNT) && std::chrono::steady_clock::now() < deadline) {
            network_update();
            chunks_apply_results();
            uploaded = chunks_uploaded_count() - uploaded_before;
        }
        after_connect += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connected).count();
        if (uploaded < CHUNK_COUNT || network_map_cached != (cached ? 1 : 0)) {
            state.SkipWithError("the map did not arrive as expected");
            return;
        }
    }
    // The connect call itself waits one second before it returns; this is what follows it.
    state.counters["ms_after_connect_returned"] = after_connect / double(state.iterations());
}

} // namespace

BENCHMARK(bench_join)->Arg(0)->Arg(1)->ArgName("cached")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The transfer handlers alone on Border_Hallway: map start, 8 KiB chunks, world state, which
// decompresses, loads the world and writes the cache (cached: the map start loads the cache file).
void bench_transfer_handlers(benchmark::State& state) {
    Setup& s = setup();
    if (!s.server) {
        state.SkipWithError("Border_Hallway.vxl not found or the server did not start");
        return;
    }
    bool cached = state.range(0) != 0;
    std::vector<uint8_t> map = devserver_map(s.server);
    std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(nullptr, map.size()));
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    stream.resize(libdeflate_zlib_compress(c, map.data(), map.size(), stream.data(), stream.size()));
    libdeflate_free_compressor(c);
    uint32_t crc = devserver_map_crc(s.server);
    uint8_t start[16] = {PACKET_MAP_START, uint8_t(stream.size()), uint8_t(stream.size() >> 8),
                         uint8_t(stream.size() >> 16), 0, uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                         uint8_t(crc), 'b', 0};
    PacketStateData sd{};
    uint8_t state_bytes[PACKET_MAX_PAYLOAD + 1] = {PACKET_STATE_DATA};
    int state_length = 1 + write_PacketStateData(&sd, state_bytes + 1, PACKET_MAX_PAYLOAD);
    std::vector<uint8_t> chunk(8192 + 1);
    chunk[0] = PACKET_MAP_CHUNK;
    network_map_set_server("127.0.0.1", devserver_port(s.server));
    for (auto _ : state) {
        state.PauseTiming();
        if (cached && access(s.cache_file.c_str(), F_OK) != 0)
            state.SkipWithError("no cache file");
        if (!cached)
            remove(s.cache_file.c_str());
        state.ResumeTiming();
        network_dispatch(start, 11);
        for (size_t at = 0; at < stream.size(); at += 8192) {
            size_t n = std::min<size_t>(8192, stream.size() - at);
            memcpy(chunk.data() + 1, stream.data() + at, n);
            network_dispatch(chunk.data(), int(n + 1));
        }
        network_dispatch(state_bytes, state_length);
    }
    state.counters["compressed_bytes"] = double(stream.size());
}

} // namespace

BENCHMARK(bench_transfer_handlers)->Arg(0)->Arg(1)->ArgName("cached")->Unit(benchmark::kMillisecond);

namespace {

// A stream that inflates slowly: 38 MiB of noise, barely compressed, announced by the short map start
// (nothing is looked up) and decompressed at the world state. Not a map: it is shown as far as it goes
// and not cached. What is measured is the decompression the world state runs on the main thread.
void bench_decompress_slow_stream(benchmark::State& state) {
    Setup& s = setup();
    if (!s.server) {
        state.SkipWithError("the server did not start");
        return;
    }
    static std::vector<uint8_t> stream;
    if (stream.empty()) {
        std::vector<uint8_t> noise(38u << 20);
        std::mt19937 rng(9);
        for (size_t i = 0; i < noise.size(); i += 4) {
            uint32_t v = rng();
            memcpy(noise.data() + i, &v, 4);
        }
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        stream.resize(libdeflate_zlib_compress_bound(c, noise.size()));
        stream.resize(libdeflate_zlib_compress(c, noise.data(), noise.size(), stream.data(), stream.size()));
        libdeflate_free_compressor(c);
    }
    const uint8_t start[5] = {PACKET_MAP_START, 1, 0, 0, 0};
    PacketStateData sd{};
    uint8_t state_bytes[PACKET_MAX_PAYLOAD + 1] = {PACKET_STATE_DATA};
    int state_length = 1 + write_PacketStateData(&sd, state_bytes + 1, PACKET_MAX_PAYLOAD);
    std::vector<uint8_t> chunk(65536 + 1);
    chunk[0] = PACKET_MAP_CHUNK;
    // The stream is no map: its expected warnings stay out of the figures.
    int threshold = log_threshold_get();
    log_threshold_set(LOG_ERROR);
    for (auto _ : state) {
        state.PauseTiming();
        network_dispatch(start, sizeof start);
        for (size_t at = 0; at < stream.size(); at += 65536) {
            size_t n = std::min<size_t>(65536, stream.size() - at);
            memcpy(chunk.data() + 1, stream.data() + at, n);
            network_dispatch(chunk.data(), int(n + 1));
        }
        state.ResumeTiming();
        network_dispatch(state_bytes, state_length);
    }
    log_threshold_set(threshold);
    state.counters["compressed_bytes"] = double(stream.size());
}

} // namespace

BENCHMARK(bench_decompress_slow_stream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
