#include "ui/hud_draw.h"

#include "net/network.h"
#include "render/font.h"

#include <GL/glew.h>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int HUD_TEXT_SIZE = 256;

} // namespace

// Texts collected in a font batch take their colour from the batch, not from OpenGL.
void hud_color(HudColor c) {
    glColor4ub(c.r, c.g, c.b, 255);
    font_batch_color(c.r, c.g, c.b, 255);
}

void hud_color_float(float r, float g, float b) {
    glColor4f(r, g, b, 1.0f);
    // Clamps to 0..1, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128.
    auto byte = [](float v) { return uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : v * 255 + 0.5f); };
    font_batch_color(byte(r), byte(g), byte(b), 255);
}

HudColor hud_color_from_game(uint32_t color) {
    // The top byte is dropped: 0x00FF8000 gives red 0, green 128, blue 255.
    return {uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF)};
}

HudColor hud_team_color(int team) {
    const Team* t = network_state_team(team);
    return t ? HudColor{t->red, t->green, t->blue} : HUD_WHITE;
}

float hud_text_width(int font, float size, const char* text) {
    font_select(font);
    const float w = font_length(size, text);
    font_select(FONT_FIXEDSYS);
    return w;
}

void hud_text(int font, float x, float y, float size, int align, const char* text) {
    // The outline comes with the batch: a text drawn on its own is a batch of one.
    const bool own_batch = !font_batching();
    if (own_batch)
        font_batch_begin();
    font_batch_outline(HUD_OUTLINE.r, HUD_OUTLINE.g, HUD_OUTLINE.b, HUD_OUTLINE_ALPHA);
    font_select(font);
    if (align == HUD_ALIGN_RIGHT)
        font_render(x - font_length(size, text), y, size, text);
    else if (align == HUD_ALIGN_CENTER)
        font_centered(x, y, size, text);
    else
        font_render(x, y, size, text);
    font_select(FONT_FIXEDSYS);
    // The menus' texts, batched the same way, have none.
    font_batch_outline(0, 0, 0, 0);
    if (own_batch)
        font_batch_end();
}

void hud_textf(int font, float x, float y, float size, int align, const char* format, ...) {
    char text[HUD_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    // Longer results are cut to 255 bytes plus the terminator.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hud_text(font, x, y, size, align, text);
}
