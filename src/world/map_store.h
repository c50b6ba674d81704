#pragma once
// The voxel store: one bit of solidity per cell plus colours for visible cells only, kept per 16 x 16
// block of columns in arrays sorted by position key. Store coordinates: x, y span the ground plane,
// z is vertical with 0 the top layer and depth-1 the bottom layer. No locking here (see map.h).
#include <cstddef>
#include <cstdint>

constexpr uint32_t MAP_DEFAULT_COLOR = 0x674028; // as stored: blue in the low byte
constexpr int MAP_STORE_CHUNK_SIZE = 16;          // columns per chunk side
constexpr int MAP_STORE_CHUNK_STEP = 512;         // entries by which a chunk array grows or shrinks

struct MapBlock {
    uint32_t position; // z | x << 8 | y << 20
    uint32_t color;    // blue, green, red, fourth VXL byte (low to high)
};

struct MapChunk {
    MapBlock* blocks;
    int capacity;
    int length;
};

struct MapStore {
    int width;
    int height;
    int depth;
    MapChunk* chunks;   // ceil(width/16) x ceil(height/16), row-major by chunk y
    uint32_t* geometry; // solidity bitmap, bit z + depth * (x + y * width), set = solid
};

inline uint32_t map_store_key(int x, int y, int z) {
    return (uint32_t)z | (uint32_t)x << 8 | (uint32_t)y << 20;
}
inline int map_store_key_x(uint32_t key) { return (int)((key >> 8) & 0xFFF); }
inline int map_store_key_y(uint32_t key) { return (int)(key >> 20); }
inline int map_store_key_z(uint32_t key) { return (int)(key & 0xFF); }

inline int map_store_chunks_x(const MapStore* s) { return (s->width + MAP_STORE_CHUNK_SIZE - 1) / MAP_STORE_CHUNK_SIZE; }
inline int map_store_chunks_y(const MapStore* s) { return (s->height + MAP_STORE_CHUNK_SIZE - 1) / MAP_STORE_CHUNK_SIZE; }
inline size_t map_store_geometry_words(const MapStore* s) {
    return ((size_t)s->width * (size_t)s->height * (size_t)s->depth + 31) / 32;
}

// Creates the store. Without bytes: a flat world (one solid floor at z = depth-1). With bytes: decodes
// a VXL stream of width x height columns. Returns 1 when complete, 0 when the stream ran out or was
// malformed (the columns decoded so far are kept, the rest stay solid and uncoloured). Either way
// each chunk's array ends up the fewest steps of MAP_STORE_CHUNK_STEP that hold it (none at all
// for an empty chunk).
// bytes_used (may be null) receives the number of bytes the column records consumed.
int map_store_create(MapStore* store, int width, int height, int depth, const uint8_t* bytes, size_t length,
                     size_t* bytes_used = nullptr);
void map_store_free(MapStore* store);
// Creates an all-air store that holds nothing yet: no colour arrays, and a bitmap of zero pages the
// system hands out only when written.
void map_store_create_air(MapStore* store, int width, int height, int depth);

int map_store_issolid(const MapStore* store, int x, int y, int z);
int map_store_onsurface(const MapStore* store, int x, int y, int z);
uint32_t map_store_get_color(const MapStore* store, int x, int y, int z);
void map_store_set_block(MapStore* store, int x, int y, int z, uint32_t color);
void map_store_set_air(MapStore* store, int x, int y, int z);
void map_store_set_color(MapStore* store, int x, int y, int z, uint32_t color);
void map_store_delete_color(MapStore* store, int x, int y, int z);

// Index of the chunk's first entry whose key is not below key (its length when there is none).
int map_store_find(const MapChunk* chunk, uint32_t key);
// Chunk holding column (x, y); null when out of range.
MapChunk* map_store_chunk(const MapStore* store, int x, int y);
// Number of solid cells (for statistics and checks).
size_t map_store_count_solid(const MapStore* store);
