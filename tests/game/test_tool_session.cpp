// The tools against the development server on loopback: what the client sends when it builds,
// draws lines, digs and changes colour, what the server makes of it on its own copy of the map, and
// the echo that alone changes the client's map.
#include "game/tool.h"

#include "game/box.h"
#include "game/camera.h"
#include "game/event_handlers.h"
#include "game/inventory.h"
#include "game/weapon.h"
#include "support/test_network_fixture.h"
#include "ui/palette.h"
#include "world/map_physics.h"

#include <cmath>

using namespace net_test;

namespace {

constexpr float PI = 3.14159265f;

double tool_test_time = 0.0;
double tool_test_clock(void) { return static_cast<double>(static_cast<float>(tool_test_time)); }

struct Cell {
    int x, y, z;
};

class ToolSessionThread : public SessionFixture {
  protected:
    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }

    void SetUp() override {
        SessionFixture::SetUp();
        tool_test_time = 100.0;
        tool_set_clock(tool_test_clock);
        event_handlers_init();
        tool_init();
        start(options());
        ASSERT_TRUE(join());
        // Into the first team with the rifle, as the join flow sends it.
        PacketExistingPlayer e{};
        e.player_id = local_player_id;
        e.team = 0;
        e.weapon = 0;
        e.tool = TOOL_GUN;
        e.red = e.green = e.blue = 111;
        snprintf(e.name, sizeof e.name, "Builder");
        network_send_record(e);
        ASSERT_TRUE(pump([] { return network_logged_in && players[local_player_id].connected; }));
        ASSERT_EQ(camera.mode, CAMERA_FIRST_PERSON);
        id = local_player_id;
        me().held_item = TOOL_BLOCK;
        settle();
    }

    void TearDown() override {
        tool_set_clock(nullptr);
        SessionFixture::TearDown();
    }

    int id = 0;
    static Player& me() { return players[local_player_id]; }
    DevPlay* play() { return devserver_play(server); }

    // The local player's eyes where he spawned, looking along yaw, down by polar.
    static void look(float yaw, float polar) {
        Player& p = me();
        camera_set_position(p.position.x, p.position.y + player_height(&p), p.position.z);
        camera_set_angles(yaw, polar);
        p.eye = p.position;
    }

    static Cell build_cell() {
        const BlockHit* hit = camera_raycast(RAYCAST_BUILD);
        return hit ? Cell{hit->x, hit->y, hit->z} : Cell{-1, -1, -1};
    }

    static Cell wire(Cell c) { return {c.x, c.z, 63 - c.y}; }

    // Lets the client's updates (tool, colour) and the server's answers go round.
    void settle(int ms = 200) {
        pump([] { return false; }, ms);
    }

    int packets(int packet_id) {
        int n = 0;
        for (const DevServerPacket& p : devserver_received(server))
            n += p.id == packet_id;
        return n;
    }

    void later(double seconds) { tool_test_time += seconds; }
};

TEST_F(ToolSessionThread, ABuiltBlockAppearsOnlyWithTheServersEchoInTheChosenColour) {
    look(PI / 2, 3 * PI / 4); // along +x, half down
    const Cell c = build_cell();
    ASSERT_EQ(c.y, 2) << "the flat ground's top is y 1";

    palette_step_local(ACTION_CUBE_COLOR_RIGHT); // the grey of a new player, one shade lighter
    const uint32_t chosen = palette_local_color();
    ASSERT_TRUE(pump([&] { return packets(PACKET_SET_COLOR) == 1; }));
    EXPECT_TRUE(pump([&] {
        DevPlayer d = devplay_player(play(), id);
        return (uint32_t(d.color[0]) | uint32_t(d.color[1]) << 8 | uint32_t(d.color[2]) << 16) == chosen;
    }));

    me().buttons = PLAYER_BUTTON_PRIMARY;
    tool_update(tool_now());
    me().buttons = 0;
    EXPECT_EQ(local_blocks, 49);
    // Sent, but not built by the client itself.
    EXPECT_TRUE(map_isair(c.x, c.y, c.z));
    ASSERT_TRUE(pump([&] { return packets(PACKET_BLOCK_ACTION) == 1; }));
    ASSERT_TRUE(pump([&] { return !map_isair(c.x, c.y, c.z); }));
    EXPECT_EQ(map_get(c.x, c.y, c.z), chosen);
    const Cell w = wire(c);
    EXPECT_TRUE(devplay_block_solid(play(), w.x, w.y, w.z));
    EXPECT_EQ(devplay_block_color(play(), w.x, w.y, w.z), chosen);
    EXPECT_EQ(devplay_blocks(play(), id), 49);
    EXPECT_EQ(packets(PACKET_BLOCK_ACTION), 1);
}

TEST_F(ToolSessionThread, ALineIsSentOnReleaseAndCostsTheSameOnBothSides) {
    look(PI / 2 - 0.5f, 3 * PI / 4);
    const Cell a = build_cell();
    me().buttons = PLAYER_BUTTON_SECONDARY;
    weapon_secondary_press();
    ASSERT_EQ(tool_state.block_line_active, 1);
    look(PI / 2 + 0.5f, 3 * PI / 4);
    const Cell b = build_cell();
    ASSERT_NE(a.z, b.z);
    const int start[3] = {a.x, a.y, a.z}, end[3] = {b.x, b.y, b.z};
    const int n = tool_line_count(start, end);
    ASSERT_GT(n, 1);
    later(1.0);
    weapon_secondary_release();
    me().buttons = 0;
    EXPECT_EQ(local_blocks, 50 - n);
    ASSERT_TRUE(pump([&] { return packets(PACKET_BLOCK_LINE) == 1; }));
    ASSERT_TRUE(pump([&] { return !map_isair(b.x, b.y, b.z); }));
    EXPECT_FALSE(map_isair(a.x, a.y, a.z));
    EXPECT_TRUE(pump([&] { return devplay_blocks(play(), id) == 50 - n; }));
}

TEST_F(ToolSessionThread, TheSpadeBreaksABlockForOneBackAndDigsAfterASecond) {
    // Two blocks side by side to work on, built and echoed first.
    look(PI / 2, 3 * PI / 4);
    const Cell c = build_cell();
    me().buttons = PLAYER_BUTTON_PRIMARY;
    tool_update(tool_now());
    ASSERT_TRUE(pump([&] { return !map_isair(c.x, c.y, c.z); }));
    ASSERT_EQ(local_blocks, 49);

    me().held_item = TOOL_SPADE;
    settle(); // the server hears of the spade
    later(1.0); // past the pause after building
    // Two hits a quarter of a second apart.
    spade_update(&me(), id, tool_now());
    later(0.25);
    spade_update(&me(), id, tool_now());
    me().buttons = 0;
    spade_update(&me(), id, tool_now());
    EXPECT_EQ(local_blocks, 50);
    ASSERT_TRUE(pump([&] { return map_isair(c.x, c.y, c.z) != 0; }));
    EXPECT_TRUE(pump([&] { return devplay_blocks(play(), id) == 50; }));
    int destroys = 0;
    for (const DevServerPacket& p : devserver_received(server))
        destroys += p.id == PACKET_BLOCK_ACTION && p.payload.size() >= 2 && p.payload[1] == BLOCK_DESTROY;
    EXPECT_EQ(destroys, 1);

    // Build again and dig it out with the secondary button held for a second.
    me().held_item = TOOL_BLOCK;
    later(1.0);
    me().buttons = PLAYER_BUTTON_PRIMARY;
    tool_update(tool_now());
    me().buttons = 0;
    ASSERT_TRUE(pump([&] { return !map_isair(c.x, c.y, c.z); }));
    me().held_item = TOOL_SPADE;
    settle();
    later(1.0);
    me().buttons = PLAYER_BUTTON_SECONDARY;
    spade_update(&me(), id, tool_now());
    later(0.5);
    spade_update(&me(), id, tool_now());
    settle();
    EXPECT_FALSE(map_isair(c.x, c.y, c.z)) << "no dig before the second is up";
    later(0.6);
    spade_update(&me(), id, tool_now());
    me().buttons = 0;
    ASSERT_TRUE(pump([&] { return map_isair(c.x, c.y, c.z) != 0; }));
    bool dug = false;
    for (const DevServerPacket& p : devserver_received(server))
        dug |= p.id == PACKET_BLOCK_ACTION && p.payload.size() >= 2 && p.payload[1] == BLOCK_SPADE_DESTROY;
    EXPECT_TRUE(dug);
    // The ground's top layer (y 1) is left.
    EXPECT_FALSE(map_isair(c.x, 1, c.z));
}

TEST_F(ToolSessionThread, WhatTheServerRefusesNeverReachesTheMap) {
    settle();
    // Far from where the server saw the player, and in the bottom layers.
    const int x = int(me().position.x) + 60, z = int(me().position.z);
    network_send_record(PacketBlockAction{uint8_t(id), BLOCK_BUILD, x, z, 61});
    network_send_record(PacketBlockAction{uint8_t(id), BLOCK_DESTROY, int(me().position.x) + 1, z, 62});
    network_send_record(PacketBlockLine{uint8_t(id), x, z, 61, x + 3, z, 61});
    ASSERT_TRUE(pump([&] { return devplay_edits_refused(play()) == 3; }));
    settle(300);
    EXPECT_TRUE(map_isair(x, 2, z));
    EXPECT_FALSE(map_isair(int(me().position.x) + 1, 1, z));
    EXPECT_TRUE(map_isair(x + 3, 2, z));
}

} // namespace

namespace {

class BotBuildingThread : public SessionFixture {
  protected:
    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }
    void SetUp() override {
        SessionFixture::SetUp();
        event_handlers_init();
    }
};

TEST_F(BotBuildingThread, BotsBuildAndDigOnTheirSchedule) {
    DevServerOptions o = options();
    o.bots = 1;
    o.bot_script = {DEVBOT_BUILD, DEVBOT_WAIT, DEVBOT_DIG, DEVBOT_WAIT};
    o.bot_loop = true;
    o.bot_step_ms = 300;
    o.bot_start_ms = 100;
    start(o);
    ASSERT_TRUE(join());
    const int bot = DEVPLAY_FIRST_BOT_ID;
    ASSERT_TRUE(pump([&] { return players[bot].connected != 0; }));
    // The column ahead of the bot, which faces +x from its spawn, one and a half blocks on.
    const DevPlayer b = devplay_player(devserver_play(server), bot);
    const int x = int(std::floor(b.position[0] + 1.5f)), z = int(std::floor(b.position[1]));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(pump([&] { return !map_isair(x, 2, z); }, 5000)) << "the bot builds";
        EXPECT_EQ(players[bot].held_item, TOOL_BLOCK);
        ASSERT_TRUE(pump([&] { return map_isair(x, 2, z) != 0; }, 5000)) << "and digs it out again";
        EXPECT_EQ(players[bot].held_item, TOOL_SPADE);
    }
    EXPECT_EQ(devplay_edits_refused(devserver_play(server)), 0);
}

} // namespace
