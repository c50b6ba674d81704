#include "render/chunk_render.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/config.h"
#include "base/matrix.h"
#include "base/system.h"
#include "game/camera.h"
#include "render/tesselator_draw.h"
#include "render/texture.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

RenderChunk chunk_grid[CHUNK_COUNT];

constexpr float CHUNK_CULL_MARGIN = 22.624f; // a little over half a chunk's diagonal (16 * sqrt(2) / 2)
constexpr float CHUNK_HALF_WIDTH = CHUNK_SIZE / 2.0f;
constexpr float DAMAGE_ALPHA_SCALE = 1.9125f;

struct DrawEntry {
    RenderChunk* chunk;
    int shift_x, shift_z; // in map widths
    float distance;       // squared, horizontal, to the drawn position
};

bool grid_ready = false;
std::vector<ChunkResult> taken;
std::vector<DrawEntry> entries;
ChunkDrawStats stats;
uint64_t uploaded = 0;
uint64_t dropped = 0;
// Meshes uploaded since the allocator last handed its free memory back.
int uploaded_since_release = 0;
// A rebuild of this many chunks frees enough (the workers' meshes) to hand back once it is done.
constexpr int CHUNK_RELEASE_AFTER = CHUNK_COUNT / 4;
Tesselator damage_tesselator;
bool damage_tesselator_ready = false;

float render_distance(void) { return settings.render_distance > 0.0f ? settings.render_distance : 128.0f; }

// Floor division and modulo for grid positions left of or above the map.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

RenderChunk* chunk_at(int cx, int cy) { return &chunk_grid[cy * CHUNK_GRID + cx]; }

} // namespace

const RenderChunk (&render_chunks)[CHUNK_COUNT] = chunk_grid;

void chunk_render_init(void) {
    for (int cy = 0; cy < CHUNK_GRID; cy++)
        for (int cx = 0; cx < CHUNK_GRID; cx++) {
            RenderChunk* c = chunk_at(cx, cy);
            *c = RenderChunk{};
            // A height of 1 serves the frustum test until the first upload brings the real one.
            c->max_height = 1;
            c->x = cx;
            c->y = cy;
        }
    grid_ready = true;
}

void chunks_apply_results(void) {
    if (!grid_ready)
        chunk_render_init();
    int n = chunk_results_count();
    if (n <= 0)
        return;
    taken.clear();
    taken.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        ChunkResult r;
        if (!chunk_take_result(&r))
            break;
        // A result naming a chunk outside the grid cannot be placed; it is only freed.
        if (r.chunk_x >= 0 && r.chunk_x < CHUNK_GRID && r.chunk_y >= 0 && r.chunk_y < CHUNK_GRID)
            chunk_at(r.chunk_x, r.chunk_y)->result_applied = false;
        taken.push_back(r);
    }
    // Newest first, so that for a chunk with several results only the latest is uploaded. A result
    // of an older generation comes from a map that is gone.
    const uint32_t generation = chunk_generation();
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        ChunkResult& r = *it;
        if (r.chunk_x < 0 || r.chunk_x >= CHUNK_GRID || r.chunk_y < 0 || r.chunk_y >= CHUNK_GRID ||
            r.generation != generation) {
            dropped++;
            continue;
        }
        RenderChunk* c = chunk_at(r.chunk_x, r.chunk_y);
        if (c->result_applied) {
            dropped++;
            continue;
        }
        c->result_applied = true;
        // A batch made for the other path (force_displaylist changed) cannot take the upload.
        if (c->batch_created && (c->batch.list != 0) != gl_use_display_lists()) {
            draw_batch_destroy(&c->batch);
            c->batch_created = false;
        }
        if (!c->batch_created) {
            draw_batch_create(&c->batch, true, false);
            c->batch_created = true;
        }
        c->max_height = r.max_height;
        tesselator_to_batch(&r.mesh, &c->batch);
        if (r.tile)
            texture_write_region(&texture_minimap, r.chunk_x * CHUNK_SIZE, r.chunk_y * CHUNK_SIZE, CHUNK_SIZE,
                                 CHUNK_SIZE, r.tile);
        uploaded++;
    }
    for (ChunkResult& r : taken)
        chunk_result_free(&r);
    uploaded_since_release += static_cast<int>(taken.size());
    taken.clear();
    // Once a rebuild is through, what it freed goes back to the system (the workers' meshes were
    // freed into their own arenas, which keep it), and all the greedy mesher's scratch records but
    // the one an edit's rebuild needs.
    if (uploaded_since_release >= CHUNK_RELEASE_AFTER && chunk_requests_count() == 0 && chunk_results_count() == 0) {
        chunk_mesh_release_scratch(1);
        system_release_free_memory();
        uploaded_since_release = 0;
    }
}

void chunks_draw(void) {
    if (!grid_ready)
        chunk_render_init();
    const float r = render_distance();
    // How many chunks to scan beyond each map edge: a distance of 128 gives 143 / 16 + 1 = 9.94,
    // cut to 9.
    const int margin = static_cast<int>((r + 15.0f) / 16.0f + 1.0f);
    const float keep = (r + CHUNK_CULL_MARGIN) * (r + CHUNK_CULL_MARGIN);
    entries.clear();
    for (int j = -margin; j < CHUNK_GRID + margin; j++)
        for (int i = -margin; i < CHUNK_GRID + margin; i++) {
            float cx = (i + 0.5f) * CHUNK_SIZE, cz = (j + 0.5f) * CHUNK_SIZE;
            float dx = camera.x - cx, dz = camera.z - cz;
            float d = dx * dx + dz * dz;
            if (d > keep)
                continue;
            // With a grid of 4, i = -1 gives shift -1 and column 3, and i = -5 gives shift -2 and
            // again column 3, so one chunk can be drawn in several places.
            int shift_x = floor_div(i, CHUNK_GRID), shift_z = floor_div(j, CHUNK_GRID);
            RenderChunk* c = chunk_at(i - shift_x * CHUNK_GRID, j - shift_z * CHUNK_GRID);
            if (!frustum_box_test(cx, 0.0f, cz, CHUNK_HALF_WIDTH, static_cast<float>(c->max_height)))
                continue;
            entries.push_back({c, shift_x, shift_z, d});
        }
    // Nearest first by where each copy is drawn, so depth testing rejects hidden fragments early.
    std::sort(entries.begin(), entries.end(),
              [](const DrawEntry& a, const DrawEntry& b) { return a.distance < b.distance; });
    // The first number counts the copies in range and in view, including chunks with no batch yet;
    // drawn leaves those out.
    stats = {static_cast<int>(entries.size()), 0};
    for (const DrawEntry& e : entries) {
        if (!e.chunk->batch_created)
            continue;
        // The matrix selection and the model matrix's contents are both put back after a copy, so
        // translations do not add up.
        float* saved = matrix_current();
        matrix_use(model_matrix);
        matrix_save();
        matrix_translate(static_cast<float>(e.shift_x * CHUNK_WORLD), 0.0f, static_cast<float>(e.shift_z * CHUNK_WORLD));
        matrix_send_modelview();
        draw_batch_draw(&e.chunk->batch, BATCH_SHORT_QUADS);
        matrix_restore();
        matrix_use(saved);
        stats.drawn++;
    }
    // OpenGL may still hold the last copy's translation, so the restored matrix is sent again.
    matrix_send_modelview();
}

void chunks_release_batches(void) {
    // Released chunks stay undrawn until a new result for them is applied, since chunks_draw skips
    // chunks without a batch.
    for (RenderChunk& c : chunk_grid) {
        if (c.batch_created)
            draw_batch_destroy(&c.batch);
        c.batch_created = false;
    }
}

ChunkDrawStats chunks_draw_stats(void) { return stats; }
uint64_t chunks_uploaded_count(void) { return uploaded; }
uint64_t chunks_dropped_count(void) { return dropped; }

void map_damaged_voxels_render(void) {
    if (!damage_tesselator_ready) {
        tesselator_create(&damage_tesselator, VERTEX_SHORT, 0);
        damage_tesselator_ready = true;
    }
    float* saved = matrix_current();
    matrix_use(model_matrix);
    // The model matrix stays at identity afterwards: matrix_use(saved) restores which matrix is
    // selected, not its contents.
    matrix_set_identity();
    matrix_send_modelview();
    matrix_use(saved);
    // Lets through fragments at exactly the depth already drawn, so the overlay sticks to visible
    // terrain and faces hidden behind other blocks are rejected. The vertices therefore need the
    // same transform as the unshifted chunks.
    glDepthFunc(GL_EQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    tesselator_reset(&damage_tesselator);
    for (const DamagedVoxel& v : map_damaged_voxels) {
        if (!v.active)
            continue;
        // A first hit stores its amount uncapped; beyond 100 the alpha would overflow its byte.
        int damage = std::clamp(v.damage, 0, MAP_DAMAGE_MAX);
        // Damage 100 gives 191.25, cut to 191, and 50 gives 95. The colour bits stay 0, so a face
        // darkens towards black, by about three quarters at most.
        uint32_t alpha = static_cast<uint32_t>(damage * DAMAGE_ALPHA_SCALE);
        tesselator_set_color(&damage_tesselator, alpha << 24);
        for (int face = 0; face < 6; face++)
            tesselator_add_face_s(&damage_tesselator, face, static_cast<int16_t>(v.x), static_cast<int16_t>(v.y),
                                  static_cast<int16_t>(v.z));
    }
    tesselator_draw(&damage_tesselator, true);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
}
