/*
 * Hands a tesselator's quads to OpenGL, either drawn at once from its own arrays, with each client
 * array switched off again afterwards, or uploaded into a batch of the matching vertex kind.
 */
#include "render/tesselator_draw.h"

#include <GL/glew.h>

void tesselator_draw(const Tesselator* t, bool with_colors) {
    if (t->quad_count == 0)
        return;
    // The pointers refer to the tesselator's own memory, which glDrawArrays reads before it
    // returns, so the tesselator may be refilled straight afterwards.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, t->vertex_type == VERTEX_FLOAT ? GL_FLOAT : GL_SHORT, 0, t->vertices);
    if (t->has_normal) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_BYTE, 0, t->normals);
    }
    if (with_colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, t->colors);
    }
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(t->quad_count * TESSELATOR_QUAD_VERTICES));
    if (with_colors)
        glDisableClientState(GL_COLOR_ARRAY);
    if (t->has_normal)
        glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void tesselator_to_batch(const Tesselator* t, DrawBatch* batch) {
    int kind = t->vertex_type == VERTEX_FLOAT ? BATCH_FLOAT_QUADS : BATCH_SHORT_QUADS;
    draw_batch_upload(batch, t->quad_count * TESSELATOR_QUAD_VERTICES, kind, t->colors, t->vertices,
                      t->has_normal ? t->normals : nullptr);
}
