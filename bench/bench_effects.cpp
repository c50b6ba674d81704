// Particles, grenades and tracers on the real map Border_Hallway: one update of a full ring or
// table, and one drawing of a full particle ring at 800 x 600 (needs an X display; run under Xvfb
// with LIBGL_ALWAYS_SOFTWARE=1). The effects' clock is held still so that nothing ages away
// between iterations.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/config.h"
#include "base/matrix.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "render/effects_render.h"
#include "render/gl_helpers.h"
#include "support/test_map_util.h"
#include "world/map.h"
#include "bench_window.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr float STEP = 1.0f / 60.0f;

double held_clock(void) { return 100.0; }

bool map_loaded = false;

bool ensure_map(benchmark::State& state) {
    if (!map_loaded) {
        std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
        if (bytes.empty() || !map_load_vxl(bytes.data(), bytes.size())) {
            state.SkipWithError("Border_Hallway.vxl not loaded");
            return false;
        }
        map_loaded = true;
    }
    effects_set_clock(held_clock);
    return true;
}

// The height just above the highest solid block of a column.
float ground(int x, int z) {
    int y = 63;
    while (y > 0 && map_isair(x, y, z))
        y--;
    return static_cast<float>(y + 1);
}

// Explosions of 64 particles at random places over the map until the ring is full.
void fill_particles(void) {
    particle_init();
    srand(7);
    while (particles_count() < PARTICLES_MAX - 1) {
        const int x = 64 + rand() % 384, z = 64 + rand() % 384;
        particle_create(0x505050, x + 0.5f, ground(x, z) + 1.5f, z + 0.5f, 20.0f, 1.5f, 64, 0.1f, 0.5f);
    }
}

void bench_particles_update(benchmark::State& state) {
    if (!ensure_map(state))
        return;
    fill_particles();
    // Half a second of flight first: most are bouncing or lying on the ground by then.
    for (int i = 0; i < 30; i++)
        particles_update(STEP);
    for (auto _ : state)
        particles_update(STEP);
    state.counters["particles"] = particles_count();
}
BENCHMARK(bench_particles_update)->Unit(benchmark::kMillisecond);

GLFWwindow* window = nullptr;

bool ensure_window(benchmark::State& state) {
    if (!window && !(window = bench_window_open(state, WIDTH, HEIGHT, "bench effects")))
        return false;
    glfwMakeContextCurrent(window);
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_FLAT);
    return true;
}

// A full ring drawn in the world pass (with the round fog, as the frame draws it), on top of the
// clear and the fog. Scenes: 0, a
// cloud 40 blocks wide ahead of the camera with every cube in view (the worst case); 1, explosions
// over the ground all around the camera within the render distance, as a busy game leaves them.
void bench_particles_render(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    GLFWwindow* previous = glfwGetCurrentContext();
    if (!ensure_map(state) || !ensure_window(state))
        return;
    config_settings_reset();
    camera_set_position(256.0f, 40.0f, 256.0f);
    particle_init();
    srand(11);
    while (scene < 2 && particles_count() < PARTICLES_MAX - 1) {
        if (scene == 0) {
            const float x = 236.0f + static_cast<float>(rand() % 40), y = 30.0f + static_cast<float>(rand() % 20),
                        z = 206.0f + static_cast<float>(rand() % 30);
            particle_create(0x3050C0, x, y, z, 20.0f, 1.5f, 64, 0.1f, 0.5f);
        } else {
            const float a = static_cast<float>(rand() % 6283) / 1000.0f;
            const float r = static_cast<float>(rand() % 120);
            const int x = static_cast<int>(camera.x + r * std::cos(a)), z = static_cast<int>(camera.z + r * std::sin(a));
            particle_create(0x3050C0, x + 0.5f, ground(x, z) + 1.5f, z + 0.5f, 20.0f, 1.5f, 64, 0.1f, 0.5f);
        }
    }
    for (int i = 0; i < 6; i++) // spread out a little
        particles_update(STEP);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(70.0f, static_cast<float>(WIDTH) / HEIGHT, 0.1f, settings.render_distance + 64.0f);
    matrix_send_projection();
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_look_at(camera.x, camera.y, camera.z, 256.0, 38.0, 220.0, 0, 1, 0);
    matrix_use(model_matrix);
    matrix_set_identity();
    frustum_update();
    glClearColor(0.5f, 0.6f, 0.8f, 1.0f);
    // The frame without the particles, then with them: the time shown is what they add (frame_ms
    // and clear_ms are the two frames).
    auto frame = [](bool with_particles) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        spherical_fog_begin(camera.x, camera.z);
        if (with_particles)
            particles_render();
        spherical_fog_end();
    };
    bench_on_top(state, [&] { frame(false); }, [&] { frame(true); }, "clear_ms", "frame_ms");
    state.counters["particles"] = particles_count();
    state.counters["quads"] = particles_render_quads();
    state.counters["triangles"] = particles_render_triangles();
    state.counters["points"] = particles_render_points();
    state.SetLabel(scene == 0 ? "all in view" : scene == 1 ? "all around" : "none (the clear and the fog)");
    if (previous)
        glfwMakeContextCurrent(previous);
}
BENCHMARK(bench_particles_render)->Arg(0)->Arg(1)->Arg(2)->ArgName("scene")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Every slot in use: grenades thrown over the map in all directions, a few seconds before they
// would explode.
void bench_grenades_update(benchmark::State& state) {
    if (!ensure_map(state))
        return;
    grenade_init();
    srand(5);
    for (int i = 0; i < GRENADES_MAX; i++) {
        const int x = 32 + rand() % 448, z = 32 + rand() % 448;
        const EffectVec3 v = {(rand() % 200 - 100) / 100.0f, (rand() % 100) / 100.0f, (rand() % 200 - 100) / 100.0f};
        grenade_throw(0, 1000.0f, {x + 0.5f, ground(x, z) + 2.0f, z + 0.5f}, v);
    }
    for (auto _ : state)
        grenades_update(STEP);
    state.counters["grenades"] = grenades_count();
    if (grenades_count() != GRENADES_MAX)
        state.SkipWithError("grenades were lost");
}
BENCHMARK(bench_grenades_update)->Unit(benchmark::kMillisecond);

// A full ring of shots from random places along random directions, a third of them hitting
// within a few blocks (each hit found once, when added).
void fill_tracers(void) {
    tracer_init();
    srand(3);
    for (int i = 0; i < TRACERS_MAX - 1; i++) {
        const int x = 32 + rand() % 448, z = 32 + rand() % 448;
        const float dx = (rand() % 200 - 100) / 12.5f, dy = (rand() % 100 - 70) / 25.0f,
                    dz = (rand() % 200 - 100) / 12.5f;
        tracer_add(i % 3, x + 0.5f, ground(x, z) + 1.5f, z + 0.5f, dx, dy, dz);
    }
}

void bench_tracers_update(benchmark::State& state) {
    if (!ensure_map(state))
        return;
    int live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill_tracers();
        live = tracers_count();
        state.ResumeTiming();
        tracers_update(STEP);
    }
    state.counters["tracers"] = live;
}
BENCHMARK(bench_tracers_update)->Unit(benchmark::kMillisecond);

// The burst that fills the ring: every tracer's hit test against the map.
void bench_tracers_add_full_ring(benchmark::State& state) {
    if (!ensure_map(state))
        return;
    for (auto _ : state)
        fill_tracers();
    state.counters["tracers"] = tracers_count();
}
BENCHMARK(bench_tracers_add_full_ring)->Unit(benchmark::kMillisecond);

} // namespace
