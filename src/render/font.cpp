#include "render/font.h"

#include "base/file.h"
#include "base/log.h"
#include "base/matrix.h"
#include "base/paths.h"
#include "render/gl_helpers.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint64_t points_drawn = 0;
bool batch_as_points = true;
std::vector<FontTextBox>* text_boxes = nullptr; // where texts report their boxes, while a test asks

constexpr int FONT_LAST_DRAWN = 127; // bytes from 128 up are negative as signed characters: skipped
constexpr int FONT_LAST_VISIBLE = '~';
constexpr int FONT_ATLAS_START = 64;
// Atlas rectangles are 16-bit; no driver offers textures this large anyway.
constexpr int FONT_ATLAS_SIDE_MAX = 32768;
// Glyphs are rasterised at most this large: beyond it not even one fits the largest atlas, and the
// rasteriser's own size fields would overflow.
constexpr float FONT_RASTER_SIZE_MAX = 32768.0f;
constexpr float FONT_TERMINAL_SCALE = 1.5f;
constexpr float FONT_BASELINE = 0.75f; // baseline below the top, in sizes
constexpr float FONT_WIDTH_MARGIN = 0.125f;
constexpr float FONT_TEXCOORD_SCALE = 8192.0f;
constexpr float FONT_26_6 = 64.0f; // FreeType's fixed-point lengths: 1/64 pixel
// Far more than any font of Latin glyphs (the two of the game are well under a megabyte).
constexpr size_t FONT_FILE_CAP = 32u << 20;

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

// The rasteriser, started on first use and kept for the whole run.
FT_Library font_library(void) {
    static FT_Library library = nullptr;
    static bool failed = false;
    if (!library && !failed && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        failed = true;
        log_error("Could not start the font rasteriser");
    }
    return library;
}

struct FontFace {
    FT_Face face = nullptr;
    ~FontFace() {
        if (face)
            FT_Done_Face(face);
    }
};

// The rasteriser's box of one glyph at the face's current size.
struct FontBox {
    FT_UInt index;
    int width, height;
};

// Loads glyphs without rendering them: the box the rendered bitmap will have is known from the outline
// (or the embedded bitmap), so packing never rasterises a glyph that does not fit. Returns how many of the
// visible ASCII characters have ink.
int font_measure(FT_Face face, FontBox* boxes, FontGlyph* chars) {
    int visible = 0;
    for (int i = 0; i < FONT_CHAR_COUNT; i++) {
        FontBox& box = boxes[i];
        FontGlyph& glyph = chars[i];
        box = FontBox{FT_Get_Char_Index(face, static_cast<FT_ULong>(FONT_FIRST_CHAR + i)), 0, 0};
        glyph = FontGlyph{};
        // A glyph the file cannot give stays empty: no ink, no advance.
        if (FT_Load_Glyph(face, box.index, FT_LOAD_DEFAULT) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        glyph.xadvance = static_cast<float>(slot->advance.x) / FONT_26_6;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE && slot->format != FT_GLYPH_FORMAT_BITMAP)
            continue;
        box.width = static_cast<int>(std::min<unsigned>(slot->bitmap.width, INT_MAX));
        box.height = static_cast<int>(std::min<unsigned>(slot->bitmap.rows, INT_MAX));
        glyph.xoff = static_cast<float>(slot->bitmap_left);
        glyph.yoff = -static_cast<float>(slot->bitmap_top);
        const int c = FONT_FIRST_CHAR + i;
        visible += c > ' ' && c <= FONT_LAST_VISIBLE && box.width > 0 && box.height > 0;
    }
    return visible;
}

// Places the boxes in rows, left to right and one pixel apart, as far as they fit. True when all fit;
// the glyphs after the first that does not fit keep empty rectangles.
bool font_pack(const FontBox* boxes, int width, int height, FontGlyph* chars) {
    for (int i = 0; i < FONT_CHAR_COUNT; i++)
        chars[i].x0 = chars[i].y0 = chars[i].x1 = chars[i].y1 = 0;
    int64_t x = 1, y = 1, bottom = 1;
    for (int i = 0; i < FONT_CHAR_COUNT; i++) {
        const int64_t w = boxes[i].width, h = boxes[i].height;
        if (w == 0 || h == 0)
            continue;
        if (x + w + 1 >= width) {
            y = bottom;
            x = 1;
        }
        if (x + w + 1 >= width || y + h + 1 >= height)
            return false;
        chars[i].x0 = static_cast<uint16_t>(x);
        chars[i].y0 = static_cast<uint16_t>(y);
        chars[i].x1 = static_cast<uint16_t>(x + w);
        chars[i].y1 = static_cast<uint16_t>(y + h);
        x += w + 1;
        bottom = std::max(bottom, y + h + 1);
    }
    return true;
}

// Copies one rendered glyph into its rectangle, never beyond it.
void font_blit(const FT_Bitmap& bitmap, const FontGlyph& glyph, uint8_t* pixels, int atlas_width) {
    if (bitmap.pitch <= 0 || !bitmap.buffer)
        return;
    const unsigned rows = std::min<unsigned>(bitmap.rows, glyph.y1 - glyph.y0);
    const unsigned columns = std::min<unsigned>(bitmap.width, glyph.x1 - glyph.x0);
    const unsigned grays = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (unsigned row = 0; row < rows; row++) {
        const uint8_t* source = bitmap.buffer + static_cast<size_t>(row) * static_cast<unsigned>(bitmap.pitch);
        uint8_t* target = pixels + (static_cast<size_t>(glyph.y0) + row) * atlas_width + glyph.x0;
        for (unsigned column = 0; column < columns; column++) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                target[column] = static_cast<uint8_t>(std::min(255u, source[column] * 255u / grays));
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                target[column] = (source[column >> 3] >> (7 - (column & 7)) & 1) ? 255 : 0;
        }
    }
}

int16_t to_short(float v) { return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)); }

bool glyph_drawn(char c) { return c >= FONT_FIRST_CHAR && c <= FONT_LAST_DRAWN; }

struct FontQuad {
    float x0, y0, x1, y1; // screen, y downwards
    float s0, t0, s1, t1;
};

// The glyph's rectangle at the pen, snapped to whole pixels, and the pen moved on by its advance.
FontQuad font_quad(const Font* font, int index, float* pen_x, float pen_y) {
    const FontGlyph& g = font->chars[index];
    const float x = floorf(*pen_x + g.xoff + 0.5f);
    const float y = floorf(pen_y + g.yoff + 0.5f);
    const float ipw = 1.0f / static_cast<float>(font->texture_width);
    const float iph = 1.0f / static_cast<float>(font->texture_height);
    *pen_x += g.xadvance;
    return FontQuad{x,           y,           x + (g.x1 - g.x0), y + (g.y1 - g.y0),
                    g.x0 * ipw, g.y0 * iph, g.x1 * ipw,         g.y1 * iph};
}

void draw_batch(int glyphs) {
    if (glyphs == 0)
        return;
    glVertexPointer(2, GL_SHORT, 0, font_vertices);
    glTexCoordPointer(2, GL_SHORT, 0, font_texcoords);
    glDrawArrays(GL_TRIANGLES, 0, glyphs * 6);
}

// One glyph's two triangles: FONT_VALUES_PER_GLYPH vertex and texture coordinates each, the text's
// top at y (upwards).
void write_glyph(const FontQuad& q, float y, int16_t* v, int16_t* t) {
    const int16_t vx[6] = {to_short(q.x0), to_short(q.x1), to_short(q.x1), to_short(q.x0), to_short(q.x1), to_short(q.x0)};
    const int16_t vy[6] = {to_short(y - q.y1), to_short(y - q.y1), to_short(y - q.y0),
                           to_short(y - q.y1), to_short(y - q.y0), to_short(y - q.y0)};
    const float s0 = q.s0 * FONT_TEXCOORD_SCALE, s1 = q.s1 * FONT_TEXCOORD_SCALE;
    const float t0 = q.t0 * FONT_TEXCOORD_SCALE, t1 = q.t1 * FONT_TEXCOORD_SCALE;
    const int16_t ts[6] = {to_short(s0), to_short(s1), to_short(s1), to_short(s0), to_short(s1), to_short(s0)};
    const int16_t tt[6] = {to_short(t1), to_short(t1), to_short(t0), to_short(t1), to_short(t0), to_short(t0)};
    for (int i = 0; i < 6; i++) {
        v[2 * i] = vx[i];
        v[2 * i + 1] = vy[i];
        t[2 * i] = ts[i];
        t[2 * i + 1] = tt[i];
    }
}

// The state every text is drawn in, and back.
void begin_text_state(const Font* font) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(1.0f / FONT_TEXCOORD_SCALE, 1.0f / FONT_TEXCOORD_SCALE, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->texture_id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void end_text_state(void) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Where the GL has shaders and a batch is drawn in window pixels (the 2-D passes), each glyph goes
// as one point instead of two triangles: a square with the glyph's rectangle in its lower left
// corner, of which the fragment stage keeps the rectangle and gives it the texel the triangles'
// texture coordinates would give each pixel there. The same pixels, one vertex instead of six.
struct GlyphPoint {
    int16_t rect[4];  // left, bottom, right, top in window pixels (y up)
    int16_t tex[4];   // s at the left, t at the bottom, s at the right, t at the top, in 1/8192
    uint8_t rgba[4];
};

const char* const GLYPH_VERTEX_SOURCE =
    "#version 110\n"
    "varying vec4 rect;\n"
    "varying vec4 tex;\n"
    "void main() {\n"
    "    rect = gl_MultiTexCoord0;\n"
    "    tex = gl_MultiTexCoord1;\n"
    "    float side = max(rect.z - rect.x, rect.w - rect.y);\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * vec4(rect.xy + 0.5 * side, 0.0, 1.0);\n"
    "    gl_PointSize = side;\n"
    "    gl_FrontColor = gl_Color;\n"
    "}\n";

const char* const GLYPH_FRAGMENT_SOURCE =
    "#version 110\n"
    "uniform sampler2D atlas;\n"
    "varying vec4 rect;\n"
    "varying vec4 tex;\n"
    "void main() {\n"
    "    vec2 at = (gl_FragCoord.xy - rect.xy) / (rect.zw - rect.xy);\n"
    "    if (at.x >= 1.0 || at.y >= 1.0)\n"
    "        discard;\n"
    "    vec2 st = vec2(mix(tex.x, tex.z, at.x), mix(tex.y, tex.w, at.y)) / 8192.0;\n"
    "    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * texture2D(atlas, st).a);\n"
    "}\n";

// A glyph's outline as one point: the glyph's square grown by a pixel on every side, each pixel as
// opaque as the most inked of its four neighbours in the glyph. The same border as four copies of
// the glyph moved a pixel up, down, left and right, drawn once.
const char* const GLYPH_RING_VERTEX_SOURCE =
    "#version 110\n"
    "varying vec4 rect;\n"
    "varying vec4 tex;\n"
    "void main() {\n"
    "    rect = gl_MultiTexCoord0;\n"
    "    tex = gl_MultiTexCoord1;\n"
    "    float side = max(rect.z - rect.x, rect.w - rect.y) + 2.0;\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * vec4(rect.xy - 1.0 + 0.5 * side, 0.0, 1.0);\n"
    "    gl_PointSize = side;\n"
    "    gl_FrontColor = gl_Color;\n"
    "}\n";

const char* const GLYPH_RING_FRAGMENT_SOURCE =
    "#version 110\n"
    "uniform sampler2D atlas;\n"
    "varying vec4 rect;\n"
    "varying vec4 tex;\n"
    "float ink(vec2 at) {\n"
    "    if (at.x < 0.0 || at.y < 0.0 || at.x >= 1.0 || at.y >= 1.0)\n"
    "        return 0.0;\n"
    "    return texture2D(atlas, vec2(mix(tex.x, tex.z, at.x), mix(tex.y, tex.w, at.y)) / 8192.0).a;\n"
    "}\n"
    "void main() {\n"
    "    vec2 pixel = 1.0 / (rect.zw - rect.xy);\n"
    "    vec2 at = (gl_FragCoord.xy - rect.xy) * pixel;\n"
    "    if (at.x >= 1.0 + pixel.x || at.y >= 1.0 + pixel.y)\n"
    "        discard;\n"
    "    float a = max(max(ink(at - vec2(pixel.x, 0.0)), ink(at + vec2(pixel.x, 0.0))),\n"
    "                  max(ink(at - vec2(0.0, pixel.y)), ink(at + vec2(0.0, pixel.y))));\n"
    "    if (a == 0.0)\n"
    "        discard;\n"
    "    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * a);\n"
    "}\n";

GlProgram glyph_program{};
GlProgram glyph_ring_program{};

GLuint glyph_shader(void) {
    return gl_context_program(&glyph_program, GLYPH_VERTEX_SOURCE, GLYPH_FRAGMENT_SOURCE,
                              "Texts are drawn as triangles: the glyph shader did not build");
}

GLuint glyph_ring_shader(void) {
    return gl_context_program(&glyph_ring_program, GLYPH_RING_VERTEX_SOURCE, GLYPH_RING_FRAGMENT_SOURCE,
                              "Outlined texts are drawn as triangles: the outline shader did not build");
}

// Whether the GL draws object coordinates as window pixels, one to one from the window's corner
// (the orthographic projection of the 2-D passes over the whole viewport).
bool drawing_in_pixels(void) {
    float modelview[16], projection[16], m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    matrix_multiply(m, projection, modelview);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float half_w = 0.5f * static_cast<float>(viewport[2]), half_h = 0.5f * static_cast<float>(viewport[3]);
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
    const int zero[] = {1, 2, 3, 4, 6, 7, 8, 9, 11};
    for (int i : zero)
        if (!near(m[i], 0.0f))
            return false;
    return near(m[0] * half_w, 1.0f) && near(m[5] * half_h, 1.0f) && near(m[15], 1.0f) &&
           near((m[12] + 1.0f) * half_w + static_cast<float>(viewport[0]), 0.0f) &&
           near((m[13] + 1.0f) * half_h + static_cast<float>(viewport[1]), 0.0f);
}

// The texts collected since font_batch_begin, one list of glyphs per baked font: as points when the
// batch began drawing in pixels with the glyph programs (the outlines, all under the glyphs), else
// as triangles (each outline as four copies of the glyph, under the glyph).
struct BatchRun {
    const Font* font;
    std::vector<int16_t> vertices, texcoords;
    std::vector<uint8_t> colours; // RGBA per vertex
    std::vector<GlyphPoint> rings, points;
};
bool batching = false;
GLuint batch_program = 0;       // the glyph program when this batch goes as points
GLuint batch_ring_program = 0;  // and the outline's, 0 where outlined texts go as triangles
GLint batch_viewport[4] = {}; // where it draws, in window pixels
std::vector<BatchRun> batch_runs;

BatchRun& batch_run(const Font* font) {
    for (BatchRun& run : batch_runs)
        if (run.font == font)
            return run;
    batch_runs.push_back(BatchRun{font, {}, {}, {}, {}, {}});
    return batch_runs.back();
}

// Asking the driver for its current colour would make it bring its whole state up to date at every
// text: the batch keeps the colour it was given.
uint8_t batch_colour[4] = {255, 255, 255, 255};

// The outline batched texts get (alpha 0: none), and the window-pixel offsets of its copies where it
// goes as triangles. The four neighbours: a border a pixel wide on every side at half the cost of
// all eight, which only the outer corners of a stroke would add to.
uint8_t batch_outline[4] = {0, 0, 0, 0};
constexpr int OUTLINE_OFFSETS[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

// The drawn glyphs of a text from (x, pen_y), in order; spaces and glyphs without ink are left out.
void layout_text(const Font* font, float x, float size, const char* text, std::vector<FontQuad>* quads) {
    quads->clear();
    float pen_x = x, pen_y = size * FONT_BASELINE;
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            pen_x = x;
            pen_y += size;
            continue;
        }
        if (!glyph_drawn(*p))
            continue;
        const FontQuad q = font_quad(font, *p - FONT_FIRST_CHAR, &pen_x, pen_y);
        if (q.x1 != q.x0 && q.y1 != q.y0)
            quads->push_back(q);
    }
}

// Whether the GL may draw every glyph of a text as a point, each grown by margin pixels on every
// side: it drops a point whose centre is outside the viewport, and draws none larger than it can.
// A text goes whole one way or the other, so its outline never lies over its own letters.
bool text_fits_points(const std::vector<FontQuad>& quads, float y, int margin) {
    const GLint* view = batch_viewport;
    for (const FontQuad& q : quads) {
        const float side = std::max(q.x1 - q.x0, q.y1 - q.y0) + 2.0f * margin;
        const float left = q.x0 - margin, bottom = y - q.y1 - margin;
        if (left < view[0] || bottom < view[1] || left + side > view[0] + view[2] ||
            bottom + side > view[1] + view[3] || side > glyph_program.size_max)
            return false;
    }
    return true;
}

// One glyph as a point of the list, in that colour.
void batch_point(std::vector<GlyphPoint>& list, const FontQuad& q, float y, const uint8_t* rgba) {
    int16_t v[FONT_VALUES_PER_GLYPH], t[FONT_VALUES_PER_GLYPH];
    write_glyph(q, y, v, t);
    GlyphPoint g;
    // Corners 0 (left, bottom) and 2 (right, top) of the triangles.
    g.rect[0] = v[0], g.rect[1] = v[1], g.rect[2] = v[4], g.rect[3] = v[5];
    g.tex[0] = t[0], g.tex[1] = t[1], g.tex[2] = t[4], g.tex[3] = t[5];
    std::copy(rgba, rgba + 4, g.rgba);
    list.push_back(g);
}

// One glyph moved by (dx, dy) window pixels into the run's triangles, in that colour.
void batch_triangles(BatchRun& run, FontQuad q, float y, float dx, float dy, const uint8_t* rgba) {
    q.x0 += dx, q.x1 += dx, q.y0 -= dy, q.y1 -= dy;
    int16_t v[FONT_VALUES_PER_GLYPH], t[FONT_VALUES_PER_GLYPH];
    write_glyph(q, y, v, t);
    run.vertices.insert(run.vertices.end(), v, v + FONT_VALUES_PER_GLYPH);
    run.texcoords.insert(run.texcoords.end(), t, t + FONT_VALUES_PER_GLYPH);
    for (int k = 0; k < 6; k++)
        run.colours.insert(run.colours.end(), rgba, rgba + 4);
}

std::vector<FontQuad> text_quads; // reused from text to text

// A text's glyphs into the run of its font, each over the outline of every glyph of the text.
void batch_text(const Font* font, float x, float y, float size, const char* text) {
    BatchRun& run = batch_run(font);
    layout_text(font, x, size, text, &text_quads);
    const bool outlined = batch_outline[3] > 0;
    const bool as_points = batch_program && (!outlined || batch_ring_program) &&
                           text_fits_points(text_quads, y, outlined ? 1 : 0);
    if (as_points) {
        for (const FontQuad& q : text_quads) {
            if (outlined)
                batch_point(run.rings, q, y, batch_outline);
            batch_point(run.points, q, y, batch_colour);
        }
        return;
    }
    if (outlined)
        for (const auto& offset : OUTLINE_OFFSETS)
            for (const FontQuad& q : text_quads)
                batch_triangles(run, q, y, float(offset[0]), float(offset[1]), batch_outline);
    for (const FontQuad& q : text_quads)
        batch_triangles(run, q, y, 0, 0, batch_colour);
}

// What of a box the scissor test lets through (the kit clips a long text at its cell's edge); false
// when nothing does.
bool clip_to_scissor(FontTextBox* box) {
    if (!glIsEnabled(GL_SCISSOR_TEST))
        return true;
    GLint clip[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, clip);
    box->left = std::max(box->left, float(clip[0]));
    box->bottom = std::max(box->bottom, float(clip[1]));
    box->right = std::min(box->right, float(clip[0] + clip[2]));
    box->top = std::min(box->top, float(clip[1] + clip[3]));
    return box->left < box->right && box->bottom < box->top;
}

// The ink of a text drawn at (x, y) into the boxes being collected, in the coordinates it is drawn in.
void record_text_box(const Font* font, float x, float y, float size, const char* text) {
    layout_text(font, x, size, text, &text_quads);
    if (text_quads.empty())
        return;
    const float grow = batching && batch_outline[3] > 0 ? 1.0f : 0.0f;
    FontTextBox box{x, y, x, y, text};
    box.left = box.bottom = 1e30f;
    box.right = box.top = -1e30f;
    for (const FontQuad& q : text_quads) {
        box.left = std::min(box.left, q.x0 - grow);
        box.right = std::max(box.right, q.x1 + grow);
        box.bottom = std::min(box.bottom, y - q.y1 - grow);
        box.top = std::max(box.top, y - q.y0 + grow);
    }
    if (!clip_to_scissor(&box))
        return; // wholly clipped away: nothing of it shows
    text_boxes->push_back(box);
}

void draw_glyph_points(const Font* font, const std::vector<GlyphPoint>& points, GLuint program) {
    if (points.empty())
        return;
    glBindTexture(GL_TEXTURE_2D, font->texture_id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool multisampled = gl_points_begin(program);
    glUniform1i(glGetUniformLocation(program, "atlas"), 0);
    const GlyphPoint* first = points.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_SHORT, sizeof(GlyphPoint), first->rect);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlyphPoint), first->rgba);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_SHORT, sizeof(GlyphPoint), first->rect);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_SHORT, sizeof(GlyphPoint), first->tex);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size()));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl_points_end(multisampled);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    points_drawn += points.size();
}

} // namespace

const uint64_t& font_points_drawn = points_drawn;
const bool& font_batch_as_points = batch_as_points;

void font_set_batch_as_points(bool on) { batch_as_points = on; }
void font_set_text_boxes(std::vector<FontTextBox>* boxes) { text_boxes = boxes; }

bool font_bake(const uint8_t* data, size_t size, float pixel_size, int limit, FontAtlas* out) {
    *out = FontAtlas{};
    // A size that is not positive has no glyph boxes.
    if (!(pixel_size > 0) || !std::isfinite(pixel_size) || !data || size > static_cast<size_t>(LONG_MAX))
        return false;
    FT_Library library = font_library();
    if (!library)
        return false;
    FontFace face;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face.face) != 0)
        return false;
    // The pixel size spans the highest ascender to the lowest descender, so the baseline sits where the
    // text layout expects it whatever the font's em square.
    const float raster = std::min(pixel_size, FONT_RASTER_SIZE_MAX);
    // A font without those heights is sized by its em square instead, one with bitmaps only by its first.
    const FT_Long raster_height = std::max<FT_Long>(1, std::lround(raster * FONT_26_6));
    FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, raster_height, 0, 0};
    FT_Size_RequestRec em_request = {FT_SIZE_REQUEST_TYPE_NOMINAL, 0, raster_height, 0, 0};
    if (FT_Request_Size(face.face, &request) != 0 && FT_Request_Size(face.face, &em_request) != 0 &&
        (face.face->num_fixed_sizes <= 0 || FT_Select_Size(face.face, 0) != 0))
        return false;

    limit = std::clamp(limit, FONT_ATLAS_START, FONT_ATLAS_SIDE_MAX);
    FontGlyph* chars = static_cast<FontGlyph*>(calloc(FONT_CHAR_COUNT, sizeof(FontGlyph)));
    if (!chars)
        LOG_OUT_OF_MEMORY();
    FontBox boxes[FONT_CHAR_COUNT];
    // A file whose tables open but none of whose letters, digits or signs can be drawn (a cut or
    // damaged file) is no usable font.
    if (font_measure(face.face, boxes, chars) == 0) {
        free(chars);
        return false;
    }

    int width = FONT_ATLAS_START, height = FONT_ATLAS_START;
    while (!font_pack(boxes, width, height, chars) && !(width >= limit && height >= limit)) {
        // Capped at the limit so a maximum that is not a power of two is still reached.
        if (width < height)
            width = std::min(width * 2, limit);
        else
            height = std::min(height * 2, limit);
    }

    uint8_t* pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * height, 1));
    if (!pixels)
        LOG_OUT_OF_MEMORY();
    for (int i = 0; i < FONT_CHAR_COUNT; i++) {
        const FontGlyph& glyph = chars[i];
        if (glyph.x1 == glyph.x0 || glyph.y1 == glyph.y0)
            continue;
        if (FT_Load_Glyph(face.face, boxes[i].index, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0 ||
            face.face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
            continue;
        font_blit(face.face->glyph->bitmap, glyph, pixels, width);
    }
    *out = FontAtlas{chars, pixels, width, height};
    return true;
}

void font_atlas_free(FontAtlas* atlas) {
    free(atlas->chars);
    free(atlas->pixels);
    *atlas = FontAtlas{};
}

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

    const std::string file = paths_asset(font_files[font_type]);
    const char* path = file.c_str();
    size_t file_size = 0;
    uint8_t* data = static_cast<uint8_t*>(file_load_asset(path, FONT_FILE_CAP, &file_size));
    FontAtlas atlas;
    const bool baked = data && font_bake(data, file_size, size, limit, &atlas);
    free(data);
    if (!baked) {
        log_error("Not a usable TrueType font: %s", path);
        font_unusable[font_type] = true;
        return nullptr;
    }
    log_debug("font texsize: %i:%ipx [size %f] type: %i", atlas.width, atlas.height, static_cast<double>(size),
             font_type);

    Font* font = static_cast<Font*>(calloc(1, sizeof(Font)));
    if (!font)
        LOG_OUT_OF_MEMORY();
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &font->texture_id);
    glBindTexture(GL_TEXTURE_2D, font->texture_id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlas.width, atlas.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas.pixels);
    // Set once here: changing a texture's parameters after it was drawn with makes a software
    // renderer finish everything drawn so far, which at every text of a frame costs more than the text.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    free(atlas.pixels);

    font->chars = atlas.chars;
    font->type = font_type;
    font->texture_width = atlas.width;
    font->texture_height = atlas.height;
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
        font_quad(font, *p - FONT_FIRST_CHAR, &x, y);
    }
    return std::max(widest, x) + size * FONT_WIDTH_MARGIN;
}

void font_render(float x, float y, float size, const char* text) {
    const Font* font = font_find(size);
    if (!font || !font_vertices || !text)
        return;
    // Only texts drawn in window pixels have a place on the window to report.
    if (text_boxes && drawing_in_pixels())
        record_text_box(font, x, y, size, text);
    if (batching) {
        batch_text(font, x, y, size, text);
        return;
    }
    begin_text_state(font);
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
        const FontQuad q = font_quad(font, *p - FONT_FIRST_CHAR, &pen_x, pen_y);
        write_glyph(q, y, font_vertices + glyphs * FONT_VALUES_PER_GLYPH, font_texcoords + glyphs * FONT_VALUES_PER_GLYPH);
        if (++glyphs == FONT_GLYPHS_PER_BATCH) {
            draw_batch(glyphs);
            glyphs = 0;
        }
    }
    draw_batch(glyphs);
    end_text_state();
}

void font_batch_begin(void) {
    font_batch_end();
    batching = true;
    batch_program = batch_as_points ? glyph_shader() : 0;
    if (batch_program && !drawing_in_pixels())
        batch_program = 0;
    batch_ring_program = batch_program ? glyph_ring_shader() : 0;
    glGetIntegerv(GL_VIEWPORT, batch_viewport);
}

bool font_batching(void) { return batching; }

void font_batch_outline(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    batch_outline[0] = red;
    batch_outline[1] = green;
    batch_outline[2] = blue;
    batch_outline[3] = alpha;
}

void font_batch_color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    batch_colour[0] = red;
    batch_colour[1] = green;
    batch_colour[2] = blue;
    batch_colour[3] = alpha;
}

void font_batch_end(void) {
    batching = false;
    bool drawn = false;
    for (BatchRun& run : batch_runs) {
        drawn |= !run.points.empty();
        draw_glyph_points(run.font, run.rings, batch_ring_program);
        draw_glyph_points(run.font, run.points, batch_program);
        if (run.vertices.empty())
            continue;
        drawn = true;
        begin_text_state(run.font);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_SHORT, 0, run.vertices.data());
        glTexCoordPointer(2, GL_SHORT, 0, run.texcoords.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, run.colours.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(run.vertices.size() / 2));
        glDisableClientState(GL_COLOR_ARRAY);
        end_text_state();
    }
    // The lists keep their memory for the next batch; the colour a color array leaves is undefined.
    for (BatchRun& run : batch_runs) {
        run.vertices.clear();
        run.texcoords.clear();
        run.colours.clear();
        run.rings.clear();
        run.points.clear();
    }
    if (drawn)
        glColor4ub(255, 255, 255, 255);
}

void font_centered(float x, float y, float size, const char* text) {
    font_render(x - font_length(size, text) / 2, y, size, text);
}

void font_reset(void) {
    batch_runs.clear();
    batching = false;
    for (Font* f : font_cache) {
        glDeleteTextures(1, &f->texture_id);
        free(f->chars);
        free(f);
    }
    font_cache.clear();
    for (bool& b : font_unusable)
        b = false;
}
