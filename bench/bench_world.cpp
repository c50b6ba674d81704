// The world pass (fog and chunks, after the frame's clear and camera) at 1280 x 720 with
// greedy_meshing 0 and 1, measured in one run: each iteration meshes the whole map with 0 and draws
// the view, then meshes it with 1 and draws it again, so that the two settings share the machine's
// moods. The time shown is the pass with 1; "off_ms" and "on_ms" are the medians of the two,
// "ratio" the median of their ratios, "quads_off" and "quads_on" the meshes' sizes over the whole
// map (a triangle counts as a quad). The budget is a ratio of 0.35 on a map with large areas of one
// colour (Empty_Ocean, farmland). The software renderer's timings swing with its
// rasterizer threads; LP_NUM_THREADS=0 gives steadier single-thread figures. Needs an X display
// (Xvfb with LIBGL_ALWAYS_SOFTWARE=1). TW_BENCH_SCREENSHOT=prefix writes each view with both
// settings as PNG files.
//
// BM_WorldWithPlayers: the frame (clear, camera, world pass) on Border_Hallway at 1280 x 720 with
// and without 32 players in view, alternating which comes first; "ratio" is the median of the
// with/without ratios (budget 1.15), "without_ms" and "with_ms" the medians of the two frames,
// "draws" the model draw calls of the players' pass and "draws_per_player" the same per player,
// "allocations_with" and "allocations_without" the heap allocations of a frame of each kind after
// the first iteration (the driver's among them).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "support/player_scene.h"
#include "support/render_world.h"
#include "support/settings_edit.h"
#include "support/test_map_util.h"
#include "support/test_world_state.h"
#include "bench_alloc.h"
#include "bench_window.h"
#include "mapgen.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int FRAMES = 5; // drawn per setting and iteration; their median counts

struct View {
    const char* map; // a shared map, "default" for the generated one, "farmland" for the generated plains
    const char* name;
    float x, y, z, yaw, polar;
};

const View VIEWS[] = {
    {"Empty_Ocean.vxl", "standing", 256.0f, 3.0f, 256.0f, 0.8f, 1.75f},
    {"Empty_Ocean.vxl", "overview", 256.0f, 40.0f, 256.0f, 0.8f, 2.3f},
    {"Border_Hallway.vxl", "street", 256.0f, 62.0f, 256.0f, 2.5f, 2.0f},
    {"Border_Hallway.vxl", "hallway", 5.0f, 40.0f, 256.0f, 4.71225f, 1.9f},
    {"default", "standing", 256.0f, 20.0f, 180.0f, 0.0f, 1.75f},
    {"default", "overview", 256.0f, 60.0f, 256.0f, 0.8f, 2.2f},
    {"farmland", "standing", 100.0f, 7.5f, 100.0f, 0.6f, 1.7f},
    {"farmland", "overview", 200.0f, 40.0f, 120.0f, 0.8f, 2.2f},
};

GLFWwindow* window = nullptr;
std::string loaded_map;

std::vector<uint8_t> map_bytes(const char* map) {
    if (std::string(map) == "default")
        return test_map_read(std::string(TW_GAME_DIR) + "/maps/default.vxl");
    if (std::string(map) == "farmland") {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        std::vector<uint8_t> out;
        if (mapgen_generate_vxl(1, &bytes, &length, MAPGEN_FARMLAND))
            out.assign(bytes, bytes + length);
        free(bytes);
        return out;
    }
    return test_map_load(map);
}

bool ensure_map(benchmark::State& state, const char* map) {
    if (!window) {
        window = bench_window_open(state, WIDTH, HEIGHT, "bench world");
        if (!window)
            return false;
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        log_threshold_set(LOG_WARN);
        chunk_render_init();
        chunks_start();
    }
    if (loaded_map == map)
        return true;
    std::vector<uint8_t> bytes = map_bytes(map);
    if (bytes.empty() || !map_load_vxl(bytes.data(), bytes.size())) {
        state.SkipWithError((std::string(map) + " not loaded").c_str());
        return false;
    }
    loaded_map = map;
    return true;
}

bool mesh_with(int greedy) {
    test_settings_set(&Settings::greedy_meshing, greedy);
    return render_world_rebuild();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The world pass alone: the clear and the camera before it are finished first.
double pass_median(void) {
    std::vector<double> passes;
    for (int i = 0; i < FRAMES; i++) {
        render_world_begin(WIDTH, HEIGHT);
        glFinish();
        const auto t0 = std::chrono::steady_clock::now();
        render_world_pass();
        glFinish();
        passes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return median(passes);
}

double mesh_quads(void) {
    double vertices = 0;
    for (const RenderChunk& c : render_chunks)
        vertices += c.batch_created ? c.batch.size : 0;
    return vertices / 4;
}

void save_view(const View& v, int greedy) {
    const char* prefix = getenv("TW_BENCH_SCREENSHOT");
    if (!prefix)
        return;
    render_world_frame(WIDTH, HEIGHT);
    std::vector<uint8_t> px(static_cast<size_t>(WIDTH) * HEIGHT * 4), flipped(px.size());
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    const size_t row = static_cast<size_t>(WIDTH) * 4;
    for (int y = 0; y < HEIGHT; y++)
        std::copy_n(&px[static_cast<size_t>(HEIGHT - 1 - y) * row], row, &flipped[static_cast<size_t>(y) * row]);
    const std::string path = std::string(prefix) + "_" + loaded_map + "_" + v.name + "_greedy" + std::to_string(greedy) + ".png";
    lodepng::encode(path, flipped, WIDTH, HEIGHT);
}

void BM_WorldPass(benchmark::State& state) {
    const View& v = VIEWS[state.range(0)];
    if (!ensure_map(state, v.map))
        return;
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(0);
    camera_set_position(v.x, v.y, v.z);
    camera_set_angles(v.yaw, v.polar);
    std::vector<double> off, on, ratios;
    double quads[2] = {0, 0};
    bool first = true;
    for (auto _ : state) {
        double ms[2];
        for (int greedy = 0; greedy < 2; greedy++) {
            if (!mesh_with(greedy)) {
                state.SkipWithError("rebuild timed out");
                return;
            }
            ms[greedy] = pass_median() * 1000.0;
            quads[greedy] = mesh_quads();
            if (first)
                save_view(v, greedy);
        }
        first = false;
        off.push_back(ms[0]);
        on.push_back(ms[1]);
        ratios.push_back(ms[1] / ms[0]);
        state.SetIterationTime(ms[1] / 1000.0);
    }
    state.counters["off_ms"] = median(off);
    state.counters["on_ms"] = median(on);
    state.counters["ratio"] = median(ratios);
    state.counters["quads_off"] = quads[0];
    state.counters["quads_on"] = quads[1];
    state.counters["chunks"] = chunks_draw_stats().drawn;
    state.SetLabel(loaded_map + " " + v.name);
    test_settings_set(&Settings::greedy_meshing, 0);
}
BENCHMARK(BM_WorldPass)->DenseRange(0, static_cast<int>(std::size(VIEWS)) - 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

constexpr int CROWD = 32;

// The game's models, and the two teams the players are drawn in.
bool ensure_models(benchmark::State& state) {
    static bool loaded = false;
    if (loaded)
        return true;
    if (chdir(TW_GAME_DIR) != 0) {
        state.SkipWithError("no runnable directory");
        return false;
    }
    kv6_init();
    font_init();
    kv6_build_all();
    const uint8_t blue[3] = {40, 80, 200}, green[3] = {40, 160, 60};
    world_state_test::deliver(world_state_test::teams(blue, green, "Blue", "Green"));
    loaded = true;
    return true;
}

int players_in_view(void) {
    int n = 0;
    for (const Player& p : players)
        n += p.connected && frustum_box_test(p.position.x, p.position.y, p.position.z, 1.0f, 2.0f) != 0;
    return n;
}

// One frame, finished by the driver, with or without the players' pass.
double frame_seconds(bool with_players, uint64_t* draws) {
    const uint64_t before = kv6_draw_count();
    const auto t0 = std::chrono::steady_clock::now();
    render_world_begin(WIDTH, HEIGHT);
    render_world_pass(true, true, with_players ? players_render : nullptr);
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (with_players)
        *draws = kv6_draw_count() - before;
    return seconds;
}

void BM_WorldWithPlayers(benchmark::State& state) {
    // 0 every player's parts in one batch, 1 each part drawn on its own.
    const bool batched = state.range(0) == 0;
    if (!ensure_map(state, "Border_Hallway.vxl") || !ensure_models(state))
        return;
    kv6_set_batching(batched);
    if (!mesh_with(1)) {
        state.SkipWithError("rebuild timed out");
        return;
    }
    // Over the open ground of Border_Hallway, looking down at the players; first person without a
    // local player, so no name tags.
    const float cx = 256.0f, cz = 150.0f, yaw = 0.0f;
    players_reset();
    player_set_local_id(255);
    const int placed = player_scene::crowd(cx, cz, yaw, CROWD, static_cast<float>(window_time()));
    camera_set_mode(CAMERA_FIRST_PERSON);
    camera_set_follow(0);
    camera_set_position(cx, static_cast<float>(player_scene::ground(256, 150)) + 7.0f, cz);
    camera_set_angles(yaw, 1.9f);
    render_world_begin(WIDTH, HEIGHT);
    const int in_view = players_in_view();
    std::vector<double> without, with, ratios;
    uint64_t draws = 0;
    bool players_first = false;
    long allocations[2] = {0, 0}, counted_frames[2] = {0, 0};
    for (auto _ : state) {
        std::vector<double> ms[2];
        for (int i = 0; i < 2 * FRAMES; i++) {
            const bool with_players = (i % 2 == 0) == players_first;
            const bool counted = !with.empty();
            bench_allocations_count(counted);
            ms[with_players].push_back(frame_seconds(with_players, &draws) * 1000.0);
            bench_allocations_count(false);
            allocations[with_players] += counted ? bench_allocations_counted() : 0;
            counted_frames[with_players] += counted;
        }
        players_first = !players_first;
        without.push_back(median(ms[0]));
        with.push_back(median(ms[1]));
        ratios.push_back(with.back() / without.back());
        state.SetIterationTime(with.back() / 1000.0);
    }
    state.counters["players"] = placed;
    state.counters["in_view"] = in_view;
    state.counters["without_ms"] = median(without);
    state.counters["with_ms"] = median(with);
    state.counters["ratio"] = median(ratios);
    state.counters["draws"] = static_cast<double>(draws);
    state.counters["draws_per_player"] = in_view ? static_cast<double>(draws) / in_view : 0.0;
    for (int w = 0; w < 2; w++)
        state.counters[w ? "allocations_with" : "allocations_without"] =
            counted_frames[w] ? static_cast<double>(allocations[w]) / static_cast<double>(counted_frames[w]) : 0.0;
    state.SetLabel(batched ? "one batch" : "a draw per part");
    players_reset();
    kv6_set_batching(true);
}
BENCHMARK(BM_WorldWithPlayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace
