// Player movement timings: one fixed step for 256 players walking about a real map, with every heap
// allocation made during the timed steps counted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/camera.h"
#include "game/player.h"
#include "bench_alloc.h"
#include "support/test_map_util.h"
#include "world/map.h"

// The C library's allocator under its own names, so that the allocation functions below can count
// and pass every call on. operator new and the containers end up here too.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
// Set only around the timed steps; a plain flag read costs the other benchmarks nothing measurable.
bool bench_counting = false;
long bench_allocations = 0;
void bench_count(void) {
    if (bench_counting)
        bench_allocations++;
}
} // namespace

void bench_allocations_count(bool on) {
    if (on)
        bench_allocations = 0;
    bench_counting = on;
}

long bench_allocations_counted(void) { return bench_allocations; }

extern "C" {
void* malloc(size_t size) {
    bench_count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    bench_count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    bench_count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    bench_count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    bench_count();
    return __libc_memalign(alignment, size);
}
}

namespace {

const float STEP = static_cast<float>(1.0 / 60.0);
long bench_ticks = 0;
double bench_clock(void) { return 1000.0 + static_cast<double>(bench_ticks) / 60.0; }

// 256 players on a 16 x 16 grid over the map, dropped from the top, each walking his own way with his
// own keys; a few jump now and then. They turn slowly so that they keep meeting new ground.
void players_place(void) {
    players_reset();
    player_set_local_id(0);
    camera_set_mode(CAMERA_FIRST_PERSON);
    const uint8_t gaits[] = {PLAYER_KEY_FORWARD, PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT,
                             PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT, PLAYER_KEY_BACKWARD | PLAYER_KEY_RIGHT,
                             PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH};
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = players[id];
        player_reset(&p);
        p.connected = 1;
        p.alive = 1;
        const float x = 16.5f + 30.0f * static_cast<float>(id % 16);
        const float z = 16.5f + 30.0f * static_cast<float>(id / 16);
        p.position = p.eye = {x, 62.0f, z};
        const float yaw = 0.37f * static_cast<float>(id);
        p.orientation = p.orientation_smooth = {std::cos(yaw), 0.0f, std::sin(yaw)};
        p.keys = gaits[id % 5];
    }
}

void players_turn(float c, float s) {
    for (Player& p : players) {
        const float x = p.orientation.x, z = p.orientation.z;
        p.orientation.x = x * c - z * s;
        p.orientation.z = x * s + z * c;
    }
}

void bench_players_walk(benchmark::State& state, const char* map_name) {
    map_init();
    if (map_name) {
        std::vector<uint8_t> bytes = test_map_load(map_name);
        if (bytes.empty()) {
            state.SkipWithError("test map not found");
            return;
        }
        map_load_vxl(bytes.data(), bytes.size());
    }
    player_set_clock(bench_clock);
    players_place();
    // Ten seconds to land and get going.
    for (int i = 0; i < 600; i++) {
        bench_ticks++;
        players_update(STEP, 1);
    }
    // The counter itself must see an allocation for its zero to mean anything.
    bench_allocations = 0;
    bench_counting = true;
    {
        std::vector<int> probe(16);
        benchmark::DoNotOptimize(probe.data());
    }
    bench_counting = false;
    if (bench_allocations != 1) {
        state.SkipWithError("the allocation counter does not see allocations");
        return;
    }

    const float c = std::cos(0.01f), s = std::sin(0.01f);
    long steps = 0;
    bench_allocations = 0;
    bench_counting = true;
    for (auto _ : state) {
        bench_ticks++;
        if (steps % 90 == 0)
            for (int id = static_cast<int>(steps / 90 % 7); id < PLAYERS_MAX; id += 7)
                if (!players[id].airborne)
                    players[id].jump_request = 1;
        players_turn(c, s);
        players_update(STEP, 1);
        steps++;
    }
    bench_counting = false;
    int grounded = 0;
    for (const Player& p : players)
        grounded += !p.airborne;
    state.counters["players"] = PLAYERS_MAX;
    state.counters["grounded"] = grounded;
    state.counters["allocations"] = static_cast<double>(bench_allocations);
    player_set_clock(nullptr);
    if (bench_allocations != 0)
        state.SkipWithError("the physics step allocated");
}
BENCHMARK_CAPTURE(bench_players_walk, Border_Hallway, "Border_Hallway.vxl")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_players_walk, flat_water, nullptr)->Unit(benchmark::kMicrosecond);

} // namespace
