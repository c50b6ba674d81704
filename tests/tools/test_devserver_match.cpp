// The match server's rules applied to players in the game, clients driven by hand: what each hit
// costs and which hits count (the shooter's delay, team mates, reach, view, the tool in hand), the
// spade, grenades by distance with and without cover, falls, and the rounds of both modes (a capture
// counted, the round restarted at the limit; territories taken and a round won by holding them all).
// The expected figures come from the facts of the rules by hand, not from the code.
#include "match.h"
#include "objectives.h"
#include "rules.h"

#include "support/devplay_fixture.h"
#include "support/test_map_util.h"
#include "support/test_network_fixture.h"
#include "world/map_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace devplay_test;

namespace {

constexpr int GROUND = 62;                         // the top solid layer of the flat test map
constexpr float STAND_Z = GROUND - 2.255f;         // a standing body's position above it
constexpr float DT = float(1.0 / 60.0);
constexpr float ROW_X = 200.5f, ROW_Y = 250.5f;   // far from bases, spawns and territories

// The flat map of make_vxl with cells made solid by `edit` (wire coordinates).
Bytes map_with(const std::function<void(MapStore*)>& edit) {
    const Bytes flat = net_test::make_vxl(3);
    MapStore store{};
    map_store_create(&store, 512, 512, 64, flat.data(), flat.size());
    edit(&store);
    return test_map_to_vxl(&store);
}

// A wall across y from y0 to y1 at column x, from the ground up to (and with) layer top.
void wall(MapStore* s, int x, int y0, int y1, int top) {
    for (int y = y0; y <= y1; y++)
        for (int z = top; z < GROUND; z++)
            map_store_set_block(s, x, y, z, 0x808080);
}

class DevMatchTest : public DevPlayFixture {
protected:
    void start(int mode = 0, int capture_limit = 10, const Bytes& map = net_test::make_vxl(3)) {
        DevPlayOptions o;
        o.match = true;
        o.capture_limit = capture_limit;
        make(o, map, mode);
        run_until(now + DT);
    }

    DevMatch* match() { return game->match; }
    const DevObjectives& objectives() { return devmatch_objectives(match()); }

    void stand(int id, float x, float y, float z = STAND_Z) { client_sends(id, PacketPositionData{x, y, z}); }

    // The shooter's view from his eyes to the victim's chest.
    void face(int shooter, int victim) {
        const DevPlayer s = devplay_player(play, shooter), v = devplay_player(play, victim);
        float d[3] = {v.position[0] - s.position[0], v.position[1] - s.position[1], v.position[2] + 0.6f - (s.position[2] - 0.1f)};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        client_sends(shooter, PacketOrientationData{d[0] / l, d[1] / l, d[2] / l});
    }

    // Shooter and victim in place, a few blocks apart, the shooter looking at him with a tool in hand.
    void duel(int shooter, int victim, float apart = 6.0f, int tool = 2) {
        stand(shooter, ROW_X, ROW_Y);
        stand(victim, ROW_X + apart, ROW_Y);
        client_sends(shooter, PacketSetTool{uint8_t(shooter), uint8_t(tool)});
        face(shooter, victim);
    }

    void hit(int shooter, int victim, int type) { client_sends(shooter, PacketHit{uint8_t(victim), uint8_t(type)}); }
    int health(int id) { return devplay_health(play, id); }
    void heal(int id) { devplay_heal(play, id); }
    void later(double seconds) { run_until(now + seconds); }
};

} // namespace

TEST_F(DevMatchTest, EachHitCostsWhatItsWeaponDoesToThePartItHits) {
    start();
    for (int w = 0; w < 3; w++)
        join(w, 0, uint8_t(w));
    join(5, 1, 0);
    struct Case {
        int weapon, part, damage;
    } cases[] = {
        {0, 0, 49}, {0, 2, 33}, {0, 3, 33}, {1, 0, 29}, {1, 1, 75}, {1, 2, 18},
        {1, 3, 18}, {2, 0, 27}, {2, 1, 37}, {2, 2, 16}, {2, 3, 16}, {0, 4, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << ", part " << c.part);
        ASSERT_TRUE(devplay_player(play, 5).alive);
        heal(5);
        duel(c.weapon, 5, c.part == DEVRULES_HIT_SPADE ? 2.0f : 6.0f, c.part == DEVRULES_HIT_SPADE ? 0 : 2);
        sent.clear();
        hit(c.weapon, 5, c.part);
        if (c.damage >= 100) {
            EXPECT_FALSE(devplay_player(play, 5).alive);
            const std::vector<PacketKillAction> kills = records<PacketKillAction>();
            ASSERT_EQ(kills.size(), 1u);
            EXPECT_EQ(kills[0].kill_type, DEVRULES_KILL_SPADE);
            EXPECT_EQ(kills[0].respawn_time, DEVRULES_RESPAWN_SECONDS);
            continue;
        }
        EXPECT_EQ(health(5), 100 - c.damage);
        const std::vector<PacketSetHP> hp = records<PacketSetHP>();
        ASSERT_EQ(hp.size(), 1u);
        EXPECT_EQ(hp[0].health, 100 - c.damage);
        EXPECT_EQ(hp[0].type, 1) << "hurt by a player";
        EXPECT_FLOAT_EQ(hp[0].x, ROW_X) << "from where the shooter stands";
        later(1.1);
    }
}

TEST_F(DevMatchTest, AHeadshotOfTheRifleKillsWithTheHeadshotKill) {
    start();
    join(0, 0, 0);
    join(1, 1, 0);
    duel(0, 1);
    hit(0, 1, DEVRULES_HIT_HEAD);
    const std::vector<PacketKillAction> kills = records<PacketKillAction>();
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].victim_id, 1);
    EXPECT_EQ(kills[0].killer_id, 0);
    EXPECT_EQ(kills[0].kill_type, DEVRULES_KILL_HEADSHOT);
    EXPECT_EQ(devplay_player(play, 0).kills, 1);
    // The respawn comes 8 seconds later.
    later(7.9);
    EXPECT_FALSE(devplay_player(play, 1).alive);
    later(0.2);
    EXPECT_TRUE(devplay_player(play, 1).alive);
    EXPECT_EQ(health(1), 100);
}

TEST_F(DevMatchTest, HitsSoonerThanTheWeaponFiresAreRefused) {
    start();
    join(0, 0, 0); // rifle, 0.5 s
    join(1, 0, 1); // SMG, 0.1 s
    join(2, 0, 2); // shotgun, 1.0 s
    join(5, 1, 0);
    struct Case {
        int shooter;
        std::vector<double> after; // seconds after the hit before
        int health;                // left after all of them
    } cases[] = {
        {0, {0.0, 0.3}, 100 - 49},           // the second rifle bullet 0.3 s after the first
        {0, {0.0, 0.5}, 100 - 49 - 49},
        {1, {0.0, 0.05, 0.05}, 100 - 29 - 29}, // an SMG round every 0.05 s: every other one counts
        {2, {0, 0, 0}, 100 - 3 * 27},        // pellets of one shot
        {2, {0.0, 0.5}, 100 - 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shooter " << c.shooter);
        heal(5);
        duel(c.shooter, 5);
        for (double seconds : c.after) {
            later(seconds);
            hit(c.shooter, 5, DEVRULES_HIT_TORSO);
        }
        EXPECT_EQ(health(5), c.health);
        later(1.1);
    }
}

TEST_F(DevMatchTest, HitsThatCannotBeAreIgnored) {
    start();
    join(0, 0, 0);
    join(1, 0, 0);
    join(2, 1, 0);
    struct Case {
        const char* what;
        std::function<void()> setup;
        int shooter, victim, type;
    } cases[] = {
        {"a team mate", [&] { duel(0, 1); }, 0, 1, 0},
        {"looking away", [&] { duel(0, 2); client_sends(0, PacketOrientationData{-1, 0, 0}); }, 0, 2, 0},
        {"the spade from 6 blocks", [&] { duel(0, 2, 6.0f, 0); }, 0, 2, DEVRULES_HIT_SPADE},
        {"the gun with the spade in hand", [&] { duel(0, 2, 6.0f, 0); }, 0, 2, 0},
        {"the spade with the gun in hand", [&] { duel(0, 2, 2.0f, 2); }, 0, 2, DEVRULES_HIT_SPADE},
        {"farther than a bullet flies", [&] { stand(0, 100.5f, ROW_Y); stand(2, 240.5f, ROW_Y); face(0, 2); }, 0, 2, 0},
        {"a hit type nobody sends", [&] { duel(0, 2); }, 0, 2, 7},
        {"himself", [&] { duel(0, 2); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heal(1);
        heal(2);
        c.setup();
        later(1.1);
        hit(c.shooter, c.victim, c.type);
        EXPECT_EQ(health(c.victim), 100);
    }
}

TEST_F(DevMatchTest, AWallBetweenThemHidesTheTarget) {
    start(0, 10, map_with([](MapStore* s) { wall(s, int(ROW_X) + 3, int(ROW_Y) - 3, int(ROW_Y) + 3, 50); }));
    join(0, 0, 0);
    join(1, 1, 0);
    duel(0, 1);
    hit(0, 1, DEVRULES_HIT_TORSO);
    EXPECT_EQ(health(1), 100);
    // Beside the wall, in the open, the same shot counts.
    stand(1, ROW_X + 6, ROW_Y + 10);
    face(0, 1);
    later(1.1);
    hit(0, 1, DEVRULES_HIT_TORSO);
    EXPECT_EQ(health(1), 51);
}

// 4096 / d^2 at most 100, within 16 blocks on each axis with a clear line; a wall at x + 2 covers
// the second row. The thrower throws from behind a wall of his own.
TEST_F(DevMatchTest, GrenadesHurtByDistanceUnlessCovered) {
    const int x0 = int(ROW_X), y0 = int(ROW_Y), covered = y0 + 10;
    start(0, 10, map_with([&](MapStore* s) {
        wall(s, x0 - 2, y0 - 3, covered + 3, 50);
        wall(s, x0 + 2, covered - 3, covered + 3, 50);
    }));
    struct Case {
        int row;
        float distance;
        int health; // left
    } cases[] = {
        {y0, 0.0f, 0},  {y0, 1.0f, 0},  {y0, 4.0f, 0},  {y0, 16.0f, 100 - 16},
        {covered, 4.0f, 100}, {covered, 16.0f, 100},
    };
    int thrower = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", " << c.distance << " blocks");
        const int victim = 20 + thrower;
        join(thrower, 0, 0);
        join(victim, 1, 0);
        const float gx = x0 + 0.5f, gy = c.row + 0.5f;
        stand(thrower, gx - 4.0f, gy);
        stand(victim, gx + c.distance, gy);
        later(DT);
        sent.clear();
        client_sends(thrower, PacketGrenade{uint8_t(thrower), 0.0f, gx, gy, STAND_Z, 0.0f, 0.0f, 0.0f});
        ASSERT_EQ(of(PACKET_GRENADE).size(), 1u) << "relayed to the others";
        later(2 * DT);
        const bool dead = !devplay_player(play, victim).alive;
        EXPECT_EQ(dead ? 0 : health(victim), c.health);
        EXPECT_EQ(health(thrower), 100) << "behind his wall";
        // The blocks around the explosion go, never the bottom layers.
        const std::vector<PacketBlockAction> blasts = records<PacketBlockAction>();
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0].action, 3);
        EXPECT_EQ(blasts[0].x, x0);
        EXPECT_EQ(blasts[0].z, int(STAND_Z));
        thrower++;
    }
}

TEST_F(DevMatchTest, GrenadesSpareTeamMatesButNotTheThrower) {
    start();
    join(0, 0, 0);
    join(1, 0, 0);
    stand(0, ROW_X - 4.0f, ROW_Y);
    stand(1, ROW_X + 4.0f, ROW_Y);
    later(DT);
    client_sends(0, PacketGrenade{0, 0.0f, ROW_X, ROW_Y, STAND_Z, 0.0f, 0.0f, 0.0f});
    later(2 * DT);
    EXPECT_EQ(health(1), 100);
    EXPECT_FALSE(devplay_player(play, 0).alive) << "4096 / 16 for the thrower himself";
}

TEST_F(DevMatchTest, GrenadesNobodyCouldHaveThrownAreRefused) {
    start();
    join(0, 0, 0);
    stand(0, ROW_X, ROW_Y);
    later(DT);
    struct Case {
        const char* what;
        PacketGrenade g;
    } cases[] = {
        {"from far away", {0, 2.0f, ROW_X + 20, ROW_Y, STAND_Z, 0, 0, 0}},
        {"too fast", {0, 2.0f, ROW_X, ROW_Y, STAND_Z, 5, 0, 0}},
        {"a fuse of minutes", {0, 300.0f, ROW_X, ROW_Y, STAND_Z, 0, 0, 0}},
        {"no number", {0, std::nanf(""), ROW_X, ROW_Y, STAND_Z, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        sent.clear();
        client_sends(0, c.g);
        EXPECT_TRUE(of(PACKET_GRENADE).empty()) << c.what;
    }
    // Three grenades a life.
    for (int i = 0; i < 4; i++)
        client_sends(0, PacketGrenade{0, 2.9f, ROW_X, ROW_Y, STAND_Z - 1.0f, 0, 0, -1});
    EXPECT_EQ(of(PACKET_GRENADE).size(), 3u);
    EXPECT_EQ(devmatch_grenades(match(), 0), 0);
}

// The landing speed by hand: each step the fall speed becomes (v + dt) / (dt + 1) and the body's
// middle (0.9 below its position) moves by v * 32 dt; it lands in the step whose move would take its
// feet (1.35 below the middle) into the ground.
float landing_speed(float z) {
    float v = 0.0f;
    for (int i = 0; i < 10000; i++) {
        v = (v + DT) / (DT + 1.0f);
        const float middle = (z + 0.9f) + v * (32.0f * DT);
        if (middle + 1.35f >= float(GROUND))
            return v;
        z = middle - 0.9f;
    }
    return -1.0f;
}

TEST_F(DevMatchTest, FallsHurtByTheSpeedTheyLandWith) {
    start();
    for (float height : {4.0f, 9.0f, 12.0f, 20.0f, 40.0f}) {
        SCOPED_TRACE(testing::Message() << "from " << height << " blocks");
        join(0, 0, 0);
        stand(0, ROW_X, ROW_Y, STAND_Z - height);
        const float speed = landing_speed(STAND_Z - height);
        const float over = speed - 0.58f;
        const int damage = speed > 0.58f ? std::min(100, int(over * over * 4096.0f)) : 0;
        later(4.0);
        const bool dead = !devplay_player(play, 0).alive;
        EXPECT_EQ(dead ? 100 : 100 - health(0), damage) << "landing at " << speed;
        if (height == 4.0f) {
            EXPECT_EQ(damage, 0);
        }
        if (height == 40.0f) {
            EXPECT_TRUE(dead);
        }
        if (dead) {
            const std::vector<PacketKillAction> kills = records<PacketKillAction>();
            ASSERT_FALSE(kills.empty());
            EXPECT_EQ(kills.back().kill_type, DEVRULES_KILL_FALL);
            later(DEVRULES_RESPAWN_SECONDS + 1.0);
        }
        heal(0);
        devplay_player_left(play, 0);
        devplay_client_left(play, 0);
    }
}

TEST_F(DevMatchTest, ACaptureCountsAndTheLimitStartsTheNextRound) {
    start(0, 2);
    join(0, 0, 0);
    join(1, 1, 0);
    const DevObjectives& o = objectives();
    for (int capture = 1; capture <= 2; capture++) {
        SCOPED_TRACE(testing::Message() << "capture " << capture);
        sent.clear();
        stand(0, o.intel[1].at[0], o.intel[1].at[1], o.intel[1].at[2] - 2.255f);
        later(DT);
        ASSERT_EQ(records<PacketIntelPickup>().size(), 1u);
        EXPECT_EQ(o.intel[1].holder, 0);
        stand(0, o.base[0][0], o.base[0][1], o.base[0][2] - 2.255f);
        later(DT);
        const std::vector<PacketIntelCapture> captures = records<PacketIntelCapture>();
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_EQ(captures[0].player_id, 0);
        EXPECT_EQ(captures[0].winning, capture == 2);
        EXPECT_EQ(o.intel[1].holder, -1) << "the intel goes home";
    }
    // The next round: no scores, both intels home, everybody at his spawn again.
    EXPECT_EQ(devmatch_round(match()), 2);
    EXPECT_EQ(o.score[0], 0);
    EXPECT_EQ(o.score[1], 0);
    const std::vector<PacketCreatePlayer> spawns = records<PacketCreatePlayer>();
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_LT(spawns[0].x, 150.0f) << "team 0 spawns in the west";
    EXPECT_GT(spawns[1].x, 350.0f);
    EXPECT_GE(records<PacketMoveObject>().size(), 4u);
}

TEST_F(DevMatchTest, ACarrierDroppingTheIntelLeavesItWhereHeDied) {
    start();
    join(0, 0, 0);
    join(1, 1, 0);
    join(2, 1, 0);
    const DevObjectives& o = objectives();
    stand(0, o.intel[1].at[0], o.intel[1].at[1], o.intel[1].at[2] - 2.255f);
    later(DT);
    ASSERT_EQ(o.intel[1].holder, 0);
    stand(0, ROW_X + 6, ROW_Y);
    stand(1, ROW_X, ROW_Y);
    client_sends(1, PacketSetTool{1, 2});
    face(1, 0);
    sent.clear();
    hit(1, 0, DEVRULES_HIT_HEAD); // a rifle's headshot
    const std::vector<PacketIntelDrop> drops = records<PacketIntelDrop>();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].player_id, 0);
    EXPECT_FLOAT_EQ(drops[0].x, std::floor(ROW_X + 6) + 0.5f);
    EXPECT_FLOAT_EQ(drops[0].z, float(GROUND)) << "on the ground under him";
    // A team mate of the intel's team walks onto it: it goes home.
    sent.clear();
    stand(2, drops[0].x, drops[0].y, drops[0].z - 2.255f);
    later(DT);
    const std::vector<PacketMoveObject> moved = records<PacketMoveObject>();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].object_id, 1);
    EXPECT_FLOAT_EQ(moved[0].x, o.intel[1].home[0]);
}

TEST_F(DevMatchTest, TerritoriesFallToWhoeverHoldsThemAloneAndAllOfThemWinTheRound) {
    start(1);
    join(0, 0, 0);
    const DevObjectives& o = objectives();
    ASSERT_EQ(o.territory_count, DEVOBJ_TERRITORIES);
    // Team 0 holds the first two; the middle one is nobody's; team 1 holds the last two.
    for (int t = 2; t < DEVOBJ_TERRITORIES; t++) {
        SCOPED_TRACE(testing::Message() << "territory " << t);
        sent.clear();
        const float* at = o.territories[t].at;
        stand(0, at[0] + 3.0f, at[1], at[2] - 2.255f);
        later(DT);
        const std::vector<PacketProgressBar> bars = records<PacketProgressBar>();
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].territory_id, t);
        EXPECT_EQ(bars[0].team, 0);
        EXPECT_EQ(bars[0].rate, 1);
        // One player takes it in 20 seconds: 0.05 of it a second.
        later(19.5);
        EXPECT_TRUE(records<PacketTerritoryCapture>().empty());
        later(1.0);
        const std::vector<PacketTerritoryCapture> captures = records<PacketTerritoryCapture>();
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_EQ(captures[0].territory_id, t);
        EXPECT_EQ(captures[0].team, 0);
        EXPECT_EQ(captures[0].winning, t == DEVOBJ_TERRITORIES - 1);
    }
    EXPECT_EQ(devmatch_round(match()), 2);
    for (int t = 0; t < DEVOBJ_TERRITORIES; t++)
        EXPECT_EQ(o.territories[t].team, t < 2 ? 0 : t == 2 ? DEVOBJ_NEUTRAL : 1) << "back to the first owners";
}

TEST_F(DevMatchTest, TheWorldStateTellsWhereTheObjectivesStand) {
    start();
    join(0, 0, 0);
    const DevObjectives& o = objectives();
    stand(0, o.intel[1].at[0], o.intel[1].at[1], o.intel[1].at[2] - 2.255f);
    later(DT);
    PacketStateData s{};
    ASSERT_TRUE(devplay_fill_state(play, &s));
    EXPECT_EQ(s.gamemode, 0);
    EXPECT_EQ(s.ctf.capture_limit, 10);
    EXPECT_EQ(s.ctf.intels, 2) << "team 1's intel is carried";
    EXPECT_EQ(s.ctf.team_2_holder, 0);
    EXPECT_FLOAT_EQ(s.ctf.team_1_intel_z, float(GROUND)) << "on the ground";
    EXPECT_LT(s.ctf.team_1_base_x, 256.0f);
    EXPECT_GT(s.ctf.team_2_base_x, 256.0f);
}
