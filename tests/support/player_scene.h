#pragma once
// Shared by the player drawing tests and benchmark: the game's own models loaded in a temporary
// working directory, a clock that stands still, and players put in place by hand.
#include <filesystem>

#include "game/body.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "render/kv6.h"
#include "render/player_render.h"

namespace player_scene {

inline double held_time = 100.0;
inline double held_clock(void) { return held_time; }

// Links the data folders of the runnable directory into the current directory and loads the
// models from there.
inline void load_models(void) {
    namespace fs = std::filesystem;
    for (const char* folder : {"kv6", "fonts"})
        if (!fs::exists(folder))
            fs::create_directory_symlink(fs::path(TW_GAME_DIR) / folder, folder);
    kv6_init();
}

// A scene with no player in it, the clock held and the camera in that mode on player 0, the local
// one; a fixture's SetUp begins it and its TearDown ends it.
inline void begin(int camera_mode) {
    load_models();
    held_time = 100.0;
    body_set_clock(held_clock);
    players_reset();
    player_set_local_id(0);
    camera_set_mode(camera_mode);
    camera_set_follow(0);
}
inline void end(void) {
    body_set_clock(nullptr);
    players_reset();
}

// A connected, living player of the team with his eye at (x, y, z), looking and facing along
// (dx, dy, dz), holding the gun, still. The local player has the full inventory of a spawn, so the
// first-person camera's switch away from an empty tool leaves the gun in his hands.
inline Player& join(int id, uint8_t team, float x, float y, float z, PlayerVec3 facing = {1, 0, 0}) {
    Player& p = players[id];
    player_reset(&p);
    p.connected = 1;
    p.alive = 1;
    p.team = team;
    p.weapon = WEAPON_RIFLE;
    p.position = {x, y, z};
    p.eye = p.position;
    p.orientation = facing;
    p.orientation_smooth = facing;
    p.stride_time = static_cast<float>(held_time);
    // Long since the last switch: the item is up.
    p.item_lowered_time = p.item_raise_time = p.tool_use_time = static_cast<float>(held_time) - 10.0f;
    snprintf(p.name, sizeof p.name, "Player%d", id);
    if (id == local_player_id)
        inventory_refill();
    return p;
}

// Crouches the way the first-person camera does: the body drops 0.9 before the bit is set.
inline void crouch(Player& p) {
    p.position.y -= 0.9f;
    p.eye.y -= 0.9f;
    p.keys |= PLAYER_KEY_CROUCH;
}

} // namespace player_scene
