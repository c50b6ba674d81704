// Falling debris on screen: a structure cut loose from the ground is drawn where it is while it
// falls, through either kind of batch, and vanishes with its GPU resources once it comes to rest.
#include "support/gl_fixture.h"

#include <array>

#include "game/camera.h"
#include "render/falling_blocks_render.h"
#include "world/chunk.h"
#include "world/map.h"
#include "world/map_physics.h"
#include "support/settings_edit.h"

namespace {

constexpr int IDLE_TIMEOUT_MS = 20000;
constexpr float STEP = 1.0f / 60.0f;
// Game colour: red in the low byte.
constexpr int RED = 0x30, GREEN = 0xE0, BLUE = 0x60;
constexpr uint32_t DEBRIS = BLUE << 16 | GREEN << 8 | RED;
constexpr float ALPHA = 0xCC / 255.0f;
constexpr float FACE_SHADES[6] = {0.5f, 1.0f, 0.7f, 0.6f, 0.9f, 0.8f};

int alive_slots() {
    int n = 0;
    for (const FallingBlocks& f : falling_blocks)
        n += f.alive;
    return n;
}

// Where a point in the world lands in the window (x from the left, y from the top).
std::array<int, 2> project(const float p[3], int width, int height) {
    float mvp[16];
    matrix_multiply(mvp, projection_matrix, view_matrix);
    float v[4] = {p[0], p[1], p[2], 1.0f};
    float clip[4];
    for (int r = 0; r < 4; r++)
        clip[r] = mvp[r] * v[0] + mvp[4 + r] * v[1] + mvp[8 + r] * v[2] + mvp[12 + r] * v[3];
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    return {static_cast<int>((nx + 1.0f) * 0.5f * width), static_cast<int>((1.0f - ny) * 0.5f * height)};
}

struct Path {
    const char* name;
    int force_displaylist;
};

void PrintTo(const Path& p, std::ostream* out) { *out << p.name; }

class FallingRenderThread : public GlFixture, public ::testing::WithParamInterface<Path> {
  protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        test_settings_set(&Settings::force_displaylist, GetParam().force_displaylist);
        chunks_start_with(0);
        ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
        while (falling_blocks_queued() > 0)
            falling_blocks_update(0.0f);
        map_init();
        map_physics_init();
        map_physics_set_hooks({nullptr, nullptr, nullptr});
        network_state_set_fog(0.2f, 0.1f, 0.4f, 1.0f);
    }

    void TearDown() override {
        // Frees the batches while the context still exists.
        falling_blocks_release_batches();
        map_init();
        map_physics_init();
        GlFixture::TearDown();
    }

    // One frame of the debris alone over the clear colour, seen from the side.
    void frame() {
        glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look(camera.x, camera.y, camera.z, camera.x, camera.y, camera.z - 1.0f);
        falling_blocks_render();
        read_back();
    }

    // A translucent face of the debris over the clear colour, for each of the six face shades.
    bool debris_colour(Rgba c) const {
        const Rgba bg = fog_rgba();
        for (float shade : FACE_SHADES) {
            auto mix = [&](int channel, uint8_t under) {
                const float face = static_cast<float>(static_cast<int>(channel * shade)) / 255.0f;
                return static_cast<uint8_t>(gl_channel(face * ALPHA + under / 255.0f * (1.0f - ALPHA)));
            };
            if (near_color(c, {mix(RED, bg.r), mix(GREEN, bg.g), mix(BLUE, bg.b), 255}, 3))
                return true;
        }
        return false;
    }

    // A 3 x 3 x 3 cube centred on column (cx, cz), hanging from a single block: removing that block
    // cuts it loose, and the next update puts it into the first free slot.
    void cut_loose_cube(int cx, int cz, uint32_t color) {
        for (int x = cx - 1; x <= cx + 1; x++)
            for (int y = 20; y <= 22; y++)
                for (int z = cz - 1; z <= cz + 1; z++)
                    map_set(x, y, z, color);
        map_set(cx, 19, cz, color);
        map_set(cx, 19, cz, MAP_COLOR_AIR);
        map_update_physics(cx, 19, cz);
        ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
        ASSERT_EQ(falling_blocks_queued(), 1);
        falling_blocks_update(STEP);
    }

    size_t debris_pixels() const {
        size_t n = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                n += debris_colour(at(x, y));
        return n;
    }
};

TEST_P(FallingRenderThread, DebrisIsDrawnWhereItFallsAndGoneAtRest) {
    ASSERT_NO_FATAL_FAILURE(cut_loose_cube(200, 200, DEBRIS));
    ASSERT_EQ(alive_slots(), 1);
    const FallingBlocks& f = falling_blocks[0];
    ASSERT_EQ(f.voxel_count, 27);

    camera_set_position(f.pos[0], f.pos[1], f.pos[2] + 20.0f);
    const uint64_t before_upload = draw_batch_allocations();
    frame();
    const uint64_t after_upload = draw_batch_allocations();
    if (!GetParam().force_displaylist) {
        EXPECT_GT(after_upload, before_upload) << "no buffer storage for the mesh";
    }
    EXPECT_EQ(f.mesh_taken, 1);
    EXPECT_EQ(f.mesh.vertices, nullptr) << "the CPU mesh is kept after the upload";
    const std::array<int, 2> start = project(f.pos, WIDTH, HEIGHT);
    EXPECT_TRUE(debris_colour(at(start[0], start[1]))) << at(start[0], start[1]) << " at its centre";
    EXPECT_EQ(at(20, 20), fog_rgba()) << "far from the debris";
    const size_t covered = debris_pixels();
    EXPECT_GT(covered, 2000u); // three blocks across at twenty blocks' distance

    // Let it fall until it is well below where it started; it keeps its batch.
    const float start_y = f.pos[1];
    for (int i = 0; i < 200 && f.alive && f.pos[1] > start_y - 8.0f; i++)
        falling_blocks_update(STEP);
    ASSERT_TRUE(f.alive);
    ASSERT_LT(f.pos[1], start_y - 8.0f);
    frame();
    EXPECT_EQ(draw_batch_allocations(), after_upload) << "the mesh is uploaded once";
    const std::array<int, 2> now = project(f.pos, WIDTH, HEIGHT);
    EXPECT_GT(now[1], start[1] + 100) << "drawn lower on screen";
    EXPECT_TRUE(debris_colour(at(now[0], now[1]))) << at(now[0], now[1]) << " at its centre";
    EXPECT_EQ(at(start[0], start[1]), fog_rgba()) << "nothing left where it was";
    save_png(std::string("falling_render_") + GetParam().name);

    // Bounce until it comes to rest; then nothing is drawn and its buffers are gone.
    ASSERT_NE(falling_blocks_batch(0), nullptr);
    const DrawBatch batch = *falling_blocks_batch(0);
    for (int i = 0; i < 20000 && f.alive; i++)
        falling_blocks_update(STEP);
    ASSERT_FALSE(f.alive) << "still bouncing";
    frame();
    EXPECT_EQ(debris_pixels(), 0u);
    if (batch.list) {
        EXPECT_EQ(glIsList(batch.list), GL_FALSE);
    } else {
        EXPECT_EQ(glIsBuffer(batch.vertex_buffer), GL_FALSE);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(FallingRenderThread, FartherDebrisIsDrawnFirst) {
    // The near cube takes slot 0, so slot order alone would draw it first and its depth would hide
    // the far one behind it.
    constexpr int FAR_RED = 0xF0, FAR_GREEN = 0x20, FAR_BLUE = 0x20;
    ASSERT_NO_FATAL_FAILURE(cut_loose_cube(200, 205, DEBRIS));
    ASSERT_NO_FATAL_FAILURE(cut_loose_cube(200, 195, FAR_BLUE << 16 | FAR_GREEN << 8 | FAR_RED));
    ASSERT_EQ(alive_slots(), 2);
    ASSERT_GT(falling_blocks[0].pos[2], falling_blocks[1].pos[2]);
    camera_set_position(falling_blocks[0].pos[0], falling_blocks[0].pos[1], falling_blocks[0].pos[2] + 20.0f);
    frame();
    const std::array<int, 2> centre = project(falling_blocks[0].pos, WIDTH, HEIGHT);
    // Both show their z+1 face there: the near one blended over the far one over the clear colour.
    const float shade = 0.6f;
    const Rgba bg = fog_rgba();
    auto over = [&](int channel, float under) {
        return static_cast<float>(static_cast<int>(channel * shade)) / 255.0f * ALPHA + under * (1.0f - ALPHA);
    };
    auto byte = [](float v) { return static_cast<uint8_t>(gl_channel(v)); };
    const Rgba expected = {byte(over(RED, over(FAR_RED, bg.r / 255.0f))), byte(over(GREEN, over(FAR_GREEN, bg.g / 255.0f))),
                           byte(over(BLUE, over(FAR_BLUE, bg.b / 255.0f))), 255};
    const Rgba seen = at(centre[0], centre[1]);
    EXPECT_TRUE(near_color(seen, expected, 4)) << seen << " instead of " << expected;
    EXPECT_FALSE(debris_colour(seen)) << "the far cube does not show through the near one";
}

INSTANTIATE_TEST_SUITE_P(Batches, FallingRenderThread,
                         ::testing::Values(Path{"buffers", 0}, Path{"display_lists", 1}),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

} // namespace
