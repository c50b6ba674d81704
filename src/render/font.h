#pragma once
// Text from two TrueType fonts, rasterised by FreeType on demand into one alpha atlas per font and pixel
// size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum {
    FONT_FIXEDSYS = 0, // "fonts/Fixedsys.ttf"
    FONT_TERMINAL = 1, // "fonts/Terminal.ttf", drawn 1.5 times larger for the same requested size
};

constexpr int FONT_FIRST_CHAR = 31;
constexpr int FONT_CHAR_COUNT = 224; // 31 to 254

// One glyph of an atlas: its rectangle there (x1, y1 exclusive; empty for a glyph without ink or one that
// did not fit), where the rectangle's top-left corner sits relative to the pen on the baseline (y grows
// downwards), and how far the pen then moves.
struct FontGlyph {
    uint16_t x0, y0, x1, y1;
    float xoff, yoff;
    float xadvance;
};

// One baked font. Records live until font_reset; their addresses stay valid until then.
struct Font {
    FontGlyph* chars; // FONT_CHAR_COUNT glyphs for the characters 31 to 254, owned
    int32_t type;
    uint32_t texture_id; // ALPHA atlas
    int32_t texture_width;
    int32_t texture_height;
    float size; // pixel size it was baked at (the requested size, times 1.5 for FONT_TERMINAL)
};

// The rasterised glyphs of a font file at one pixel size, before any upload.
struct FontAtlas {
    FontGlyph* chars; // FONT_CHAR_COUNT, malloc'd
    uint8_t* pixels;  // width * height alpha bytes, top row first, malloc'd
    int32_t width;
    int32_t height;
};

// Rasterises the characters 31 to 254 of the font file's bytes at a pixel size (the distance from the
// highest ascender to the lowest descender) into the first atlas of 64 x 64, 64 x 128, 128 x 128, ... that
// holds them all, or the limit x limit atlas with as many as fit. False, with nothing allocated, for bytes
// that are not a font, a font none of whose visible ASCII characters can be drawn, or a size that is not
// positive.
bool font_bake(const uint8_t* data, size_t size, float pixel_size, int limit, FontAtlas* out);
void font_atlas_free(FontAtlas* atlas);

void font_init(void);
void font_select(int type);
// The cached font of the current type at this size, baked first if needed; null for an unknown type or
// a font file that is not a usable font.
Font* font_find(float size);
// Width in pixels of the widest line of text at this size.
float font_length(float size, const char* text);
// Draws text with its top-left corner at (x, y), y growing upwards, in the current colour.
void font_render(float x, float y, float size, const char* text);
void font_centered(float x, float y, float size, const char* text);
// Texts given to font_render (and font_centered) between these two calls are drawn at font_batch_end,
// all texts of one font and size in one draw, each in the colour last given to font_batch_color
// (not the current OpenGL colour). A frame with many short texts is drawn far faster so. The texts
// end up over everything drawn in between; the colour is white afterwards.
void font_batch_begin(void);
void font_batch_color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// Batched texts get a one-pixel border of this colour around every glyph, drawn under the glyphs
// (alpha 0, as at start: none). It stays until changed.
void font_batch_outline(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void font_batch_end(void);
// Whether a batch is being collected.
bool font_batching(void);
// A batch drawn in window pixels (an orthographic projection over the viewport) sends each glyph as
// one point where the GL has shaders: the same pixels as its two triangles (set by default; tests
// clear it to compare).
extern const bool& font_batch_as_points;
void font_set_batch_as_points(bool on);
// Glyphs drawn as points since start.
extern const uint64_t& font_points_drawn;
// Where a text lies on the window: the box of its drawn glyphs (and their outline) within the
// scissor box in force, window pixels with y upwards; a text clipped away wholly has none.
struct FontTextBox {
    float left, bottom, right, top;
    std::string text;
};
// While given (nullptr: none), every text drawn in window pixels (the 2-D passes) adds its box
// there: tests look for texts that cover each other.
void font_set_text_boxes(std::vector<FontTextBox>* boxes);
// Deletes every atlas and empties the cache (the window was resized).
void font_reset(void);
