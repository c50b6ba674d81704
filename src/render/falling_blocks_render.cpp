#include "render/falling_blocks_render.h"

#include <GL/glew.h>

#include <algorithm>

#include "base/matrix.h"
#include "game/camera.h"
#include "render/tesselator_draw.h"
#include "world/map_physics.h"

namespace {

struct FallingBatch {
    DrawBatch batch;
    bool created;
};

FallingBatch falling_batches[FALLING_BLOCKS_SLOTS];

void falling_batch_destroy(FallingBatch* b) {
    if (b->created)
        draw_batch_destroy(&b->batch);
    b->created = false;
}

// Keeps the table in step with the slots: a record that is gone, or replaced by a new one, loses its
// batch; a new record's mesh is taken over and uploaded.
void falling_sync_batches(void) {
    for (int i = 0; i < FALLING_BLOCKS_SLOTS; i++) {
        const FallingBlocks& f = falling_blocks[i];
        FallingBatch& b = falling_batches[i];
        if (!f.alive || !f.mesh_taken)
            falling_batch_destroy(&b);
        Tesselator mesh;
        if (!b.created && falling_blocks_take_mesh(i, &mesh)) {
            draw_batch_create(&b.batch, true, false);
            tesselator_to_batch(&mesh, &b.batch);
            tesselator_free(&mesh);
            b.created = true;
        }
    }
}

} // namespace

void falling_blocks_render(void) {
    falling_sync_batches();
    // The debris is translucent: the farthest is drawn first so that nearer pieces blend over it.
    int order[FALLING_BLOCKS_SLOTS];
    float distance[FALLING_BLOCKS_SLOTS];
    int shown = 0;
    for (int i = 0; i < FALLING_BLOCKS_SLOTS; i++) {
        const FallingBlocks& f = falling_blocks[i];
        if (!f.alive || !falling_batches[i].created)
            continue;
        const float dx = f.pos[0] - camera.x, dy = f.pos[1] - camera.y, dz = f.pos[2] - camera.z;
        distance[i] = dx * dx + dy * dy + dz * dz;
        order[shown++] = i;
    }
    if (shown == 0)
        return;
    std::sort(order, order + shown, [&](int a, int b) { return distance[a] > distance[b]; });

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    matrix_use(model_matrix);
    for (int i = 0; i < shown; i++) {
        const FallingBlocks& f = falling_blocks[order[i]];
        const DrawBatch& batch = falling_batches[order[i]].batch;
        matrix_save();
        matrix_set_identity();
        matrix_translate(f.pos[0], f.pos[1], f.pos[2]);
        matrix_rotate(f.rotation[0], 1.0f, 0.0f, 0.0f);
        matrix_rotate(f.rotation[1], 0.0f, 1.0f, 0.0f);
        matrix_send_modelview();
        // Depth first, then colour: only the front-most faces blend, so the piece looks like a
        // tinted solid instead of showing its own inner and rear faces.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        draw_batch_draw(&batch, BATCH_FLOAT_QUADS);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        draw_batch_draw(&batch, BATCH_FLOAT_QUADS);
        matrix_restore();
    }
    glDisable(GL_BLEND);
}

const DrawBatch* falling_blocks_batch(int slot) {
    if (slot < 0 || slot >= FALLING_BLOCKS_SLOTS || !falling_batches[slot].created)
        return nullptr;
    return &falling_batches[slot].batch;
}

void falling_blocks_release_batches(void) {
    for (FallingBatch& b : falling_batches)
        falling_batch_destroy(&b);
}
