// Frame rate of the world pass on a real map at 800 x 600, and the time from a full rebuild until
// every chunk is uploaded. Needs an X display (run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/render_world.h"
#include "support/test_map_util.h"
#include "support/settings_edit.h"
#include "bench_window.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

struct View {
    const char* name;
    float x, y, z, yaw, polar;
};

// Three fixed views of Border_Hallway: over the whole map, along the hallway, down at the water.
constexpr View VIEWS[] = {
    {"overview", 256.0f, 62.0f, 256.0f, 1.0f, 1.9f},
    {"hallway", 5.0f, 40.0f, 256.0f, 4.71225f, 1.9f},
    {"street", 256.0f, 62.0f, 256.0f, 2.5f, 2.0f},
};

GLFWwindow* window = nullptr;
int uploaded_path = -1; // 0 buffer objects, 1 display lists

bool ensure_world(benchmark::State& state) {
    if (!window) {
        window = bench_window_open(state, WIDTH, HEIGHT, "bench");
        if (!window)
            return false;
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
        if (bytes.empty() || !map_load_vxl(bytes.data(), bytes.size())) {
            state.SkipWithError("Border_Hallway.vxl not loaded");
            return false;
        }
        chunk_render_init();
        chunks_start();
        camera_set_mode(CAMERA_SPECTATOR);
    }
    return true;
}

bool ensure_path(benchmark::State& state, int path) {
    if (uploaded_path == path)
        return true;
    chunks_release_batches();
    test_settings_set(&Settings::force_displaylist, path);
    if (!render_world_rebuild()) {
        state.SkipWithError("rebuild timed out");
        return false;
    }
    uploaded_path = path;
    return true;
}

void BM_RenderFrame(benchmark::State& state) {
    const int view = static_cast<int>(state.range(0));
    const int path = static_cast<int>(state.range(1));
    if (!ensure_world(state) || !ensure_path(state, path))
        return;
    const View& c = VIEWS[view];
    camera_set_position(c.x, c.y, c.z);
    camera_set_angles(c.yaw, c.polar);
    for (auto _ : state) {
        render_world_frame(WIDTH, HEIGHT);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["chunks"] = chunks_draw_stats().drawn;
    state.SetLabel(std::string(c.name) + (path ? " display lists" : " buffer objects"));
}
BENCHMARK(BM_RenderFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// chunk_rebuild_all on the loaded map until all 1024 chunks are uploaded, applying results as the
// frames of the main loop would; "apply_ms" is the main thread's time inside chunks_apply_results.
// Cold: the chunks have no batches yet (the first map), so every upload creates and allocates.
void BM_RebuildAllUploaded(benchmark::State& state) {
    const int path = static_cast<int>(state.range(0));
    const bool cold = state.range(1) != 0;
    if (!ensure_world(state) || !ensure_path(state, path))
        return;
    double apply_total = 0.0;
    for (auto _ : state) {
        if (cold)
            chunks_release_batches();
        uint64_t start = chunks_uploaded_count() + chunks_dropped_count();
        auto t0 = std::chrono::steady_clock::now();
        chunk_rebuild_all();
        double apply = 0.0;
        while (chunks_uploaded_count() + chunks_dropped_count() - start < static_cast<uint64_t>(CHUNK_COUNT)) {
            auto a0 = std::chrono::steady_clock::now();
            chunks_apply_results();
            apply += std::chrono::duration<double>(std::chrono::steady_clock::now() - a0).count();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        apply_total += apply;
    }
    state.counters["apply_ms"] =
        benchmark::Counter(apply_total * 1000.0 / static_cast<double>(state.iterations()));
    double vertices = 0;
    for (int i = 0; i < CHUNK_COUNT; i++)
        vertices += render_chunks[i].batch.size;
    state.counters["quads"] = vertices / 4;
    state.counters["workers"] = chunk_worker_count(static_cast<int>(std::thread::hardware_concurrency()));
    state.SetLabel(std::string(path ? "display lists" : "buffer objects") + (cold ? ", new batches" : ", reused batches"));
}
BENCHMARK(BM_RebuildAllUploaded)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

} // namespace
