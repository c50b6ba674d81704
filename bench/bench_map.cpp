// Map store and map physics timings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "support/test_map_util.h"
#include "world/map_store.h"

namespace {

// The file is read once before the loop, so disk time stays out of the figure; an empty result
// ends the benchmark with an error instead of timing nothing.
void bench_map_decode(benchmark::State& state, const char* name) {
    std::vector<uint8_t> bytes = test_map_load(name);
    if (bytes.empty()) {
        state.SkipWithError("test map not found");
        return;
    }
    for (auto _ : state) {
        // Each pass decodes into a fresh zeroed store, which is freed with the clock paused, so
        // only the decoding is timed.
        MapStore s{};
        int complete = map_store_create(&s, 512, 512, 64, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(complete);
        benchmark::DoNotOptimize(s.geometry[12345]);
        state.PauseTiming();
        map_store_free(&s);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(bench_map_decode, Border_Hallway, "Border_Hallway.vxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bench_map_decode, Empty_Ocean, "Empty_Ocean.vxl")->Unit(benchmark::kMillisecond);

} // namespace

#include "world/map.h"
#include "world/map_physics.h"

namespace {

// A floating 25 x 25 x 16 block (10,000 blocks) searched to the end.
void bench_map_floating_search(benchmark::State& state) {
    map_init();
    // 25 x 25 x 16 gives the 10,000 blocks checked below; the lowest layer is y = 20, leaving a
    // gap beneath it.
    for (int x = 100; x < 125; x++)
        for (int z = 100; z < 125; z++)
            for (int y = 20; y < 36; y++)
                map_set(x, y, z, 0x00808080);
    size_t blocks = 0;
    for (auto _ : state) {
        HashTable set;
        // Starts at the middle of the bottom layer. The table is read and released only on a
        // floating result, since it is declared without initial values.
        int floating = map_physics_search(112, 20, 112, &set);
        blocks = floating ? set.count : 0;
        if (floating)
            hashtable_release(&set);
    }
    state.counters["blocks"] = (double)blocks;
    // A grounded result leaves 0 here, so this catches both a wrong verdict and a partial count.
    if (blocks != 10000)
        state.SkipWithError("the structure was not found floating whole");
}
BENCHMARK(bench_map_floating_search)->Unit(benchmark::kMillisecond);

// A 60-block pillar on the ground, checked from its top: the search walks straight down.
void bench_map_grounded_pillar(benchmark::State& state) {
    map_init();
    // Fills y = 1 to 60, so the search from y = 60 has the full height to descend.
    for (int y = 1; y <= 60; y++)
        map_set(300, y, 300, 0x00808080);
    int floating = 0;
    for (auto _ : state) {
        HashTable set;
        floating = map_physics_search(300, 60, 300, &set);
        benchmark::DoNotOptimize(floating);
    }
    if (floating)
        state.SkipWithError("the pillar was taken for floating");
}
BENCHMARK(bench_map_grounded_pillar)->Unit(benchmark::kMicrosecond);

} // namespace
