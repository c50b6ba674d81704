// Map store and map physics timings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "../tests/test_map_util.h"
#include "map_store.h"

namespace {

void bench_map_decode(benchmark::State& state, const char* name) {
    std::vector<uint8_t> bytes = test_map_load(name);
    if (bytes.empty()) {
        state.SkipWithError("test map not found");
        return;
    }
    for (auto _ : state) {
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
