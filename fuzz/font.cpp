// Arbitrary bytes through the font baker: a font either bakes to an atlas within the limit whose glyph
// rectangles all lie inside it, or is refused without allocating anything; on the way no allocation
// is larger than the atlas the limit allows, the file and the rasteriser's own room. The input's
// length picks the pixel size and the atlas limit, so a font file as it is makes a seed.
#include "base/log.h"
#include "fuzz_alloc.h"
#include "render/font.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

volatile uint32_t fuzz_sink;

constexpr size_t RASTERISER_BYTES = 16u << 20;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const float pixel_size = 4.0f + static_cast<float>(size % 61);
    const int limit = 64 << (size / 61 % 3); // 64, 128 or 256
    FontAtlas atlas;
    fuzz_alloc_start();
    const bool baked = font_bake(data, size, pixel_size, limit, &atlas);
    // The atlas, tables of the font up to a few times its size, and the rasteriser's own room: the
    // hinting interpreter's stacks and zones, sized from the font's 16-bit counts.
    const size_t bound = static_cast<size_t>(limit) * limit + 4 * size + RASTERISER_BYTES;
    fuzz_alloc_check(fuzz_alloc_stop(), bound, 16 * bound, "font baking");
    if (!baked) {
        if (atlas.chars || atlas.pixels)
            abort();
        return 0;
    }
    if (!atlas.chars || !atlas.pixels || atlas.width < 64 || atlas.height < 64 || atlas.width > limit ||
        atlas.height > limit)
        abort();
    uint32_t ink = 0;
    for (int i = 0; i < FONT_CHAR_COUNT; i++) {
        const FontGlyph& g = atlas.chars[i];
        if (g.x1 < g.x0 || g.y1 < g.y0 || g.x1 > atlas.width || g.y1 > atlas.height || !std::isfinite(g.xoff) ||
            !std::isfinite(g.yoff) || !std::isfinite(g.xadvance))
            abort();
        if (g.x1 > g.x0 && g.y1 > g.y0)
            ink += atlas.pixels[static_cast<size_t>(g.y1 - 1) * atlas.width + g.x1 - 1];
    }
    ink += atlas.pixels[static_cast<size_t>(atlas.width) * atlas.height - 1];
    font_atlas_free(&atlas);
    fuzz_sink = ink; // keeps the reads from being optimised away
    return 0;
}
