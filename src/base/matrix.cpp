/*
 * Does 4 x 4 matrix arithmetic on the CPU and hands finished matrices to OpenGL's fixed-function
 * state. Functions without a matrix argument work through one shared pointer, current, and several
 * simply forward to a variant that takes the matrix. Transforms are post-multiplied, so the one
 * called last acts on a point first. OpenGL sees a change only once matrix_send_modelview or
 * matrix_send_projection loads it. The pointer, the save stack and its depth are plain globals
 * without a lock.
 */
#include "base/matrix.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"

float model_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float view_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float projection_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr float PI_F = 3.1415927f;

// Borrowed, not copied: an array given to matrix_use must stay alive for as long as it is the
// current matrix.
float* current = view_matrix;
float stack[MATRIX_STACK_SIZE][16];
// The number of saved matrices and so the index of the next free slot: 0 is empty,
// MATRIX_STACK_SIZE is full.
int depth = 0;

float radians(float degrees) { return degrees * PI_F / 180.0f; }

// The product goes through r because matrix_multiply still reads its inputs while it writes;
// straight into current, finished elements would feed later sums.
void post_multiply(const float t[16]) {
    float r[16];
    matrix_multiply(r, current, t);
    std::memcpy(current, r, sizeof r);
}

} // namespace

// Column c of the result is a applied to column c of b. Row 1 of column 2, for example, is
// result[9] = a[1] * b[8] + a[5] * b[9] + a[9] * b[10] + a[13] * b[11].
void matrix_multiply(float result[16], const float a[16], const float b[16]) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + r] * b[c * 4 + k];
            result[c * 4 + r] = sum;
        }
}

// Once all four columns are done the left half of a is the identity and the right half the
// inverse. For a diagonal of 2, 4, 8, 1 the row scales 0.5, 0.25, 0.125, 1 end up on the right
// half's diagonal.
bool matrix_invert(float result[16], const float m[16]) {
    // Gauss-Jordan elimination with partial pivoting on [m | I], rows of m as rows.
    double a[4][8];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; c++) {
        // Taking the largest entry left in the column lets a matrix with a zero on its diagonal
        // still be inverted, and keeps rounding errors small.
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        // The negated comparison also catches NaN, which fails every ordered comparison and would
        // slip through a plain "<=" test.
        if (!(std::fabs(a[pivot][c]) > 1e-30))
            return false;
        if (pivot != c)
            for (int k = 0; k < 8; k++)
                std::swap(a[c][k], a[pivot][k]);
        const double scale = 1.0 / a[c][c];
        for (int k = 0; k < 8; k++)
            a[c][k] *= scale;
        for (int r = 0; r < 4; r++) {
            // Row c is the pivot row itself; subtracting it from itself would wipe it out.
            if (r == c || a[r][c] == 0.0)
                continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; k++)
                a[r][k] -= f * a[c][k];
        }
    }
    float out[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            const double v = a[r][c + 4];
            // Refuses NaN and infinity too. The bound lies just under the largest float, about
            // 3.4e38, so the cast below cannot overflow.
            if (!(std::fabs(v) <= 3.0e38))
                return false;
            out[c * 4 + r] = static_cast<float>(v);
        }
    std::memcpy(result, out, sizeof out);
    return true;
}

void matrix_use(float* matrix) { current = matrix; }

float* matrix_current(void) { return current; }

void matrix_set_identity(void) { matrix_identity(current); }

void matrix_identity(float m[16]) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// memmove, because m may be the current matrix itself.
void matrix_copy_from(const float m[16]) { std::memmove(current, m, 16 * sizeof(float)); }

void matrix_premultiply(const float m[16]) {
    float r[16];
    matrix_multiply(r, m, current);
    std::memcpy(current, r, sizeof r);
}

void matrix_translate(float x, float y, float z) { matrix_translate_of(current, x, y, z); }

void matrix_translate_of(float m[16], float x, float y, float z) {
    // Only column 3 changes: m x T adds the weighted first three columns to it.
    for (int r = 0; r < 4; r++)
        m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

void matrix_rotate(float angle, float x, float y, float z) { matrix_rotate_of(current, angle, x, y, z); }

// Builds the axis-angle rotation and multiplies it on the right. The axis need not have unit
// length, and a zero axis leaves m alone instead of dividing by zero. 90 degrees about z gives c =
// 0 and s = 1 (up to rounding), so the first column becomes (0, 1, 0): +x turns to +y.
void matrix_rotate_of(float m[16], float angle, float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    // No angle is the identity: the product would only give back the matrix (the hit tests turn
    // still legs and arms by nothing many times a shot).
    if (length == 0.0f || angle == 0.0f)
        return;
    if (length != 1.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    float a = radians(angle);
    float c = std::cos(a), s = std::sin(a), ic = 1.0f - c;
    float rot[16] = {
        x * x * ic + c,     y * x * ic + z * s, x * z * ic - y * s, 0,
        x * y * ic - z * s, y * y * ic + c,     y * z * ic + x * s, 0,
        x * z * ic + y * s, y * z * ic - x * s, z * z * ic + c,     0,
        0,                  0,                  0,                  1,
    };
    float r[16];
    matrix_multiply(r, m, rot);
    // Column 3 is untouched by a rotation; copying only 0-2 keeps it bit-exact.
    std::memcpy(m, r, 12 * sizeof(float));
}

void matrix_scale_uniform(float s) { matrix_scale_axes(s, s, s); }

// Elements 12 to 15 stay as they are, so the axes are scaled but the position is not.
void matrix_scale_of(float m[16], float s) {
    for (int r = 0; r < 12; r++)
        m[r] *= s;
}

void matrix_scale_axes(float x, float y, float z) {
    for (int r = 0; r < 4; r++) {
        current[r] *= x;
        current[4 + r] *= y;
        current[8 + r] *= z;
    }
}

void matrix_aim(float dx, float dy, float dz) { matrix_aim_of(current, dx, dy, dz); }

// Turns about y for the heading, then about the already turned z axis for the pitch; the other
// order would aim elsewhere. The direction (0, 0, 1) gives a turn of -90 about y, which carries +x
// to +z. A zero direction gives two zero angles and leaves m unchanged.
void matrix_aim_of(float m[16], float dx, float dy, float dz) {
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    matrix_rotate_of(m, -std::atan2(dz, dx) / PI_F * 180.0f, 0.0f, 1.0f, 0.0f);
    if (dy != 0.0f)
        matrix_rotate_of(m, std::asin(dy) / PI_F * 180.0f, 0.0f, 0.0f, 1.0f);
}

// Maps the box to -1..1 on each axis, so opposite sides must differ. With left 0 and right 800,
// o[0] is 0.0025 and o[12] is -1: x = 0 goes to -1 and x = 800 to 1.
void matrix_orthographic(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    float o[16] = {0};
    o[0] = 2.0f / (right - left);
    o[5] = 2.0f / (top - bottom);
    o[10] = -2.0f / (far_plane - near_plane);
    o[12] = -(right + left) / (right - left);
    o[13] = -(top + bottom) / (top - bottom);
    o[14] = -(far_plane + near_plane) / (far_plane - near_plane);
    o[15] = 1.0f;
    post_multiply(o);
}

// Multiplies by the perspective matrix in place, using only its non-zero elements. On an identity
// matrix with near 1 and far 3, z = -1 gives z = -1, w = 1, and z = -3 gives z = 3, w = 3, so the
// planes land on -1 and 1 after the division.
void matrix_perspective_fov(float fovy, float aspect, float near_plane, float far_plane) {
    float f = 1.0f / std::tan(radians(fovy) / 2.0f);
    for (int r = 0; r < 4; r++) {
        current[r] *= f / aspect;
        current[4 + r] *= f;
        // Both old columns are kept, since column 3 needs column 2 as it was before the next line
        // overwrites it.
        float c2 = current[8 + r], c3 = current[12 + r];
        current[8 + r] = c2 * (near_plane + far_plane) / (near_plane - far_plane) - c3;
        current[12 + r] = c2 * 2.0f * near_plane * far_plane / (near_plane - far_plane);
    }
}

void matrix_look_at(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y, double centre_z,
                    double up_x, double up_y, double up_z) {
    // A zero vector stays zero rather than becoming NaN.
    auto normalise = [](double v[3]) {
        double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l != 0.0)
            for (int i = 0; i < 3; i++)
                v[i] /= l;
    };
    auto cross = [](double out[3], const double a[3], const double b[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    double forward[3] = {centre_x - eye_x, centre_y - eye_y, centre_z - eye_z};
    double up[3] = {up_x, up_y, up_z};
    normalise(forward);
    normalise(up);
    double side[3], true_up[3];
    cross(side, forward, up);
    normalise(side);
    cross(true_up, side, forward);
    // Rows side, true up and -forward of the rotation.
    float m[16] = {0};
    for (int c = 0; c < 3; c++) {
        m[c * 4 + 0] = static_cast<float>(side[c]);
        m[c * 4 + 1] = static_cast<float>(true_up[c]);
        m[c * 4 + 2] = static_cast<float>(-forward[c]);
    }
    m[15] = 1.0f;
    post_multiply(m);
    // Multiplied on last, so it acts on points first: the eye moves to the origin before the
    // rotation. From eye (0, 0, 5) looking at the origin, the centre ends at (0, 0, -5).
    matrix_translate(static_cast<float>(-eye_x), static_cast<float>(-eye_y), static_cast<float>(-eye_z));
}

void matrix_save(void) {
    // log_fatal only writes a line and returns, so the early return is what keeps the copy inside
    // the array.
    if (depth > MATRIX_STACK_SIZE - 1) {
        log_fatal("Matrix stack overflow!");
        return;
    }
    std::memcpy(stack[depth], current, 16 * sizeof(float));
    depth++;
}

void matrix_restore(void) {
    if (depth < 1) {
        log_fatal("Matrix stack underflow!");
        return;
    }
    depth--;
    std::memcpy(current, stack[depth], 16 * sizeof(float));
}

int matrix_stack_depth(void) { return depth; }

void matrix_transform_point(float v[4]) { matrix_transform_point_by(current, v); }

void matrix_transform_point_by(const float m[16], float v[4]) {
    // Every row reads all of v, so v may change only after the four sums are done.
    float r[4];
    for (int row = 0; row < 4; row++)
        r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    v[0] = r[0] / r[3];
    v[1] = r[1] / r[3];
    v[2] = r[2] / r[3];
    v[3] = r[3];
}

void matrix_send_modelview(void) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view_matrix);
    glMultMatrixf(model_matrix);
}

void matrix_send_projection(void) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection_matrix);
    // Leaves the model-view mode selected, as matrix_send_modelview does.
    glMatrixMode(GL_MODELVIEW);
}

void matrix_load_2d(int width, int height) {
    matrix_use(projection_matrix);
    // The orthographic matrix is multiplied onto what is there, so the projection must be reset
    // first.
    matrix_set_identity();
    matrix_orthographic(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_send_projection();
    matrix_send_modelview();
}
