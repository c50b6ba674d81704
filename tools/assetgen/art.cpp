// The images. HUD icons are white or light grey shapes with a dark outline on transparency, because
// the HUD tints them (yellow counters, red health); map markers likewise take the team colour.
#include <cmath>
#include <map>

#include "assetgen.h"
#include "softrender.h"

namespace {

// Draws the game's images entirely in code: HUD icons, scope views, map markers, the splash screen
// and menu pieces. Each drawing function starts from a fresh image and paints shapes back to
// front, so the order of calls decides what stays visible; outlines come after the shapes they
// surround. A table near the end pairs each output path with its drawing function, and both the
// list of paths and the lookup by path are derived from it. Variation comes from a position hash
// instead of a random generator, so repeated runs give the same textures. The y axis points down
// throughout.
constexpr float PI = 3.14159265f;
constexpr uint32_t WHITE = img_rgba(255, 255, 255);
constexpr uint32_t LIGHT = img_rgba(214, 214, 214);
constexpr uint32_t MID = img_rgba(160, 160, 160);
constexpr uint32_t SHADE = img_rgba(120, 120, 120);
// The four greys above are opaque; this one has alpha 230, so a little of the background shows
// through the outlines.
constexpr uint32_t OUTLINE = img_rgba(20, 20, 20, 230);

// Mixes a position and a seed into 32 scrambled bits. The casts to unsigned matter: the products
// overflow by design, which wraps for unsigned values but is undefined for int.
uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t v = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    v = (v ^ (v >> 13)) * 1274126177u;
    return v ^ (v >> 16);
}
// Uses the low 16 bits, so the result runs from 0 to 1 with both ends included. Code that picks
// from ranges has to cope with exactly 1.
float rand01(int x, int y, uint32_t seed) { return (hash2(x, y, seed) & 0xFFFF) / 65535.0f; }

// ---- HUD icons (32 x 32) ----

Image icon_health() {
    Image img = img_new(32, 32);
    // The cross spans pixels 3 to 28 both ways, which leaves room for the two-pixel outline inside
    // the 32 x 32 image. Rectangles are given with their right and bottom edges excluded.
    img_fill_rect(img, 11, 3, 21, 29, WHITE);
    img_fill_rect(img, 3, 11, 29, 21, WHITE);
    img_fill_rect(img, 19, 5, 21, 29, LIGHT);  // soft shading on the lower right
    img_fill_rect(img, 5, 19, 29, 21, LIGHT);
    img_outline(img, OUTLINE, 2);
    return img;
}

Image icon_block() {
    Image img = img_new(32, 32);
    // The three visible faces of a cube share the corner (cx, top + 2h) = (16, 18). The top face
    // is a rhombus 26 wide and 15 high, and both side faces hang d = 14 below it. Changing one
    // number here moves all three faces together without opening gaps.
    float cx = 16, top = 3, w = 13, h = 7.5f, d = 14;
    img_polygon(img, {cx, top, cx + w, top + h, cx, top + 2 * h, cx - w, top + h}, WHITE);
    img_polygon(img, {cx - w, top + h, cx, top + 2 * h, cx, top + 2 * h + d, cx - w, top + h + d}, LIGHT);
    img_polygon(img, {cx + w, top + h, cx, top + 2 * h, cx, top + 2 * h + d, cx + w, top + h + d}, MID);
    img_line(img, cx, top + 2 * h, cx, top + 2 * h + d, 1.0f, SHADE);
    img_outline(img, OUTLINE, 2);
    return img;
}

Image icon_grenade() {
    Image img = img_new(32, 32);
    img_circle(img, 15, 19, 10, LIGHT);
    img_circle(img, 13, 17, 6, WHITE);
    // The grid lines are cut to the body's circle. At x = 10 the circle of radius 10 around (15,
    // 19) covers about y 10.3 to 27.7, which fits a line from 11 to 28. Longer lines would stick
    // out and the outline would follow them.
    for (float x : {10.0f, 15.0f, 20.0f}) img_line(img, x, 11, x, 28, 1.2f, MID);
    for (float y : {15.0f, 21.0f}) img_line(img, 6, y, 24, y, 1.2f, MID);
    img_fill_rect(img, 11, 4, 19, 10, WHITE);   // fuze
    img_line(img, 18, 5, 26, 13, 2.5f, LIGHT);  // lever
    img_ring(img, 8, 6, 2.0f, 3.6f, WHITE);     // pin ring
    img_outline(img, OUTLINE, 2);
    return img;
}

// A cartridge standing upright: case, a narrower neck and a pointed bullet.
void cartridge(Image& img, float x, float y, float w, float h, bool bottleneck) {
    float case_h = h * 0.58f, bullet_h = h - case_h;
    img_fill_rect(img, int(x), int(y + bullet_h), int(x + w), int(y + h), LIGHT);
    img_fill_rect(img, int(x), int(y + h - 2), int(x + w), int(y + h), MID);  // rim
    float bw = bottleneck ? w * 0.62f : w, bx = x + (w - bw) / 2;
    img_polygon(img, {bx, y + bullet_h, bx + bw, y + bullet_h, bx + bw, y + bullet_h * 0.45f, bx + bw / 2, y,
                      bx, y + bullet_h * 0.45f},
                WHITE);
    img_fill_rect(img, int(x + w - 2), int(y + bullet_h), int(x + w), int(y + h - 2), MID);
}

Image icon_semiammo() {
    Image img = img_new(32, 32);
    cartridge(img, 7, 2, 7, 28, true);
    cartridge(img, 18, 2, 7, 28, true);
    img_outline(img, OUTLINE, 2);
    return img;
}

Image icon_smgammo() {
    Image img = img_new(32, 32);
    // With a pitch of 9.5 the cartridges start at 3, 12.5 and 22, and truncation puts the middle
    // case at pixel 12.
    for (int i = 0; i < 3; i++) cartridge(img, 3.0f + 9.5f * i, 10, 6, 19, false);
    img_outline(img, OUTLINE, 2);
    return img;
}

// Three shells: plastic hulls with a crimped top and brass bases with a rim.
Image icon_shotgunammo() {
    Image img = img_new(32, 32);
    for (int i = 0; i < 3; i++) {
        // Shells repeat every 9 pixels and a rim is 9 wide, so the rims meet edge to edge at
        // 2..11, 11..20 and 20..29. The hulls are 7 wide and keep a two-pixel gap, which the
        // one-pixel outlines from both sides fill.
        int x = 3 + 9 * i;
        img_fill_rect(img, x, 6, x + 7, 21, WHITE);     // hull
        img_fill_rect(img, x + 5, 6, x + 7, 21, LIGHT);
        img_fill_rect(img, x + 1, 4, x + 6, 6, LIGHT);  // crimp
        img_fill_rect(img, x + 3, 4, x + 4, 6, SHADE);
        img_fill_rect(img, x, 21, x + 7, 27, MID);      // brass base
        img_fill_rect(img, x, 22, x + 7, 23, LIGHT);
        img_fill_rect(img, x - 1, 27, x + 8, 29, SHADE);  // rim
    }
    img_outline(img, OUTLINE, 1);
    return img;
}

// ---- Scope views (512 x 512): opaque black around a clear lens, so that stretching the first and
// last column fills the screen sides with black ----

Image scope_base(float lens) {
    Image img = img_new(512, 512, img_rgba(0, 0, 0));
    const float c = 256;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            // The added 0.5 measures from the middle of the pixel. Without it the lens would sit
            // half a pixel off centre.
            float dx = x + 0.5f - c, dy = y + 0.5f - c, d = std::sqrt(dx * dx + dy * dy);
            float edge = std::fmin(1.0f, std::fmax(0.0f, d - lens + 0.5f));       // anti-aliased rim
            // The darkening starts at 86 % of the lens radius, grows with the square and reaches
            // 0.75 at the rim. Halfway through that band the value is 0.5, which gives 0.25 x 0.75
            // = 0.1875 and an alpha of 48.
            float vignette = std::fmin(1.0f, std::fmax(0.0f, (d - lens * 0.86f) / (lens * 0.14f)));
            float a = std::fmax(edge, vignette * vignette * 0.75f);
            // The pixel is replaced, not blended, because the image starts as opaque black and
            // blending a clear colour over that would leave it black.
            img_set(img, x, y, img_rgba(0, 0, 0, int(std::lround(a * 255))));
        }
    return img;
}

Image scope_semi() {
    Image img = scope_base(236);
    const uint32_t ink = img_rgba(0, 0, 0, 240);
    // thin centre lines, thick posts towards the rim, mil dots
    img_line(img, 96, 256, 416, 256, 1.6f, ink);
    img_line(img, 256, 96, 256, 416, 1.6f, ink);
    // The side posts begin 240 pixels from the centre, just outside the lens radius of 236, so
    // they run into the black rim. They stop 80 from the centre, beyond the last dot at 60. There
    // is a post on the left, right and bottom, but none at the top.
    img_line(img, 16, 256, 176, 256, 6.0f, ink);
    img_line(img, 336, 256, 496, 256, 6.0f, ink);
    img_line(img, 256, 336, 256, 496, 6.0f, ink);
    for (int i = 1; i <= 3; i++) {
        img_circle(img, 256 + 20.0f * i, 256, 2.6f, ink);
        img_circle(img, 256 - 20.0f * i, 256, 2.6f, ink);
        img_circle(img, 256, 256 + 20.0f * i, 2.6f, ink);
        img_circle(img, 256, 256 - 20.0f * i, 2.6f, ink);
    }
    return img;
}

Image scope_smg() {
    Image img = scope_base(226);
    img_ring(img, 256, 256, 38, 41, img_rgba(230, 40, 30, 230));
    img_circle(img, 256, 256, 3.5f, img_rgba(255, 40, 30, 255));
    for (int k = 0; k < 4; k++) {
        // Quarter turns place four ticks on the axes. They start at radius 48, clear of the ring
        // that ends at 41.
        float a = k * PI / 2, ca = std::cos(a), sa = std::sin(a);
        img_line(img, 256 + ca * 48, 256 + sa * 48, 256 + ca * 70, 256 + sa * 70, 2.5f, img_rgba(230, 40, 30, 230));
    }
    return img;
}

Image scope_shotgun() {
    Image img = scope_base(244);
    const uint32_t ink = img_rgba(10, 10, 10, 230);
    img_ring(img, 256, 256, 88, 93, ink);
    img_circle(img, 256, 256, 4, ink);
    for (int k = 0; k < 4; k++) {
        // The extra PI / 4 turns the four strokes onto the diagonals, starting at radius 100,
        // outside the ring's 93.
        float a = k * PI / 2 + PI / 4, ca = std::cos(a), sa = std::sin(a);
        img_line(img, 256 + ca * 100, 256 + sa * 100, 256 + ca * 140, 256 + sa * 140, 5.0f, ink);
    }
    return img;
}

// ---- Small HUD pieces ----

Image crosshair() {
    Image img = img_new(16, 16);
    // The arms stop at 6 and start again at 10. The one-pixel outline takes a pixel from each side
    // of that gap, so a clear 2 x 2 hole remains at the exact centre and the aimed point stays
    // visible.
    img_fill_rect(img, 7, 1, 9, 6, WHITE);
    img_fill_rect(img, 7, 10, 9, 15, WHITE);
    img_fill_rect(img, 1, 7, 6, 9, WHITE);
    img_fill_rect(img, 10, 7, 15, 9, WHITE);
    img_outline(img, img_rgba(0, 0, 0, 200), 1);
    return img;
}

// The red arc at the top marks the side the hit came from; the HUD turns the image towards it.
Image hit_indicator() {
    Image img = img_new(200, 200);
    const float c = 100;
    // Only the upper half is visited, since the arc lies within 0.55 radians, about 31 degrees, to
    // either side of straight up.
    img_shape(img, 0, 0, 200, 100, img_rgba(220, 24, 24, 210), [=](float x, float y) {
        float dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
        // The arguments are swapped and y negated compared with the usual atan2(dy, dx), so the
        // angle is symmetric around the upward direction and one fabs covers both sides.
        float ang = std::atan2(dx, -dy);  // 0 straight up
        return d >= 70 && d <= 86 && std::fabs(ang) <= 0.55f;
    });
    // The base of the arrow at y = 22 is 78 from the centre, inside the arc's band of 70 to 86, so
    // the two shapes join.
    img_polygon(img, {100, 4, 114, 22, 86, 22}, img_rgba(235, 30, 30, 230));
    return img;
}

// Map markers point up; the map turns them to the heading.
Image marker_player() {
    Image img = img_new(32, 32);
    img_polygon(img, {16, 2, 28, 28, 16, 21, 4, 28}, WHITE);
    // Repaints just the right half along the axis x = 16, which makes the arrow look folded. It
    // has to follow the full white shape.
    img_polygon(img, {16, 2, 28, 28, 16, 21}, LIGHT);
    img_outline(img, OUTLINE, 2);
    return img;
}

Image marker_medical() {
    Image img = img_new(32, 32);
    img_fill_rect(img, 12, 5, 20, 27, WHITE);
    img_fill_rect(img, 5, 12, 27, 20, WHITE);
    return img;
}

Image marker_intel() {
    Image img = img_new(32, 32);
    img_fill_rect(img, 3, 11, 29, 28, WHITE);
    img_fill_rect(img, 3, 18, 29, 20, MID);  // lid seam
    img_fill_rect(img, 11, 5, 21, 8, WHITE);  // handle
    img_fill_rect(img, 11, 5, 13, 11, WHITE);
    img_fill_rect(img, 19, 5, 21, 11, WHITE);
    img_fill_rect(img, 7, 16, 10, 21, SHADE);  // latches
    img_fill_rect(img, 22, 16, 25, 21, SHADE);
    img_outline(img, OUTLINE, 2);
    return img;
}

Image marker_command() {
    Image img = img_new(32, 32);
    img_fill_rect(img, 6, 3, 9, 30, WHITE);  // pole
    img_polygon(img, {9, 4, 28, 9, 9, 16}, WHITE);
    img_fill_rect(img, 3, 27, 13, 30, LIGHT);  // foot
    img_outline(img, OUTLINE, 2);
    return img;
}

Image marker_tracer() {
    Image img = img_new(16, 16);
    for (int y = 0; y < 16; y++) {
        // Dividing by 15, not 16, lets the last row reach t = 1 and so the fully transparent end
        // colour.
        float t = y / 15.0f;  // head at the top, fading tail below
        uint32_t c = img_mix(img_rgba(255, 250, 200, 255), img_rgba(255, 140, 20, 0), t);
        img_fill_rect(img, 7, y, 9, y + 1, c);
        if (y < 4) img_fill_rect(img, 6, y, 10, y + 1, img_rgba(255, 240, 160, 160));
    }
    return img;
}

// ---- Splash screen (640 x 480) ----

constexpr int SPLASH_BLOCK = 16;

// Top block row of a column of the far (layer 0) or near (layer 1) range.
int splash_top_row(int layer, int bx) {
    float x = bx + 0.5f;
    float hgt = layer ? 6 + 3.2f * std::sin(x * 0.21f + 1.0f) + 2.0f * std::sin(x * 0.07f + 3.0f)
                      : 5 + 2.2f * std::sin(x * 0.13f) + 1.2f * std::sin(x * 0.41f);
    return 300 / SPLASH_BLOCK - int(hgt) + (layer ? 5 : 0);
}

// A player holding an item, drawn from the generator's own models; transparent around it.
Image splash_player(uint32_t team, const char* item, float yaw) {
    std::map<std::string, Kv6File> models;
    // Converts a model on its first request and keeps it in the map under its name. The returned
    // pointer stays valid when later models are added, because std::map does not move its
    // elements; a vector would. A model that fails to parse gives null and is not stored.
    auto find = [&](const std::string& name) -> const Kv6File* {
        auto it = models.find(name);
        if (it == models.end()) {
            std::vector<uint8_t> bytes = vox_encode_kv6(assetgen_model(name));
            Kv6File f;
            if (!kv6_parse(bytes.data(), bytes.size(), &f, nullptr)) return nullptr;
            it = models.emplace(name, std::move(f)).first;
        }
        return &it->second;
    };
    std::vector<SoftTri> tris;
    Image img = img_new(200, 200);
    if (soft_add_player(tris, find, false, item, team)) soft_render(img, 0, 0, 200, 200, tris, SoftView{yaw, 0.2f}, 40.0f);
    return img;
}

// Blits the sprite with its lowest visible row standing on ground_y, centred on x.
void stand_on(Image& dst, const Image& sprite, int x, int ground_y) {
    int bottom = -1;
    for (int y = 0; y < sprite.height && bottom < 0; y++)
        for (int i = 0; i < sprite.width; i++)
            if ((img_get(sprite, i, sprite.height - 1 - y) >> 24) > 0) {
                bottom = sprite.height - 1 - y;
                break;
            }
    if (bottom >= 0) img_blit(dst, sprite, x - sprite.width / 2, ground_y - bottom);
}

Image splash() {
    Image img = img_new(640, 480);
    img_vgradient(img, 0, 0, 640, 300, img_rgba(24, 40, 92), img_rgba(236, 150, 90));
    img_vgradient(img, 0, 300, 640, 480, img_rgba(40, 70, 110), img_rgba(20, 34, 60));
    img_circle(img, 470, 215, 42, img_rgba(255, 220, 150));
    // The wider disc is drawn over the sun with alpha 60, so it forms a faint glow around it.
    img_circle(img, 470, 215, 56, img_rgba(255, 200, 120, 60));
    // Distant range, then a nearer one made of blocks.
    const int B = SPLASH_BLOCK;
    // The far range is painted first so that the near one covers it.
    for (int layer = 0; layer < 2; layer++) {
        uint32_t grass = layer ? img_rgba(76, 150, 60) : img_rgba(96, 120, 130);
        uint32_t dirt = layer ? img_rgba(120, 84, 52) : img_rgba(84, 96, 116);
        for (int bx = 0; bx < 640 / B; bx++) {
            int top_row = splash_top_row(layer, bx);
            for (int by = top_row; by * B < 480; by++) {
                // The near range continues to the bottom edge, but the far one stops at the
                // horizon. Its last row is 18, covering y 288 to 303.
                if (layer == 0 && by * B >= 300) break;
                uint32_t c = by == top_row ? grass : dirt;
                // Varies the brightness from 0.85 to 1.10 per block. The layer is part of the
                // seed, otherwise both ranges would show the same pattern at the same grid
                // position.
                c = img_scale_rgb(c, 0.85f + 0.25f * rand01(bx, by, 3 + layer));
                img_fill_rect(img, bx * B, by * B, bx * B + B, by * B + B, c);
                img_fill_rect(img, bx * B, by * B, bx * B + B, by * B + 2, img_scale_rgb(c, 1.15f));
                img_fill_rect(img, bx * B, by * B + B - 2, bx * B + B, by * B + B, img_scale_rgb(c, 0.7f));
            }
        }
    }
    // Two players facing each other across the valley.
    const int left_x = 100, right_x = 548;
    // The ground height is taken from the near range at the block column under the sprite's
    // centre: 100 / 16 = 6 here and 548 / 16 = 34 for the other player. The yaw values have
    // opposite signs, which turns the two towards each other.
    stand_on(img, splash_player(0x2850C8, "semi", 0.95f), left_x, splash_top_row(1, left_x / B) * B);
    stand_on(img, splash_player(0x30A030, "shotgun", -0.95f), right_x, splash_top_row(1, right_x / B) * B);
    // Water in front.
    for (int y = 400; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            // The sine is shifted into 0..1, so the blend factor below moves between 0.8 and 1.0
            // and the waves show as slight changes in how much ground shines through.
            float w = 0.5f + 0.5f * std::sin(x * 0.05f + y * 0.9f);
            img_blend(img, x, y, img_rgba(40, 90, 160, 200), 0.8f + 0.2f * w);
        }
    // Title.
    const std::string title = "TARNWICK";
    int tw = img_text_width(10, title);
    // The title gets a transparent layer of its own, because the outline follows the visible
    // pixels of an image. Drawn straight onto the picture, the letters would have no edge to
    // trace.
    Image text = img_new(640, 120);
    img_text(text, (640 - tw) / 2, 20, 10, title, img_rgba(250, 230, 120));
    // Has to run before the outline is added. The test looks only at alpha, so outline pixels
    // above row 55 would be recoloured as well.
    for (int y = 20; y < 90; y++)  // lighter top half of each letter
        for (int x = 0; x < 640; x++)
            if (y < 55 && (img_get(text, x, y) >> 24) > 0) img_set(text, x, y, img_rgba(255, 248, 190));
    img_outline(text, img_rgba(40, 20, 10), 4);
    Image shadow = text;
    // The shadow is the outlined title with its colour replaced and its alpha cut to 60 %, so soft
    // edges stay soft. It is drawn first, 6 pixels right and 8 down from the title.
    for (uint32_t& p : shadow.pixels) p = img_rgba(10, 6, 20, int((p >> 24) * 0.6f));
    img_blit(img, shadow, 6, 48);
    img_blit(img, text, 0, 40);
    const std::string sub = "DIG  BUILD  FIGHT";
    Image subimg = img_new(640, 40);
    img_text(subimg, (640 - img_text_width(3, sub)) / 2, 8, 3, sub, WHITE);
    img_outline(subimg, img_rgba(30, 20, 40), 2);
    img_blit(img, subimg, 0, 150);
    return img;
}

// ---- Menu pieces ----

// Seamless 512 x 512 tile: a field of bevelled blocks in earthy tones.
Image menu_background() {
    Image img = img_new(512, 512);
    // 16 whole blocks of 32 pixels fill the 512 exactly. No block is cut at an edge, which is what
    // makes the tile repeat without a seam; a block size that does not divide 512 would break
    // that.
    const int B = 32, N = 512 / B;
    for (int by = 0; by < N; by++)
        for (int bx = 0; bx < N; bx++) {
            // The limits are cumulative: about 45 % of the blocks become green, 30 % brown, 17 %
            // grey and the remaining 8 % blue. The brightness and the grain below use other seeds,
            // so they do not follow the choice of colour.
            float r = rand01(bx, by, 11);
            uint32_t base = r < 0.45f ? img_rgba(92, 118, 70) : r < 0.75f ? img_rgba(118, 92, 66)
                          : r < 0.92f ? img_rgba(110, 110, 116) : img_rgba(70, 96, 128);
            base = img_scale_rgb(base, 0.85f + 0.3f * rand01(bx, by, 12));
            for (int y = 0; y < B; y++)
                for (int x = 0; x < B; x++) {
                    uint32_t c = base;
                    // The lit edges are tested first, so the top right and bottom left corners,
                    // which belong to both a lit and a dark edge, come out light.
                    if (x < 2 || y < 2) c = img_scale_rgb(base, 1.2f);
                    else if (x >= B - 2 || y >= B - 2) c = img_scale_rgb(base, 0.65f);
                    else c = img_scale_rgb(base, 0.94f + 0.12f * rand01(bx * B + x, by * B + y, 13));
                    img_set(img, bx * B + x, by * B + y, c);
                }
        }
    return img;
}

Image ui_wait() {
    Image img = img_new(64, 64);
    img_shape(img, 0, 0, 64, 64, WHITE, [](float x, float y) {
        float dx = x - 32, dy = y - 32, d = std::sqrt(dx * dx + dy * dy);
        float a = std::atan2(dy, dx);
        // Leaves a gap in the ring between -1.2 and -0.3 radians. With y pointing down, negative
        // angles lie in the upper half, so the gap is at the upper right.
        return d >= 17 && d <= 24 && !(a > -1.2f && a < -0.3f);
    });
    img_polygon(img, {36, 2, 52, 12, 36, 22}, WHITE);  // arrow head at the gap
    img_outline(img, OUTLINE, 2);
    return img;
}

Image ui_join() {
    Image img = img_new(64, 64);
    img_polygon(img, {16, 8, 56, 32, 16, 56}, img_rgba(110, 230, 110));
    img_polygon(img, {16, 32, 56, 32, 16, 56}, img_rgba(70, 180, 70));
    img_outline(img, OUTLINE, 2);
    return img;
}

Image ui_reload() {
    Image img = img_new(64, 64);
    // Draws the same arc twice, the second time turned by half a circle. In the first pass the
    // accepted angles are positive and so lie in the lower half; in the second a point straight
    // up, at -PI / 2, becomes PI / 2 and is accepted.
    for (int half = 0; half < 2; half++) {
        img_shape(img, 0, 0, 64, 64, WHITE, [half](float x, float y) {
            float dx = x - 32, dy = y - 32, d = std::sqrt(dx * dx + dy * dy);
            float a = std::atan2(dy, dx) + (half ? PI : 0.0f);
            // Taking atan2 of the sine and cosine brings the turned angle back into -PI..PI, so
            // one range test serves both halves.
            a = std::atan2(std::sin(a), std::cos(a));
            return d >= 16 && d <= 23 && a > 0.35f && a < 2.8f;
        });
    }
    img_polygon(img, {4, 30, 20, 30, 12, 40}, WHITE);
    img_polygon(img, {44, 34, 60, 34, 52, 24}, WHITE);
    img_outline(img, OUTLINE, 2);
    return img;
}

Image ui_input() {
    Image img = img_new(64, 16, img_rgba(24, 24, 28, 230));
    // Dark lines at the top and left and lighter ones at the bottom and right make the field look
    // sunk into its surroundings. The right edge is painted last and wins the corners it shares.
    img_fill_rect(img, 0, 0, 64, 1, img_rgba(140, 140, 150));
    img_fill_rect(img, 0, 15, 64, 16, img_rgba(200, 200, 210));
    img_fill_rect(img, 0, 0, 1, 16, img_rgba(140, 140, 150));
    img_fill_rect(img, 63, 0, 64, 16, img_rgba(200, 200, 210));
    return img;
}

Image ui_box(bool checked) {
    Image img = img_new(16, 16);
    img_fill_rect(img, 1, 1, 15, 15, img_rgba(30, 30, 34, 220));
    img_fill_rect(img, 1, 1, 15, 2, LIGHT);
    img_fill_rect(img, 1, 14, 15, 15, LIGHT);
    img_fill_rect(img, 1, 1, 2, 15, LIGHT);
    img_fill_rect(img, 14, 1, 15, 15, LIGHT);
    if (checked) {
        // The two strokes of the tick share the end point (7, 11.5), so they join without a gap.
        img_line(img, 4, 8, 7, 11.5f, 2.4f, img_rgba(120, 240, 120));
        img_line(img, 7, 11.5f, 12.5f, 4, 2.4f, img_rgba(120, 240, 120));
    }
    return img;
}

// Points down for an expanded entry and right for a collapsed one, as the image table assigns
// them.
Image ui_triangle(bool down) {
    Image img = img_new(16, 16);
    if (down) img_polygon(img, {2, 4, 14, 4, 8, 13}, WHITE);
    else img_polygon(img, {4, 2, 13, 8, 4, 14}, WHITE);
    return img;
}

// A strip of five made-up banners, 24 x 16 each: two colours split diagonally or crosswise, with an
// emblem.
Image ui_flags() {
    Image img = img_new(128, 16);
    const uint32_t colors[5][3] = {
        {img_rgba(200, 60, 40), img_rgba(240, 200, 60), img_rgba(255, 255, 255)},
        {img_rgba(40, 110, 60), img_rgba(230, 230, 220), img_rgba(200, 40, 40)},
        {img_rgba(50, 60, 130), img_rgba(120, 190, 230), img_rgba(250, 220, 80)},
        {img_rgba(90, 50, 120), img_rgba(40, 40, 44), img_rgba(120, 230, 160)},
        {img_rgba(220, 130, 30), img_rgba(60, 40, 30), img_rgba(250, 250, 250)},
    };
    for (int f = 0; f < 5; f++) {
        // Banner f starts at x = 25f + 2 and is 22 pixels wide, so the last one covers 102 to 123
        // of the 128. Code that cuts the strip apart depends on this pitch.
        float x0 = f * 25 + 2.0f;
        img_fill_rect(img, int(x0), 2, int(x0) + 22, 14, colors[f][0]);
        // Banners 0, 2 and 4 get the diagonal split, 1 and 3 the cross. The emblem is drawn
        // afterwards so that it lies on top of either.
        if (f % 2 == 0) {
            img_polygon(img, {x0 + 22, 2, x0 + 22, 14, x0, 14}, colors[f][1]);
        } else {
            img_fill_rect(img, int(x0) + 7, 2, int(x0) + 10, 14, colors[f][1]);
            img_fill_rect(img, int(x0), 7, int(x0) + 22, 9, colors[f][1]);
        }
        img_circle(img, x0 + 16, 6, 2.5f, colors[f][2]);
    }
    return img;
}

Image ui_alert() {
    Image img = img_new(64, 64);
    img_polygon(img, {32, 4, 61, 58, 3, 58}, img_rgba(250, 200, 40));
    img_fill_rect(img, 29, 20, 35, 43, img_rgba(30, 24, 10));
    img_fill_rect(img, 29, 47, 35, 53, img_rgba(30, 24, 10));
    img_outline(img, OUTLINE, 2);
    return img;
}

// A five-pointed star in white, tinted by the browser: bright for a favourite, dim for the others.
Image ui_star() {
    Image img = img_new(64, 64);
    std::vector<float> points;
    for (int i = 0; i < 10; i++) {
        // Ten corners, 36 degrees apart, alternate between the outer radius 29 and the inner
        // radius 12. Starting at -PI / 2 puts the first tip straight up.
        const float r = i % 2 == 0 ? 29.0f : 12.0f, a = -PI / 2 + float(i) * PI / 5;
        points.push_back(32 + r * std::cos(a));
        // The centre is at 34, not 32, because a star reaches less far down than up: its tips span
        // y 5 to about 57.5, which looks centred in 64 pixels.
        points.push_back(34 + r * std::sin(a));
    }
    img_polygon(img, points, WHITE);
    img_outline(img, OUTLINE, 2);
    return img;
}

// Every image the client loads, with the function that draws it: the one list of the image set.
struct ImageSource {
    const char* path;
    // A plain function pointer, so the lambdas in the table must not capture anything. Fixed
    // arguments, as in ui_box(true), are written inside the lambda.
    Image (*draw)();
};

const ImageSource image_sources[] = {
    {"png/splash.png", [] { return splash(); }},
    {"png/health.png", [] { return icon_health(); }},
    {"png/block.png", [] { return icon_block(); }},
    {"png/grenade.png", [] { return icon_grenade(); }},
    {"png/semiammo.png", [] { return icon_semiammo(); }},
    {"png/smgammo.png", [] { return icon_smgammo(); }},
    {"png/shotgunammo.png", [] { return icon_shotgunammo(); }},
    {"png/semi.png", [] { return scope_semi(); }},
    {"png/smg.png", [] { return scope_smg(); }},
    {"png/shotgun.png", [] { return scope_shotgun(); }},
    {"png/white.png", [] { return img_new(4, 4, WHITE); }},
    {"png/target.png", [] { return crosshair(); }},
    {"png/indicator.png", [] { return hit_indicator(); }},
    {"png/player.png", [] { return marker_player(); }},
    {"png/medical.png", [] { return marker_medical(); }},
    {"png/intel.png", [] { return marker_intel(); }},
    {"png/command.png", [] { return marker_command(); }},
    {"png/tracer.png", [] { return marker_tracer(); }},
    {"png/ui/wait.png", [] { return ui_wait(); }},
    {"png/ui/join.png", [] { return ui_join(); }},
    {"png/ui/reload.png", [] { return ui_reload(); }},
    {"png/ui/bg.png", [] { return menu_background(); }},
    {"png/ui/input.png", [] { return ui_input(); }},
    {"png/ui/box_empty.png", [] { return ui_box(false); }},
    {"png/ui/box_check.png", [] { return ui_box(true); }},
    {"png/ui/collapsed.png", [] { return ui_triangle(false); }},
    {"png/ui/expanded.png", [] { return ui_triangle(true); }},
    {"png/ui/flags.png", [] { return ui_flags(); }},
    {"png/ui/alert.png", [] { return ui_alert(); }},
    {"png/ui/star.png", [] { return ui_star(); }},
};

}  // namespace

// Filled once at program start, in table order. Static initialisers in other source files must not
// read it, since the order between files is not fixed.
const std::vector<std::string> assetgen_images = [] {
    std::vector<std::string> paths;
    for (const ImageSource& source : image_sources)
        paths.push_back(source.path);
    return paths;
}();

// Compares the path exactly and draws the image anew on each call; nothing is cached. An unknown
// path gives a default-constructed Image, so the caller has to check for that.
Image assetgen_image(const std::string& path) {
    for (const ImageSource& source : image_sources)
        if (path == source.path)
            return source.draw();
    return Image{};
}
