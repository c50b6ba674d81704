// The in-game screen's 2-D pass at 800 x 600 in a busy moment: the scoreboard held open with 32
// players, both chat lists full (the kill feed shows, the chat waits under the scoreboard), the
// minimap with teammates, tracers and objectives, health and ammunition; every text outlined.
// Needs an X display (run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/config.h"
#include "base/matrix.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/tracer.h"
#include "net/network.h"
#include "render/font.h"
#include "render/gl_helpers.h"
#include "render/texture.h"
#include "support/settings_edit.h"
#include "ui/chat_input.h"
#include "ui/hud_ingame_draw.h"
#include "world/map.h"
#include "bench_window.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int SCOREBOARD_PLAYERS = 32;
constexpr double HELD_TIME = 100.0;

GLFWwindow* window = nullptr;

void deliver(int id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> packet(payload.size() + 1);
    packet[0] = uint8_t(id);
    std::copy(payload.begin(), payload.end(), packet.begin() + 1);
    network_dispatch(packet.data(), int(packet.size()));
}

// The game's images and fonts from the runnable directory, in a directory of the benchmark's own.
bool enter_game_data() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/tw-bench-hud-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    for (const char* folder : {"png", "fonts"})
        fs::create_directory_symlink(fs::path(TW_GAME_DIR) / folder, fs::path(pattern) / folder);
    fs::current_path(pattern);
    return true;
}

void busy_game() {
    network_map_init();
    network_state_init();
    event_handlers_init();
    // A map start and a world state, as the server sends them.
    deliver(PACKET_MAP_START, {0, 0, 0, 0});
    PacketStateData s{};
    s.team_1_blue = 255;
    s.team_2_green = 255;
    snprintf(s.team_1_name, sizeof s.team_1_name, "%s", "Blue");
    snprintf(s.team_2_name, sizeof s.team_2_name, "%s", "Green");
    s.ctf.capture_limit = 10;
    s.ctf.team_1_base_x = 200, s.ctf.team_1_base_y = 220;
    s.ctf.team_2_base_x = 300, s.ctf.team_2_base_y = 220;
    s.ctf.team_1_intel_x = 210, s.ctf.team_1_intel_y = 230;
    s.ctf.team_2_intel_x = 290, s.ctf.team_2_intel_y = 230;
    std::vector<uint8_t> payload(PACKET_MAX_PAYLOAD);
    payload.resize(size_t(write_PacketStateData(&s, payload.data(), int(payload.size()))));
    deliver(PACKET_STATE_DATA, payload);

    players_reset();
    player_set_local_id(0);
    for (int id = 0; id < SCOREBOARD_PLAYERS; id++) {
        Player& p = players[id];
        snprintf(p.name, sizeof p.name, "Player_%02d_long", id);
        p.connected = p.alive = 1;
        p.team = uint8_t(id % 2);
        p.score = (id * 7) % 23;
        p.position = {230.0f + float(id % 8) * 5, 40, 230.0f + float(id / 8) * 5};
        p.orientation = {1, 0, 0};
    }
    players[0].held_item = TOOL_GUN;
    inventory_refill();
    camera_set_mode(CAMERA_FIRST_PERSON);
    camera_set_position(250, 41, 240);
    tracer_init();
    for (int i = 0; i < 20; i++)
        tracer_add(0, 250, 41, 240, float(i % 5) - 2, 0, 1);

    glfwSetTime(HELD_TIME);
    char line[CHAT_TEXT_SIZE];
    for (int i = 0; i < CHAT_SLOTS; i++) {
        snprintf(line, sizeof line, "Player_%02d_long: a chat line of a usual length, number %d", i, i);
        chat_add(CHAT_LIST_CHAT, 0xFFFFFF, line);
        snprintf(line, sizeof line, "Player_%02d_long killed Player_%02d_long (Rifle)", i, i + 1);
        chat_add(CHAT_LIST_KILLS, 0x0000FF, line);
    }
    config_key_clear_states();
    config_key_event(ACTION_VIEW_SCORE, ACTION_PRESS); // held: the scoreboard is open

    // A painted minimap, one colour per block column.
    std::vector<uint8_t> minimap(size_t(map_size_x) * map_size_z * 4);
    for (size_t i = 0; i < minimap.size(); i += 4) {
        minimap[i] = uint8_t(i / 4 % 251);
        minimap[i + 1] = uint8_t(i / 4 / 512 % 241);
        minimap[i + 2] = 90;
        minimap[i + 3] = 255;
    }
    texture_write_region(&texture_minimap, 0, 0, map_size_x, map_size_z, minimap.data());
}

bool ensure_hud(benchmark::State& state) {
    if (window) {
        glfwMakeContextCurrent(window);
        return true;
    }
    window = bench_window_open(state, WIDTH, HEIGHT, "bench hud");
    if (!window)
        return false;
    if (!enter_game_data()) {
        state.SkipWithError("no game data");
        return false;
    }
    texture_init();
    font_init();
    busy_game();
    return true;
}

// The 2-D pass as the frame runs it, over whatever the last one left (the frame clears before its
// world pass, which is not measured here).
void draw_2d() {
    glDisable(GL_DEPTH_TEST);
    matrix_load_2d(WIDTH, HEIGHT);
    hud_ingame_render_2D(nullptr, WIDTH / 800.0f, HEIGHT / 600.0f);
}

// A frame that draws next to nothing: one small quad, then the driver's finish.
void draw_floor() {
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
}

// Each iteration finishes a frame that draws next to nothing, then one with the 2-D pass; the time
// shown is the difference, what the pass costs a frame (pass_ms and floor_ms are the two). The clock
// stands still so nothing expires.
void BM_HudIngame2D(benchmark::State& state) {
    if (!ensure_hud(state))
        return;
    draw_2d(); // the fonts' atlases are baked on first use
    glFinish();
    const uint64_t points_before = font_points_drawn;
    bench_on_top(state, draw_floor, [] {
        glfwSetTime(HELD_TIME);
        draw_2d();
    }, "floor_ms", "pass_ms");
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["glyph_points"] = static_cast<double>(font_points_drawn - points_before) / n;
    state.SetLabel("32-row scoreboard, full chat lists, minimap, 800 x 600");
}
BENCHMARK(BM_HudIngame2D)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

// The reference beside it: one small quad and the same finish, what the driver costs a pass that
// draws next to nothing.
void BM_HudFinishOnly(benchmark::State& state) {
    if (!ensure_hud(state))
        return;
    for (auto _ : state) {
        draw_floor();
        glFinish();
    }
    state.SetLabel("one quad, then the driver's finish");
}
BENCHMARK(BM_HudFinishOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();


} // namespace
