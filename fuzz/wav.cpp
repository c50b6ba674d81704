// The effect decoder on arbitrary bytes: it must stay inside the buffer and, when it accepts a file,
// hand back exactly the frames it announces at a usable rate; and it takes no more memory than the
// file can hold samples for (however many its header claims), besides its reading blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/sound.h"
#include "base/log.h"
#include "fuzz_alloc.h"

namespace {

// The densest format libsndfile reads gives a few frames a byte, each kept as 16 bits; the reading
// blocks and the library's own state come on top.
constexpr size_t BYTES_PER_FILE_BYTE = 32;
constexpr size_t DECODER_BYTES = 4u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_threshold_set(LOG_FATAL);
    SoundWave wave;
    fuzz_alloc_start();
    const bool decoded = sound_decode_wav(data, size, "fuzz", &wave);
    const size_t bound = BYTES_PER_FILE_BYTE * size + DECODER_BYTES;
    fuzz_alloc_check(fuzz_alloc_stop(), bound, 4 * bound, "WAV decoding");
    if (!decoded) {
        if (wave.samples || wave.frames)
            abort();
        return 0;
    }
    if (!wave.samples || wave.frames <= 0 || wave.frames > SOUND_MAX_FRAMES || wave.sample_rate <= 0 ||
        wave.source_channels <= 0)
        abort();
    // Every sample is touched, so that a short buffer shows under the address sanitizer.
    int64_t sum = 0;
    for (int i = 0; i < wave.frames; i++)
        sum += wave.samples[i];
    if (sum == INT64_MIN)
        abort();
    sound_wave_free(&wave);
    return 0;
}
