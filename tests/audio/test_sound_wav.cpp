// Decoding the effect files: every sample format becomes mono 16-bit with the channels averaged,
// faulty files are named in the log and give nothing, and files that cannot be read end the program
// without hanging on them.
#include "audio/sound.h"
#include "base/bytes.h"
#include "base/log.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes interleaved samples with libsndfile in the given format and returns the file's bytes.
Bytes encode(int format, int channels, int rate, const std::vector<short>& samples) {
    TempWorkDir dir;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open("out.snd", SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f)
        return {};
    sf_writef_short(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
    std::string text = read_whole_file("out.snd");
    return Bytes(text.begin(), text.end());
}

Bytes encode_float(int channels, const std::vector<float>& samples) {
    TempWorkDir dir;
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open("out.wav", SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    // Written as they are: the values beyond 1 must reach the decoder unclipped.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_writef_float(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
    std::string text = read_whole_file("out.wav");
    return Bytes(text.begin(), text.end());
}

// Offset of a chunk's header in a RIFF file, or 0.
size_t chunk_at(const Bytes& b, const char* id) {
    for (size_t at = 12; at + 8 <= b.size();) {
        if (memcmp(&b[at], id, 4) == 0)
            return at;
        uint32_t len = uint32_t(read_le32(b.data(), at + 4));
        at += 8 + len + (len & 1);
    }
    return 0;
}

void set_le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<int16_t> samples_of(const SoundWave& w) { return std::vector<int16_t>(w.samples, w.samples + w.frames); }

class SoundWav : public ::testing::Test {
protected:
    FILE* log = nullptr;
    void SetUp() override {
        log = tmpfile();
        ASSERT_NE(log, nullptr);
        log_file_set(log);
    }
    void TearDown() override {
        log_file_set(nullptr);
        fclose(log);
    }
    std::string log_text() {
        log_flush();
        fflush(log);
        rewind(log);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, log)) > 0)
            out.append(buf, n);
        fseek(log, 0, SEEK_END);
        return out;
    }
};

} // namespace

// Integer formats keep their top 16 bits exactly; the channels of a frame are summed and divided
// by their number, rounding toward zero as integer division does.
TEST_F(SoundWav, IntegerFormatsAndMixDown) {
    struct Case {
        const char* what;
        int format;
        int channels;
        std::vector<short> in;
        std::vector<int16_t> out;
    } cases[] = {
        {"mono 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {0, 100, -100, 32767, -32768}, {0, 100, -100, 32767, -32768}},
        {"stereo 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2,
         {100, 50, -3, 0, 32767, 32767, -32768, -32768, 1, 0, -7, 2}, {75, -1, 32767, -32768, 0, -2}},
        {"four channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4,
         {100, 200, 300, 400, -1, -1, -1, 0, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768},
         {250, 0, 32767, -32768}},
        {"six channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, {6, 6, 6, 6, 6, -6, 0, 0, 0, 0, 0, 600}, {4, 100}},
        {"extensible stereo", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, {1000, 3000, -1000, -3001}, {2000, -2000}},
        {"8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, {256, -512, 0, 32512}, {256, -512, 0, 32512}},
        {"24-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {1234, -1234, 20000, 10000}, {0, 15000}},
        {"32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, {-5, 5, 32767}, {-5, 5, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = encode(c.format, c.channels, 22050, c.in);
        SoundWave w;
        ASSERT_TRUE(sound_decode_wav(file.data(), file.size(), c.what, &w)) << log_text();
        EXPECT_EQ(w.source_channels, c.channels);
        EXPECT_EQ(w.sample_rate, 22050);
        EXPECT_EQ(samples_of(w), c.out);
        sound_wave_free(&w);
        EXPECT_EQ(w.samples, nullptr);
    }
}

TEST_F(SoundWav, FloatSamplesAreScaledAndClipped) {
    Bytes file = encode_float(1, {0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, 0.25f, 0.0f});
    SoundWave w;
    ASSERT_TRUE(sound_decode_wav(file.data(), file.size(), "float", &w)) << log_text();
    EXPECT_EQ(samples_of(w), (std::vector<int16_t>{16384, -16384, 32767, -32767, 32767, -32767, 8192, 0}));
    sound_wave_free(&w);
    Bytes stereo = encode_float(2, {0.5f, 0.25f, -1.0f, 1.0f});
    ASSERT_TRUE(sound_decode_wav(stereo.data(), stereo.size(), "float stereo", &w));
    // Each channel becomes 16-bit first: (16384 + 8192) / 2 and (-32767 + 32767) / 2.
    EXPECT_EQ(samples_of(w), (std::vector<int16_t>{12288, 0}));
    sound_wave_free(&w);
}

TEST_F(SoundWav, RateAndCompressedFormats) {
    std::vector<short> ramp(4000);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = short((int(i) * 37) % 20000 - 10000);
    for (int rate : {8000, 11025, 44100, 48000}) {
        Bytes file = encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, ramp);
        SoundWave w;
        ASSERT_TRUE(sound_decode_wav(file.data(), file.size(), "rate", &w));
        EXPECT_EQ(w.sample_rate, rate);
        EXPECT_EQ(w.frames, 4000);
        sound_wave_free(&w);
    }
    // Compressed sample formats decode to their own length; their values are approximations.
    for (int sub : {SF_FORMAT_IMA_ADPCM, SF_FORMAT_MS_ADPCM, SF_FORMAT_ULAW, SF_FORMAT_ALAW}) {
        SCOPED_TRACE(sub);
        Bytes file = encode(SF_FORMAT_WAV | sub, 1, 22050, ramp);
        SoundWave w;
        ASSERT_TRUE(sound_decode_wav(file.data(), file.size(), "compressed", &w)) << log_text();
        EXPECT_GE(w.frames, 4000);
        EXPECT_LT(w.frames, 4000 + 2048);
        sound_wave_free(&w);
    }
}

// Each faulty file is named with what is wrong with it, and nothing is returned.
TEST_F(SoundWav, FaultyFilesAreNamedAndGiveNothing) {
    Bytes good = encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, std::vector<short>(1000, 1234));
    const size_t data = chunk_at(good, "data");
    ASSERT_GT(data, 0u);

    Bytes cut(good.begin(), good.begin() + long(data) + 8 + 999);
    Bytes header_only(good.begin(), good.begin() + long(data));
    Bytes no_samples(good.begin(), good.begin() + long(data) + 8);
    set_le32(no_samples, data + 4, 0);
    Bytes endless = good;
    set_le32(endless, data + 4, 0xFFFFFFFFu);
    Bytes riff_only(good.begin(), good.begin() + 12);
    Bytes no_channels = good;
    size_t fmt = chunk_at(good, "fmt ");
    ASSERT_GT(fmt, 0u);
    no_channels[fmt + 10] = 0;
    no_channels[fmt + 11] = 0;
    // A chunk before the samples whose length points beyond any file.
    const Bytes junk = {'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF};
    Bytes huge_chunk = good;
    huge_chunk.insert(huge_chunk.begin() + 12, junk.begin(), junk.end());
    Bytes aiff = encode(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 22050, std::vector<short>(100, 5));
    const std::string text = "this is not a sound";
    Bytes words(text.begin(), text.end());
    const Bytes empty;
    Bytes rf64 = good;
    memcpy(rf64.data(), "RF64", 4);

    struct Case {
        const char* name;
        const Bytes& bytes;
        const char* why;
    } cases[] = {
        {"wav/empty.wav", empty, "is empty"},
        {"wav/words.wav", words, "is not a WAV file"},
        {"wav/aiff.wav", aiff, "is not a WAV file"},
        {"wav/rf64.wav", rf64, "is not a WAV file"},
        {"wav/riff.wav", riff_only, "is truncated"},
        {"wav/header.wav", header_only, "is truncated"},
        {"wav/cut.wav", cut, "is truncated"},
        {"wav/endless.wav", endless, "is truncated"},
        {"wav/huge.wav", huge_chunk, "is truncated"},
        {"wav/nothing.wav", no_samples, "holds no samples"},
        {"wav/channels.wav", no_channels, "cannot be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundWave w{reinterpret_cast<int16_t*>(1), 5, 5, 5};
        EXPECT_FALSE(sound_decode_wav(c.bytes.data(), c.bytes.size(), c.name, &w));
        EXPECT_EQ(w.samples, nullptr);
        EXPECT_EQ(w.frames, 0);
        std::string log = log_text();
        EXPECT_NE(log.find(std::string("Sound ") + c.name + " " + c.why), std::string::npos) << log;
    }
    // The good one, for contrast.
    SoundWave w;
    ASSERT_TRUE(sound_decode_wav(good.data(), good.size(), "good", &w));
    EXPECT_EQ(w.frames, 1000);
    EXPECT_EQ(w.samples[999], 1234);
    sound_wave_free(&w);
}

// A faulty file left in "wav" is logged and the effect stays silent; loading goes on.
TEST_F(SoundWav, LoadingAFaultyFileLeavesTheEffectSilent) {
    TempWorkDir dir;
    write_whole_file("broken.wav", std::string("RIFF\x10\x00\x00\x00WAVE", 12));
    Sound s{99, 0, 0};
    EXPECT_FALSE(sound_load(&s, "broken.wav", 0.1f, 53.0f));
    EXPECT_EQ(s.buffer, 0u);
    EXPECT_FLOAT_EQ(s.min_distance, 0.1f);
    EXPECT_FLOAT_EQ(s.max_distance, 53.0f);
    EXPECT_NE(log_text().find("Sound broken.wav is"), std::string::npos);
}

// A file that cannot be read at all ends the program with the file's name, and neither a FIFO nor
// a huge file holds it up.
TEST(SoundWavDeath, UnreadableFilesEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempWorkDir dir;
    ASSERT_EQ(mkfifo("fifo.wav", 0644), 0);
    ASSERT_EQ(mkdir("folder.wav", 0755), 0);
    FILE* huge = fopen("huge.wav", "wb");
    ASSERT_NE(huge, nullptr);
    ASSERT_EQ(ftruncate(fileno(huge), off_t(SOUND_FILE_MAX_BYTES) + 1), 0);
    fclose(huge);
    for (const char* path : {"missing.wav", "fifo.wav", "folder.wav", "huge.wav"}) {
        SCOPED_TRACE(path);
        Sound s{};
        EXPECT_EXIT(sound_load(&s, path, 0.1f, 32.0f), testing::ExitedWithCode(1),
                    std::string("Could not load sound ") + path);
    }
}
