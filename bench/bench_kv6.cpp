// Start-up cost of the models: loading all 21 files from the runnable directory and building and
// uploading their batches (in the cube style, the store of merged faces) on the first draw, in
// each style. Needs an X display (Xvfb with LIBGL_ALWAYS_SOFTWARE=1); the budget is 50 ms for both
// steps together. Beside it, what the largest model a file may hold costs to load and build: the
// most voxels allowed, none touching another, so that every face shows and none merge.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "base/matrix.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "support/kv6_craft.h"
#include "support/settings_edit.h"
#include "bench_window.h"

namespace {

// A cube whose every other cell holds a voxel: the smallest side that holds the most voxels a model
// may have.
uint32_t checkerboard_side() {
    uint32_t side = 1;
    while ((side * side * side + 1) / 2 < KV6_MAX_VOXELS)
        side++;
    return side;
}

GLFWwindow* window = nullptr;

bool ensure_context(benchmark::State& state) {
    if (window) {
        glfwMakeContextCurrent(window);
        return true;
    }
    window = bench_window_open(state, 800, 600, "bench kv6");
    if (!window)
        return false;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    return true;
}

// Loads every model, then draws each once (which builds and uploads its batches) far in front of an
// identity camera; glFinish so the uploads are paid for inside the timing.
void BM_Kv6LoadAndFirstBuild(benchmark::State& state) {
    if (!ensure_context(state))
        return;
    if (chdir(TW_GAME_DIR) != 0) {
        state.SkipWithError("no runnable directory");
        return;
    }
    log_threshold_set(LOG_WARN);
    test_settings_set(&Settings::point_models, static_cast<int>(state.range(0)));
    for (float* m : {projection_matrix, view_matrix, model_matrix}) {
        matrix_use(m);
        matrix_set_identity();
    }
    matrix_use(projection_matrix);
    matrix_perspective_fov(70.0f, 800.0f / 600.0f, 0.1f, 200.0f);
    matrix_send_projection();
    matrix_use(model_matrix);
    matrix_translate(0, 0, -20);
    matrix_send_modelview();
    int voxels = 0, merged = 0;
    for (auto _ : state) {
        kv6_init();
        for (KV6Model& m : kv6_models)
            kv6_render(&m, 0);
        glFinish();
        state.PauseTiming();
        voxels = merged = 0;
        for (const KV6Model& m : kv6_models) {
            voxels += m.voxel_count;
            merged += m.built_surface;
        }
        kv6_rebuild_all();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["voxels"] = voxels;
    state.counters["merged_models"] = merged; // cube-style models drawn from the store of merged faces
    state.SetLabel(state.range(0) ? "points" : "cubes");
}
BENCHMARK(BM_Kv6LoadAndFirstBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Arg: 0 cubes (merged where the store has room), 1 points, 2 cubes one quad per face.
void BM_Kv6LargestModelLoadAndBuild(benchmark::State& state) {
    if (!ensure_context(state))
        return;
    log_threshold_set(LOG_WARN);
    test_settings_set(&Settings::point_models, state.range(0) == 1 ? 1 : 0);
    kv6_set_merged_faces(state.range(0) != 2);
    const std::vector<uint8_t> file = kv6_checkerboard(checkerboard_side(), KV6_MAX_VOXELS);
    KV6Model m{};
    m.scale = 0.1f;
    for (auto _ : state) {
        if (!kv6_load(&m, file.data(), file.size(), "largest"))
            state.SkipWithError("the largest model allowed did not load");
        kv6_render(&m, 0);
        glFinish();
        state.PauseTiming();
        kv6_rebuild_all();
        m.batches_built = 0;
        for (DrawBatch& b : m.batches)
            draw_batch_destroy(&b);
        glFinish();
        state.ResumeTiming();
    }
    kv6_set_merged_faces(true);
    state.counters["voxels"] = m.voxel_count;
    state.SetLabel(state.range(0) == 1 ? "points" : state.range(0) == 2 ? "cubes, a quad per face" : "cubes");
}
BENCHMARK(BM_Kv6LargestModelLoadAndBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double resident_mb() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f && fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    if (f)
        fclose(f);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A hostile file within the file-size cap in place of the player's head: 1024 x 1024 x 1, a million
// voxels in 10 MB. The models loaded, then each drawn once in the cube style, as the first frame with
// a player does: what that costs, and the memory it leaves taken.
void BM_Kv6MillionVoxelPlane(benchmark::State& state) {
    if (!ensure_context(state))
        return;
    if (chdir(TW_GAME_DIR) != 0) {
        state.SkipWithError("no runnable directory");
        return;
    }
    log_threshold_set(LOG_ERROR);
    test_settings_set(&Settings::point_models, 0);
    const std::vector<uint8_t> file = kv6_plane(1024);
    double before = resident_mb(), after = before;
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kv6_init();
        before = resident_mb();
        state.ResumeTiming();
        KV6Model* head = &kv6_models[KV6_PLAYERHEAD];
        loaded = kv6_load(head, file.data(), file.size(), "kv6/playerhead.kv6") ? 1 : 0;
        for (KV6Model& m : kv6_models)
            kv6_render(&m, 0);
        glFinish();
        after = resident_mb();
        state.PauseTiming();
        kv6_rebuild_all();
        state.ResumeTiming();
    }
    state.counters["file_mb"] = double(file.size()) / (1024.0 * 1024.0);
    state.counters["taken_mb"] = after - before;
    state.counters["loaded"] = loaded;
}
BENCHMARK(BM_Kv6MillionVoxelPlane)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
