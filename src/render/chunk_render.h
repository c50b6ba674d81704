#pragma once
// Render chunks, GPU side: the 32 x 32 grid of uploaded chunk meshes, the per-frame upload of the
// workers' results and the drawing of the visible chunks, repeated around the map's edges so that
// the world seems endless. Main thread only (needs the OpenGL context).
#include <cstdint>

#include "render/gl_helpers.h"
#include "world/chunk.h"

struct RenderChunk {
    DrawBatch batch;   // BATCH_SHORT_QUADS with colours, without normals
    int32_t max_height; // 1 + highest block height
    bool result_applied; // scratch flag of chunks_apply_results
    bool batch_created;  // without a batch the chunk is not drawn
    int32_t x;
    int32_t y;
};

// Indexed by chunk y * 32 + chunk x (chunk y runs along rendering z). Written by this module only.
extern const RenderChunk (&render_chunks)[CHUNK_COUNT];

// Sets up the grid (max_height 1, no batches). Called once with the chunk workers.
void chunk_render_init(void);
// Uploads the newest finished mesh of every chunk that has results waiting; frees all of them.
void chunks_apply_results(void);
// Draws the visible chunks; the model-view matrix holds the camera view and the frustum is current.
void chunks_draw(void);
// Deletes every chunk's batch (the grid stays); the next results create them again. For a change
// of the batch path or of the OpenGL context.
void chunks_release_batches(void);

// Statistics of the last chunks_draw: grid positions kept after culling and batches drawn.
struct ChunkDrawStats {
    int kept;
    int drawn;
};
ChunkDrawStats chunks_draw_stats(void);
// Results uploaded by chunks_apply_results since start, and older duplicates dropped.
uint64_t chunks_uploaded_count(void);
uint64_t chunks_dropped_count(void);

// The darkening overlay of damaged blocks, once per frame after the world. Slots that ran out or
// whose block is gone are cleared by map_damage_expire, which the main loop calls before the frame.
void map_damaged_voxels_render(void);
