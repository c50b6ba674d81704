// Arbitrary bytes through the PNG decoder the textures use: an image either decodes to exactly its
// pixels, within the largest side allowed, or is refused without a buffer; either way no more memory
// is taken than the image the header names (its pixels and its rows as inflated, which the client
// caps around the decoder) or, for a header refused, than the input itself. A decoded image is then
// resampled as a driver's size limits would have it, to sizes its own sides pick.
#include "base/image.h"
#include "base/log.h"
#include "fuzz_alloc.h"
#include "render/texture.h"

#include <lodepng.h>

#include <cstdint>
#include <cstdlib>

volatile uint32_t fuzz_sink;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

namespace {

// The decoder's own tables and the inflater's window besides what an image needs.
constexpr size_t DECODER_BYTES = 1u << 20;

// What decoding the image its header names may take: its RGBA pixels and, twice over (a growing
// buffer), its rows as inflated within the cap; nothing beyond the input when the header is refused.
size_t allocation_bound(const uint8_t* data, size_t size) {
    unsigned w = 0, h = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    const unsigned error = lodepng_inspect(&w, &h, &state, data, size);
    const size_t bits = lodepng_get_bpp(&state.info_png.color);
    lodepng_state_cleanup(&state);
    if (error || w > IMAGE_SIDE_MAX || h > IMAGE_SIDE_MAX || size > IMAGE_BYTES_MAX)
        return size + DECODER_BYTES;
    const size_t rows = 2 * static_cast<size_t>(h) * ((static_cast<size_t>(w) * bits + 7) / 8 + 1) + 4 * h + 64;
    return 4 * static_cast<size_t>(w) * h + 2 * rows + size + DECODER_BYTES;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
    const size_t bound = allocation_bound(data, size);
    fuzz_alloc_start();
    const bool decoded = image_decode_png(data, size, "fuzz input", IMAGE_SIDE_MAX, &pixels, &width, &height);
    fuzz_alloc_check(fuzz_alloc_stop(), bound, 4 * bound, "PNG decoding");
    if (!decoded) {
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
