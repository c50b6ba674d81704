/*
 * Plays effects through OpenAL from a fixed table of channels. sound_init opens the device and
 * loads each effect into a buffer; sound_create_moving then claims a channel, gives it a fresh
 * source and starts it. sound_update, called every frame, stores the listener that the next
 * cut-off test uses, frees channels that have finished and moves those that follow a player. The
 * channel table, its busy flags and their count change together, through the create call and
 * release_channel. A sound that cannot play yields the scratch channel, so callers always receive
 * a valid pointer.
 */
#include "audio/sound.h"

#include "base/config.h"
#include "base/file.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/audio_device.h"

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// In the order of sound_effect_files.
Sound effects[SOUND_EFFECT_COUNT];
// Stays 1 before sound_init and after sound_close, when ready alone holds the calls back. Only a
// failed opening of the device clears it.
int enabled = 1;

} // namespace

// Each index here must equal the effect's row in sound_effect_files, because sound_init loads row
// i into effects[i]: sound_jump is effects[8], and row 8 is "wav/jump.wav".
const Sound &sound_footstep1 = effects[0], &sound_footstep2 = effects[1];
const Sound &sound_footstep3 = effects[2], &sound_footstep4 = effects[3];
const Sound &sound_wade1 = effects[4], &sound_wade2 = effects[5];
const Sound &sound_wade3 = effects[6], &sound_wade4 = effects[7];
const Sound &sound_jump = effects[8], &sound_land = effects[9];
const Sound &sound_waterjump = effects[10], &sound_waterland = effects[11];
const Sound &sound_explode = effects[12], &sound_waterexplode = effects[13];
const Sound &sound_grenadebounce = effects[14], &sound_pin = effects[15];
const Sound &sound_fallhurt = effects[16], &sound_pickup = effects[17];
const Sound &sound_horn = effects[18], &sound_semishoot = effects[19];
const Sound &sound_semireload = effects[20], &sound_smgshoot = effects[21];
const Sound &sound_smgreload = effects[22], &sound_shotgunshoot = effects[23];
const Sound &sound_shotgunreload = effects[24], &sound_cock = effects[25];
const Sound &sound_hitground = effects[26], &sound_hitplayer = effects[27];
const Sound &sound_build = effects[28], &sound_woosh = effects[29];
const Sound &sound_whack = effects[30], &sound_death = effects[31];
const Sound &sound_beep1 = effects[32], &sound_beep2 = effects[33];
const Sound &sound_switch = effects[34], &sound_empty = effects[35];
const Sound &sound_intro = effects[36], &sound_debris = effects[37];
const Sound &sound_bounce = effects[38], &sound_impact = effects[39];

const int& sound_enabled = enabled;

const Sound* const sound_footsteps[4] = {&sound_footstep1, &sound_footstep2, &sound_footstep3, &sound_footstep4};
const Sound* const sound_wades[4] = {&sound_wade1, &sound_wade2, &sound_wade3, &sound_wade4};

// The number is the distance in blocks at which the effect has faded to nothing. With 1024 the
// fading is barely heard: at the cut-off of 128 blocks about 87% of the gain is left. With 32 the
// effect is silent from 32 blocks on, yet still holds a channel until it ends.
const SoundEffectFile sound_effect_files[SOUND_EFFECT_COUNT] = {
    {&sound_footstep1, "wav/footstep1.wav", 32},   {&sound_footstep2, "wav/footstep2.wav", 32},
    {&sound_footstep3, "wav/footstep3.wav", 32},   {&sound_footstep4, "wav/footstep4.wav", 32},
    {&sound_wade1, "wav/wade1.wav", 32},           {&sound_wade2, "wav/wade2.wav", 32},
    {&sound_wade3, "wav/wade3.wav", 32},           {&sound_wade4, "wav/wade4.wav", 32},
    {&sound_jump, "wav/jump.wav", 32},             {&sound_land, "wav/land.wav", 32},
    {&sound_waterjump, "wav/waterjump.wav", 32},   {&sound_waterland, "wav/waterland.wav", 32},
    {&sound_explode, "wav/explode.wav", 53},       {&sound_waterexplode, "wav/waterexplode.wav", 53},
    {&sound_grenadebounce, "wav/grenadebounce.wav", 48}, {&sound_pin, "wav/pin.wav", 48},
    {&sound_fallhurt, "wav/fallhurt.wav", 32},     {&sound_pickup, "wav/pickup.wav", 1024},
    {&sound_horn, "wav/horn.wav", 1024},           {&sound_semishoot, "wav/semishoot.wav", 96},
    {&sound_semireload, "wav/semireload.wav", 16}, {&sound_smgshoot, "wav/smgshoot.wav", 96},
    {&sound_smgreload, "wav/smgreload.wav", 16},   {&sound_shotgunshoot, "wav/shotgunshoot.wav", 96},
    {&sound_shotgunreload, "wav/shotgunreload.wav", 16}, {&sound_cock, "wav/cock.wav", 16},
    {&sound_hitground, "wav/hitground.wav", 32},   {&sound_hitplayer, "wav/hitplayer.wav", 32},
    {&sound_build, "wav/build.wav", 32},           {&sound_woosh, "wav/woosh.wav", 32},
    {&sound_whack, "wav/whack.wav", 32},           {&sound_death, "wav/death.wav", 24},
    {&sound_beep1, "wav/beep1.wav", 1024},         {&sound_beep2, "wav/beep2.wav", 1024},
    {&sound_switch, "wav/switch.wav", 1024},       {&sound_empty, "wav/empty.wav", 1024},
    {&sound_intro, "wav/intro.wav", 1024},         {&sound_debris, "wav/debris.wav", 53},
    {&sound_bounce, "wav/bounce.wav", 32},         {&sound_impact, "wav/impact.wav", 53},
};

namespace {

SoundHooks installed_hooks = {nullptr};

// Local sounds sit on the listener and never fade.
constexpr float LOCAL_REFERENCE_DISTANCE = 0.0f;
// Must stay above the reference distance, since the linear model divides by their difference. At
// distance 0 the gain is then exactly 1.
constexpr float LOCAL_MAX_DISTANCE = 2048.0f;

// Set once sound_init has a device and context; before that (and after sound_close) nothing is sent
// to OpenAL.
bool ready = false;
// Callers hold pointers into this table. A slot is reused once its playback ends, so such a
// pointer may later show another sound.
SoundChannel channels[SOUND_CHANNEL_COUNT];
bool busy[SOUND_CHANNEL_COUNT];
int busy_count = 0;
// Handed out when nothing plays; rewritten on every use, so callers' writes never stick.
SoundChannel scratch = {0, 0, -1};
SoundListener listener = {};
// Source generation fails only when OpenAL runs out; one line per outage is enough.
bool generation_failure_logged = false;

const SoundChannel* scratch_channel(SoundChannel* copy) {
    scratch = SoundChannel{0, 0, -1};
    if (copy)
        *copy = scratch;
    return &scratch;
}

// Does no harm on a channel that is already free, so sound_init and sound_close can run it over
// the whole table.
void release_channel(int i) {
    ALuint source = channels[i].source;
    if (source) {
        alSourceStop(source);
        alDeleteSources(1, &source);
    }
    channels[i] = SoundChannel{0, 0, -1};
    // The test keeps busy_count right when a free channel is released.
    if (busy[i]) {
        busy[i] = false;
        busy_count--;
    }
}

// Returns the lowest free index without marking it busy. The caller does that once it has a
// source, so a failure in between leaves the channel free.
int take_channel(void) {
    for (int i = 0; i < SOUND_CHANNEL_COUNT; i++)
        if (!busy[i])
            return i;
    log_warn("Could not find free sound channel!");
    // Channel 0 gives way: its playback ends here, and its source goes back to OpenAL first, since
    // OpenAL hands out no more sources than there are channels.
    release_channel(0);
    return 0;
}

void source_place(ALuint source, ALenum what, float x, float y, float z) {
    alSource3f(source, what, x * SOUND_WORLD_SCALE, y * SOUND_WORLD_SCALE, z * SOUND_WORLD_SCALE);
}

// Compares addresses, not contents: the scratch channel and a caller's own copy both give -1.
int channel_index(const SoundChannel* channel) {
    for (int i = 0; i < SOUND_CHANNEL_COUNT; i++)
        if (channel == &channels[i])
            return i;
    return -1;
}

} // namespace

const SoundHooks& sound_hooks = installed_hooks;

void sound_set_hooks(const SoundHooks& hooks) { installed_hooks = hooks; }

const Sound* sound_find(const char* path) {
    if (!path)
        return nullptr;
    for (const SoundEffectFile& effect : sound_effect_files)
        if (strcmp(effect.path, path) == 0)
            return effect.sound;
    return nullptr;
}

// A second call closes the first device before opening another, so sources and buffers are not
// carried over.
void sound_init(const char* device_name) {
    if (ready)
        sound_close();
    enabled = 1;
    int opened = audio_device_open(device_name);
    if (opened != AUDIO_DEVICE_OK) {
        log_warn(opened == AUDIO_DEVICE_NO_DEVICE ? "Could not open sound device!"
                                                  : "Could not enter sound device context!");
        // Returns before any effect file is read, so without a device a missing file does not end
        // the program.
        enabled = 0;
        return;
    }
    // Must come before the calls below: sound_volume does nothing and sound_load makes no buffer
    // while ready is false.
    ready = true;
    log_info("Sound device: %s", audio_device_name());
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    // A setting of 10 gives full gain, 5 gives 0.5.
    sound_volume(static_cast<float>(settings.vol) / 10.0f);
    for (int i = 0; i < SOUND_EFFECT_COUNT; i++) {
        const SoundEffectFile& effect = sound_effect_files[i];
        // The result can be ignored, because a faulty file leaves buffer at 0 and
        // sound_create_moving passes over such an effect.
        sound_load(&effects[i], paths_asset(effect.path).c_str(), SOUND_MIN_DISTANCE, effect.max_distance);
    }
    // Also sets player to -1 in each channel; the table starts out zeroed, and 0 would read as a
    // player's id.
    for (int i = 0; i < SOUND_CHANNEL_COUNT; i++)
        release_channel(i);
}

void sound_close(void) {
    if (ready) {
        // Sources go before buffers, since OpenAL refuses to delete a buffer that is still
        // attached to a source.
        for (int i = 0; i < SOUND_CHANNEL_COUNT; i++)
            release_channel(i);
        for (Sound& effect : effects) {
            if (effect.buffer)
                alDeleteBuffers(1, &effect.buffer);
            effect.buffer = 0;
        }
    }
    audio_device_close();
    ready = false;
    enabled = 1;
    listener = SoundListener{};
    generation_failure_logged = false;
}

bool sound_load(Sound* sound, const char* path, float min_distance, float max_distance) {
    // Cleared first, so that each early return below leaves the effect silent.
    sound->buffer = 0;
    sound->min_distance = min_distance;
    sound->max_distance = max_distance;
    size_t size = 0;
    void* bytes = file_load_capped(path, SOUND_FILE_MAX_BYTES, &size);
    if (!bytes) {
        log_fatal("Could not load sound %s", path);
        log_flush();
        exit(1);
    }
    SoundWave wave;
    bool decoded = sound_decode_wav(bytes, size, path, &wave);
    free(bytes);
    if (!decoded)
        return false;
    // Without a device the file has still been read and decoded, so its faults are logged, but
    // there is no context to hold a buffer.
    if (!ready) {
        sound_wave_free(&wave);
        return false;
    }
    // Clears any older error, so that the test below speaks of alGenBuffers alone.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() == AL_NO_ERROR) {
        // The size is in bytes, two for each mono frame: 1000 frames make 2000. OpenAL copies the
        // samples, which is why wave can be freed below.
        alBufferData(buffer, AL_FORMAT_MONO16, wave.samples, static_cast<ALsizei>(wave.frames * sizeof(int16_t)),
                     wave.sample_rate);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            log_error("Sound %s: OpenAL refused its samples (error 0x%04X); it stays silent", path, error);
            alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    } else {
        log_error("Sound %s: no OpenAL buffer could be made; it stays silent", path);
        buffer = 0;
    }
    sound_wave_free(&wave);
    sound->buffer = buffer;
    return buffer != 0;
}

const SoundChannel* sound_create(SoundChannel* copy, int local, const Sound* sound, float x, float y, float z) {
    return sound_create_moving(copy, local, sound, x, y, z, 0.0f, 0.0f, 0.0f);
}

const SoundChannel* sound_create_moving(SoundChannel* copy, int local, const Sound* sound, float x, float y,
                                        float z, float vx, float vy, float vz) {
    if (!sound_enabled || !ready || !sound || !sound->buffer)
        return scratch_channel(copy);
    const bool is_local = local != 0;
    // Only x and z count, so a sound far above or below still plays. With dx 100 and dz 80 the sum
    // is 16400, over 16384, and the sound is left out.
    if (!is_local) {
        float dx = x - listener.position[0];
        float dz = z - listener.position[2];
        // Written so that a position that is not a number counts as out of reach.
        if (!(dx * dx + dz * dz <= SOUND_CUTOFF_SQUARED))
            return scratch_channel(copy);
    }

    // Comes before alGenSources because a full table must first give back the source of channel 0.
    // If no source can be made after that, channel 0 simply stays free.
    int index = take_channel();
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        if (!generation_failure_logged)
            log_error("Could not create a sound source: sounds are left out until sources are free again");
        generation_failure_logged = true;
        return scratch_channel(copy);
    }
    // A success arms the log line again for the next outage.
    generation_failure_logged = false;
    busy[index] = true;
    busy_count++;
    channels[index] = SoundChannel{source, static_cast<uint8_t>(is_local ? 1 : 0), -1};

    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    if (is_local) {
        alSourcef(source, AL_REFERENCE_DISTANCE, LOCAL_REFERENCE_DISTANCE);
        alSourcef(source, AL_MAX_DISTANCE, LOCAL_MAX_DISTANCE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        // Relative to the listener, position 0 is the listener itself, so a local sound needs no
        // moving in sound_update.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    } else {
        // Distances are scaled like positions, so the fading stays the same in blocks: 32 blocks
        // become 19.2 units on both sides.
        alSourcef(source, AL_REFERENCE_DISTANCE, sound->min_distance * SOUND_WORLD_SCALE);
        alSourcef(source, AL_MAX_DISTANCE, sound->max_distance * SOUND_WORLD_SCALE);
        source_place(source, AL_POSITION, x, y, z);
        source_place(source, AL_VELOCITY, vx, vy, vz);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    }
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(sound->buffer));
    alSourcePlay(source);

    if (copy)
        *copy = channels[index];
    // This pointer, not the copy, is what sound_follow accepts; the copy is a snapshot that later
    // changes do not reach.
    return &channels[index];
}

// Should be called right after the sound is created: a pointer kept longer may match a newer
// playback in the same slot. A negative id ends the following.
void sound_follow(const SoundChannel* channel, int player_id) {
    int i = channel_index(channel);
    if (i >= 0 && busy[i])
        channels[i].player = player_id;
}

void sound_volume(float gain) {
    if (!sound_enabled || !ready)
        return;
    // The negated comparison also catches a value that is not a number, and an infinite gain
    // becomes silence too.
    if (!(gain >= 0.0f) || !std::isfinite(gain))
        gain = 0.0f;
    alListenerf(AL_GAIN, gain);
}

// place may not be null. It is copied, so the caller's record need not outlive the call.
void sound_update(const SoundListener* place) {
    if (!sound_enabled || !ready)
        return;
    listener = *place;
    alListener3f(AL_POSITION, listener.position[0] * SOUND_WORLD_SCALE, listener.position[1] * SOUND_WORLD_SCALE,
                 listener.position[2] * SOUND_WORLD_SCALE);
    alListener3f(AL_VELOCITY, listener.velocity[0] * SOUND_WORLD_SCALE, listener.velocity[1] * SOUND_WORLD_SCALE,
                 listener.velocity[2] * SOUND_WORLD_SCALE);
    // OpenAL takes the view direction first, then the up vector, in one array of six.
    const ALfloat orientation[6] = {listener.forward[0], listener.forward[1], listener.forward[2], 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);

    for (int i = 0; i < SOUND_CHANNEL_COUNT; i++) {
        if (!busy[i])
            continue;
        SoundChannel& c = channels[i];
        // A source OpenAL no longer knows reads as stopped and is let go.
        ALint state = AL_STOPPED;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && state != AL_PAUSED) {
            release_channel(i);
            continue;
        }
        if (c.player < 0 || !sound_hooks.player_state)
            continue;
        float position[3], velocity[3];
        // This holds for local sounds as well: one that follows a player stops when he leaves,
        // though it is never moved.
        if (!sound_hooks.player_state(c.player, position, velocity)) {
            release_channel(i);
            continue;
        }
        // A local source is placed relative to the listener, so world coordinates would carry it
        // away from him.
        if (!c.local) {
            source_place(c.source, AL_POSITION, position[0], position[1], position[2]);
            source_place(c.source, AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
        }
    }
}

int sound_channels_busy(void) { return busy_count; }

const SoundChannel* sound_channel(int index) {
    if (index < 0 || index >= SOUND_CHANNEL_COUNT)
        return &scratch;
    return &channels[index];
}

// An index out of range counts as free, in keeping with the scratch channel that sound_channel
// returns for it.
bool sound_channel_is_free(int index) { return index < 0 || index >= SOUND_CHANNEL_COUNT || !busy[index]; }

// Points at the live record, whose contents change with the next sound_update.
const SoundListener* sound_listener(void) { return &listener; }
