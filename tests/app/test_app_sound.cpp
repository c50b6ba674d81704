// The sound module wired into the program: falling debris is heard where it lands, followed sounds
// find their players, and the listener is the camera.
#include "support/test_audio.h"

#include "app/app_sound.h"
#include "game/camera.h"
#include "game/player.h"
#include "world/map_physics.h"

#include <AL/al.h>

using namespace audio_test;

namespace {

// Runs the app's sound start-up on top of the base fixture, which has to be ready first. Teardown
// goes the other way round: the hooks and players are put back before the base fixture is taken
// down.
class AppSound : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the start-up would carry on regardless.
        if (HasFatalFailure())
            return;
        app_sound_start();
        ASSERT_TRUE(sound_enabled);
        sound_update(&listener);
    }
    void TearDown() override {
        // The physics hooks are global; left in place, they would still be called by debris in
        // later tests.
        map_physics_set_hooks({nullptr, nullptr, nullptr});
        for (int id : {5, 6})
            player_reset(&players[id]);
        SoundFixture::TearDown();
    }

    // The one busy channel's effect and place.
    static void playing(ALuint* buffer, float position[3], ALint* relative) {
        // A fatal failure here returns to the caller with the outputs untouched, which is why
        // callers preset them, for example relative to -1, a value that matches neither AL_TRUE
        // nor AL_FALSE.
        ASSERT_EQ(sound_channels_busy(), 1);
        const SoundChannel* c = sound_channel(0);
        ALint b = 0;
        alGetSourcei(c->source, AL_BUFFER, &b);
        *buffer = ALuint(b);
        alGetSource3f(c->source, AL_POSITION, &position[0], &position[1], &position[2]);
        alGetSourcei(c->source, AL_SOURCE_RELATIVE, relative);
    }
};

} // namespace

TEST_F(AppSound, DebrisIsHeardWhereItArrivesAndBounces) {
    ASSERT_NE(map_physics_hooks.arrived, nullptr);
    ASSERT_NE(map_physics_hooks.bounced, nullptr);
    // Both hooks share a signature, so one loop can check each against the effect it should start.
    struct Case {
        void (*hook)(const float*);
        const Sound* effect;
    } cases[] = {{map_physics_hooks.arrived, &sound_debris}, {map_physics_hooks.bounced, &sound_bounce}};
    for (const Case& c : cases) {
        const float pos[3] = {250.5f, 30.25f, 262.0f};
        c.hook(pos);
        ALuint buffer = 0;
        float at[3] = {0, 0, 0};
        ALint relative = -1;
        playing(&buffer, at, &relative);
        EXPECT_EQ(buffer, c.effect->buffer);
        // World blocks are scaled by 0.6 for OpenAL: 250.5 becomes 150.3, 30.25 becomes 18.15 and
        // 262 becomes 157.2.
        EXPECT_FLOAT_EQ(at[0], 250.5f * 0.6f);
        EXPECT_FLOAT_EQ(at[1], 30.25f * 0.6f);
        EXPECT_FLOAT_EQ(at[2], 262.0f * 0.6f);
        // Not relative means the position is a place in the world and not an offset from the
        // listener.
        EXPECT_EQ(relative, AL_FALSE);
        // The first sound must be over before the second pass, because playing() insists on
        // exactly one busy channel.
        ASSERT_TRUE(play_out());
    }
    // Debris far beyond the cut-off is not played.
    const float far_away[3] = {256.0f + 200.0f, 30.0f, 256.0f};
    map_physics_hooks.bounced(far_away);
    EXPECT_EQ(sound_channels_busy(), 0);
}

TEST_F(AppSound, FollowedSoundsReadThePlayers) {
    ASSERT_NE(sound_hooks.player_state, nullptr);
    player_reset(&players[5]);
    players[5].connected = 1;
    players[5].position = {250.0f, 33.0f, 240.0f};
    players[5].velocity = {0.5f, -0.25f, 1.0f};
    // Player 6 is reset and never connected, so he stands for a valid id with nobody behind it.
    player_reset(&players[6]);
    float p[3], v[3];
    ASSERT_TRUE(sound_hooks.player_state(5, p, v));
    // The hook reports plain block units; the 0.6 scale appears only in the source position read
    // further down.
    EXPECT_EQ(p[0], 250.0f);
    EXPECT_EQ(p[1], 33.0f);
    EXPECT_EQ(p[2], 240.0f);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], -0.25f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_FALSE(sound_hooks.player_state(6, p, v));
    EXPECT_FALSE(sound_hooks.player_state(-1, p, v));
    // -1 and PLAYERS_MAX are the ids just outside the array on either side, so the hook has to
    // check the range before it indexes.
    EXPECT_FALSE(sound_hooks.player_state(PLAYERS_MAX, p, v));

    // A footstep following player 5 moves with him at the next update, and stops when he leaves.
    sound_follow(sound_create(nullptr, 0, &sound_explode, 256.0f, 40.0f, 256.0f), 5);
    app_sound_frame();
    ALuint buffer = 0;
    float at[3] = {0, 0, 0};
    ALint relative = -1;
    playing(&buffer, at, &relative);
    // 250 * 0.6 = 150, the player's place; the spot where the sound was created would give 153.6.
    EXPECT_FLOAT_EQ(at[0], 150.0f);
    EXPECT_FLOAT_EQ(at[1], 33.0f * 0.6f);
    EXPECT_FLOAT_EQ(at[2], 144.0f);
    players[5].connected = 0;
    app_sound_frame();
    EXPECT_EQ(sound_channels_busy(), 0);
}

TEST_F(AppSound, TheListenerIsTheCamera) {
    camera_set_position(100.0f, 50.0f, 300.0f);
    camera_set_velocity(0.5f, 0.0f, -1.0f);
    camera_set_angles(1.0f, 1.2f);
    app_sound_frame();
    float p[3], v[3], o[6];
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    alGetListenerfv(AL_ORIENTATION, o);
    EXPECT_FLOAT_EQ(p[0], 60.0f);
    EXPECT_FLOAT_EQ(p[1], 30.0f);
    EXPECT_FLOAT_EQ(p[2], 180.0f);
    // Velocity takes the same scale as position: 0.5 becomes 0.3 and -1 becomes -0.6.
    EXPECT_FLOAT_EQ(v[0], 0.3f);
    EXPECT_FLOAT_EQ(v[2], -0.6f);
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    // OpenAL's orientation is six floats, the look direction and then the up vector. Neither is
    // scaled, and up stays (0, 1, 0) although the camera is tilted.
    EXPECT_FLOAT_EQ(o[0], dx);
    EXPECT_FLOAT_EQ(o[1], dy);
    EXPECT_FLOAT_EQ(o[2], dz);
    EXPECT_EQ(o[3], 0.0f);
    EXPECT_EQ(o[4], 1.0f);
    EXPECT_EQ(o[5], 0.0f);
    // The cut-off is measured from there: 120 blocks from the camera plays, 130 does not.
    EXPECT_NE(sound_create(nullptr, 0, &sound_pickup, 220.0f, 0.0f, 300.0f)->source, 0u);
    // A refused sound still returns a record, with source 0. Both sounds also lie 50 below the
    // camera, so the one that plays is 130 away in a straight line (120 across, 50 down).
    EXPECT_EQ(sound_create(nullptr, 0, &sound_pickup, 230.0f, 0.0f, 300.0f)->source, 0u);
}
