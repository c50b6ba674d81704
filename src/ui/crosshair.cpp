/*
 * Turns the crosshair settings into 2-D drawing at the window's centre. The image style is one
 * tinted texture; the dot and the cross go through crosshair_shape, which computes plain
 * rectangles without touching OpenGL, and are then filled in two passes, border first. The drawing
 * colour is white again on return, and after a dot or a cross texturing and blending are off.
 */
#include "ui/crosshair.h"

#include "base/config.h"
#include "render/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

constexpr uint8_t BORDER_ALPHA = 200; // the image's own border is as dark
constexpr float DOT_SHARE = 0.25f;     // of the side
constexpr float LINE_SHARE = 0.125f;   // a line's thickness, of the side
constexpr float GAP_SHARE = 0.25f;     // the gap in the middle of the cross, of the side

// The settings' ranges and the tables here name the same choices.
constexpr bool row_max_is(const char* key, int max) {
    for (const ConfigRow& row : config_rows)
        if (std::string_view(row.key) == key)
            return row.min == 0 && row.max == max;
    // A key that has no row fails the asserts below too, so renaming a setting stops the build.
    return false;
}
static_assert(row_max_is("crosshair_style", CROSSHAIR_STYLES - 1), "a crosshair style without a name");
static_assert(row_max_is("crosshair_color", CROSSHAIR_COLORS - 1), "a crosshair colour without a name");

const CrosshairColor& color_of(int index) { return crosshair_colors[std::clamp(index, 0, CROSSHAIR_COLORS - 1)]; }

// CrosshairRect keeps the bottom edge while texture_draw_empty wants the top one, hence y + h.
// Growing by 1 moves the corner one pixel out and adds two to each side.
void draw_rects(const CrosshairRect* rects, int n, float grow) {
    for (int i = 0; i < n; i++) {
        const CrosshairRect& r = rects[i];
        texture_draw_empty(r.x - grow, r.y + r.h + grow, r.w + 2 * grow, r.h + 2 * grow);
    }
}

} // namespace

const CrosshairColor crosshair_colors[CROSSHAIR_COLORS] = {
    {"White", 255, 255, 255}, {"Green", 0, 255, 0},  {"Red", 255, 0, 0},       {"Yellow", 255, 255, 0},
    {"Cyan", 0, 255, 255},    {"Pink", 255, 64, 255}, {"Orange", 255, 140, 0}, {"Black", 0, 0, 0},
};

const char* const crosshair_style_names[CROSSHAIR_STYLES] = {"Image", "Dot", "Cross"};

int crosshair_shape(int style, float side, float cx, float cy, CrosshairRect out[4]) {
    if (style == CROSSHAIR_DOT) {
        // Side 16 gives a dot of 4; side 4 would give 1 and is raised to 2.
        const float d = std::max(2.0f, std::round(side * DOT_SHARE));
        out[0] = {std::floor(cx - d / 2), std::floor(cy - d / 2), d, d};
        return 1;
    }
    if (style != CROSSHAIR_CROSS)
        return 0;
    // Side 16 around x = 400: thickness 2, gap 2, arm 8 - 2 = 6, so the left arm covers 392 to 398
    // and the right one 402 to 408. The minimum of 1 keeps every part visible at tiny sides.
    const float thick = std::max(1.0f, std::round(side * LINE_SHARE));
    const float gap = std::max(1.0f, std::round(side * GAP_SHARE / 2));
    const float arm = std::max(1.0f, std::round(side / 2) - gap);
    const float x = std::floor(cx - thick / 2), y = std::floor(cy - thick / 2);
    const float left = std::floor(cx) - gap - arm, bottom = std::floor(cy) - gap - arm;
    out[0] = {left, y, arm, thick};                        // left arm
    out[1] = {std::floor(cx) + gap, y, arm, thick};        // right arm
    out[2] = {x, bottom, thick, arm};                      // lower arm
    out[3] = {x, std::floor(cy) + gap, thick, arm};        // upper arm
    return 4;
}

void crosshair_draw(float width, float height) {
    const float side = float(std::clamp(settings.crosshair_size, 1, 1024));
    const CrosshairColor& c = color_of(settings.crosshair_color);
    // Any other style number draws the image, so an unknown value still shows a crosshair.
    if (settings.crosshair_style != CROSSHAIR_DOT && settings.crosshair_style != CROSSHAIR_CROSS) {
        glColor4ub(c.r, c.g, c.b, 255);
        texture_draw(&texture_target, std::floor((width - side) / 2), std::floor((height + side) / 2), side, side);
        glColor4ub(255, 255, 255, 255);
        return;
    }
    CrosshairRect rects[4];
    const int n = crosshair_shape(settings.crosshair_style, side, width / 2, height / 2, rects);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A black crosshair gets a white border: it has to show on a dark wall as on the sky.
    const uint8_t border = c.r + c.g + c.b < 96 ? 255 : 0;
    glColor4ub(border, border, border, BORDER_ALPHA);
    // All borders come before any fill, so the border of one arm cannot darken another.
    draw_rects(rects, n, 1.0f);
    glColor4ub(c.r, c.g, c.b, 255);
    draw_rects(rects, n, 0.0f);
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
}
