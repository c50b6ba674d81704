/*
 * Checks the matrix routines through the global state they share: matrix_use selects the model,
 * view or projection matrix, and later calls change whichever is selected. The fixture leaves
 * view_matrix selected, so a test that selects nothing works on that one. Results are judged by
 * reading elements, with the translation in 12 to 14, or by sending a point through
 * matrix_transform_point, which writes the answer back into the point. One save stack serves the
 * matrices together.
 */
#include "base/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"

namespace {

const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void expect_matrix(const float* actual, const float* expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

struct MatrixTest : ::testing::Test {
    void SetUp() override {
        matrix_use(model_matrix);
        matrix_set_identity();
        matrix_use(view_matrix);
        matrix_set_identity();
        // The stack is global and outlives a test. The depth is tested before a restore because
        // restoring from an empty stack logs an underflow.
        while (matrix_stack_depth() > 0)
            matrix_restore();
    }
};

// Reads what the logger wrote to a temporary file while fn ran.
template <typename F> std::string logged(F fn) {
    FILE* f = tmpfile();
    log_file_set(f);
    fn();
    // The flush must come while f is still the log's target, and the target must be cleared before
    // fclose so that the logger keeps no closed file.
    log_flush();
    log_file_set(nullptr);
    std::string text;
    rewind(f);
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

} // namespace

TEST_F(MatrixTest, NinthSaveOverflowsAndPopsRestoreInReverseOrder) {
    matrix_use(model_matrix);
    // Save i holds a translation of i along x, so element 12 tells which save a restore brought
    // back: 7 first, then down to 0.
    for (int i = 0; i < 8; i++) {
        matrix_set_identity();
        matrix_translate(static_cast<float>(i), 0, 0);
        matrix_save();
    }
    EXPECT_EQ(matrix_stack_depth(), 8);
    std::string text = logged([] { matrix_save(); });
    EXPECT_NE(text.find("FATAL"), std::string::npos);
    EXPECT_NE(text.find("Matrix stack overflow!"), std::string::npos);
    EXPECT_EQ(matrix_stack_depth(), 8);
    for (int i = 7; i >= 0; i--) {
        matrix_restore();
        EXPECT_FLOAT_EQ(model_matrix[12], static_cast<float>(i));
    }
    // The last restore brought back the 0 of the first save, and an underflow has to leave both
    // that and the depth alone.
    text = logged([] { matrix_restore(); });
    EXPECT_NE(text.find("Matrix stack underflow!"), std::string::npos);
    EXPECT_EQ(matrix_stack_depth(), 0);
    EXPECT_FLOAT_EQ(model_matrix[12], 0.0f);
}

TEST_F(MatrixTest, StackIsSharedBetweenMatrices) {
    matrix_use(model_matrix);
    matrix_translate(3, 4, 5);
    matrix_save();
    matrix_use(view_matrix);
    // A saved entry is tied to no matrix: saved from the model matrix, it lands in the view matrix
    // because that is selected now.
    matrix_restore();
    EXPECT_FLOAT_EQ(view_matrix[12], 3);
    EXPECT_FLOAT_EQ(view_matrix[13], 4);
    EXPECT_FLOAT_EQ(view_matrix[14], 5);
}

TEST_F(MatrixTest, RotateAxisRules) {
    // An axis of length zero has no direction; normalising it would divide by zero, so the matrix
    // must come out untouched.
    matrix_rotate(33.0f, 0, 0, 0);
    expect_matrix(view_matrix, IDENTITY, 0.0f);

    // The axis is normalised, and 2 / 2 is exactly 1, so the two results can be compared without
    // tolerance.
    matrix_rotate(90.0f, 0, 2, 0);
    float long_axis[16];
    std::memcpy(long_axis, view_matrix, sizeof long_axis);
    matrix_set_identity();
    matrix_rotate(90.0f, 0, 1, 0);
    expect_matrix(long_axis, view_matrix, 0.0f);
    // 90 degrees about +y takes +x to -z.
    float v[4] = {1, 0, 0, 1};
    matrix_transform_point(v);
    EXPECT_NEAR(v[0], 0, 1e-6);
    EXPECT_NEAR(v[2], -1, 1e-6);
    // The translation column stays.
    matrix_set_identity();
    matrix_translate(7, 8, 9);
    matrix_rotate(45.0f, 1, 1, 0);
    EXPECT_FLOAT_EQ(view_matrix[12], 7);
    EXPECT_FLOAT_EQ(view_matrix[13], 8);
    EXPECT_FLOAT_EQ(view_matrix[14], 9);
    // No angle leaves the matrix exactly as it was, whatever the axis.
    float before[16];
    std::memcpy(before, view_matrix, sizeof before);
    matrix_rotate(0.0f, 0.3f, 1, 0);
    expect_matrix(view_matrix, before, 0.0f);
    matrix_rotate(-0.0f, 1, 0, 0);
    expect_matrix(view_matrix, before, 0.0f);
}

TEST_F(MatrixTest, TransformPointThroughTranslation) {
    matrix_translate(10, 0, 0);
    float v[4] = {1, 2, 3, 1};
    matrix_transform_point(v);
    EXPECT_FLOAT_EQ(v[0], 11);
    EXPECT_FLOAT_EQ(v[1], 2);
    EXPECT_FLOAT_EQ(v[2], 3);
    EXPECT_FLOAT_EQ(v[3], 1);
}

TEST_F(MatrixTest, PremultiplyOrder) {
    float m[16];
    std::memcpy(m, IDENTITY, sizeof m);
    m[0] = 2; // scale x by 2
    matrix_premultiply(m);
    expect_matrix(view_matrix, m, 0.0f);

    matrix_set_identity();
    matrix_translate(1, 0, 0);
    matrix_premultiply(m);
    // m x T: the translation is scaled too. T x m would keep it at 1.
    EXPECT_FLOAT_EQ(view_matrix[12], 2);
    // Would be 2 in either order, so element 12 is what tells the orders apart.
    EXPECT_FLOAT_EQ(view_matrix[0], 2);
}

TEST_F(MatrixTest, ScaleMultipliesColumns) {
    matrix_translate(1, 1, 1);
    // The scale is applied on the right: the axis columns are multiplied while the translation
    // keeps its 1. The uniform scale then adds to it, so 3 becomes 1.5.
    matrix_scale_axes(2, 3, 4);
    EXPECT_FLOAT_EQ(view_matrix[0], 2);
    EXPECT_FLOAT_EQ(view_matrix[5], 3);
    EXPECT_FLOAT_EQ(view_matrix[10], 4);
    EXPECT_FLOAT_EQ(view_matrix[12], 1);
    matrix_scale_uniform(0.5f);
    EXPECT_FLOAT_EQ(view_matrix[0], 1);
    EXPECT_FLOAT_EQ(view_matrix[5], 1.5f);
}

TEST_F(MatrixTest, AimTurnsPlusXAlongTheDirection) {
    // Includes +x itself, its opposite with length 3, and straight up, which has no horizontal
    // part to take a heading from. Aiming must turn without scaling: {-3, 0, 0} gives (-1, 0, 0).
    const float directions[][3] = {{1, 0, 0}, {0, 0, 1}, {-3, 0, 0}, {1, 1, 0}, {0.2f, -0.5f, 0.7f}, {0, 1, 0}};
    for (const auto& d : directions) {
        matrix_set_identity();
        matrix_aim(d[0], d[1], d[2]);
        float v[4] = {1, 0, 0, 1};
        matrix_transform_point(v);
        float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], d[k] / l, 1e-5) << d[0] << "," << d[1] << "," << d[2];
    }
}

TEST_F(MatrixTest, PerspectiveMapsNearAndFarPlanesToDepthBounds) {
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(90.0f, 2.0f, 1.0f, 100.0f);
    float near_point[4] = {0, 0, -1, 1}, far_point[4] = {0, 0, -100, 1}, edge[4] = {2, 1, -1, 1};
    matrix_transform_point(near_point);
    matrix_transform_point(far_point);
    matrix_transform_point(edge);
    EXPECT_NEAR(near_point[2], -1, 1e-5);
    // The far point gets clip z = 100 and w = 100, so the 1 here depends on matrix_transform_point
    // dividing by w.
    EXPECT_NEAR(far_point[2], 1, 1e-5);
    EXPECT_NEAR(edge[0], 1, 1e-5); // fov 90: the frustum edge at x = aspect * depth
    EXPECT_NEAR(edge[1], 1, 1e-5);
    matrix_use(view_matrix);
}

TEST_F(MatrixTest, OrthographicMapsTheBoxToTheUnitCube) {
    matrix_orthographic(0, 800, 0, 600, -1, 1);
    float a[4] = {0, 0, 0, 1}, b[4] = {800, 600, 0.5f, 1};
    matrix_transform_point(a);
    matrix_transform_point(b);
    EXPECT_FLOAT_EQ(a[0], -1);
    EXPECT_FLOAT_EQ(a[1], -1);
    EXPECT_FLOAT_EQ(b[0], 1);
    EXPECT_FLOAT_EQ(b[1], 1);
    // The view looks along -z, so depth is negated: with bounds -1 and 1, z = 0.5 becomes -0.5.
    EXPECT_FLOAT_EQ(b[2], -0.5f);
}

TEST_F(MatrixTest, LookAtPutsTheCentreOnTheNegativeZAxis) {
    matrix_look_at(10, 5, 10, 20, 5, 10, 0, 1, 0);
    float centre[4] = {20, 5, 10, 1}, eye[4] = {10, 5, 10, 1}, above[4] = {10, 6, 10, 1};
    matrix_transform_point(centre);
    matrix_transform_point(eye);
    matrix_transform_point(above);
    EXPECT_NEAR(centre[0], 0, 1e-5);
    EXPECT_NEAR(centre[1], 0, 1e-5);
    EXPECT_NEAR(centre[2], -10, 1e-5);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(eye[k], 0, 1e-5);
    EXPECT_NEAR(above[1], 1, 1e-5);
}

// A view and a perspective projection, multiplied, then inverted: the product with the original is
// the identity and a point goes there and back; a singular matrix is refused and left alone.
TEST_F(MatrixTest, InvertUndoesAViewAndProjection) {
    float view[16], projection[16], clip[16], inverse[16], product[16];
    matrix_look_at(100, 40, 60, 130, 35, 20, 0, 1, 0);
    std::memcpy(view, view_matrix, sizeof view);
    matrix_set_identity();
    matrix_perspective_fov(70.0f, 4.0f / 3.0f, 0.1f, 192.0f);
    std::memcpy(projection, view_matrix, sizeof projection);
    matrix_multiply(clip, projection, view);
    ASSERT_TRUE(matrix_invert(inverse, clip));
    matrix_multiply(product, inverse, clip);
    expect_matrix(product, IDENTITY, 1e-4f);

    // A world point to normalised device coordinates and back.
    const float world[3] = {120.5f, 37.25f, 31.0f};
    float p[4] = {world[0], world[1], world[2], 1};
    matrix_use(model_matrix);
    matrix_copy_from(clip);
    matrix_transform_point(p);
    matrix_copy_from(inverse);
    // The division by w has dropped w, which does no harm: the inverse is applied with w = 1 and
    // its own division by w removes the scale.
    float back[4] = {p[0], p[1], p[2], 1};
    matrix_transform_point(back);
    matrix_set_identity();
    matrix_use(view_matrix);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(back[i], world[i], 2e-3f) << "axis " << i;

    // In place: the result may be the matrix itself.
    float same[16];
    std::memcpy(same, clip, sizeof same);
    ASSERT_TRUE(matrix_invert(same, same));
    expect_matrix(same, inverse, 1e-6f);

    // Elements 4 to 7 are twice elements 0 to 3, so the determinant is 0.
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0};
    float untouched[16];
    std::memcpy(untouched, IDENTITY, sizeof untouched);
    EXPECT_FALSE(matrix_invert(untouched, singular));
    expect_matrix(untouched, IDENTITY, 0.0f);
}
