#pragma once
// Floating blocks: a thread of its own searches the structure next to each removed block, lowest
// blocks first; a structure that never reaches the two bottom layers is removed from the map and
// handed to the main thread as one falling, spinning, bouncing record with a ready-built mesh.
#include <cstdint>

#include "base/hashtable.h"
#include "base/tesselator.h"

constexpr int FALLING_BLOCKS_SLOTS = 32;

// Packed game position: y in bits 0-7, x in bits 8-19, z in bits 20-31.
inline uint32_t map_physics_key(int x, int y, int z) { return (uint32_t)z << 20 | (uint32_t)x << 8 | (uint32_t)y; }
inline int map_physics_key_x(uint32_t k) { return (int)(k >> 8 & 0xFFF); }
inline int map_physics_key_y(uint32_t k) { return (int)(k & 0xFF); }
inline int map_physics_key_z(uint32_t k) { return (int)(k >> 20); }

// Binary min-heap of packed keys ordered by height (the low byte) only.
struct PositionHeap {
    uint32_t* keys;
    int count;
    int capacity;
};
void position_heap_init(PositionHeap* h);
void position_heap_push(PositionHeap* h, uint32_t key);
uint32_t position_heap_pop(PositionHeap* h); // the key with the lowest height; heap must not be empty
bool position_heap_empty(const PositionHeap* h);
void position_heap_free(PositionHeap* h);

struct FallingBlocks {
    HashTable voxels; // packed key -> game colour
    float velocity[3];
    float pos[3];    // current centre
    float origin[3]; // centre at the collapse; the mesh is relative to it
    float rotation[2]; // degrees about x and about y
    int voxel_count;
    int alive;
    int rotation_dir; // bit 0: rotation about x grows; bit 1: about y grows
    int mesh_taken;   // the drawing side has taken the mesh (falling_blocks_take_mesh)
    Tesselator mesh;  // float vertices with colours, until taken
};

// The debris slots, written by this module only (main thread). A slot's record is new whenever it
// is alive with its mesh not yet taken.
extern const FallingBlocks (&falling_blocks)[FALLING_BLOCKS_SLOTS];

// Effects of the debris. Null entries do nothing; the sound and particle modules install theirs.
struct MapPhysicsHooks {
    void (*arrived)(const float pos[3]); // a falling structure appears
    void (*bounced)(const float pos[3]); // it hits the ground
    void (*crumbled)(const float pos[3], uint32_t game_color); // once per particle when it comes to rest
};
void map_physics_set_hooks(const MapPhysicsHooks& hooks);
// The hooks installed.
extern const MapPhysicsHooks& map_physics_hooks;

// After map_init: clears the debris slots; creates the queues and starts the thread the first time.
void map_physics_init(void);
// After the block at (x, y, z) became air: queue its solid neighbours for the floating-block search.
// Nothing is queued before map_physics_init (an edit from a test or a tool).
void map_update_physics(int x, int y, int z);
// The thread's body; runs forever.
void map_physics_thread(void);

// The search of one start block. Returns 1 when the structure is floating, with every block of it
// (packed key -> game colour) in *set, which the caller releases; 0 when it is grounded, the start
// is air or below y = 2 (nothing is left in *set). Reads the map under the shared lock per query.
int map_physics_search(int x, int y, int z, HashTable* set);
// Removes a floating structure from the map and builds its falling record.
void map_physics_collapse(HashTable* set, FallingBlocks* out);

void falling_blocks_update(float dt);
// Hands the mesh of an alive slot whose mesh is not yet taken over to the caller, who frees it
// (tesselator_free); the record keeps only its CPU state. False (and *out untouched) otherwise.
bool falling_blocks_take_mesh(int slot, Tesselator* out);
// Records waiting in the falling queue (for the main loop and tests).
int falling_blocks_queued(void);
// Blocks until the thread has handled every position queued so far, or timeout_ms elapsed.
// Returns true when idle.
bool map_physics_wait_idle(int timeout_ms);
