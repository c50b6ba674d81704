// Particles: the collision step against the real map, computed by hand from the rules (gravity
// unless resting or at y = 0, then x, y and z tested in turn, reversed at 0.6; 0.1^dt damping and
// a stop below 1 block per second after a contact, 0.4^dt in the air), the ring's rules, and what
// the spawning functions put into it.
#include "support/arranged.h"
#include "support/effects_fixture.h"

#include <cmath>
#include <cstdlib>

#include "world/map_physics.h"

namespace {

constexpr uint32_t STONE = 0x707070;

struct StepCase {
    const char* name;
    EffectVec3 position, velocity;
    float size;
    EffectVec3 want_position, want_velocity;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

// Block (10, 10, 10) fills [10, 11] on every axis; a wall block at (12, 11, 10).
// dt = 1/60: gravity adds -32 dt = -0.53333336 to vy, 0.1^dt = 0.9623506, 0.4^dt = 0.9848445.
const StepCase STEP_CASES[] = {
    // Free fall: vy = -0.53333336 x 0.9848445, y moves by the vy before damping times dt.
    {"falling", {10.5f, 11.3f, 10.5f}, {0, 0, 0}, 0.2f, {10.5f, 11.291111f, 10.5f}, {0, -0.52525043f, 0}},
    // Onto the floor: the cell below (10.991) is solid, so no gravity; y + dy = 10.95 is solid, so
    // vy = -6 x -0.6 = 3.6, damped to 3.6 x 0.9623506, and the particle stays at 11.05.
    {"floor", {10.5f, 11.05f, 10.5f}, {0, -6, 0}, 0.1f, {10.5f, 11.05f, 10.5f}, {0, 3.4644623f, 0}},
    // The same with slow x and fast z: both move this step; after the contact x (0.8 x 0.96 < 1)
    // stops, z keeps 2 x 0.9623506.
    {"slow_axis", {10.5f, 11.05f, 10.5f}, {0.8f, -6, 2}, 0.1f, {10.513333f, 11.05f, 10.533334f}, {0, 3.4644623f, 1.9247012f}},
    // Into the wall at x = 12: vx = -3.6 damped; gravity made vy -0.5333 this step, which the
    // contact damping brings below 1 and stops; y still moved by -0.0088889.
    {"wall", {11.9f, 11.5f, 10.5f}, {6, 0, 0}, 0.1f, {11.9f, 11.491111f, 10.5f}, {-3.4644623f, 0, 0}},
    // Lying on the block: the cell half a size below is solid, no gravity, no motion.
    {"resting", {10.5f, 11.02f, 10.5f}, {0, 0, 0}, 0.1f, {10.5f, 11.02f, 10.5f}, {0, 0, 0}},
    // Inside the block every axis is blocked: all three reverse at 0.6 and are damped.
    {"inside", {10.5f, 10.5f, 10.5f}, {2, 3, -2.5f}, 0.1f, {10.5f, 10.5f, 10.5f}, {-1.1548208f, -1.7322311f, 1.4435259f}},
};

class Particles : public EffectsWorld {};

class ParticleStep : public EffectsWorld, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ParticleStep, MatchesTheHandComputedStep) {
    put(10, 10, 10, STONE);
    put(12, 11, 10, STONE);
    const StepCase& c = GetParam();
    Particle p = {};
    p.position = c.position;
    p.velocity = c.velocity;
    p.size = c.size;
    particle_step(&p, EFFECTS_STEP);
    EXPECT_NEAR(p.position.x, c.want_position.x, 2e-6f);
    EXPECT_NEAR(p.position.y, c.want_position.y, 2e-6f);
    EXPECT_NEAR(p.position.z, c.want_position.z, 2e-6f);
    EXPECT_NEAR(p.velocity.x, c.want_velocity.x, 2e-6f);
    EXPECT_NEAR(p.velocity.y, c.want_velocity.y, 2e-6f);
    EXPECT_NEAR(p.velocity.z, c.want_velocity.z, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleStep, ::testing::ValuesIn(STEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Particles, InsideABlockComesToRestWhereItIs) {
    put(10, 10, 10, STONE);
    Particle p = {};
    p.position = {10.5f, 10.5f, 10.5f};
    p.velocity = {2, 3, -2.5f};
    p.size = 0.1f;
    // Second step: x 1.1548 x 0.6 x 0.96 and z stop below 1; y is 1.7322 x 0.6 x 0.9623506 = 1.0002.
    particle_step(&p, EFFECTS_STEP);
    particle_step(&p, EFFECTS_STEP);
    EXPECT_EQ(p.velocity.x, 0.0f);
    EXPECT_NEAR(p.velocity.y, 1.0002083f, 2e-6f);
    EXPECT_EQ(p.velocity.z, 0.0f);
    particle_step(&p, EFFECTS_STEP);
    EXPECT_EQ(p.velocity.y, 0.0f);
    for (int i = 0; i < 60; i++)
        particle_step(&p, EFFECTS_STEP);
    EXPECT_EQ(p.position.x, 10.5f);
    EXPECT_EQ(p.position.y, 10.5f);
    EXPECT_EQ(p.position.z, 10.5f);
    EXPECT_EQ(p.velocity.x, 0.0f);
    EXPECT_EQ(p.velocity.y, 0.0f);
    EXPECT_EQ(p.velocity.z, 0.0f);
}

TEST_F(Particles, RestingOnABlockStaysForAsLongAsItLives) {
    put(10, 10, 10, STONE);
    Particle p = {};
    p.position = {10.5f, 11.02f, 10.5f};
    p.size = 0.1f;
    for (int i = 0; i < 120; i++)
        particle_step(&p, EFFECTS_STEP);
    EXPECT_EQ(p.position.y, 11.02f);
    EXPECT_EQ(p.velocity.y, 0.0f);
}

// Over a hole in the bottom layer nothing is below; only a particle exactly at y = 0 stays up.
TEST_F(Particles, ExactlyAtTheBottomDoesNotFall) {
    put(20, 0, 20, MAP_COLOR_AIR);
    Particle at_zero = {};
    at_zero.position = {20.5f, 0.0f, 20.5f};
    at_zero.size = 0.1f;
    Particle above = at_zero;
    above.position.y = 0.001f;
    for (int i = 0; i < 30; i++)
        particle_step(&at_zero, EFFECTS_STEP);
    EXPECT_EQ(at_zero.position.y, 0.0f);
    EXPECT_EQ(at_zero.velocity.y, 0.0f);

    particle_step(&above, EFFECTS_STEP);
    EXPECT_NEAR(above.velocity.y, -0.52525043f, 2e-6f);
    EXPECT_NEAR(above.position.y, 0.001f - 0.0088888895f, 1e-7f);
}

// A particle that bounces on the floor keeps bouncing lower until it lies still on it.
TEST_F(Particles, DroppedOntoAFloorSettlesOnIt) {
    fill(28, 10, 28, 32, 10, 32, STONE);
    Particle p = {};
    p.position = {30.5f, 14.0f, 30.5f};
    p.velocity = {0.5f, 0, 0};
    p.size = 0.2f;
    float lowest = p.position.y;
    for (int i = 0; i < 240; i++) {
        particle_step(&p, EFFECTS_STEP);
        lowest = std::min(lowest, p.position.y);
    }
    EXPECT_GE(lowest, 11.0f) << "it never enters the floor block";
    EXPECT_LT(p.position.y, 11.2f);
    EXPECT_EQ(p.velocity.x, 0.0f) << "the slow x motion stopped at the first contact";
    EXPECT_EQ(p.velocity.y, 0.0f);
}

// Sizes, from birth: alive while size x (1 - age / 2) >= 0.01.
TEST_F(Particles, LivesUntilItHasShrunkBelowOneHundredth) {
    struct Life {
        float size, last_alive, first_dead;
    };
    for (Life l : {Life{0.25f, 1.91f, 1.93f}, Life{0.1f, 1.79f, 1.81f}, Life{0.5f, 1.95f, 1.97f}}) {
        Particle p = {};
        p.size = l.size;
        p.created = 100.0f;
        EXPECT_TRUE(particle_alive(&p, 100.0f)) << l.size;
        EXPECT_TRUE(particle_alive(&p, 100.0f + l.last_alive)) << l.size;
        EXPECT_FALSE(particle_alive(&p, 100.0f + l.first_dead)) << l.size;
    }
}

TEST_F(Particles, CreateDrawsSizeThenDirectionFromTheCGenerator) {
    srand(12345);
    int r[4];
    for (int& v : r)
        v = rand() % 32768;
    effects_test_time = 7.0;
    srand(12345);
    particle_create(0x123456, 1.0f, 2.0f, 3.0f, 20.0f, 1.5f, 1, 0.1f, 0.5f);
    ASSERT_EQ(particles_count(), 1);
    const Particle& p = particles[0];
    EXPECT_FLOAT_EQ(p.size, 0.1f + (r[0] / 32767.0f) * 0.4f);
    float d[3] = {2.0f * r[1] / 32767.0f - 1.0f, 2.0f * r[2] / 32767.0f - 1.0f, 2.0f * r[3] / 32767.0f - 1.0f};
    float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_FLOAT_EQ(p.velocity.x, d[0] / l * 20.0f);
    EXPECT_FLOAT_EQ(p.velocity.y, d[1] / l * 20.0f * 1.5f);
    EXPECT_FLOAT_EQ(p.velocity.z, d[2] / l * 20.0f);
    EXPECT_EQ(p.position.x, 1.0f);
    EXPECT_EQ(p.position.y, 2.0f);
    EXPECT_EQ(p.position.z, 3.0f);
    EXPECT_EQ(p.created, 7.0f);
    EXPECT_EQ(p.color, 0x123456u);
    EXPECT_EQ(p.kind, PARTICLE_CUBE);
}

TEST_F(Particles, SpeedIsTheSameInEveryDirection) {
    srand(99);
    particle_create(0xFF, 5, 5, 5, 2.5f, 1.0f, 200, 0.1f, 0.25f);
    ASSERT_EQ(particles_count(), 200);
    for (int i = 0; i < 200; i++) {
        const Particle& p = particles[i];
        const EffectVec3& v = p.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.5f, 1e-5f);
        EXPECT_GE(p.size, 0.1f);
        EXPECT_LE(p.size, 0.25f);
    }
}

TEST_F(Particles, FullRingDropsTheOldest) {
    particle_create(0xAAAAAA, 100, 30, 100, 1, 1, PARTICLES_MAX - 1, 0.2f, 0.2f);
    ASSERT_EQ(particles_count(), PARTICLES_MAX - 1);
    ASSERT_EQ(particles_start, 0);
    // An explosion into the full ring: the 64 oldest make room.
    particle_create(0xBBBBBB, 100, 30, 100, 20, 1.5f, 64, 0.1f, 0.5f);
    EXPECT_EQ(particles_count(), PARTICLES_MAX - 1);
    EXPECT_EQ(particles_start, 64);
    EXPECT_EQ(particles_end, 63);
    int old = 0, fresh = 0;
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX)
        (particles[i].color == 0xBBBBBB ? fresh : old)++;
    EXPECT_EQ(fresh, 64);
    EXPECT_EQ(old, PARTICLES_MAX - 1 - 64);
    // The newest sit at the end, in order.
    for (int k = 1; k <= 64; k++)
        EXPECT_EQ(particles[(particles_end - k + PARTICLES_MAX) % PARTICLES_MAX].color, 0xBBBBBBu) << k;
}

// Dead, alive, dead, alive: the start moves over the first dead one only. (Counting every dead
// particle in the walk would move it by two, past the living second one.)
TEST_F(Particles, RingStartMovesOnlyOverTheLeadingDeadParticles) {
    effects_test_time = 10.0;
    particle_create(0x0000FF, 100.5f, 40.5f, 100.5f, 0, 1, 4, 0.2f, 0.2f);
    arranged(particles[0]).created = 5.0f;
    arranged(particles[2]).created = 5.0f;
    particles_update(EFFECTS_STEP);
    EXPECT_EQ(particles_start, 1);
    EXPECT_EQ(particles_end, 4);
    EXPECT_LT(particles[1].position.y, 40.5f) << "the living particle behind the dead one is stepped";
    EXPECT_LT(particles[3].position.y, 40.5f);
    EXPECT_EQ(particles[2].position.y, 40.5f) << "a dead particle is not stepped";

    // Once the one in front has died too, the start moves over both.
    arranged(particles[1]).created = 5.0f;
    particles_update(EFFECTS_STEP);
    EXPECT_EQ(particles_start, 3);
    // And when all are gone the ring is empty.
    effects_test_time = 20.0;
    particles_update(EFFECTS_STEP);
    EXPECT_EQ(particles_start, particles_end);
    EXPECT_EQ(particles_count(), 0);
}

// A whole ring of particles in the air keeps every one of them for its lifetime.
TEST_F(Particles, ParticlesOfDifferentLifetimesAllLiveTheirTime) {
    effects_test_time = 1.0;
    // Big ones first, then small ones that die sooner; then a big one after them.
    particle_create(0x1, 200.5f, 50, 200.5f, 0, 1, 10, 0.5f, 0.5f);
    particle_create(0x2, 200.5f, 50, 200.5f, 0, 1, 10, 0.02f, 0.02f);
    particle_create(0x3, 200.5f, 50, 200.5f, 0, 1, 10, 0.5f, 0.5f);
    // After 1.5 s the small ones (0.02 x 0.25 < 0.01) are gone, the big ones (0.5 x 0.25) are not.
    for (int i = 0; i < 90; i++) {
        effects_test_time += 1.0 / 60.0;
        particles_update(EFFECTS_STEP);
    }
    EXPECT_EQ(particles_start, 0) << "the oldest particles are alive; nothing before them may go";
    int alive = 0;
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX)
        alive += particle_alive(&particles[i], effects_now());
    EXPECT_EQ(alive, 20);
}

TEST_F(Particles, CasingLeavesTheGunWhereDrawingItLeftTheEjectionPoint) {
    effects_test_time = 3.0;
    Player& p = players[5];
    p.weapon = WEAPON_SMG;
    p.casing_origin = {100.0f, 30.0f, 120.0f};
    p.casing_direction = {0.5f, 0.25f, -1.0f};
    p.orientation = {0.0f, 0.0f, 1.0f};
    particle_create_casing(&p);
    ASSERT_EQ(particles_count(), 1);
    const Particle& c = particles[0];
    EXPECT_EQ(c.kind, WEAPON_SMG);
    EXPECT_EQ(c.position.x, 100.0f);
    EXPECT_EQ(c.position.y, 30.0f);
    EXPECT_EQ(c.position.z, 120.0f);
    EXPECT_FLOAT_EQ(c.velocity.x, 1.75f);
    EXPECT_FLOAT_EQ(c.velocity.y, 0.875f);
    EXPECT_FLOAT_EQ(c.velocity.z, -3.5f);
    EXPECT_EQ(c.direction.z, 1.0f);
    EXPECT_EQ(c.size, 0.1f);
    EXPECT_EQ(c.color, 0x00FFFFu);
    EXPECT_EQ(c.created, 3.0f);

    // A weapon id the client does not know ejects nothing.
    p.weapon = 3;
    particle_create_casing(&p);
    p.weapon = 255;
    particle_create_casing(&p);
    EXPECT_EQ(particles_count(), 1);
}

// Falling debris that comes to rest throws two particles per block, of the block's colour, through
// the hook the program installs at start-up.
class ParticleDebrisThread : public EffectsWorld {};

TEST_F(ParticleDebrisThread, DebrisComingToRestBreaksIntoParticles) {
    ASSERT_TRUE(map_physics_wait_idle(20000));
    while (falling_blocks_queued() > 0)
        falling_blocks_update(0.0f);
    const MapPhysicsHooks saved = map_physics_hooks;
    map_physics_set_hooks({nullptr, nullptr, particle_create_debris});
    // A 2 x 1 x 1 bar hanging from one block, cut loose just above a floor.
    constexpr uint32_t BRICK = 0x2040C0;
    put(60, 12, 60, BRICK);
    put(61, 12, 60, BRICK);
    put(60, 13, 60, BRICK);
    fill(55, 9, 55, 66, 9, 66, STONE);
    map_set(60, 13, 60, MAP_COLOR_AIR);
    map_update_physics(60, 13, 60);
    ASSERT_TRUE(map_physics_wait_idle(20000));
    ASSERT_EQ(falling_blocks_queued(), 1);
    for (int i = 0; i < 600 && particles_count() == 0; i++)
        falling_blocks_update(EFFECTS_STEP);
    map_physics_set_hooks(saved);
    ASSERT_EQ(particles_count(), 4);
    for (int i = 0; i < 4; i++) {
        const Particle& p = particles[i];
        EXPECT_EQ(p.color, BRICK);
        EXPECT_GE(p.size, 0.25f);
        EXPECT_LE(p.size, 0.4f);
        const EffectVec3& v = p.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.5f, 1e-5f);
        EXPECT_NEAR(p.position.y, 11.0f, 1.5f);
    }
}

} // namespace

// An explosion's flash and smoke: twelve flash cubes of the fire's two yellows, larger than the smoke's,
// gone a fifth of a second later; sixteen smoke cubes that rise without weight and are gone three seconds later; in
// the water the smoke is a light steam.
TEST_F(Particles, TheBlastsFlashIsGoneAtOnceItsSmokeRisesAndLingers) {
    particle_create_blast(100.5f, 30.5f, 100.5f, false);
    ASSERT_EQ(particles_count(), 12 + 16);
    int flash = 0, smoke = 0;
    float smoke_y = 0;
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX) {
        const Particle& p = particles[i];
        if (p.kind == PARTICLE_FLASH) {
            flash++;
            EXPECT_TRUE(p.color == 0xA0F0FFu || p.color == 0x40C8FFu) << std::hex << p.color;
            EXPECT_GE(p.size, 1.2f);
            EXPECT_LE(p.size, 2.4f);
        } else {
            ASSERT_EQ(p.kind, PARTICLE_SMOKE);
            smoke++;
            EXPECT_EQ(p.color, 0x383838u);
            smoke_y += p.position.y;
        }
        EXPECT_TRUE(particle_is_cube(p.kind));
    }
    EXPECT_EQ(flash, 12);
    EXPECT_EQ(smoke, 16);
    // A fifth of a second and a step later only the smoke is left, and it has risen.
    for (int i = 0; i < 13; i++) {
        effects_test_time += EFFECTS_STEP;
        particles_update(EFFECTS_STEP);
    }
    float risen_y = 0;
    int alive = 0;
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX) {
        const Particle& p = particles[i];
        if (!particle_alive(&p, effects_now()))
            continue;
        alive++;
        EXPECT_EQ(p.kind, PARTICLE_SMOKE);
        risen_y += p.position.y;
    }
    EXPECT_EQ(alive, 16);
    EXPECT_GT(risen_y / 16, smoke_y / 16) << "the smoke rises";
    // Its drawn size shrinks over three seconds: half way at 1.5 s.
    const Particle& s = particles[(particles_end - 1 + PARTICLES_MAX) % PARTICLES_MAX];
    EXPECT_NEAR(particle_shrink(&s, s.created + 1.5f), 0.5f, 1e-6f);
    EXPECT_TRUE(particle_alive(&s, s.created + 2.9f));
    EXPECT_FALSE(particle_alive(&s, s.created + 3.0f));
    particle_init();
    particle_create_blast(100.5f, 0.5f, 100.5f, true);
    EXPECT_EQ(particles[particles_end - 1].color, 0xB8B0A8u) << "steam in the water";
}

// Smoke drifts with a strong drag and stops where it would enter a block, without weight.
TEST_F(Particles, SmokeStopsUnderABlockAndHasNoWeight) {
    put(50, 35, 50, STONE);
    Particle p = {};
    p.kind = PARTICLE_SMOKE;
    p.position = {50.5f, 34.9f, 50.5f};
    p.velocity = {0, 12, 0}; // 0.2 a step: into y = 35
    p.size = 1;
    particle_drift(&p, EFFECTS_STEP);
    EXPECT_EQ(p.position.y, 34.9f) << "into the block above: still";
    EXPECT_EQ(p.velocity.y, 0.0f);
    p.position = {60.5f, 30.5f, 60.5f};
    p.velocity = {3, 0, 0};
    particle_drift(&p, 1.0f);
    // One second: lift 1.5 then the drag of 0.5 per second; the step moves by what is left.
    EXPECT_FLOAT_EQ(p.velocity.x, 3 * 0.5f);
    EXPECT_FLOAT_EQ(p.velocity.y, 1.5f * 0.5f);
    EXPECT_FLOAT_EQ(p.position.x, 60.5f + 1.5f);
    EXPECT_FLOAT_EQ(p.position.y, 30.5f + 0.75f);
    p.kind = PARTICLE_FLASH;
    p.velocity = {0, 0, 0};
    particle_drift(&p, 1.0f);
    EXPECT_EQ(p.velocity.y, 0.0f) << "a flash does not rise";
}
