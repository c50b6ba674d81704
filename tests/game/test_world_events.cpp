// Blocks built and destroyed by the server's block actions and lines, on the real map: which blocks
// change (wire (x, y, z) is game (x, 63 - z, y)), their colours, the debris, the two bottom layers
// that stay, and coordinates the map does not have.
#include "support/events_fixture.h"

#include <climits>

using namespace events_test;

namespace {

constexpr uint32_t STONE = 0x305070;
constexpr uint32_t MOSS = 0x20A040;

class WorldEvents : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        join(3, 0);
        send(PacketSetColor{3, 0x30, 0x20, 0x10}); // blue, green, red
    }
    static constexpr uint32_t PLAYER_COLOR = 0x10 | 0x20 << 8 | 0x30 << 16;

    // A pillar from the bottom up to top (game y), so the blocks stand on the ground.
    void pillar(int x, int z, int top, uint32_t color = STONE) {
        for (int y = 0; y <= top; y++)
            put(x, y, z, color);
    }

    static PacketBlockAction action(uint8_t kind, int x, int y, int z) { return PacketBlockAction{3, kind, x, y, z}; }
};

} // namespace

TEST_F(WorldEvents, BuildPutsTheActingPlayersColour) {
    put(10, 13, 20, MAP_COLOR_AIR);
    send(action(0, 10, 20, 50));
    EXPECT_FALSE(map_isair(10, 13, 20));
    EXPECT_EQ(map_get(10, 13, 20), PLAYER_COLOR);
    // A build over an existing block recolours it, as the server's map has it.
    put(11, 13, 20, STONE);
    send(action(0, 11, 20, 50));
    EXPECT_EQ(map_get(11, 13, 20), PLAYER_COLOR);
}

TEST_F(WorldEvents, DestroyLeavesTheBottomLayerAndThrowsDebris) {
    pillar(30, 40, 5);
    const int before = particles_count();
    send(action(1, 30, 40, 63)); // game y 0
    EXPECT_FALSE(map_isair(30, 0, 40));
    EXPECT_EQ(particles_count(), before);
    send(action(1, 30, 40, 58)); // game y 5
    EXPECT_TRUE(map_isair(30, 5, 40));
    EXPECT_FALSE(map_isair(30, 4, 40));
    ASSERT_EQ(particles_count(), before + 8);
    for (int i = 0; i < 8; i++) {
        const Particle& p = particles[(particles_end - 1 - i + PARTICLES_MAX) % PARTICLES_MAX];
        EXPECT_EQ(p.color, STONE);
        EXPECT_FLOAT_EQ(p.position.x, 30.5f);
        EXPECT_FLOAT_EQ(p.position.y, 5.5f);
        EXPECT_FLOAT_EQ(p.position.z, 40.5f);
        EXPECT_GE(p.size, 0.1f);
        EXPECT_LE(p.size, 0.25f);
    }
    // Destroying air again: nothing to break, no debris.
    send(action(1, 30, 40, 58));
    EXPECT_EQ(particles_count(), before + 8);
}

TEST_F(WorldEvents, SpadeDigsThreeBlocksAboveTheTwoBottomLayers) {
    struct Case {
        const char* what;
        int wire_z;
        std::vector<int> removed, kept; // game y
        int debris;
    } cases[] = {
        {"wire z 62: only game y 2", 62, {2}, {0, 1, 3}, 0},
        {"wire z 61: game y 1 stays", 61, {2, 3}, {0, 1, 4}, 8},
        {"wire z 58: game y 4 to 6", 58, {4, 5, 6}, {0, 1, 2, 3, 7}, 8},
        {"wire z 63: nothing", 63, {}, {0, 1, 2}, 0},
    };
    int x = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A second pillar beside holds up what is left above the hole, so nothing falls meanwhile.
        pillar(x, 50, 7);
        pillar(x, 51, 7);
        const int before = particles_count();
        send(action(2, x, 50, c.wire_z));
        for (int y : c.removed)
            EXPECT_TRUE(map_isair(x, y, 50)) << "y " << y;
        for (int y : c.kept)
            EXPECT_FALSE(map_isair(x, y, 50)) << "y " << y;
        EXPECT_EQ(particles_count(), before + c.debris);
        x += 2;
    }
}

// A spade hole in a lone pillar: the three blocks go at once, the middle one throws its debris, and
// only what stood above the hole falls. (Were the map told of each block as it goes, the blocks still
// to be dug would be found hanging and fall with the rest, and the middle one's debris be lost.)
TEST_F(WorldEvents, SpadeHoleInALonePillarDropsOnlyWhatIsAboveIt) {
    ASSERT_TRUE(map_physics_wait_idle(5000));
    falling_blocks_update(0.0f);
    bool was_alive[FALLING_BLOCKS_SLOTS];
    for (int i = 0; i < FALLING_BLOCKS_SLOTS; i++)
        was_alive[i] = falling_blocks[i].alive != 0;
    pillar(70, 70, 10);
    const int before = particles_count();
    send(action(2, 70, 70, 58)); // game y 4, 5, 6
    EXPECT_EQ(particles_count(), before + 8);
    ASSERT_TRUE(map_physics_wait_idle(5000));
    falling_blocks_update(0.0f);
    for (int y = 0; y <= 3; y++)
        EXPECT_FALSE(map_isair(70, y, 70)) << "y " << y;
    for (int y = 4; y <= 10; y++)
        EXPECT_TRUE(map_isair(70, y, 70)) << "y " << y;
    std::vector<int> fell;
    for (int i = 0; i < FALLING_BLOCKS_SLOTS; i++)
        if (falling_blocks[i].alive && !was_alive[i])
            fell.push_back(falling_blocks[i].voxel_count);
    EXPECT_EQ(fell, std::vector<int>{4}) << "one structure of the blocks at y 7 to 10";
}

TEST_F(WorldEvents, GrenadeRemovesTheCubeAroundTheBlockWithoutDebris) {
    // A 5 x 5 x 5 block on pillars, game x 98..102, y 2..6, z 198..202.
    for (int x = 98; x <= 102; x++)
        for (int z = 198; z <= 202; z++)
            pillar(x, z, 6, MOSS);
    const int before = particles_count();
    send(action(3, 100, 200, 59)); // game (100, 4, 200)
    for (int x = 98; x <= 102; x++)
        for (int y = 2; y <= 6; y++)
            for (int z = 198; z <= 202; z++) {
                const bool inner = x >= 99 && x <= 101 && y >= 3 && y <= 5 && z >= 199 && z <= 201;
                EXPECT_EQ(map_isair(x, y, z) != 0, inner) << x << " " << y << " " << z;
            }
    EXPECT_EQ(particles_count(), before);
    // Near the bottom only the layers above the two bottom ones go.
    send(action(3, 100, 198, 62)); // game y 0..2 around (100, 1, 198)
    EXPECT_FALSE(map_isair(100, 1, 198));
    EXPECT_FALSE(map_isair(99, 0, 197));
    EXPECT_TRUE(map_isair(100, 2, 198));
    EXPECT_TRUE(map_isair(101, 2, 197));
}

TEST_F(WorldEvents, BlockLinesBuildAtMost64CubesFromTheStart) {
    struct Case {
        const char* what;
        int length; // cubes from the start along wire x
        int built;
    } cases[] = {{"64 cubes", 64, 64}, {"100 cubes: the first 64", 100, 64}, {"two cubes", 2, 2}};
    int y = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int x = 0; x < 110; x++)
            put(x, 10, y, MAP_COLOR_AIR); // wire z 53
        send(PacketBlockLine{3, 0, y, 53, c.length - 1, y, 53});
        for (int x = 0; x < 110; x++)
            EXPECT_EQ(!map_isair(x, 10, y), x < c.built) << "x " << x;
        EXPECT_EQ(map_get(0, 10, y), PLAYER_COLOR);
        y += 2;
    }
}

TEST_F(WorldEvents, BlockLineKeepsWhatIsThereAndOneCubeLineIsOneBlock) {
    for (int z = 100; z < 110; z++)
        put(200, 20, z, MAP_COLOR_AIR);
    put(200, 20, 104, STONE);
    // Along wire y: game z.
    send(PacketBlockLine{3, 200, 100, 43, 200, 109, 43});
    for (int z = 100; z < 110; z++)
        EXPECT_EQ(map_get(200, 20, z), z == 104 ? STONE : PLAYER_COLOR) << z;
    put(210, 30, 100, MAP_COLOR_AIR);
    send(PacketBlockLine{3, 210, 100, 33, 210, 100, 33});
    EXPECT_EQ(map_get(210, 30, 100), PLAYER_COLOR);
}

TEST_F(WorldEvents, EditsOutsideTheMapOrOfNoKindChangeNothing) {
    pillar(5, 5, 3);
    const PacketBlockAction odd[] = {
        action(1, -1, 5, 60), action(1, 512, 5, 60), action(1, 5, 5, 64), action(1, 5, 5, -1),
        action(3, INT_MIN, INT_MIN, INT_MIN), action(2, INT_MAX, 0, INT_MAX), action(0, 5, 5, INT_MIN),
        action(7, 5, 5, 60), action(255, 5, 5, 60),
    };
    for (const PacketBlockAction& a : odd)
        send(a);
    send(PacketBlockLine{3, INT_MIN, 0, 0, INT_MAX, 0, 0});
    send(PacketBlockLine{3, 5, 5, 60, 5, 5, 100});
    for (int y = 0; y <= 3; y++)
        EXPECT_FALSE(map_isair(5, y, 5)) << "y " << y;
    EXPECT_EQ(map_get(5, 3, 5), STONE);
    EXPECT_TRUE(map_isair(5, 4, 5));
}

TEST_F(WorldEvents, EditsOfPlayersWhoAreNotThereChangeNothing) {
    // A record nobody holds has no colour to build in: such an edit is not one of the game's.
    pillar(60, 60, 4);
    send(PacketBlockAction{99, 1, 60, 60, 59});
    EXPECT_FALSE(map_isair(60, 4, 60));
    put(61, 4, 60, MAP_COLOR_AIR);
    send(PacketBlockAction{99, 0, 61, 60, 59});
    EXPECT_TRUE(map_isair(61, 4, 60));
}

TEST_F(WorldEvents, BlocksLeftHangingFall) {
    // A bridge over a gap, held by one pillar: cutting the pillar at the bottom drops the rest.
    pillar(400, 400, 5);
    for (int x = 401; x <= 404; x++)
        put(x, 5, 400, STONE);
    send(action(1, 400, 400, 61)); // game y 2
    ASSERT_TRUE(map_physics_wait_idle(5000));
    EXPECT_TRUE(map_isair(400, 2, 400));
    EXPECT_FALSE(map_isair(400, 1, 400));
    EXPECT_TRUE(map_isair(403, 5, 400));
    EXPECT_TRUE(map_isair(400, 4, 400));
}
