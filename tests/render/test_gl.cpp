#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/tesselator.h"
#include "game/camera.h"
#include "render/gl_helpers.h"
#include "render/tesselator_draw.h"
#include "support/gl_fixture.h"
#include "support/settings_edit.h"

TEST(GlVersion, LeadingIntegerOfTheVersionString) {
    struct Case {
        const char* text;
        int major;
    } cases[] = {
        {"1.4 Mesa 4.0", 1}, {"2.1 Mesa 22.3.6", 2}, {"4.5 (Compatibility Profile) Mesa 22.3.6", 4},
        {"", 0},           {"OpenGL", 0},          {nullptr, 0},
        {"12.0", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_version_major(c.text), c.major) << (c.text ? c.text : "(null)");
}

namespace {

// A flat square facing the camera at the origin, of the given colour (RGBA bytes in memory order).
void fill_square(Tesselator* t, uint32_t rgba, int16_t z = -10) {
    tesselator_set_color(t, rgba);
    const int16_t quad[12] = {-2, -2, z, 2, -2, z, 2, 2, z, -2, 2, z};
    tesselator_add_quad_s(t, quad);
}

uint32_t rgba_bytes(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 | 0xFF000000u;
}

struct GlBatch : GlFixture {
    void SetUp() override {
        GlFixture::SetUp();
        ASSERT_TRUE(gl_buffers_available) << "the software renderer offers OpenGL 2 or later";
        look(0, 0, 0, 0, 0, -1);
        glClearColor(0, 0, 0, 1);
    }

    // Draws a red square through a batch on the current path and returns the centre pixel.
    Rgba draw_square_through_batch(uint32_t rgba) {
        Tesselator t;
        tesselator_create(&t, VERTEX_SHORT, 0);
        fill_square(&t, rgba);
        DrawBatch batch;
        draw_batch_create(&batch, true, false);
        tesselator_to_batch(&t, &batch);
        tesselator_free(&t); // the batch holds its own copy
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_batch_draw(&batch, BATCH_SHORT_QUADS);
        read_back();
        draw_batch_destroy(&batch);
        return at(WIDTH / 2, HEIGHT / 2);
    }
};

} // namespace

TEST_F(GlBatch, BothPathsDrawTheSameSquare) {
    const uint32_t colour = rgba_bytes(200, 40, 10);
    test_settings_set(&Settings::force_displaylist, 0);
    ASSERT_FALSE(gl_use_display_lists());
    Rgba buffers = draw_square_through_batch(colour);
    std::vector<uint8_t> buffer_picture = pixels;
    test_settings_set(&Settings::force_displaylist, 1);
    ASSERT_TRUE(gl_use_display_lists());
    Rgba lists = draw_square_through_batch(colour);
    EXPECT_EQ(buffers, (Rgba{200, 40, 10, 255}));
    EXPECT_EQ(lists, buffers);
    EXPECT_TRUE(buffer_picture == pixels) << "display-list and buffer pictures differ";
    EXPECT_EQ(at(5, 5), (Rgba{0, 0, 0, 255})); // outside the square stays clear
}

TEST_F(GlBatch, AnOldContextUsesDisplayListsWhateverTheSetting) {
    gl_set_buffers_available(false); // what the probe leaves for a "1.x" version string
    test_settings_set(&Settings::force_displaylist, 0);
    EXPECT_TRUE(gl_use_display_lists());
    DrawBatch batch;
    draw_batch_create(&batch, true, false);
    EXPECT_NE(batch.list, 0u);
    EXPECT_EQ(batch.vertex_buffer, 0u);
    draw_batch_destroy(&batch);
    EXPECT_EQ(draw_square_through_batch(rgba_bytes(1, 2, 3)), (Rgba{1, 2, 3, 255}));
}

TEST_F(GlBatch, BuffersGrowOnlyPastTheLargestUpload) {
    test_settings_set(&Settings::force_displaylist, 0);
    std::vector<int16_t> positions(100 * 3, 0);
    std::vector<uint32_t> colors(100, 0xFFFFFFFFu);
    DrawBatch batch;
    draw_batch_create(&batch, true, false);
    uint64_t before = draw_batch_allocations();
    const uint32_t counts[] = {100, 60, 80};
    for (uint32_t n : counts)
        draw_batch_upload(&batch, n, BATCH_SHORT_QUADS, colors.data(), positions.data(), nullptr);
    EXPECT_EQ(draw_batch_allocations() - before, 1u);
    EXPECT_EQ(batch.size, 80u);
    EXPECT_EQ(batch.capacity, 100u);
    GLint bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, batch.vertex_buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 100 * 6);
    glBindBuffer(GL_ARRAY_BUFFER, batch.color_buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 100 * 4);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Growing past it re-specifies the storage once more.
    positions.resize(120 * 3);
    colors.resize(120, 0);
    draw_batch_upload(&batch, 120, BATCH_SHORT_QUADS, colors.data(), positions.data(), nullptr);
    EXPECT_EQ(draw_batch_allocations() - before, 2u);
    EXPECT_EQ(batch.capacity, 120u);
    draw_batch_destroy(&batch);
}

TEST_F(GlBatch, StorageShrinksWhenAnUploadFillsLessThanHalfOfIt) {
    test_settings_set(&Settings::force_displaylist, 0);
    std::vector<int16_t> positions(100 * 3, 0);
    std::vector<uint32_t> colors(100, 0xFFFFFFFFu);
    DrawBatch batch;
    draw_batch_create(&batch, true, false);
    const uint64_t before = draw_batch_allocations();
    auto stored = [&](GLuint buffer) {
        GLint bytes = 0;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return bytes;
    };
    struct Step {
        uint32_t count, allocations, capacity;
    } steps[] = {{100, 1, 100}, {50, 1, 100}, {40, 2, 40}, {20, 2, 40}, {19, 3, 19}, {0, 4, 0}, {8, 5, 8}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        draw_batch_upload(&batch, step.count, BATCH_SHORT_QUADS, colors.data(), positions.data(), nullptr);
        EXPECT_EQ(draw_batch_allocations() - before, step.allocations);
        EXPECT_EQ(batch.size, step.count);
        EXPECT_EQ(batch.capacity, step.capacity);
        EXPECT_EQ(stored(batch.vertex_buffer), static_cast<GLint>(step.capacity * 6));
        EXPECT_EQ(stored(batch.color_buffer), static_cast<GLint>(step.capacity * 4));
    }
    draw_batch_destroy(&batch);
}

TEST_F(GlBatch, AReuploadReplacesThePicture) {
    for (int lists = 0; lists < 2; lists++) {
        test_settings_set(&Settings::force_displaylist, lists);
        Tesselator t;
        tesselator_create(&t, VERTEX_SHORT, 0);
        fill_square(&t, rgba_bytes(255, 0, 0));
        DrawBatch batch;
        draw_batch_create(&batch, true, false);
        tesselator_to_batch(&t, &batch);
        tesselator_reset(&t);
        fill_square(&t, rgba_bytes(0, 0, 255));
        tesselator_to_batch(&t, &batch);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_batch_draw(&batch, BATCH_SHORT_QUADS);
        read_back();
        EXPECT_EQ(at(WIDTH / 2, HEIGHT / 2), (Rgba{0, 0, 255, 255})) << "lists " << lists;
        // An empty upload draws nothing on either path.
        tesselator_reset(&t);
        tesselator_to_batch(&t, &batch);
        EXPECT_EQ(batch.size, 0u);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_batch_draw(&batch, BATCH_SHORT_QUADS);
        read_back();
        EXPECT_EQ(count_near({0, 0, 0, 255}, 0), static_cast<size_t>(WIDTH) * HEIGHT) << "lists " << lists;
        draw_batch_destroy(&batch);
        tesselator_free(&t);
    }
}

TEST_F(GlBatch, FloatPointsAndNormalsTakeTheirOwnFormats) {
    for (int lists = 0; lists < 2; lists++) {
        test_settings_set(&Settings::force_displaylist, lists);
        // Nine points in a row with normals; drawn as points of size 3 they leave nine dots.
        std::vector<float> positions;
        std::vector<uint32_t> colors;
        std::vector<int8_t> normals;
        for (int i = 0; i < 9; i++) {
            positions.insert(positions.end(), {-4.0f + i, 0.0f, -10.0f});
            colors.push_back(rgba_bytes(0, 255, 0));
            normals.insert(normals.end(), {0, 127, 0});
        }
        DrawBatch batch;
        draw_batch_create(&batch, true, true);
        draw_batch_upload(&batch, 9, BATCH_FLOAT_POINTS, colors.data(), positions.data(), normals.data());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPointSize(3.0f);
        draw_batch_draw(&batch, BATCH_FLOAT_POINTS);
        glPointSize(1.0f);
        read_back();
        size_t green = count_near({0, 255, 0, 255}, 0);
        EXPECT_EQ(green, 9u * 9u) << "lists " << lists;
        draw_batch_destroy(&batch);
    }
}

TEST_F(GlBatch, TesselatorDrawWithoutColoursUsesTheCurrentColour) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, 0);
    tesselator_set_color(&t, rgba_bytes(255, 0, 0));
    tesselator_add_face_f(&t, FACE_ZMAX, -1, -1, -11, 2);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3ub(10, 20, 30);
    tesselator_draw(&t, false);
    read_back();
    EXPECT_EQ(at(WIDTH / 2, HEIGHT / 2), (Rgba{10, 20, 30, 255}));
    tesselator_draw(&t, true);
    read_back();
    EXPECT_EQ(at(WIDTH / 2, HEIGHT / 2), (Rgba{255, 0, 0, 255}));
    glColor3ub(255, 255, 255);
    tesselator_free(&t);
}

TEST_F(GlBatch, ProgramBuilderRejectsBrokenSources) {
    const char* vertex = "void main() { gl_Position = ftransform(); gl_FrontColor = gl_Color; }";
    const char* fragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
    uint32_t good = gl_build_program(vertex, fragment);
    ASSERT_NE(good, 0u);
    GLint linked = 0;
    glGetProgramiv(good, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // The program really draws: a white square comes out green.
    glUseProgram(good);
    Rgba centre = draw_square_through_batch(rgba_bytes(255, 255, 255));
    glUseProgram(0);
    EXPECT_EQ(centre, (Rgba{0, 255, 0, 255}));
    glDeleteProgram(good);

    EXPECT_EQ(gl_build_program("void main() { this is not glsl }", nullptr), 0u);
    EXPECT_NE(gl_build_program(nullptr, fragment), 0u); // one stage alone is fine
}

namespace {

struct GlFog : GlFixture {
    void SetUp() override {
        GlFixture::SetUp();
        test_settings_set(&Settings::render_distance, 32.0f);
        camera_set_position(100.0f, 10.0f, 100.0f);
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
    }

    // A wide floor of one colour seen from above: the centre lies under the camera, the corners
    // of the picture far beyond the render distance. Lighting is computed per vertex, so the
    // floor is made of small quads like the world's own faces.
    void draw_floor(uint32_t rgba) {
        look(camera.x, 60, camera.z, camera.x, 0, camera.z + 0.001f, 400.0f);
        Tesselator t;
        tesselator_create(&t, VERTEX_SHORT, 0);
        tesselator_set_color(&t, rgba);
        for (int x = 0; x < 200; x += 2)
            for (int z = 0; z < 200; z += 2) {
                const int16_t quad[12] = {int16_t(x), 0, int16_t(z), int16_t(x), 0, int16_t(z + 2),
                                          int16_t(x + 2), 0, int16_t(z + 2), int16_t(x + 2), 0, int16_t(z)};
                tesselator_add_quad_s(&t, quad);
            }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        spherical_fog_begin(camera.x, camera.z);
        EXPECT_EQ(spherical_fog_active, 1);
        tesselator_draw(&t, true);
        spherical_fog_end();
        EXPECT_EQ(spherical_fog_active, 0);
        tesselator_free(&t);
        read_back();
    }
};

} // namespace

TEST_F(GlFog, TextureMethodFadesIntoTheFogColourAtTheRenderDistance) {
    test_settings_set(&Settings::smooth_fog, 0);
    network_state_set_fog(0.5f, 0.9098f, 1.0f, 1.0f);
    draw_floor(rgba_bytes(200, 0, 0));
    save_png("fog_texture");
    // Under the camera the floor keeps its colour; the picture corners are >R away: pure fog.
    EXPECT_TRUE(near_color(at(WIDTH / 2, HEIGHT / 2), {200, 0, 0, 255}, 3)) << at(WIDTH / 2, HEIGHT / 2);
    EXPECT_TRUE(near_color(at(2, 2), fog_rgba(), 2)) << at(2, 2);
    EXPECT_TRUE(near_color(at(WIDTH - 3, HEIGHT - 3), fog_rgba(), 2)) << at(WIDTH - 3, HEIGHT - 3);
    // Half-way out the mix lies between the two. With fov 70 at 60 blocks up, the picture's half
    // height covers 60 * tan(35 deg) = 42 blocks, so R / 2 = 16 blocks is 16 / 42 of it.
    int mid_y = HEIGHT / 2 - static_cast<int>(HEIGHT / 2 * 16.0f / (60.0f * std::tan(35.0f * 3.1415927f / 180.0f)));
    Rgba mid = at(WIDTH / 2, mid_y);
    EXPECT_NEAR(mid.r, (200 + 128) / 2, 12) << mid;
    EXPECT_NEAR(mid.g, (0 + 232) / 2, 12) << mid;
    // The texture unit is left clean: a later untextured draw is unaffected.
    GLboolean textured = GL_TRUE;
    glActiveTexture(GL_TEXTURE1);
    glGetBooleanv(GL_TEXTURE_2D, &textured);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(textured, GL_FALSE);
}

TEST_F(GlFog, LightingMethodRestoresTheDefaultAmbient) {
    test_settings_set(&Settings::smooth_fog, 1);
    const float before[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, before);
    draw_floor(rgba_bytes(200, 0, 0));
    save_png("fog_lighting");
    float after[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, after);
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(after[i], 0.2f);
    EXPECT_FLOAT_EQ(after[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    // Far away the light's cone does not reach: only the fog-coloured global ambient is left.
    EXPECT_TRUE(near_color(at(2, 2), fog_rgba(), 2)) << at(2, 2);
    // Under the camera the spot light cancels the fog ambient and lights the floor fully.
    EXPECT_TRUE(near_color(at(WIDTH / 2, HEIGHT / 2), {200, 0, 0, 255}, 4)) << at(WIDTH / 2, HEIGHT / 2);
}

// The share of fog the texture gives a point, as texel levels of the gradient (level floor(2 x 255 x
// texels out / 512) at 256 / R texels a block): none under the camera, 127 of 255 half-way out,
// 254 at the render distance (the edge texel) and beyond; -1 without the texture fog.
TEST_F(GlFog, TheShareOfFogIsTheGradientsTexelUnderThePoint) {
    test_settings_set(&Settings::smooth_fog, 0);
    look(camera.x, 60, camera.z, camera.x, 0, camera.z + 0.001f, 400.0f);
    EXPECT_EQ(spherical_fog_share(camera.x, camera.z), -1.0f) << "before the fog";
    spherical_fog_begin(camera.x, camera.z);
    struct Case {
        float dx, dz;
        int level;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0}, {16.0f, 0.0f, 127}, {0.0f, -16.0f, 127}, {8.0f, 0.0f, 63}, {32.0f, 0.0f, 254}, {0.0f, 90.0f, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx + c.dz);
        // Just inside the texel the point lies in, away from its borders.
        EXPECT_NEAR(spherical_fog_share(camera.x + c.dx + 0.01f, camera.z + c.dz + 0.01f) * 255.0f, c.level, 1e-3f);
    }
    // Paused, the texture unit draws nothing; resumed, it fogs again.
    spherical_fog_texture_pause();
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    spherical_fog_texture_resume();
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    glActiveTexture(GL_TEXTURE0);
    spherical_fog_end();
    EXPECT_EQ(spherical_fog_share(camera.x, camera.z), -1.0f) << "after the fog";
    // The lit method has no share to give.
    test_settings_set(&Settings::smooth_fog, 1);
    spherical_fog_begin(camera.x, camera.z);
    EXPECT_EQ(spherical_fog_share(camera.x + 16.0f, camera.z), -1.0f);
    spherical_fog_end();
}
