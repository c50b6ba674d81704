#pragma once
// The camera: where the world is seen from, its five modes, the view frustum and the pointing
// tests (which block or player lies under the cross-hair). Main thread only.
#include <cstdint>

struct BlockHit;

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

extern float camera_x, camera_y, camera_z;
extern float camera_yaw;   // radians, [0, 6.283)
extern float camera_polar; // radians from +y, [0.005, 3.14]
extern int camera_mode;
extern float camera_speed;
extern float camera_size, camera_height;
extern int camera_follow;
extern int camera_follow_id;
extern float camera_distance;
extern float camera_movement_x, camera_movement_y, camera_movement_z;
extern float camera_fall_velocity_x, camera_fall_velocity_y, camera_fall_velocity_z;
extern float camera_velocity_x, camera_velocity_y, camera_velocity_z;
// Six planes (a, b, c, d) with (a, b, c) of unit length, refreshed by frustum_update.
extern float frustum[6][4];

// What the first-person update samples that other modules own: the window sets the mouse
// buttons as they change, the chat line says whether it is open.
struct CameraInput {
    int primary_button;   // held
    int secondary_button; // held
    int chat_open;
};
extern CameraInput camera_input;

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
void frustum_update(void);
// True when the cell holding the camera (coordinates truncated) is solid: the frame then shows
// only the clear colour.
bool camera_inside_block(void);
// 0 outside, 1 intersecting, 2 inside, for the box [x-w, x+w] x [y-w, y+h] x [z-w, z+w].
int frustum_box_test(float x, float y, float z, float half_width, float height);
