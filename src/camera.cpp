/*
 * Keeps the camera's state in plain globals and turns its yaw and polar angles, both in radians,
 * into a view direction.
 */
#include "camera.h"

#include <cmath>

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

// Polar is measured from straight up, so the result has unit length without normalising; the
// starting 1.79 gives dy of about -0.22, slightly downward.
void camera_direction(float* dx, float* dy, float* dz) {
    *dx = std::sin(camera_polar) * std::sin(camera_yaw);
    *dy = std::cos(camera_polar);
    *dz = std::sin(camera_polar) * std::cos(camera_yaw);
}
