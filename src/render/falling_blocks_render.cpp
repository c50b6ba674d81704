// Drawing of the falling debris. The physics thread builds each record's mesh on the CPU; the GL
// context belongs to the main thread, so the upload happens here, on the first frame that shows it.
#include <GL/glew.h>

#include <algorithm>

#include "game/camera.h"
#include "render/gl_helpers.h"
#include "world/map_physics.h"
#include "base/matrix.h"
#include "base/tesselator.h"

namespace {

float falling_distance_squared(const FallingBlocks& f) {
    const float dx = f.pos[0] - camera_x, dy = f.pos[1] - camera_y, dz = f.pos[2] - camera_z;
    return dx * dx + dy * dy + dz * dz;
}

void falling_upload(FallingBlocks* f) {
    draw_batch_create(&f->batch, true, false);
    tesselator_to_batch(&f->mesh, &f->batch);
    tesselator_free(&f->mesh);
    f->has_display_list = 1;
}

} // namespace

void falling_blocks_render(void) {
    // The debris is translucent: the farthest is drawn first so that nearer pieces blend over it.
    int order[FALLING_BLOCKS_SLOTS];
    int alive = 0;
    for (int i = 0; i < FALLING_BLOCKS_SLOTS; i++)
        if (falling_blocks[i].alive)
            order[alive++] = i;
    if (alive == 0)
        return;
    float distance[FALLING_BLOCKS_SLOTS];
    for (int i = 0; i < alive; i++)
        distance[order[i]] = falling_distance_squared(falling_blocks[order[i]]);
    std::sort(order, order + alive, [&](int a, int b) { return distance[a] > distance[b]; });

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    matrix_use(model_matrix);
    for (int i = 0; i < alive; i++) {
        FallingBlocks* f = &falling_blocks[order[i]];
        matrix_save();
        matrix_set_identity();
        matrix_translate(f->pos[0], f->pos[1], f->pos[2]);
        matrix_rotate(f->rotation[0], 1.0f, 0.0f, 0.0f);
        matrix_rotate(f->rotation[1], 0.0f, 1.0f, 0.0f);
        matrix_send_modelview();
        if (!f->has_display_list)
            falling_upload(f);
        // Depth first, then colour: only the front-most faces blend, so the piece looks like a
        // tinted solid instead of showing its own inner and rear faces.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        draw_batch_draw(&f->batch, BATCH_FLOAT_QUADS);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        draw_batch_draw(&f->batch, BATCH_FLOAT_QUADS);
        matrix_restore();
    }
    glDisable(GL_BLEND);
}
