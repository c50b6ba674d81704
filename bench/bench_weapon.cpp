// One shotgun shot of the local player on the real map Border_Hallway with 32 other players in
// range: scattered around him within the gun's reach (scene 0), or all of them in a fan ahead, in
// the cone around the aim where every pellet looks at their bodies (scene 1, the worst case):
// eight pellets, each with its spread, its hit test against the map and the bodies, its packets
// (no session: they go nowhere), its effects and its tracer, which tests its hit once more. Then the
// recoil, the sound (no device: silent) and the case. The clocks are held still; each iteration
// starts from the same state.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/lcg.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/inventory.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "support/test_map_util.h"
#include "world/map.h"

namespace {

constexpr int SHOOTER = 0;
constexpr int TARGETS = 32;

double held_clock(void) { return 100.0; }

float ground(int x, int z) {
    int y = 63;
    while (y > 0 && map_isair(x, y, z))
        y--;
    return static_cast<float>(y + 1);
}

bool setup(benchmark::State& state) {
    static bool ready = false;
    if (ready)
        return true;
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    if (bytes.empty() || !map_load_vxl(bytes.data(), bytes.size())) {
        state.SkipWithError("Border_Hallway.vxl not loaded");
        return false;
    }
    if (chdir(TW_GAME_DIR) != 0) {
        state.SkipWithError("no game folder");
        return false;
    }
    kv6_init();
    ready = true;
    return true;
}

// The shooter in the middle of the map looking along +x; the others anywhere within 120 blocks
// (scene 0) or in a fan ahead of him, within 40 blocks and 30 degrees of the aim (scene 1), facing
// him.
void place_players(int scene) {
    players_reset();
    player_set_local_id(SHOOTER);
    const float sx = 256.5f, sz = 256.5f;
    Player& me = players[SHOOTER];
    me.connected = me.alive = 1;
    me.team = 0;
    me.weapon = WEAPON_SHOTGUN;
    me.held_item = TOOL_GUN;
    me.eye = me.position = {sx, ground(256, 256), sz};
    me.orientation = me.orientation_smooth = {1.0f, 0.0f, 0.0f};
    me.buttons = PLAYER_BUTTON_PRIMARY;
    srand(11);
    for (int i = 0; i < TARGETS; i++) {
        Player& p = players[1 + i];
        const float distance = 4.0f + static_cast<float>(rand() % (scene == 0 ? 116 : 36));
        const float degrees = scene == 0 ? static_cast<float>(rand() % 360) : static_cast<float>(rand() % 61) - 30.0f;
        const float angle = degrees * 3.14159265f / 180.0f;
        const float x = sx + distance * std::cos(angle), z = sz + distance * std::sin(angle);
        p.connected = p.alive = 1;
        p.team = 1;
        p.held_item = TOOL_GUN;
        p.eye = p.position = {x, ground(static_cast<int>(x), static_cast<int>(z)), z};
        p.orientation = p.orientation_smooth = {-1.0f, 0.0f, 0.0f};
    }
}

void bench_shotgun_shot_32_players(benchmark::State& state) {
    if (!setup(state))
        return;
    effects_set_clock(held_clock);
    tool_set_clock(held_clock);
    body_set_clock(held_clock);
    place_players(static_cast<int>(state.range(0)));
    inventory_init();
    weapon_reset();
    camera_set_mode(CAMERA_FIRST_PERSON);
    int tracers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        particle_init();
        tracer_init();
        lcg_set_seed(1);
        camera_set_angles(1.5707964f, 1.5707964f);
        state.ResumeTiming();
        weapon_fire(static_cast<float>(held_clock()));
        state.PauseTiming();
        tracers = tracers_count();
        state.ResumeTiming();
    }
    state.counters["tracers"] = tracers;
    effects_set_clock(nullptr);
    tool_set_clock(nullptr);
    body_set_clock(nullptr);
}
BENCHMARK(bench_shotgun_shot_32_players)->Arg(0)->Arg(1)->ArgName("scene")->Unit(benchmark::kMillisecond);

} // namespace
