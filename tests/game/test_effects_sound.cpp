// The sounds of grenades and tracers on the real sound module (OpenAL Soft's wave driver): which
// effect starts, where, and moving how fast; and the quiet cases that start none.
#include "support/test_audio.h"

#include <AL/al.h>

#include "game/effects.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "world/map.h"

using namespace audio_test;

namespace {

double held_time = 0.0;
double held_clock(void) { return held_time; }

constexpr uint32_t STONE = 0x707070;
constexpr float STEP = 0.016666668f;

struct Heard {
    ALuint buffer;
    float position[3];
    float velocity[3];
};

class EffectsSound : public SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        if (HasFatalFailure())
            return;
        map_init();
        held_time = 0.0;
        effects_set_clock(held_clock);
        particle_init();
        tracer_init();
        grenade_init();
    }
    void TearDown() override {
        effects_set_clock(nullptr);
        SoundFixture::TearDown();
    }

    // Every sound started so far (channels are freed only by sound_update, which these tests do not
    // call after the set-up).
    static std::vector<Heard> heard() {
        std::vector<Heard> out;
        for (int i = 0; i < SOUND_CHANNEL_COUNT; i++) {
            if (sound_channel_is_free(i))
                continue;
            const SoundChannel* c = sound_channel(i);
            Heard h{};
            ALint b = 0;
            alGetSourcei(c->source, AL_BUFFER, &b);
            h.buffer = ALuint(b);
            alGetSource3f(c->source, AL_POSITION, &h.position[0], &h.position[1], &h.position[2]);
            alGetSource3f(c->source, AL_VELOCITY, &h.velocity[0], &h.velocity[1], &h.velocity[2]);
            out.push_back(h);
        }
        return out;
    }

    static void fixed_step() {
        held_time += 1.0 / 60.0;
        grenades_update(STEP);
    }
};

TEST_F(EffectsSound, ExplosionIsHeardWhereTheGrenadeIsMovingAsItMoves) {
    ASSERT_TRUE(grenade_throw(0, 0.0f, {250.5f, 30.5f, 260.5f}, {0.25f, -0.5f, 0.0f}));
    fixed_step();
    const std::vector<Heard> h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].buffer, sound_explode.buffer);
    EXPECT_FLOAT_EQ(h[0].position[0], 250.5f * 0.6f);
    EXPECT_FLOAT_EQ(h[0].position[1], 30.5f * 0.6f);
    EXPECT_FLOAT_EQ(h[0].position[2], 260.5f * 0.6f);
    EXPECT_FLOAT_EQ(h[0].velocity[0], 0.25f * 0.6f);
    EXPECT_FLOAT_EQ(h[0].velocity[1], -0.5f * 0.6f);
    EXPECT_FLOAT_EQ(h[0].velocity[2], 0.0f);
}

TEST_F(EffectsSound, ExplosionBelowTheWaterLineSoundsLikeWater) {
    ASSERT_TRUE(grenade_throw(0, 0.0f, {250.5f, 0.9f, 260.5f}, {0.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(grenade_throw(0, 0.0f, {252.5f, 1.0f, 260.5f}, {0.0f, 0.0f, 0.0f}));
    fixed_step();
    const std::vector<Heard> h = heard();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].buffer, sound_waterexplode.buffer);
    EXPECT_FLOAT_EQ(h[0].position[0], 250.5f * 0.6f);
    EXPECT_EQ(h[1].buffer, sound_explode.buffer) << "y = 1 is above the water";
}

// Dropped onto a platform (see the grenade tests for the figures): bounces in steps 32 and 55 are
// heard, the quiet touches that follow are not.
TEST_F(EffectsSound, BouncesAreHeardQuietTouchesAreNot) {
    for (int x = 248; x <= 252; x++)
        for (int z = 258; z <= 262; z++)
            map_set(x, 10, z, STONE);
    ASSERT_TRUE(grenade_throw(0, 100.0f, {250.5f, 14.5f, 260.5f}, {0.0f, 0.0f, 0.0f}));
    for (int i = 0; i < 31; i++)
        fixed_step();
    EXPECT_TRUE(heard().empty());
    fixed_step();
    std::vector<Heard> h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].buffer, sound_grenadebounce.buffer);
    EXPECT_FLOAT_EQ(h[0].position[1], 10.091106f * 0.6f);
    EXPECT_FLOAT_EQ(h[0].velocity[1], 0.19200006f * 0.6f);
    for (int i = 32; i < 200; i++)
        fixed_step();
    h = heard();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].buffer, sound_grenadebounce.buffer);
}

TEST_F(EffectsSound, TracerImpactIsHeardWhereItPassedItsHit) {
    for (int y = 38; y <= 42; y++)
        for (int z = 258; z <= 262; z++)
            map_set(255, y, z, STONE);
    // Start at x = 252, the wall 3 blocks on; 1.024 blocks a sub-step: past it in the third.
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 250.0f, 40.5f, 260.5f, 8.0f, 0.0f, 0.0f));
    // A shot into the sky: nothing to hit, gone after half a second without a sound.
    ASSERT_TRUE(tracer_add(WEAPON_SMG, 250.0f, 45.0f, 260.5f, 0.0f, 8.0f, 0.0f));
    for (int i = 0; i < 3; i++) {
        held_time += 0.004;
        tracers_update(0.004f);
    }
    std::vector<Heard> h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].buffer, sound_impact.buffer);
    EXPECT_FLOAT_EQ(h[0].position[0], (252.0f + 3.0f * 8.0f * 32.0f * 0.004f) * 0.6f);
    EXPECT_FLOAT_EQ(h[0].position[1], 40.5f * 0.6f);
    held_time = 0.6;
    tracers_update(0.004f);
    EXPECT_EQ(tracers_count(), 0);
    EXPECT_EQ(heard().size(), 1u);
}

// A tracer with a hit it could not reach in half a second ends with the impact where it got to.
TEST_F(EffectsSound, TracerOutOfTimeBeforeItsHitEndsWithTheImpact) {
    for (int y = 38; y <= 42; y++)
        for (int z = 258; z <= 262; z++)
            map_set(255, y, z, STONE);
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 250.0f, 40.5f, 260.5f, 0.04f, 0.0f, 0.0f));
    for (int i = 0; i < 31; i++) {
        held_time += 1.0 / 60.0;
        tracers_update(1.0f / 60.0f);
    }
    const std::vector<Heard> h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].buffer, sound_impact.buffer);
    EXPECT_NEAR(h[0].position[0], (250.01f + 30 * 0.04f * 32.0f / 60.0f) * 0.6f, 1e-3f);
}

} // namespace
