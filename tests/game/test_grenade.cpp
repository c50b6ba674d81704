// Grenades: flight and bounce in the server's frame against trajectories computed by hand from its
// rules (single-precision arithmetic in the written order, 1/60 s steps: VZ += dt, position +=
// velocity x 32 x dt, back to the old position and x 0.36 on a collision), the fuse, the slot
// table and the refusal of grenades that could never explode.
#include "support/arranged.h"
#include "support/effects_fixture.h"

#include <cmath>
#include <limits>

namespace {

// An explosion's flash and smoke cubes, after its 64 debris.
constexpr int BLAST_PARTICLES = 12 + 16;

constexpr uint32_t STONE = 0x707070;

class Grenades : public EffectsWorld {
  protected:
    // The table entry of a grenade thrown at the current time.
    const Grenade* throw_one(EffectVec3 position, EffectVec3 velocity, float fuse = 10.0f) {
        EXPECT_TRUE(grenade_throw(3, fuse, position, velocity));
        for (const Grenade& g : grenades)
            if (g.active)
                return &g;
        return nullptr;
    }
    // One fixed step of the main loop: the clock moves, then the grenades.
    void fixed_step() {
        effects_test_time += 1.0 / 60.0;
        grenades_update(EFFECTS_STEP);
    }
};

// A 5 x 5 platform at game y = 10 (server layer 53): dropped from y = 14.5 the grenade falls freely
// for 31 steps (vy = -31/60, y = 10.091106), hits the platform in step 32 and goes back up at
// 0.5166668 x 0.36; it bounces again in step 55, touches quietly from step 65 on and lies still at
// y = 10.001053 from step 75 on.
TEST_F(Grenades, DropOntoFlatGroundBouncesAndSettles) {
    fill(100, 10, 100, 104, 10, 104, STONE);
    Grenade g = {};
    g.active = 1;
    g.position = {102.5f, 14.5f, 102.5f};
    std::vector<int> results;
    std::vector<float> heights;
    std::vector<float> speeds;
    for (int i = 0; i < 200; i++) {
        results.push_back(grenade_move(&g, EFFECTS_STEP));
        heights.push_back(g.position.y);
        speeds.push_back(g.velocity.y);
        EXPECT_EQ(g.position.x, 102.5f);
        EXPECT_EQ(g.position.z, 102.5f);
        EXPECT_EQ(g.velocity.x, 0.0f);
        EXPECT_EQ(g.velocity.z, 0.0f);
    }
    EXPECT_EQ(heights[0], 14.491112f);
    EXPECT_EQ(speeds[0], -0.016666668f);
    EXPECT_EQ(heights[1], 14.473335f);
    EXPECT_EQ(heights[29], 10.366661f);
    EXPECT_EQ(heights[30], 10.091106f);
    EXPECT_EQ(speeds[30], -0.51666683f);
    // Step 32: the bounce, from where step 31 left it.
    EXPECT_EQ(results[31], GRENADE_BOUNCE);
    EXPECT_EQ(heights[31], 10.091106f);
    EXPECT_EQ(speeds[31], 0.19200006f);
    EXPECT_EQ(heights[32], 10.184616f);
    EXPECT_EQ(speeds[32], 0.1753334f);

    std::vector<int> events;
    for (int i = 0; i < 75; i++)
        if (results[i] != GRENADE_FREE)
            events.push_back((i + 1) * 10 + results[i]);
    const std::vector<int> want = {322, 552, 651, 701, 731, 751};
    EXPECT_EQ(events, want) << "step x 10 + result of every contact up to step 75";
    EXPECT_EQ(speeds[54], 0.06887998f);
    for (int i = 74; i < 200; i++) {
        EXPECT_EQ(results[i], GRENADE_TOUCH) << "step " << i + 1;
        EXPECT_EQ(heights[i], 10.001053f) << "step " << i + 1;
    }
}

// A wall at x = 110 across the flight: at 0.5 blocks per 1/32 s the grenade reaches it in step 6,
// where only x turns (the layer did not change) and everything is kept at 0.36.
TEST_F(Grenades, BounceOffAWallTurnsOnlyTheCrossedAxis) {
    fill(100, 10, 100, 110, 10, 104, STONE);
    fill(110, 11, 100, 110, 15, 104, STONE);
    Grenade g = {};
    g.active = 1;
    g.position = {108.5f, 12.5f, 102.5f};
    g.velocity = {0.5f, 0.0f, 0.0f};
    int results[8];
    EffectVec3 at[8], v[8];
    for (int i = 0; i < 8; i++) {
        results[i] = grenade_move(&g, EFFECTS_STEP);
        at[i] = g.position;
        v[i] = g.velocity;
    }
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(results[i], GRENADE_FREE) << i + 1;
    EXPECT_EQ(at[0].x, 108.76667f);
    EXPECT_EQ(at[4].x, 109.83335f);
    EXPECT_EQ(at[4].y, 12.366665f);
    EXPECT_EQ(results[5], GRENADE_BOUNCE);
    EXPECT_EQ(at[5].x, 109.83335f);
    EXPECT_EQ(at[5].y, 12.366665f);
    EXPECT_EQ(v[5].x, -0.18f);
    EXPECT_EQ(v[5].y, -0.036000002f);
    EXPECT_EQ(v[5].z, 0.0f);
    EXPECT_EQ(results[6], GRENADE_FREE);
    EXPECT_EQ(at[6].x, 109.73735f);
    EXPECT_EQ(at[6].y, 12.338577f);
    EXPECT_EQ(at[7].x, 109.64135f);
}

// Columns wrap once for the collision test only: past x = 512 the grenade is tested against the
// column at x = 0, and its own position is not wrapped.
TEST_F(Grenades, CrossingTheMapEdgeTestsTheOppositeSide) {
    Grenade g = {};
    g.active = 1;
    g.position = {511.75f, 20.5f, 300.5f};
    g.velocity = {0.5f, 0.0f, 0.0f};
    EXPECT_EQ(grenade_move(&g, EFFECTS_STEP), GRENADE_FREE);
    EXPECT_EQ(g.position.x, 512.01666f);
    EXPECT_EQ(grenade_move(&g, EFFECTS_STEP), GRENADE_FREE);
    EXPECT_EQ(g.position.x, 512.2833f);
    EXPECT_EQ(g.position.y, 20.473335f);

    // The same flight with a block at x = 0 in its layer (server layer 42 is game y = 21).
    put(0, 21, 300, STONE);
    g = {};
    g.active = 1;
    g.position = {511.75f, 20.5f, 300.5f};
    g.velocity = {0.5f, 0.0f, 0.0f};
    EXPECT_EQ(grenade_move(&g, EFFECTS_STEP), GRENADE_BOUNCE);
    EXPECT_EQ(g.position.x, 511.75f);
    EXPECT_EQ(g.velocity.x, -0.18f);
    EXPECT_EQ(g.velocity.y, -0.0060000005f);
    EXPECT_EQ(grenade_move(&g, EFFECTS_STEP), GRENADE_FREE);
    EXPECT_EQ(g.position.x, 511.654f);
}

// Lying on the platform, the grenade touches it every step without a sound and stays put.
TEST_F(Grenades, StillGrenadeTouchesQuietlyAndDoesNotMove) {
    fill(100, 10, 100, 104, 10, 104, STONE);
    ASSERT_TRUE(grenade_throw(1, 10.0f, {102.5f, 10.00390625f, 102.5f}, {0, 0, 0}));
    const Grenade* g = &grenades[0];
    for (int i = 0; i < 120; i++) {
        Grenade before = *g;
        EXPECT_EQ(grenade_move(&before, EFFECTS_STEP), GRENADE_TOUCH) << i;
        fixed_step();
        EXPECT_EQ(g->position.y, 10.00390625f) << i;
        EXPECT_EQ(g->position.x, 102.5f);
        EXPECT_EQ(g->position.z, 102.5f);
    }
    EXPECT_EQ(g->velocity.y, 0.004411765f);
}

// Thrown up and across with fuse 0.5 s: the 31st step is the first at which more than 0.5 s have
// passed, so the grenade explodes where the 30th step left it, in the air.
TEST_F(Grenades, FuseExpiringInTheAirExplodesWhereTheFlightGot) {
    srand(1);
    ASSERT_TRUE(grenade_throw(2, 0.5f, {200.5f, 40.5f, 200.5f}, {0.2f, 0.3f, 0.1f}));
    for (int i = 0; i < 30; i++)
        fixed_step();
    ASSERT_TRUE(grenades[0].active);
    EXPECT_EQ(grenades[0].position.x, 203.70023f);
    EXPECT_EQ(grenades[0].position.y, 41.166672f);
    EXPECT_EQ(grenades[0].position.z, 202.09988f);
    EXPECT_EQ(particles_count(), 0);
    fixed_step();
    EXPECT_FALSE(grenades[0].active);
    // The 64 debris cubes, then the flash and the smoke.
    ASSERT_EQ(particles_count(), 64 + BLAST_PARTICLES);
    for (int i = 0; i < 64; i++) {
        const Particle& p = particles[i];
        EXPECT_EQ(p.color, 0x505050u);
        EXPECT_EQ(p.position.x, 203.70023f);
        EXPECT_EQ(p.position.y, 41.166672f + 1.5f);
        EXPECT_EQ(p.position.z, 202.09988f);
        EXPECT_GE(p.size, 0.1f);
        EXPECT_LE(p.size, 0.5f);
        // Speed 20, the vertical part times 1.5.
        const EffectVec3& v = p.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y / 2.25f + v.z * v.z), 20.0f, 1e-4f);
        EXPECT_EQ(p.kind, PARTICLE_CUBE);
    }
    int flash = 0, smoke = 0;
    for (int i = 64; i < 64 + BLAST_PARTICLES; i++) {
        const Particle& p = particles[i];
        flash += p.kind == PARTICLE_FLASH;
        smoke += p.kind == PARTICLE_SMOKE;
        // The smoke just over the grenade, the fire's ball higher, standing on the ground.
        EXPECT_EQ(p.position.y, 41.166672f + 0.5f + (p.kind == PARTICLE_FLASH ? 0.75f : 0.0f));
    }
    EXPECT_EQ(flash, 12);
    EXPECT_EQ(smoke, 16);
}

TEST_F(Grenades, ZeroFuseExplodesInTheNextStepAtTheThrowersFeet) {
    ASSERT_TRUE(grenade_throw(0, 0.0f, {50.5f, 20.0f, 60.5f}, {0.3f, 0, 0}));
    fixed_step();
    EXPECT_EQ(grenades_count(), 0);
    ASSERT_EQ(particles_count(), 64 + BLAST_PARTICLES);
    EXPECT_EQ(particles[0].position.x, 50.5f);
    EXPECT_EQ(particles[0].position.y, 21.5f);
}

// Below y = 1 the explosion is in the water: debris in the bottom layer's colour.
TEST_F(Grenades, ExplosionInTheWaterTakesTheBottomLayersColour) {
    constexpr uint32_t WATER = 0x804020;
    put(70, 0, 80, WATER);
    ASSERT_TRUE(grenade_throw(0, 0.0f, {70.9f, 0.5f, 80.1f}, {0, 0, 0}));
    fixed_step();
    ASSERT_EQ(particles_count(), 64 + BLAST_PARTICLES);
    EXPECT_EQ(particles[0].color, WATER);
    EXPECT_EQ(particles[63].color, WATER);
    EXPECT_EQ(particles[64 + BLAST_PARTICLES - 1].kind, PARTICLE_SMOKE);
    EXPECT_NE(particles[64 + BLAST_PARTICLES - 1].color, 0x383838u) << "steam, not smoke";
}

TEST_F(Grenades, TheSevenHundredSixtyNinthIsNotSimulated) {
    for (int i = 0; i < GRENADES_MAX; i++)
        ASSERT_TRUE(grenade_throw(1, 10.0f, {10.5f + i % 100, 50.0f, 10.5f + i / 100}, {0, 0, 0})) << i;
    EXPECT_EQ(grenades_count(), GRENADES_MAX);
    EXPECT_FALSE(grenade_throw(1, 10.0f, {300.5f, 50.0f, 300.5f}, {0, 0, 0}));
    Grenade* extra = grenade_add();
    EXPECT_TRUE(extra < grenades || extra >= grenades + GRENADES_MAX);
    extra->position = {300.5f, 50.0f, 300.5f};
    extra->fuse = 0.0f;
    fixed_step();
    EXPECT_EQ(extra->position.y, 50.0f) << "the scratch record is never stepped";
    EXPECT_EQ(particles_count(), 0) << "nor does it explode";
    EXPECT_EQ(grenades_count(), GRENADES_MAX);
    // Once one slot is free again, the next grenade takes it.
    arranged(grenades[100]).active = 0;
    EXPECT_TRUE(grenade_throw(1, 10.0f, {300.5f, 50.0f, 300.5f}, {0, 0, 0}));
    EXPECT_EQ(grenades[100].position.x, 300.5f);
}

// A fuse that is not a number or infinite never runs out; such grenades would hold their slots
// for good. They are refused, each with one warning, like positions and velocities that are not
// finite.
TEST_F(Grenades, NonFiniteGrenadesAreRefused) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct Bad {
        float fuse;
        EffectVec3 position, velocity;
    };
    const Bad cases[] = {
        {nan, {10, 20, 10}, {0, 0, 0}},    {inf, {10, 20, 10}, {0, 0, 0}}, {-inf, {10, 20, 10}, {0, 0, 0}},
        {1.0f, {nan, 20, 10}, {0, 0, 0}},  {1.0f, {10, inf, 10}, {0, 0, 0}}, {1.0f, {10, 20, 10}, {0, 0, nan}},
        {1.0f, {10, 20, 10}, {-inf, 0, 0}},
    };
    start_log();
    for (const Bad& b : cases)
        EXPECT_FALSE(grenade_throw(4, b.fuse, b.position, b.velocity));
    EXPECT_EQ(grenades_count(), 0);
    EXPECT_EQ(logged("Grenade of player 4 refused").size(), std::size(cases));
    // A finite grenade after them is taken.
    EXPECT_TRUE(grenade_throw(4, 1.0f, {10, 20, 10}, {0, 0, 0}));
    EXPECT_EQ(grenades_count(), 1);
}

// Velocities far beyond anything thrown still give defined cells: the grenade bounces off the
// solid space beyond the map and stays where it was.
TEST_F(Grenades, HugeVelocitiesAreSurvived) {
    ASSERT_TRUE(grenade_throw(0, 10.0f, {100.5f, 30.0f, 100.5f}, {3e38f, -3e38f, 3e38f}));
    fixed_step();
    EXPECT_EQ(grenades[0].position.x, 100.5f);
    EXPECT_EQ(grenades[0].position.z, 100.5f);
    EXPECT_TRUE(std::isfinite(grenades[0].velocity.x));
}

} // namespace
