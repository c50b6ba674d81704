// Map access in game coordinates, chunk notifications of edits, damage slots and geometry helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "world/chunk.h"
#include "base/config.h"
#include "world/map.h"
#include "support/test_map_util.h"
#include "support/settings_edit.h"

namespace {

// Chunks queued by the pending set since the last call, as (chunk x, chunk y) pairs.
std::set<std::pair<int, int>> take_notified_chunks() {
    chunk_update_all();
    std::set<std::pair<int, int>> chunks;
    ChunkRequest r;
    while (chunk_take_request(&r))
        chunks.insert({r.chunk_x, r.chunk_y});
    return chunks;
}

class MapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chunks_start_with(0); // queues only: the requests stay where the test can read them
        ASSERT_TRUE(chunks_stop_workers(10000));
        map_init();
        map_set_hooks({chunk_block_update}); // as the program wires it: edits reach the pending set
        test_settings_set(&Settings::ambient_occlusion, 0);
        take_notified_chunks();
    }
    void TearDown() override { test_settings_set(&Settings::ambient_occlusion, 0); }
};

TEST_F(MapTest, FlatWorldInGameCoordinates) {
    EXPECT_EQ(map_get(10, 0, 20), 0x284067u); // the default colour, red and blue swapped
    EXPECT_EQ(map_get(10, 1, 20), 0u);
    EXPECT_EQ(map_isair(10, 1, 20), 1);
    EXPECT_EQ(map_isair(10, 0, 20), 0);
    EXPECT_EQ(map_isair(10, 64, 20), 1);
    EXPECT_EQ(map_isair(10, -1, 20), 0);
    EXPECT_EQ(map_isair(-1, 30, 20), 0);
    EXPECT_EQ(map_isair(10, 30, 512), 0);
    EXPECT_EQ(map_get(512, 0, 0), 0u);
}

TEST_F(MapTest, SetConvertsColoursAndAxes) {
    map_set(3, 40, 7, 0x00112233); // red 0x33, green 0x22, blue 0x11
    EXPECT_EQ(map_get(3, 40, 7), 0x00112233u);
    EXPECT_EQ(map_isair(3, 40, 7), 0);
    EXPECT_EQ(map_isair(7, 40, 3), 1);
    // Any fourth byte is dropped.
    map_set(4, 40, 7, 0xAB445566);
    EXPECT_EQ(map_get(4, 40, 7), 0x00445566u);
    map_set(3, 40, 7, MAP_COLOR_AIR);
    EXPECT_EQ(map_isair(3, 40, 7), 1);
    EXPECT_EQ(map_get(3, 40, 7), 0u);
    // The store keeps blue low: the copy shows the swapped word at store (x, z, 63 - y).
    int count = 0;
    MapBlock* blocks = map_copy_blocks(0, 0, &count);
    bool found = false;
    for (int i = 0; i < count; i++)
        if (blocks[i].position == map_store_key(4, 7, 23)) {
            EXPECT_EQ(blocks[i].color, 0x00665544u);
            found = true;
        }
    EXPECT_TRUE(found);
    free(blocks);
}

TEST_F(MapTest, EditsOutsideDoNothing) {
    map_set(10, 64, 10, 0x00FFFFFF);
    map_set(512, 10, 10, 0x00FFFFFF);
    map_set(-1, 10, 10, 0x00FFFFFF);
    map_set(10, 10, 512, 0x00FFFFFF);
    EXPECT_TRUE(take_notified_chunks().empty());
    EXPECT_EQ(map_get(10, 63, 10), 0u);
}

struct NotifyCase {
    int x, y, z;
    int ambient_occlusion;
    std::set<std::pair<int, int>> chunks;
};

TEST_F(MapTest, EditsNotifyNeighbourChunksAcrossBordersAndTheWrap) {
    const NotifyCase cases[] = {
        {16, 10, 31, 0, {{1, 1}, {0, 1}, {1, 2}}},
        {16, 10, 31, 1, {{1, 1}, {0, 1}, {1, 2}, {0, 2}}},
        {0, 5, 0, 0, {{0, 0}, {31, 0}, {0, 31}}},
        {0, 5, 0, 1, {{0, 0}, {31, 0}, {0, 31}}},
        {511, 5, 511, 1, {{31, 31}, {0, 31}, {31, 0}}},
        {40, 5, 40, 1, {{2, 2}}},
        {47, 5, 32, 1, {{2, 2}, {3, 2}, {2, 1}, {3, 1}}},
    };
    for (const NotifyCase& c : cases) {
        test_settings_set(&Settings::ambient_occlusion, c.ambient_occlusion);
        map_set(c.x, c.y, c.z, 0x00808080);
        EXPECT_EQ(take_notified_chunks(), c.chunks) << c.x << "," << c.y << "," << c.z << " ao " << c.ambient_occlusion;
    }
}

TEST_F(MapTest, WithGreedyMeshingEditsAlsoReachTheNextRowWithinTheSunDiagonal) {
    // A greedy mesh keeps the points of its neighbours' cells next to its border, and the sun
    // diagonal shades up to 9 cells along +z: an edit within 10 cells of the next chunk row
    // reaches that row too, and its neighbour across x on a border column.
    const NotifyCase cases[] = {
        {40, 5, 40, 0, {{2, 2}, {2, 3}}},
        {40, 5, 37, 0, {{2, 2}}},
        {40, 5, 38, 0, {{2, 2}, {2, 3}}},
        {16, 10, 31, 0, {{1, 1}, {0, 1}, {1, 2}, {0, 2}}},
        {47, 5, 42, 0, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {511, 5, 506, 0, {{31, 31}, {0, 31}, {31, 0}, {0, 0}}},
        {40, 5, 40, 1, {{2, 2}, {2, 3}}},
    };
    test_settings_set(&Settings::greedy_meshing, 1);
    for (const NotifyCase& c : cases) {
        test_settings_set(&Settings::ambient_occlusion, c.ambient_occlusion);
        map_set(c.x, c.y, c.z, 0x00808080);
        EXPECT_EQ(take_notified_chunks(), c.chunks) << c.x << "," << c.y << "," << c.z;
    }
    test_settings_set(&Settings::greedy_meshing, 0);
}

TEST_F(MapTest, ChunkSurroundingsAreTheColumnsNextToItsFourSidesAcrossTheWrap) {
    // Blocks in the columns next to chunk (0, 1) and just beyond them.
    const int marks[][3] = {{511, 20, 16}, {511, 21, 31}, {16, 22, 20}, {17, 23, 20}, {5, 24, 15}, {5, 25, 14},
                            {15, 26, 32}, {16, 27, 32}, {0, 28, 16}};
    for (const auto& m : marks)
        map_set(m[0], m[1], m[2], 0x00102030);
    int counts[4] = {};
    MapBlock* around = map_copy_chunk_surroundings(0, 1, counts);
    // Each side's copy is what the neighbour chunk holds in that column or row, in key order.
    const int sides[4][5] = {
        // chunk x, chunk y, first column x, first row y, columns x rows
        {31, 1, 511, 16, 1}, {1, 1, 16, 16, 1}, {0, 0, 0, 15, 16}, {0, 2, 0, 32, 16}};
    const MapBlock* at = around;
    for (int side = 0; side < 4; side++) {
        int count = 0;
        MapBlock* chunk = map_copy_blocks(sides[side][0], sides[side][1], &count);
        std::vector<uint32_t> expected;
        for (int i = 0; i < count; i++) {
            const int x = map_store_key_x(chunk[i].position), y = map_store_key_y(chunk[i].position);
            const bool column = sides[side][4] == 1;
            if (column ? x == sides[side][2] && y >= 16 && y < 32 : y == sides[side][3])
                expected.push_back(chunk[i].position);
        }
        free(chunk);
        ASSERT_EQ(counts[side], static_cast<int>(expected.size())) << side;
        for (size_t i = 0; i < expected.size(); i++, at++)
            EXPECT_EQ(at->position, expected[i]) << side;
    }
    free(around);
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[2], 0);
}

TEST_F(MapTest, ReleasedMapIsEmptyUntilTheNextLoad) {
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    map_set(40, 40, 40, 0x00808080);
    map_damage(40, 40, 40, 30, 1.0f);
    map_release();
    for (int x = 0; x < 512; x += 37)
        for (int z = 0; z < 512; z += 41)
            for (int y = 0; y < 64; y += 7)
                ASSERT_EQ(map_isair(x, y, z), 1) << x << "," << y << "," << z;
    int count = -1;
    MapBlock* blocks = map_copy_blocks(2, 2, &count);
    EXPECT_EQ(count, 0);
    free(blocks);
    EXPECT_EQ(map_damage_get(40, 40, 40), 0);
    // Edits and loads work as on any map.
    map_set(5, 10, 5, 0x00112233);
    EXPECT_EQ(map_get(5, 10, 5), 0x00112233u);
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    blocks = map_copy_blocks(2, 2, &count);
    EXPECT_GT(count, 0);
    free(blocks);
    EXPECT_EQ(map_isair(40, 0, 40), 0);
}

// The block-changed hook hears the edited block and its neighbours across chunk borders, in this
// order; without a hook an edit still changes the map and tells nobody.
std::vector<std::array<int, 3>> changed_blocks;
void record_change(int x, int y, int z) { changed_blocks.push_back({x, y, z}); }

TEST_F(MapTest, BlockChangedHookHearsTheBlockAndItsBorderNeighbours) {
    changed_blocks.clear();
    map_set_hooks({record_change});
    map_set(16, 10, 31, 0x00808080);
    const std::vector<std::array<int, 3>> expected = {{16, 10, 31}, {15, 10, 31}, {16, 10, 32}};
    EXPECT_EQ(changed_blocks, expected);
    map_set(16, 64, 31, 0x00808080); // above the top: nothing changes, nobody hears of it
    EXPECT_EQ(changed_blocks, expected);
    map_set_hooks({nullptr});
    map_set(40, 10, 40, 0x00808080);
    EXPECT_EQ(map_isair(40, 10, 40), 0);
    EXPECT_EQ(changed_blocks, expected);
    EXPECT_TRUE(take_notified_chunks().empty());
}

TEST_F(MapTest, RemovalsFromOtherThreadsAlwaysNotifyTheDiagonals) {
    map_set(16, 10, 31, 0x00808080);
    take_notified_chunks();
    test_settings_set(&Settings::ambient_occlusion, 0);
    map_clear_block(16, 10, 31);
    EXPECT_EQ(take_notified_chunks(), (std::set<std::pair<int, int>>{{1, 1}, {0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(map_isair(16, 10, 31), 1);
    map_clear_block(16, 64, 31);
    EXPECT_TRUE(take_notified_chunks().empty());
}

TEST_F(MapTest, CopiesMatchTheLoadedMap) {
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    MapStore reference{};
    ASSERT_EQ(map_store_create(&reference, 512, 512, 64, bytes.data(), bytes.size()), 1);
    uint32_t* solids = map_copy_solids();
    EXPECT_EQ(memcmp(solids, reference.geometry, map_store_geometry_words(&reference) * 4), 0);
    free(solids);
    for (int cy : {0, 13, 31})
        for (int cx : {0, 7, 31}) {
            int count = -1;
            MapBlock* blocks = map_copy_blocks(cx, cy, &count);
            const MapChunk& c = reference.chunks[cy * 32 + cx];
            ASSERT_EQ(count, c.length);
            EXPECT_EQ(memcmp(blocks, c.blocks, sizeof(MapBlock) * (size_t)count), 0);
            free(blocks);
        }
    // A window of columns wraps around the edges and holds the same bits.
    uint32_t* window = map_copy_solid_columns(-3, 510, 5, 4);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++) {
            const int x = (i - 3 + 512) % 512, y = (510 + j) % 512;
            for (int z = 0; z < 64; z++) {
                const bool bit = (window[2 * (j * 5 + i) + z / 32] >> (z % 32)) & 1u;
                ASSERT_EQ(bit, map_store_issolid(&reference, x, y, z) == 1);
            }
        }
    free(window);
    // Game and store coordinates agree on colours.
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 512; x += 41)
            for (int z = 0; z < 64; z++)
                ASSERT_EQ(map_get(x, 63 - z, y), map_color_swap(map_store_get_color(&reference, x, y, z)));
    map_store_free(&reference);
}

TEST_F(MapTest, ShortStreamKeepsWhatArrived) {
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(map_load_vxl(bytes.data(), bytes.size() / 2), 0);
    // The last column row stays solid and uncoloured.
    EXPECT_EQ(map_get(100, 63, 511), 0x284067u);
    EXPECT_EQ(map_isair(100, 63, 511), 0);
}

TEST_F(MapTest, DamageAccumulatesAndExpires) {
    EXPECT_EQ(map_damage(5, 0, 7, 40, 1.0f), 40);
    EXPECT_EQ(map_damage(5, 0, 7, 40, 2.0f), 80);
    EXPECT_EQ(map_damage(5, 0, 7, 40, 3.0f), 100);
    EXPECT_EQ(map_damage_get(5, 0, 7), 100);
    EXPECT_EQ(map_damage_get(5, 0, 8), 0);
    map_damage_expire(12.9f);
    EXPECT_EQ(map_damage_get(5, 0, 7), 100);
    map_damage_expire(13.1f);
    EXPECT_EQ(map_damage_get(5, 0, 7), 0);
    // A first hit is not capped.
    EXPECT_EQ(map_damage(1, 1, 1, 150, 20.0f), 150);
}

TEST_F(MapTest, DamageOnABlockThatIsGoneIsDropped) {
    map_set(9, 9, 9, 0x00FFFFFF);
    map_damage(9, 9, 9, 30, 1.0f);
    map_set(9, 9, 9, MAP_COLOR_AIR);
    map_damage_expire(1.5f);
    EXPECT_EQ(map_damage_get(9, 9, 9), 0);
}

TEST_F(MapTest, DamageSlotsPreferFreeOnesThenTheOldestHit) {
    for (int i = 0; i < 7; i++)
        map_damage(i, 1, 0, 10, 5.0f + (float)i);
    // One slot free: a new block takes it and every earlier hit survives.
    map_damage(100, 1, 0, 10, 1.0f);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(map_damage_get(i, 1, 0), 10) << i;
    EXPECT_EQ(map_damage_get(100, 1, 0), 10);
    // All busy: the oldest hit (time 1) gives way.
    map_damage(200, 1, 0, 20, 30.0f);
    EXPECT_EQ(map_damage_get(100, 1, 0), 0);
    EXPECT_EQ(map_damage_get(200, 1, 0), 20);
    EXPECT_EQ(map_damage_get(0, 1, 0), 10);
}

TEST_F(MapTest, SunblockDarkensAlongTheDiagonal) {
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 1.0f);
    map_set(100, 11, 99, 0x00FFFFFF);
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 109.0f / 127.0f);
    for (int k = 2; k <= 9; k++)
        map_set(100, 10 + k, 100 - k, 0x00FFFFFF);
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 37.0f / 127.0f);
    // Ten steps away is beyond the reach.
    map_set(100, 20, 90, 0x00FFFFFF);
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 37.0f / 127.0f);
}

TEST(MapGeometry, CubeLine) {
    MapCube cubes[MAP_CUBE_LINE_MAX];
    EXPECT_EQ(map_cube_line(10, 10, 10, 10, 10, 10, cubes), 1);
    EXPECT_EQ(cubes[0].x, 10);
    EXPECT_EQ(map_cube_line(0, 5, 5, 99, 5, 5, cubes), 64);
    EXPECT_EQ(cubes[63].x, 63);
    EXPECT_EQ(map_cube_line(0, 5, 5, 99, 5, 5, nullptr), 64);
    // A diagonal line walks face to face and ends on its end cube.
    const int n = map_cube_line(3, 4, 50, 20, 13, 40, cubes);
    ASSERT_GT(n, 1);
    EXPECT_EQ(n, 17 + 9 + 10 + 1);
    EXPECT_EQ(cubes[0].x, 3);
    EXPECT_EQ(cubes[n - 1].x, 20);
    EXPECT_EQ(cubes[n - 1].y, 13);
    EXPECT_EQ(cubes[n - 1].z, 40);
    for (int i = 1; i < n; i++)
        EXPECT_EQ(abs(cubes[i].x - cubes[i - 1].x) + abs(cubes[i].y - cubes[i - 1].y) + abs(cubes[i].z - cubes[i - 1].z), 1);
    // Leaving the map ends the line.
    EXPECT_EQ(map_cube_line(5, 5, 2, 5, 5, -10, cubes), 3);
}

// Ends as a server may send them: anywhere in the int range. The line still walks face to face
// along its true direction, stays within the cube limit and stops where it leaves the map.
TEST(MapGeometry, CubeLineWithFarEnds) {
    MapCube cubes[MAP_CUBE_LINE_MAX];
    // Nearly along x: the y step lies half the int range away, far beyond the 64 cubes.
    ASSERT_EQ(map_cube_line(0, 0, 0, INT_MAX, 1, 0, cubes), MAP_CUBE_LINE_MAX);
    for (int i = 0; i < MAP_CUBE_LINE_MAX; i++) {
        EXPECT_EQ(cubes[i].x, i);
        EXPECT_EQ(cubes[i].y, 0);
        EXPECT_EQ(cubes[i].z, 0);
    }
    // From the far ends of the range: only the start cube, no step past the int range.
    EXPECT_EQ(map_cube_line(INT_MAX, 0, 0, INT_MIN, 0, 0, cubes), 1);
    EXPECT_EQ(cubes[0].x, INT_MAX);
    EXPECT_EQ(map_cube_line(INT_MIN, 5, 5, INT_MAX, 5, 5, cubes), 1);
    // Only the axis that steps is checked against the map: z walks 5..63.
    EXPECT_EQ(map_cube_line(INT_MAX, 5, 5, INT_MAX, 5, INT_MAX, cubes), 59);
    EXPECT_EQ(cubes[58].z, 63);
    // Inside the map towards a far end: a straight walk until the map edge.
    EXPECT_EQ(map_cube_line(500, 7, 7, INT_MAX, 7, 7, cubes), 12);
    EXPECT_EQ(cubes[11].x, 511);
    EXPECT_EQ(map_cube_line(10, 7, 7, INT_MIN, 7, 7, cubes), 11);
    EXPECT_EQ(cubes[10].x, 0);
}

TEST(MapGeometry, ObjectVisibility) {
    EXPECT_EQ(map_object_visible(0, 30, 0), 0);
    EXPECT_EQ(map_object_visible(1, 0, 0), 1);
    EXPECT_EQ(map_object_visible(0, 0, 0.5f), 1);
}

} // namespace
