#pragma once
// Sound effects: the 40 WAV effects are decoded at start-up into one OpenAL buffer each, and every
// playback takes one of 256 channels, each owning one source for as long as it plays. A positional
// sound sits in the world and fades with distance (optionally following a player); a local sound
// plays at the listener at full gain (the local player's own actions, interface sounds). Once per
// frame sound_update moves the listener and recycles finished channels. Without an audio device
// every call returns at once and the game runs silent. Main thread only.
#include <cstddef>
#include <cstdint>

constexpr int SOUND_CHANNEL_COUNT = 256;
constexpr int SOUND_EFFECT_COUNT = 40;
// Every position, velocity and distance handed to OpenAL is the game's value times this.
constexpr float SOUND_WORLD_SCALE = 0.6f;
// A positional sound farther than 128 blocks horizontally from the listener is not played at all.
constexpr float SOUND_CUTOFF_SQUARED = 16384.0f;
// Largest effect file read, and the longest decoded effect (in sample frames).
constexpr size_t SOUND_FILE_MAX_BYTES = 16u << 20;
constexpr int SOUND_MAX_FRAMES = 1 << 23;

// One effect. buffer 0 marks an effect that stays silent (not loaded, or its file was faulty).
struct Sound {
    unsigned int buffer;
    float min_distance; // blocks
    float max_distance; // blocks
};

// One playback. Read-only outside this module; sound_follow sets player.
struct SoundChannel {
    unsigned int source; // OpenAL source name, 0 on the scratch channel
    uint8_t local;       // plays at the listener
    int player;          // the id of the player the sound follows, -1 for none
};

// Where the sound is heard from, in game coordinates (blocks).
struct SoundListener {
    float position[3];
    float velocity[3];
    float forward[3]; // the view direction; up is always +y
};

// What the sound module asks of the players, which live above it; app installs it at start-up.
struct SoundHooks {
    // The player's position and velocity in game coordinates; false when the player is not connected
    // (the sounds following him then stop). Null: followed sounds stay where they started.
    bool (*player_state)(int player_id, float position[3], float velocity[3]);
};
void sound_set_hooks(const SoundHooks& hooks);
// The hooks installed.
extern const SoundHooks& sound_hooks;

// Cleared when no device or context could be set up; every call is then a no-op.
extern const int& sound_enabled;

// The effects, by file name ("wav/jump.wav" is sound_jump).
extern const Sound &sound_footstep1, &sound_footstep2, &sound_footstep3, &sound_footstep4;
extern const Sound &sound_wade1, &sound_wade2, &sound_wade3, &sound_wade4;
extern const Sound &sound_jump, &sound_land, &sound_waterjump, &sound_waterland;
extern const Sound &sound_explode, &sound_waterexplode, &sound_grenadebounce, &sound_pin;
extern const Sound &sound_fallhurt, &sound_pickup, &sound_horn, &sound_semishoot;
extern const Sound &sound_semireload, &sound_smgshoot, &sound_smgreload, &sound_shotgunshoot;
extern const Sound &sound_shotgunreload, &sound_cock, &sound_hitground, &sound_hitplayer;
extern const Sound &sound_build, &sound_woosh, &sound_whack, &sound_death;
extern const Sound &sound_beep1, &sound_beep2, &sound_switch, &sound_empty;
extern const Sound &sound_intro, &sound_debris, &sound_bounce, &sound_impact;

// Footsteps on ground and in water, for a random pick (index 0..3).
extern const Sound* const sound_footsteps[4];
extern const Sound* const sound_wades[4];

// One effect file of the load table.
struct SoundEffectFile {
    const Sound* sound;
    const char* path;
    float max_distance;
};
// The 40 effects in load order; all have minimum distance SOUND_MIN_DISTANCE.
extern const SoundEffectFile sound_effect_files[SOUND_EFFECT_COUNT];
constexpr float SOUND_MIN_DISTANCE = 0.1f;
// The effect loaded from path ("wav/jump.wav"), or nullptr for a name not in the table.
const Sound* sound_find(const char* path);

// Opens the device (nullptr: the default one), sets the linear clamped distance model and the
// listener gain vol / 10, loads the 40 effects and frees every channel. Without a device it logs
// "Could not open sound device!" (or "Could not enter sound device context!") and disables sound.
void sound_init(const char* device_name = nullptr);
// Releases every source, buffer and the device, and returns the module to its state before
// sound_init. The game keeps its device to the end; tests and benchmarks call this to finish the
// output and start afresh.
void sound_close(void);

// Loads one effect file into sound with its distances. A file that cannot be read ends the process
// ("Could not load sound %s", status 1); one that is empty, truncated, not a WAV file or not
// decodable is logged and leaves the effect silent (false).
bool sound_load(Sound* sound, const char* path, float min_distance, float max_distance);

// A decoded effect: mono signed 16-bit samples (malloc'd) at the file's rate.
struct SoundWave {
    int16_t* samples;
    int frames;
    int sample_rate;
    int source_channels; // channels in the file, mixed down into samples
};
// Decodes a whole WAV file from memory: every sample format libsndfile reads becomes signed 16-bit,
// and a frame's channels are averaged (integer division) into one. name is only for the log lines.
// On failure logs why and returns false with out cleared.
bool sound_decode_wav(const void* bytes, size_t size, const char* name, SoundWave* out);
void sound_wave_free(SoundWave* wave);

// Starts sound at game position (x, y, z): positional (local 0) or local (local 1, position ignored).
// Returns the channel it plays on, or the scratch channel (never played, never changed by
// sound_follow) when sound is disabled, the effect is silent, a positional sound is beyond the
// horizontal cut-off from the listener of the last sound_update, or no source can be had. copy,
// when given, receives the channel record.
const SoundChannel* sound_create(SoundChannel* copy, int local, const Sound* sound, float x, float y, float z);
// The same with a source velocity in the caller's game units, scaled like positions (0 for local
// sounds); grenades use it.
const SoundChannel* sound_create_moving(SoundChannel* copy, int local, const Sound* sound, float x, float y,
                                        float z, float vx, float vy, float vz);
// Makes a playing sound follow a player: sound_update moves it with him and stops it when he leaves.
void sound_follow(const SoundChannel* channel, int player_id);
// Sets the listener gain (vol / 10 for the volume setting); negative or not a number counts as 0.
void sound_volume(float gain);
// Once per frame: the listener takes the given place, finished channels are freed, followed sounds
// move with their players and stop when their players are gone.
void sound_update(const SoundListener* listener);

// Channels now taken by a playback.
int sound_channels_busy(void);
// Channel i (0..255) and whether it is free; the scratch channel for an index out of range.
const SoundChannel* sound_channel(int index);
bool sound_channel_is_free(int index);
// The listener place of the last sound_update (all zero before the first one).
const SoundListener* sound_listener(void);
