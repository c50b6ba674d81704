#pragma once
// CPU-side copies of the model, view and projection matrices, loaded into OpenGL explicitly.
// Column-major like OpenGL: element (row r, column c) is index c * 4 + r. Angles in degrees.
// Main thread only.

enum { MATRIX_STACK_SIZE = 8 };

extern float model_matrix[16];
extern float view_matrix[16];
extern float projection_matrix[16];

// Every operation below works on the current matrix (initially view_matrix).
void matrix_use(float* matrix);
float* matrix_current(void);
void matrix_set_identity(void);
void matrix_copy_from(const float m[16]);
// current = m x current
void matrix_premultiply(const float m[16]);
// The rest post-multiply: current = current x T, like the fixed-function calls.
void matrix_translate(float x, float y, float z);
void matrix_rotate(float angle, float x, float y, float z);
void matrix_scale_uniform(float s);
void matrix_scale_axes(float x, float y, float z);
// Rotates so that the local +x axis points along (dx, dy, dz).
void matrix_aim(float dx, float dy, float dz);
void matrix_orthographic(float left, float right, float bottom, float top, float near_plane, float far_plane);
void matrix_perspective_fov(float fovy, float aspect, float near_plane, float far_plane);
void matrix_look_at(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y, double centre_z,
                    double up_x, double up_y, double up_z);
// One stack shared by all matrices: save copies the current one, restore overwrites the current one.
void matrix_save(void);
void matrix_restore(void);
int matrix_stack_depth(void);
// v = M x v, then x, y, z divided by the new w (which stays in v[3]).
void matrix_transform_point(float v[4]);
// The same operations on a matrix of the caller's instead of the current one (m = m x T), for code
// that places things without touching the shared matrices (the body placement of game/body).
void matrix_identity(float m[16]);
void matrix_translate_of(float m[16], float x, float y, float z);
void matrix_rotate_of(float m[16], float angle, float x, float y, float z);
void matrix_scale_of(float m[16], float s);
void matrix_aim_of(float m[16], float dx, float dy, float dz);
void matrix_transform_point_by(const float m[16], float v[4]);
// result = a x b (result may alias neither).
void matrix_multiply(float result[16], const float a[16], const float b[16]);
// result = m^-1 (result may alias m), worked out in double precision; false, leaving result as it
// was, when m is singular or its inverse holds numbers that do not fit a float.
bool matrix_invert(float result[16], const float m[16]);
// Needs a current GL context: model-view = view x model; projection.
void matrix_send_modelview(void);
void matrix_send_projection(void);
// Needs a current GL context: the 2-D passes' matrices, 0..width by 0..height in window pixels with
// y upwards (view and model the identity), loaded; model_matrix is current afterwards.
void matrix_load_2d(int width, int height);
