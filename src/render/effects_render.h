#pragma once
// Drawing of the effects in the world pass: particles (cubes in one batch, cartridge cases as
// models), tracers and grenades. Main thread, GL context current, the frame's camera set up.

// Living particles within the render distance (horizontally) of the camera.
void particles_render(void);
// Every active tracer, turned along its flight.
void tracers_render(void);
// Every active grenade on its lowest voxel, tumbling while it moves.
void grenades_render(void);
// Deletes the point shader (built again on the next use): what only the game draws.
void effects_render_release(void);

// Cube faces and triangles of the last particles_render (for tests and benchmarks): a cube shows
// the faces turned towards the eye; a small one showing three is drawn as its outline of four
// triangles instead of six, and one that reaches no pixel is left out.
// Where shaders are available, a small cube whose centre is in view goes as one point instead,
// which covers the same pixels.
unsigned particles_render_quads(void);
unsigned particles_render_triangles(void);
unsigned particles_render_points(void);
// Small cubes as points when the GL can (tests turn it off to see the outlines).
extern const bool& particles_small_as_points;
void particles_set_small_as_points(bool on);
