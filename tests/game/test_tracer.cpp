// Tracers: the hit computed once against the real map, the flight of 32 x direction blocks per
// second, the end at the hit point (with the impact sound) or after half a second, and the ring.
#include "support/effects_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t STONE = 0x707070;

class Tracers : public EffectsWorld {
  protected:
    void update(float dt, int times = 1) {
        for (int i = 0; i < times; i++) {
            effects_test_time += dt;
            tracers_update(dt);
        }
    }
};

TEST_F(Tracers, StartsAQuarterOfItsVelocityAheadAndFlies) {
    effects_test_time = 4.0;
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 40.0f, 100.0f, 8.0f, 0.0f, -4.0f));
    const Tracer& t = tracers[0];
    EXPECT_EQ(t.start.x, 102.0f);
    EXPECT_EQ(t.start.y, 40.0f);
    EXPECT_EQ(t.start.z, 99.0f);
    EXPECT_EQ(t.direction.x, 8.0f);
    EXPECT_EQ(t.created, 4.0f);
    EXPECT_EQ(t.weapon, WEAPON_RIFLE);
    EXPECT_EQ(t.hit.type, HIT_NONE);
    update(0.01f);
    EXPECT_FLOAT_EQ(t.position.x, 102.0f + 8.0f * 32.0f * 0.01f);
    EXPECT_FLOAT_EQ(t.position.z, 99.0f - 4.0f * 32.0f * 0.01f);
    EXPECT_TRUE(t.active);
}

TEST_F(Tracers, WithoutAHitItVanishesAfterHalfASecond) {
    ASSERT_TRUE(tracer_add(WEAPON_SMG, 256.0f, 50.0f, 256.0f, 0.0f, 8.0f, 0.0f));
    effects_test_time = 0.49;
    tracers_update(0.01f);
    EXPECT_TRUE(tracers[0].active);
    effects_test_time = 0.51;
    tracers_update(0.01f);
    EXPECT_FALSE(tracers[0].active);
    EXPECT_EQ(tracers_start, tracers_end) << "the ring is empty again";
}

// A wall three blocks ahead of the start: at 8 x 32 x 0.004 = 1.024 blocks per sub-step the third
// sub-step carries the tracer past it, and it ends there.
TEST_F(Tracers, WallThreeBlocksAwayEndsItInTheSubStepThatPassesIt) {
    fill(105, 38, 98, 105, 42, 102, STONE);
    ASSERT_TRUE(tracer_add(WEAPON_SHOTGUN, 100.0f, 40.5f, 100.5f, 8.0f, 0.0f, 0.0f));
    const Tracer& t = tracers[0];
    ASSERT_EQ(t.hit.type, HIT_BLOCK);
    EXPECT_EQ(t.hit.x, 105.0f);
    EXPECT_EQ(t.hit.y, 40.0f);
    EXPECT_EQ(t.hit.z, 100.0f);
    EXPECT_EQ(t.hit.cell_x, 104);
    EXPECT_FLOAT_EQ(t.hit.distance, 3.0f);
    update(0.004f, 2);
    EXPECT_TRUE(t.active);
    update(0.004f);
    EXPECT_FALSE(t.active);
    EXPECT_FLOAT_EQ(t.position.x, 102.0f + 3.0f * 8.0f * 32.0f * 0.004f);
}

// The hit is found once: a wall built after the shot does not stop the tracer, one removed after
// the shot still does.
TEST_F(Tracers, HitIsComputedOnceWhenAdded) {
    fill(110, 38, 98, 110, 42, 102, STONE);
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 40.5f, 100.5f, 8.0f, 0.0f, 0.0f));
    fill(106, 38, 98, 106, 42, 102, STONE);
    fill(110, 38, 98, 110, 42, 102, MAP_COLOR_AIR);
    EXPECT_FLOAT_EQ(tracers[0].hit.distance, 8.0f);
    update(0.004f, 7);
    EXPECT_TRUE(tracers[0].active) << "7.2 blocks: short of the hit point";
    update(0.004f);
    EXPECT_FALSE(tracers[0].active);
}

// A slow tracer that cannot reach its hit point ends after half a second.
TEST_F(Tracers, HitNotReachedInHalfASecondEnds) {
    fill(105, 38, 98, 105, 42, 102, STONE);
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 40.5f, 100.5f, 0.04f, 0.0f, 0.0f));
    ASSERT_EQ(tracers[0].hit.type, HIT_BLOCK);
    update(1.0f / 60.0f, 30);
    EXPECT_TRUE(tracers[0].active);
    update(1.0f / 60.0f);
    EXPECT_FALSE(tracers[0].active);
}

// Blocks farther than the range of 128 horizontally are not hits.
TEST_F(Tracers, WallBeyondTheRangeIsNoHit) {
    fill(240, 38, 98, 240, 42, 102, STONE);
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 40.5f, 100.5f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(tracers[0].hit.type, HIT_NONE);
}

TEST_F(Tracers, TheRingDropsTheOldestWhenFull) {
    for (int i = 0; i < TRACERS_MAX - 1; i++)
        ASSERT_TRUE(tracer_add(WEAPON_SMG, static_cast<float>(i), 50.0f, 10.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(tracers_count(), TRACERS_MAX - 1);
    EXPECT_EQ(tracers_start, 0);
    // The 1280th.
    ASSERT_TRUE(tracer_add(WEAPON_SMG, 5000.0f, 50.0f, 10.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(tracers_count(), TRACERS_MAX - 1);
    EXPECT_EQ(tracers_start, 1) << "the first one is gone";
    EXPECT_EQ(tracers[tracers_start].start.x, 1.0f);
    EXPECT_EQ(tracers[(tracers_end + TRACERS_MAX - 1) % TRACERS_MAX].start.x, 5000.0f);
}

TEST_F(Tracers, StartMovesPastEndedTracersOnlyAtTheFront) {
    fill(105, 38, 98, 105, 42, 102, STONE);
    // Short, long, short: the first and the third hit the wall soon, the second flies on.
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 40.5f, 100.5f, 8.0f, 0.0f, 0.0f));
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 55.5f, 100.5f, 8.0f, 0.0f, 0.0f));
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 40.5f, 100.5f, 8.0f, 0.0f, 0.0f));
    update(0.004f, 3);
    EXPECT_FALSE(tracers[0].active);
    EXPECT_TRUE(tracers[1].active);
    EXPECT_FALSE(tracers[2].active);
    EXPECT_EQ(tracers_start, 1);
    EXPECT_EQ(tracers_count(), 1);
}

// Weapon ids from the wire beyond the shotgun have no model; shots that are not numbers have no
// path. Neither adds a tracer.
TEST_F(Tracers, UnknownWeaponsAndNonFiniteShotsAddNothing) {
    const float nan = std::nanf("");
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(tracer_add(3, 1, 2, 3, 1, 0, 0));
    EXPECT_FALSE(tracer_add(-1, 1, 2, 3, 1, 0, 0));
    EXPECT_FALSE(tracer_add(WEAPON_RIFLE, nan, 2, 3, 1, 0, 0));
    EXPECT_FALSE(tracer_add(WEAPON_RIFLE, 1, 2, 3, 0, inf, 0));
    EXPECT_EQ(tracers_start, tracers_end);
}

// A shot without a direction stays where it starts and is gone after half a second.
TEST_F(Tracers, ZeroDirectionGoesNowhere) {
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 100.0f, 50.0f, 100.0f, 0.0f, 0.0f, 0.0f));
    update(0.1f, 4);
    EXPECT_TRUE(tracers[0].active);
    EXPECT_EQ(tracers[0].position.x, 100.0f);
    update(0.2f);
    EXPECT_FALSE(tracers[0].active);
}

} // namespace
