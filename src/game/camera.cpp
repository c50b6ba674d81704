#include "game/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "base/config.h"
#include "base/matrix.h"
#include "game/box.h"
#include "game/player.h"
#include "net/network_state.h"
#include "world/map.h"

namespace {

constexpr float POLAR_MIN = 0.005f;
constexpr float POLAR_MAX = 3.14f;
constexpr float YAW_TURN = 6.283f;
constexpr float AIM_FOV = 47.145744f;
constexpr float SPECTATOR_DECAY = 0.0025f; // what is left of a released movement after one second
constexpr int FOLLOW_TRIES = 512;
constexpr float BODY_PROBE = 0.4f;
constexpr float BODY_PROBE_STEP = 0.05f;
constexpr int BODY_PROBE_STEPS = 100;
constexpr float BODY_DISTANCE = 5.0f;
constexpr float BODY_BACK_SPEED = 8.0f;
constexpr float DEATH_GRAVITY = 32.0f;
constexpr float DEATH_REST_SPEED = 0.05f;
constexpr float PLAYER_CONE = 0.785375f; // half the angle of the cone players are tested in
constexpr float VIEW_MODEL_LAG = 0.4f;    // how far the first-person model trails a vertical move, per unit of velocity
constexpr float OVERVIEW_X = 256.0f, OVERVIEW_Y = 79.0f, OVERVIEW_Z = 256.0f;
// The box a player's body is culled by, and how far beyond the render distance it is still drawn.
constexpr float BODY_CULL_HALF_WIDTH = 1.0f, BODY_CULL_HEIGHT = 2.0f;
constexpr float BODY_BEYOND_RENDER_DISTANCE = 2.0f;

Camera cam;

bool held(int action) { return key_state[action] != 0; }

bool box_at_hits(float w, float h, float x, float y, float z) {
    BoundingBox box = {};
    box_set_size(&box, w, h, w);
    box_set_center(&box, x, y, z);
    return box_hits_map(&box);
}

// Moves follow_id on to a player the local player may watch; gives up after 512 tries
// and keeps the last id tried.
void follow_advance(void) {
    for (int i = 0; i < FOLLOW_TRIES; i++) {
        if (player_can_spectate(&players[cam.follow_id]))
            return;
        if (i + 1 < FOLLOW_TRIES)
            cam.follow_id = (cam.follow_id + 1) % PLAYERS_MAX;
    }
}

// Steps follow_id by step (mod 256) until a player the local player may watch is found, at most
// 512 tries; the orbit of the body view starts again from the player's body.
void follow_step(int step) {
    for (int i = 0; i < FOLLOW_TRIES; i++) {
        cam.follow_id = (cam.follow_id + step) % PLAYERS_MAX;
        if (player_can_spectate(&players[cam.follow_id]))
            break;
    }
    cam.distance = 0.0f;
}

void place_at_eyes(const Player* p) {
    cam.x = p->eye.x;
    cam.y = p->eye.y + player_height(p);
    cam.z = p->eye.z;
    cam.velocity_x = p->velocity.x;
    cam.velocity_y = p->velocity.y;
    cam.velocity_z = p->velocity.z;
}

// The camera at the local player's eyes, the first-person model trailing vertical moves; the
// player's input is the controller's (game/controller).
void update_first_person(void) {
    const Player* p = &players[local_player_id];
    place_at_eyes(p);
    cam.view_model_y = p->eye.y - VIEW_MODEL_LAG * p->velocity.y;
}

// Where the movement keys steer the free camera: along the view, sideways on the ground plane, and
// straight up or down; not normalised.
void spectator_steering(float* mx, float* my, float* mz) {
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    *mx = *my = *mz = 0.0f;
    if (held(ACTION_MOVE_FORWARD)) {
        *mx += dx;
        *my += dy;
        *mz += dz;
    } else if (held(ACTION_MOVE_BACKWARD)) {
        *mx -= dx;
        *my -= dy;
        *mz -= dz;
    }
    if (held(ACTION_MOVE_LEFT)) {
        *mx += std::sin(cam.yaw + 1.57f);
        *mz += std::cos(cam.yaw + 1.57f);
    } else if (held(ACTION_MOVE_RIGHT)) {
        *mx += std::sin(cam.yaw - 1.57f);
        *mz += std::cos(cam.yaw - 1.57f);
    }
    if (held(ACTION_JUMP))
        *my += 1.0f;
    else if (held(ACTION_CROUCH))
        *my -= 1.0f;
}

// Each axis of the movement, in turn, is dropped where it would leave the map through a side or the
// floor or run the camera's box into a block; upwards there is no limit.
void spectator_collide(void) {
    float& ax = cam.movement_x;
    float& ay = cam.movement_y;
    float& az = cam.movement_z;
    if (cam.x + ax < 0 || cam.x + ax > map_size_x || box_at_hits(cam.size, cam.height, cam.x + ax, cam.y, cam.z))
        ax = 0;
    if (cam.y + ay < 0 || box_at_hits(cam.size, cam.height, cam.x + ax, cam.y + ay, cam.z))
        ay = 0;
    if (cam.z + az < 0 || cam.z + az > map_size_z ||
        box_at_hits(cam.size, cam.height, cam.x + ax, cam.y + ay, cam.z + az))
        az = 0;
}

void update_spectator(float dt) {
    float mx, my, mz;
    spectator_steering(&mx, &my, &mz);
    float len = std::sqrt(mx * mx + my * my + mz * mz);
    if (len > 0.0f) {
        cam.movement_x = mx / len * cam.speed * dt;
        cam.movement_y = my / len * cam.speed * dt;
        cam.movement_z = mz / len * cam.speed * dt;
    }
    // Once the keys are released, what is left of the movement fades fast and the camera stops.
    float decay = std::pow(SPECTATOR_DECAY, dt);
    for (float* m : {&cam.movement_x, &cam.movement_y, &cam.movement_z})
        if (std::fabs(std::trunc(*m)) < 1.0f)
            *m *= decay;
    spectator_collide();

    if (cam.follow) {
        follow_advance();
        const Player* p = &players[cam.follow_id];
        if (p->alive) {
            place_at_eyes(p);
            return;
        }
    }
    cam.x += cam.movement_x;
    cam.y += cam.movement_y;
    cam.z += cam.movement_z;
    cam.velocity_x = cam.movement_x;
    cam.velocity_y = cam.movement_y;
    cam.velocity_z = cam.movement_z;
}

// The followed player's body position, aimed a block higher at bodies.
void body_point(const Player* b, float* x, float* y, float* z) {
    *x = b->position.x;
    *y = b->position.y + player_body_offset(b);
    *z = b->position.z;
}

void update_body_view(float dt) {
    follow_advance();
    const Player* b = &players[cam.follow_id];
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
    if (cam.distance <= distance)
        distance = std::fmin(distance, cam.distance + BODY_BACK_SPEED * dt);
    cam.distance = distance;
    cam.x = px - dx * cam.distance;
    cam.y = py - dy * cam.distance;
    cam.z = pz - dz * cam.distance;
    cam.velocity_x = b->velocity.x;
    cam.velocity_y = b->velocity.y;
    cam.velocity_z = b->velocity.z;
    if (cam.follow && b->alive)
        place_at_eyes(b);
}

void update_death(float dt) {
    cam.fall_velocity_y -= DEATH_GRAVITY * dt;
    float nx = cam.x + cam.fall_velocity_x * dt;
    float ny = cam.y + cam.fall_velocity_y * dt;
    float nz = cam.z + cam.fall_velocity_z * dt;
    if (!box_at_hits(cam.size, cam.height, nx, ny, nz)) {
        cam.fall_velocity_y -= DEATH_GRAVITY * dt;
        cam.x += cam.fall_velocity_x * dt;
        cam.y += cam.fall_velocity_y * dt;
        cam.z += cam.fall_velocity_z * dt;
    } else {
        cam.fall_velocity_x *= 0.5f;
        cam.fall_velocity_y *= -0.5f;
        cam.fall_velocity_z *= 0.5f;
        float speed = std::sqrt(cam.fall_velocity_x * cam.fall_velocity_x +
                                cam.fall_velocity_y * cam.fall_velocity_y +
                                cam.fall_velocity_z * cam.fall_velocity_z);
        // A bounce slower than one step of gravity cannot lift the camera off the ground again:
        // below that it only hops by thousandths of a block, for ever at ordinary frame rates.
        if (speed < std::fmax(DEATH_REST_SPEED, DEATH_GRAVITY * dt))
            cam.mode = CAMERA_BODY_VIEW;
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

const Camera& camera = cam;

void camera_set_mode(int mode) { cam.mode = mode; }

void camera_set_position(float x, float y, float z) {
    cam.x = x;
    cam.y = y;
    cam.z = z;
}

void camera_set_angles(float yaw, float polar) {
    cam.yaw = yaw;
    cam.polar = polar;
}

void camera_set_follow(int follow) { cam.follow = follow; }
void camera_set_follow_id(int player_id) { cam.follow_id = player_id; }
void camera_set_distance(float distance) { cam.distance = distance; }

void camera_follow_previous(void) { follow_step(PLAYERS_MAX - 1); }
void camera_follow_next(void) { follow_step(1); }

void camera_follow_nearest(void) {
    int nearest = -1;
    float best = 0.0f;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player* p = &players[id];
        if (id == cam.follow_id || !p->alive || !player_can_spectate(p))
            continue;
        float dx = p->position.x - cam.x, dy = p->position.y - cam.y, dz = p->position.z - cam.z;
        float d = dx * dx + dy * dy + dz * dz;
        if (nearest < 0 || d < best) {
            nearest = id;
            best = d;
        }
    }
    if (nearest >= 0)
        cam.follow_id = nearest;
}

void camera_stop(void) {
    cam.movement_x = cam.movement_y = cam.movement_z = 0.0f;
    cam.fall_velocity_x = cam.fall_velocity_y = cam.fall_velocity_z = 0.0f;
    cam.velocity_x = cam.velocity_y = cam.velocity_z = 0.0f;
}

void camera_set_velocity(float x, float y, float z) {
    cam.velocity_x = x;
    cam.velocity_y = y;
    cam.velocity_z = z;
}

void camera_direction(float* dx, float* dy, float* dz) {
    *dx = std::sin(cam.polar) * std::sin(cam.yaw);
    *dy = std::cos(cam.polar);
    *dz = std::sin(cam.polar) * std::cos(cam.yaw);
}

void camera_clamp_angles(void) {
    if (cam.polar < POLAR_MIN)
        cam.polar = POLAR_MIN;
    if (cam.polar > POLAR_MAX)
        cam.polar = POLAR_MAX;
    if (cam.yaw > YAW_TURN)
        cam.yaw -= YAW_TURN;
    if (cam.yaw < 0.0f)
        cam.yaw += YAW_TURN;
}

void camera_update(float dt) {
    switch (cam.mode) {
    case CAMERA_OVERVIEW:
        cam.x = OVERVIEW_X;
        cam.y = OVERVIEW_Y;
        cam.z = OVERVIEW_Z;
        cam.velocity_x = cam.velocity_y = cam.velocity_z = 0.0f;
        break;
    case CAMERA_FIRST_PERSON:
        update_first_person();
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
    const Player* followed = &players[cam.follow_id];
    switch (cam.mode) {
    case CAMERA_OVERVIEW:
        matrix_rotate(90.0f, 1, 0, 0);
        matrix_translate(-cam.x, -cam.y, -cam.z);
        return;
    case CAMERA_SPECTATOR:
    case CAMERA_BODY_VIEW:
        if (cam.follow && followed->alive) {
            look_along(cam.x, cam.y, cam.z, followed->orientation_smooth.x, followed->orientation_smooth.y,
                       followed->orientation_smooth.z);
            return;
        }
        if (cam.mode == CAMERA_BODY_VIEW) {
            float px, py, pz;
            body_point(followed, &px, &py, &pz);
            // At no distance there is nothing to aim at: look along the view from the body.
            if (std::fabs(cam.distance) < 1e-4f) {
                look_along(px, py, pz, dx, dy, dz);
                return;
            }
            matrix_look_at(px - dx * cam.distance, py - dy * cam.distance, pz - dz * cam.distance, px, py,
                           pz, 0, 1, 0);
            return;
        }
        break;
    case CAMERA_DEATH: {
        const Player* p = &players[local_player_id];
        look_along(cam.x, cam.y, cam.z, p->orientation.x, p->orientation.y, p->orientation.z);
        return;
    }
    default:
        break;
    }
    matrix_look_at(cam.x, cam.y, cam.z, cam.x + dx, cam.y + dy, cam.z + dz, 0, 1, 0);
}

float camera_fov(void) {
    const Player* watched = nullptr;
    if (cam.mode == CAMERA_FIRST_PERSON)
        watched = &players[local_player_id];
    else if ((cam.mode == CAMERA_SPECTATOR || cam.mode == CAMERA_BODY_VIEW) && cam.follow)
        watched = &players[cam.follow_id];
    if (watched && aiming(watched))
        return AIM_FOV;
    return settings.camera_fov;
}

void camera_death_start(int player_id, float x, float y, float z) {
    cam.mode = CAMERA_DEATH;
    cam.distance = 0.0f;
    cam.follow_id = player_id;
    float dx = cam.x - x, dy = cam.y - y, dz = cam.z - z;
    float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Killed exactly where the camera is: no direction to fly off in, so it only falls.
    float f = l > 0.0f ? 3.0f / l : 0.0f;
    cam.fall_velocity_x = dx * f;
    cam.fall_velocity_y = dy * f;
    cam.fall_velocity_z = dz * f;
}

namespace {

// The angle between the direction and the offset to a player. The direction need not be of unit
// length (spread leaves it 1 +- 0.04), so the cosine is clamped: a dead-centre shot must not give
// NaN and miss.
float angle_to(float dx, float dy, float dz, float px, float py, float pz) {
    const float l = std::sqrt(px * px + py * py + pz * pz);
    if (!(l > 0.0f))
        return 0.0f;
    const float c = (dx * px + dy * py + dz * pz) / l;
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// Every living player in range and within the cone around the direction whose body the ray hits
// nearer than what the result holds so far.
void hit_players(HitResult* result, int exclude_id, float ox, float oy, float oz, float dx, float dy, float dz,
                 float range) {
    const Ray ray = {ox, oy, oz, dx, dy, dz};
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player* p = &players[id];
        if (!p->connected || !p->alive || id == exclude_id || p->team == TEAM_SPECTATOR)
            continue;
        const float px = p->position.x - ox, py = p->position.y - oy, pz = p->position.z - oz;
        if (!(px * px + pz * pz < range * range))
            continue;
        if (!(angle_to(dx, dy, dz, px, py, pz) < PLAYER_CONE))
            continue;
        float distance = 0.0f;
        const int part = body_ray_part(*p, camera_body_view(*p, id), ray, &distance);
        if (part < 0 || !(distance < result->distance))
            continue;
        result->type = HIT_PLAYER;
        result->distance = distance;
        result->x = p->position.x;
        result->y = p->position.y;
        result->z = p->position.z;
        result->player = static_cast<uint8_t>(id);
        result->part = static_cast<uint8_t>(part);
    }
}

} // namespace

BlockHit* camera_raycast(uint8_t mode) {
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    return block_raycast(mode, cam.x, cam.y, cam.z, dx, dy, dz);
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
    hit_players(result, exclude_id, ox, oy, oz, dx, dy, dz, range);
}

namespace {

uint8_t intels_carried(int id) {
    if (gamestate.gamemode != GAMEMODE_CTF)
        return 0;
    const PacketCTFState& ctf = gamestate.ctf;
    uint8_t carried = 0;
    if ((ctf.intels & 1) && ctf.team_1_holder == id)
        carried |= 1;
    if ((ctf.intels & 2) && ctf.team_2_holder == id)
        carried |= 2;
    return carried;
}

} // namespace

BodyView camera_body_view(const Player& p, int id, const BodyGun& gun) {
    BodyView view{};
    const bool own = id == local_player_id;
    view.local = own && cam.mode == CAMERA_FIRST_PERSON;
    view.first_person =
        view.local || ((cam.mode == CAMERA_SPECTATOR || cam.mode == CAMERA_BODY_VIEW) && cam.follow && cam.follow_id == id);
    view.own_record = own;
    view.hide_corpse = own && cam.mode == CAMERA_DEATH;
    view.show_held_item = settings.show_held_item != 0;
    view.eye_y = p.eye.y;
    view.now = body_now();
    // Only the local player's own times say when his item can act.
    view.raise_seconds = own ? player_item_raise_seconds(&p) : PLAYER_ITEM_PAUSE;
    view.intels = intels_carried(id);
    view.gun = gun;
    return view;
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
            cam.frustum[i][c] = row(3, c) + signs[i] * row(rows[i], c);
        float l = std::sqrt(cam.frustum[i][0] * cam.frustum[i][0] + cam.frustum[i][1] * cam.frustum[i][1] +
                            cam.frustum[i][2] * cam.frustum[i][2]);
        if (l > 0.0f)
            for (int c = 0; c < 4; c++)
                cam.frustum[i][c] /= l;
    }
}

int frustum_box_test(float x, float y, float z, float w, float h) {
    const float xs[2] = {x - w, x + w}, ys[2] = {y - w, y + h}, zs[2] = {z - w, z + w};
    int all_inside = 0;
    for (const float* p : cam.frustum) {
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
    return !map_isair(static_cast<int>(cam.x), static_cast<int>(cam.y), static_cast<int>(cam.z));
}

bool camera_sees_player(const Player& p) {
    if (frustum_box_test(p.position.x, p.position.y, p.position.z, BODY_CULL_HALF_WIDTH, BODY_CULL_HEIGHT) == 0)
        return false;
    const float reach = settings.render_distance + BODY_BEYOND_RENDER_DISTANCE;
    const float hx = p.position.x - cam.x, hz = p.position.z - cam.z;
    return hx * hx + hz * hz <= reach * reach;
}
