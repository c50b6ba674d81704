#include "render/font.h"

#include "base/file.h"
#include "base/log.h"

#include <GL/glew.h>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int FONT_FIRST_CHAR = 31;
constexpr int FONT_CHAR_COUNT = 224; // 31 to 254
constexpr int FONT_LAST_DRAWN = 127; // bytes from 128 up are negative as signed characters: skipped
constexpr int FONT_ATLAS_START = 64;
constexpr float FONT_TERMINAL_SCALE = 1.5f;
constexpr float FONT_BASELINE = 0.75f; // baseline below the top, in sizes
constexpr float FONT_WIDTH_MARGIN = 0.125f;
constexpr float FONT_TEXCOORD_SCALE = 8192.0f;

constexpr size_t FONT_BUFFER_BYTES = 8192;
constexpr int FONT_VALUES_PER_GLYPH = 12; // 6 vertices x 2 coordinates
constexpr int FONT_GLYPHS_PER_BATCH =
    static_cast<int>(FONT_BUFFER_BYTES / (FONT_VALUES_PER_GLYPH * sizeof(int16_t))); // 341

const char* const font_files[] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};
constexpr int FONT_TYPE_COUNT = 2;

int font_type = FONT_FIXEDSYS;
int16_t* font_vertices = nullptr;
int16_t* font_texcoords = nullptr;
std::vector<Font*> font_cache;
// A file that is not a usable font is reported once, not on every lookup of every frame.
bool font_unusable[FONT_TYPE_COUNT];

bool font_type_known(int type) { return type >= 0 && type < FONT_TYPE_COUNT; }

// The rasteriser trusts the table directory blindly, so it is checked against the file's length first.
bool font_data_valid(const unsigned char* data, size_t size) {
    if (size < 12)
        return false;
    const uint32_t tables = static_cast<uint32_t>(data[4]) << 8 | data[5];
    if (tables == 0 || 12 + static_cast<size_t>(tables) * 16 > size)
        return false;
    for (uint32_t i = 0; i < tables; i++) {
        const unsigned char* entry = data + 12 + i * 16;
        const size_t offset = static_cast<size_t>(entry[8]) << 24 | entry[9] << 16 | entry[10] << 8 | entry[11];
        const size_t length = static_cast<size_t>(entry[12]) << 24 | entry[13] << 16 | entry[14] << 8 | entry[15];
        if (offset > size || length > size - offset)
            return false;
    }
    stbtt_fontinfo info;
    return stbtt_GetFontOffsetForIndex(data, 0) == 0 && stbtt_InitFont(&info, data, 0);
}

int16_t to_short(float v) { return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)); }

bool glyph_drawn(char c) { return c >= FONT_FIRST_CHAR && c <= FONT_LAST_DRAWN; }

void draw_batch(int glyphs) {
    if (glyphs == 0)
        return;
    glVertexPointer(2, GL_SHORT, 0, font_vertices);
    glTexCoordPointer(2, GL_SHORT, 0, font_texcoords);
    glDrawArrays(GL_TRIANGLES, 0, glyphs * 6);
}

} // namespace

void font_init(void) {
    font_vertices = static_cast<int16_t*>(malloc(FONT_BUFFER_BYTES));
    font_texcoords = static_cast<int16_t*>(malloc(FONT_BUFFER_BYTES));
    if (!font_vertices || !font_texcoords)
        LOG_OUT_OF_MEMORY();
    font_cache.clear();
}

void font_select(int type) { font_type = type; }

Font* font_find(float size) {
    if (font_type == FONT_TERMINAL)
        size *= FONT_TERMINAL_SCALE;
    for (Font* f : font_cache)
        if (f->size == size && f->type == font_type)
            return f;
    if (!font_type_known(font_type) || font_unusable[font_type])
        return nullptr;
    // A size that is not positive gives glyph boxes the rasteriser cannot handle.
    if (!(size > 0) || !std::isfinite(size))
        return nullptr;

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (glGetError() != GL_NO_ERROR)
        max_size = 0;
    // The growth stops at the driver's maximum; without an answer the smallest atlas is the maximum.
    const int limit = std::max<int>(max_size, FONT_ATLAS_START);

    size_t file_size = 0;
    unsigned char* data = static_cast<unsigned char*>(file_load(font_files[font_type], &file_size));
    if (!font_data_valid(data, file_size)) {
        log_error("Not a usable TrueType font: %s", font_files[font_type]);
        font_unusable[font_type] = true;
        free(data);
        return nullptr;
    }

    Font* font = static_cast<Font*>(calloc(1, sizeof(Font)));
    stbtt_bakedchar* chars = static_cast<stbtt_bakedchar*>(calloc(FONT_CHAR_COUNT, sizeof(stbtt_bakedchar)));
    if (!font || !chars)
        LOG_OUT_OF_MEMORY();

    int width = FONT_ATLAS_START, height = FONT_ATLAS_START;
    unsigned char* atlas = nullptr;
    for (;;) {
        unsigned char* grown = static_cast<unsigned char*>(realloc(atlas, static_cast<size_t>(width) * height));
        if (!grown)
            LOG_OUT_OF_MEMORY();
        atlas = grown;
        const int result =
            stbtt_BakeFontBitmap(data, 0, size, atlas, width, height, FONT_FIRST_CHAR, FONT_CHAR_COUNT, chars);
        if (result > 0 || (width >= limit && height >= limit))
            break;
        // Capped at the limit so a maximum that is not a power of two is still reached.
        if (width < height)
            width = std::min(width * 2, limit);
        else
            height = std::min(height * 2, limit);
    }
    log_debug("font texsize: %i:%ipx [size %f] type: %i", width, height, static_cast<double>(size), font_type);

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &font->texture_id);
    glBindTexture(GL_TEXTURE_2D, font->texture_id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    free(atlas);
    free(data);

    font->chars = chars;
    font->type = font_type;
    font->texture_width = width;
    font->texture_height = height;
    font->size = size;
    font_cache.push_back(font);
    return font;
}

float font_length(float size, const char* text) {
    const Font* font = font_find(size);
    if (!font)
        return 0;
    float x = 0, y = 0, widest = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            widest = std::max(widest, x);
            x = 0;
            continue;
        }
        if (!glyph_drawn(*p))
            continue;
        stbtt_aligned_quad q;
        stbtt_GetBakedQuad(font->chars, font->texture_width, font->texture_height, *p - FONT_FIRST_CHAR, &x, &y,
                           &q, 1);
    }
    return std::max(widest, x) + size * FONT_WIDTH_MARGIN;
}

void font_render(float x, float y, float size, const char* text) {
    const Font* font = font_find(size);
    if (!font || !font_vertices)
        return;

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(1.0f / FONT_TEXCOORD_SCALE, 1.0f / FONT_TEXCOORD_SCALE, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->texture_id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // A text longer than the buffers hold is drawn in several batches, never cut.
    float pen_x = x, pen_y = size * FONT_BASELINE;
    int glyphs = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            pen_x = x;
            pen_y += size;
            continue;
        }
        if (!glyph_drawn(*p))
            continue;
        stbtt_aligned_quad q;
        stbtt_GetBakedQuad(font->chars, font->texture_width, font->texture_height, *p - FONT_FIRST_CHAR, &pen_x,
                           &pen_y, &q, 1);
        const int16_t vx[6] = {to_short(q.x0), to_short(q.x1), to_short(q.x1),
                               to_short(q.x0), to_short(q.x1), to_short(q.x0)};
        const int16_t vy[6] = {to_short(y - q.y1), to_short(y - q.y1), to_short(y - q.y0),
                               to_short(y - q.y1), to_short(y - q.y0), to_short(y - q.y0)};
        const float s0 = q.s0 * FONT_TEXCOORD_SCALE, s1 = q.s1 * FONT_TEXCOORD_SCALE;
        const float t0 = q.t0 * FONT_TEXCOORD_SCALE, t1 = q.t1 * FONT_TEXCOORD_SCALE;
        const int16_t ts[6] = {to_short(s0), to_short(s1), to_short(s1), to_short(s0), to_short(s1), to_short(s0)};
        const int16_t tt[6] = {to_short(t1), to_short(t1), to_short(t0), to_short(t1), to_short(t0), to_short(t0)};
        int16_t* v = font_vertices + glyphs * FONT_VALUES_PER_GLYPH;
        int16_t* t = font_texcoords + glyphs * FONT_VALUES_PER_GLYPH;
        for (int i = 0; i < 6; i++) {
            v[2 * i] = vx[i];
            v[2 * i + 1] = vy[i];
            t[2 * i] = ts[i];
            t[2 * i + 1] = tt[i];
        }
        if (++glyphs == FONT_GLYPHS_PER_BATCH) {
            draw_batch(glyphs);
            glyphs = 0;
        }
    }
    draw_batch(glyphs);

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void font_centered(float x, float y, float size, const char* text) {
    font_render(x - font_length(size, text) / 2, y, size, text);
}

void font_reset(void) {
    for (Font* f : font_cache) {
        glDeleteTextures(1, &f->texture_id);
        free(f->chars);
        free(f);
    }
    font_cache.clear();
    for (bool& b : font_unusable)
        b = false;
}
