// Start-up cost of the models: loading all 21 files from the runnable directory and building and
// uploading their batches (in the cube style, the store of merged faces) on the first draw, in
// each style. Needs an X display (Xvfb with LIBGL_ALWAYS_SOFTWARE=1); the budget is 50 ms for both
// steps together.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "base/config.h"
#include "base/log.h"
#include "base/matrix.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "support/settings_edit.h"
#include "bench_window.h"

namespace {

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

} // namespace
