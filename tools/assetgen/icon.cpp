// The program's icon: the player's head as the game builds it, three quarters to the viewer, on a
// rounded square of sky over a strip of grass. Drawn anew at every size, so that the small ones keep
// sharp voxels instead of being scaled down.
#include "assetgen.h"
#include "softrender.h"

#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint32_t SKY_TOP = img_rgba(96, 170, 232);
constexpr uint32_t SKY_BOTTOM = img_rgba(178, 222, 250);
constexpr uint32_t GRASS = img_rgba(86, 150, 62);
constexpr uint32_t GRASS_EDGE = img_rgba(58, 112, 44);
constexpr float CORNER = 0.2f;       // of the side: the radius of the rounded corners
constexpr float GRASS_FROM = 0.72f;  // of the side: where the grass begins
constexpr float HEAD_BOX = 0.74f;    // of the side: the square the head is fitted into
const SoftView HEAD_VIEW = {-0.62f, 0.32f};

bool in_rounded_square(float x, float y, float side) {
    const float r = CORNER * side;
    const float cx = std::clamp(x, r, side - r), cy = std::clamp(y, r, side - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

void background(Image& img) {
    const float side = float(img.width);
    const int grass = int(std::lround(GRASS_FROM * side));
    Image plate = img_new(img.width, img.height);
    img_vgradient(plate, 0, 0, img.width, grass, SKY_TOP, SKY_BOTTOM);
    img_fill_rect(plate, 0, grass, img.width, img.height, GRASS);
    img_fill_rect(plate, 0, grass, img.width, grass + std::max(1, img.width / 32), GRASS_EDGE);
    // The plate shows through the rounded square only, its edge smoothed by the shape's sampling.
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            int covered = 0;
            for (int s = 0; s < 16; s++)
                covered += in_rounded_square(x + (s % 4 + 0.5f) / 4.0f, y + (s / 4 + 0.5f) / 4.0f, side);
            if (covered)
                img_blend(img, x, y, img_get(plate, x, y), covered / 16.0f);
        }
}

}  // namespace

Image assetgen_icon(int size) {
    Image img = img_new(size, size);
    background(img);
    Kv6File head;
    std::string error;
    const std::vector<uint8_t> bytes = vox_encode_kv6(assetgen_model("playerhead"));
    if (!kv6_parse(bytes.data(), bytes.size(), &head, &error))
        return img;
    std::vector<SoftTri> tris;
    soft_add_model(tris, head, 1.0f, SoftAffine{}, 0);
    const int box = int(std::lround(HEAD_BOX * size));
    soft_render(img, (size - box) / 2, (size - box) / 2, box, box, tris, HEAD_VIEW);
    return img;
}

std::string assetgen_icon_path(int size) {
    char name[64];
    std::snprintf(name, sizeof name, WINDOW_ICON_FORMAT, size);
    return name;
}
