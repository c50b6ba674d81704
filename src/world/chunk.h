#pragma once
// Render chunks, CPU side: the pending-chunk set that block edits feed, the worker threads that copy a
// chunk out of the map and mesh it, and the queues between them and the main thread. The upload and
// drawing of the results live in chunk_render.
#include <cstdint>

#include "world/map_store.h"
#include "base/tesselator.h"

constexpr int CHUNK_SIZE = 16;    // block columns per chunk side
constexpr int CHUNK_GRID = 32;    // chunks per map side
constexpr int CHUNK_COUNT = CHUNK_GRID * CHUNK_GRID;
constexpr int CHUNK_TILE_BYTES = CHUNK_SIZE * CHUNK_SIZE * 4; // the minimap tile, RGBA
constexpr int CHUNK_WORLD = 512;  // map extent the mesher wraps around
constexpr int CHUNK_DEPTH = 64;   // map height

// A build request: chunk x runs along store x, chunk y along store y (rendering z).
struct ChunkRequest {
    int32_t chunk_x;
    int32_t chunk_y;
    int32_t ambient_occlusion; // the settings when the request was queued
    int32_t greedy_meshing;
    uint32_t generation;       // chunk_generation() when it was queued
};

// A finished build. mesh and tile belong to whoever takes the result (chunk_result_free).
struct ChunkResult {
    int32_t chunk_x;
    int32_t chunk_y;
    uint32_t generation; // of its request
    int32_t max_height;
    Tesselator mesh;
    uint8_t* tile; // 16 x 16 RGBA, row-major by store y
};

// Solidity as the mesher reads it: whole columns, two words per column (word 0 holds z 0..31, word 1
// z 32..63, least significant bit first), a window of width x height columns whose first column is
// store column (x0, y0). Coordinates wrap around the map. The whole bitmap of map_copy_solids is the
// window x0 = y0 = 0, width = height = 512.
struct ChunkSolids {
    const uint32_t* words;
    int x0, y0;
    int width, height;
};

// Columns a chunk's mesh reads around it: one on every side, and ten towards -y for the sun shadow
// (nine for its own cells, one more for those of the row before, which the greedy mesh reads).
constexpr int CHUNK_SOLIDS_BEFORE_X = 1;
constexpr int CHUNK_SOLIDS_BEFORE_Y = 10;
constexpr int CHUNK_SOLIDS_WIDTH = CHUNK_SIZE + 2;
constexpr int CHUNK_SOLIDS_HEIGHT = CHUNK_SIZE + CHUNK_SOLIDS_BEFORE_Y + 1;

// Appends one quad per visible face of the blocks (store order) to t (VERTEX_SHORT, no normals);
// max_height receives 1 + the highest block height. Touches nothing but its arguments.
void chunk_build_mesh(const MapBlock* blocks, int count, const ChunkSolids* solids, Tesselator* t, int* max_height,
                      int ambient_occlusion);
// The colour entries of the columns just outside a chunk, as map_copy_chunk_surroundings gives them:
// its -x column, +x column, -y row and +y row (store axes) one after the other, count[i] each.
struct ChunkSurroundings {
    const MapBlock* blocks;
    int count[4];
};
// The same faces joined: per direction, plane and colour into the rectangles of a greedy cover (no
// ambient occlusion), drawn through every point where other geometry meets their edges, in this
// chunk or across its border, so that nothing cracks open between them. chunk_x and chunk_y name
// the chunk the blocks belong to; the solids must reach one row further towards -y than the
// per-face mesh reads.
void chunk_build_mesh_greedy(const MapBlock* blocks, int count, const ChunkSurroundings* around,
                             const ChunkSolids* solids, int chunk_x, int chunk_y, Tesselator* t, int* max_height);
// The greedy mesher keeps a scratch record (about 260 KB) for each build that ran at the same time;
// this frees all but keep of those not in use.
void chunk_mesh_release_scratch(int keep);
// Paints the chunk's minimap tile: each column's top-most visible block, white on the 64-block grid,
// transparent where a column has no block.
void chunk_paint_tile(const MapBlock* blocks, int count, int chunk_x, int chunk_y, uint8_t* tile);
// Copies what a build of the chunk needs out of the map (shared lock) and meshes it: what a worker does.
void chunk_build(const ChunkRequest* request, ChunkResult* out);

// Workers for a processor count: 16 with 32 or more, half with 4 to 31, otherwise 1.
int chunk_worker_count(int processors);
// Queues, pending set and the workers for this machine's processor count; once at start-up (later
// calls do nothing).
void chunks_start(void);
// Sets up the queues and the pending set if that has not happened yet, then starts that many more
// worker threads (0: none, the requests stay queued).
void chunks_start_with(int workers);
// A worker thread's body; runs until chunks_stop_workers.
void chunk_worker(void);
// Ends every worker once it has finished its current build, and waits for them (bounded by
// timeout_ms). Returns true when all have ended. Queued requests stay queued.
bool chunks_stop_workers(int timeout_ms);

// The chunk of block column (x, z) (game coordinates; y unused) needs a rebuild. Any thread.
void chunk_block_update(int x, int y, int z);
// Chunks waiting in the pending set.
int chunk_pending_count(void);
// Moves every pending chunk into the work queue (main thread, after each network update).
void chunk_update_all(void);
// Drops queued requests and queues all chunks in grid order (a new map).
void chunk_rebuild_all(void);
// Counts the new maps and the worlds left (chunk_rebuild_all, chunk_discard_work): a result of an
// older generation was built from a map that is gone, even if it comes in after newer ones.
uint32_t chunk_generation(void);

// Takes the oldest queued build request without building it (false when there is none).
bool chunk_take_request(ChunkRequest* out);
// Build requests queued and not yet taken by a worker.
int chunk_requests_count(void);
// Drops every pending chunk, every queued request and every finished result (the world is left, or
// a new map starts).
// Builds a worker has begun still deliver their results.
void chunk_discard_work(void);

// Results waiting for the main thread, oldest first.
int chunk_results_count(void);
bool chunk_take_result(ChunkResult* out);
void chunk_result_free(ChunkResult* result);
