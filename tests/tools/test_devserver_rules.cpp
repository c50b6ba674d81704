// The game rules of the match server on their own, against the facts of the rules servers apply,
// worked out here by hand: damage by weapon and body part, the spade's blow, grenades by distance,
// falls by their landing speed, and how fast a weapon's hits may come.
#include "rules.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DevRules, DamageByWeaponAndBodyPart) {
    struct Case {
        int weapon, hit_type, damage;
    } cases[] = {
        // rifle
        {0, DEVRULES_HIT_TORSO, 49}, {0, DEVRULES_HIT_HEAD, 100}, {0, DEVRULES_HIT_ARMS, 33}, {0, DEVRULES_HIT_LEGS, 33},
        // SMG
        {1, DEVRULES_HIT_TORSO, 29}, {1, DEVRULES_HIT_HEAD, 75}, {1, DEVRULES_HIT_ARMS, 18}, {1, DEVRULES_HIT_LEGS, 18},
        // shotgun, a pellet
        {2, DEVRULES_HIT_TORSO, 27}, {2, DEVRULES_HIT_HEAD, 37}, {2, DEVRULES_HIT_ARMS, 16}, {2, DEVRULES_HIT_LEGS, 16},
        // the spade, whatever gun the player carries
        {0, DEVRULES_HIT_SPADE, 100}, {1, DEVRULES_HIT_SPADE, 100}, {2, DEVRULES_HIT_SPADE, 100},
        // what players do not send
        {3, DEVRULES_HIT_TORSO, -1}, {-1, DEVRULES_HIT_TORSO, -1}, {0, 5, -1}, {0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devrules_hit_damage(c.weapon, c.hit_type), c.damage) << "weapon " << c.weapon << ", hit " << c.hit_type;
    EXPECT_EQ(devrules_kill_type(DEVRULES_HIT_HEAD), DEVRULES_KILL_HEADSHOT);
    EXPECT_EQ(devrules_kill_type(DEVRULES_HIT_SPADE), DEVRULES_KILL_SPADE);
    EXPECT_EQ(devrules_kill_type(DEVRULES_HIT_LEGS), DEVRULES_KILL_WEAPON);
}

// 4096 / d^2, at most 100 (so 100 at d = 0), within 16 blocks on each axis.
TEST(DevRules, GrenadeDamageByDistance) {
    struct Case {
        float dx, dy, dz;
        int damage;
    } cases[] = {
        {0, 0, 0, 100},        // no distance: full damage
        {1, 0, 0, 100},        // 4096
        {0, -4, 0, 100},       // 256
        {8, 0, 0, 64},         // 4096 / 64
        {0, 0, 10, 40},        // 40.96
        {16, 0, 0, 16},        // 4096 / 256, the farthest
        {0, 0, -16, 16},
        {16.01f, 0, 0, 0},     // beyond on one axis
        {12, 12, 0, 14},       // 4096 / 288 = 14.2: farther than 16 in all, but within on each axis
        {12, 12, 12, 9},       // 4096 / 432 = 9.5
        {2, 2, 16.5f, 0},
        {std::nanf(""), 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devrules_grenade_damage(c.dx, c.dy, c.dz), c.damage) << c.dx << " " << c.dy << " " << c.dz;
}

// (v - 0.58)^2 * 4096 above 0.58, at most 100.
TEST(DevRules, FallDamageByLandingSpeed) {
    struct Case {
        float speed;
        int damage;
    } cases[] = {
        {0.23f, 0}, {0.24f, 0}, {0.25f, 0}, {0.57f, 0}, {0.58f, 0},
        {0.59f, 0},   // 0.41
        {0.6f, 1},    // 1.64
        {0.65f, 20},  // 20.07
        {0.7f, 58},   // 58.98
        {0.73f, 92},  // 92.16
        {0.75f, 100}, // 118.4
        {1.0f, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devrules_fall_damage(c.speed), c.damage) << c.speed;
}

// Each row: hits of one weapon at these times, and which of them count.
TEST(DevRules, HitsComeNoFasterThanTheWeaponFires) {
    struct Case {
        const char* what;
        int weapon, hit_type;
        std::vector<double> times;
        std::vector<bool> counted;
    } cases[] = {
        {"rifle at its delay", 0, 0, {0.0, 0.5, 1.0}, {true, true, true}},
        {"rifle too soon", 0, 0, {0.0, 0.3, 0.5}, {true, false, true}},
        {"rifle, a second hit of the same bullet", 0, 1, {0.0, 0.0}, {true, false}},
        {"SMG at its delay", 1, 0, {0.0, 0.1, 0.2, 0.3}, {true, true, true, true}},
        {"SMG too soon", 1, 3, {0.0, 0.05, 0.1}, {true, false, true}},
        {"shotgun, eight pellets of one shot", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {true, true, true, true, true, true, true, true, false}},
        {"shotgun, the next shot", 2, 0, {0.0, 0.6, 1.0}, {true, false, true}},
        {"spade", 0, DEVRULES_HIT_SPADE, {0.0, 0.1, 0.2, 0.2}, {true, false, true, false}},
        {"no such weapon", 4, 0, {0.0}, {false}},
    };
    for (const Case& c : cases) {
        DevShotPace pace;
        for (size_t i = 0; i < c.times.size(); i++)
            EXPECT_EQ(devrules_take_hit(&pace, c.weapon, c.hit_type, 10.0 + c.times[i]), c.counted[i]) << c.what << ", hit " << i;
    }
}
