// Particles on screen: each living cube particle within the render distance is a cube of its colour,
// shrinking with age, all in one batch; dead ones, distant ones and cartridge cases add no cube.
// The model-drawn effects keep the matrix stack balanced.
#include "support/arranged.h"
#include "support/gl_fixture.h"

#include <array>
#include <functional>
#include <filesystem>

#include "base/matrix.h"
#include "base/tesselator.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "render/effects_render.h"
#include "net/network_state.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "render/tesselator_draw.h"
#include "support/test_file_workdir.h"
#include "world/map.h"
#include "support/settings_edit.h"

namespace {

double held_time = 0.0;
double held_clock(void) { return held_time; }

// Game colour: red in the low byte.
constexpr int RED = 0xE0, GREEN = 0x80, BLUE = 0x20;
constexpr uint32_t ORANGE = BLUE << 16 | GREEN << 8 | RED;
constexpr Rgba ORANGE_RGBA = {RED, GREEN, BLUE, 255};

class EffectsRender : public GlFixture {
  protected:
    static void SetUpTestSuite() { map_init(); }

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        held_time = 50.0;
        effects_set_clock(held_clock);
        particle_init();
        tracer_init();
        grenade_init();
        camera_set_position(100.0f, 30.0f, 100.0f);
    }
    void TearDown() override {
        effects_set_clock(nullptr);
        particles_set_small_as_points(true);
        GlFixture::TearDown();
    }

    // A still cube of edge size at (x, y, z), born now.
    static void cube(float x, float y, float z, float size, uint32_t color = ORANGE) {
        particle_create(color, x, y, z, 0.0f, 1.0f, 1, size, size);
    }

    // The particles alone over a black background, seen from the camera towards -z.
    void frame() {
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look_at(camera.x, camera.y, camera.z - 1.0f);
        particles_render();
        read_back();
    }

    // Cubes of random colours a few pixels across, many overlapping, in a cloud far ahead of the eye,
    // which looks at them over a black background.
    static void scatter_small_cubes(int count) {
        srand(5);
        for (int i = 0; i < count; i++) {
            const float x = 80.0f + static_cast<float>(rand() % 400) / 10.0f;
            const float y = 15.0f + static_cast<float>(rand() % 200) / 10.0f;
            const float z = 40.0f + static_cast<float>(rand() % 300) / 10.0f;
            cube(x, y, z, 0.1f + static_cast<float>(rand() % 40) / 100.0f, static_cast<uint32_t>(rand()) & 0xFFFFFF);
        }
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        look_at(100.0f, 26.0f, 55.0f);
    }

    // The camera globals are the eye: the view from there towards (cx, cy, cz), with its camera.frustum.
    static void look_at(float cx, float cy, float cz) {
        look(camera.x, camera.y, camera.z, cx, cy, cz);
        frustum_update();
        matrix_use(model_matrix);
    }
};

TEST_F(EffectsRender, CubeParticleIsDrawnInItsColour) {
    cube(100.0f, 30.0f, 95.0f, 1.0f);
    frame();
    EXPECT_EQ(particles_render_quads(), 1u) << "head on, only the face towards the eye";
    EXPECT_EQ(at(WIDTH / 2, HEIGHT / 2), ORANGE_RGBA);
    // The front face, edge 1 at distance 4.5 under a 70 degree view: about 95 pixels across.
    const size_t n = count_near(ORANGE_RGBA, 0);
    EXPECT_GT(n, 80u * 80u);
    EXPECT_LT(n, 110u * 110u);
    EXPECT_EQ(at(WIDTH / 2 + 60, HEIGHT / 2), (Rgba{0, 0, 0, 255}));
    save_png("effects_render_cube");
}

TEST_F(EffectsRender, ParticlesShrinkWithAge) {
    cube(100.0f, 30.0f, 90.0f, 1.0f);
    frame();
    const size_t young = count_near(ORANGE_RGBA, 0);
    // One second later it is drawn at half its edge (the simulation is not stepped here).
    held_time += 1.0;
    frame();
    const size_t old = count_near(ORANGE_RGBA, 0);
    EXPECT_GT(old, young / 5);
    EXPECT_LT(old, young / 3);
    EXPECT_EQ(at(WIDTH / 2, HEIGHT / 2), ORANGE_RGBA);
}

TEST_F(EffectsRender, DeadDistantAndCasingParticlesAddNoCube) {
    // Horizontally 130 blocks away, beyond the render distance of 128 (within the far plane).
    test_settings_set(&Settings::render_distance, 128.0f);
    cube(100.0f, 30.0f, -30.0f, 20.0f);
    frame();
    EXPECT_EQ(particles_render_quads(), 0u);
    EXPECT_EQ(count_near(ORANGE_RGBA, 0), 0u);
    test_settings_set(&Settings::render_distance, 140.0f);
    frame();
    EXPECT_EQ(particles_render_quads(), 1u);
    EXPECT_GT(count_near(ORANGE_RGBA, 0), 0u);

    // A dead one behind a living one in the ring.
    particle_init();
    cube(100.0f, 30.0f, 95.0f, 0.5f);
    cube(100.0f, 30.0f, 95.0f, 0.5f);
    arranged(particles[1]).created = 10.0f;
    // A cartridge case: a model, not a cube.
    Player shooter = {};
    shooter.weapon = WEAPON_RIFLE;
    shooter.casing_origin = {100.0f, 30.0f, 96.0f};
    shooter.orientation = {0.0f, 0.0f, -1.0f};
    particle_create_casing(&shooter);
    const int depth = matrix_stack_depth();
    frame();
    EXPECT_EQ(particles_render_quads(), 1u);
    EXPECT_EQ(matrix_stack_depth(), depth);
}

constexpr int PICTURE_WIDTH = 800, PICTURE_HEIGHT = 600;

std::vector<uint8_t> read_picture(void) {
    std::vector<uint8_t> out(static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT * 4);
    glFinish();
    glReadPixels(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// The picture of every cube in the ring drawn with all six faces, the way the batch must look.
std::vector<uint8_t> six_faces_picture(void) {
    Tesselator all;
    tesselator_create(&all, VERTEX_FLOAT, 0);
    const float now = effects_now();
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX) {
        const Particle& p = particles[i];
        const float s = 0.5f * p.size * particle_shrink(&p, now);
        tesselator_set_color(&all, p.color | 0xFF000000u);
        for (int face = FACE_XMIN; face <= FACE_ZMAX; face++)
            tesselator_add_face_f(&all, face, p.position.x - s, p.position.y - s, p.position.z - s, 2.0f * s);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    matrix_send_modelview();
    tesselator_draw(&all, true);
    tesselator_free(&all);
    return read_picture();
}

std::vector<uint8_t> batch_picture(void) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    particles_render();
    return read_picture();
}

// How two pictures differ: pixels of another colour, and of those the ones where either shows the
// black background (a pixel covered in one and not in the other).
struct PictureDifference {
    size_t pixels = 0;
    size_t coverage = 0;
    size_t missing = 0; // of those, covered in b only
};

PictureDifference difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    PictureDifference d;
    for (size_t i = 0; i < a.size(); i += 4) {
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2])
            continue;
        d.pixels++;
        const bool a_black = a[i] == 0 && a[i + 1] == 0 && a[i + 2] == 0;
        const bool b_black = b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0;
        d.coverage += a_black || b_black;
        d.missing += a_black && !b_black;
    }
    return d;
}

// Only the faces turned towards the eye are sent, and only cubes in the view: the picture is the
// one all six faces of every cube give. Two ways of cutting the same faces into triangles may differ
// at single pixels only: where two cubes pass through each other at the same depth (which one
// shows), and where a face seen exactly edge-on leaves a sliver.
TEST_F(EffectsRender, CubesLookAsIfAllSixFacesWereDrawn) {
    srand(21);
    for (int i = 0; i < 300; i++) {
        const float x = 90.0f + static_cast<float>(rand() % 200) / 10.0f;
        const float y = 22.0f + static_cast<float>(rand() % 160) / 10.0f;
        const float z = 80.0f + static_cast<float>(rand() % 160) / 10.0f;
        cube(x, y, z, 0.2f + static_cast<float>(rand() % 10) / 10.0f, static_cast<uint32_t>(rand()) & 0xFFFFFF);
    }
    // Some behind the eye.
    for (int i = 0; i < 50; i++)
        cube(100.0f + static_cast<float>(i % 7), 30.0f, 110.0f + static_cast<float>(i / 7), 0.5f);
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    look_at(96.0f, 28.0f, 88.0f);
    const std::vector<uint8_t> drawn = batch_picture();
    const unsigned sent = particles_render_quads();
    EXPECT_LE(sent, 3u * 300u);
    EXPECT_GT(sent, 300u);
    const std::vector<uint8_t> reference = six_faces_picture();
    const PictureDifference d = difference(drawn, reference);
    EXPECT_LE(d.coverage, 2u) << "the same pixels are covered";
    EXPECT_LE(d.pixels, 16u) << "only ties between cubes at the same depth";
    pixels = drawn;
    EXPECT_GT(static_cast<size_t>(WIDTH) * HEIGHT - count_near({0, 0, 0, 255}, 0), 20000u) << "cubes fill the view";
    save_png("effects_render_cubes");
}

// Far away, where cubes are a few pixels across, those showing three faces are drawn as their
// outlines (four triangles instead of six) where there are no shaders for points: the same pixels
// in the same colours.
TEST_F(EffectsRender, SmallCubesDrawnAsOutlinesLookTheSame) {
    particles_set_small_as_points(false);
    scatter_small_cubes(3000);
    const std::vector<uint8_t> drawn = batch_picture();
    const unsigned faces = particles_render_quads(), triangles = particles_render_triangles();
    // Nearly all show three faces and are small: about four triangles a cube.
    EXPECT_GT(faces, 2u * 3000u);
    EXPECT_LT(triangles, 3000u * 9u / 2u);
    EXPECT_GE(triangles, faces * 4u / 3u);
    const std::vector<uint8_t> reference = six_faces_picture();
    const PictureDifference d = difference(drawn, reference);
    EXPECT_EQ(d.coverage, 0u) << "the outlines cover the pixels the faces cover";
    EXPECT_LT(d.pixels, size_t(WIDTH) * HEIGHT / 2000) << "the colours of overlapping cubes may swap at a few pixels";
    pixels = drawn;
    EXPECT_GT(static_cast<size_t>(WIDTH) * HEIGHT - count_near({0, 0, 0, 255}, 0), 5000u);
    save_png("effects_render_small_cubes");
}

// With shaders the same small cubes go as one point each, and the fragment stage keeps the pixels
// whose line of sight meets the cube, at its depth: the pixels the faces cover, but where a pixel's
// centre lies on an edge to within the fraction of a pixel the GL snaps corners to, which may go
// either way (about as often one way as the other). Overlapping cubes still hide each other.
TEST_F(EffectsRender, SmallCubesDrawnAsPointsCoverTheSamePixels) {
    constexpr int CUBES = 3000;
    scatter_small_cubes(CUBES);
    const std::vector<uint8_t> drawn = batch_picture();
    EXPECT_GT(particles_render_points(), unsigned(CUBES) * 9u / 10u) << "nearly all are small and in view";
    EXPECT_LT(particles_render_triangles(), unsigned(CUBES) / 2u);
    const std::vector<uint8_t> reference = six_faces_picture();
    const PictureDifference d = difference(drawn, reference);
    pixels = drawn;
    const size_t covered = static_cast<size_t>(WIDTH) * HEIGHT - count_near({0, 0, 0, 255}, 0);
    EXPECT_GT(covered, 20000u);
    // A point too small by a pixel, or off by one, would miss or add a pixel on most of the cubes.
    EXPECT_LE(d.missing, size_t(CUBES) / 20) << "pixels the faces cover and the points do not";
    EXPECT_LE(d.coverage - d.missing, size_t(CUBES) / 20) << "pixels the points cover and the faces do not";
    EXPECT_LT(d.pixels, size_t(WIDTH) * HEIGHT / 1000) << "the colours of overlapping cubes may swap at a few pixels";
    save_png("effects_render_small_cubes_points");
}

// Cubes that reach no pixel centre are left out: nothing on screen changes. (Seen with the
// triangles, which cover exactly what the reference's faces cover.)
TEST_F(EffectsRender, CubesReachingNoPixelAreLeftOut) {
    particles_set_small_as_points(false);
    srand(9);
    for (int i = 0; i < 2000; i++) {
        const float x = 60.0f + static_cast<float>(rand() % 800) / 10.0f;
        const float y = 20.0f + static_cast<float>(rand() % 200) / 10.0f;
        const float z = 10.0f + static_cast<float>(rand() % 100) / 10.0f;
        cube(x, y, z, 0.02f + static_cast<float>(rand() % 10) / 200.0f, static_cast<uint32_t>(rand()) & 0xFFFFFF);
    }
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    look_at(100.0f, 30.0f, 10.0f);
    const std::vector<uint8_t> drawn = batch_picture();
    const unsigned faces = particles_render_quads();
    EXPECT_LT(faces, 3u * 2000u / 2u) << "most of these specks reach no pixel";
    const std::vector<uint8_t> reference = six_faces_picture();
    const PictureDifference d = difference(drawn, reference);
    EXPECT_EQ(d.coverage, 0u);
    EXPECT_EQ(d.pixels, 0u);
    pixels = reference;
    EXPECT_GT(static_cast<size_t>(WIDTH) * HEIGHT - count_near({0, 0, 0, 255}, 0), 50u) << "some specks do show";
}

// With the texture fog on, each cube takes the fog of its centre and is drawn without the fog's
// texture: the same pixels as all six faces under the GL's fog, and colours at most two levels apart
// (at the default render distance a texel of the gradient is half a block, the largest particle's
// edge). Cubes from near the camera out to almost the render distance, where little but fog is left.
TEST_F(EffectsRender, FoggedCubesTakeTheFogOfTheirCentre) {
    test_settings_set(&Settings::smooth_fog, 0);
    network_state_set_fog(0.5f, 0.9098f, 1.0f, 1.0f);
    srand(17);
    for (int i = 0; i < 3000; i++) {
        const float x = 60.0f + static_cast<float>(rand() % 800) / 10.0f;
        const float y = 20.0f + static_cast<float>(rand() % 200) / 10.0f;
        const float z = 95.0f - static_cast<float>(rand() % 1150) / 10.0f;
        cube(x, y, z, 0.1f + static_cast<float>(rand() % 40) / 100.0f, static_cast<uint32_t>(rand()) & 0xFFFFFF);
    }
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    look_at(100.0f, 29.0f, 80.0f);
    spherical_fog_begin(camera.x, camera.z);
    const std::vector<uint8_t> drawn = batch_picture();
    const std::vector<uint8_t> reference = six_faces_picture();
    // The texture unit is on again for what the world pass draws next.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    spherical_fog_end();
    network_state_reset();
    const PictureDifference d = difference(drawn, reference);
    // The small ones go as points, which may differ at pixel centres on an edge (see above).
    EXPECT_LE(d.missing, 3000u / 20u) << "the same pixels are covered, but for a sliver of a face seen edge-on";
    EXPECT_LE(d.coverage - d.missing, 3000u / 20u);
    EXPECT_GT(particles_render_points(), 1000u);
    size_t apart = 0, fogged = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) {
        int most = 0;
        for (int c = 0; c < 3; c++)
            most = std::max(most, std::abs(drawn[i + c] - reference[i + c]));
        apart += most > 2;
        fogged += std::abs(drawn[i] - 128) + std::abs(drawn[i + 1] - 232) + std::abs(drawn[i + 2] - 255) < 40;
    }
    EXPECT_LE(apart, size_t(WIDTH) * HEIGHT / 2000) << "more than two levels only where cubes at the same depth swap";
    EXPECT_GT(fogged, 100u) << "the farthest cubes are nearly all fog";
    pixels = drawn;
    EXPECT_GT(static_cast<size_t>(WIDTH) * HEIGHT - count_near({0, 0, 0, 255}, 0), 5000u);
    save_png("effects_render_fogged_cubes");
}

TEST_F(EffectsRender, ModelEffectsKeepTheMatrixStackBalanced) {
    ASSERT_TRUE(tracer_add(WEAPON_SMG, 100.0f, 30.0f, 90.0f, 0.0f, 0.0f, -8.0f));
    ASSERT_TRUE(grenade_throw(0, 3.0f, {100.0f, 30.0f, 92.0f}, {0.3f, 0.0f, 0.0f}));
    ASSERT_TRUE(grenade_throw(0, 3.0f, {101.0f, 30.0f, 92.0f}, {0.0f, 0.0f, 0.0f}));
    const int depth = matrix_stack_depth();
    look_at(camera.x, camera.y, camera.z - 1.0f);
    matrix_set_identity();
    tracers_render();
    grenades_render();
    EXPECT_EQ(matrix_stack_depth(), depth);
    EXPECT_EQ(matrix_current(), model_matrix);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(model_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The effects drawn as models: the real model table from the game's folder.
class EffectsModels : public EffectsRender {
  protected:
    TempWorkDir dir;

    void SetUp() override {
        EffectsRender::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / "kv6", "kv6");
        kv6_init();
        test_settings_set(&Settings::point_models, 0);
        spherical_fog_set_active(0);
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
    }
    void TearDown() override {
        kv6_rebuild_all();
        EffectsRender::TearDown();
    }

    // Draws the effects from the camera towards -z; returns the box of the lit pixels (min x, min y,
    // max x, max y from the top left), all -1 when nothing shows, and their count in *n.
    std::array<int, 4> draw(void (*effect)(void), size_t* n) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look_at(camera.x, camera.y, camera.z - 1.0f);
        matrix_set_identity();
        effect();
        read_back();
        std::array<int, 4> box = {-1, -1, -1, -1};
        *n = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                const Rgba c = at(x, y);
                if (c.r + c.g + c.b == 0)
                    continue;
                if (*n == 0)
                    box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                ++*n;
            }
        return box;
    }

    // Where a world point lands in the window (x from the left, y from the top).
    static std::array<float, 2> project(float x, float y, float z) {
        float vp[16];
        matrix_multiply(vp, projection_matrix, view_matrix);
        const float v[4] = {x, y, z, 1.0f};
        float c[4];
        for (int r = 0; r < 4; r++)
            c[r] = vp[r] * v[0] + vp[4 + r] * v[1] + vp[8 + r] * v[2] + vp[12 + r] * v[3];
        return {(c[0] / c[3] + 1.0f) * 0.5f * WIDTH, (1.0f - c[1] / c[3]) * 0.5f * HEIGHT};
    }
};

// A still grenade stands on its lowest voxel: the model spans from the lift minus its pivot to the
// lift plus the rest of its height above the grenade's position.
TEST_F(EffectsModels, GrenadeIsDrawnLiftedOntoItsLowestVoxel) {
    const KV6Model& m = kv6_models[KV6_GRENADE];
    ASSERT_GT(m.voxel_count, 0);
    ASSERT_TRUE(grenade_throw(0, 3.0f, {100.0f, 28.5f, 97.0f}, {0.0f, 0.0f, 0.0f}));
    size_t n = 0;
    const std::array<int, 4> box = draw(grenades_render, &n);
    save_png("effects_render_grenade");
    ASSERT_GT(n, 50u) << "the grenade shows";
    const float lift = (2.0f * m.zsiz + m.zpiv) * m.scale;
    const float bottom = project(100.0f, 28.5f + lift - m.zpiv * m.scale, 97.0f)[1];
    const float top = project(100.0f, 28.5f + lift + (m.zsiz - m.zpiv) * m.scale, 97.0f)[1];
    // The nearest face of the model is a little closer than its centre, so a little larger.
    EXPECT_NEAR(box[3], bottom, 0.15f * (bottom - top) + 2.0f);
    EXPECT_NEAR(box[1], top, 0.15f * (bottom - top) + 2.0f);
    EXPECT_FLOAT_EQ(kv6_light(), 0.5f) << "open sky at the grenade's cell";

    // Inactive grenades are not drawn.
    arranged(grenades[0]).active = 0;
    draw(grenades_render, &n);
    EXPECT_EQ(n, 0u);
}

// Moving, the grenade tumbles with the clock about the axis across its flight; lying still it does
// not.
TEST_F(EffectsModels, MovingGrenadeTumbles) {
    ASSERT_TRUE(grenade_throw(0, 3.0f, {100.0f, 29.0f, 97.0f}, {0.5f, 0.0f, 0.0f}));
    size_t n = 0;
    held_time = 50.0;
    draw(grenades_render, &n);
    const std::vector<uint8_t> first = pixels;
    held_time = 50.1; // 72 degrees on
    draw(grenades_render, &n);
    EXPECT_NE(pixels, first);
    arranged(grenades[0]).velocity = {0.0f, 0.0f, 0.0f};
    draw(grenades_render, &n);
    const std::vector<uint8_t> still = pixels;
    held_time = 50.2;
    draw(grenades_render, &n);
    EXPECT_EQ(pixels, still);
}

// The tracer model flies with the tracer, drawn where it is now, and is gone once it ends.
TEST_F(EffectsModels, TracerModelIsDrawnWhereTheTracerIs) {
    ASSERT_GT(kv6_models[KV6_SMGTRACER].voxel_count, 0);
    // Across the view from left to right, 6 blocks ahead.
    ASSERT_TRUE(tracer_add(WEAPON_SMG, 96.0f, 30.0f, 94.0f, 2.0f, 0.0f, 0.0f));
    size_t n = 0;
    std::array<int, 4> box = draw(tracers_render, &n);
    ASSERT_GT(n, 10u);
    std::array<float, 2> at_start = project(96.5f, 30.0f, 94.0f);
    EXPECT_LE(box[0], at_start[0] + 2.0f);
    EXPECT_GE(box[2], at_start[0] - 2.0f);
    EXPECT_NEAR((box[1] + box[3]) * 0.5f, at_start[1], 6.0f);
    // Wider than high: its length lies along the flight.
    EXPECT_GT(box[2] - box[0], box[3] - box[1]);
    const int left_before = box[0];
    held_time += 0.05;
    tracers_update(0.05f); // 3.2 blocks on
    box = draw(tracers_render, &n);
    EXPECT_GT(box[0], left_before + 50);
    arranged(tracers[0]).active = 0;
    draw(tracers_render, &n);
    EXPECT_EQ(n, 0u);
}

TEST_F(EffectsModels, CasingIsDrawnAsItsModelNotAsACube) {
    ASSERT_GT(kv6_models[KV6_SHOTGUNCASING].voxel_count, 0);
    Player shooter = {};
    shooter.weapon = WEAPON_SHOTGUN;
    shooter.casing_origin = {100.0f, 30.0f, 98.0f};
    shooter.orientation = {1.0f, 0.0f, 0.0f};
    particle_create_casing(&shooter);
    size_t n = 0;
    const std::array<int, 4> box = draw(particles_render, &n);
    EXPECT_EQ(particles_render_quads(), 0u);
    ASSERT_GT(n, 10u);
    const std::array<float, 2> centre = project(100.0f, 30.0f, 98.0f);
    EXPECT_LE(box[0], centre[0] + 3.0f);
    EXPECT_GE(box[2], centre[0] - 3.0f);
    EXPECT_LE(box[1], centre[1] + 3.0f);
    EXPECT_GE(box[3], centre[1] - 3.0f);
}

} // namespace

// A grenade's explosion as it is drawn: at once a bright ball of yellow fire around the point, larger
// than the smoke it holds in, and the grey debris; once the fire is gone (a fifth of a second) dark
// smoke hangs over the point, and a second later it hangs higher up.
TEST_F(EffectsRender, AnExplosionFlashesThenSmokes) {
    srand(3);
    camera_set_position(100.0f, 31.0f, 108.0f);
    particle_create(0x505050, 100.0f, 31.5f, 100.0f, 20.0f, 1.5f, 64, 0.1f, 0.5f);
    particle_create_blast(100.0f, 30.5f, 100.0f, false);
    auto yellow = [](Rgba c) { return c.r > 200 && c.g > 150 && c.b < 200 && c.r > c.b + 60; };
    // The smoke's grey (56), not the debris' (80).
    auto smoke = [](Rgba c) { return near_color(c, {0x38, 0x38, 0x38, 255}, 6); };
    auto render = [&] {
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look_at(100.0f, 31.0f, 100.0f);
        particles_render();
        read_back();
    };
    // The pixels that pass a test, and the mean of their rows.
    auto count = [&](const std::function<bool(Rgba)>& pred, double* mean_row) {
        int n = 0;
        double rows = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                if (pred(at(x, y))) {
                    n++;
                    rows += y;
                }
        if (mean_row)
            *mean_row = n ? rows / n : 0;
        return n;
    };
    auto play = [&](int steps) {
        for (int i = 0; i < steps; i++) {
            held_time += 1.0 / 60;
            particles_update(1.0f / 60);
        }
    };
    play(3);
    render();
    save_png("effects_render_explosion_flash");
    double smoke_row_then = 0, smoke_row_later = 0;
    const int fire = count(yellow, nullptr);
    EXPECT_GT(fire, 4000) << "the flash";
    EXPECT_LT(count(smoke, nullptr), fire / 4) << "the fire holds the smoke in";
    play(12);
    render();
    EXPECT_EQ(count(yellow, nullptr), 0) << "the flash is gone";
    ASSERT_GT(count(smoke, &smoke_row_then), 1000) << "the smoke shows";
    play(60);
    render();
    save_png("effects_render_explosion_smoke");
    ASSERT_GT(count(smoke, &smoke_row_later), 1000) << "smoke hangs there";
    // A block is some 50 pixels high 8 blocks away: the smoke has risen by more than half of one.
    EXPECT_LT(smoke_row_later, smoke_row_then - 25) << "the smoke rises";
}
