// Sound timings on OpenAL Soft's null output, which mixes every playing source like a real device
// but sends the result nowhere.
#include <benchmark/benchmark.h>

#include <AL/al.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "base/config.h"
#include "base/log.h"

namespace {

// OpenAL reads its configuration at its first call; the effects are read relative to the runnable
// directory.
void use_null_device() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string conf = (std::filesystem::temp_directory_path() / ("tarnwick-bench-alsoft-" + std::to_string(getpid()) + ".conf")).string();
    std::ofstream(conf) << "drivers = null\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    if (chdir(TW_GAME_DIR) != 0)
        perror("chdir");
    log_threshold_set(LOG_WARN);
    config_settings_reset();
}

// A 30 s tone, so that no playback ends while the benchmark runs.
Sound long_sound() {
    const int rate = 22050;
    std::vector<int16_t> samples(size_t(rate) * 30);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int16_t(8000.0 * std::sin(double(i) * 0.125));
    Sound s{0, 0.1f, 32.0f};
    alGenBuffers(1, &s.buffer);
    alBufferData(s.buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * sizeof(int16_t)), rate);
    return s;
}

// Every player walks in a circle around the listener, so each update moves every source.
float walk_phase = 0.0f;
bool walking_player(int id, float position[3], float velocity[3]) {
    float a = walk_phase + float(id) * 0.0245f;
    position[0] = 256.0f + 20.0f * std::cos(a);
    position[1] = 40.0f;
    position[2] = 256.0f + 20.0f * std::sin(a);
    velocity[0] = -0.2f * std::sin(a);
    velocity[1] = 0.0f;
    velocity[2] = 0.2f * std::cos(a);
    return true;
}

void bench_sound_update_256_busy(benchmark::State& state) {
    use_null_device();
    sound_init();
    if (!sound_enabled) {
        state.SkipWithError("no sound device");
        return;
    }
    Sound tone = long_sound();
    sound_set_hooks({walking_player});
    SoundListener listener{{256.0f, 40.0f, 256.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    sound_update(&listener);
    for (int i = 0; i < SOUND_CHANNEL_COUNT; i++) {
        float position[3], velocity[3];
        walking_player(i, position, velocity);
        sound_follow(sound_create(nullptr, 0, &tone, position[0], position[1], position[2]), i);
    }
    if (sound_channels_busy() != SOUND_CHANNEL_COUNT) {
        state.SkipWithError("not every channel could be started");
        return;
    }
    for (auto _ : state) {
        walk_phase += 0.01f;
        listener.forward[0] = std::cos(walk_phase);
        listener.forward[2] = std::sin(walk_phase);
        sound_update(&listener);
    }
    if (sound_channels_busy() != SOUND_CHANNEL_COUNT)
        state.SkipWithError("playbacks ended while measuring");
    sound_set_hooks({nullptr});
    sound_close();
}
BENCHMARK(bench_sound_update_256_busy)->Unit(benchmark::kMicrosecond);

// Reading, decoding and uploading the 40 effects, as sound_init does.
void bench_sound_load_effects(benchmark::State& state) {
    use_null_device();
    sound_init();
    if (!sound_enabled) {
        state.SkipWithError("no sound device");
        return;
    }
    int loaded = 0;
    Sound effects[SOUND_EFFECT_COUNT] = {};
    for (auto _ : state) {
        loaded = 0;
        for (int i = 0; i < SOUND_EFFECT_COUNT; i++) {
            const SoundEffectFile& e = sound_effect_files[i];
            loaded += sound_load(&effects[i], e.path, SOUND_MIN_DISTANCE, e.max_distance);
        }
        state.PauseTiming();
        for (Sound& e : effects)
            alDeleteBuffers(1, &e.buffer);
        state.ResumeTiming();
    }
    if (loaded != SOUND_EFFECT_COUNT)
        state.SkipWithError("not every effect loaded");
    sound_close();
}
BENCHMARK(bench_sound_load_effects)->Unit(benchmark::kMillisecond);

} // namespace
