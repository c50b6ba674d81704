#pragma once
// Real audio for the sound tests: OpenAL Soft's "wave" driver writes everything the device plays
// into a WAV file, in real time while it plays, and finishes the file's header when the device
// closes. These helpers configure it, record what a test plays and read it back with libsndfile.
#include "audio/sound.h"
#include "base/config.h"
#include "base/log.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

// A configuration file for OpenAL Soft in a directory of its own, removed with the process.
struct AlConfig {
    std::filesystem::path dir;
    std::string conf;
    std::string output;
    ~AlConfig() {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
};

inline AlConfig* make_al_config(const std::string& text_before_wave, bool wave) {
    AlConfig* c = new AlConfig;
    char name[] = "/tmp/tarnwick-audio-XXXXXX";
    if (!mkdtemp(name))
        return c;
    c->dir = name;
    c->conf = (c->dir / "alsoft.conf").string();
    c->output = (c->dir / "heard.wav").string();
    std::ofstream f(c->conf);
    f << text_before_wave;
    if (wave)
        f << "[wave]\nfile = " << c->output << "\n";
    return c;
}

// OpenAL reads its configuration once per process, at its first call: every test of a process that
// uses it records into the same file, which each opening of the device starts afresh. Returns the
// path of that file.
inline const std::string& wave_output() {
    static std::unique_ptr<AlConfig> config([] {
        AlConfig* c = make_al_config("drivers = wave\n", true);
        setenv("ALSOFT_CONF", c->conf.c_str(), 1);
        return c;
    }());
    return config->output;
}

// What the device played: two channels as floats in -1..1.
struct Recording {
    int rate = 0;
    std::vector<float> left, right;

    size_t frames() const { return left.size(); }
    double seconds() const { return rate ? double(frames()) / rate : 0.0; }

    static double rms(const std::vector<float>& s, size_t from, size_t to) {
        to = std::min(to, s.size());
        if (from >= to)
            return 0.0;
        double sum = 0.0;
        for (size_t i = from; i < to; i++)
            sum += double(s[i]) * s[i];
        return std::sqrt(sum / double(to - from));
    }
    double peak() const {
        double p = 0.0;
        for (size_t i = 0; i < frames(); i++)
            p = std::max(p, double(std::max(std::fabs(left[i]), std::fabs(right[i]))));
        return p;
    }

    // Spans of frames that are not silence, joined across gaps shorter than gap_seconds.
    struct Span {
        size_t begin, end;
    };
    std::vector<Span> sounds(double threshold = 1e-4, double gap_seconds = 0.05) const {
        std::vector<Span> out;
        const size_t gap = size_t(gap_seconds * rate);
        for (size_t i = 0; i < frames(); i++) {
            if (std::fabs(left[i]) <= threshold && std::fabs(right[i]) <= threshold)
                continue;
            if (!out.empty() && i - out.back().end <= gap)
                out.back().end = i + 1;
            else
                out.push_back({i, i + 1});
        }
        return out;
    }
    double span_seconds(const Span& s) const { return double(s.end - s.begin) / rate; }
};

inline bool read_recording(const std::string& path, Recording* out) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return false;
    if (info.channels != 2) {
        sf_close(f);
        return false;
    }
    std::vector<float> frames(size_t(info.frames) * 2);
    sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    out->rate = info.samplerate;
    out->left.resize(size_t(got));
    out->right.resize(size_t(got));
    for (sf_count_t i = 0; i < got; i++) {
        out->left[size_t(i)] = frames[size_t(i) * 2];
        out->right[size_t(i)] = frames[size_t(i) * 2 + 1];
    }
    return true;
}

// A mono 16-bit WAV file of a steady tone, for measurements that need a known level.
inline bool write_tone(const std::string& path, double seconds, double frequency = 440.0, double amplitude = 0.5,
                       int rate = 22050) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); i++)
        s[i] = short(std::lrint(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
    sf_count_t written = sf_writef_short(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
    return written == sf_count_t(s.size());
}

// The sound module on the wave driver in a scratch working directory that holds the game's "wav"
// folder, with the log captured. Each test ends its recording with finish().
class SoundFixture : public ::testing::Test {
protected:
    std::filesystem::path old_dir;
    std::filesystem::path scratch;
    FILE* log_capture = nullptr;
    SoundListener listener{};

    // Tests that want a different "wav" folder fill it here before the effects load.
    virtual void prepare_wav_folder() {
        std::error_code ignored;
        std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / "wav", scratch / "wav",
                                                  ignored);
    }

    void SetUp() override {
        wave_output();
        old_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/tarnwick-sound-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        std::filesystem::current_path(scratch);
        log_capture = tmpfile();
        ASSERT_NE(log_capture, nullptr);
        log_file_set(log_capture);
        prepare_wav_folder();
        config_settings_reset();
        // Straight along +x from the middle of the map: +z is to the listener's right.
        listener = SoundListener{{256.0f, 40.0f, 256.0f}, {0, 0, 0}, {1.0f, 0.0f, 0.0f}};
        sound_set_hooks({nullptr});
        sound_init();
        ASSERT_TRUE(sound_enabled) << log_text();
        sound_update(&listener);
    }

    void TearDown() override {
        sound_close();
        sound_set_hooks({nullptr});
        log_file_set(nullptr);
        if (log_capture)
            fclose(log_capture);
        std::filesystem::current_path(old_dir);
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    std::string log_text() {
        log_flush();
        fflush(log_capture);
        std::string out;
        rewind(log_capture);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, log_capture)) > 0)
            out.append(buf, n);
        fseek(log_capture, 0, SEEK_END);
        return out;
    }

    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    // Runs the frame's sound update until every channel is free again or the time is up; each call
    // of step (if given) runs first with the seconds since the start.
    bool play_out(double timeout_seconds = 5.0, const std::function<void(double)>& step = nullptr) {
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (step)
                step(t);
            sound_update(&listener);
            if (sound_channels_busy() == 0)
                return true;
            if (t > timeout_seconds)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    // Closes the device, which finishes the file, and reads what was heard.
    Recording finish() {
        sound_close();
        Recording r;
        EXPECT_TRUE(read_recording(wave_output(), &r)) << "no recording at " << wave_output();
        return r;
    }

    // Loads a steady tone of the given length as an effect (kept in the scratch directory).
    Sound tone(double seconds, float max_distance = 32.0f, double amplitude = 0.5) {
        Sound s{};
        std::string path = (scratch / ("tone" + std::to_string(int(seconds * 1000)) + ".wav")).string();
        EXPECT_TRUE(write_tone(path, seconds, 440.0, amplitude));
        EXPECT_TRUE(sound_load(&s, path.c_str(), SOUND_MIN_DISTANCE, max_distance));
        return s;
    }
};

} // namespace audio_test
