/*
 * Provides a small software canvas: 32-bit pixels with red in the low byte and alpha in the high
 * one, stored row by row. Curved and slanted shapes reduce to an inside test that img_shape
 * samples to get a coverage, while text and rectangles cover whole pixels. Nearly all drawing ends
 * in img_blend, which clips to the image and composites with straight alpha, so callers may draw
 * partly or wholly outside. PNG loading and saving convert between this layout and plain RGBA
 * bytes through lodepng.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lodepng.h>

namespace {

// Each row string must hold at least five characters, since img_text reads columns 0 to 4 of all
// seven rows without checking.
struct Glyph {
    char c;
    const char* rows[7];
};

// Hand-drawn 5x7 glyphs; '#' is a set pixel.
const Glyph glyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {';', {"     ", " ##  ", " ##  ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'x', {"     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #"}},
};

const Glyph* find_glyph(char c) {
    // Lower-case letters borrow the capitals, except x, which has its own smaller glyph at the end
    // of the table. Text that went through an upper-casing step first gets the full-height X
    // instead.
    if (c >= 'a' && c <= 'z' && c != 'x') c = char(c - 'a' + 'A');
    for (const Glyph& g : glyphs)
        if (g.c == c) return &g;
    // Null covers characters without a glyph, the space among them; img_text then draws nothing
    // but still moves on.
    return nullptr;
}

// Index 0 is red, 1 green, 2 blue and 3 alpha.
int channel(uint32_t c, int i) { return int(c >> (8 * i) & 255); }

}  // namespace

Image img_new(int width, int height, uint32_t fill) {
    Image img;
    img.width = width;
    img.height = height;
    // Both sizes are widened before multiplying so that the product is not limited to int. Neither
    // may be negative, as the cast would turn it into a huge count.
    img.pixels.assign(size_t(width) * size_t(height), fill);
    return img;
}

uint32_t img_get(const Image& img, int x, int y) {
    // Reading outside gives transparent black instead of an error; img_outline relies on this when
    // it looks at neighbours beyond the border.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0;
    return img.pixels[size_t(y) * img.width + x];
}

// Replaces the pixel, alpha included, where img_blend would mix with what is there. It is the way
// to put a transparent value into an image.
void img_set(Image& img, int x, int y, uint32_t color) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    img.pixels[size_t(y) * img.width + x] = color;
}

void img_blend(Image& img, int x, int y, uint32_t color, float coverage) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || coverage <= 0.0f) return;
    uint32_t& d = img.pixels[size_t(y) * img.width + x];
    // Coverage scales the colour's own alpha, so a half-covered pixel of an opaque colour acts
    // like a colour of alpha 0.5.
    float sa = channel(color, 3) / 255.0f * std::min(coverage, 1.0f);
    float da = channel(d, 3) / 255.0f;
    // This is the usual "over" rule. Opaque red at coverage 0.5 on opaque black gives oa = 0.5 + 1
    // * 0.5 = 1 and a red of 127.5, stored as 128.
    float oa = sa + da * (1.0f - sa);
    // Two fully transparent inputs would lead to a division by zero below.
    if (oa <= 0.0f) {
        d = 0;
        return;
    }
    int out[4];
    for (int i = 0; i < 3; i++) {
        // Stored colours are not multiplied by alpha, so the weighted sum is divided by the
        // resulting alpha. On an empty pixel this returns the drawn colour unchanged, and
        // antialiased edges do not darken.
        float v = (channel(color, i) * sa + channel(d, i) * da * (1.0f - sa)) / oa;
        out[i] = std::clamp(int(std::lround(v)), 0, 255);
    }
    out[3] = std::clamp(int(std::lround(oa * 255.0f)), 0, 255);
    d = img_rgba(out[0], out[1], out[2], out[3]);
}

void img_fill_rect(Image& img, int x0, int y0, int x1, int y1, uint32_t color) {
    // The right and bottom edges are exclusive, so rectangles sharing an edge do not overlap and a
    // translucent colour is not applied twice there. Clipping the loop bounds keeps oversized
    // rectangles cheap.
    for (int y = std::max(0, y0); y < std::min(img.height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); x++) img_blend(img, x, y, color);
}

void img_shape(Image& img, float x0, float y0, float x1, float y1, uint32_t color,
               const std::function<bool(float, float)>& inside) {
    // The box only limits which pixels are tested; a shape reaching beyond it is cut off, so
    // callers must pass bounds that enclose it. Rounding outwards keeps partly covered border
    // pixels.
    int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    int ix1 = std::min(img.width - 1, int(std::ceil(x1))), iy1 = std::min(img.height - 1, int(std::ceil(y1)));
    for (int y = iy0; y <= iy1; y++)
        for (int x = ix0; x <= ix1; x++) {
            int hits = 0;
            // Sixteen samples sit at offsets 0.125, 0.375, 0.625 and 0.875 in both directions. If
            // 8 of them are inside, the pixel is blended at coverage 0.5.
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++)
                    if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) hits++;
            if (hits) img_blend(img, x, y, color, hits / 16.0f);
        }
}

void img_circle(Image& img, float cx, float cy, float r, uint32_t color) {
    img_shape(img, cx - r, cy - r, cx + r, cy + r, color,
              [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

void img_ring(Image& img, float cx, float cy, float r_in, float r_out, uint32_t color) {
    img_shape(img, cx - r_out, cy - r_out, cx + r_out, cy + r_out, color, [=](float x, float y) {
        float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Comparing squared distances avoids a square root for each sample. An r_in of 0 gives a
        // full disc.
        return d <= r_out * r_out && d >= r_in * r_in;
    });
}

void img_line(Image& img, float x0, float y0, float x1, float y1, float width, uint32_t color) {
    float hw = width / 2;
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    img_shape(img, std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw, std::max(y0, y1) + hw,
              color, [=](float x, float y) {
                  // t is the nearest point along the segment, from 0 at the start to 1 at the end.
                  // Clamping it gives the line round ends, and a line of zero length becomes a dot
                  // of diameter width instead of dividing by zero.
                  float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
                  float px = x0 + t * dx - x, py = y0 + t * dy - y;
                  return px * px + py * py <= hw * hw;
              });
}

void img_polygon(Image& img, const std::vector<float>& xy, uint32_t color) {
    // The list holds x and y in turn, so six numbers are the three corners a polygon needs at
    // least.
    if (xy.size() < 6) return;
    float minx = xy[0], maxx = xy[0], miny = xy[1], maxy = xy[1];
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        minx = std::min(minx, xy[i]);
        maxx = std::max(maxx, xy[i]);
        miny = std::min(miny, xy[i + 1]);
        maxy = std::max(maxy, xy[i + 1]);
    }
    size_t n = xy.size() / 2;
    img_shape(img, minx, miny, maxx, maxy, color, [&](float x, float y) {
        bool in = false;
        // j trails i and starts at the last corner, so the outline closes itself and the first
        // point need not be repeated.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            // Even-odd rule: each edge crossed by a ray going right from the sample flips the
            // answer, so regions overlapped twice become holes. The first test admits only edges
            // that span y, which also rules out level edges and their zero divisor.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    });
}

// Alpha is mixed like the colours. A t of 0 gives a and 1 gives b; values beyond that range
// extrapolate until each channel hits its limit.
uint32_t img_mix(uint32_t a, uint32_t b, float t) {
    int out[4];
    for (int i = 0; i < 4; i++)
        out[i] = std::clamp(int(std::lround(channel(a, i) * (1 - t) + channel(b, i) * t)), 0, 255);
    return img_rgba(out[0], out[1], out[2], out[3]);
}

uint32_t img_scale_rgb(uint32_t c, float f) {
    int out[3];
    // Alpha is left alone, and results are cut down, not rounded: 101 * 0.5 gives 50, while 200 *
    // 1.5 is held at 255.
    for (int i = 0; i < 3; i++) out[i] = std::clamp(int(channel(c, i) * f), 0, 255);
    return img_rgba(out[0], out[1], out[2], channel(c, 3));
}

void img_vgradient(Image& img, int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom) {
    for (int y = y0; y < y1; y++) {
        // Dividing by the row count minus one lets the last row reach the bottom colour exactly:
        // five rows get 0, 0.25, 0.5, 0.75 and 1. A single row takes the top colour.
        uint32_t c = img_mix(top, bottom, y1 - y0 > 1 ? float(y - y0) / float(y1 - y0 - 1) : 0.0f);
        img_fill_rect(img, x0, y, x1, y + 1, c);
    }
}

void img_text(Image& img, int x, int y, int scale, const std::string& text, uint32_t color) {
    int pen = x;
    for (char c : text) {
        const Glyph* g = find_glyph(c);
        if (g)
            for (int r = 0; r < 7; r++)
                for (int col = 0; col < 5; col++)
                    if (g->rows[r][col] == '#')
                        img_fill_rect(img, pen + col * scale, y + r * scale, pen + (col + 1) * scale,
                                      y + (r + 1) * scale, color);
        // Five columns plus one blank one, for known and unknown characters alike, which keeps the
        // text in step with img_text_width.
        pen += 6 * scale;
    }
}

int img_text_width(int scale, const std::string& text) {
    // The blank column after the last character is not counted: two characters at scale 2 are 2 *
    // 12 - 2 = 22 pixels wide.
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void img_outline(Image& img, uint32_t color, int thickness) {
    // The outline goes into a second image because painting it into img would make new pixels
    // count as neighbours, and it would keep spreading.
    Image under = img_new(img.width, img.height, 0);
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            bool near = false;
            // The neighbourhood is a square, so corners come out square too. Only pixels more than
            // half opaque count, which keeps faint antialiasing from widening the outline.
            for (int dy = -thickness; dy <= thickness && !near; dy++)
                for (int dx = -thickness; dx <= thickness && !near; dx++)
                    if (channel(img_get(img, x + dx, y + dy), 3) > 127) near = true;
            if (near) img_set(under, x, y, color);
        }
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            uint32_t c = img_get(img, x, y);
            // The original is blended on top, so its soft edges mix with the outline colour and
            // not with transparency. The image does not grow, so shapes need room around them for
            // the outline.
            img_blend(under, x, y, c);
        }
    img = std::move(under);
}

void img_blit(Image& dst, const Image& src, int x, int y, int factor) {
    for (int j = 0; j < src.height * factor; j++)
        for (int i = 0; i < src.width * factor; i++)
            img_blend(dst, x + i, y + j, img_get(src, i / factor, j / factor));
}

void img_blit_fit(Image& dst, const Image& src, int x, int y, int w, int h) {
    if (src.width <= 0 || src.height <= 0) return;
    float f = std::min(float(w) / src.width, float(h) / src.height);
    // Enlarging uses whole factors only, so pixels stay equally large: 48 x 48 in a 128 box has f
    // = 2.67, cut to 2, and is drawn at 96 with a margin of 16. Shrinking keeps the exact ratio.
    if (f >= 1.0f) f = std::floor(f);
    // The minimum of 1 keeps a very thin image from vanishing when it is shrunk.
    int dw = std::max(1, int(src.width * f)), dh = std::max(1, int(src.height * f));
    int ox = x + (w - dw) / 2, oy = y + (h - dh) / 2;
    for (int j = 0; j < dh; j++)
        for (int i = 0; i < dw; i++)
            img_blend(dst, ox + i, oy + j, img_get(src, int(i / f), int(j / f)));
}

bool img_save_png(const Image& img, const std::string& path) {
    std::vector<unsigned char> bytes(img.pixels.size() * 4);
    // Shifting the channels out one by one gives R, G, B, A order whatever the byte order of the
    // machine.
    for (size_t i = 0; i < img.pixels.size(); i++)
        for (int c = 0; c < 4; c++) bytes[4 * i + c] = (unsigned char)(img.pixels[i] >> (8 * c));
    return lodepng_encode32_file(path.c_str(), bytes.data(), unsigned(img.width), unsigned(img.height)) == 0;
}

bool img_load_png(const std::string& path, Image* out) {
    unsigned char* data = nullptr;
    unsigned w = 0, h = 0;
    if (lodepng_decode32_file(&data, &w, &h, path.c_str()) != 0) {
        // lodepng allocates the buffer with malloc and leaves it to the caller, so both ways out
        // free it; it may still be null here, which free accepts. On failure out is not touched.
        free(data);
        return false;
    }
    *out = img_new(int(w), int(h));
    // The decoder delivers 8-bit RGBA whatever colour type the file has, so four bytes per pixel
    // holds for greyscale and palette images too.
    for (size_t i = 0; i < size_t(w) * h; i++)
        out->pixels[i] = img_rgba(data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]);
    free(data);
    return true;
}
