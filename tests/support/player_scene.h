#pragma once
// Shared by the player drawing tests and benchmark: the game's own models loaded in a temporary
// working directory, a clock that stands still, and players put in place by hand.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/config.h"
#include "base/matrix.h"
#include "game/body.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "world/map.h"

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

// The camera at (x, y, z) looking along yaw and polar in a window of width x height, set up as the
// frame sets it for a camera that looks along its own direction (whatever the mode would make of
// it).
inline void view(float x, float y, float z, float yaw, float polar, int width, int height) {
    camera_set_position(x, y, z);
    camera_set_angles(yaw, polar);
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(camera_fov(), float(width) / float(height), 0.1f, settings.render_distance + 64.0f);
    matrix_send_projection();
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_look_at(x, y, z, x + dx, y + dy, z + dz, 0, 1, 0);
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_send_modelview();
    const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
    frustum_update();
}

// The top of the highest solid block of a column, or -1.
inline int ground(int x, int z) {
    for (int y = 63; y >= 0; y--)
        if (!map_isair(x, y, z))
            return y + 1;
    return -1;
}

// Up to count players (ids 0 on) in rows of eight standing on the ground 12 to 27 blocks ahead of
// a camera at (cx, cz) looking along yaw, facing it, in both teams, walking, some crouched or
// sprinting, with every held item and every gun; the fifth row and beyond stand further on. now is
// the animation's time. The number placed (a column without ground gets nobody).
inline int crowd(float cx, float cz, float yaw, int count, float now) {
    const float fx = std::sin(yaw), fz = std::cos(yaw);
    const float sx = fz, sz = -fx;
    int placed = 0;
    for (int i = 0; i < count; i++) {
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

} // namespace player_scene
