// The effect decoder on arbitrary bytes: it must stay inside the buffer and, when it accepts a file,
// hand back exactly the frames it announces at a usable rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/sound.h"
#include "base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_threshold_set(LOG_FATAL);
    SoundWave wave;
    if (!sound_decode_wav(data, size, "fuzz", &wave)) {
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
