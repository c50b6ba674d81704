#pragma once
// A tesselator's quads on the screen: drawn straight from its client arrays, or uploaded into a
// DrawBatch. Main thread, with the OpenGL context current.
#include "base/tesselator.h"
#include "render/gl_helpers.h"

// Positions, normals when the tesselator has them, colours only with with_colors (otherwise the
// current OpenGL colour applies).
void tesselator_draw(const Tesselator* t, bool with_colors);
// quad_count x 4 vertices into the batch: BATCH_SHORT_QUADS or BATCH_FLOAT_QUADS by vertex type.
void tesselator_to_batch(const Tesselator* t, DrawBatch* batch);
