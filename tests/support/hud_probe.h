#pragma once
// Reading back what the HUD drew and comparing a text with the same text drawn alone, in whatever
// window has the current OpenGL context: the hidden test window of hud_fixture.h, or the running
// program's own window between its frames.
#include "base/matrix.h"
#include "ui/hud_draw.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace hud_probe {

// What the window shows where a text drawn alone has no ink.
struct Rgb8 {
    uint8_t r, g, b;
};
constexpr Rgb8 BACKGROUND = {40, 60, 80};

inline bool near_rgb(const uint8_t* p, Rgb8 c, int tolerance) {
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

// The back buffer, RGBA, top row first.
inline std::vector<uint8_t> read_back(int width, int height) {
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    std::vector<uint8_t> bottom_up(size_t(width) * height * 4), out(bottom_up.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; y++)
        std::copy_n(&bottom_up[(height - 1 - y) * row], row, &out[y * row]);
    return out;
}

// The 2-D projection of the HUD: window pixels, y upwards.
inline void projection_2d(int width, int height) { matrix_load_2d(width, height); }

// Compares a frame (read_back) with the text drawn alone over the background the way the HUD draws
// text (the back buffer is overwritten). Counts the pixels where the text alone has ink and the frame
// shows something else, and those within the text's box where the text alone has none but the frame
// shows the text's colour (a different text). 0 when the frame shows exactly that text there, in that
// colour, whatever else of other colours is drawn around it; -1 for a text without a pixel it covers
// whole.
inline int text_mismatch(const std::vector<uint8_t>& frame, int width, int height, int font, float x, float y_up,
                         float size, int align, const char* text, HudColor colour) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(BACKGROUND.r / 255.0f, BACKGROUND.g / 255.0f, BACKGROUND.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    projection_2d(width, height);
    hud_color(colour);
    hud_text(font, x, y_up, size, align, text);
    const std::vector<uint8_t> alone = read_back(width, height);
    const Rgb8 ink = {colour.r, colour.g, colour.b};
    const bool debug = getenv("TW_TEXT_DEBUG") != nullptr;
    int x0 = width, y0 = height, x1 = -1, y1 = -1, differing = 0, covered = 0;
    for (int py = 0; py < height; py++)
        for (int px = 0; px < width; px++) {
            const uint8_t* a = &alone[(size_t(py) * width + px) * 4];
            if (near_rgb(a, BACKGROUND, 2))
                continue;
            x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
            // Pixels the text covers whole; its blended edges show what lies below them.
            if (!near_rgb(a, ink, 3))
                continue;
            covered++;
            const uint8_t* f = &frame[(size_t(py) * width + px) * 4];
            if (!near_rgb(f, ink, 8)) {
                differing++;
                if (debug)
                    fprintf(stderr, "ink %d,%d alone %d,%d,%d frame %d,%d,%d\n", px, py, a[0], a[1], a[2], f[0], f[1], f[2]);
            }
        }
    if (covered == 0)
        return -1;
    for (int py = y0; py <= y1; py++)
        for (int px = x0; px <= x1; px++) {
            const size_t i = (size_t(py) * width + px) * 4;
            if (near_rgb(&alone[i], BACKGROUND, 2) && near_rgb(&frame[i], ink, 8)) {
                differing++;
                if (debug)
                    fprintf(stderr, "extra %d,%d\n", px, py);
            }
        }
    return differing;
}

} // namespace hud_probe
