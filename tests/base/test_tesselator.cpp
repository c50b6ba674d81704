/*
 * Checks a growable buffer of quads kept in parallel arrays: 12 coordinates, 4 colours and, if
 * asked for at creation, 12 normal components per quad. The colour and normal set beforehand are
 * copied to the four vertices of a face added later, while a coloured quad brings its own. A reset
 * empties the count but keeps the storage; a free clears the pointers. Coordinates sit behind an
 * untyped pointer, so they must be read as the type chosen at creation.
 */
#include "base/tesselator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Valid for a buffer created with VERTEX_SHORT; the cast checks nothing. Fetch the pointer again
// after adding quads, since growth may move the storage.
int16_t* shorts(Tesselator& t) { return static_cast<int16_t*>(t.vertices); }
float* floats(Tesselator& t) { return static_cast<float*>(t.vertices); }

} // namespace

TEST(Tesselator, StartsWith128QuadsAndNoNormalsUnlessAsked) {
    Tesselator t;
    tesselator_create(&t, VERTEX_SHORT, 0);
    EXPECT_EQ(t.quad_count, 0u);
    EXPECT_EQ(t.quad_capacity, 128);
    EXPECT_NE(t.vertices, nullptr);
    EXPECT_NE(t.colors, nullptr);
    EXPECT_EQ(t.normals, nullptr);
    tesselator_free(&t);
    EXPECT_EQ(t.vertices, nullptr);
    EXPECT_EQ(t.colors, nullptr);

    tesselator_create(&t, VERTEX_FLOAT, 1);
    EXPECT_NE(t.normals, nullptr);
    tesselator_free(&t);
    EXPECT_EQ(t.normals, nullptr);
}

TEST(Tesselator, The129thQuadDoublesCapacityAndKeepsEarlierQuads) {
    Tesselator t;
    tesselator_create(&t, VERTEX_SHORT, 1);
    for (int i = 0; i < 129; i++) {
        tesselator_set_color(&t, 0xFF000000u | static_cast<uint32_t>(i));
        // The remainder keeps the value within int8_t, whose largest is 127: quad 128 gets 28.
        tesselator_set_normal(&t, static_cast<int8_t>(i % 100), 1, -1);
        tesselator_add_face_s(&t, FACE_YMAX, static_cast<int16_t>(i), 7, static_cast<int16_t>(-i));
        // Index 127 is the 128th quad and still fits; index 128 is the first without room and
        // takes the capacity from 128 to 256.
        EXPECT_EQ(t.quad_capacity, i < 128 ? 128 : 256) << i;
    }
    ASSERT_EQ(t.quad_count, 129u);
    for (int i = 0; i < 129; i++) {
        // Twelve coordinates per quad, so quad 128 starts at element 1536.
        const int16_t* q = shorts(t) + i * 12;
        // First vertex of a top face sits at (x, y + 1, z).
        EXPECT_EQ(q[0], i);
        EXPECT_EQ(q[1], 8);
        EXPECT_EQ(q[2], -i);
        for (int v = 0; v < 4; v++) {
            EXPECT_EQ(t.colors[i * 4 + v], 0xFF000000u | static_cast<uint32_t>(i));
            EXPECT_EQ(t.normals[i * 12 + v * 3 + 0], i % 100);
            EXPECT_EQ(t.normals[i * 12 + v * 3 + 2], -1);
        }
    }
    tesselator_reset(&t);
    EXPECT_EQ(t.quad_count, 0u);
    EXPECT_EQ(t.quad_capacity, 256); // storage kept for reuse
    tesselator_free(&t);
}

TEST(Tesselator, FacesOfTheUnitCubeAreCounterClockwiseFromOutside) {
    // For each face the cross product of (v1 - v0) and (v2 - v1) points out of the cube.
    const int outward[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    Tesselator t;
    tesselator_create(&t, VERTEX_SHORT, 0);
    for (int face = 0; face < 6; face++) {
        // Puts the next face at the start of the buffer again, so v below can point at quad 0.
        tesselator_reset(&t);
        tesselator_add_face_s(&t, face, 10, 20, 30);
        ASSERT_EQ(t.quad_count, 1u);
        const int16_t* v = shorts(t);
        int a[3], b[3];
        for (int k = 0; k < 3; k++) {
            a[k] = v[3 + k] - v[k];
            b[k] = v[6 + k] - v[3 + k];
        }
        // The edges are one block long and at right angles, so the integer product is exactly the
        // unit normal.
        int n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(n[k], outward[face][k]) << "face " << face;
        // Every vertex lies on the face's plane of the cube [10,11] x [20,21] x [30,31].
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++) {
                int lo = (k == 0 ? 10 : k == 1 ? 20 : 30);
                EXPECT_TRUE(v[i * 3 + k] == lo || v[i * 3 + k] == lo + 1);
                // Along the normal's axis one value is allowed: with face 1 every x must be 11,
                // with face 0 every x must be 10.
                if (outward[face][k] != 0) {
                    EXPECT_EQ(v[i * 3 + k], outward[face][k] > 0 ? lo + 1 : lo);
                }
            }
    }
    tesselator_free(&t);
}

TEST(Tesselator, UnknownFacesAddNothing) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, 0);
    for (int face : {-1, 6, 100}) {
        tesselator_add_face_s(&t, face, 0, 0, 0);
        tesselator_add_face_f(&t, face, 0, 0, 0, 1.0f);
    }
    EXPECT_EQ(t.quad_count, 0u);
    tesselator_free(&t);
}

TEST(Tesselator, FloatFacesScaleWithTheEdge) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, 0);
    tesselator_add_face_f(&t, FACE_XMAX, 1.5f, 2.0f, -3.0f, 0.25f);
    ASSERT_EQ(t.quad_count, 1u);
    // The edge adds 0.25 to the corner: x stays at 1.75, y spans 2 to 2.25, z spans -3 to -2.75.
    const float expect[12] = {1.75f, 2, -3, 1.75f, 2.25f, -3, 1.75f, 2.25f, -2.75f, 1.75f, 2, -2.75f};
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(floats(t)[i], expect[i]) << i;
    tesselator_free(&t);
}

TEST(Tesselator, ColoredQuadsKeepPerVertexValuesAndNormalsOnlyWhenStored) {
    const int16_t coords[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint32_t colors[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    const int8_t normals[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    Tesselator with;
    tesselator_create(&with, VERTEX_SHORT, 1);
    tesselator_add_quad_colored(&with, coords, colors, normals);
    ASSERT_EQ(with.quad_count, 1u);
    EXPECT_EQ(std::memcmp(with.colors, colors, sizeof colors), 0);
    EXPECT_EQ(std::memcmp(with.normals, normals, sizeof normals), 0);
    EXPECT_EQ(std::memcmp(with.vertices, coords, sizeof coords), 0);
    tesselator_free(&with);

    Tesselator without;
    tesselator_create(&without, VERTEX_SHORT, 0);
    tesselator_set_normal(&without, 9, 9, 9);
    tesselator_add_quad_colored(&without, coords, colors, normals);
    // Neither the passed normals nor the one set above may create a normals array. This quad
    // follows the first, so the colour check still reads the first.
    tesselator_add_face_s(&without, FACE_XMIN, 0, 0, 0);
    EXPECT_EQ(without.quad_count, 2u);
    EXPECT_EQ(without.normals, nullptr);
    EXPECT_EQ(std::memcmp(without.colors, colors, sizeof colors), 0);
    tesselator_free(&without);
}

TEST(Tesselator, QuadsOfTheOtherCoordinateTypeAreConverted) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, 0);
    // The negative last value shows that the sign survives the conversion.
    const int16_t s[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12};
    tesselator_add_quad_s(&t, s);
    ASSERT_EQ(t.quad_count, 1u);
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(floats(t)[i], s[i]);
    tesselator_free(&t);
}
