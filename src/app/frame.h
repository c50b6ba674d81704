#pragma once
// One frame of drawing, in its fixed order: the clear, the world seen from the camera when the active
// screen wants it (chunks, effects, objectives, the local player's cursor and first-person model,
// players, debris), then the active screen's 3-D and 2-D passes. It draws what the simulation steps
// left and changes no game state.

// Main loop only, with the OpenGL context current.
void render_frame(void);
