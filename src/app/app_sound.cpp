/*
 * Feeds the sound module from game state. Start-up initialises it, then registers callbacks that
 * look up a player's motion or play a debris sound. Each frame afterwards passes it a listener
 * filled from the camera.
 */
#include "app/app_sound.h"

#include "audio/sound.h"
#include "game/camera.h"
#include "game/player.h"
#include "world/map_physics.h"

namespace {

// The range test comes first so that a bad id never indexes players; on false both output arrays
// stay unwritten.
bool followed_player(int player_id, float position[3], float velocity[3]) {
    if (player_id < 0 || player_id >= PLAYERS_MAX || !players[player_id].connected)
        return false;
    const Player& p = players[player_id];
    position[0] = p.position.x;
    position[1] = p.position.y;
    position[2] = p.position.z;
    velocity[0] = p.velocity.x;
    velocity[1] = p.velocity.y;
    velocity[2] = p.velocity.z;
    return true;
}

void debris_arrived(const float pos[3]) { sound_create(nullptr, 0, &sound_debris, pos[0], pos[1], pos[2]); }

void debris_bounced(const float pos[3]) { sound_create(nullptr, 0, &sound_bounce, pos[0], pos[1], pos[2]); }

} // namespace

void app_sound_start(void) {
    sound_init();
    sound_set_hooks({followed_player});
    // The debris crumbling into particles is wired with the game's hooks.
    MapPhysicsHooks physics = map_physics_hooks;
    // Only these two members change in the copy, so a crumbled hook set before or after, by the
    // same copy-and-set, survives.
    physics.arrived = debris_arrived;
    physics.bounced = debris_bounced;
    map_physics_set_hooks(physics);
}

void app_sound_frame(void) {
    SoundListener listener;
    listener.position[0] = camera.x;
    listener.position[1] = camera.y;
    listener.position[2] = camera.z;
    listener.velocity[0] = camera.velocity_x;
    listener.velocity[1] = camera.velocity_y;
    listener.velocity[2] = camera.velocity_z;
    camera_direction(&listener.forward[0], &listener.forward[1], &listener.forward[2]);
    sound_update(&listener);
}
