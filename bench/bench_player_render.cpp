// What 32 players in view cost on top of the world at 800 x 600: each iteration draws the world
// pass of a real map alone, then again with the players' pass drawn into it as the frame does, and
// counts the difference (the time shown; world_ms and with_players_ms are the two frames). The
// budget is 4 ms; the third style (the cube style drawn a quad per face, as where shaders do not
// run) is there to compare. "draws_per_player" counts the model
// batches drawn. Needs an X display (Xvfb with LIBGL_ALWAYS_SOFTWARE=1).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "support/player_scene.h"
#include "support/render_world.h"
#include "support/settings_edit.h"
#include "support/test_map_util.h"
#include "support/test_world_state.h"
#include "bench_window.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int PLAYER_COUNT = 32;

GLFWwindow* window = nullptr;

bool ensure_world(benchmark::State& state) {
    if (window)
        return true;
    window = bench_window_open(state, WIDTH, HEIGHT, "bench players");
    if (!window)
        return false;
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    log_threshold_set(LOG_WARN);
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    if (bytes.empty() || !map_load_vxl(bytes.data(), bytes.size())) {
        state.SkipWithError("Border_Hallway.vxl not loaded");
        return false;
    }
    if (chdir(TW_GAME_DIR) != 0) {
        state.SkipWithError("no runnable directory");
        return false;
    }
    kv6_init();
    font_init();
    chunk_render_init();
    chunks_start();
    if (!render_world_rebuild()) {
        state.SkipWithError("rebuild timed out");
        return false;
    }
    const uint8_t blue[3] = {40, 80, 200}, green[3] = {40, 160, 60};
    world_state_test::deliver(world_state_test::teams(blue, green, "Blue", "Green"));
    return true;
}

int place_players(float cx, float cz, float yaw) {
    players_reset();
    player_set_local_id(255);
    return player_scene::crowd(cx, cz, yaw, PLAYER_COUNT, static_cast<float>(window_time()));
}

void BM_PlayersOnTheWorld(benchmark::State& state) {
    // 0 the cube style, 1 the points, 2 the cube style with one quad per face.
    const int style = static_cast<int>(state.range(0));
    const int points = style == 1;
    if (!ensure_world(state))
        return;
    test_settings_set(&Settings::point_models, points);
    kv6_set_merged_faces(style != 2);
    kv6_rebuild_all();
    // Over the open ground of Border_Hallway, looking down at the players.
    const float cx = 256.0f, cy = 0.0f, cz = 150.0f, yaw = 0.0f;
    (void)cy;
    const int placed = place_players(cx, cz, yaw);
    const int top = player_scene::ground(static_cast<int>(cx), static_cast<int>(cz));
    camera_set_mode(CAMERA_FIRST_PERSON); // no name tags: the local player is nobody here
    camera_set_follow(0);
    camera_set_position(cx, static_cast<float>(top) + 7.0f, cz);
    camera_set_angles(yaw, 1.9f);
    int in_view = 0;
    uint64_t draws = 0;
    double world_seconds = 0.0, both_seconds = 0.0;
    for (auto _ : state) {
        // The world alone, then the same frame with the players drawn into it as the frame does.
        const auto w0 = std::chrono::steady_clock::now();
        render_world_frame(WIDTH, HEIGHT, true, false);
        glFinish();
        const auto w1 = std::chrono::steady_clock::now();
        render_world_frame(WIDTH, HEIGHT, true, false);
        const uint64_t before = kv6_draw_count();
        players_render();
        glFinish();
        const auto w2 = std::chrono::steady_clock::now();
        draws = kv6_draw_count() - before;
        const double world = std::chrono::duration<double>(w1 - w0).count();
        const double both = std::chrono::duration<double>(w2 - w1).count();
        world_seconds += world;
        both_seconds += both;
        state.SetIterationTime(std::max(0.0, both - world));
    }
    for (int i = 0; i < PLAYERS_MAX; i++)
        in_view += players[i].connected &&
                   frustum_box_test(players[i].position.x, players[i].position.y, players[i].position.z, 1.0f, 2.0f) != 0;
    state.counters["players"] = placed;
    state.counters["in_view"] = in_view;
    state.counters["draws_per_player"] = in_view ? static_cast<double>(draws) / in_view : 0.0;
    state.counters["world_ms"] = world_seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["with_players_ms"] = both_seconds * 1000.0 / static_cast<double>(state.iterations());
    state.SetLabel(points ? "points" : style == 2 ? "cubes, a quad per face" : "cubes");
    if (getenv("TW_BENCH_SCREENSHOT")) {
        render_world_frame(WIDTH, HEIGHT, true, false);
        players_render();
        std::vector<uint8_t> px(WIDTH * HEIGHT * 3);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        std::string path = std::string(getenv("TW_BENCH_SCREENSHOT")) + (points ? "_points.ppm" : style == 2 ? "_faces.ppm" : "_cubes.ppm");
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
            for (int y = HEIGHT - 1; y >= 0; y--)
                fwrite(&px[static_cast<size_t>(y) * WIDTH * 3], 1, WIDTH * 3, f);
            fclose(f);
        }
    }
    kv6_set_merged_faces(true);
}
BENCHMARK(BM_PlayersOnTheWorld)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(150);

} // namespace
