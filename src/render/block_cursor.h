#pragma once
// The block cursor: the outline of the cell the watched player would build next, or of every cell of
// the line the local player is dragging. Cells the blocks in hand do not stretch to are red, the
// others white; the outline shows through the world. Main thread, GL context current, drawn in the
// world pass with the frame's camera.
#include "world/map.h"

// The blocks assumed for a watched player other than the local one.
constexpr int BLOCK_CURSOR_OTHERS_LIMIT = 50;

struct BlockCursorCube {
    int x, y, z; // game cell
    bool red;    // beyond the blocks in hand
};

// What the cursor shows, in line order: the line's first cell first, the build cell last.
struct BlockCursorPlan {
    int count;
    BlockCursorCube cubes[MAP_CUBE_LINE_MAX];
};

// What the cursor would show from the camera as it is now; false when it shows nothing (nobody
// watched holds the block tool, the local player's is still coming up after a switch, no build
// cell, too far).
bool block_cursor_plan(BlockCursorPlan* out);
// Marks the cubes beyond limit red: counting along the line from its first cell, every cube whose
// number (from 1) is above the limit, so the cubes nearest the build cell turn red first.
void block_cursor_split(BlockCursorPlan* plan, int limit);
void block_cursor_render(void);
