#pragma once
// Drawing of the falling debris (world/map_physics.h). The physics thread builds each record's mesh
// on the CPU; the GL context belongs to the main thread, so the mesh is taken and uploaded into a
// batch of this module on the first frame that shows the record. The batches live in a table of
// their own, one per debris slot. Main thread, with the OpenGL context current.
#include "render/gl_helpers.h"

// Draws every falling record where it is, the farthest from the camera first. Batches of records
// that came to rest are freed first.
void falling_blocks_render(void);
// The batch drawn for a debris slot, or nullptr while it has none.
const DrawBatch* falling_blocks_batch(int slot);
// Deletes every batch (for a change of the OpenGL context); records already uploaded stay undrawn.
void falling_blocks_release_batches(void);
