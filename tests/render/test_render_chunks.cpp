#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/gl_fixture.h"
#include "support/render_world.h"
#include "support/test_map_util.h"
#include "world/vxl_encode.h"
#include "base/system.h"
#include "platform/window.h"
#include "support/settings_edit.h"

namespace {

constexpr uint32_t AIR = 0xFFFFFFFFu;

// A flat world (floor at y = 0) with its chunks meshed by the real workers.
struct ChunkRenderThread : GlFixture {
    void SetUp() override {
        GlFixture::SetUp();
        static std::vector<uint8_t> flat;
        if (flat.empty()) {
            MapStore store = {};
            map_store_create(&store, 512, 512, 64, nullptr, 0);
            uint8_t* bytes = nullptr;
            size_t length = 0;
            ASSERT_EQ(vxl_encode(&store, &bytes, &length), 1);
            flat.assign(bytes, bytes + length);
            free(bytes);
            map_store_free(&store);
        }
        ASSERT_EQ(map_load_vxl(flat.data(), flat.size()), 1);
        test_settings_set(&Settings::render_distance, 64.0f);
        test_settings_set(&Settings::ambient_occlusion, 0);
        test_settings_set(&Settings::smooth_fog, 0);
        network_state_set_fog(0.5f, 0.9098f, 1.0f, 1.0f);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
        chunk_render_init();
        chunks_start();
        map_set_hooks({chunk_block_update}); // as the program wires it: edits reach the pending set
    }

    // Waits until the result queue holds n results (bounded).
    static bool wait_results(int n) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (chunk_results_count() < n) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void look_down_at(float x, float z, float height) {
        camera_set_position(x, height, z);
        camera_set_angles(0, 3.14f);
    }

    Rgba centre_after_frame() {
        render_world_frame(WIDTH, HEIGHT);
        read_back();
        return at(WIDTH / 2, HEIGHT / 2);
    }
};

Rgba rgb(uint32_t game_colour) {
    return {static_cast<uint8_t>(game_colour & 0xFF), static_cast<uint8_t>(game_colour >> 8 & 0xFF),
            static_cast<uint8_t>(game_colour >> 16 & 0xFF), 255};
}

} // namespace

TEST_F(ChunkRenderThread, ChunksWithoutAResultAreNotDrawn) {
    look_down_at(100.5f, 100.5f, 20);
    Rgba before = centre_after_frame();
    EXPECT_GT(chunks_draw_stats().kept, 0);
    EXPECT_EQ(chunks_draw_stats().drawn, 0);
    EXPECT_TRUE(near_color(before, fog_rgba(), 0)) << before;
    ASSERT_TRUE(render_world_rebuild());
    Rgba after = centre_after_frame();
    EXPECT_EQ(chunks_draw_stats().drawn, chunks_draw_stats().kept);
    EXPECT_FALSE(near_color(after, fog_rgba(), 10)) << "the floor is drawn now";
}

TEST_F(ChunkRenderThread, OnlyTheNewestOfSeveralResultsIsUploadedAndAllAreTaken) {
    // Two full rebuilds queued before the frame: 2048 results wait, 1024 are uploaded and the
    // 1024 older duplicates dropped; nothing is left in the queue.
    chunk_rebuild_all();
    ASSERT_TRUE(wait_results(CHUNK_COUNT));
    chunk_rebuild_all();
    ASSERT_TRUE(wait_results(2 * CHUNK_COUNT));
    uint64_t uploaded = chunks_uploaded_count(), dropped = chunks_dropped_count();
    chunks_apply_results();
    EXPECT_EQ(chunks_uploaded_count() - uploaded, static_cast<uint64_t>(CHUNK_COUNT));
    EXPECT_EQ(chunks_dropped_count() - dropped, static_cast<uint64_t>(CHUNK_COUNT));
    EXPECT_EQ(chunk_results_count(), 0);

    // Two edits of one block, each meshed before the next frame: the later colour shows.
    const uint32_t red = 0x0000E0, blue = 0xE00000;
    map_set(100, 1, 100, red);
    chunk_update_all();
    ASSERT_TRUE(wait_results(1));
    map_set(100, 1, 100, blue);
    chunk_update_all();
    ASSERT_TRUE(wait_results(2));
    look_down_at(100.5f, 100.5f, 8);
    uploaded = chunks_uploaded_count();
    Rgba seen = centre_after_frame();
    EXPECT_EQ(chunks_uploaded_count() - uploaded, 1u);
    EXPECT_TRUE(near_color(seen, rgb(blue), 1)) << seen;
    // And an edit that removes it again shows the floor's colour through the same batch.
    map_set(100, 1, 100, AIR);
    chunk_update_all();
    ASSERT_TRUE(wait_results(1));
    uint32_t floor_colour = map_get(100, 0, 100);
    seen = centre_after_frame();
    EXPECT_TRUE(near_color(seen, rgb(floor_colour), 1)) << seen << " floor " << rgb(floor_colour);
}

TEST_F(ChunkRenderThread, ResultsOfAMapThatIsGoneAreNotUploaded) {
    // The meshes of one map wait in the queue when the next map's rebuild begins (its builds held
    // back): none of them is uploaded, however late it would come in.
    chunk_rebuild_all();
    ASSERT_TRUE(wait_results(CHUNK_COUNT));
    ASSERT_TRUE(chunks_stop_workers(30000));
    chunk_rebuild_all();
    const uint64_t uploaded = chunks_uploaded_count(), dropped = chunks_dropped_count();
    chunks_apply_results();
    EXPECT_EQ(chunks_uploaded_count() - uploaded, 0u);
    EXPECT_EQ(chunks_dropped_count() - dropped, static_cast<uint64_t>(CHUNK_COUNT));
    // The new map's own builds are (workers for them, and for the tests after this one).
    chunks_start_with(chunk_worker_count(system_processor_count()));
    ASSERT_TRUE(wait_results(CHUNK_COUNT));
    chunks_apply_results();
    EXPECT_EQ(chunks_uploaded_count() - uploaded, static_cast<uint64_t>(CHUNK_COUNT));
}

TEST_F(ChunkRenderThread, DamagedBlocksDarkenAndRecover) {
    ASSERT_TRUE(render_world_rebuild());
    look_down_at(200.5f, 200.5f, 8);
    uint32_t floor_colour = map_get(200, 0, 200);
    Rgba plain = centre_after_frame();
    ASSERT_TRUE(near_color(plain, rgb(floor_colour), 1)) << plain;
    // From 8 blocks up a block spans about 60 pixels: 150 pixels aside lies a neighbour.
    const int nx = WIDTH / 2 + 150, ny = HEIGHT / 2;
    Rgba neighbour_plain = at(nx, ny);

    // The main loop's order: the world's clock first, then the frame.
    auto frame_with_overlay = [&] {
        map_damage_expire(static_cast<float>(window_time()));
        render_world_frame(WIDTH, HEIGHT);
        map_damaged_voxels_render();
        read_back();
        return at(WIDTH / 2, HEIGHT / 2);
    };
    const float now = static_cast<float>(window_time());
    struct Step {
        int amount;
        int total;
    } steps[] = {{40, 40}, {40, 80}, {40, 100}};
    for (const Step& s : steps) {
        ASSERT_EQ(map_damage(200, 0, 200, s.amount, now), s.total);
        Rgba seen = frame_with_overlay();
        // Black at alpha trunc(damage * 1.9125) over the face.
        int alpha = static_cast<int>(s.total * 1.9125f);
        auto dim = [&](uint8_t c) { return static_cast<int>(c * (255 - alpha) / 255.0f + 0.5f); };
        EXPECT_NEAR(seen.r, dim(plain.r), 2) << s.total;
        EXPECT_NEAR(seen.g, dim(plain.g), 2) << s.total;
        EXPECT_NEAR(seen.b, dim(plain.b), 2) << s.total;
    }
    // The overlay covers only that block: the neighbour keeps its colour.
    EXPECT_EQ(at(nx, ny), neighbour_plain);
    // A first hit beyond 100 stays a valid overlay (not wrapped to a faint one).
    ASSERT_EQ(map_damage(201, 0, 200, 150, now), 150);
    look_down_at(201.5f, 200.5f, 8);
    Rgba heavy = frame_with_overlay();
    EXPECT_LT(heavy.r + heavy.g + heavy.b, (plain.r + plain.g + plain.b) / 3);
    // Once the block is gone its overlay goes too.
    map_set(200, 0, 200, AIR);
    frame_with_overlay();
    EXPECT_EQ(map_damage_get(200, 0, 200), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
}
