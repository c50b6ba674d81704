// The development server's poses and object moves, its game run in-process with the packets caught:
// bots in the pose step stand in a row 8 blocks before the first client facing him, each in the
// pose of its number, and the objects event moves the game mode's objects to a row 12 blocks
// before him, in both game modes.
#include "bots.h"
#include "devserver.h"
#include "play.h"
#include "poses.h"

#include "net/network_packets.h"
#include "support/devplay_fixture.h"
#include "support/test_network_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace devplay_test;

constexpr int SURFACE = 62; // the first solid layer of net_test::make_vxl's map
constexpr float REST_Z = SURFACE - 2.255f;
constexpr int CLIENT = 0;

class DevPoses : public DevPlayFixture {
  protected:
    void make(const DevPlayOptions& o, int gamemode = 0) {
        static const Bytes map = net_test::make_vxl(3);
        DevPlayFixture::make(o, map, gamemode);
    }

    void join_client(uint8_t team) {
        devplay_client_ready(play, CLIENT);
        PacketExistingPlayer e{};
        e.player_id = CLIENT;
        e.team = team;
        e.tool = 2;
        snprintf(e.name, sizeof e.name, "Watcher");
        client_sends(CLIENT, e);
    }

    // The last of the packets of this id about this player (its first byte), or false.
    template <typename T>
    bool last_for(int id, int player, T* out) const {
        bool found = false;
        for (const Sent& s : sent)
            if (s.id == id && !s.payload.empty() && s.payload[0] == player)
                found = packet_read(s.payload.data(), int(s.payload.size()), out);
        return found;
    }
};

DevPlayOptions posing(int bots) {
    DevPlayOptions o;
    o.bots = bots;
    o.bot_start_ms = 0;
    o.bot_script = {DEVBOT_POSE};
    o.bot_step_ms = 60000;
    return o;
}

} // namespace

TEST(DevPosesOptions, TheStepAndTheEventAreNamed) {
    std::vector<DevBotStep> steps;
    std::string error;
    ASSERT_TRUE(devbots_parse_script("join,pose,wait", &steps, &error));
    EXPECT_EQ(steps[1], DEVBOT_POSE);
    DevPlayOptions o;
    std::string a0 = "--events", a1 = "objects,intel";
    char* argv[] = {a0.data(), a1.data()};
    int i = 0;
    ASSERT_EQ(devplay_parse_option(&o, 2, argv, &i), 1);
    ASSERT_EQ(o.events.size(), 2u);
    EXPECT_EQ(o.events[0], DEVEVENT_OBJECTS);
    EXPECT_NE(std::string(devplay_usage()).find("pose"), std::string::npos);
    EXPECT_NE(std::string(devplay_usage()).find("objects"), std::string::npos);
    // The poses go round by the bots' numbers.
    EXPECT_EQ(devposes_pose_of(0), DEVPOSE_STAND);
    EXPECT_EQ(devposes_pose_of(DEVPOSE_DEAD), DEVPOSE_DEAD);
    EXPECT_EQ(devposes_pose_of(DEVPOSE_COUNT + 2), DEVPOSE_CROUCH);
}

TEST_F(DevPoses, BotsStandInARowBeforeTheClientEachInItsPose) {
    make(posing(DEVPOSE_COUNT));
    join_client(0);
    const DevPlayer watcher = devplay_player(play, CLIENT);
    ASSERT_TRUE(watcher.joined);
    // The first team looks along +x: the row is across y, 8 ahead, 1.5 apart, centred on him.
    run_until(0.3);
    // The body to be is still alive in its place, so that the world updates carry the place.
    const DevPlayer before = devplay_player(play, DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_DEAD));
    EXPECT_TRUE(before.alive);
    EXPECT_NEAR(before.position[0], watcher.position[0] + 8.0f, 1e-3f);
    bool carried = false;
    for (const Sent& s : sent)
        carried |= s.id == PACKET_WORLD_UPDATE && s.payload.size() >= 24u * (DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_DEAD) + 1);
    EXPECT_TRUE(carried);
    run_until(1.0);
    struct Want {
        DevPose pose;
        uint8_t keys, buttons, tool;
        bool alive;
    };
    const Want wants[DEVPOSE_COUNT] = {
        {DEVPOSE_STAND, 0, 0, 2, true},   {DEVPOSE_DEAD, 0, 0, 2, false},   {DEVPOSE_CROUCH, 0x20, 0, 2, true},
        {DEVPOSE_SPRINT, 0x80, 0, 2, true}, {DEVPOSE_LOOK_UP, 0, 0, 2, true}, {DEVPOSE_SPADE, 0, 1, 0, true},
        {DEVPOSE_BLOCK, 0, 0, 1, true},   {DEVPOSE_GRENADE, 0, 0, 3, true},
    };
    for (int n = 0; n < DEVPOSE_COUNT; n++) {
        SCOPED_TRACE(n);
        const int id = DEVPLAY_FIRST_BOT_ID + n;
        const DevPlayer bot = devplay_player(play, id);
        const Want& w = wants[n];
        EXPECT_EQ(devposes_pose_of(n), w.pose);
        EXPECT_NEAR(bot.position[0], watcher.position[0] + 8.0f, 1e-3f);
        EXPECT_NEAR(bot.position[1], watcher.position[1] + (float(n) - 3.5f) * 1.5f, 1e-3f);
        // On the ground; crouched 0.9 lower (wire z grows downwards).
        EXPECT_NEAR(bot.position[2], REST_Z + (w.pose == DEVPOSE_CROUCH ? 0.9f : 0.0f), 1e-3f);
        EXPECT_EQ(bot.alive, w.alive);
        // What every client heard.
        PacketInputData input{};
        ASSERT_TRUE(last_for(PACKET_INPUT_DATA, id, &input));
        EXPECT_EQ(input.keys, w.keys);
        PacketWeaponInput buttons{};
        ASSERT_TRUE(last_for(PACKET_WEAPON_INPUT, id, &buttons));
        EXPECT_EQ(buttons.buttons, w.buttons);
        PacketSetTool tool{};
        ASSERT_TRUE(last_for(PACKET_SET_TOOL, id, &tool));
        EXPECT_EQ(tool.tool, w.tool);
        if (!w.alive)
            continue;
        // Facing the watcher; the one looking up at 45 degrees (-z on the wire).
        const float up = w.pose == DEVPOSE_LOOK_UP ? 0.70710677f : 0.0f;
        EXPECT_NEAR(bot.orientation[0], up ? -0.70710677f : -1.0f, 1e-5f);
        EXPECT_NEAR(bot.orientation[1], 0.0f, 1e-5f);
        EXPECT_NEAR(bot.orientation[2], -up, 1e-5f);
    }
    // The dead one was killed, and stays a body for the longest respawn time.
    PacketKillAction kill{};
    ASSERT_TRUE(last_for(PACKET_KILL_ACTION, DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_DEAD), &kill));
    EXPECT_EQ(kill.respawn_time, 255);
    // They stay put: the world updates a second later carry the same places.
    const DevPlayer crouched = devplay_player(play, DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_CROUCH));
    run_until(2.0);
    const DevPlayer later = devplay_player(play, DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_CROUCH));
    for (int a = 0; a < 3; a++)
        EXPECT_FLOAT_EQ(later.position[a], crouched.position[a]);
}

TEST_F(DevPoses, BotsWaitForAClientAndLeaveTheirPoseWhenTheStepEnds) {
    DevPlayOptions o = posing(3);
    o.bot_script = {DEVBOT_POSE, DEVBOT_WAIT};
    o.bot_step_ms = 1000;
    make(o);
    devplay_client_ready(play, CLIENT); // the map, no join yet: the bots start but nobody watches
    run_until(2.0);
    const int crouching = DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_CROUCH);
    const DevPlayer waiting = devplay_player(play, crouching);
    ASSERT_TRUE(waiting.joined);
    EXPECT_EQ(waiting.keys, 0);
    join_client(1);
    const DevPlayer watcher = devplay_player(play, CLIENT);
    run_until(2.2);
    // The second team looks along -x: the row is 8 towards -x, and its bots look along +x.
    const DevPlayer crouched = devplay_player(play, crouching);
    EXPECT_NEAR(crouched.position[0], watcher.position[0] - 8.0f, 1e-3f);
    EXPECT_NEAR(crouched.orientation[0], 1.0f, 1e-5f);
    EXPECT_EQ(crouched.keys, 0x20);
    // The pose lasts its step (1 s) from when it was taken, not from when the step began, then the
    // keys are let go.
    run_until(2.9);
    EXPECT_EQ(devplay_player(play, crouching).keys, 0x20);
    run_until(3.2);
    EXPECT_EQ(devplay_player(play, crouching).keys, 0);
    PacketInputData input{};
    ASSERT_TRUE(last_for(PACKET_INPUT_DATA, crouching, &input));
    EXPECT_EQ(input.keys, 0);
}

// Each objects event moves the next object to a row 12 before the client, 3 apart, on the ground.
TEST_F(DevPoses, ObjectsMoveBeforeTheClientInBothModes) {
    for (int gamemode : {0, 1}) {
        SCOPED_TRACE(gamemode);
        devgame_destroy(game);
        sent.clear();
        now = 0.0;
        DevPlayOptions o;
        o.events = {DEVEVENT_OBJECTS};
        o.event_ms = 100;
        make(o, gamemode);
        // Without a client in the game nothing moves.
        run_until(0.5);
        EXPECT_TRUE(records<PacketMoveObject>().empty());
        join_client(0);
        const DevPlayer watcher = devplay_player(play, CLIENT);
        run_until(now + 2.01); // twenty events: three rounds of moves, then nothing
        const std::vector<PacketMoveObject> moves = records<PacketMoveObject>();
        ASSERT_EQ(moves.size(), 12u);
        const int objects = gamemode == 0 ? 4 : DEVPOSES_TERRITORIES;
        for (size_t k = 0; k < moves.size(); k++) {
            SCOPED_TRACE(k);
            const PacketMoveObject& m = moves[k];
            const int object = int(k) % objects;
            EXPECT_EQ(m.object_id, object);
            EXPECT_NEAR(m.x, watcher.position[0] + 12.0f, 1e-3f);
            EXPECT_NEAR(m.y, watcher.position[1] + (float(object) - float(objects - 1) / 2.0f) * 3.0f, 1e-3f);
            EXPECT_FLOAT_EQ(m.z, float(SURFACE));
            // Territories change hands round both teams and nobody (2).
            if (gamemode == 1) {
                EXPECT_EQ(m.team, (object + int(k) / objects) % 3);
            }
        }
    }
}
