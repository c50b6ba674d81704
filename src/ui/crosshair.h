#pragma once
// The crosshair of the in-game screen as the settings choose it: the image, a dot or a cross of four
// lines (crosshair_style), in one of a few named colours (crosshair_color), with a side in pixels
// whatever the window size (crosshair_size). Main thread, inside the 2-D pass.
#include <cstdint>

enum {
    CROSSHAIR_IMAGE = 0, // png/target.png, tinted
    CROSSHAIR_DOT = 1,
    CROSSHAIR_CROSS = 2,
    CROSSHAIR_STYLES = 3,
};

struct CrosshairColor {
    const char* name;
    uint8_t r, g, b;
};

constexpr int CROSSHAIR_COLORS = 8;
// The colours the crosshair_color setting picks, by number, and the styles' names, as the settings
// screen shows them.
extern const CrosshairColor crosshair_colors[CROSSHAIR_COLORS];
extern const char* const crosshair_style_names[CROSSHAIR_STYLES];

// One filled rectangle of a crosshair: left, bottom, width, height in window pixels (y upwards).
struct CrosshairRect {
    float x, y, w, h;
};
// The rectangles a dot or a cross of this side is made of, centred on (cx, cy); their dark border is
// one pixel around each. Returns how many (at most 4; none for the image).
int crosshair_shape(int style, float side, float cx, float cy, CrosshairRect out[4]);

// Draws the crosshair of the settings in the middle of a window of width x height pixels.
void crosshair_draw(float width, float height);
