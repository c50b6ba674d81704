// The sound module on a real OpenAL device (the wave driver, whose output file is what a player
// would hear): effects are heard, fade with distance, pan with direction, follow players, obey the
// volume, and the 256 channels recycle without losing sources.
#include "support/test_audio.h"
#include "support/settings_edit.h"

#include <AL/al.h>

using namespace audio_test;

namespace {

class SoundPlayback : public SoundFixture {};

// The linear clamped model with the reference and maximum distances of an effect (both scaled by
// the same factor, which therefore cancels).
double linear_gain(double distance, double min_distance, double max_distance) {
    double d = std::clamp(distance, min_distance, max_distance);
    return 1.0 - (d - min_distance) / (max_distance - min_distance);
}

double span_rms(const Recording& r, const Recording::Span& s) {
    double l = Recording::rms(r.left, s.begin, s.end), rr = Recording::rms(r.right, s.begin, s.end);
    return std::sqrt((l * l + rr * rr) / 2.0);
}

} // namespace

TEST_F(SoundPlayback, AllFortyEffectsLoadWithTheirDistances) {
    int loaded = 0;
    for (const SoundEffectFile& e : sound_effect_files) {
        SCOPED_TRACE(e.path);
        EXPECT_NE(e.sound->buffer, 0u);
        EXPECT_TRUE(alIsBuffer(e.sound->buffer));
        EXPECT_FLOAT_EQ(e.sound->min_distance, 0.1f);
        EXPECT_FLOAT_EQ(e.sound->max_distance, e.max_distance);
        loaded += e.sound->buffer != 0;
    }
    EXPECT_EQ(loaded, SOUND_EFFECT_COUNT);
    // A few distances from the table, so that a shifted row shows.
    EXPECT_FLOAT_EQ(sound_jump.max_distance, 32.0f);
    EXPECT_FLOAT_EQ(sound_explode.max_distance, 53.0f);
    EXPECT_FLOAT_EQ(sound_grenadebounce.max_distance, 48.0f);
    EXPECT_FLOAT_EQ(sound_pickup.max_distance, 1024.0f);
    EXPECT_FLOAT_EQ(sound_semishoot.max_distance, 96.0f);
    EXPECT_FLOAT_EQ(sound_cock.max_distance, 16.0f);
    EXPECT_FLOAT_EQ(sound_death.max_distance, 24.0f);
    EXPECT_FLOAT_EQ(sound_impact.max_distance, 53.0f);
    ALint frequency = 0;
    alGetBufferi(sound_jump.buffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(frequency, 22050);
    ALint channels = 0;
    alGetBufferi(sound_jump.buffer, AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 1);
    ALint distance_model = alGetInteger(AL_DISTANCE_MODEL);
    EXPECT_EQ(distance_model, AL_LINEAR_DISTANCE_CLAMPED);
    float gain = -1.0f;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_EQ(sound_channels_busy(), 0);
}

TEST_F(SoundPlayback, NothingPlayedIsSilence) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Recording r = finish();
    EXPECT_GT(r.seconds(), 0.1);
    EXPECT_EQ(r.peak(), 0.0);
}

TEST_F(SoundPlayback, JumpIsHeardForItsLength) {
    const SoundChannel* c = sound_create(nullptr, 1, &sound_jump, 0, 0, 0);
    ASSERT_NE(c->source, 0u);
    EXPECT_EQ(c->local, 1);
    EXPECT_EQ(c->player, -1);
    EXPECT_EQ(sound_channels_busy(), 1);
    ASSERT_TRUE(play_out());
    EXPECT_EQ(sound_channels_busy(), 0);
    Recording r = finish();
    auto sounds = r.sounds();
    ASSERT_EQ(sounds.size(), 1u);
    // The generated jump lasts 0.18 s.
    EXPECT_NEAR(r.span_seconds(sounds[0]), 0.18, 0.03);
    EXPECT_GT(span_rms(r, sounds[0]), 0.02);
    // A local sound sits on the listener: both ears alike.
    EXPECT_NEAR(Recording::rms(r.left, sounds[0].begin, sounds[0].end),
                Recording::rms(r.right, sounds[0].begin, sounds[0].end), 1e-3);
}

// Straight ahead at several distances: the level follows the linear model between the effect's
// minimum and maximum distance, and nothing is heard beyond the maximum.
TEST_F(SoundPlayback, LevelFollowsTheDistanceModel) {
    Sound t = tone(0.25);
    const double distances[] = {2.0, 10.0, 20.0, 40.0};
    for (double d : distances) {
        const SoundChannel* c = sound_create(nullptr, 0, &t, listener.position[0] + float(d), listener.position[1],
                                             listener.position[2]);
        ASSERT_NE(c->source, 0u) << d;
        ASSERT_TRUE(play_out());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Recording r = finish();
    auto sounds = r.sounds();
    // The one at 40 blocks is past the tone's 32: silent.
    ASSERT_EQ(sounds.size(), 3u);
    double at2 = span_rms(r, sounds[0]), at10 = span_rms(r, sounds[1]), at20 = span_rms(r, sounds[2]);
    EXPECT_GT(at2, 0.05);
    EXPECT_LT(at10, at2);
    EXPECT_LT(at20, at10);
    const double g2 = linear_gain(2.0, 0.1, 32.0), g10 = linear_gain(10.0, 0.1, 32.0), g20 = linear_gain(20.0, 0.1, 32.0);
    EXPECT_NEAR(at10 / at2, g10 / g2, 0.02);
    EXPECT_NEAR(at20 / at2, g20 / g2, 0.02);
}

// The cut-off is horizontal and measured from the listener; a local sound plays wherever it is put.
TEST_F(SoundPlayback, HorizontalCutOffLeavesFarSoundsOut) {
    Sound far_reaching = tone(0.2, 1024.0f);
    struct Case {
        float dx, dy, dz;
        int local;
        bool played;
    } cases[] = {
        {127.0f, 0.0f, 0.0f, 0, true},   {0.0f, 0.0f, -127.5f, 0, true}, {90.0f, 0.0f, 90.0f, 0, true},
        {128.5f, 0.0f, 0.0f, 0, false},  {91.0f, 0.0f, 91.0f, 0, false}, {0.0f, 0.0f, 130.0f, 0, false},
        {130.0f, 0.0f, 0.0f, 1, true},   {0.0f, 200.0f, 0.0f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << "," << c.dz << " local " << c.local);
        SoundChannel copy{77, 9, 5};
        const SoundChannel* ch = sound_create(&copy, c.local, &far_reaching, listener.position[0] + c.dx,
                                              listener.position[1] + c.dy, listener.position[2] + c.dz);
        EXPECT_EQ(ch->source != 0, c.played);
        EXPECT_EQ(copy.source, ch->source);
        EXPECT_EQ(copy.local, ch->local);
        EXPECT_EQ(copy.player, -1);
        EXPECT_EQ(sound_channels_busy(), c.played ? 1 : 0);
        ASSERT_TRUE(play_out());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A position that is not a number is out of reach rather than somewhere.
    EXPECT_EQ(sound_create(nullptr, 0, &far_reaching, std::nanf(""), 40.0f, 256.0f)->source, 0u);
    Recording r = finish();
    EXPECT_EQ(r.sounds().size(), 5u);
}

TEST_F(SoundPlayback, VolumeScalesEverythingAndZeroIsSilent) {
    Sound t = tone(0.25);
    for (float gain : {1.0f, 0.5f, 0.0f}) {
        sound_volume(gain);
        float set = -1.0f;
        alGetListenerf(AL_GAIN, &set);
        EXPECT_FLOAT_EQ(set, gain);
        ASSERT_NE(sound_create(nullptr, 1, &t, 0, 0, 0)->source, 0u);
        ASSERT_TRUE(play_out());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Nonsense gains are silence, not an error left in OpenAL.
    sound_volume(-2.0f);
    float set = -1.0f;
    alGetListenerf(AL_GAIN, &set);
    EXPECT_EQ(set, 0.0f);
    sound_volume(std::nanf(""));
    alGetListenerf(AL_GAIN, &set);
    EXPECT_EQ(set, 0.0f);
    Recording r = finish();
    auto sounds = r.sounds();
    ASSERT_EQ(sounds.size(), 2u) << "the sound at volume 0 must not be heard";
    EXPECT_NEAR(span_rms(r, sounds[1]) / span_rms(r, sounds[0]), 0.5, 0.01);
}

TEST_F(SoundPlayback, ListenerTakesTheCameraPlaceScaled) {
    listener = SoundListener{{100.0f, 30.0f, 200.0f}, {1.0f, -2.0f, 0.5f}, {0.0f, 0.0f, -1.0f}};
    sound_update(&listener);
    float p[3], v[3], o[6];
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    alGetListenerfv(AL_ORIENTATION, o);
    EXPECT_FLOAT_EQ(p[0], 60.0f);
    EXPECT_FLOAT_EQ(p[1], 18.0f);
    EXPECT_FLOAT_EQ(p[2], 120.0f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], -1.2f);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    const float expected[6] = {0, 0, -1, 0, 1, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(o[i], expected[i]) << i;
    EXPECT_EQ(sound_listener()->position[2], 200.0f);

    // Source settings: positional ones in the world, scaled; local ones on the listener.
    const SoundChannel* pos = sound_create_moving(nullptr, 0, &sound_grenadebounce, 110.0f, 31.0f, 190.0f, 2.0f,
                                                  0.0f, -1.0f);
    ASSERT_NE(pos->source, 0u);
    float sp[3], sv[3], ref = 0, max = 0, pitch = 0, gain = 0;
    ALint relative = -1, looping = -1, buffer = 0, state = 0;
    alGetSource3f(pos->source, AL_POSITION, &sp[0], &sp[1], &sp[2]);
    alGetSource3f(pos->source, AL_VELOCITY, &sv[0], &sv[1], &sv[2]);
    alGetSourcef(pos->source, AL_REFERENCE_DISTANCE, &ref);
    alGetSourcef(pos->source, AL_MAX_DISTANCE, &max);
    alGetSourcef(pos->source, AL_PITCH, &pitch);
    alGetSourcef(pos->source, AL_GAIN, &gain);
    alGetSourcei(pos->source, AL_SOURCE_RELATIVE, &relative);
    alGetSourcei(pos->source, AL_LOOPING, &looping);
    alGetSourcei(pos->source, AL_BUFFER, &buffer);
    alGetSourcei(pos->source, AL_SOURCE_STATE, &state);
    EXPECT_FLOAT_EQ(sp[0], 66.0f);
    EXPECT_FLOAT_EQ(sp[1], 18.6f);
    EXPECT_FLOAT_EQ(sp[2], 114.0f);
    EXPECT_FLOAT_EQ(sv[0], 1.2f);
    EXPECT_FLOAT_EQ(sv[1], 0.0f);
    EXPECT_FLOAT_EQ(sv[2], -0.6f);
    EXPECT_FLOAT_EQ(ref, 0.1f * 0.6f);
    EXPECT_FLOAT_EQ(max, 48.0f * 0.6f);
    EXPECT_FLOAT_EQ(pitch, 1.0f);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_EQ(relative, AL_FALSE);
    EXPECT_EQ(looping, AL_FALSE);
    EXPECT_EQ(ALuint(buffer), sound_grenadebounce.buffer);
    EXPECT_EQ(state, AL_PLAYING);

    const SoundChannel* loc = sound_create_moving(nullptr, 1, &sound_pin, 500.0f, 1.0f, 3.0f, 5.0f, 5.0f, 5.0f);
    ASSERT_NE(loc->source, 0u);
    alGetSource3f(loc->source, AL_POSITION, &sp[0], &sp[1], &sp[2]);
    alGetSource3f(loc->source, AL_VELOCITY, &sv[0], &sv[1], &sv[2]);
    alGetSourcef(loc->source, AL_REFERENCE_DISTANCE, &ref);
    alGetSourcef(loc->source, AL_MAX_DISTANCE, &max);
    alGetSourcei(loc->source, AL_SOURCE_RELATIVE, &relative);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sp[i], 0.0f);
        EXPECT_EQ(sv[i], 0.0f);
    }
    EXPECT_EQ(ref, 0.0f);
    EXPECT_EQ(max, 2048.0f);
    EXPECT_EQ(relative, AL_TRUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

namespace {
float follow_z = 0.0f;
float follow_velocity = 0.0f;
bool follow_connected = true;
int follow_asked = -1;
bool follow_state(int id, float position[3], float velocity[3]) {
    follow_asked = id;
    position[0] = 260.0f;
    position[1] = 40.0f;
    position[2] = follow_z;
    velocity[0] = 0.0f;
    velocity[1] = 0.0f;
    velocity[2] = follow_velocity;
    return follow_connected;
}
} // namespace

// A sound following a player who walks from the listener's left to his right is heard moving across.
TEST_F(SoundPlayback, FollowedSoundPansFromLeftToRight) {
    Sound t = tone(1.2);
    follow_z = 250.0f;
    follow_velocity = 0.25f;
    follow_connected = true;
    sound_set_hooks({follow_state});
    const SoundChannel* c = sound_create(nullptr, 0, &t, 260.0f, 40.0f, follow_z);
    ASSERT_NE(c->source, 0u);
    sound_follow(c, 7);
    EXPECT_EQ(c->player, 7);
    ASSERT_TRUE(play_out(5.0, [](double seconds) { follow_z = 250.0f + 12.0f * float(std::min(seconds / 1.2, 1.0)); }));
    EXPECT_EQ(follow_asked, 7);
    Recording r = finish();
    auto sounds = r.sounds();
    ASSERT_EQ(sounds.size(), 1u);
    const size_t n = sounds[0].end - sounds[0].begin, a = sounds[0].begin, b = sounds[0].end;
    const double early_l = Recording::rms(r.left, a, a + n / 4), early_r = Recording::rms(r.right, a, a + n / 4);
    const double late_l = Recording::rms(r.left, b - n / 4, b), late_r = Recording::rms(r.right, b - n / 4, b);
    EXPECT_GT(early_l, 2.0 * early_r) << "the first quarter comes from the left";
    EXPECT_GT(late_r, 2.0 * late_l) << "the last quarter comes from the right";
}

// A sound whose player leaves stops at the next update instead of playing to its end.
TEST_F(SoundPlayback, FollowedSoundStopsWhenThePlayerLeaves) {
    Sound t = tone(1.0);
    follow_z = 256.0f;
    follow_velocity = 0.0f;
    follow_connected = true;
    sound_set_hooks({follow_state});
    const SoundChannel* local = sound_create(nullptr, 1, &t, 0, 0, 0);
    sound_follow(local, 3);
    ASSERT_TRUE(play_out(5.0, [](double seconds) { follow_connected = seconds < 0.3; }));
    Recording r = finish();
    auto sounds = r.sounds();
    ASSERT_EQ(sounds.size(), 1u);
    // Heard for about the 0.3 s the player stayed (the update runs every few milliseconds), far from
    // the tone's whole second.
    EXPECT_GT(r.span_seconds(sounds[0]), 0.25);
    EXPECT_LT(r.span_seconds(sounds[0]), 0.6);
    follow_connected = true;
}

TEST_F(SoundPlayback, FollowingTheScratchChannelChangesNothing) {
    const SoundChannel* none = sound_create(nullptr, 0, &sound_jump, 5000.0f, 0.0f, 0.0f);
    EXPECT_EQ(none->source, 0u);
    sound_follow(none, 12);
    EXPECT_EQ(none->player, -1);
    EXPECT_EQ(sound_create(nullptr, 0, nullptr, 256, 40, 256)->source, 0u);
    Sound silent{0, 0.1f, 32.0f};
    EXPECT_EQ(sound_create(nullptr, 1, &silent, 0, 0, 0)->source, 0u);
    EXPECT_EQ(sound_channels_busy(), 0);
}

// All 256 channels busy: the next sound takes channel 0 after its old source is gone, so that
// sources never run out however many sounds start.
TEST_F(SoundPlayback, BusyChannelsGiveWayWithoutLeakingSources) {
    Sound t = tone(3.0);
    std::vector<ALuint> first;
    for (int i = 0; i < SOUND_CHANNEL_COUNT; i++) {
        const SoundChannel* c = sound_create(nullptr, 1, &t, 0, 0, 0);
        ASSERT_NE(c->source, 0u) << i;
        EXPECT_EQ(c, sound_channel(i));
        first.push_back(c->source);
    }
    EXPECT_EQ(sound_channels_busy(), SOUND_CHANNEL_COUNT);
    ASSERT_EQ(count(log_text(), "Could not find free sound channel!"), 0);
    for (int k = 0; k < 40; k++) {
        const SoundChannel* c = sound_create(nullptr, 0, &sound_jump, 256, 40, 258);
        ASSERT_EQ(c, sound_channel(0)) << k;
        ASSERT_NE(c->source, 0u) << k;
        ALint state = 0;
        alGetSourcei(c->source, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING);
        EXPECT_EQ(c->local, 0);
    }
    EXPECT_EQ(sound_channels_busy(), SOUND_CHANNEL_COUNT);
    EXPECT_EQ(count(log_text(), "Could not find free sound channel!"), 40);
    EXPECT_EQ(count(log_text(), "Could not create a sound source"), 0);
    for (int i = 1; i < SOUND_CHANNEL_COUNT; i++)
        EXPECT_TRUE(alIsSource(first[size_t(i)])) << i;
    // OpenAL hands out at most 256 sources: the channels hold them all, none is left over.
    ALuint extra = 0;
    alGetError();
    alGenSources(1, &extra);
    EXPECT_NE(alGetError(), AL_NO_ERROR);
}

// When OpenAL has no source left the sound is dropped, said once, and the channel stays free.
TEST_F(SoundPlayback, SourceShortageDropsSoundsAndSaysSoOnce) {
    std::vector<ALuint> taken;
    for (int i = 0; i < 4096; i++) {
        ALuint s = 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR)
            break;
        taken.push_back(s);
    }
    ASSERT_FALSE(taken.empty());
    for (int k = 0; k < 3; k++) {
        const SoundChannel* c = sound_create(nullptr, 1, &sound_jump, 0, 0, 0);
        EXPECT_EQ(c->source, 0u);
        EXPECT_TRUE(sound_channel_is_free(0));
    }
    EXPECT_EQ(sound_channels_busy(), 0);
    EXPECT_EQ(count(log_text(), "Could not create a sound source"), 1);
    alDeleteSources(ALsizei(taken.size()), taken.data());
    const SoundChannel* c = sound_create(nullptr, 1, &sound_jump, 0, 0, 0);
    EXPECT_NE(c->source, 0u);
    EXPECT_EQ(sound_channels_busy(), 1);
    // A later shortage is reported again.
    taken.clear();
    for (int i = 0; i < 4096; i++) {
        ALuint s = 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR)
            break;
        taken.push_back(s);
    }
    EXPECT_EQ(sound_create(nullptr, 1, &sound_jump, 0, 0, 0)->source, 0u);
    EXPECT_EQ(count(log_text(), "Could not create a sound source"), 2);
    alDeleteSources(ALsizei(taken.size()), taken.data());
}

TEST_F(SoundPlayback, FinishedChannelsAreFreedInOrder) {
    const SoundChannel* a = sound_create(nullptr, 1, &sound_empty, 0, 0, 0);
    const SoundChannel* b = sound_create(nullptr, 1, &sound_explode, 0, 0, 0);
    EXPECT_EQ(a, sound_channel(0));
    EXPECT_EQ(b, sound_channel(1));
    ALuint a_source = a->source;
    // The short one ends first; its channel is the first free one again.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!sound_channel_is_free(0) && std::chrono::steady_clock::now() < end) {
        sound_update(&listener);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sound_channel_is_free(0));
    EXPECT_FALSE(sound_channel_is_free(1));
    EXPECT_FALSE(alIsSource(a_source));
    EXPECT_EQ(sound_create(nullptr, 1, &sound_beep1, 0, 0, 0), sound_channel(0));
}

// A broken file among the effects leaves that effect silent; the others load and play.
class SoundBrokenEffect : public SoundFixture {
protected:
    void prepare_wav_folder() override {
        std::filesystem::create_directory(scratch / "wav");
        for (const SoundEffectFile& e : sound_effect_files) {
            std::filesystem::path name = std::filesystem::path(e.path).filename();
            std::filesystem::copy_file(std::filesystem::path(TW_GAME_DIR) / "wav" / name, scratch / "wav" / name);
        }
        const std::string cut("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
        std::ofstream(scratch / "wav" / "jump.wav", std::ios::trunc) << cut;
        std::ofstream(scratch / "wav" / "horn.wav", std::ios::trunc);
    }
};

TEST_F(SoundBrokenEffect, OnlyTheBrokenEffectsAreSilent) {
    EXPECT_EQ(sound_jump.buffer, 0u);
    EXPECT_EQ(sound_horn.buffer, 0u);
    int loaded = 0;
    for (const SoundEffectFile& e : sound_effect_files)
        loaded += e.sound->buffer != 0;
    EXPECT_EQ(loaded, SOUND_EFFECT_COUNT - 2);
    std::string log = log_text();
    EXPECT_EQ(count(log, "Sound wav/jump.wav is truncated"), 1) << log;
    EXPECT_EQ(count(log, "Sound wav/horn.wav is empty"), 1) << log;
    EXPECT_EQ(sound_create(nullptr, 1, &sound_jump, 0, 0, 0)->source, 0u);
    EXPECT_NE(sound_create(nullptr, 1, &sound_land, 0, 0, 0)->source, 0u);
    ASSERT_TRUE(play_out());
    Recording r = finish();
    EXPECT_EQ(r.sounds().size(), 1u);
}

// Without a device nothing is loaded or played and every call returns at once.
TEST(SoundNoDevice, RunsSilentAndSaysSo) {
    wave_output();
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    log_file_set(log);
    sound_init("no such device");
    log_flush();
    fflush(log);
    rewind(log);
    char text[4096] = {};
    size_t n = fread(text, 1, sizeof text - 1, log);
    log_file_set(nullptr);
    fclose(log);
    EXPECT_NE(std::string(text, n).find("Could not open sound device!"), std::string::npos) << text;
    EXPECT_EQ(sound_enabled, 0);
    EXPECT_EQ(sound_jump.buffer, 0u);
    EXPECT_EQ(sound_create(nullptr, 1, &sound_jump, 0, 0, 0)->source, 0u);
    Sound pretend{12345, 0.1f, 32.0f};
    EXPECT_EQ(sound_create_moving(nullptr, 0, &pretend, 0, 0, 0, 1, 1, 1)->source, 0u);
    SoundListener l{{1, 2, 3}, {0, 0, 0}, {1, 0, 0}};
    sound_update(&l);
    sound_volume(0.3f);
    EXPECT_EQ(sound_channels_busy(), 0);
    sound_close();
    EXPECT_EQ(sound_enabled, 1);
}

// The volume setting read from the settings file is the listener gain from the start.
TEST_F(SoundPlayback, StartsAtTheVolumeSetting) {
    for (int vol : {3, 0, 10}) {
        sound_close();
        test_settings_set(&Settings::vol, vol);
        sound_init();
        ASSERT_TRUE(sound_enabled);
        float gain = -1.0f;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, float(vol) / 10.0f) << vol;
    }
}
