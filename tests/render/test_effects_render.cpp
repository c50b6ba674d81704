// Particles on screen: each living cube particle within the render distance is a cube of its colour,
// shrinking with age, all in one batch; dead ones, distant ones and cartridge cases add no cube.
// The model-drawn effects keep the matrix stack balanced.
#include "support/gl_fixture.h"

#include "base/matrix.h"
#include "base/tesselator.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "render/effects_render.h"
#include "world/map.h"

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
        effects_clock = held_clock;
        particle_init();
        tracer_init();
        for (Grenade& g : grenades)
            g = Grenade{};
        camera_x = 100.0f;
        camera_y = 30.0f;
        camera_z = 100.0f;
    }
    void TearDown() override {
        effects_clock = nullptr;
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
        look_at(camera_x, camera_y, camera_z - 1.0f);
        particles_render();
        read_back();
    }

    // The camera globals are the eye: the view from there towards (cx, cy, cz), with its frustum.
    static void look_at(float cx, float cy, float cz) {
        look(camera_x, camera_y, camera_z, cx, cy, cz);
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
    settings.render_distance = 128.0f;
    cube(100.0f, 30.0f, -30.0f, 20.0f);
    frame();
    EXPECT_EQ(particles_render_quads(), 0u);
    EXPECT_EQ(count_near(ORANGE_RGBA, 0), 0u);
    settings.render_distance = 140.0f;
    frame();
    EXPECT_EQ(particles_render_quads(), 1u);
    EXPECT_GT(count_near(ORANGE_RGBA, 0), 0u);

    // A dead one behind a living one in the ring.
    particle_init();
    cube(100.0f, 30.0f, 95.0f, 0.5f);
    cube(100.0f, 30.0f, 95.0f, 0.5f);
    particles[1].created = 10.0f;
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

// Only the faces turned towards the eye are sent, and only cubes in the view: the picture is the
// one all six faces of every cube give.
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
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    look_at(96.0f, 28.0f, 88.0f);
    particles_render();
    const std::vector<uint8_t> drawn = read_back();
    const unsigned sent = particles_render_quads();
    EXPECT_LE(sent, 3u * 300u);
    EXPECT_GT(sent, 300u);

    Tesselator all;
    tesselator_create(&all, VERTEX_FLOAT, 0);
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX) {
        const Particle& p = particles[i];
        const float s = 0.5f * p.size;
        tesselator_set_color(&all, p.color | 0xFF000000u);
        for (int face = FACE_XMIN; face <= FACE_ZMAX; face++)
            tesselator_add_face_f(&all, face, p.position.x - s, p.position.y - s, p.position.z - s, 2.0f * s);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    matrix_send_modelview();
    tesselator_draw(&all, true);
    tesselator_free(&all);
    read_back();
    size_t differ = 0;
    for (size_t i = 0; i < pixels.size(); i++)
        differ += pixels[i] != drawn[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(static_cast<size_t>(WIDTH) * HEIGHT - count_near({0, 0, 0, 255}, 0), 20000u) << "cubes fill the view";
    save_png("effects_render_cubes");
}

TEST_F(EffectsRender, ModelEffectsKeepTheMatrixStackBalanced) {
    ASSERT_TRUE(tracer_add(WEAPON_SMG, 100.0f, 30.0f, 90.0f, 0.0f, 0.0f, -8.0f));
    ASSERT_TRUE(grenade_throw(0, 3.0f, {100.0f, 30.0f, 92.0f}, {0.3f, 0.0f, 0.0f}));
    ASSERT_TRUE(grenade_throw(0, 3.0f, {101.0f, 30.0f, 92.0f}, {0.0f, 0.0f, 0.0f}));
    const int depth = matrix_stack_depth();
    look_at(camera_x, camera_y, camera_z - 1.0f);
    matrix_set_identity();
    tracers_render();
    grenades_render();
    EXPECT_EQ(matrix_stack_depth(), depth);
    EXPECT_EQ(matrix_current(), model_matrix);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(model_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
