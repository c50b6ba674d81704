/*
 * Fixes the order in which the game's parts advance: in a fixed step input precedes player physics
 * and item use follows it, with grenades moving last.
 */
#include "app/simulation.h"

#include "game/controller.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "world/map_physics.h"

void simulation_fixed_step(float dt, float now) {
    controller_step(now);
    players_update(dt, 1);
    controller_use_items(now);
    weapon_players_update(now);
    grenades_update(dt);
}

void simulation_world_step(float dt) {
    players_update(dt, 0);
    tracers_update(dt);
    particles_update(dt);
    falling_blocks_update(dt);
}
