// Floating blocks: the search thread, the collapse, the falling records and their meshes.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "world/chunk.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace {

constexpr int IDLE_TIMEOUT_MS = 20000;
constexpr uint32_t STONE = 0x00204080; // red 0x80, green 0x40, blue 0x20

void fill(int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color = STONE) {
    for (int x = x0; x <= x1; x++)
        for (int y = y0; y <= y1; y++)
            for (int z = z0; z <= z1; z++)
                map_set(x, y, z, color);
}

int count_solid(int x0, int y0, int z0, int x1, int y1, int z1) {
    int n = 0;
    for (int x = x0; x <= x1; x++)
        for (int y = y0; y <= y1; y++)
            for (int z = z0; z <= z1; z++)
                n += !map_isair(x, y, z);
    return n;
}

// Removes a block the way a network event does: the edit, then the search around the hole.
void dig(int x, int y, int z) {
    map_set(x, y, z, MAP_COLOR_AIR);
    map_update_physics(x, y, z);
}

int alive_slots() {
    int n = 0;
    for (const FallingBlocks& f : falling_blocks)
        n += f.alive;
    return n;
}

// Run in a process of its own (as ctest runs every test), this is before any map exists: the queue
// has no room yet, and an edit must tell nobody instead of pushing into it.
TEST(MapPhysics, AnEditBeforeTheMapStartsTellsNobody) {
    map_update_physics(10, 10, 10);
    EXPECT_TRUE(map_physics_wait_idle(0));
    EXPECT_EQ(falling_blocks_queued(), 0);
}

class MapPhysicsThread : public ::testing::Test {
  protected:
    void SetUp() override {
        chunks_start_with(0);
        ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
        while (falling_blocks_queued() > 0)
            falling_blocks_update(0.0f);
        map_init();
        map_physics_init();
        map_set_hooks({chunk_block_update}); // as the program wires it: removals reach the pending set
        map_physics_set_hooks({nullptr, nullptr, nullptr});
    }
    void TearDown() override { map_physics_set_hooks({nullptr, nullptr, nullptr}); }
};

TEST_F(MapPhysicsThread, PillarFallsAsOneStructureWhenItsFootGoes) {
    fill(100, 1, 100, 100, 10, 100);
    dig(100, 1, 100);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    EXPECT_EQ(count_solid(100, 1, 100, 100, 10, 100), 0);
    EXPECT_EQ(map_isair(100, 0, 100), 0); // the floor stays
    ASSERT_EQ(falling_blocks_queued(), 1);
    falling_blocks_update(1.0f / 60.0f);
    ASSERT_EQ(alive_slots(), 1);
    const FallingBlocks& f = falling_blocks[0];
    EXPECT_EQ(f.voxel_count, 9);
    EXPECT_FLOAT_EQ(f.origin[0], 100.5f);
    EXPECT_FLOAT_EQ(f.origin[1], 6.5f);
    EXPECT_FLOAT_EQ(f.origin[2], 100.5f);
    EXPECT_LT(f.velocity[1], 0.0f);
    // Nine stacked cubes: four sides each plus one top and one bottom.
    EXPECT_EQ(f.mesh.quad_count, 9u * 4u + 2u);
    // Faces are shaded by direction; the alpha is the same on all.
    bool top = false, bottom = false;
    for (uint32_t q = 0; q < f.mesh.quad_count; q++) {
        const uint32_t c = f.mesh.colors[q * 4];
        EXPECT_EQ(c >> 24, 0xCCu);
        if ((c & 0xFFFFFF) == 0x204080)
            top = true;
        if ((c & 0xFFFFFF) == 0x102040)
            bottom = true;
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(bottom);
}

// The drawing side takes a new record's mesh once; the record keeps its CPU state and frees nothing
// twice when it comes to rest.
TEST_F(MapPhysicsThread, MeshIsHandedOverOncePerRecord) {
    fill(100, 1, 100, 100, 10, 100);
    dig(100, 1, 100);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    Tesselator mesh;
    EXPECT_FALSE(falling_blocks_take_mesh(0, &mesh)) << "not arrived yet";
    falling_blocks_update(1.0f / 60.0f);
    const FallingBlocks& f = falling_blocks[0];
    ASSERT_TRUE(f.alive);
    EXPECT_EQ(f.mesh_taken, 0);
    const uint32_t quads = f.mesh.quad_count;
    ASSERT_TRUE(falling_blocks_take_mesh(0, &mesh));
    EXPECT_EQ(mesh.quad_count, quads);
    EXPECT_EQ(mesh.quad_count, 9u * 4u + 2u);
    EXPECT_EQ(f.mesh_taken, 1);
    EXPECT_EQ(f.mesh.vertices, nullptr);
    Tesselator again = {};
    EXPECT_FALSE(falling_blocks_take_mesh(0, &again));
    EXPECT_EQ(again.vertices, nullptr) << "untouched";
    EXPECT_FALSE(falling_blocks_take_mesh(1, &again)) << "an empty slot";
    EXPECT_FALSE(falling_blocks_take_mesh(-1, &again));
    EXPECT_FALSE(falling_blocks_take_mesh(FALLING_BLOCKS_SLOTS, &again));
    tesselator_free(&mesh);
    for (int i = 0; i < 20000 && f.alive; i++)
        falling_blocks_update(1.0f / 60.0f);
    EXPECT_FALSE(f.alive);
    EXPECT_EQ(f.mesh_taken, 0);
}

TEST_F(MapPhysicsThread, GroundedStructuresStay) {
    // A pillar with a block beside its foot; a bridge between two towers; a block at y = 2 on a y = 1 block.
    fill(100, 1, 100, 100, 10, 100);
    map_set(101, 1, 100, STONE);
    fill(200, 1, 100, 200, 5, 100);
    fill(210, 1, 100, 210, 5, 100);
    fill(200, 6, 100, 210, 6, 100);
    map_set(300, 1, 300, STONE);
    fill(300, 2, 300, 300, 4, 300);
    map_set(301, 3, 300, STONE);

    dig(101, 1, 100);
    dig(205, 6, 100);
    dig(301, 3, 300);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    EXPECT_EQ(falling_blocks_queued(), 0);
    EXPECT_EQ(count_solid(100, 1, 100, 100, 10, 100), 10);
    EXPECT_EQ(count_solid(200, 1, 100, 210, 6, 100), 5 + 5 + 10);
    EXPECT_EQ(count_solid(300, 1, 300, 300, 4, 300), 4);

    // Without the y = 1 support the same column floats.
    dig(300, 1, 300);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    EXPECT_EQ(count_solid(300, 1, 300, 300, 4, 300), 0);
    EXPECT_EQ(falling_blocks_queued(), 1);
}

TEST_F(MapPhysicsThread, PositionsInTheTwoBottomLayersAreIgnored) {
    // A lone block at y = 1 over a hole in the floor is floating, but a search never starts there.
    map_set(400, 0, 400, MAP_COLOR_AIR);
    map_set(400, 1, 400, STONE);
    map_update_physics(400, 0, 400);
    // The same block one layer higher goes.
    map_set(410, 2, 400, STONE);
    map_update_physics(410, 1, 400);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    EXPECT_EQ(map_isair(400, 1, 400), 0);
    EXPECT_EQ(map_isair(410, 2, 400), 1);
    EXPECT_EQ(falling_blocks_queued(), 1);
}

TEST_F(MapPhysicsThread, MapEdgeIsNoGround) {
    fill(0, 5, 30, 0, 7, 30);
    map_set(1, 6, 30, STONE);
    dig(1, 6, 30);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    EXPECT_EQ(count_solid(0, 5, 30, 0, 7, 30), 0);
    EXPECT_EQ(falling_blocks_queued(), 1);
}

TEST_F(MapPhysicsThread, ThirtyThirdStructureCollapsesUnseen) {
    for (int i = 0; i < 33; i++) {
        map_set(10 + 3 * i, 10, 50, STONE);
        map_update_physics(10 + 3 * i, 9, 50);
    }
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    EXPECT_EQ(count_solid(10, 10, 50, 10 + 3 * 32, 10, 50), 0);
    EXPECT_EQ(falling_blocks_queued(), 33);
    falling_blocks_update(1.0f / 60.0f);
    EXPECT_EQ(alive_slots(), FALLING_BLOCKS_SLOTS);
    EXPECT_EQ(falling_blocks_queued(), 0);
}

std::atomic<int> arrivals{0}, bounces{0}, particles{0};

TEST_F(MapPhysicsThread, DebrisFallsBouncesAndCrumbles) {
    arrivals = bounces = particles = 0;
    map_physics_set_hooks({[](const float*) { arrivals++; }, [](const float*) { bounces++; },
                           [](const float* p, uint32_t color) {
                               EXPECT_EQ(color, STONE);
                               EXPECT_GT(p[1], 0.0f);
                               particles++;
                           }});
    fill(60, 12, 60, 61, 12, 61);
    map_set(60, 11, 60, STONE);
    dig(60, 11, 60);
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    ASSERT_EQ(falling_blocks_queued(), 1);
    falling_blocks_update(1.0f / 60.0f);
    ASSERT_EQ(alive_slots(), 1);
    const float start_y = falling_blocks[0].pos[1];
    float lowest = start_y;
    int steps = 0;
    while (alive_slots() > 0 && steps < 20000) {
        falling_blocks_update(1.0f / 60.0f);
        if (falling_blocks[0].alive && falling_blocks[0].pos[1] < lowest)
            lowest = falling_blocks[0].pos[1];
        steps++;
    }
    EXPECT_EQ(alive_slots(), 0) << "still bouncing after " << steps << " steps";
    EXPECT_EQ(arrivals.load(), 1);
    EXPECT_GE(bounces.load(), 1);
    EXPECT_EQ(particles.load(), 4 * 2);
    EXPECT_LT(lowest, start_y - 8.0f); // it fell most of the way to the floor
}

TEST_F(MapPhysicsThread, CollapseWhileAnotherThreadReadsAndEdits) {
    // A 20 x 20 x 5 slab on one pillar; the pillar is cut while a second thread edits far away.
    fill(240, 20, 240, 259, 24, 259);
    fill(250, 1, 250, 250, 19, 250);
    std::atomic<bool> stop{false};
    std::atomic<int> edits{0};
    std::thread editor([&] {
        std::mt19937 rng(7);
        for (int round = 0; round < 4000 && !stop; round++) {
            const int x = 5 + (int)(rng() % 20), z = 5 + (int)(rng() % 20), y = 1 + (int)(rng() % 10);
            map_set(x, y, z, round % 2 ? STONE : MAP_COLOR_AIR);
            (void)map_get(x, y + 1, z);
            (void)map_isair(x, y, z + 1);
            edits++;
        }
        // A known final state for the check.
        for (int x = 5; x < 25; x++)
            map_set(x, 30, 5, STONE);
    });
    dig(250, 10, 250);
    // The main thread keeps flushing the pending chunks the physics thread and the editor add.
    std::vector<bool> seen(CHUNK_COUNT, false);
    auto flush = [&] {
        chunk_update_all();
        ChunkRequest r;
        while (chunk_take_request(&r)) {
            ASSERT_TRUE(r.chunk_x >= 0 && r.chunk_x < CHUNK_GRID && r.chunk_y >= 0 && r.chunk_y < CHUNK_GRID);
            seen[(size_t)(r.chunk_y * CHUNK_GRID + r.chunk_x)] = true;
        }
    };
    for (int i = 0; i < 50; i++) {
        flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(map_physics_wait_idle(IDLE_TIMEOUT_MS));
    flush();
    stop = true;
    editor.join();
    EXPECT_GT(edits.load(), 0);
    EXPECT_EQ(count_solid(240, 11, 240, 259, 24, 259), 0);
    EXPECT_EQ(count_solid(250, 1, 250, 250, 9, 250), 9);
    EXPECT_EQ(count_solid(5, 30, 5, 24, 30, 5), 20);
    ASSERT_EQ(falling_blocks_queued(), 1);
    falling_blocks_update(1.0f / 60.0f);
    EXPECT_EQ(falling_blocks[0].voxel_count, 2000 + 9);
    // The removal marked the slab's chunks for rebuilding, the editor's too.
    EXPECT_TRUE(seen[15 * CHUNK_GRID + 15]);
    EXPECT_TRUE(seen[16 * CHUNK_GRID + 16]);
    EXPECT_TRUE(seen[0]);
}

TEST(MapPhysicsHeap, PopsByHeightAndGrows) {
    PositionHeap h;
    position_heap_init(&h);
    std::mt19937 rng(3);
    std::vector<int> counts(64, 0);
    for (int i = 0; i < 1000; i++) {
        const int y = (int)(rng() % 64);
        counts[(size_t)y]++;
        position_heap_push(&h, map_physics_key((int)(rng() % 512), y, (int)(rng() % 512)));
    }
    EXPECT_GE(h.capacity, 1000);
    int last = -1, popped = 0;
    while (!position_heap_empty(&h)) {
        const int y = map_physics_key_y(position_heap_pop(&h));
        ASSERT_GE(y, last);
        counts[(size_t)y]--;
        last = y;
        popped++;
    }
    EXPECT_EQ(popped, 1000);
    for (int c : counts)
        EXPECT_EQ(c, 0);
    position_heap_free(&h);
}

} // namespace
