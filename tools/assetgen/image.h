#pragma once
// A small RGBA canvas for drawing the program's images procedurally, with anti-aliased shapes given
// as inside/outside predicates and a 5x7 pixel font for labels.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pixels are 0xAABBGGRR words (red in the lowest byte), rows top first: the byte order R, G, B, A.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

constexpr uint32_t img_rgba(int r, int g, int b, int a = 255) {
    return uint32_t(r & 255) | uint32_t(g & 255) << 8 | uint32_t(b & 255) << 16 | uint32_t(a & 255) << 24;
}

Image img_new(int width, int height, uint32_t fill = 0);
uint32_t img_get(const Image& img, int x, int y);
void img_set(Image& img, int x, int y, uint32_t color);
// Source-over blend of color at the given coverage (0..1) onto one pixel; outside pixels are ignored.
void img_blend(Image& img, int x, int y, uint32_t color, float coverage = 1.0f);
void img_fill_rect(Image& img, int x0, int y0, int x1, int y1, uint32_t color);  // inclusive-exclusive
// Fills the region where inside(x, y) holds, sampling each pixel of the box 4x4 times (x, y continuous,
// pixel (i, j) spans [i, i+1) x [j, j+1)).
void img_shape(Image& img, float x0, float y0, float x1, float y1, uint32_t color,
               const std::function<bool(float, float)>& inside);
void img_circle(Image& img, float cx, float cy, float r, uint32_t color);
void img_ring(Image& img, float cx, float cy, float r_in, float r_out, uint32_t color);
void img_line(Image& img, float x0, float y0, float x1, float y1, float width, uint32_t color);
void img_polygon(Image& img, const std::vector<float>& xy, uint32_t color);
// Vertical gradient over the rows y0..y1-1 of the column range.
void img_vgradient(Image& img, int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom);
// 5x7 pixel glyphs (upper case, digits, a few signs), each pixel drawn as a scale x scale square,
// 6 * scale wide per character.
void img_text(Image& img, int x, int y, int scale, const std::string& text, uint32_t color);
int img_text_width(int scale, const std::string& text);
// Draws a dark outline of the given thickness around every pixel with alpha above 127, under the image.
void img_outline(Image& img, uint32_t color, int thickness = 1);
// Copies src into dst at (x, y), scaled by an integer factor (nearest), blending by alpha.
void img_blit(Image& dst, const Image& src, int x, int y, int factor = 1);
// Scales src to fit into w x h (nearest), keeping the aspect, and blits it centred in that box.
void img_blit_fit(Image& dst, const Image& src, int x, int y, int w, int h);
uint32_t img_mix(uint32_t a, uint32_t b, float t);
uint32_t img_scale_rgb(uint32_t c, float f);

bool img_save_png(const Image& img, const std::string& path);
bool img_load_png(const std::string& path, Image* out);
