// The server's block actions and block lines as they reach the map: who may edit, where, and what
// each action takes away. Packets are handed to the dispatcher as the session's service loop does.
#include "game/world_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/network.h"
#include "support/effects_fixture.h"
#include "world/map.h"

namespace {

constexpr uint32_t STONE = 0x3366AA;
constexpr uint8_t BUILDER = 4;
constexpr uint8_t NOBODY = 40;

// Game cell (x, y, z) on the wire.
struct Wire {
    int x, y, z;
};
Wire wire(int x, int y, int z) { return {x, z, 63 - y}; }

template <typename T>
void deliver(const T& record) {
    std::vector<uint8_t> packet(PACKET_MAX_PAYLOAD + 1);
    packet[0] = uint8_t(PacketTraits<T>::id);
    const int n = packet_write(&record, packet.data() + 1, PACKET_MAX_PAYLOAD);
    ASSERT_GT(n, 0);
    network_dispatch(packet.data(), n + 1);
}

void action(uint8_t player, int what, Wire w) { deliver(PacketBlockAction{player, uint8_t(what), w.x, w.y, w.z}); }

class WorldEdits : public EffectsWorld {
  protected:
    static void SetUpTestSuite() {
        EffectsWorld::SetUpTestSuite();
        world_events_init();
    }
    void SetUp() override {
        EffectsWorld::SetUp();
        Player& p = players[BUILDER];
        p.connected = p.alive = 1;
        p.block_color[0] = 0x11;
        p.block_color[1] = 0x22;
        p.block_color[2] = 0x33;
    }
    static uint32_t builder_color() { return 0x332211; }
};

TEST_F(WorldEdits, APlayerBuildsInHisColourAndNobodyElseBuildsAtAll) {
    put(50, 5, 60, MAP_COLOR_AIR);
    action(BUILDER, BLOCK_BUILD, wire(50, 5, 60));
    EXPECT_EQ(map_get(50, 5, 60), builder_color());
    put(51, 5, 60, MAP_COLOR_AIR);
    action(NOBODY, BLOCK_BUILD, wire(51, 5, 60));
    EXPECT_TRUE(map_isair(51, 5, 60));
    // A player who has left is nobody too.
    players[BUILDER].connected = 0;
    action(BUILDER, BLOCK_BUILD, wire(51, 5, 60));
    EXPECT_TRUE(map_isair(51, 5, 60));
}

TEST_F(WorldEdits, NobodysDestroysAndLinesChangeNothing) {
    fill(60, 2, 60, 60, 6, 60, STONE);
    for (int what : {BLOCK_DESTROY, BLOCK_SPADE_DESTROY, BLOCK_GRENADE_DESTROY}) {
        action(NOBODY, what, wire(60, 4, 60));
        for (int y = 2; y <= 6; y++)
            EXPECT_FALSE(map_isair(60, y, 60)) << "action " << what << " y " << y;
    }
    const Wire a = wire(70, 3, 70), b = wire(70, 3, 75);
    deliver(PacketBlockLine{NOBODY, a.x, a.y, a.z, b.x, b.y, b.z});
    for (int z = 70; z <= 75; z++)
        EXPECT_TRUE(map_isair(70, 3, z));
    EXPECT_EQ(particles_count(), 0);
}

TEST_F(WorldEdits, EditsOutsideTheMapChangeNothing) {
    const Wire outside[] = {{512, 10, 30}, {-1, 10, 30}, {10, 512, 30}, {10, -5, 30}, {10, 10, 64}, {10, 10, -1}};
    for (const Wire& w : outside)
        for (int what : {BLOCK_BUILD, BLOCK_DESTROY, BLOCK_SPADE_DESTROY, BLOCK_GRENADE_DESTROY})
            action(BUILDER, what, w);
    // Nothing wrapped around onto the other side of the map either.
    EXPECT_TRUE(map_isair(0, 33, 10));
    EXPECT_TRUE(map_isair(511, 33, 10));
    deliver(PacketBlockLine{BUILDER, 10, 10, 30, 600, 10, 30});
    EXPECT_TRUE(map_isair(10, 33, 10));
    EXPECT_EQ(particles_count(), 0);
}

TEST_F(WorldEdits, DestroyingLeavesTheBottomLayer) {
    action(BUILDER, BLOCK_DESTROY, wire(30, 0, 30)); // wire z 63
    EXPECT_FALSE(map_isair(30, 0, 30));
    EXPECT_EQ(particles_count(), 0);
    put(30, 1, 30, STONE);
    action(BUILDER, BLOCK_DESTROY, wire(30, 1, 30));
    EXPECT_TRUE(map_isair(30, 1, 30));
    EXPECT_EQ(particles_count(), 8);
}

TEST_F(WorldEdits, TheSpadeAndGrenadesLeaveTheTwoBottomLayers) {
    // A spade destroy at wire z 62 (game y 1): of y 0, 1 and 2 only the block at y 2 goes.
    // (A column beside each holds up what is left, so the floating-block search leaves it.)
    fill(40, 1, 40, 40, 3, 40, STONE);
    fill(39, 1, 40, 39, 3, 40, STONE);
    action(BUILDER, BLOCK_SPADE_DESTROY, wire(40, 1, 40));
    EXPECT_FALSE(map_isair(40, 0, 40));
    EXPECT_FALSE(map_isair(40, 1, 40));
    EXPECT_TRUE(map_isair(40, 2, 40));
    EXPECT_FALSE(map_isair(40, 3, 40));
    EXPECT_EQ(particles_count(), 0) << "only the middle block throws debris, and it stayed";

    // A spade destroy higher up takes three blocks, debris from the middle one.
    fill(41, 2, 41, 41, 6, 41, STONE);
    fill(42, 1, 41, 42, 6, 41, STONE);
    action(BUILDER, BLOCK_SPADE_DESTROY, wire(41, 4, 41));
    for (int y = 2; y <= 6; y++)
        EXPECT_EQ(map_isair(41, y, 41) != 0, y >= 3 && y <= 5) << y;
    EXPECT_EQ(particles_count(), 8);

    // A grenade at y 2: the cube of 3 x 3 x 3 around it above y 1.
    fill(44, 1, 44, 46, 3, 46, STONE);
    action(BUILDER, BLOCK_GRENADE_DESTROY, wire(45, 2, 45));
    for (int x = 44; x <= 46; x++)
        for (int z = 44; z <= 46; z++) {
            EXPECT_FALSE(map_isair(x, 1, z));
            EXPECT_TRUE(map_isair(x, 2, z));
            EXPECT_TRUE(map_isair(x, 3, z));
        }
    EXPECT_EQ(particles_count(), 8);
}

TEST_F(WorldEdits, ALineFillsOnlyItsAirCellsAndAtMostSixtyFour) {
    put(80, 3, 82, 0xABCDEF);
    const Wire a = wire(80, 3, 80), b = wire(80, 3, 84);
    deliver(PacketBlockLine{BUILDER, a.x, a.y, a.z, b.x, b.y, b.z});
    for (int z = 80; z <= 84; z++)
        EXPECT_EQ(map_get(80, 3, z), z == 82 ? 0xABCDEFu : builder_color()) << z;
    // 100 cells along x from x = 200: the first 64 from the start.
    for (int x = 200; x < 300; x++)
        put(x, 3, 90, MAP_COLOR_AIR);
    const Wire c = wire(200, 3, 90), d = wire(299, 3, 90);
    deliver(PacketBlockLine{BUILDER, c.x, c.y, c.z, d.x, d.y, d.z});
    EXPECT_EQ(map_get(263, 3, 90), builder_color());
    EXPECT_TRUE(map_isair(264, 3, 90));
}

} // namespace
