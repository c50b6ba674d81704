// The development server's building on its own copy of the map: what it lets players do, what it
// refuses and why, how it counts their blocks, and what it lets fall.
#include "build.h"
#include "play.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "world/map_store.h"
#include "world/vxl_encode.h"

namespace {

constexpr int PLAYER = 3;
constexpr uint32_t STORE_STONE = 0x406080; // blue 0x80 in the low byte

// A map of wire coordinates: flat ground (layers 62 and 63 solid), with blocks the test adds.
struct TestMap {
    MapStore store{};
    TestMap() {
        map_store_create(&store, 512, 512, 64, nullptr, 0);
        for (int x = 0; x < 512; x++)
            for (int y = 0; y < 512; y++)
                map_store_set_block(&store, x, y, 62, STORE_STONE);
    }
    ~TestMap() { map_store_free(&store); }
    void block(int x, int y, int z) { map_store_set_block(&store, x, y, z, STORE_STONE); }
    void column(int x, int y, int top, int bottom) {
        for (int z = top; z <= bottom; z++)
            block(x, y, z);
    }
    std::vector<uint8_t> vxl() const {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        EXPECT_EQ(vxl_encode(&store, &bytes, &length), 1);
        std::vector<uint8_t> out(bytes, bytes + length);
        free(bytes);
        return out;
    }
};

// A player standing at (x, y) on the ground, his head at wire z 59.
DevPlayer standing(float x, float y, int tool = 1) {
    DevPlayer p;
    p.present = p.joined = p.alive = true;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = 59.5f;
    p.tool = tool;
    p.color[0] = 0x11;
    p.color[1] = 0x22;
    p.color[2] = 0x33;
    return p;
}

class DevBuildTest : public ::testing::Test {
  protected:
    TestMap map;
    DevBuild* build = nullptr;

    void start() { build = devbuild_create(map.vxl()); }
    void TearDown() override { devbuild_destroy(build); }

    DevBuildResult act(const DevPlayer& p, int what, int x, int y, int z) {
        return devbuild_action(build, PLAYER, p, PacketBlockAction{uint8_t(PLAYER), uint8_t(what), x, y, z});
    }
    DevBuildResult line(const DevPlayer& p, int sx, int sy, int sz, int ex, int ey, int ez) {
        return devbuild_line(build, PLAYER, p, PacketBlockLine{uint8_t(PLAYER), sx, sy, sz, ex, ey, ez});
    }
};

TEST_F(DevBuildTest, ABlockOnTheGroundIsBuiltInThePlayersColourAndCosted) {
    start();
    const DevPlayer p = standing(100.5f, 100.5f);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 50);
    EXPECT_EQ(act(p, 0, 102, 100, 61), DEVBUILD_APPLIED);
    EXPECT_TRUE(devbuild_solid(build, 102, 100, 61));
    EXPECT_EQ(devbuild_color(build, 102, 100, 61), 0x332211u); // red in the low byte
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 49);
    // On top of it.
    EXPECT_EQ(act(p, 0, 102, 100, 60), DEVBUILD_APPLIED);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 48);
    EXPECT_EQ(devbuild_refused(build), 0);
}

TEST_F(DevBuildTest, BuildsAreRefusedOutsideInTheBottomLayersOutOfReachInMidAirOrWithoutBlocks) {
    start();
    DevPlayer p = standing(100.5f, 100.5f);
    struct Case {
        int x, y, z;
        DevBuildResult result;
    };
    const Case cases[] = {
        {512, 100, 61, DEVBUILD_OUTSIDE}, {100, -1, 61, DEVBUILD_OUTSIDE}, {100, 100, 64, DEVBUILD_OUTSIDE},
        {101, 100, 62, DEVBUILD_LAYER},   {101, 100, 63, DEVBUILD_LAYER},  {120, 100, 61, DEVBUILD_REACH},
        {101, 100, 55, DEVBUILD_OCCUPIED}, // nothing to lean on
        {101, 101, 62, DEVBUILD_LAYER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(act(p, 0, c.x, c.y, c.z), c.result);
    }
    EXPECT_EQ(devbuild_refused(build), int(sizeof cases / sizeof cases[0]));
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 50);
    // Into a solid cell.
    ASSERT_EQ(act(p, 0, 101, 100, 61), DEVBUILD_APPLIED);
    EXPECT_EQ(act(p, 0, 101, 100, 61), DEVBUILD_OCCUPIED);
    // A dead player builds nothing; nor does somebody who never joined.
    p.alive = false;
    EXPECT_EQ(act(p, 0, 103, 100, 61), DEVBUILD_PLAYER);
    p = standing(100.5f, 100.5f);
    p.joined = false;
    EXPECT_EQ(act(p, 0, 103, 100, 61), DEVBUILD_PLAYER);
    // The fiftieth block is the last.
    p = standing(100.5f, 100.5f);
    for (int i = 0; i < 49; i++)
        ASSERT_EQ(act(p, 0, 104 + i % 5, 96 + i / 5, 61), DEVBUILD_APPLIED) << i;
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 0);
    EXPECT_EQ(act(p, 0, 100, 99, 61), DEVBUILD_BLOCKS);
    devbuild_refill(build, PLAYER);
    EXPECT_EQ(act(p, 0, 100, 99, 61), DEVBUILD_APPLIED);
}

TEST_F(DevBuildTest, TheSpadeGivesBlocksBackUpToFiftyBulletsReachFarAndNoneTheBottom) {
    map.column(101, 100, 55, 61);
    map.column(220, 100, 55, 61);
    start();
    const DevPlayer spade = standing(100.5f, 100.5f, 0);
    EXPECT_EQ(act(spade, 1, 101, 100, 55), DEVBUILD_APPLIED);
    EXPECT_FALSE(devbuild_solid(build, 101, 100, 55));
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 50) << "never above fifty";
    ASSERT_EQ(act(standing(100.5f, 100.5f), 0, 102, 100, 61), DEVBUILD_APPLIED);
    EXPECT_EQ(act(spade, 1, 101, 100, 56), DEVBUILD_APPLIED);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 50);
    EXPECT_EQ(act(spade, 1, 101, 100, 56), DEVBUILD_NOTHING);
    EXPECT_EQ(act(spade, 1, 101, 100, 62), DEVBUILD_LAYER);
    EXPECT_EQ(act(spade, 1, 220, 100, 57), DEVBUILD_REACH) << "the spade reaches no farther than building";
    // A gun breaks blocks across the map, without giving any back.
    const DevPlayer gun = standing(100.5f, 100.5f, 2);
    ASSERT_EQ(act(standing(100.5f, 100.5f), 0, 103, 100, 61), DEVBUILD_APPLIED);
    EXPECT_EQ(act(gun, 1, 220, 100, 57), DEVBUILD_APPLIED);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 49);
    EXPECT_EQ(act(standing(450.5f, 100.5f, 2), 1, 220, 100, 58), DEVBUILD_REACH);
    // Grenade destroys are the server's own; a client never sends them.
    EXPECT_EQ(act(spade, 3, 101, 100, 58), DEVBUILD_ACTION);
    EXPECT_EQ(act(spade, 9, 101, 100, 58), DEVBUILD_ACTION);
}

TEST_F(DevBuildTest, DiggingTakesThreeBlocksAndLeavesTheBottomLayers) {
    map.column(101, 100, 55, 61);
    map.column(102, 100, 55, 61); // holds up what is left beside the dig
    start();
    const DevPlayer p = standing(100.5f, 100.5f, 0);
    EXPECT_EQ(act(p, 2, 101, 100, 58), DEVBUILD_APPLIED);
    for (int z = 55; z <= 61; z++)
        EXPECT_EQ(devbuild_solid(build, 101, 100, z), z < 57 || z > 59) << z;
    // At wire z 61 the block below it (62) stays.
    EXPECT_EQ(act(p, 2, 101, 100, 61), DEVBUILD_APPLIED);
    EXPECT_FALSE(devbuild_solid(build, 101, 100, 60));
    EXPECT_FALSE(devbuild_solid(build, 101, 100, 61));
    EXPECT_TRUE(devbuild_solid(build, 101, 100, 62));
    EXPECT_EQ(act(p, 2, 101, 100, 60), DEVBUILD_NOTHING);
    EXPECT_EQ(act(p, 2, 101, 100, 62), DEVBUILD_LAYER);
}

TEST_F(DevBuildTest, WhatNoLongerReachesTheGroundLeavesTheCopy) {
    // A pillar at (200, 200) from the ground up to z 50 with an arm of three blocks at its top.
    map.column(200, 200, 50, 61);
    for (int x = 201; x <= 203; x++)
        map.block(x, 200, 50);
    start();
    const DevPlayer p = standing(199.5f, 200.5f, 0);
    // Cutting the pillar above its foot leaves everything above hanging.
    ASSERT_EQ(act(p, 1, 200, 200, 58), DEVBUILD_APPLIED);
    for (int z = 50; z <= 57; z++)
        EXPECT_FALSE(devbuild_solid(build, 200, 200, z)) << z;
    for (int x = 201; x <= 203; x++)
        EXPECT_FALSE(devbuild_solid(build, x, 200, 50));
    // The foot still stands.
    EXPECT_TRUE(devbuild_solid(build, 200, 200, 59));
    EXPECT_TRUE(devbuild_solid(build, 200, 200, 61));
}

TEST_F(DevBuildTest, LinesCostTheirCubesAndFillOnlyAir) {
    map.block(102, 100, 61);
    start();
    const DevPlayer p = standing(100.5f, 100.5f);
    EXPECT_EQ(line(p, 100, 102, 61, 104, 102, 61), DEVBUILD_APPLIED);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 45);
    for (int x = 100; x <= 104; x++)
        EXPECT_TRUE(devbuild_solid(build, x, 102, 61)) << x;
    // Over a solid cell: all five count, the solid one keeps its colour.
    EXPECT_EQ(line(p, 100, 100, 61, 104, 100, 61), DEVBUILD_APPLIED);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 40);
    EXPECT_EQ(devbuild_color(build, 102, 100, 61), 0x806040u);
    EXPECT_EQ(devbuild_color(build, 101, 100, 61), 0x332211u);
    struct Case {
        int s[3], e[3];
        DevBuildResult result;
    };
    const Case cases[] = {
        {{100, 104, 61}, {100, 104, 62}, DEVBUILD_LAYER},
        {{100, 104, 61}, {512, 104, 61}, DEVBUILD_OUTSIDE},
        {{100, 104, 61}, {120, 104, 61}, DEVBUILD_REACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(line(p, c.s[0], c.s[1], c.s[2], c.e[0], c.e[1], c.e[2]), c.result);
    }
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 40);
    EXPECT_TRUE(!devbuild_solid(build, 100, 104, 61));
    // Eleven more leave 29, short of a line of 32 cubes.
    ASSERT_EQ(line(p, 106, 95, 61, 106, 105, 61), DEVBUILD_APPLIED);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 29);
    EXPECT_EQ(line(p, 93, 93, 58, 107, 107, 61), DEVBUILD_BLOCKS);
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 29);
    EXPECT_FALSE(devbuild_solid(build, 93, 93, 58));
}

TEST_F(DevBuildTest, UndoPutsBackEveryEditSinceTheJournalStartedAndRefillsEveryone) {
    map.column(200, 200, 55, 61);
    map.block(100, 100, 61);
    start();
    // An edit before the journal stays.
    const DevPlayer p = standing(100.5f, 100.5f);
    ASSERT_EQ(act(p, 0, 101, 100, 61), DEVBUILD_APPLIED);
    devbuild_keep_journal(build);
    ASSERT_EQ(act(p, 0, 100, 100, 60), DEVBUILD_APPLIED);               // built on a block
    ASSERT_EQ(act(standing(100.5f, 100.5f, 0), 1, 100, 100, 61), DEVBUILD_APPLIED); // its foot dug away
    EXPECT_FALSE(devbuild_solid(build, 100, 100, 60)); // fell with it
    const DevPlayer q = standing(199.5f, 200.5f, 0);
    ASSERT_EQ(act(q, 1, 200, 200, 60), DEVBUILD_APPLIED); // the pillar cut: 55..59 fall
    ASSERT_EQ(act(q, 0, 200, 200, 70), DEVBUILD_OUTSIDE);
    devbuild_undo(build);
    EXPECT_TRUE(devbuild_solid(build, 101, 100, 61));
    EXPECT_TRUE(devbuild_solid(build, 100, 100, 61));
    EXPECT_EQ(devbuild_color(build, 100, 100, 61), 0x806040u);
    EXPECT_FALSE(devbuild_solid(build, 100, 100, 60));
    for (int z = 55; z <= 61; z++)
        EXPECT_TRUE(devbuild_solid(build, 200, 200, z)) << z;
    EXPECT_EQ(devbuild_blocks(build, PLAYER), 50);
    EXPECT_EQ(devbuild_refused(build), 0);
}

} // namespace
