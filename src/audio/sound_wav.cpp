// Decoding the WAV effects from memory through libsndfile's virtual I/O: nothing is read outside
// the buffer, whatever the header claims.
#include "audio/sound.h"

#include "base/bytes.h"
#include "base/log.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t RIFF_HEADER_BYTES = 12;
constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr sf_count_t READ_BLOCK_FRAMES = 4096;

struct MemoryFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t memory_length(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
    // Offsets near the type's limits come straight from headers; they must not overflow.
    if ((offset > 0 && base > f->size - offset) || base + offset < 0)
        return -1;
    f->position = base + offset;
    return f->position;
}

sf_count_t memory_read(void* ptr, sf_count_t count, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    if (count <= 0 || f->position >= f->size)
        return 0;
    sf_count_t n = std::min(count, f->size - f->position);
    memcpy(ptr, f->data + f->position, static_cast<size_t>(n));
    f->position += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// The RIFF layout libsndfile would otherwise forgive: a data chunk that runs past the end of the file
// is played cut short there, and an effect must be whole or silent. Returns nullptr when the layout
// is sound, else why not.
const char* riff_problem(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return "is empty";
    if (size < RIFF_HEADER_BYTES || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
        return "is not a WAV file";
    uint64_t at = RIFF_HEADER_BYTES;
    while (at + CHUNK_HEADER_BYTES <= size) {
        uint64_t length = static_cast<uint32_t>(read_le32(bytes, static_cast<size_t>(at) + 4));
        if (memcmp(bytes + at, "data", 4) == 0) {
            if (length > size - at - CHUNK_HEADER_BYTES)
                return "is truncated (its samples run past the end of the file)";
            if (length == 0)
                return "holds no samples";
            return nullptr;
        }
        at += CHUNK_HEADER_BYTES + length + (length & 1);
    }
    return "is truncated (it has no sample data)";
}

bool float_samples(int format) {
    int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

int16_t float_to_s16(float v) {
    if (!(v > -1.0f))
        return v == v ? -32767 : 0; // NaN is silence
    if (v > 1.0f)
        v = 1.0f;
    return static_cast<int16_t>(std::lrint(v * 32767.0f));
}

// A frame's channels averaged into one sample; integer division like the two-channel rule.
int16_t mix_frame(const int16_t* frame, int channels) {
    int sum = 0;
    for (int c = 0; c < channels; c++)
        sum += frame[c];
    return static_cast<int16_t>(sum / channels);
}

bool decode_failed(const char* name, const char* why) {
    log_error("Sound %s %s; it stays silent", name, why);
    return false;
}

} // namespace

bool sound_decode_wav(const void* bytes, size_t size, const char* name, SoundWave* out) {
    *out = SoundWave{nullptr, 0, 0, 0};
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    if (const char* problem = riff_problem(data, size))
        return decode_failed(name, problem);

    MemoryFile file{data, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        log_error("Sound %s cannot be decoded (%s); it stays silent", name, sf_strerror(nullptr));
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const char* problem = nullptr;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
        problem = "is not a WAV file";
    else if (info.channels <= 0 || info.samplerate <= 0)
        problem = "has no channels or no sample rate";
    else if (info.frames <= 0)
        problem = "holds no samples";
    else if (info.frames > SOUND_MAX_FRAMES)
        problem = "is too long for an effect";
    if (problem) {
        sf_close(sf);
        return decode_failed(name, problem);
    }

    const int channels = info.channels;
    const int frames = static_cast<int>(info.frames);
    int16_t* samples = static_cast<int16_t*>(malloc(static_cast<size_t>(frames) * sizeof(int16_t)));
    if (!samples)
        log_memory_failure("sound_load", __LINE__);
    std::vector<int16_t> block(static_cast<size_t>(READ_BLOCK_FRAMES) * static_cast<size_t>(channels));
    std::vector<float> block_float;
    const bool is_float = float_samples(info.format);
    if (is_float)
        block_float.resize(block.size());
    // libsndfile gives integer samples exactly but hands floats to a 16-bit read unscaled, so
    // floating-point files are read as floats and scaled here.
    int decoded = 0;
    while (decoded < frames) {
        sf_count_t want = std::min<sf_count_t>(READ_BLOCK_FRAMES, frames - decoded);
        sf_count_t got;
        if (is_float) {
            got = sf_readf_float(sf, block_float.data(), want);
            for (sf_count_t i = 0; i < got * channels; i++)
                block[static_cast<size_t>(i)] = float_to_s16(block_float[static_cast<size_t>(i)]);
        } else {
            got = sf_readf_short(sf, block.data(), want);
        }
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; f++)
            samples[decoded++] = mix_frame(&block[static_cast<size_t>(f * channels)], channels);
    }
    sf_close(sf);
    if (decoded < frames) {
        free(samples);
        return decode_failed(name, "is truncated (its samples end early)");
    }
    *out = SoundWave{samples, frames, info.samplerate, channels};
    return true;
}

void sound_wave_free(SoundWave* wave) {
    free(wave->samples);
    *wave = SoundWave{nullptr, 0, 0, 0};
}
