/*
 * Turns a voxel store into a stream of column records in a growing byte buffer. Each column is
 * scanned from the top layer down and split into spans, using the store's solidity and surface
 * queries to tell air, visible and hidden cells apart. Space is reserved for a whole span before
 * its header and colours are written. A column that does not fit abandons the entire buffer, so
 * the caller gets either a complete stream or none.
 */
#include "world/vxl_encode.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"

namespace {

struct VxlWriter {
    uint8_t* bytes;
    size_t length;
    size_t capacity;
};

// Doubles from 4096 until the request fits: at length 4092, 8 more bytes raise the capacity to
// 8192.
void vxl_reserve(VxlWriter* w, size_t extra) {
    if (w->length + extra <= w->capacity)
        return;
    size_t capacity = w->capacity ? w->capacity : 4096;
    while (capacity < w->length + extra)
        capacity *= 2;
    uint8_t* bytes = (uint8_t*)realloc(w->bytes, capacity);
    if (!bytes)
        LOG_OUT_OF_MEMORY();
    w->bytes = bytes;
    w->capacity = capacity;
}

// Writes the low byte first on any host. It does no bounds check, so vxl_reserve must have made
// room.
void vxl_put32(VxlWriter* w, uint32_t v) {
    uint8_t* p = w->bytes + w->length;
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
    w->length += 4;
}

// A cell the format must colour: solid with an air face neighbour. Interior entries are dropped.
bool vxl_visible(const MapStore* s, int x, int y, int z) {
    return map_store_issolid(s, x, y, z) && map_store_onsurface(s, x, y, z);
}

// One column: air, a coloured top run, uncoloured solid, a coloured bottom run, then the next span.
// A coloured run that is not followed by air (it reaches the bottom or more uncoloured solid follows)
// starts a new span with an empty air run instead.
bool vxl_encode_column(const MapStore* s, int x, int y, VxlWriter* w) {
    const int d = s->depth;
    int z = 0;
    for (;;) {
        const int air_start = z;
        while (z < d && !map_store_issolid(s, x, y, z))
            z++;
        const int top_start = z;
        while (z < d && vxl_visible(s, x, y, z))
            z++;
        // An empty run gives top_end = top_start - 1, which the decoder reads as no colours. It
        // occurs only when air reaches the bottom, as the first solid cell under air is always
        // visible.
        const int top_end = z - 1;
        const int top = top_end - top_start + 1;
        while (z < d && map_store_issolid(s, x, y, z) && !vxl_visible(s, x, y, z))
            z++;
        // The final span leaves its low byte, the span length, at 0 to mark the end of the column.
        if (z >= d) {
            vxl_reserve(w, 4 + 4 * (size_t)top);
            vxl_put32(w, (uint32_t)top_start << 8 | (uint32_t)(top_end & 0xFF) << 16 | (uint32_t)air_start << 24);
            for (int k = top_start; k <= top_end; k++)
                vxl_put32(w, map_store_get_color(s, x, y, k));
            return top_start <= 255;
        }
        const int bottom_start = z;
        // Looks ahead to see what follows the coloured run. Take one coloured cell at 10, hidden
        // cells 11 to 19, coloured 20 and 21, and air at 22: bottom is 2 and n is 4. The decoder
        // finds the run again as 22 - 2 = 20.
        int scan = z;
        while (scan < d && vxl_visible(s, x, y, scan))
            scan++;
        int bottom = 0;
        if (scan < d && !map_store_issolid(s, x, y, scan)) {
            bottom = scan - bottom_start;
            z = scan;
        } else {
            // Going back makes the next span begin on a visible cell, so its air run is empty and
            // these cells become its top run.
            z = bottom_start;
        }
        const int n = 1 + top + bottom;
        if (n > 255)
            return false;
        vxl_reserve(w, 4 * (size_t)n);
        vxl_put32(w, (uint32_t)n | (uint32_t)top_start << 8 | (uint32_t)(top_end & 0xFF) << 16 | (uint32_t)air_start << 24);
        for (int k = top_start; k <= top_end; k++)
            vxl_put32(w, map_store_get_color(s, x, y, k));
        for (int k = bottom_start; k < bottom_start + bottom; k++)
            vxl_put32(w, map_store_get_color(s, x, y, k));
    }
}

} // namespace

int vxl_encode(const MapStore* s, uint8_t** out_bytes, size_t* out_length) {
    *out_bytes = nullptr;
    *out_length = 0;
    // A column of air down to the bottom has top_start equal to the depth, and that value must fit
    // in one byte.
    if (!s->geometry || s->depth > 255)
        return 0;
    VxlWriter w = {nullptr, 0, 0};
    // Records carry no coordinates, so this order must match the decoder's: x within y.
    for (int y = 0; y < s->height; y++) {
        for (int x = 0; x < s->width; x++) {
            if (!vxl_encode_column(s, x, y, &w)) {
                log_error("vxl_encode: column (%i, %i) does not fit the format", x, y);
                free(w.bytes);
                return 0;
            }
        }
    }
    *out_bytes = w.bytes;
    *out_length = w.length;
    return 1;
}
