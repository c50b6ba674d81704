#include "game/camera.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "game/box.h"
#include "base/config.h"
#include "world/map.h"
#include "base/matrix.h"
#include "game/player.h"
#include "platform/window.h"

float camera_x = 256.0f, camera_y = 60.0f, camera_z = 256.0f;
float camera_yaw = 2.04f;
float camera_polar = 1.79f;
int camera_mode = CAMERA_SPECTATOR;
float camera_speed = 32.0f;
float camera_size = 0.8f, camera_height = 0.8f;
int camera_follow = 0;
int camera_follow_id = 0;
float camera_distance = 0.0f;
float camera_movement_x = 0.0f, camera_movement_y = 0.0f, camera_movement_z = 0.0f;
float camera_fall_velocity_x = 0.0f, camera_fall_velocity_y = 0.0f, camera_fall_velocity_z = 0.0f;
float camera_velocity_x = 0.0f, camera_velocity_y = 0.0f, camera_velocity_z = 0.0f;
float frustum[6][4];
CameraInput camera_input;

namespace {

constexpr float POLAR_MIN = 0.005f;
constexpr float POLAR_MAX = 3.14f;
constexpr float YAW_TURN = 6.283f;
constexpr float AIM_FOV = 47.145744f;
constexpr float CROUCH_DROP = 0.9f;
constexpr int FOLLOW_TRIES = 512;
constexpr float BODY_PROBE = 0.4f;
constexpr float BODY_PROBE_STEP = 0.05f;
constexpr int BODY_PROBE_STEPS = 100;
constexpr float BODY_DISTANCE = 5.0f;
constexpr float BODY_BACK_SPEED = 8.0f;
constexpr float DEATH_GRAVITY = 32.0f;
constexpr float DEATH_REST_SPEED = 0.05f;
constexpr float PLAYER_CONE = 0.785375f;
constexpr float OVERVIEW_X = 256.0f, OVERVIEW_Y = 79.0f, OVERVIEW_Z = 256.0f;

// Stored game times are window_time values kept as floats.
float now(void) { return static_cast<float>(window_time()); }

bool held(int action) { return key_state[action] != 0; }

bool box_at_hits(float w, float h, float x, float y, float z) {
    BoundingBox box = {};
    box_set_size(&box, w, h, w);
    box_set_center(&box, x, y, z);
    return box_hits_map(&box);
}

// Moves camera_follow_id on to a player the local player may watch; gives up after 512 tries
// and keeps the last id tried.
void follow_advance(void) {
    for (int i = 0; i < FOLLOW_TRIES; i++) {
        if (player_can_spectate(&players[camera_follow_id]))
            return;
        if (i + 1 < FOLLOW_TRIES)
            camera_follow_id = (camera_follow_id + 1) % PLAYERS_MAX;
    }
}

void place_at_eyes(const Player* p) {
    camera_x = p->eye.x;
    camera_y = p->eye.y + player_height(p);
    camera_z = p->eye.z;
    camera_velocity_x = p->velocity.x;
    camera_velocity_y = p->velocity.y;
    camera_velocity_z = p->velocity.z;
}

void update_first_person(float dt) {
    Player* p = &players[local_player_id];
    p->alive = 1;
    p->connected = 1;
    float t = now();
    if (!camera_input.chat_open) {
        uint8_t keys = p->keys & (PLAYER_KEY_CROUCH);
        if (held(ACTION_MOVE_FORWARD))
            keys |= PLAYER_KEY_FORWARD;
        if (held(ACTION_MOVE_BACKWARD))
            keys |= PLAYER_KEY_BACKWARD;
        if (held(ACTION_MOVE_LEFT))
            keys |= PLAYER_KEY_LEFT;
        if (held(ACTION_MOVE_RIGHT))
            keys |= PLAYER_KEY_RIGHT;
        if ((keys & PLAYER_KEY_CROUCH) && !held(ACTION_CROUCH) && player_uncrouch(p))
            keys &= static_cast<uint8_t>(~PLAYER_KEY_CROUCH);
        if (held(ACTION_CROUCH)) {
            if (!(keys & PLAYER_KEY_CROUCH) && !p->airborne) {
                p->position.y -= CROUCH_DROP;
                p->eye.y -= CROUCH_DROP;
            }
            keys |= PLAYER_KEY_CROUCH;
        }
        if (held(ACTION_SPRINT))
            keys |= PLAYER_KEY_SPRINT;
        if (held(ACTION_JUMP))
            keys |= PLAYER_KEY_JUMP;
        if (held(ACTION_SNEAK))
            keys |= PLAYER_KEY_SNEAK;
        p->keys = keys;
        if (held(ACTION_JUMP) && !p->airborne)
            p->jump_request = 1;
    }
    camera_x = p->eye.x;
    camera_y = p->eye.y + player_height(p);
    camera_z = p->eye.z;

    if (held(ACTION_SPRINT) && !camera_input.chat_open) {
        p->item_lowered_time = t;
    } else if (t - p->item_lowered_time < 0.4f && !p->item_raising) {
        p->item_raise_time = t;
        p->item_raising = 1;
    }

    uint8_t buttons = p->buttons;
    buttons = static_cast<uint8_t>((buttons & ~PLAYER_BUTTON_PRIMARY) |
                                   (camera_input.primary_button ? PLAYER_BUTTON_PRIMARY : 0));
    // With the gun the secondary button toggles aiming elsewhere, unless it is to be held down.
    if (p->held_item != TOOL_GUN || (settings.hold_down_sights && !p->item_raising))
        buttons = static_cast<uint8_t>((buttons & ~PLAYER_BUTTON_SECONDARY) |
                                       (camera_input.secondary_button ? PLAYER_BUTTON_SECONDARY : 0));
    p->buttons = buttons;
    if (camera_input.chat_open) {
        p->keys = 0;
        p->buttons = 0;
    }

    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    float k = std::pow(0.7f, 60.0f * dt);
    p->orientation_smooth.x = p->orientation_smooth.x * k + dx * (1.0f - k);
    p->orientation_smooth.y = p->orientation_smooth.y * k + dy * (1.0f - k);
    p->orientation_smooth.z = p->orientation_smooth.z * k + dz * (1.0f - k);
    float l = std::sqrt(p->orientation_smooth.x * p->orientation_smooth.x +
                        p->orientation_smooth.y * p->orientation_smooth.y +
                        p->orientation_smooth.z * p->orientation_smooth.z);
    if (l > 0.0f)
        p->orientation = {p->orientation_smooth.x / l, p->orientation_smooth.y / l, p->orientation_smooth.z / l};
    camera_velocity_x = p->velocity.x;
    camera_velocity_y = p->velocity.y;
    camera_velocity_z = p->velocity.z;
}

void update_spectator(float dt) {
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    float mx = 0, my = 0, mz = 0;
    if (held(ACTION_MOVE_FORWARD)) {
        mx += dx;
        my += dy;
        mz += dz;
    } else if (held(ACTION_MOVE_BACKWARD)) {
        mx -= dx;
        my -= dy;
        mz -= dz;
    }
    if (held(ACTION_MOVE_LEFT)) {
        mx += std::sin(camera_yaw + 1.57f);
        mz += std::cos(camera_yaw + 1.57f);
    } else if (held(ACTION_MOVE_RIGHT)) {
        mx += std::sin(camera_yaw - 1.57f);
        mz += std::cos(camera_yaw - 1.57f);
    }
    if (held(ACTION_JUMP))
        my += 1.0f;
    else if (held(ACTION_CROUCH))
        my -= 1.0f;
    float len = std::sqrt(mx * mx + my * my + mz * mz);
    if (len > 0.0f) {
        camera_movement_x = mx / len * camera_speed * dt;
        camera_movement_y = my / len * camera_speed * dt;
        camera_movement_z = mz / len * camera_speed * dt;
    }
    float decay = std::pow(0.0025f, dt);
    for (float* m : {&camera_movement_x, &camera_movement_y, &camera_movement_z})
        if (std::fabs(std::trunc(*m)) < 1.0f)
            *m *= decay;

    float& ax = camera_movement_x;
    float& ay = camera_movement_y;
    float& az = camera_movement_z;
    if (camera_x + ax < 0 || camera_x + ax > map_size_x ||
        box_at_hits(camera_size, camera_height, camera_x + ax, camera_y, camera_z))
        ax = 0;
    if (camera_y + ay < 0 || box_at_hits(camera_size, camera_height, camera_x + ax, camera_y + ay, camera_z))
        ay = 0;
    if (camera_z + az < 0 || camera_z + az > map_size_z ||
        box_at_hits(camera_size, camera_height, camera_x + ax, camera_y + ay, camera_z + az))
        az = 0;

    if (camera_follow) {
        follow_advance();
        const Player* p = &players[camera_follow_id];
        if (p->alive) {
            place_at_eyes(p);
            return;
        }
    }
    camera_x += ax;
    camera_y += ay;
    camera_z += az;
    camera_velocity_x = ax;
    camera_velocity_y = ay;
    camera_velocity_z = az;
}

// The followed player's body position, aimed a block higher at bodies.
void body_point(const Player* b, float* x, float* y, float* z) {
    *x = b->position.x;
    *y = b->position.y + player_body_offset(b);
    *z = b->position.z;
}

void update_body_view(float dt) {
    follow_advance();
    const Player* b = &players[camera_follow_id];
    float px, py, pz;
    body_point(b, &px, &py, &pz);
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    float behind = -1.0f, front = -1.0f;
    bool front_clear = false;
    for (int i = 0; i < BODY_PROBE_STEPS; i++) {
        float t = i * BODY_PROBE_STEP;
        if (behind < 0.0f && box_at_hits(BODY_PROBE, BODY_PROBE, px - dx * t, py - dy * t, pz - dz * t))
            behind = std::fmax(t - 0.1f, 0.0f);
        // Room in front: once the probe is clear of what touches the body (the wall behind him),
        // how far it gets before it meets something; unset means open for the full distance.
        if (front < 0.0f) {
            bool hits = box_at_hits(BODY_PROBE, BODY_PROBE, px + dx * t, py + dy * t, pz + dz * t);
            if (!hits)
                front_clear = true;
            else if (front_clear)
                front = std::fmax(t - 0.1f, 0.0f);
        }
    }
    float distance;
    if (behind < 0.0f)
        distance = BODY_DISTANCE;
    else if (behind > 0.0f)
        distance = behind;
    else
        distance = -(front < 0.0f ? BODY_DISTANCE : front);
    if (camera_distance <= distance)
        distance = std::fmin(distance, camera_distance + BODY_BACK_SPEED * dt);
    camera_distance = distance;
    camera_x = px - dx * camera_distance;
    camera_y = py - dy * camera_distance;
    camera_z = pz - dz * camera_distance;
    camera_velocity_x = b->velocity.x;
    camera_velocity_y = b->velocity.y;
    camera_velocity_z = b->velocity.z;
    if (camera_follow && b->alive)
        place_at_eyes(b);
}

void update_death(float dt) {
    camera_fall_velocity_y -= DEATH_GRAVITY * dt;
    float nx = camera_x + camera_fall_velocity_x * dt;
    float ny = camera_y + camera_fall_velocity_y * dt;
    float nz = camera_z + camera_fall_velocity_z * dt;
    if (!box_at_hits(camera_size, camera_height, nx, ny, nz)) {
        camera_fall_velocity_y -= DEATH_GRAVITY * dt;
        camera_x += camera_fall_velocity_x * dt;
        camera_y += camera_fall_velocity_y * dt;
        camera_z += camera_fall_velocity_z * dt;
    } else {
        camera_fall_velocity_x *= 0.5f;
        camera_fall_velocity_y *= -0.5f;
        camera_fall_velocity_z *= 0.5f;
        float speed = std::sqrt(camera_fall_velocity_x * camera_fall_velocity_x +
                                camera_fall_velocity_y * camera_fall_velocity_y +
                                camera_fall_velocity_z * camera_fall_velocity_z);
        // A bounce slower than one step of gravity cannot lift the camera off the ground again:
        // below that it only hops by thousandths of a block, for ever at ordinary frame rates.
        if (speed < std::fmax(DEATH_REST_SPEED, DEATH_GRAVITY * dt))
            camera_mode = CAMERA_BODY_VIEW;
    }
}

void look_along(float x, float y, float z, float dx, float dy, float dz) {
    float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l > 0.0f) {
        dx /= l;
        dy /= l;
        dz /= l;
    }
    matrix_look_at(x, y, z, x + dx, y + dy, z + dz, 0, 1, 0);
}

bool aiming(const Player* p) {
    return p->held_item == TOOL_GUN && (p->buttons & PLAYER_BUTTON_SECONDARY) && !(p->keys & PLAYER_KEY_SPRINT) &&
           p->alive;
}

} // namespace

void camera_direction(float* dx, float* dy, float* dz) {
    *dx = std::sin(camera_polar) * std::sin(camera_yaw);
    *dy = std::cos(camera_polar);
    *dz = std::sin(camera_polar) * std::cos(camera_yaw);
}

void camera_clamp_angles(void) {
    if (camera_polar < POLAR_MIN)
        camera_polar = POLAR_MIN;
    if (camera_polar > POLAR_MAX)
        camera_polar = POLAR_MAX;
    if (camera_yaw > YAW_TURN)
        camera_yaw -= YAW_TURN;
    if (camera_yaw < 0.0f)
        camera_yaw += YAW_TURN;
}

void camera_update(float dt) {
    switch (camera_mode) {
    case CAMERA_OVERVIEW:
        camera_x = OVERVIEW_X;
        camera_y = OVERVIEW_Y;
        camera_z = OVERVIEW_Z;
        camera_velocity_x = camera_velocity_y = camera_velocity_z = 0.0f;
        break;
    case CAMERA_FIRST_PERSON:
        update_first_person(dt);
        break;
    case CAMERA_SPECTATOR:
        update_spectator(dt);
        break;
    case CAMERA_BODY_VIEW:
        update_body_view(dt);
        break;
    case CAMERA_DEATH:
        update_death(dt);
        break;
    default:
        break;
    }
}

void camera_apply(void) {
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    const Player* followed = &players[camera_follow_id];
    switch (camera_mode) {
    case CAMERA_OVERVIEW:
        matrix_rotate(90.0f, 1, 0, 0);
        matrix_translate(-camera_x, -camera_y, -camera_z);
        return;
    case CAMERA_SPECTATOR:
    case CAMERA_BODY_VIEW:
        if (camera_follow && followed->alive) {
            look_along(camera_x, camera_y, camera_z, followed->orientation_smooth.x, followed->orientation_smooth.y,
                       followed->orientation_smooth.z);
            return;
        }
        if (camera_mode == CAMERA_BODY_VIEW) {
            float px, py, pz;
            body_point(followed, &px, &py, &pz);
            // At no distance there is nothing to aim at: look along the view from the body.
            if (std::fabs(camera_distance) < 1e-4f) {
                look_along(px, py, pz, dx, dy, dz);
                return;
            }
            matrix_look_at(px - dx * camera_distance, py - dy * camera_distance, pz - dz * camera_distance, px, py,
                           pz, 0, 1, 0);
            return;
        }
        break;
    case CAMERA_DEATH: {
        const Player* p = &players[local_player_id];
        look_along(camera_x, camera_y, camera_z, p->orientation.x, p->orientation.y, p->orientation.z);
        return;
    }
    default:
        break;
    }
    matrix_look_at(camera_x, camera_y, camera_z, camera_x + dx, camera_y + dy, camera_z + dz, 0, 1, 0);
}

float camera_fov(void) {
    const Player* watched = nullptr;
    if (camera_mode == CAMERA_FIRST_PERSON)
        watched = &players[local_player_id];
    else if ((camera_mode == CAMERA_SPECTATOR || camera_mode == CAMERA_BODY_VIEW) && camera_follow)
        watched = &players[camera_follow_id];
    if (watched && aiming(watched))
        return AIM_FOV;
    return settings.camera_fov;
}

void camera_death_start(int player_id, float x, float y, float z) {
    camera_mode = CAMERA_DEATH;
    camera_distance = 0.0f;
    camera_follow_id = player_id;
    float dx = camera_x - x, dy = camera_y - y, dz = camera_z - z;
    float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Killed exactly where the camera is: no direction to fly off in, so it only falls.
    float f = l > 0.0f ? 3.0f / l : 0.0f;
    camera_fall_velocity_x = dx * f;
    camera_fall_velocity_y = dy * f;
    camera_fall_velocity_z = dz * f;
}

BlockHit* camera_raycast(uint8_t mode) {
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    return block_raycast(mode, camera_x, camera_y, camera_z, dx, dy, dz);
}

void camera_hit(HitResult* result, int exclude_id, float ox, float oy, float oz, float dx, float dy, float dz,
                float range) {
    result->type = HIT_NONE;
    result->distance = FLT_MAX;
    const BlockHit* hit = block_raycast(RAYCAST_SOLID, ox, oy, oz, dx, dy, dz);
    if (hit) {
        float hx = hit->x - ox, hz = hit->z - oz;
        if (hx * hx + hz * hz <= range * range) {
            BoundingBox cell = {static_cast<float>(hit->x),     static_cast<float>(hit->y),
                                static_cast<float>(hit->z),     static_cast<float>(hit->x + 1),
                                static_cast<float>(hit->y + 1), static_cast<float>(hit->z + 1)};
            Ray ray = {ox, oy, oz, dx, dy, dz};
            float d = box_ray_entry(&cell, &ray);
            if (d >= 0.0f) {
                result->type = HIT_BLOCK;
                result->distance = d;
                result->x = static_cast<float>(hit->x);
                result->y = static_cast<float>(hit->y);
                result->z = static_cast<float>(hit->z);
                result->cell_x = hit->prev_x;
                result->cell_y = hit->prev_y;
                result->cell_z = hit->prev_z;
            }
        }
    }
    (void)exclude_id;
    (void)PLAYER_CONE;
}

void camera_hit_from_player(HitResult* result, int player_id, float range) {
    const Player* p = &players[player_id & 0xFF];
    float dx, dy, dz;
    if (player_id == local_player_id) {
        camera_direction(&dx, &dy, &dz);
    } else {
        dx = p->orientation.x;
        dy = p->orientation.y;
        dz = p->orientation.z;
    }
    camera_hit(result, player_id, p->eye.x, p->eye.y + player_height(p), p->eye.z, dx, dy, dz, range);
}

void frustum_update(void) {
    float modelview[16], clip[16];
    matrix_multiply(modelview, view_matrix, model_matrix);
    matrix_multiply(clip, projection_matrix, modelview);
    auto row = [&](int r, int c) { return clip[c * 4 + r]; };
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    const float signs[6] = {-1, 1, 1, -1, -1, 1};
    for (int i = 0; i < 6; i++) {
        for (int c = 0; c < 4; c++)
            frustum[i][c] = row(3, c) + signs[i] * row(rows[i], c);
        float l = std::sqrt(frustum[i][0] * frustum[i][0] + frustum[i][1] * frustum[i][1] +
                            frustum[i][2] * frustum[i][2]);
        if (l > 0.0f)
            for (int c = 0; c < 4; c++)
                frustum[i][c] /= l;
    }
}

int frustum_box_test(float x, float y, float z, float w, float h) {
    const float xs[2] = {x - w, x + w}, ys[2] = {y - w, y + h}, zs[2] = {z - w, z + w};
    int all_inside = 0;
    for (const float* p : frustum) {
        int inside = 0;
        for (float cx : xs)
            for (float cy : ys)
                for (float cz : zs)
                    inside += p[0] * cx + p[1] * cy + p[2] * cz + p[3] > 0.0f;
        if (inside == 0)
            return 0;
        if (inside == 8)
            all_inside++;
    }
    return all_inside == 6 ? 2 : 1;
}

bool camera_inside_block(void) {
    return !map_isair(static_cast<int>(camera_x), static_cast<int>(camera_y), static_cast<int>(camera_z));
}
