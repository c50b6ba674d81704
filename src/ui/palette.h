#pragma once
// The block colour of the local player: the arrow keys step through the 8 x 8 palette, E takes the
// colour of whatever the player points at. Every change is the local player's at once and is sent
// to the server, which tells the others. Main thread only.
#include <cstdint>

struct HitResult;

constexpr int PALETTE_SIDE = 8; // shades and hues
// Where an arrow key starts from when the colour is on no cell of the palette.
constexpr int PALETTE_FALLBACK_SHADE = 3;
constexpr int PALETTE_FALLBACK_HUE = 0;

struct PaletteCell {
    int shade; // 0 dark .. 7 light
    int hue;   // 0 grey, red, orange, yellow, green, cyan, blue, magenta
};

// The cell whose colour is this game colour (red in the low byte); false when none is.
bool palette_find(uint32_t color, PaletteCell* out);
// The colour one arrow key (ACTION_CUBE_COLOR_UP, _DOWN, _LEFT, _RIGHT) away from color: left and
// right lower and raise the shade, up and down lower and raise the hue, each wrapping around.
uint32_t palette_step(uint32_t color, int action);
// The colour to take from what a pointing test found: a block's colour darkened by its damage, a
// player's block colour, or the fog's when nothing was hit.
uint32_t palette_sample(const HitResult* hit);

// The local player's block colour as a game colour.
uint32_t palette_local_color(void);
// Makes color the local player's block colour and tells the server.
void palette_set_local_color(uint32_t color);
// The arrow keys' step and E's sample, for the local player.
void palette_step_local(int action);
void palette_sample_local(void);
