// Arbitrary bytes through the PNG decoder the textures use: an image either decodes to exactly its
// pixels, within the largest side allowed, or is refused without a buffer. A decoded image is then
// resampled as a driver's size limits would have it, to sizes its own sides pick.
#include "base/log.h"
#include "base/image.h"
#include "render/texture.h"

#include <cstdint>
#include <cstdlib>

volatile uint32_t fuzz_sink;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
    if (!image_decode_png(data, size, "fuzz input", IMAGE_SIDE_MAX, &pixels, &width, &height)) {
        if (pixels || width || height)
            abort();
        return 0;
    }
    if (!pixels || width == 0 || height == 0 || width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX)
        abort();
    // The buffer holds every pixel: the sanitizer sees a read of the last byte outside a short one.
    uint32_t sum = 0;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    for (size_t i = 0; i < bytes; i += 4093)
        sum += pixels[i];
    sum += pixels[bytes - 1];
    const int new_width = 1 + static_cast<int>((width * 7u + height) % 64);
    const int new_height = 1 + static_cast<int>((height * 5u + width) % 64);
    uint8_t* resampled =
        texture_resample(pixels, static_cast<int>(width), static_cast<int>(height), new_width, new_height);
    sum += resampled[static_cast<size_t>(new_width) * new_height * 4 - 1];
    free(resampled);
    free(pixels);
    fuzz_sink = sum; // keeps the reads from being optimised away
    return 0;
}
