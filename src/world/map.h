#pragma once
// The game's one world map behind a reader-writer lock, in game coordinates: y is vertical and grows
// upwards (0..63), x and z run 0..511. Store coordinates (map_store.h) are (x, z, 63 - y).
// Colours here are game colours: red in the low byte, blue in bits 16-23.
#include <cstddef>
#include <cstdint>

#include "world/map_store.h"

// The largest VXL stream a 512 x 512 x 64 world can have: per column one span header per air run
// plus one colour per solid cell never exceeds 65 words.
constexpr uint32_t MAP_VXL_MAX_BYTES = 512u * 512u * 65u * 4u;

extern const int map_size_x; // 512
extern const int map_size_y; // 64, the vertical extent
extern const int map_size_z; // 512

// Passed to map_set: the block becomes air.
constexpr uint32_t MAP_COLOR_AIR = 0xFFFFFFFFu;
constexpr int MAP_DAMAGE_SLOTS = 8;
constexpr int MAP_DAMAGE_MAX = 100;
constexpr float MAP_DAMAGE_SECONDS = 10.0f; // an overlay vanishes this long after the last hit

struct DamagedVoxel {
    int x, y, z; // game coordinates
    int damage;
    int active;
    float time; // window_time of the last hit
};

// Written by map_damage and map_damage_expire only, on the main thread (the overlay drawing reads them).
extern const DamagedVoxel (&map_damaged_voxels)[MAP_DAMAGE_SLOTS];

// A cube of map_cube_line, in store coordinates (z vertical, 0 at the top).
struct MapCube {
    int x, y, z;
};
constexpr int MAP_CUBE_LINE_MAX = 64;

inline uint32_t map_color_swap(uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// What the map tells the layers above it. A null entry does nothing; app wires them at start-up.
struct MapHooks {
    // The block at (x, y, z) changed, or this is a neighbour of a changed block across a render
    // chunk's border: whatever is built from that column must be rebuilt. Called from the main
    // thread (map_set) and from the physics thread (map_clear_block).
    void (*block_changed)(int x, int y, int z);
};
void map_set_hooks(const MapHooks& hooks);

// Flat world and damage slots. The floating-block search starts apart (map_physics_init).
void map_init(void);
// Replaces the map by the decoded stream; returns 1 when the stream was complete, 0 when it ran short
// (the partial map is kept either way). used (may be null) receives the bytes the columns took, which
// falls short of length when anything follows the last column.
int map_load_vxl(const uint8_t* bytes, size_t length, size_t* used = nullptr);
// Replaces the map by an empty one (all air, holding no memory to speak of) and clears the damage:
// what is left when no game is shown. The next load replaces it.
void map_release(void);
uint32_t map_get(int x, int y, int z);  // 0 for air and outside
int map_isair(int x, int y, int z);     // above the top is air; below the bottom and outside x/z solid
void map_set(int x, int y, int z, uint32_t color); // MAP_COLOR_AIR removes the block; main thread
// Makes a block air from any thread (the physics thread's removals). The diagonal chunk neighbours
// and the shaded row are always notified, since the meshing settings are the main thread's to read.
void map_clear_block(int x, int y, int z);
// What else a change reaches besides the neighbours across a render-chunk border: the diagonal
// neighbours (ambient occlusion reads across corners) and the next chunk row when the change lies
// within MAP_SHADE_REACH of it (the sun diagonal, and the cells a greedy mesh reads next to its
// border).
enum : unsigned { MAP_REACH_DIAGONALS = 1, MAP_REACH_SHADE = 2 };
constexpr int MAP_SHADE_REACH = 10;
// Reports a changed block and every neighbour across a render-chunk border that the change can affect
// (MapHooks::block_changed), with what reach adds.
void map_notify_chunks(int x, int y, int z, unsigned reach);

// The world as it stands as one VXL stream (vxl_encode.h), taken under the shared lock; the caller
// frees it. 0 when the store cannot be expressed.
int map_encode_vxl(uint8_t** out_bytes, size_t* out_length);

// Copies for the chunk workers; the caller frees them (free). Allocation failure is fatal.
MapBlock* map_copy_blocks(int chunk_x, int chunk_y, int* count);
// The entries of the columns just outside the chunk, in one go: its -x column, +x column, -y row and
// +y row (store axes, wrapping around the map), counts[i] entries each, one after the other.
MapBlock* map_copy_chunk_surroundings(int chunk_x, int chunk_y, int counts[4]);
uint32_t* map_copy_solids(void); // the whole bitmap, (512 * 512 * 64 + 31) / 32 words
// A window of whole columns, two bitmap words per column as in the full bitmap (z 0..31, then 32..63),
// w x h columns starting at store column (x0, y0), wrapping around the map horizontally; column
// (i, j) of the window starts at word 2 * (j * w + i). Needs the 64-layer map.
uint32_t* map_copy_solid_columns(int x0, int y0, int w, int h);

int map_damage(int x, int y, int z, int amount, float now); // the damage after this hit
int map_damage_get(int x, int y, int z);
// Deactivates slots whose last hit is MAP_DAMAGE_SECONDS old or whose block is gone.
void map_damage_expire(float now);

float map_sunblock(int x, int y, int z);
// Cubes on the line between two store positions, both included, at most MAP_CUBE_LINE_MAX;
// out may be null to count only.
int map_cube_line(int x1, int y1, int z1, int x2, int y2, int z2, MapCube* out);
int map_object_visible(float x, float y, float z);
