/*
 * Keeps solidity in a bitmap and colours in sorted per-chunk arrays, and updates both together
 * when a block is placed or removed. Creation either lays a floor in empty space or starts all
 * solid and lets the stream carve air and append colours column by column, then trims the arrays.
 * Later edits find their entry by binary search, which depends on the ascending key order that
 * both the decoder and the inserts keep. Placing a block drops the colours of neighbours it
 * buries, and removing one gives the default colour to neighbours it uncovers.
 */
#include "world/map_store.h"

#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/log.h"

namespace {

// The six cells that share a face with a cell. map_store_set_air indexes its exposed flags by the
// same order in two loops.
constexpr int NEIGHBOURS[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

bool map_store_in_range(const MapStore* s, int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < s->width && y < s->height && z < s->depth;
}

// z runs fastest, so a column is one contiguous run of bits. With width 512 and depth 64, cell (3,
// 2, 5) is bit 5 + 64 * (3 + 2 * 512) = 65733, which is bit 5 of word 2054. The casts matter
// because the largest extents give 2^32 cells, more than an int holds.
size_t map_store_bit(const MapStore* s, int x, int y, int z) {
    return (size_t)z + (size_t)s->depth * ((size_t)x + (size_t)y * (size_t)s->width);
}

// Does no range check; the caller must have checked the cell first.
bool map_store_bit_get(const MapStore* s, size_t bit) { return (s->geometry[bit >> 5] >> (bit & 31)) & 1u; }

// Clears bits [first, last) of the bitmap; a whole column of 64 cells is two words, so this is a handful
// of word operations per air run rather than one per cell.
void map_store_clear_bits(uint32_t* words, size_t first, size_t last) {
    // Each pass clears the part of the range inside one word. For bits 30 to 70 that is two bits
    // of word 0, the whole of word 1, then the low six bits of word 2.
    while (first < last) {
        size_t word = first >> 5;
        unsigned lo = (unsigned)(first & 31);
        size_t room = 32 - lo;
        size_t n = last - first < room ? last - first : room;
        // A full word gets its own mask because shifting a 32-bit value by 32 is undefined.
        uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1u) << lo;
        words[word] &= ~mask;
        first += n;
    }
}

// Keys hold z in 8 bits, x and y in 12 bits each.
bool map_store_extents_supported(int width, int height, int depth) {
    if (width > 0 && height > 0 && depth > 0 && width <= 4096 && height <= 4096 && depth <= 256)
        return true;
    log_error("map store extents %i x %i x %i not supported", width, height, depth);
    return false;
}

// Shrinks the array to the fewest steps that hold what it holds (nothing at all for an empty chunk).
void map_store_chunk_fit(MapChunk* c) {
    // Rounds up to whole steps: 0 entries give 0, 512 give 512 and 513 give 1024.
    const int capacity = (c->length + MAP_STORE_CHUNK_STEP - 1) / MAP_STORE_CHUNK_STEP * MAP_STORE_CHUNK_STEP;
    if (capacity == c->capacity)
        return;
    // Freed explicitly, since realloc to size zero is not dependable. A null array with capacity 0
    // is a valid chunk: the next grow reallocs from null, which allocates.
    if (capacity == 0) {
        free(c->blocks);
        c->blocks = nullptr;
        c->capacity = 0;
        return;
    }
    MapBlock* blocks = (MapBlock*)realloc(c->blocks, sizeof(MapBlock) * (size_t)capacity);
    if (!blocks)
        LOG_OUT_OF_MEMORY();
    c->blocks = blocks;
    c->capacity = capacity;
}

// One step is enough because callers grow only when the array is full and then add a single entry.
void map_store_chunk_grow(MapChunk* c) {
    int capacity = c->capacity + MAP_STORE_CHUNK_STEP;
    MapBlock* blocks = (MapBlock*)realloc(c->blocks, sizeof(MapBlock) * (size_t)capacity);
    if (!blocks)
        LOG_OUT_OF_MEMORY();
    c->blocks = blocks;
    c->capacity = capacity;
}

// Appends in stream order. An entry that would break the ascending key order (only a malformed stream
// produces one) is dropped so that the binary searches of the edits stay valid.
void map_store_append(MapChunk* c, uint32_t key, uint32_t color) {
    // An equal key is dropped too, so the first colour read for a cell is the one that stays.
    if (c->length > 0 && c->blocks[c->length - 1].position >= key)
        return;
    if (c->length == c->capacity)
        map_store_chunk_grow(c);
    c->blocks[c->length].position = key;
    c->blocks[c->length].color = color;
    c->length++;
}

// Index of the first entry whose key is not below key.
int map_store_lower_bound(const MapChunk* c, uint32_t key) {
    // Entries before lo are below key and entries from hi onwards are not. With keys 5, 9, 12, a
    // search for 9 gives 1, for 10 gives 2 and for 13 gives 3, the length, so callers must check
    // both the index and the key found there.
    int lo = 0;
    int hi = c->length;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (c->blocks[mid].position < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A malformed column can open air over cells that an earlier span coloured; such entries would show
// blocks that are not there, so they go. A well-formed column keeps every entry.
void map_store_drop_air_entries(const MapStore* s, MapChunk* c, int first, size_t column) {
    // Compacts in place from the column's first entry, keeping the order and leaving earlier
    // columns alone.
    int out = first;
    for (int i = first; i < c->length; i++) {
        size_t bit = column + (c->blocks[i].position & 0xFF);
        if (map_store_bit_get(s, bit))
            c->blocks[out++] = c->blocks[i];
    }
    c->length = out;
}

// Decodes the column at *off; false when the stream ran out or the span is malformed.
bool map_store_decode_column(MapStore* s, const uint8_t* b, size_t length, size_t* off_io, int x, int y) {
    const int cx = map_store_chunks_x(s);
    const int d = s->depth;
    MapChunk* chunk = &s->chunks[(y / MAP_STORE_CHUNK_SIZE) * cx + x / MAP_STORE_CHUNK_SIZE];
    const size_t column = (size_t)d * ((size_t)x + (size_t)y * (size_t)s->width);
    const uint32_t column_key = (uint32_t)x << 8 | (uint32_t)y << 20;
    const int column_first = chunk->length;
    size_t off = *off_io;
    bool complete = false;
    // Testing length first keeps the unsigned subtraction from wrapping on a stream shorter than
    // one span header.
    if (length >= 4 && off <= length - 4) {
        for (;;) {
            // n is the span's size in 4-byte words including this header, and 0 marks the last
            // span of the column. The top run includes both its ends.
            const int n = b[off];
            const int top_start = b[off + 1];
            const int top_end = b[off + 2];
            const int air_start = b[off + 3];
            // An end below the start is an empty run, however far below: the span length must
            // never come out negative.
            const int top = top_end >= top_start ? top_end - top_start + 1 : 0;
            if (n != 0) {
                // The span must lie within the stream, and its header plus top colours must fit in
                // n words; that also keeps the bottom count below from going negative.
                if ((size_t)n * 4 > length - off || 1 + top > n)
                    break;
            } else if ((size_t)(top + 1) * 4 > length - off) {
                break;
            }
            // The bitmap starts all solid, so only air needs writing. An air start of 0 and a top
            // start of 40 clear z 0 to 39.
            if (air_start < top_start && air_start < d) {
                int stop = top_start < d ? top_start : d;
                map_store_clear_bits(s->geometry, column + (size_t)air_start, column + (size_t)stop);
            }
            const uint8_t* colors = b + off + 4;
            for (int i = 0; i < top; i++) {
                int z = top_start + i;
                if (z >= d)
                    break;
                map_store_append(chunk, column_key | (uint32_t)z, (uint32_t)read_le32(colors, 4 * (size_t)i));
            }
            if (n == 0) {
                off += (size_t)(top + 1) * 4;
                complete = true;
                break;
            }
            // The next header must be present as well: its air start fixes where this span's
            // bottom run ends, and the next pass reads it without another check.
            if (length - off < (size_t)n * 4 + 4)
                break;
            const int next_air = b[off + (size_t)n * 4 + 3];
            // The words left after the header and top colours belong to the bottom run, which ends
            // just above the next air. With n = 6, top = 2 and next_air = 50, three colours go to
            // z 47, 48 and 49.
            const int bottom = n - 1 - top;
            for (int i = 0; i < bottom; i++) {
                int z = next_air - bottom + i;
                // Skips rather than stops, because a run that starts at a negative z can still
                // climb into range.
                if (z < 0 || z >= d)
                    continue;
                map_store_append(chunk, column_key | (uint32_t)z,
                                 (uint32_t)read_le32(colors, 4 * (size_t)(top + i)));
            }
            off += (size_t)n * 4;
        }
    }
    // Runs for a broken column as well, since the entries read before the break are kept.
    map_store_drop_air_entries(s, chunk, column_first, column);
    *off_io = off;
    return complete;
}

// Decodes the column records; returns 1 when every column was complete.
int map_store_decode(MapStore* s, const uint8_t* b, size_t length, size_t* used) {
    // Columns come with x fastest, then y, which makes keys ascend within each chunk. The first
    // incomplete column ends both loops, and the bytes used are reported even then.
    size_t off = 0;
    int result = 1;
    for (int y = 0; y < s->height && result; y++)
        for (int x = 0; x < s->width && result; x++)
            if (!map_store_decode_column(s, b, length, &off, x, y))
                result = 0;
    if (used)
        *used = off;
    return result;
}

} // namespace

int map_store_find(const MapChunk* c, uint32_t key) { return map_store_lower_bound(c, key); }

MapChunk* map_store_chunk(const MapStore* s, int x, int y) {
    if (x < 0 || y < 0 || x >= s->width || y >= s->height)
        return nullptr;
    // With 32 chunks per row, column (35, 20) lands in chunk 1 * 32 + 2 = 34.
    return &s->chunks[(y / MAP_STORE_CHUNK_SIZE) * map_store_chunks_x(s) + x / MAP_STORE_CHUNK_SIZE];
}

int map_store_create(MapStore* s, int width, int height, int depth, const uint8_t* bytes, size_t length,
                     size_t* bytes_used) {
    if (bytes_used)
        *bytes_used = 0;
    if (!map_store_extents_supported(width, height, depth)) {
        // A zeroed store has no cells in range and null pointers, so map_store_free accepts it.
        memset(s, 0, sizeof(*s));
        return 0;
    }
    s->width = width;
    s->height = height;
    s->depth = depth;
    const size_t chunk_count = (size_t)map_store_chunks_x(s) * (size_t)map_store_chunks_y(s);
    s->chunks = (MapChunk*)malloc(sizeof(MapChunk) * chunk_count);
    if (!s->chunks)
        LOG_OUT_OF_MEMORY();
    for (size_t i = 0; i < chunk_count; i++) {
        s->chunks[i].blocks = (MapBlock*)malloc(sizeof(MapBlock) * MAP_STORE_CHUNK_STEP);
        if (!s->chunks[i].blocks)
            LOG_OUT_OF_MEMORY();
        s->chunks[i].capacity = MAP_STORE_CHUNK_STEP;
        s->chunks[i].length = 0;
    }
    const size_t words = map_store_geometry_words(s);
    s->geometry = (uint32_t*)malloc(sizeof(uint32_t) * words);
    if (!s->geometry)
        LOG_OUT_OF_MEMORY();

    int complete = 1;
    if (!bytes) {
        memset(s->geometry, 0, sizeof(uint32_t) * words);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                map_store_set_block(s, x, y, depth - 1, MAP_DEFAULT_COLOR);
    } else {
        // Solid must come first: decoding only clears bits, and columns it does not reach stay
        // solid.
        memset(s->geometry, 0xFF, sizeof(uint32_t) * words);
        complete = map_store_decode(s, bytes, length, bytes_used);
    }
    for (size_t i = 0; i < chunk_count; i++)
        map_store_chunk_fit(&s->chunks[i]);
    return complete;
}

void map_store_create_air(MapStore* s, int width, int height, int depth) {
    if (!map_store_extents_supported(width, height, depth)) {
        memset(s, 0, sizeof(*s));
        return;
    }
    s->width = width;
    s->height = height;
    s->depth = depth;
    const size_t chunk_count = (size_t)map_store_chunks_x(s) * (size_t)map_store_chunks_y(s);
    // Zeroed chunks have a null array and no capacity, so the first colour stored in one allocates
    // its first step.
    s->chunks = (MapChunk*)calloc(chunk_count, sizeof(MapChunk));
    s->geometry = (uint32_t*)calloc(map_store_geometry_words(s), sizeof(uint32_t));
    if (!s->chunks || !s->geometry)
        LOG_OUT_OF_MEMORY();
}

void map_store_free(MapStore* s) {
    // The chunk loop needs the array to exist. Nulling both pointers makes a second call harmless,
    // but the extents remain, so the store must be created again before it is queried.
    if (s->chunks) {
        const size_t chunk_count = (size_t)map_store_chunks_x(s) * (size_t)map_store_chunks_y(s);
        for (size_t i = 0; i < chunk_count; i++)
            free(s->chunks[i].blocks);
        free(s->chunks);
    }
    free(s->geometry);
    s->chunks = nullptr;
    s->geometry = nullptr;
}

int map_store_issolid(const MapStore* s, int x, int y, int z) {
    // Outside the map the sides and everything below count as solid and the space above as air.
    // Faces on the map's edge therefore do not make a block visible, while a cell in the top layer
    // is always on the surface. The sides are tested first, so they stay solid even above the top.
    if (x < 0 || y < 0)
        return 1;
    if (x >= s->width || y >= s->height)
        return 1;
    if (z >= s->depth)
        return 1;
    if (z < 0)
        return 0;
    return map_store_bit_get(s, map_store_bit(s, x, y, z)) ? 1 : 0;
}

// Looks only at the neighbours, not at whether the cell itself is solid; callers that care test
// that separately.
int map_store_onsurface(const MapStore* s, int x, int y, int z) {
    if (!map_store_in_range(s, x, y, z))
        return 0;
    for (const auto& n : NEIGHBOURS)
        if (!map_store_issolid(s, x + n[0], y + n[1], z + n[2]))
            return 1;
    return 0;
}

// Returns 0 for air or a cell out of range, and the default colour for a solid cell that has no
// entry, such as a buried one.
uint32_t map_store_get_color(const MapStore* s, int x, int y, int z) {
    if (!map_store_in_range(s, x, y, z) || !map_store_issolid(s, x, y, z))
        return 0;
    const MapChunk* c = map_store_chunk(s, x, y);
    uint32_t key = map_store_key(x, y, z);
    int i = map_store_lower_bound(c, key);
    if (i < c->length && c->blocks[i].position == key)
        return c->blocks[i].color;
    return MAP_DEFAULT_COLOR;
}

void map_store_set_color(MapStore* s, int x, int y, int z, uint32_t color) {
    if (!map_store_in_range(s, x, y, z))
        return;
    // Buried solid cells are refused, but an air cell is accepted whatever surrounds it, which
    // map_store_set_block relies on.
    if (map_store_issolid(s, x, y, z) && !map_store_onsurface(s, x, y, z))
        return;
    MapChunk* c = map_store_chunk(s, x, y);
    uint32_t key = map_store_key(x, y, z);
    int i = map_store_lower_bound(c, key);
    if (i < c->length && c->blocks[i].position == key) {
        c->blocks[i].color = color;
        return;
    }
    if (c->length == c->capacity)
        map_store_chunk_grow(c);
    // Opens a gap at the sorted position; at the end of the array this moves nothing. Growing
    // comes first so that the shifted tail has room.
    memmove(&c->blocks[i + 1], &c->blocks[i], sizeof(MapBlock) * (size_t)(c->length - i));
    c->blocks[i].position = key;
    c->blocks[i].color = color;
    c->length++;
}

void map_store_delete_color(MapStore* s, int x, int y, int z) {
    // Does nothing for an air cell, so a caller removing a block must delete the colour before
    // clearing its bit.
    if (!map_store_in_range(s, x, y, z) || !map_store_issolid(s, x, y, z))
        return;
    MapChunk* c = map_store_chunk(s, x, y);
    uint32_t key = map_store_key(x, y, z);
    int i = map_store_lower_bound(c, key);
    if (i >= c->length || c->blocks[i].position != key)
        return;
    memmove(&c->blocks[i], &c->blocks[i + 1], sizeof(MapBlock) * (size_t)(c->length - i - 1));
    c->length--;
    // Gives back one step once two are unused, leaving a full step spare so that edits around a
    // boundary do not reallocate each time. A capacity of 1536 drops to 1024 when the length
    // reaches 512, and a capacity of 512 never shrinks here.
    if (c->length < c->capacity - 1023) {
        int capacity = c->capacity - MAP_STORE_CHUNK_STEP;
        MapBlock* blocks = (MapBlock*)realloc(c->blocks, sizeof(MapBlock) * (size_t)capacity);
        if (!blocks)
            LOG_OUT_OF_MEMORY();
        c->blocks = blocks;
        c->capacity = capacity;
    }
}

void map_store_set_block(MapStore* s, int x, int y, int z, uint32_t color) {
    if (!map_store_in_range(s, x, y, z))
        return;
    // Must precede setting the bit: while the cell is still air its colour is accepted even if all
    // its neighbours are solid.
    map_store_set_color(s, x, y, z, color);
    size_t bit = map_store_bit(s, x, y, z);
    s->geometry[bit >> 5] |= 1u << (bit & 31);
    for (const auto& n : NEIGHBOURS) {
        int nx = x + n[0], ny = y + n[1], nz = z + n[2];
        // The new block may have covered this neighbour's last open face, in which case its colour
        // entry goes.
        if (map_store_issolid(s, nx, ny, nz) && !map_store_onsurface(s, nx, ny, nz))
            map_store_delete_color(s, nx, ny, nz);
    }
}

void map_store_set_air(MapStore* s, int x, int y, int z) {
    if (!map_store_in_range(s, x, y, z))
        return;
    // Visibility is recorded before the block goes, since afterwards a newly uncovered neighbour
    // looks the same as one that was already visible. Air neighbours in range count as exposed so
    // that they receive no colour.
    bool exposed[6];
    for (int i = 0; i < 6; i++) {
        int nx = x + NEIGHBOURS[i][0], ny = y + NEIGHBOURS[i][1], nz = z + NEIGHBOURS[i][2];
        if (map_store_in_range(s, nx, ny, nz) && !map_store_issolid(s, nx, ny, nz))
            exposed[i] = true;
        else
            exposed[i] = map_store_onsurface(s, nx, ny, nz) != 0;
    }
    map_store_delete_color(s, x, y, z);
    size_t bit = map_store_bit(s, x, y, z);
    s->geometry[bit >> 5] &= ~(1u << (bit & 31));
    for (int i = 0; i < 6; i++) {
        int nx = x + NEIGHBOURS[i][0], ny = y + NEIGHBOURS[i][1], nz = z + NEIGHBOURS[i][2];
        // Only neighbours uncovered by this removal get the default; those already visible keep
        // their colour. Cells out of range are never on the surface and drop out here.
        if (!exposed[i] && map_store_onsurface(s, nx, ny, nz))
            map_store_set_color(s, nx, ny, nz, MAP_DEFAULT_COLOR);
    }
}

size_t map_store_count_solid(const MapStore* s) {
    const size_t cells = (size_t)s->width * (size_t)s->height * (size_t)s->depth;
    size_t total = 0;
    size_t full = cells / 32;
    for (size_t i = 0; i < full; i++)
        total += (size_t)__builtin_popcount(s->geometry[i]);
    // Bits past the last cell may be set, because decoding starts from a bitmap filled with ones,
    // so they are masked off. With 45 cells, one full word is counted and then the low 13 bits of
    // the next.
    if (cells % 32)
        total += (size_t)__builtin_popcount(s->geometry[full] & ((1u << (cells % 32)) - 1u));
    return total;
}
