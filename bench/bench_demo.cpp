// Demos: what recording adds to the session's receive work, and a ten-minute demo of a busy 32-player
// server replayed headless as fast as the simulation goes. The demo is made from the packet patterns
// such a server sends: the map transfer of Border_Hallway, then ten world updates of 32 players a
// second, inputs, a block built or dug every tenth of a second, a chat line every two seconds and a
// kill (with its respawn) every five.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "app/app_demo.h"
#include "app/app_network.h"
#include "devserver.h"
#include "app/main.h"
#include "base/log.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/player.h"
#include "net/demo_record.h"
#include "net/demo_play.h"
#include "net/network.h"
#include "support/demo_craft.h"
#include "support/test_map_util.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace {

using demo_test::Bytes;
using demo_test::packet;
using demo_test::packet_of;

constexpr int BUSY_PLAYERS = 32;
constexpr int DEMO_MINUTES = 10;
constexpr int TICKS_PER_SECOND = 10; // the world updates of a server
constexpr int MAP_CHUNK = 8192;

// The transfer of Border_Hallway as a server sends it: the map start, the zlib stream in chunks, the
// world state naming player 0 the client, and the 32 players created at spawns.
std::vector<Bytes> map_transfer(const std::vector<uint8_t>& map) {
    std::vector<Bytes> out;
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes stream(libdeflate_zlib_compress_bound(c, map.size()));
    stream.resize(libdeflate_zlib_compress(c, map.data(), map.size(), stream.data(), stream.size()));
    libdeflate_free_compressor(c);
    PacketMapStart start{};
    start.map_size = uint32_t(stream.size());
    start.long_form = 1;
    start.crc32 = libdeflate_crc32(0, map.data(), map.size());
    snprintf(start.name, sizeof start.name, "Border_Hallway");
    out.push_back(packet_of(start));
    for (size_t at = 0; at < stream.size(); at += MAP_CHUNK)
        out.push_back(packet(PACKET_MAP_CHUNK, Bytes(stream.begin() + long(at),
                                                     stream.begin() + long(std::min(stream.size(), at + MAP_CHUNK)))));
    PacketStateData state{};
    state.player_id = BUSY_PLAYERS; // the recording client, a spectator of its own
    snprintf(state.team_1_name, sizeof state.team_1_name, "Blue");
    snprintf(state.team_2_name, sizeof state.team_2_name, "Green");
    state.team_1_blue = 255;
    state.team_2_green = 255;
    state.gamemode = GAMEMODE_CTF;
    state.ctf.capture_limit = 10;
    out.push_back(packet_of(state));
    for (int id = 0; id < BUSY_PLAYERS; id++) {
        PacketCreatePlayer p{};
        p.player_id = uint8_t(id);
        p.team = uint8_t(id % 2);
        p.weapon = uint8_t(id % 3);
        p.x = 100.0f + 10.0f * float(id);
        p.y = 256.0f;
        p.z = 20.0f;
        snprintf(p.name, sizeof p.name, "Player %d", id);
        out.push_back(packet_of(p));
    }
    return out;
}

// One tenth of a second of the game: everybody's place, some keys, a block, and now and then chat, a
// kill and its respawn.
void busy_tick(int tick, std::mt19937* rng, std::vector<Bytes>* out) {
    Bytes update(1, PACKET_WORLD_UPDATE);
    for (int id = 0; id < BUSY_PLAYERS; id++) {
        const float a = 0.05f * float(tick) + float(id);
        PacketWorldUpdateRecord r{256.0f + 100.0f * std::cos(a), 256.0f + 100.0f * std::sin(a), 30.0f,
                                  -std::sin(a),                  std::cos(a),                   0.0f};
        uint8_t b[PACKET_WORLD_RECORD_SIZE];
        write_PacketWorldUpdateRecord(&r, b, int(sizeof b));
        update.insert(update.end(), b, b + sizeof b);
    }
    out->push_back(update);
    for (int i = 0; i < 4; i++) {
        PacketInputData input{uint8_t((*rng)() % BUSY_PLAYERS), uint8_t((*rng)() & 0xFF)};
        out->push_back(packet_of(input));
    }
    PacketBlockAction block{};
    block.player_id = uint8_t((*rng)() % BUSY_PLAYERS);
    block.action = uint8_t(tick % 2 == 0 ? 0 : 1); // built, then dug again
    block.x = int32_t(64 + (tick / 2) % 384);
    block.y = int32_t(64 + (tick / 2 * 7) % 384);
    block.z = 10;
    out->push_back(packet_of(block));
    if (tick % (2 * TICKS_PER_SECOND) == 0) {
        PacketChatMessage chat{};
        chat.player_id = uint8_t(tick % BUSY_PLAYERS);
        chat.chat_type = 0;
        snprintf(chat.text, sizeof chat.text, "push to the middle, tick %d", tick);
        out->push_back(packet_of(chat));
    }
    if (tick % (5 * TICKS_PER_SECOND) == 0) {
        const uint8_t victim = uint8_t((tick / 50) % BUSY_PLAYERS);
        out->push_back(packet_of(PacketKillAction{victim, uint8_t((victim + 1) % BUSY_PLAYERS), 0, 1}));
    }
    if (tick % (5 * TICKS_PER_SECOND) == TICKS_PER_SECOND) {
        PacketCreatePlayer p{};
        p.player_id = uint8_t((tick / 50) % BUSY_PLAYERS);
        p.team = uint8_t(p.player_id % 2);
        p.x = 256.0f;
        p.y = 256.0f;
        p.z = 20.0f;
        snprintf(p.name, sizeof p.name, "Player %d", p.player_id);
        out->push_back(packet_of(p));
    }
}

struct Setup {
    bool ok = false;
    std::string dir;
    std::string demo_path;
    uint32_t demo_packets = 0;
    std::vector<Bytes> transfer; // the map transfer and the players
    std::vector<Bytes> second;   // one second of the busy game

    Setup() {
        const std::vector<uint8_t> map = test_map_load("Border_Hallway.vxl");
        if (map.empty())
            return;
        char tmpl[] = "/tmp/tw-bench-demo-XXXXXX";
        dir = mkdtemp(tmpl);
        if (chdir(dir.c_str()) != 0)
            return;
        log_threshold_set(LOG_WARN);
        map_init();
        map_physics_init();
        network_init();
        event_handlers_init();
        std::mt19937 rng(18);
        for (int t = 0; t < TICKS_PER_SECOND; t++)
            busy_tick(t + 1, &rng, &second);

        // The ten-minute demo, the packets of each tick at its time.
        Bytes file = demo_test::header();
        uint32_t ms = 0;
        transfer = map_transfer(map);
        for (const Bytes& p : transfer) {
            demo_test::record(&file, ms, p);
            demo_packets++;
        }
        std::vector<Bytes> tick_packets;
        for (int tick = 1; tick <= DEMO_MINUTES * 60 * TICKS_PER_SECOND; tick++) {
            tick_packets.clear();
            busy_tick(tick, &rng, &tick_packets);
            ms = uint32_t(tick * (1000 / TICKS_PER_SECOND));
            for (const Bytes& p : tick_packets) {
                demo_test::record(&file, ms, p);
                demo_packets++;
            }
        }
        demo_path = dir + "/busy.demo";
        FILE* f = fopen(demo_path.c_str(), "wb");
        if (!f)
            return;
        ok = fwrite(file.data(), 1, file.size(), f) == file.size();
        fclose(f);
    }

    ~Setup() {
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// A ten-minute demo of 32 busy players from its first packet to its last, the simulation's fixed
// steps between them, with nothing drawn.
void bench_demo_replay_busy_10_minutes(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("Border_Hallway.vxl not found or the demo could not be written");
        return;
    }
    uint64_t steps = 0;
    for (auto _ : state) {
        if (!app_demo_open(s.demo_path.c_str())) {
            state.SkipWithError("the demo did not open");
            return;
        }
        steps = app_demo_replay_to_end();
        if (!demo_playback().ended || demo_playback().delivered != s.demo_packets) {
            state.SkipWithError("the demo did not play to its end");
            return;
        }
        map_physics_wait_idle(10000);
        app_demo_stop();
    }
    state.counters["demo_seconds"] = double(steps) / DEMO_STEPS_PER_SECOND;
    state.counters["packets"] = s.demo_packets;
    state.counters["players"] = BUSY_PLAYERS;
}
BENCHMARK(bench_demo_replay_busy_10_minutes)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// One second of the busy game received: each packet dispatched as the network update does, without
// and with the recorder keeping it (its writes at least twice a second included). The overhead is the
// extra time against the dispatch alone, which is less than the whole update (no ENet in it).
void bench_network_update_recording(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("Border_Hallway.vxl not found");
        return;
    }
    app_demo_stop();
    players_reset();
    chat_clear();
    for (const Bytes& p : s.transfer)
        network_dispatch(p.data(), int(p.size()));
    demo_record_start("vxa://127.0.0.1:32887", 3);
    const Bytes& start = s.transfer.front();
    demo_record_packet(start.data(), int(start.size())); // the map start opens the file
    using Clock = std::chrono::steady_clock;
    double plain = 0, recorded = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const Bytes& p : s.second)
            network_dispatch(p.data(), int(p.size()));
        auto t1 = Clock::now();
        for (const Bytes& p : s.second) {
            demo_record_packet(p.data(), int(p.size()));
            network_dispatch(p.data(), int(p.size()));
        }
        demo_record_poll();
        auto t2 = Clock::now();
        plain += std::chrono::duration<double, std::micro>(t1 - t0).count();
        recorded += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const bool recording = demo_recording().active != 0;
    demo_record_stop();
    if (!recording) {
        state.SkipWithError("the recording stopped");
        return;
    }
    state.counters["us_per_second_plain"] = plain / double(state.iterations());
    state.counters["us_per_second_recorded"] = recorded / double(state.iterations());
    state.counters["overhead_of_dispatch_percent"] = plain > 0 ? 100.0 * (recorded - plain) / plain : 0.0;
}
BENCHMARK(bench_network_update_recording)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The recorder's own work for one second of the busy game as the program does it: the second's packets
// kept, a poll at each of the second's network updates (one a millisecond), and the two writes that
// flush the second to the file. The writes are made here with the same bytes, since the recorder makes
// them by its clock, which this loop outruns. Against the network update's time for a second (the
// session benchmark) this is what recording adds.
void bench_demo_recorder_busy_second(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("Border_Hallway.vxl not found");
        return;
    }
    demo_record_start("vxa://127.0.0.1:32887", 3);
    const Bytes& start = s.transfer.front();
    demo_record_packet(start.data(), int(start.size())); // the map start opens the file
    FILE* flushed = fopen("flushes.bin", "wb");
    if (!flushed) {
        state.SkipWithError("no file for the flushes");
        return;
    }
    Bytes second_bytes;
    for (const Bytes& p : s.second)
        second_bytes.insert(second_bytes.end(), p.begin(), p.end());
    const size_t half = second_bytes.size() / 2;
    for (auto _ : state) {
        for (const Bytes& p : s.second)
            demo_record_packet(p.data(), int(p.size()));
        for (int update = 0; update < 1000; update++)
            demo_record_poll();
        if (write(fileno(flushed), second_bytes.data(), half) < 0 ||
            write(fileno(flushed), second_bytes.data() + half, second_bytes.size() - half) < 0) {
            state.SkipWithError("a flush failed");
            break;
        }
    }
    const bool recording = demo_recording().active != 0;
    demo_record_stop();
    fclose(flushed);
    remove("flushes.bin");
    if (!recording)
        state.SkipWithError("the recording stopped");
    state.counters["packets_per_second"] = double(s.second.size());
    state.counters["bytes_per_second"] = double(second_bytes.size());
}
BENCHMARK(bench_demo_recorder_busy_second)->Unit(benchmark::kMicrosecond);

double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The whole network update in a session with the development server on loopback, 32 bots walking
// about: the processor time of the updates over a second (about a thousand updates, each taking what
// arrived), the time the recorder's work for a second is measured against. (Seconds with and without
// the recorder differ here by more than the recorder: the machine's noise is larger than its cost.)
void bench_network_update_session(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("Border_Hallway.vxl not found");
        return;
    }
    app_demo_stop();
    network_hooks_set(app_network_hooks());
    DevServerOptions o;
    o.port = 0;
    o.map_path = test_map_dir() + "/Border_Hallway.vxl";
    o.bots = BUSY_PLAYERS; // joined and walking about: a steady stream of world updates
    o.bot_start_ms = 0;
    DevServer* server = devserver_start(o);
    if (!server) {
        state.SkipWithError("the development server did not start");
        return;
    }
    const std::string address = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool joined = network_connect_string(address.c_str()) != 0;
    while (joined && (network_connecting || network_world_pending()) && Clock::now() < deadline) {
        network_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    joined = joined && network_connected && !network_world_pending();
    if (!joined) {
        devserver_stop(server);
        state.SkipWithError("the session did not start");
        return;
    }
    // The bots join and start their scripts first.
    for (auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
        network_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto one_second = [&] {
        double spent = 0;
        for (auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
            const double t0 = thread_cpu_us();
            network_update();
            spent += thread_cpu_us() - t0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return spent;
    };
    double spent = 0;
    for (auto _ : state)
        spent += one_second();
    const int received = network_received_packets;
    network_disconnect();
    devserver_stop(server);
    state.counters["update_us_per_second"] = spent / double(state.iterations());
    state.counters["packets"] = received;
}
BENCHMARK(bench_network_update_session)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
