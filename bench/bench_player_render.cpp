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

// The top of the highest solid block of a column, or -1.
int ground(int x, int z) {
    for (int y = 63; y >= 0; y--)
        if (!map_isair(x, y, z))
            return y + 1;
    return -1;
}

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

// Four rows of eight players standing on the ground 12 to 27 blocks ahead of the camera, facing
// it, in both teams, walking, some crouched or sprinting, with every held item.
int place_players(float cx, float cz, float yaw) {
    players_reset();
    player_set_local_id(255);
    const float fx = std::sin(yaw), fz = std::cos(yaw);
    const float sx = fz, sz = -fx;
    const float now = static_cast<float>(window_time());
    int placed = 0;
    for (int i = 0; i < PLAYER_COUNT; i++) {
        const float ahead = 12.0f + 5.0f * static_cast<float>(i / 8);
        const float side = (static_cast<float>(i % 8) - 3.5f) * 1.8f;
        const float x = cx + fx * ahead + sx * side, z = cz + fz * ahead + sz * side;
        const int top = ground(static_cast<int>(x), static_cast<int>(z));
        if (top < 0)
            continue;
        Player& p = players[i];
        player_reset(&p);
        p.connected = p.alive = 1;
        p.team = static_cast<uint8_t>(i & 1);
        p.weapon = static_cast<uint8_t>(i % 3);
        p.held_item = static_cast<uint8_t>(i % 4);
        p.position = p.eye = {x, static_cast<float>(top) + 1.25f, z};
        p.orientation = p.orientation_smooth = {-fx, 0.0f, -fz};
        p.velocity = {0.05f * sx, 0.0f, 0.05f * sz};
        p.keys = static_cast<uint8_t>(PLAYER_KEY_FORWARD | (i % 5 == 0 ? PLAYER_KEY_CROUCH : 0) |
                                      (i % 7 == 0 ? PLAYER_KEY_SPRINT : 0));
        p.stride_time = now;
        p.item_lowered_time = p.tool_use_time = now - 10.0f;
        snprintf(p.name, sizeof p.name, "Bot%d", i);
        placed++;
    }
    return placed;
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
    const int top = ground(static_cast<int>(cx), static_cast<int>(cz));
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
