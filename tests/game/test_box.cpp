#include "game/box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "base/lcg.h"
#include "world/map.h"

namespace {

constexpr uint32_t GREY = 0x808080;
constexpr uint32_t AIR = 0xFFFFFFFFu;

// A fresh flat world: one floor layer at y = 0. Created once per process.
struct BoxWorld : ::testing::Test {
    static void SetUpTestSuite() { map_init(); }
    // Undo whatever a test built above the floor.
    std::vector<std::array<int, 3>> placed;
    void put(int x, int y, int z) {
        map_set(x, y, z, GREY);
        placed.push_back({x, y, z});
    }
    void TearDown() override {
        for (auto& p : placed)
            map_set(p[0], p[1], p[2], AIR);
    }
};

BoundingBox make_box(float sx, float sy, float sz, float cx, float cy, float cz) {
    BoundingBox b = {};
    box_set_size(&b, sx, sy, sz);
    box_set_center(&b, cx, cy, cz);
    return b;
}

} // namespace

TEST(Box, SizeKeepsTheMinimumCornerAndCentreKeepsTheExtents) {
    BoundingBox b = {1, 2, 3, 0, 0, 0};
    box_set_size(&b, 4, 5, 6);
    EXPECT_FLOAT_EQ(b.max_x, 5);
    EXPECT_FLOAT_EQ(b.max_y, 7);
    EXPECT_FLOAT_EQ(b.max_z, 9);
    box_set_center(&b, 0, 0, 0);
    EXPECT_FLOAT_EQ(b.min_x, -2);
    EXPECT_FLOAT_EQ(b.max_x, 2);
    EXPECT_FLOAT_EQ(b.min_y, -2.5f);
    EXPECT_FLOAT_EQ(b.max_z, 3);
}

TEST(Box, RayEntryCases) {
    const BoundingBox unit = {0, 0, 0, 1, 1, 1};
    struct Case {
        const char* what;
        Ray ray;
        float expected; // -1 miss; otherwise the distance
    } cases[] = {
        {"straight hit", {-3, 0.5f, 0.5f, 1, 0, 0}, 3.0f},
        {"long direction gives world units", {-3, 0.5f, 0.5f, 5, 0, 0}, 3.0f},
        {"diagonal", {-1, -1, 0.5f, 1, 1, 0}, std::sqrt(2.0f)},
        {"pointing away", {-3, 0.5f, 0.5f, -1, 0, 0}, -1.0f},
        {"parallel outside the slab", {-3, 2.0f, 0.5f, 1, 0, 0}, -1.0f},
        {"parallel on the slab's face", {-3, 1.0f, 0.5f, 1, 0, 0}, 3.0f},
        {"passes beside", {-3, 0.5f, 0.5f, 1, 1, 0}, -1.0f},
        {"box behind the origin", {3, 0.5f, 0.5f, 1, 0, 0}, -1.0f},
    };
    for (const Case& c : cases) {
        float d = box_ray_entry(&unit, &c.ray);
        if (c.expected < 0)
            EXPECT_EQ(d, -1.0f) << c.what;
        else
            EXPECT_NEAR(d, c.expected, 1e-5) << c.what;
    }
    // From inside: practically zero, not a miss, scaled by the direction's length.
    Ray inside = {0.5f, 0.5f, 0.5f, 0, 3, 4};
    float d = box_ray_entry(&unit, &inside);
    EXPECT_GE(d, 0.0f);
    EXPECT_LT(d, 1e-36f);
    EXPECT_NEAR(d / 5.0f, 1.1754943508222875e-38f, 1e-44f);
}

TEST_F(BoxWorld, BoxesAgainstTheMap) {
    // Lying exactly on the floor's top face counts as touching.
    BoundingBox on_top = {10, 1.0f, 10, 11, 2, 11};
    EXPECT_TRUE(box_hits_map(&on_top));
    BoundingBox above = {10, 1.01f, 10, 11, 2, 11};
    EXPECT_FALSE(box_hits_map(&above));
    // Beside a block, touching its side.
    put(20, 5, 20);
    BoundingBox beside = make_box(1, 1, 1, 21.5f, 5.5f, 20.5f);
    EXPECT_TRUE(box_hits_map(&beside));
    BoundingBox apart = make_box(1, 1, 1, 21.6f, 5.5f, 20.5f);
    EXPECT_FALSE(box_hits_map(&apart));
    // Beyond the map's edges the cells are solid to map_isair but never count here.
    ASSERT_EQ(map_isair(-1, 5, 5), 0);
    BoundingBox outside = {-3, 3, 5, -0.5f, 4, 6};
    EXPECT_FALSE(box_hits_map(&outside));
    BoundingBox across_edge = {-3, 0.5f, 5, 0.5f, 0.8f, 6};
    EXPECT_TRUE(box_hits_map(&across_edge)); // the part inside the map reaches the floor
    // Above the top of the map everything is air.
    BoundingBox sky = make_box(2, 2, 2, 100, 80, 100);
    EXPECT_FALSE(box_hits_map(&sky));
}

TEST_F(BoxWorld, RaycastDownAndUp) {
    BlockHit* hit = block_raycast(RAYCAST_SOLID, 10.5f, 20.5f, 10.5f, 0, -1, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->x, 10);
    EXPECT_EQ(hit->y, 0);
    EXPECT_EQ(hit->z, 10);
    EXPECT_EQ(hit->prev_x, 10);
    EXPECT_EQ(hit->prev_y, 1);
    EXPECT_EQ(hit->prev_z, 10);
    hit = block_raycast(RAYCAST_BUILD, 10.5f, 20.5f, 10.5f, 0, -1, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->x, 10);
    EXPECT_EQ(hit->y, 1);
    EXPECT_EQ(hit->z, 10);
    EXPECT_EQ(hit->prev_y, 0); // the build result leaves the previous cell zero
    // Straight up out of the world: walks to its end cell and finds nothing.
    EXPECT_EQ(block_raycast(RAYCAST_SOLID, 10.5f, 20.5f, 10.5f, 0, 1, 0), nullptr);
    // Any other mode walks the whole ray and returns nothing.
    EXPECT_EQ(block_raycast(7, 10.5f, 20.5f, 10.5f, 0, -1, 0), nullptr);
    // Leaving through the side of the map ends the walk.
    EXPECT_EQ(block_raycast(RAYCAST_SOLID, 2.5f, 20.5f, 10.5f, -1, 0, 0), nullptr);
}

TEST_F(BoxWorld, BuildCastFromInsideASolidBlock) {
    put(30, 5, 30);
    put(32, 5, 30);
    // Starting inside (30, 5, 30): the solid start never counts, the walk goes on to the air cell
    // in front of the next solid one.
    BlockHit* hit = block_raycast(RAYCAST_BUILD, 30.5f, 5.5f, 30.5f, 1, 0, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->x, 31);
    EXPECT_EQ(hit->y, 5);
    EXPECT_EQ(hit->z, 30);
    // The solid cast stops at once in the start cell.
    hit = block_raycast(RAYCAST_SOLID, 30.5f, 5.5f, 30.5f, 1, 0, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->x, 30);
    EXPECT_EQ(hit->prev_x, 30);
}

TEST_F(BoxWorld, RaycastFindsABlockOnAnyDirection) {
    // A single block placed where the ray's line certainly passes (the cell holding the point at
    // a quarter of the way): the walk visits every cell on the line, so it must stop there, with a
    // face neighbour as its previous cell.
    for (int i = 0; i < 60; i++) {
        float ox = 200.0f + (lcg_rand() % 1000) / 100.0f;
        float oy = 20.0f + (lcg_rand() % 1000) / 100.0f;
        float oz = 200.0f + (lcg_rand() % 1000) / 100.0f;
        float dx = (lcg_rand() % 2001 - 1000) / 1000.0f;
        float dy = (lcg_rand() % 2001 - 1000) / 5000.0f;
        float dz = (lcg_rand() % 2001 - 1000) / 1000.0f;
        float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (len < 0.1f)
            continue;
        float t = 8.0f / len; // eight blocks out
        int bx = static_cast<int>(std::floor(ox + dx * t)), by = static_cast<int>(std::floor(oy + dy * t)),
            bz = static_cast<int>(std::floor(oz + dz * t));
        put(bx, by, bz);
        BlockHit* hit = block_raycast(RAYCAST_SOLID, ox, oy, oz, dx, dy, dz);
        ASSERT_NE(hit, nullptr) << i << ": " << ox << "," << oy << "," << oz << " dir " << dx << "," << dy << "," << dz
                                << " block " << bx << "," << by << "," << bz;
        EXPECT_EQ(hit->x, bx) << i;
        EXPECT_EQ(hit->y, by) << i;
        EXPECT_EQ(hit->z, bz) << i;
        int manhattan = std::abs(hit->prev_x - bx) + std::abs(hit->prev_y - by) + std::abs(hit->prev_z - bz);
        EXPECT_EQ(manhattan, 1) << i;
        map_set(bx, by, bz, AIR);
        placed.pop_back();
    }
}
