#pragma once
// Shared by the tests of the effects (particles, grenades, tracers): the real map with blocks the
// test places (removed again afterwards), a clock that moves only when the test moves it, and the
// trace lines the effects log, to see which sounds they asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/inventory.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "world/map.h"
#include "world/map_physics.h"

// Readings are rounded to single precision as the window clock rounds them.
inline double effects_test_time = 0.0;
inline double effects_test_clock(void) { return static_cast<double>(static_cast<float>(effects_test_time)); }

// One fixed simulation step, as the main loop passes it.
constexpr float EFFECTS_STEP = 0.016666668f;

// The tools and the inventory afresh at t0 on the test clock, and the local player (id 0) in the
// game: alive in the first team with the rifle, holding held_item steady (nothing raising, no pause).
inline Player& effects_hand_ready(double t0, uint8_t held_item) {
    effects_test_time = t0;
    tool_set_clock(effects_test_clock);
    inventory_init();
    tool_reset();
    player_set_local_id(0);
    Player& p = players[local_player_id];
    player_reset(&p);
    p.connected = 1;
    p.alive = 1;
    p.team = 0;
    p.weapon = WEAPON_RIFLE;
    p.held_item = held_item;
    p.item_raising = 0;
    p.tool_use_time = p.item_lowered_time = p.item_raise_time = 0.0f;
    return p;
}

class EffectsWorld : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }

    void SetUp() override {
        effects_test_time = 0.0;
        effects_set_clock(effects_test_clock);
        particle_init();
        tracer_init();
        grenade_init();
        players_reset();
    }

    void TearDown() override {
        // Last first: a block set twice gets back what it held before the first time.
        for (auto b = placed.rbegin(); b != placed.rend(); ++b)
            map_set(b->x, b->y, b->z, b->color);
        placed.clear();
        effects_set_clock(nullptr);
        stop_log();
    }

    // Sets a block (game coordinates, game colour or MAP_COLOR_AIR); TearDown puts back what was there.
    void put(int x, int y, int z, uint32_t color) {
        uint32_t was = map_isair(x, y, z) ? MAP_COLOR_AIR : map_get(x, y, z);
        placed.push_back({x, y, z, was});
        map_set(x, y, z, color);
    }
    void fill(int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color) {
        for (int x = x0; x <= x1; x++)
            for (int y = y0; y <= y1; y++)
                for (int z = z0; z <= z1; z++)
                    put(x, y, z, color);
    }

    // From here on every line from TRACE up goes to a file of the test's own as well.
    void start_log() {
        log_file = tmpfile();
        ASSERT_NE(log_file, nullptr);
        log_threshold_set(LOG_TRACE);
        log_file_set(log_file);
    }
    void stop_log() {
        if (!log_file)
            return;
        log_file_set(nullptr);
        log_threshold_set(LOG_INFO);
        fclose(log_file);
        log_file = nullptr;
    }
    // The lines logged since start_log that contain text.
    std::vector<std::string> logged(const std::string& text) {
        std::vector<std::string> lines;
        log_flush();
        rewind(log_file);
        char buffer[512];
        while (fgets(buffer, sizeof buffer, log_file))
            if (std::string(buffer).find(text) != std::string::npos)
                lines.push_back(buffer);
        fseek(log_file, 0, SEEK_END);
        return lines;
    }

  private:
    struct Placed {
        int x, y, z;
        uint32_t color;
    };
    std::vector<Placed> placed;
    FILE* log_file = nullptr;
};
