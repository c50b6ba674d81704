// The movement's sounds as they are heard: a jump and its landing through the real device, the local
// first-person player's own sounds at the listener, other players' footsteps placed on them and
// following them.
#include "support/test_audio.h"

#include "app/app_sound.h"
#include "game/camera.h"
#include "game/player.h"
#include "world/map.h"

#include <AL/al.h>

using namespace audio_test;

namespace {

const float DT = static_cast<float>(1.0 / 60.0);
constexpr int FLOOR_Y = 19;
constexpr int FLOOR_MIN = 230, FLOOR_MAX = 282;
constexpr float STAND_Y = 21.3f;

long ticks = 0;
double step_clock(void) { return 64.0 + static_cast<double>(ticks) / 64.0; }

class PlayerSound : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        if (HasFatalFailure())
            return;
        map_init();
        for (int x = FLOOR_MIN; x < FLOOR_MAX; x++)
            for (int z = FLOOR_MIN; z < FLOOR_MAX; z++)
                map_set(x, FLOOR_Y, z, 0x808080);
        players_reset();
        player_set_local_id(0);
        camera_set_mode(CAMERA_FIRST_PERSON);
        ticks = 0;
        player_set_clock(step_clock);
        app_sound_start();
        sound_update(&listener);
    }
    void TearDown() override {
        for (int x = FLOOR_MIN; x < FLOOR_MAX; x++)
            for (int z = FLOOR_MIN; z < FLOOR_MAX; z++)
                map_set(x, FLOOR_Y, z, MAP_COLOR_AIR);
        players_reset();
        player_set_clock(nullptr);
        SoundFixture::TearDown();
    }

    static Player& spawn(int id, float x, float z) {
        Player& p = players[id];
        p = Player{};
        player_reset(&p);
        p.connected = 1;
        p.alive = 1;
        p.position = {x, STAND_Y, z};
        p.eye = p.position;
        p.orientation = {1.0f, 0.0f, 0.0f};
        p.orientation_smooth = p.orientation;
        return p;
    }
    // Physics steps, each followed by the frame's sound update as in the main loop.
    void steps(int n) {
        for (int i = 0; i < n; i++) {
            ticks++;
            players_update(DT, 1);
            sound_update(&listener);
        }
    }
    void settle(Player& p) {
        for (int i = 0; i < 600 && (p.airborne || i < 30); i++)
            steps(1);
        ASSERT_FALSE(p.airborne);
        ASSERT_TRUE(play_out());
    }
    static ALuint buffer_of(const SoundChannel* c) {
        ALint b = 0;
        alGetSourcei(c->source, AL_BUFFER, &b);
        return ALuint(b);
    }
};

} // namespace

// The local player jumps: the jump is heard at once, then the landing, both at the listener.
TEST_F(PlayerSound, JumpAndLandingAreHeard) {
    Player& p = spawn(0, 256.5f, 256.5f);
    settle(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.jump_request = 1;
    steps(1);
    ASSERT_EQ(sound_channels_busy(), 1);
    EXPECT_EQ(buffer_of(sound_channel(0)), sound_jump.buffer);
    EXPECT_EQ(sound_channel(0)->local, 1);
    // Real time between the physics steps, so that the two sounds lie apart in the recording.
    for (int i = 0; i < 200 && p.airborne; i++) {
        steps(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    ASSERT_FALSE(p.airborne);
    ASSERT_TRUE(play_out());
    Recording r = finish();
    auto sounds = r.sounds();
    ASSERT_EQ(sounds.size(), 2u) << "the jump and the landing";
    EXPECT_NEAR(r.span_seconds(sounds[0]), 0.18, 0.03); // the jump effect's length
    EXPECT_NEAR(r.span_seconds(sounds[1]), 0.25, 0.03); // the landing's
    EXPECT_GT(double(sounds[1].begin - sounds[0].begin) / r.rate, 0.35);
}

// Another player's footsteps sound where he is and follow him; they stop when he leaves.
TEST_F(PlayerSound, OtherPlayersFootstepsFollowThem) {
    Player& p = spawn(9, 250.5f, 256.5f);
    settle(p);
    p.keys = PLAYER_KEY_FORWARD;
    int started = 0;
    for (int i = 0; i < 120 && !started; i++) {
        steps(1);
        started = sound_channels_busy();
    }
    ASSERT_EQ(started, 1);
    const SoundChannel* c = sound_channel(0);
    ALuint b = buffer_of(c);
    EXPECT_TRUE(b == sound_footstep1.buffer || b == sound_footstep2.buffer || b == sound_footstep3.buffer ||
                b == sound_footstep4.buffer);
    EXPECT_EQ(c->local, 0);
    EXPECT_EQ(c->player, 9);
    steps(3);
    float at[3] = {0, 0, 0};
    alGetSource3f(c->source, AL_POSITION, &at[0], &at[1], &at[2]);
    EXPECT_FLOAT_EQ(at[0], p.position.x * 0.6f);
    EXPECT_FLOAT_EQ(at[1], p.position.y * 0.6f);
    EXPECT_FLOAT_EQ(at[2], p.position.z * 0.6f);
    p.connected = 0;
    sound_update(&listener);
    EXPECT_EQ(sound_channels_busy(), 0);
}
