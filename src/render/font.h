#pragma once
// Text from two TrueType fonts, baked on demand into one alpha atlas per font and pixel size.
#include <cstdint>

#include <stb_truetype.h>

enum {
    FONT_FIXEDSYS = 0, // "fonts/Fixedsys.ttf"
    FONT_TERMINAL = 1, // "fonts/Terminal.ttf", drawn 1.5 times larger for the same requested size
};

// One baked font. Records live until font_reset; their addresses stay valid until then.
struct Font {
    stbtt_bakedchar* chars; // 224 glyph records for the characters 31 to 254, owned
    int32_t type;
    uint32_t texture_id; // ALPHA atlas
    int32_t texture_width;
    int32_t texture_height;
    float size; // pixel size it was baked at (the requested size, times 1.5 for FONT_TERMINAL)
};

void font_init(void);
void font_select(int type);
// The cached font of the current type at this size, baked first if needed; null for an unknown type or
// a font file that is not a usable TrueType font.
Font* font_find(float size);
// Width in pixels of the widest line of text at this size.
float font_length(float size, const char* text);
// Draws text with its top-left corner at (x, y), y growing upwards, in the current colour.
void font_render(float x, float y, float size, const char* text);
void font_centered(float x, float y, float size, const char* text);
// Deletes every atlas and empties the cache (the window was resized).
void font_reset(void);
