#pragma once
// One frame of drawing, in its fixed order: the clear, the world seen from the camera when the active
// screen wants it (chunks, effects, objectives, the local player's logic and cursor, players, debris),
// then the active screen's 3-D and 2-D passes.

// Main loop only, with the OpenGL context current.
void render_frame(void);
