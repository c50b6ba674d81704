#pragma once
// The two top-down views of the in-game screen: the minimap, a 128 x 128-block window around the
// camera in the top-right corner, and, while the map action is toggled on, the map view of the
// whole map with its lettered grid. Both show texture_minimap (one pixel per block column, painted
// by the chunk workers) with markers on top: bases, intel, territories, players, tracers and the
// camera. A map position (x, z) is a block coordinate on the horizontal plane: x and z of players
// and the camera, x and y of the world state's objects (kept in wire orientation).

// Blocks across the minimap window.
constexpr float MINIMAP_WINDOW = 128.0f;

// The minimap window's corner (the smallest x and z it shows) for a camera there.
struct MinimapWindow {
    float ox, oz;
};
MinimapWindow minimap_window(float camera_x, float camera_z);
// The grid square of a map position, for example "C4": the letter A plus x / 64, then the digit 1
// plus z / 64, each kept to the map's eight columns and rows.
void minimap_grid_square(float x, float z, char out[3]);
// Window pixel of a map position: on the minimap (window w, scale s = height / 600) or the map view.
void minimap_to_screen(const MinimapWindow& window, float x, float z, float width, float s, float* sx, float* sy);
void minimap_view_to_screen(float x, float z, float width, float s, float* sx, float* sy);
// The left edge of what the map view takes, its digits included.
float minimap_view_left(float width, float height);
// Whether a map position lies strictly inside the minimap window.
bool minimap_inside(const MinimapWindow& window, float x, float z);
// The position moved onto the window's border when it lies outside (bases, intel and territories
// stick to the side nearest them).
void minimap_clamp(const MinimapWindow& window, float* x, float* z);

// Step 14 of the in-game 2-D pass: the map view while the map action is on, else the minimap, for a
// window of width x height pixels. The colour is white afterwards.
void minimap_render(float width, float height);
