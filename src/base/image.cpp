#include "base/image.h"

#include "base/log.h"

#include <lodepng.h>

#include <algorithm>
#include <cstdlib>

bool image_decode_png(const uint8_t* bytes, size_t size, const char* name, unsigned max_side, uint8_t** pixels,
                      unsigned* width, unsigned* height) {
    max_side = std::min(max_side, IMAGE_SIDE_MAX);
    *pixels = nullptr;
    *width = *height = 0;
    if (size > IMAGE_BYTES_MAX) {
        log_warn("Could not load texture: %zu bytes, more than %zu (%s)", size, IMAGE_BYTES_MAX, name);
        return false;
    }
    LodePNGState state;
    lodepng_state_init(&state);
    // Text chunks are never shown; skipping them leaves their compressed contents unread.
    state.decoder.read_text_chunks = 0;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_inspect(&w, &h, &state, bytes, size);
    if (!error && (w > max_side || h > max_side)) {
        log_warn("Could not load texture: %u x %u pixels, more than %u x %u (%s)", w, h, max_side, max_side, name);
        lodepng_state_cleanup(&state);
        return false;
    }
    if (!error) {
        // The image data inflates to at most its rows (interlacing adds a few bytes per row and pass),
        // so a stream that would inflate further is stopped there instead of filling memory.
        const size_t bits = lodepng_get_bpp(&state.info_png.color);
        const size_t row_bytes = (static_cast<size_t>(w) * bits + 7) / 8 + 1;
        state.decoder.zlibsettings.max_output_size = 2 * static_cast<size_t>(h) * row_bytes + 4 * h + 64;
        unsigned char* decoded = nullptr;
        error = lodepng_decode(&decoded, &w, &h, &state, bytes, size);
        if (!error) {
            *pixels = decoded;
            *width = w;
            *height = h;
        } else {
            free(decoded);
        }
    }
    lodepng_state_cleanup(&state);
    if (error)
        log_warn("Could not load texture (%u): %s (%s)", error, lodepng_error_text(error), name);
    return !error;
}
