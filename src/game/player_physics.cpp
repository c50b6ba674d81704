// Player movement. The client predicts what the server computes, so every step below is done in the
// server's frame (Z down), in single precision and in the server's order of operations; this file is
// compiled without floating-point contraction so no two of these operations are fused.
#include "game/player.h"

#include <math.h>

#include <cstdlib>

#include "audio/sound.h"
#include "base/log.h"
#include "game/box.h"
#include "game/camera.h"
#include "platform/window.h"
#include "world/map.h"


namespace {

double (*player_clock)(void) = nullptr;

// The server frame: X and Y span the map, Z grows downwards from the top layer 0.
constexpr float SERVER_EXTENT = 512.0f; // X and Y
constexpr float SERVER_DEPTH = 64.0f;   // Z at and below which everything is solid
constexpr float SERVER_BOTTOM = 63.0f;  // the bottom layer; also the frame flip of positions
constexpr int SERVER_BOTTOM_LAYER = 63;
// A point in the bottom layer tests the layer above it: the bottom is water a body sinks into.
constexpr int SERVER_WATER_FLOOR_LAYER = 62;

// Velocities are in blocks per 1/32 s.
constexpr float VELOCITY_SCALE = 32.0f;

constexpr float BODY_HALF_WIDTH = 0.45f;
// Z is the eye level; these are offsets of the clip tests below it.
constexpr float STAND_CENTRE = 0.9f;  // from Z to the middle of a standing body
constexpr float STAND_HALF = 1.35f;   // from that middle to the feet
constexpr float CROUCH_CENTRE = 0.45f;
constexpr float CROUCH_HALF = 0.9f;
constexpr float STAND_FEET = 2.25f;   // feet of a standing body below Z
constexpr float STAND_HEAD = -1.35f;  // head room a body rising from a crouch needs
constexpr float CROUCH_RISE = 0.9f;
constexpr float CROUCH_DROP = 0.9f;   // a crouch begun on the ground lowers the body at once (client y)

// The levels of the wall test run from the feet up to the head in steps of 0.9; those of the climb
// test from just above the step up to a head one block higher.
constexpr float LEVEL_STEP = 0.9f;
constexpr float WALL_TOP = -1.36f;
constexpr float CLIMB_FIRST = 0.35f;
constexpr float CLIMB_TOP = -2.36f;
constexpr float CLIMB_RISE = 1.0f;
constexpr float CLIMB_HEAD = -1.35f;
constexpr float CLIMB_LOOK_LIMIT = 0.5f; // looking further down than this (Z of the view) prevents a climb
constexpr float CLIMB_SMOOTH_SECONDS = 0.25f;
constexpr float CLIMB_SMOOTH_RATE = 4.0f;

constexpr float JUMP_VELOCITY = -0.36f;
constexpr float ACCEL_AIRBORNE = 0.1f;
constexpr float ACCEL_CROUCH = 0.3f;
constexpr float ACCEL_SLOW = 0.5f; // aiming the gun or sneaking
constexpr float ACCEL_SPRINT = 1.3f;
constexpr float DIAGONAL = 0.70710677f;
constexpr float FRICTION_WATER = 6.0f;
constexpr float FRICTION_GROUND = 4.0f;
constexpr float WATER_LEVEL = 61.0f; // a body resting deeper than this wades
constexpr float LANDING_SPEED = 0.24f;
constexpr float HURT_SPEED = 0.58f;

constexpr float FOOTSTEP_INTERVAL = 0.5f;
constexpr float FOOTSTEP_INTERVAL_SPRINT = 0.3846154f;
constexpr float FOOTSTEP_MIN_SPEED_SQUARED = 0.015625f;

constexpr float BODY_BOX_WIDTH = 0.7f;
constexpr float BODY_BOX_HEIGHT = 0.15f;
constexpr float BODY_BOUNCE = 0.36f;

constexpr float SMOOTH_RATE = 60.0f;
constexpr float SMOOTH_KEEP = 0.9f;
constexpr float SMOOTH_TAKE = 0.1f;

constexpr uint8_t MOVE_KEYS = PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT;

constexpr const char* SOUND_JUMP = "wav/jump.wav";
constexpr const char* SOUND_WATER_JUMP = "wav/waterjump.wav";
constexpr const char* SOUND_LAND = "wav/land.wav";
constexpr const char* SOUND_WATER_LAND = "wav/waterland.wav";
constexpr const char* SOUND_FALL_HURT = "wav/fallhurt.wav";
constexpr int FOOTSTEP_SOUND_COUNT = 4;
constexpr const char* SOUND_FOOTSTEP[FOOTSTEP_SOUND_COUNT] = {"wav/footstep1.wav", "wav/footstep2.wav",
                                                             "wav/footstep3.wav", "wav/footstep4.wav"};
constexpr const char* SOUND_WADE[FOOTSTEP_SOUND_COUNT] = {"wav/wade1.wav", "wav/wade2.wav", "wav/wade3.wav",
                                                         "wav/wade4.wav"};

float clock_now(void) { return static_cast<float>(player_clock ? player_clock() : window_time()); }

bool has(const Player* p, uint8_t key) { return (p->keys & key) != 0; }

PlayerVec3 position_to_server(PlayerVec3 v) { return {v.x, v.z, SERVER_BOTTOM - v.y}; }
PlayerVec3 position_to_client(PlayerVec3 v) { return {v.x, SERVER_BOTTOM - v.z, v.y}; }
PlayerVec3 direction_to_server(PlayerVec3 v) { return {v.x, v.z, -v.y}; }
PlayerVec3 direction_to_client(PlayerVec3 v) { return {v.x, -v.z, v.y}; }

// The server-frame position of a record. Converting y back is not exact for every value, so the Z
// the last step ended with is taken while y is still what it was turned into.
PlayerVec3 server_position(const Player* p) {
    PlayerVec3 at = position_to_server(p->position);
    if (position_to_client({0.0f, 0.0f, p->physics_z}).y == p->position.y)
        at.z = p->physics_z;
    return at;
}

void record_to_server(Player* p) {
    p->position = server_position(p);
    p->eye = position_to_server(p->eye);
    p->velocity = direction_to_server(p->velocity);
    p->orientation = direction_to_server(p->orientation);
}

void record_to_client(Player* p) {
    p->physics_z = p->position.z;
    p->position = position_to_client(p->position);
    p->eye = position_to_client(p->eye);
    p->velocity = direction_to_client(p->velocity);
    p->orientation = direction_to_client(p->orientation);
}

// The client's own map, in the server frame.
bool client_map_solid(const void*, int x, int y, int z) { return !map_isair(x, SERVER_BOTTOM_LAYER - z, y); }

// Solidity of a point in the server frame. The comparisons are written so that NaN falls on the
// solid side: the casts below only ever see coordinates inside the map.
bool clip_solid(const PlayerMap& map, float x, float y, float z) {
    if (!(x >= 0.0f && x < SERVER_EXTENT) || !(y >= 0.0f && y < SERVER_EXTENT))
        return true;
    if (z < 0.0f)
        return false;
    if (!(z < SERVER_DEPTH))
        return true;
    int layer = z >= SERVER_BOTTOM ? SERVER_WATER_FLOOR_LAYER : static_cast<int>(z);
    return map.solid(map.context, static_cast<int>(x), static_cast<int>(y), layer);
}

bool corners_solid(const PlayerMap& map, float x, float y, float z) {
    return clip_solid(map, x - BODY_HALF_WIDTH, y - BODY_HALF_WIDTH, z) ||
           clip_solid(map, x - BODY_HALF_WIDTH, y + BODY_HALF_WIDTH, z) ||
           clip_solid(map, x + BODY_HALF_WIDTH, y - BODY_HALF_WIDTH, z) ||
           clip_solid(map, x + BODY_HALF_WIDTH, y + BODY_HALF_WIDTH, z);
}

// Something in the way of the body's leading face at some level from its feet (nz + half) to its
// head. face(z) tests the face's two corners at level z.
template <typename Face> bool wall_ahead(const Face& face, float nz, float half) {
    for (float z = half; z >= WALL_TOP; z -= LEVEL_STEP)
        if (face(nz + z))
            return true;
    return false;
}

// The same face, a block higher: whether stepping up onto what is in the way finds room.
template <typename Face> bool climb_blocked(const Face& face, float nz) {
    for (float z = CLIMB_FIRST; z >= CLIMB_TOP; z -= LEVEL_STEP)
        if (face(nz + z))
            return true;
    return false;
}

void clip_move(Player* p, float dt, float now, const PlayerMap& map) {
    PlayerVec3& pos = p->position;
    PlayerVec3& v = p->velocity;
    const bool crouch = has(p, PLAYER_KEY_CROUCH);
    const float f = VELOCITY_SCALE * dt;
    const float nx = pos.x + v.x * f;
    const float ny = pos.y + v.y * f;
    float nz, half, centre;
    if (crouch) {
        nz = pos.z + CROUCH_CENTRE;
        half = CROUCH_HALF;
        centre = CROUCH_CENTRE;
    } else {
        nz = pos.z + STAND_CENTRE;
        half = STAND_HALF;
        centre = STAND_CENTRE;
    }
    const bool may_climb = !crouch && p->orientation.z < CLIMB_LOOK_LIMIT && !has(p, PLAYER_KEY_SPRINT);
    bool climb = false;

    const float edge_x = v.x < 0.0f ? nx - BODY_HALF_WIDTH : nx + BODY_HALF_WIDTH;
    auto x_face = [&](float z) {
        return clip_solid(map, edge_x, pos.y - BODY_HALF_WIDTH, z) || clip_solid(map, edge_x, pos.y + BODY_HALF_WIDTH, z);
    };
    if (!wall_ahead(x_face, nz, half)) {
        pos.x = nx;
    } else if (may_climb && !climb_blocked(x_face, nz)) {
        pos.x = nx;
        climb = true;
    } else {
        v.x = 0.0f;
    }

    // Tested from the X already reached this step.
    const float edge_y = v.y < 0.0f ? ny - BODY_HALF_WIDTH : ny + BODY_HALF_WIDTH;
    auto y_face = [&](float z) {
        return clip_solid(map, pos.x - BODY_HALF_WIDTH, edge_y, z) || clip_solid(map, pos.x + BODY_HALF_WIDTH, edge_y, z);
    };
    if (!wall_ahead(y_face, nz, half)) {
        pos.y = ny;
    } else if (climb) {
        // The X move climbs this step already; Y waits for the next one.
    } else if (may_climb && !climb_blocked(y_face, nz)) {
        pos.y = ny;
        climb = true;
    } else {
        v.y = 0.0f;
    }

    if (climb) {
        v.x *= 0.5f;
        v.y *= 0.5f;
        p->climb_time = now;
        nz -= CLIMB_RISE;
        half = CLIMB_HEAD; // head room one block up
    } else {
        if (v.z < 0.0f)
            half = -half; // moving up: the head leads
        nz += v.z * f;
    }

    p->airborne = 1;
    if (!corners_solid(map, pos.x, pos.y, nz + half)) {
        pos.z = nz - centre;
    } else {
        if (v.z >= 0.0f) {
            p->airborne = 0;
            p->wade = pos.z > WATER_LEVEL;
        }
        v.z = 0.0f;
    }

    // The view rises over a quarter of a second after a climb instead of jumping a whole block.
    p->eye = pos;
    const float t = p->climb_time - now;
    if (t > -CLIMB_SMOOTH_SECONDS && !crouch)
        p->eye.z += (t + CLIMB_SMOOTH_SECONDS) * CLIMB_SMOOTH_RATE;
}

float acceleration(const Player* p, float dt) {
    if (p->airborne)
        return ACCEL_AIRBORNE * dt;
    if (has(p, PLAYER_KEY_CROUCH))
        return ACCEL_CROUCH * dt;
    if (((p->buttons & PLAYER_BUTTON_SECONDARY) && p->held_item == TOOL_GUN) || has(p, PLAYER_KEY_SNEAK))
        return ACCEL_SLOW * dt;
    if (has(p, PLAYER_KEY_SPRINT))
        return ACCEL_SPRINT * dt;
    return dt;
}

// Steps 2 to 10 of a living player's move: everything the server computes, in its frame.
PlayerStep server_step(Player* p, float dt, float now, const PlayerMap& map) {
    PlayerStep step = {};
    record_to_server(p);
    PlayerVec3& v = p->velocity;

    if (p->jump_request) {
        step.jumped = 1;
        step.jumped_in_water = p->wade;
        p->jump_request = 0;
        v.z = JUMP_VELOCITY;
    }

    float f = acceleration(p, dt);
    if (has(p, PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD) && has(p, PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT))
        f *= DIAGONAL;
    const float ox = p->orientation.x, oy = p->orientation.y;
    const float length = sqrtf(ox * ox + oy * oy);
    // Looking straight up or down there is no horizontal direction to strafe along.
    const float sx = length > 0.0f ? -oy / length : 0.0f;
    const float sy = length > 0.0f ? ox / length : 0.0f;
    if (has(p, PLAYER_KEY_FORWARD)) {
        v.x += ox * f;
        v.y += oy * f;
    } else if (has(p, PLAYER_KEY_BACKWARD)) {
        v.x -= ox * f;
        v.y -= oy * f;
    }
    if (has(p, PLAYER_KEY_LEFT)) {
        v.x -= sx * f;
        v.y -= sy * f;
    } else if (has(p, PLAYER_KEY_RIGHT)) {
        v.x += sx * f;
        v.y += sy * f;
    }

    v.z = (v.z + dt) / (dt + 1.0f);
    const float fall_speed = v.z;
    step.fall_speed = fall_speed;

    float friction;
    if (p->wade)
        friction = FRICTION_WATER * dt + 1.0f;
    else if (!p->airborne)
        friction = FRICTION_GROUND * dt + 1.0f;
    else
        friction = dt + 1.0f;
    v.x /= friction;
    v.y /= friction;

    clip_move(p, dt, now, map);

    if (v.z == 0.0f && fall_speed > LANDING_SPEED) {
        v.x *= 0.5f;
        v.y *= 0.5f;
        step.landing = fall_speed > HURT_SPEED ? PLAYER_LANDING_HURT : PLAYER_LANDING;
    }

    record_to_client(p);
    return step;
}

// What a step did, heard where it happened: a jump where the player stood before it, a landing
// where he stands after it.
void step_sounds(const Player* p, const PlayerStep& step, PlayerVec3 before, int local) {
    if (step.jumped)
        player_sound(step.jumped_in_water ? SOUND_WATER_JUMP : SOUND_JUMP, before.x, before.y, before.z, local, -1);
    if (step.landing == PLAYER_LANDING_NONE)
        return;
    const char* sound = step.landing == PLAYER_LANDING_HURT ? SOUND_FALL_HURT : p->wade ? SOUND_WATER_LAND : SOUND_LAND;
    player_sound(sound, p->position.x, p->position.y, p->position.z, local, -1);
}

void footsteps(Player* p, float now, int id, int local) {
    if (!has(p, MOVE_KEYS))
        return;
    const float interval = has(p, PLAYER_KEY_SPRINT) ? FOOTSTEP_INTERVAL_SPRINT : FOOTSTEP_INTERVAL;
    const PlayerVec3& v = p->velocity;
    if (now - p->footstep_time > interval && !has(p, PLAYER_KEY_CROUCH | PLAYER_KEY_SNEAK) && !p->airborne &&
        v.x * v.x + v.z * v.z > FOOTSTEP_MIN_SPEED_SQUARED) {
        const int n = rand() % FOOTSTEP_SOUND_COUNT;
        player_sound(p->wade ? SOUND_WADE[n] : SOUND_FOOTSTEP[n], p->position.x, p->position.y, p->position.z,
                     local, id);
        p->footstep_time = now;
    }
    if (now - p->stride_time > interval) {
        p->stride_time = now;
        p->stride_phase = !p->stride_phase;
    }
}

// A dead body falls in the client frame and bounces off whatever its flat box touches.
void body_fall(Player* p, float dt) {
    PlayerVec3& v = p->velocity;
    v.y -= dt;
    const PlayerVec3 next = {p->position.x + v.x * VELOCITY_SCALE * dt, p->position.y + v.y * VELOCITY_SCALE * dt,
                             p->position.z + v.z * VELOCITY_SCALE * dt};
    BoundingBox box = {};
    box_set_size(&box, BODY_BOX_WIDTH, BODY_BOX_HEIGHT, BODY_BOX_WIDTH);
    box_set_center(&box, next.x, next.y, next.z);
    if (!box_hits_map(&box))
        p->position = next;
    else
        v = {BODY_BOUNCE * v.x, -BODY_BOUNCE * v.y, BODY_BOUNCE * v.z};
}

// The drawn view of a remote player follows his orientation. The weights do not sum to one except
// at k = 1; only the direction of the result is used.
void smooth_orientation(Player* p, float dt) {
    const float k = SMOOTH_RATE * dt;
    const float keep = powf(SMOOTH_KEEP, k);
    const float take = powf(SMOOTH_TAKE, k);
    PlayerVec3& s = p->orientation_smooth;
    const PlayerVec3& o = p->orientation;
    s = {s.x * keep + o.x * take, s.y * keep + o.y * take, s.z * keep + o.z * take};
}

} // namespace

const PlayerMap player_client_map = {client_map_solid, nullptr};

void player_set_clock(double (*clock)(void)) { player_clock = clock; }

void players_update(float dt, int fixed_step) {
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player* p = &players[id];
        if (!p->connected)
            continue;
        if (fixed_step)
            player_move(p, dt, id);
        else if (id != local_player_id)
            smooth_orientation(p, dt);
    }
}

void player_move(Player* p, float dt, int id) {
    if (!p->alive) {
        body_fall(p, dt);
        return;
    }
    const float now = clock_now();
    const int local = id == local_player_id && camera.mode == CAMERA_FIRST_PERSON;
    const PlayerVec3 before = p->position;
    step_sounds(p, server_step(p, dt, now, player_client_map), before, local);
    footsteps(p, now, id, local);
}

PlayerStep player_physics_step(Player* p, float dt, float now, const PlayerMap& map) {
    return server_step(p, dt, now, map);
}

void player_clip_move(Player* p, float dt) { clip_move(p, dt, clock_now(), player_client_map); }

bool player_uncrouch(Player* p) { return player_uncrouch_on(p, player_client_map); }

bool player_uncrouch_on(Player* p, const PlayerMap& map) {
    const PlayerVec3 at = server_position(p);
    if (p->airborne && !corners_solid(map, at.x, at.y, at.z + STAND_FEET))
        return true;
    if (!corners_solid(map, at.x, at.y, at.z + STAND_HEAD)) {
        // Raised as the server raises it, in its frame.
        PlayerVec3 position = at, eye = position_to_server(p->eye);
        position.z -= CROUCH_RISE;
        eye.z -= CROUCH_RISE;
        p->position = position_to_client(position);
        p->physics_z = position.z;
        p->eye = position_to_client(eye);
        return true;
    }
    return false;
}

void player_set_keys(Player* p, uint8_t keys, const PlayerMap& map) {
    const bool was = has(p, PLAYER_KEY_CROUCH), wants = (keys & PLAYER_KEY_CROUCH) != 0;
    if (was && !wants && !player_uncrouch_on(p, map))
        keys |= PLAYER_KEY_CROUCH;
    if (!was && wants && !p->airborne) {
        p->position.y -= CROUCH_DROP;
        p->eye.y -= CROUCH_DROP;
    }
    p->keys = keys;
}

void player_set_client_keys(Player* p, uint8_t keys) { player_set_keys(p, keys, player_client_map); }

PlayerVec3 player_wire_position(const Player* p) { return server_position(p); }

void player_set_wire_position(Player* p, float x, float y, float z) {
    p->position = position_to_client({x, y, z});
    p->physics_z = z;
}

void player_sound(const char* file, float x, float y, float z, int local, int follow_id) {
    log_trace("Player sound %s at %.3f,%.3f,%.3f local %d follows %d", file, x, y, z, local, follow_id);
    const SoundChannel* channel = sound_create(nullptr, local, sound_find(file), x, y, z);
    if (follow_id >= 0)
        sound_follow(channel, follow_id);
}
