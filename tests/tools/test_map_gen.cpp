// The world generator: deterministic, complete, with water, team areas and structures that stand
// until their support is cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "world/chunk.h"
#include "world/map.h"
#include "world/map_physics.h"
#include "mapgen.h"

namespace {

TEST(MapGen, SameSeedSameBytesOtherSeedOtherWorld) {
    uint8_t *a = nullptr, *b = nullptr, *c = nullptr;
    size_t la = 0, lb = 0, lc = 0;
    ASSERT_EQ(mapgen_generate_vxl(7, &a, &la), 1);
    ASSERT_EQ(mapgen_generate_vxl(7, &b, &lb), 1);
    ASSERT_EQ(mapgen_generate_vxl(8, &c, &lc), 1);
    ASSERT_EQ(la, lb);
    EXPECT_EQ(memcmp(a, b, la), 0);
    EXPECT_TRUE(la != lc || memcmp(a, c, la) != 0);
    MapStore s{};
    size_t used = 0;
    EXPECT_EQ(map_store_create(&s, 512, 512, 64, a, la, &used), 1);
    EXPECT_EQ(used, la);
    map_store_free(&s);
    free(a);
    free(b);
    free(c);
}

TEST(MapGen, WaterTeamAreasAndStructures) {
    MapStore s{};
    MapgenResult r;
    mapgen_generate(1, &s, &r);
    // The bottom layer is solid everywhere, and open water shows blue.
    int water = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            ASSERT_EQ(map_store_issolid(&s, x, y, 63), 1);
            if (!map_store_issolid(&s, x, y, 62)) {
                const uint32_t c = map_store_get_color(&s, x, y, 63);
                EXPECT_GT(c & 0xFF, c >> 16 & 0xFF); // more blue than red
                water++;
            }
        }
    EXPECT_GT(water, 512 * 20);
    int teams = 0, watchtowers = 0, bridges = 0, houses = 0, towers = 0;
    for (int i = 0; i < r.feature_count; i++) {
        const MapgenFeature& f = r.features[i];
        teams += f.kind == MAPGEN_TEAM_AREA;
        watchtowers += f.kind == MAPGEN_WATCHTOWER;
        bridges += f.kind == MAPGEN_BRIDGE;
        houses += f.kind == MAPGEN_HOUSE;
        towers += f.kind == MAPGEN_TOWER;
        if (f.kind == MAPGEN_TEAM_AREA) {
            // Flat ground around the centre of each team area.
            for (int dy = -8; dy <= 8; dy += 4)
                for (int dx = -8; dx <= 8; dx += 4) {
                    int top = 0;
                    while (!map_store_issolid(&s, f.x + dx, f.y + dy, top))
                        top++;
                    EXPECT_EQ(top, f.z) << f.x + dx << "," << f.y + dy;
                }
        }
    }
    EXPECT_EQ(teams, 2);
    EXPECT_GE(watchtowers, 2);
    EXPECT_EQ(bridges, 3);
    EXPECT_GE(houses, 4);
    EXPECT_GE(towers, 3);
    map_store_free(&s);
}

TEST(MapGen, FarmlandIsFieldsOfOneCropInAGridOfRoads) {
    uint8_t *a = nullptr, *b = nullptr;
    size_t la = 0, lb = 0;
    ASSERT_EQ(mapgen_generate_vxl(5, &a, &la, MAPGEN_FARMLAND), 1);
    ASSERT_EQ(mapgen_generate_vxl(5, &b, &lb, MAPGEN_FARMLAND), 1);
    ASSERT_EQ(la, lb);
    EXPECT_EQ(memcmp(a, b, la), 0);
    MapStore s{};
    size_t used = 0;
    ASSERT_EQ(map_store_create(&s, 512, 512, 64, a, la, &used), 1);
    EXPECT_EQ(used, la);
    // Inside a plot, away from its hedge, trees and houses, the ground is one colour: the top of
    // the plot's corner (past the road) is the top almost everywhere else in it.
    int plots_of_one_colour = 0;
    for (int py = 0; py < 8; py++)
        for (int px = 0; px < 8; px++) {
            auto top = [&](int x, int y) {
                int z = 0;
                while (z < 63 && !map_store_issolid(&s, x, y, z))
                    z++;
                return std::make_pair(z, map_store_get_color(&s, x, y, z));
            };
            const auto corner = top(px * 64 + 6, py * 64 + 6);
            int same = 0, cells = 0;
            for (int y = py * 64 + 6; y < py * 64 + 60; y += 3)
                for (int x = px * 64 + 6; x < px * 64 + 60; x += 3, cells++)
                    same += top(x, y) == corner;
            plots_of_one_colour += same * 10 >= cells * 9;
        }
    EXPECT_GE(plots_of_one_colour, 40);
    map_store_free(&s);
    free(a);
    free(b);
}

TEST(MapGenThread, WatchtowersFallWhenTheirPostIsCut) {
    MapgenResult r;
    {
        MapStore s{};
        mapgen_generate(1, &s, &r);
        map_store_free(&s);
    }
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(mapgen_generate_vxl(1, &bytes, &length), 1);
    chunks_start_with(0);
    map_init();
    map_physics_init();
    ASSERT_EQ(map_load_vxl(bytes, length), 1);
    free(bytes);
    int cut = 0;
    for (int i = 0; i < r.feature_count; i++) {
        const MapgenFeature& f = r.features[i];
        if (f.kind != MAPGEN_WATCHTOWER)
            continue;
        // Game coordinates of the post cell right under the platform (store z = f.z + 1).
        const int y = 63 - (f.z + 1);
        ASSERT_EQ(map_isair(f.x, y, f.y), 0);
        ASSERT_EQ(map_isair(f.x + 1, y, f.y), 1);
        map_set(f.x, y, f.y, MAP_COLOR_AIR);
        map_update_physics(f.x, y, f.y);
        cut++;
    }
    ASSERT_GT(cut, 0);
    ASSERT_TRUE(map_physics_wait_idle(20000));
    // Every platform comes down whole: its 7 x 7 floor and the railing ring on it.
    EXPECT_EQ(falling_blocks_queued(), cut);
    falling_blocks_update(1.0f / 60.0f);
    int alive = 0;
    for (const FallingBlocks& f : falling_blocks) {
        if (f.alive) {
            EXPECT_EQ(f.voxel_count, 49 + 24);
            alive++;
        }
    }
    EXPECT_EQ(alive, cut);
}

} // namespace
