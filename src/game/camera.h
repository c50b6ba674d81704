#pragma once
// The camera: where the world is seen from, its five modes, the view frustum and the pointing
// tests (which block or player lies under the cross-hair). Main thread only.
#include <cstdint>

#include "game/body.h"

struct BlockHit;
struct Ray;

enum {
    CAMERA_OVERVIEW = 0,
    CAMERA_FIRST_PERSON = 1,
    CAMERA_SPECTATOR = 2,
    CAMERA_BODY_VIEW = 3,
    CAMERA_DEATH = 4,
};

enum {
    HIT_NONE = 0,
    HIT_BLOCK = 1,
    HIT_PLAYER = 2,
};

struct HitResult {
    uint8_t type;
    float x, y, z;  // block: its integer coordinates; player: his position
    float distance; // from the ray origin; FLT_MAX without a hit
    int cell_x, cell_y, cell_z; // block hits: the air cell in front of the hit face
    uint8_t player;
    uint8_t part;
};

// The camera's whole state, with its values at start. Client coordinates (y up).
struct Camera {
    float x = 256.0f, y = 60.0f, z = 256.0f; // eye position
    float yaw = 2.04f;                        // radians, [0, 6.283)
    float polar = 1.79f;                      // radians from +y, [0.005, 3.14]
    int mode = CAMERA_SPECTATOR;
    float speed = 32.0f;                      // free flight, blocks per second
    float size = 0.8f, height = 0.8f;         // collision box of the free and the death camera (x and z, y)
    int follow = 0;                           // spectator and body view follow follow_id
    int follow_id = 0;                        // the player watched in spectator, body and death views
    float distance = 0.0f;                    // current orbit distance of the body view
    float movement_x = 0.0f, movement_y = 0.0f, movement_z = 0.0f;                // free camera, last sub-step
    float fall_velocity_x = 0.0f, fall_velocity_y = 0.0f, fall_velocity_z = 0.0f; // death camera, blocks per second
    float velocity_x = 0.0f, velocity_y = 0.0f, velocity_z = 0.0f;                // what the sound listener hears
    // Six planes (a, b, c, d) with (a, b, c) of unit length, refreshed by frustum_update.
    float frustum[6][4] = {};
    // The height the local player's first-person model is drawn at instead of his eye's: it lags
    // behind vertical movement (set by the first-person update).
    float view_model_y = 0.0f;
};

// Written by this module only; everybody else reads it here and changes it through the functions below.
extern const Camera& camera;

void camera_set_mode(int mode);
void camera_set_position(float x, float y, float z);
// Radians; camera_clamp_angles keeps them in range.
void camera_set_angles(float yaw, float polar);
void camera_set_follow(int follow);
void camera_set_follow_id(int player_id);
void camera_set_distance(float distance);
// Following in the spectator and body views: the previous or next player the local player may watch
// (ids wrapping around 0..255, up to 512 tries; with none, the last id tried stays), with the orbit
// starting again at no distance; and the nearest living one other than the one followed now (none:
// the followed player stays).
void camera_follow_previous(void);
void camera_follow_next(void);
void camera_follow_nearest(void);
// The free camera's drift and the reported velocity come to rest at once.
void camera_stop(void);
// The velocity the sound listener hears, until the next update sets it again.
void camera_set_velocity(float x, float y, float z);

// The view direction of the camera angles.
void camera_direction(float* dx, float* dy, float* dz);
void camera_update(float dt);
void camera_apply(void);
float camera_fov(void);
void camera_clamp_angles(void);
void camera_death_start(int player_id, float x, float y, float z);
BlockHit* camera_raycast(uint8_t mode);
void camera_hit(HitResult* result, int exclude_id, float ox, float oy, float oz, float dx, float dy, float dz,
                float range);
void camera_hit_from_player(HitResult* result, int player_id, float range);
// How the camera sees a player's body now (game/body.h): through his eyes when it is his first-person
// view or it follows him, the setting of the held item, the intels he carries, the body clock's time.
// The gun given kicks the local player's first-person view; the hit tests leave it still.
BodyView camera_body_view(const Player& p, int id, const BodyGun& gun = {});
void frustum_update(void);
// True when the cell holding the camera (coordinates truncated) is solid: the frame then shows
// only the clear colour.
bool camera_inside_block(void);
// 0 outside, 1 intersecting, 2 inside, for the box [x-w, x+w] x [y-w, y+h] x [z-w, z+w].
int frustum_box_test(float x, float y, float z, float half_width, float height);
// Whether a player's body is within the view of the last frustum and the render distance (and two
// blocks more): those are drawn.
bool camera_sees_player(const Player& p);
