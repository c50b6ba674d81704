// The match server's cost: 31 bots (with a player, a full game of 32) playing capture the flag on a
// real map for a minute, the server stepped at 60 Hz in real time as its own thread steps it.
// Reported: the median and the slowest step (the bots' thinking, everybody's physics, grenades,
// objectives), and how much of a processor the whole server takes, its path worker included
// (process time over wall time), and the step's own thread alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "game.h"
#include "support/test_map_util.h"

namespace {

constexpr int BOTS = 31;
constexpr double STEP = 1.0 / 60.0;
constexpr double SECONDS = 60.0; // the walk to the middle, and the fights there

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void bench_match_31_bots(benchmark::State& state) {
    const std::vector<uint8_t> map = test_map_load("Border_Hallway.vxl");
    if (map.empty()) {
        state.SkipWithError("Border_Hallway.vxl not found");
        return;
    }
    DevPlayOptions o;
    o.match = true;
    o.bots = BOTS;
    for (auto _ : state) {
        DevGame* game = devgame_create(o, map, 0, [](int, int, int, const uint8_t*, int) {});
        DevPlay* play = game->play;
        using Clock = std::chrono::steady_clock;
        // The first step brings the bots in; it is timed on its own.
        auto t0 = Clock::now();
        devplay_tick(play, 0.0);
        const double join_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::vector<double> steps;
        const double process0 = cpu_seconds(RUSAGE_SELF), thread0 = cpu_seconds(RUSAGE_THREAD);
        const auto start = Clock::now();
        for (int i = 1; i <= int(SECONDS / STEP); i++) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(i * STEP));
            const auto before = Clock::now();
            devplay_tick(play, i * STEP);
            steps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double process = cpu_seconds(RUSAGE_SELF) - process0, thread = cpu_seconds(RUSAGE_THREAD) - thread0;
        std::sort(steps.begin(), steps.end());
        state.counters["join_ms"] = join_ms;
        state.counters["median_step_ms"] = steps[steps.size() / 2];
        state.counters["p99_step_ms"] = steps[steps.size() * 99 / 100];
        state.counters["slowest_step_ms"] = steps.back();
        state.counters["cores_server"] = process / wall;
        state.counters["cores_step_thread"] = thread / wall;
        state.counters["hits"] = double(devplay_hits(play).size());
        devgame_destroy(game);
    }
}
BENCHMARK(bench_match_31_bots)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
