// The development server's game on its own, with the packets it sends caught instead of sent: its
// options, joins and spawns, what it relays and to whom, deaths and respawns, hits on bots, the world
// updates in both forms and at their rate, the faulty modes, and the bots' scripts and movement.
#include "bots.h"
#include "devserver.h"
#include "play.h"

#include "net/network_packets.h"
#include "support/devplay_fixture.h"
#include "support/test_network_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace devplay_test;

constexpr int SURFACE = 62; // the first solid layer of net_test::make_vxl's map
// Wire z grows downwards, so a player standing on layer 62 has the smaller z of 59.745.
constexpr float REST_Z = SURFACE - 2.255f;

class DevPlayTest : public DevPlayFixture {
protected:
    void make(const DevPlayOptions& o, int gamemode = 0) {
        static const Bytes map = net_test::make_vxl(3);
        DevPlayFixture::make(o, map, gamemode);
    }

    // The join alone, as the client sends it (whether its map is ready is each test's to say).
    void join(int id, uint8_t team, uint8_t weapon, const char* name) {
        PacketExistingPlayer e{};
        e.player_id = uint8_t(id);
        e.team = team;
        e.weapon = weapon;
        e.tool = 2;
        e.red = 1;
        e.green = 2;
        e.blue = 3;
        snprintf(e.name, sizeof e.name, "%s", name);
        client_sends(id, e);
    }
};

// Takes args by value because argv needs writable strings that live through the call. The result
// is 1 for an option taken, -1 for one with a missing or bad value, and 0 for one that is not the
// game's, such as --port.
int parse(DevPlayOptions* o, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    int i = 0;
    return devplay_parse_option(o, int(argv.size()), argv.data(), &i);
}

} // namespace

TEST(DevPlayOptions, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int result;
    } cases[] = {
        {{"--bots", "3"}, 1},         {{"--bots", "300"}, -1},           {{"--bots"}, -1},
        {{"--bot-script", "join,walk,jump,crouch,tool,color,chat,fire,die,leave,wait"}, 1},
        {{"--bot-script", "join,fly"}, -1}, {{"--bot-script", ""}, -1},  {{"--bot-loop"}, 1},
        {{"--world-records", "25"}, 1}, {{"--world-records", "26"}, -1}, {{"--world-rate", "0"}, -1},
        {{"--events", "kill,chat,left,hp,restock,intel,territory"}, 1}, {{"--events", "kill,,chat"}, -1},
        {{"--bad", "nan,vertical,257,unknown-ids"}, 1}, {{"--bad", "loud"}, -1}, {{"--port", "1"}, 0},
        {{"--respawn", "5"}, 1},      {{"--bot-walk", "12"}, 1},         {{"--event-ms", "x"}, -1},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so that nothing set by an earlier one carries over.
        DevPlayOptions o;
        EXPECT_EQ(parse(&o, c.args), c.result) << c.args[0] << (c.args.size() > 1 ? " " + c.args[1] : "");
    }
    // One object goes through several calls here: the script keeps the order it was written in,
    // and a fault that was not named stays off.
    DevPlayOptions o;
    ASSERT_EQ(parse(&o, {"--bot-script", "walk,die,leave"}), 1);
    EXPECT_EQ(o.bot_script, (std::vector<DevBotStep>{DEVBOT_WALK, DEVBOT_DIE, DEVBOT_LEAVE}));
    ASSERT_EQ(parse(&o, {"--bad", "257,nan"}), 1);
    EXPECT_TRUE(o.faults.records_257);
    EXPECT_TRUE(o.faults.nan_floats);
    EXPECT_FALSE(o.faults.vertical);
    ASSERT_EQ(parse(&o, {"--bots", "7"}), 1);
    EXPECT_EQ(o.bots, 7);
}

TEST_F(DevPlayTest, JoinSpawnsInTheTeamsAreaAndTellsEverybody) {
    make(DevPlayOptions{});
    devplay_client_ready(play, 3);
    join(3, 1, 2, "Zed");
    const std::vector<Sent> created = of(PACKET_CREATE_PLAYER);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].to, -1) << "to every client";
    const PacketCreatePlayer c = read<PacketCreatePlayer>(created[0]);
    EXPECT_EQ(c.player_id, 3);
    EXPECT_EQ(c.team, 1);
    EXPECT_EQ(c.weapon, 2);
    EXPECT_STREQ(c.name, "Zed");
    // The bounds are the second team's spawn area, 32 blocks square; the exact spot inside it is
    // left open.
    EXPECT_GE(c.x, 400.0f);
    EXPECT_LE(c.x, 432.0f);
    EXPECT_GE(c.y, 240.0f);
    EXPECT_LE(c.y, 272.0f);
    EXPECT_FLOAT_EQ(c.z, REST_Z);
    // A second join while in the game, and joins of teams or weapons that are none, are refused.
    join(3, 0, 0, "Again");
    // Made ready first, so that the refusals come from team 7 and weapon 3 and not from a client
    // who is not ready.
    devplay_client_ready(play, 4);
    join(4, 7, 0, "Odd");
    join(4, 0, 3, "Odd");
    EXPECT_EQ(of(PACKET_CREATE_PLAYER).size(), 1u);
    // A newcomer hears of him with an existing-player.
    sent.clear();
    // Being ready is enough to be told who is in the game. This goes to the newcomer alone, not to
    // everybody.
    devplay_client_ready(play, 5);
    const std::vector<Sent> existing = of(PACKET_EXISTING_PLAYER);
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(existing[0].to, 5);
    const PacketExistingPlayer e = read<PacketExistingPlayer>(existing[0]);
    EXPECT_EQ(e.player_id, 3);
    EXPECT_EQ(e.team, 1);
    EXPECT_EQ(e.red, 1);
    EXPECT_EQ(e.blue, 3);
    EXPECT_STREQ(e.name, "Zed");
}

TEST_F(DevPlayTest, ClientPacketsAreKeptAndRelayedUnderTheSendersId) {
    make(DevPlayOptions{});
    devplay_client_ready(play, 2);
    join(2, 0, 0, "Rel");
    sent.clear();
    // Sets the clock in one jump. The tick has to come before the packets, as the position report
    // is stamped with the server's time, 3.5.
    now = 3.5;
    devplay_tick(play, now);
    client_sends(2, PacketPositionData{120.0f, 250.0f, 50.0f});
    client_sends(2, PacketOrientationData{0.0f, 1.0f, 0.0f});
    client_sends(2, PacketInputData{9, 0x81}); // a wrong id in the packet
    client_sends(2, PacketSetTool{9, 1});
    client_sends(2, PacketSetColor{9, 30, 20, 10});
    client_sends(2, PACKET_CHAT_MESSAGE, {9, 0, 'h', 'i', 0});
    const DevPlayer p = devplay_player(play, 2);
    EXPECT_FLOAT_EQ(p.position[0], 120.0f);
    EXPECT_FLOAT_EQ(p.orientation[1], 1.0f);
    EXPECT_EQ(p.keys, 0x81);
    EXPECT_EQ(p.tool, 1);
    // The set-color record holds its values in the reverse of the stored order: its last value,
    // 10, is the first one kept.
    EXPECT_EQ(p.color[0], 10);
    const std::vector<DevPositionReport> reports = devplay_positions(play, 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0].position[1], 250.0f);
    EXPECT_DOUBLE_EQ(reports[0].time, 3.5);
    // The state packets leave out their sender, while chat leaves out nobody, so the sender hears
    // his own line back.
    struct Want {
        int id, except;
    } wants[] = {{PACKET_INPUT_DATA, 2}, {PACKET_SET_TOOL, 2}, {PACKET_SET_COLOR, 2}, {PACKET_CHAT_MESSAGE, -1}};
    // (Block actions are checked against the server's map before they are echoed: the building
    // tests have them.)
    for (const Want& w : wants) {
        const std::vector<Sent> s = of(w.id);
        ASSERT_EQ(s.size(), 1u) << w.id;
        EXPECT_EQ(s[0].to, -1);
        EXPECT_EQ(s[0].except, w.except) << w.id;
        // The packets claimed to be from 9. The server writes the id of the connection instead, so
        // a client can't speak for another.
        EXPECT_EQ(s[0].payload[0], 2) << "the sender's own id, packet " << w.id;
    }
    // A player not in the game relays nothing.
    devplay_client_ready(play, 6);
    // Becoming ready already brought client 6 an existing-player packet about player 2, so the
    // list is emptied before checking for silence.
    sent.clear();
    client_sends(6, PacketInputData{6, 1});
    client_sends(6, PACKET_CHAT_MESSAGE, {6, 0, 'h', 0});
    EXPECT_TRUE(sent.empty());
}

TEST_F(DevPlayTest, TeamChangeKillsAndRespawnsInTheNewTeam) {
    DevPlayOptions o;
    o.respawn_seconds = 2;
    make(o);
    devplay_client_ready(play, 1);
    join(1, 0, 0, "Tim");
    // Drops the create-player of the first join; the ones counted below can then only be the
    // respawn.
    sent.clear();
    client_sends(1, PacketChangeTeam{1, 1});
    const std::vector<Sent> kills = of(PACKET_KILL_ACTION);
    ASSERT_EQ(kills.size(), 1u);
    const PacketKillAction k = read<PacketKillAction>(kills[0]);
    EXPECT_EQ(k.victim_id, 1);
    // Nobody else is to blame for a team change, so the player is his own killer, with kill type
    // 5.
    EXPECT_EQ(k.killer_id, 1);
    EXPECT_EQ(k.kill_type, 5);
    EXPECT_EQ(k.respawn_time, 2);
    EXPECT_FALSE(devplay_player(play, 1).alive);
    // The respawn is due at 2 s. Looking 0.1 s before and after leaves room for a few steps of
    // rounding.
    run_until(1.9);
    EXPECT_TRUE(of(PACKET_CREATE_PLAYER).empty());
    run_until(2.1);
    const std::vector<Sent> created = of(PACKET_CREATE_PLAYER);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(read<PacketCreatePlayer>(created[0]).team, 1);
    EXPECT_TRUE(devplay_player(play, 1).alive);
}

TEST_F(DevPlayTest, HitsHurtAndKill) {
    DevPlayOptions o;
    o.bots = 1;
    o.bot_start_ms = 0;
    o.bot_script = {DEVBOT_JOIN, DEVBOT_WAIT};
    // Far longer than the test runs, so the bot joins and then stays in its waiting step while it
    // is shot at.
    o.bot_step_ms = 100000;
    make(o);
    devplay_client_ready(play, 1);
    devplay_client_ready(play, 2);
    join(1, 0, 0, "Shooter");
    join(2, 1, 0, "Target");
    // The bot joins only as the clock runs, so it needs a few ticks before it can be hit.
    run_until(0.1);
    ASSERT_TRUE(devplay_player(play, DEVPLAY_FIRST_BOT_ID).alive);
    sent.clear();
    // The second value is the part hit: 0 torso, 1 head, 2 arms, 3 legs. The damage adds up over
    // the hits, 50 and then 35, so the arms hit finishes a bot already 85 down.
    client_sends(1, PacketHit{uint8_t(DEVPLAY_FIRST_BOT_ID), 0}); // torso, 50
    EXPECT_TRUE(devplay_player(play, DEVPLAY_FIRST_BOT_ID).alive);
    EXPECT_TRUE(of(PACKET_SET_HP).empty()) << "a bot has no client to tell";
    client_sends(1, PacketHit{uint8_t(DEVPLAY_FIRST_BOT_ID), 3}); // legs, 35 more
    client_sends(1, PacketHit{uint8_t(DEVPLAY_FIRST_BOT_ID), 2}); // arms: down
    EXPECT_FALSE(devplay_player(play, DEVPLAY_FIRST_BOT_ID).alive);
    ASSERT_EQ(of(PACKET_KILL_ACTION).size(), 1u);
    EXPECT_EQ(read<PacketKillAction>(of(PACKET_KILL_ACTION)[0]).killer_id, 1);
    EXPECT_EQ(devplay_player(play, 1).kills, 1);
    // A client hit in the head: told its health and where from, and killed with a headshot.
    client_sends(1, PacketHit{2, 1});
    const std::vector<Sent> hp = of(PACKET_SET_HP);
    ASSERT_EQ(hp.size(), 1u);
    EXPECT_EQ(hp[0].to, 2);
    const PacketSetHP h = read<PacketSetHP>(hp[0]);
    EXPECT_EQ(h.health, 0);
    EXPECT_EQ(h.type, 1);
    // The position sent with the health is the shooter's, which tells the victim where the shot
    // came from.
    EXPECT_FLOAT_EQ(h.x, devplay_player(play, 1).position[0]);
    // Index 1, because the bot's kill is still in the list before this one.
    EXPECT_EQ(read<PacketKillAction>(of(PACKET_KILL_ACTION)[1]).kill_type, 1);
}

TEST_F(DevPlayTest, WorldUpdatesInBothFormsTenTimesASecond) {
    for (int form : {24, 25}) {
        SCOPED_TRACE(form);
        DevPlayOptions o;
        o.world_record_size = form;
        make(o);
        now = 0.0;
        devplay_client_ready(play, 0);
        devplay_client_ready(play, 4);
        join(4, 0, 0, "Four");
        // Where a body rests on this map: the server's physics keeps him there between reports.
        client_sends(4, PacketPositionData{1.0f, 2.0f, REST_Z});
        sent.clear();
        run_until(2.0);
        const std::vector<Sent> updates = of(PACKET_WORLD_UPDATE);
        EXPECT_GE(updates.size(), 19u);
        EXPECT_LE(updates.size(), 21u);
        const Bytes& u = updates.back().payload;
        if (form == 24) {
            ASSERT_EQ(u.size(), 5u * 24u) << "players 0 to 4 by position, 0 to 3 empty";
            PacketWorldUpdateRecord r;
            ASSERT_TRUE(read_PacketWorldUpdateRecord(u.data() + 4 * 24, 24, &r));
            EXPECT_FLOAT_EQ(r.x, 1.0f);
            EXPECT_FLOAT_EQ(r.z, REST_Z);
            ASSERT_TRUE(read_PacketWorldUpdateRecord(u.data(), 24, &r));
            EXPECT_FLOAT_EQ(r.x, 0.0f);
        } else {
            ASSERT_EQ(u.size(), 25u) << "only the player in the game, with his id";
            EXPECT_EQ(u[0], 4);
        }
        devgame_destroy(game);
        game = nullptr;
        play = nullptr;
    }
}

// The scheduled restock fills the server's count of the client's blocks as it tells the client to
// fill his own: the blocks he builds next are not refused.
TEST_F(DevPlayTest, TheScheduledRestockRefillsTheBlocksTheServerCounts) {
    DevPlayOptions o;
    o.events = {DEVEVENT_RESTOCK};
    o.event_ms = 1000;
    make(o);
    devplay_client_ready(play, 2);
    join(2, 0, 0, "Builder");
    const DevPlayer p = devplay_player(play, 2);
    // The column next to the player, so that he does not build into himself.
    const int x = int(p.position[0]) + 1, y = int(p.position[1]);
    // Builds upwards from z 61, which rests on the solid layer 62, then 60 and 59; each block
    // touches the one before. Three blocks from 50 leave 47.
    for (int z = SURFACE - 1; z >= SURFACE - 3; z--)
        devplay_block_action(play, 2, 0, x, y, z);
    ASSERT_EQ(devplay_blocks(play, 2), 47);
    ASSERT_EQ(devplay_edits_refused(play), 0);
    sent.clear();
    // With an event every second, this passes the first one and stops before a second.
    run_until(1.5);
    EXPECT_FALSE(of(PACKET_RESTOCK).empty());
    EXPECT_EQ(devplay_blocks(play, 2), 50);
}

TEST_F(DevPlayTest, FaultyModes) {
    DevPlayOptions o;
    o.bots = 2;
    o.bot_start_ms = 0;
    o.faults.nan_floats = true;
    o.faults.records_257 = true;
    o.faults.unknown_ids = true;
    o.faults.vertical = true;
    make(o);
    devplay_client_ready(play, 0);
    join(0, 0, 0, "Me");
    run_until(1.5);
    // Records of 24 bytes past the last player.
    const std::vector<Sent> updates = of(PACKET_WORLD_UPDATE);
    ASSERT_FALSE(updates.empty());
    // 257 * 24 = 6168 bytes, one record more than the 256 ids a byte can hold.
    EXPECT_EQ(updates.back().payload.size(), 257u * 24u);
    PacketWorldUpdateRecord bot{};
    // Records go by player id here, so the bot's one starts at its id times 24. Its position is
    // not a number and its orientation is infinite.
    ASSERT_TRUE(read_PacketWorldUpdateRecord(updates.back().payload.data() + DEVPLAY_FIRST_BOT_ID * 24, 24, &bot));
    EXPECT_TRUE(std::isnan(bot.x));
    EXPECT_TRUE(std::isinf(bot.ox));
    // The player joining heard a burst of floats that are none.
    bool nan_position = false, nan_spawn = false;
    for (const Sent& s : of(PACKET_POSITION_DATA))
        nan_position |= s.to == 0 && std::isnan(read<PacketPositionData>(s).x);
    for (const Sent& s : of(PACKET_CREATE_PLAYER))
        nan_spawn |= std::isnan(read<PacketCreatePlayer>(s).x);
    EXPECT_TRUE(nan_position);
    EXPECT_TRUE(nan_spawn);
    // Events for players nobody is, and a kill type beyond the table.
    bool ghost_input = false, odd_kill = false;
    // The faults come mixed with ordinary packets, so one match anywhere in the list is enough.
    for (const Sent& s : of(PACKET_INPUT_DATA))
        ghost_input |= read<PacketInputData>(s).player_id == 200;
    for (const Sent& s : of(PACKET_KILL_ACTION))
        odd_kill |= read<PacketKillAction>(s).kill_type == 9;
    EXPECT_TRUE(ghost_input);
    EXPECT_TRUE(odd_kill);
    // Bots looking straight up or down: no horizontal direction.
    const DevPlayer b = devplay_player(play, DEVPLAY_FIRST_BOT_ID);
    EXPECT_FLOAT_EQ(b.orientation[0], 0.0f);
    EXPECT_FLOAT_EQ(b.orientation[1], 0.0f);
    // Either sign will do, as a bot may look up or down.
    EXPECT_FLOAT_EQ(std::fabs(b.orientation[2]), 1.0f);
}

TEST_F(DevPlayTest, BotJumpRisesAndFallsAsThePredictionHasIt) {
    DevPlayOptions o;
    o.bots = 1;
    o.bot_start_ms = 0;
    o.bot_script = {DEVBOT_JOIN, DEVBOT_JUMP, DEVBOT_WAIT};
    o.bot_step_ms = 500;
    make(o);
    devplay_client_ready(play, 0);
    // Starts far below the ground, since the highest point is the smallest z.
    float highest = 1e9f;
    bool jump_key = false;
    run_until(2.0, [&] { highest = std::min(highest, devplay_player(play, DEVPLAY_FIRST_BOT_ID).position[2]); });
    for (const Sent& s : of(PACKET_INPUT_DATA))
        jump_key |= (read<PacketInputData>(s).keys & 0x10) != 0;
    EXPECT_TRUE(jump_key);
    // By hand: vz starts at -0.36 blocks per 1/32 s; each 60th vz = (vz + dt) / (dt + 1) and
    // z += vz * 32 * dt, until vz turns positive; the top is where it does.
    const float dt = float(1.0 / 60.0);
    // The first step gives vz = (-0.36 + 0.01667) / 1.01667 = -0.3377, which lifts z by 0.18 from
    // 59.745 to about 59.565.
    float z = REST_Z, vz = -0.36f, top = REST_Z;
    // Runs well past the top. This sum knows no ground and goes on falling, which does no harm
    // because top keeps only the smallest z.
    for (int i = 0; i < 200; i++) {
        vz = (vz + dt) / (dt + 1.0f);
        z += vz * 32.0f * dt;
        top = std::min(top, z);
    }
    EXPECT_FLOAT_EQ(highest, top);
    // Guards against both sides agreeing on a jump that never left the ground.
    EXPECT_LT(top, REST_Z - 1.5f);
    EXPECT_FLOAT_EQ(devplay_player(play, DEVPLAY_FIRST_BOT_ID).position[2], REST_Z) << "back on the ground";
}

TEST_F(DevPlayTest, BotWalksASquareBackToWhereItStarted) {
    DevPlayOptions o;
    o.bots = 1;
    o.bot_start_ms = 0;
    o.bot_script = {DEVBOT_JOIN, DEVBOT_WALK, DEVBOT_WAIT};
    o.bot_step_ms = 200;
    o.walk_blocks = 6.0f;
    make(o);
    devplay_client_ready(play, 0);
    // The bot has joined but its 200 ms step is not over, so this is its place before the walk.
    run_until(0.1);
    const DevPlayer start = devplay_player(play, DEVPLAY_FIRST_BOT_ID);
    float max_x = start.position[0], max_y = start.position[1];
    float last[2] = {start.position[0], start.position[1]};
    float fastest = 0.0f;
    bool forward = false;
    // Four legs of 6 blocks at 8 blocks a second or less take at least 3 s, so 5 s leaves time for
    // speeding up on each leg.
    run_until(5.0, [&] {
        const DevPlayer p = devplay_player(play, DEVPLAY_FIRST_BOT_ID);
        max_x = std::max(max_x, p.position[0]);
        max_y = std::max(max_y, p.position[1]);
        // Distance covered since the previous tick; the largest of these is compared with the
        // speed worked out below.
        fastest = std::max(fastest, std::hypot(p.position[0] - last[0], p.position[1] - last[1]));
        last[0] = p.position[0];
        last[1] = p.position[1];
        forward |= (p.keys & 0x01) != 0;
    });
    EXPECT_TRUE(forward);
    // Compared as equal, not as near: a leg must end at its 6 blocks and not overshoot the corner.
    EXPECT_FLOAT_EQ(max_x, start.position[0] + 6.0f);
    EXPECT_FLOAT_EQ(max_y, start.position[1] + 6.0f);
    const DevPlayer end = devplay_player(play, DEVPLAY_FIRST_BOT_ID);
    EXPECT_NEAR(end.position[0], start.position[0], 0.05f);
    EXPECT_NEAR(end.position[1], start.position[1], 0.05f);
    EXPECT_EQ(end.keys, 0) << "the walk is over";
    // Walking speed tends to a quarter block per 1/32 s (v = (v + dt) / (4 dt + 1) each step): 0.1333
    // blocks a step at most, nearly reached on a leg of 6 blocks.
    const float dt = float(1.0 / 60.0);
    float v = 0.0f, walked = 0.0f, step = 0.0f;
    // Works through one leg from a standstill. The first step has v = 0.01667 / 1.06667 = 0.015625
    // and covers 0.0083 blocks. The loop ends once another step of the same length would reach 6
    // blocks, so step holds the speed at the end of the leg.
    while (walked + step < 6.0f) {
        v = (v + dt) / (4.0f * dt + 1.0f);
        step = v * 32.0f * dt;
        walked += step;
    }
    EXPECT_LE(fastest, 0.25f * 32.0f * dt + 1e-4f);
    EXPECT_GE(fastest, step - 0.01f);
    // Checks the sum itself: the leg must be long enough to come near the limit of 0.1333, or the
    // lower bound above would prove little.
    EXPECT_GT(step, 0.12f);
}
