// The development server's fights on their own, with the packets it sends caught instead of sent:
// reloads answered with the server's counts, grenades relayed to everybody but the thrower, weapon
// changes that respawn with the new weapon's rounds, the kill types of hits, and bots that shoot.
#include "bots.h"
#include "fight.h"
#include "play.h"

#include "net/network_packets.h"
#include "support/devplay_fixture.h"
#include "support/test_network_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace devplay_test;

constexpr int BOT = DEVPLAY_FIRST_BOT_ID;

class DevFightTest : public DevPlayFixture {
  protected:
    void make(const DevPlayOptions& o) {
        static const Bytes map = net_test::make_vxl(3);
        DevPlayFixture::make(o, map);
    }

    // A bot that joins and then waits for good.
    static DevPlayOptions with_bot() {
        DevPlayOptions o;
        o.bots = 1;
        o.bot_start_ms = 0;
        o.bot_script = {DEVBOT_JOIN, DEVBOT_WAIT};
        // 100 seconds a step outlasts the 3.3 seconds of the longest test here, so the script does
        // not disturb a duel.
        o.bot_step_ms = 100000;
        return o;
    }
};

// Takes the strings by value because argv needs writable pointers, which stay valid until the call
// returns. There is no program name in front: index 0 is the option itself and its value, if it
// has one, follows at 1.
int parse(DevPlayOptions* o, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    int i = 0;
    return devplay_parse_option(o, int(argv.size()), argv.data(), &i);
}

} // namespace

TEST(DevFight, ReloadsFillFromTheServersReserve) {
    // Only the missing rounds move from reserve to magazine. Weapon 0 holds 10 with 50 in reserve:
    // reporting 3 left moves 7, giving 10 and 43. Weapon 2 holds 6 with 48: reporting 2 moves 4,
    // giving 6 and 44.
    struct Case {
        int weapon, reported;
        DevAmmo expected;
    } cases[] = {
        {0, 3, {10, 43}}, {1, 0, {30, 90}}, {2, 2, {6, 44}},
        {0, 10, {10, 50}}, // full: nothing moves
        {2, 40, {6, 48}},  // more than the magazine holds counts as full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "weapon " << c.weapon << " reported " << c.reported);
        DevFight* f = devfight_create();
        devfight_spawn(f, 4, c.weapon);
        const DevAmmo a = devfight_reload(f, 4, c.weapon, c.reported);
        EXPECT_EQ(a.magazine, c.expected.magazine);
        EXPECT_EQ(a.reserve, c.expected.reserve);
        devfight_destroy(f);
    }
    // The reserve runs out: the rifle's 50 rounds make five magazines.
    DevFight* f = devfight_create();
    devfight_spawn(f, 1, 0);
    DevAmmo a{};
    // Each call reports an empty magazine. The first five take 10 rounds each and bring the
    // reserve from 50 to 0; the last two find nothing to move, so the magazine stays at 0.
    for (int i = 0; i < 7; i++)
        a = devfight_reload(f, 1, 0, 0);
    EXPECT_EQ(a.magazine, 0);
    EXPECT_EQ(a.reserve, 0);
    devfight_spawn(f, 1, 9);
    EXPECT_EQ(devfight_ammo(f, 1).magazine, 0) << "an unknown weapon has no rounds";
    devfight_destroy(f);
}

TEST(DevFight, HitTypesDamageAndKillTypes) {
    // Indexed by hit type. Against 100 health, type 1 kills at once, types 0 and 4 need two hits,
    // and types 2 and 3 need three.
    const int damage[] = {50, 100, 35, 35, 70};
    const int kills[] = {0, 1, 0, 0, 2};
    for (int type = 0; type < 5; type++) {
        EXPECT_EQ(devfight_damage(type), damage[type]) << type;
        EXPECT_EQ(devfight_kill_type(type), kills[type]) << type;
    }
    EXPECT_EQ(devfight_damage(5), -1);
    EXPECT_EQ(devfight_damage(-1), -1);
}

TEST(DevFight, OptionsAndTheShootStep) {
    DevPlayOptions o;
    ASSERT_EQ(parse(&o, {"--shoot-back"}), 1);
    EXPECT_TRUE(o.shoot_back);
    ASSERT_EQ(parse(&o, {"--bot-script", "join,shoot,wait"}), 1);
    EXPECT_EQ(o.bot_script, (std::vector<DevBotStep>{DEVBOT_JOIN, DEVBOT_SHOOT, DEVBOT_WAIT}));
    EXPECT_NE(std::string(devplay_usage()).find("--shoot-back"), std::string::npos);
    EXPECT_NE(std::string(devplay_usage()).find("shoot (at the nearest client"), std::string::npos);
}

TEST_F(DevFightTest, AReloadIsRelayedAndAnsweredWithTheCountsAfterIt) {
    make(DevPlayOptions{});
    join(1, 0, 2);
    join(2, 1, 0);
    // Forgets what the joins sent, so the counts below cover the reload alone.
    sent.clear();
    client_sends(1, PacketWeaponReload{1, 2, 48});
    const std::vector<Sent> r = of(PACKET_WEAPON_RELOAD);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].to, -1);
    EXPECT_EQ(r[0].except, 1) << "the others hear the reload";
    EXPECT_EQ(r[1].to, 1) << "the reloader gets the counts";
    const PacketWeaponReload answer = read<PacketWeaponReload>(r[1]);
    EXPECT_EQ(answer.player_id, 1);
    EXPECT_EQ(answer.ammo, 6);
    EXPECT_EQ(answer.reserved, 44);
    EXPECT_EQ(devplay_ammo(play, 1).reserve, 44);
}

TEST_F(DevFightTest, AGrenadeGoesToEverybodyButTheThrowerUnderHisId) {
    make(DevPlayOptions{});
    join(1, 0, 0);
    join(2, 1, 0);
    sent.clear();
    // The record claims player 9 but arrives from client 1. The relayed copy must carry 1, so a
    // client cannot throw in another's name.
    client_sends(1, PacketGrenade{9, 2.5f, 100.0f, 200.0f, 50.0f, 0.5f, 0.0f, -0.25f});
    const std::vector<Sent> g = of(PACKET_GRENADE);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].to, -1);
    EXPECT_EQ(g[0].except, 1);
    const PacketGrenade relayed = read<PacketGrenade>(g[0]);
    EXPECT_EQ(relayed.player_id, 1);
    EXPECT_EQ(relayed.fuse, 2.5f);
    EXPECT_EQ(relayed.y, 200.0f);
    EXPECT_EQ(relayed.vz, -0.25f);
}

TEST_F(DevFightTest, AWeaponChangeKillsAndRespawnsWithTheNewWeaponsRounds) {
    DevPlayOptions o;
    o.respawn_seconds = 1;
    make(o);
    join(1, 0, 0);
    sent.clear();
    client_sends(1, ChangeWeaponPacket{1, 1});
    ASSERT_EQ(of(PACKET_KILL_ACTION).size(), 1u);
    EXPECT_EQ(read<PacketKillAction>(of(PACKET_KILL_ACTION)[0]).kill_type, 6);
    // The change came at time 0 and the respawn is due after 1 second; the extra 0.1 leaves room
    // for the tick that performs it.
    run_until(1.1);
    ASSERT_EQ(of(PACKET_CREATE_PLAYER).size(), 1u);
    EXPECT_EQ(read<PacketCreatePlayer>(of(PACKET_CREATE_PLAYER)[0]).weapon, 1);
    EXPECT_EQ(devplay_ammo(play, 1).magazine, 30);
    EXPECT_EQ(devplay_ammo(play, 1).reserve, 120);
    // The same weapon again changes nothing; one that does not exist neither.
    sent.clear();
    client_sends(1, ChangeWeaponPacket{1, 1});
    client_sends(1, ChangeWeaponPacket{1, 3});
    EXPECT_TRUE(of(PACKET_KILL_ACTION).empty());
}

TEST_F(DevFightTest, HitsAreRecordedAndTheSpadeKillsWithItsType) {
    make(with_bot());
    join(1, 0, 0);
    run_until(0.1);
    ASSERT_TRUE(devplay_player(play, BOT).alive);
    sent.clear();
    // Two spade hits of 70: the first leaves 30 health, the second kills, so there is one kill
    // packet for two recorded hits.
    client_sends(1, PacketHit{uint8_t(BOT), 4});
    client_sends(1, PacketHit{uint8_t(BOT), 4});
    ASSERT_EQ(of(PACKET_KILL_ACTION).size(), 1u);
    EXPECT_EQ(read<PacketKillAction>(of(PACKET_KILL_ACTION)[0]).kill_type, 2);
    client_sends(1, PacketHit{uint8_t(BOT), 0});  // the dead are not hit
    client_sends(1, PacketHit{uint8_t(BOT), 7});  // nor by types nobody sends
    const std::vector<DevHit> hits = devplay_hits(play);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].shooter, 1);
    EXPECT_EQ(hits[0].victim, BOT);
    EXPECT_EQ(hits[0].type, 4);
}

TEST_F(DevFightTest, ABotInADuelFiresAtItsWeaponsDelayUntilItEnds) {
    make(with_bot()); // the first bot has the rifle: a shot every half second
    join(1, 1, 0);
    run_until(0.1);
    sent.clear();
    devplay_duel(play, BOT, 1, 1.2);
    EXPECT_EQ(devplay_player(play, BOT).tool, 2) << "the gun in hand";
    // The duel's 1.2 seconds end at 1.3. Had the target survived, a third shot would have come at
    // about 1.12, so two hits show that his death stopped the firing.
    run_until(1.35);
    const std::vector<DevHit> hits = devplay_hits(play);
    // Shots at 0.1 + 1/60, then 0.5 s later, which kills: a dead target ends the duel.
    ASSERT_EQ(hits.size(), 2u);
    for (const DevHit& h : hits) {
        EXPECT_EQ(h.shooter, BOT);
        EXPECT_EQ(h.victim, 1);
        EXPECT_EQ(h.type, 0);
    }
    // Shots fall on ticks, so the gap may be off by one tick.
    EXPECT_NEAR(hits[1].time - hits[0].time, 0.5, 1.0 / 60.0 + 1e-9);
    // The client heard its health fall and the bot's trigger go down and up.
    const std::vector<Sent> hp = of(PACKET_SET_HP);
    ASSERT_EQ(hp.size(), 2u) << "the second hit killed: 100 - 50 - 50";
    EXPECT_EQ(read<PacketSetHP>(hp[0]).health, 50);
    EXPECT_FALSE(devplay_player(play, 1).alive);
    const std::vector<Sent> buttons = of(PACKET_WEAPON_INPUT);
    ASSERT_GE(buttons.size(), 2u);
    EXPECT_EQ(read<PacketWeaponInput>(buttons.front()).buttons, 1);
    EXPECT_EQ(read<PacketWeaponInput>(buttons.back()).buttons, 0);
    // It aimed at the client: its orientation points from it to him.
    const DevPlayer b = devplay_player(play, BOT), c = devplay_player(play, 1);
    const float dx = c.position[0] - b.position[0];
    // The product is positive when the bot faces the client's side along x, whichever side that
    // is.
    EXPECT_GT(b.orientation[0] * dx, 0.0f);

    // A duel that runs out before a kill lets go of the trigger too.
    run_until(2.8); // the client respawns 2 s after his death
    ASSERT_TRUE(devplay_player(play, 1).alive);
    sent.clear();
    // From 2.8 to 3.1 there is time for one shot at the rifle's half-second delay. It takes 50 of
    // the fresh 100 health, so the client lives and it is the time limit that ends the duel.
    devplay_duel(play, BOT, 1, 0.3);
    run_until(3.3);
    EXPECT_EQ(devplay_hits(play).size(), 3u);
    EXPECT_TRUE(devplay_player(play, 1).alive);
    ASSERT_FALSE(of(PACKET_WEAPON_INPUT).empty());
    EXPECT_EQ(read<PacketWeaponInput>(of(PACKET_WEAPON_INPUT).back()).buttons, 0);
}

TEST_F(DevFightTest, ShootBackTurnsAHitBotOnTheShooter) {
    DevPlayOptions o = with_bot();
    o.shoot_back = true;
    o.bot_step_ms = 2000;
    make(o);
    join(1, 1, 0);
    run_until(0.1);
    client_sends(1, PacketHit{uint8_t(BOT), 3}); // legs: not a kill
    // A tenth of a second is enough for the answering shot and too short for a second one: hits[0]
    // is the client's, hits[1] the bot's.
    run_until(0.2);
    const std::vector<DevHit> hits = devplay_hits(play);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].shooter, BOT);
    EXPECT_EQ(hits[1].victim, 1);
    // Without the option a bot takes it.
    TearDown();
    sent.clear();
    now = 0.0;
    make(with_bot());
    join(1, 1, 0);
    run_until(0.1);
    client_sends(1, PacketHit{uint8_t(BOT), 3});
    // Runs longer after the hit than the first half did, so a bot that shot back would have shown
    // up as a second hit.
    run_until(0.5);
    EXPECT_EQ(devplay_hits(play).size(), 1u);
}
