/*
 * Turns images into OpenGL textures and draws them as pairs of triangles through fixed-function
 * client arrays. texture_init fills the file-local textures, first those read from PNG files, then
 * the ones computed here, and other code reaches them through the const references. A PNG is
 * decoded, resized if the driver needs it, uploaded, and its CPU pixels are then freed; images
 * built in memory take the same resize and upload steps in texture_create_buffer. An OpenGL
 * context must be current throughout, and texture_init has to run before the shared textures are
 * drawn.
 */
#include "render/texture.h"

#include "base/file.h"
#include "base/image.h"
#include "base/log.h"
#include "base/paths.h"
#include "world/map.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The images of the files, in the order of texture_files, and those texture_init makes.
constexpr int TEXTURE_FILE_COUNT = 30;
Texture loaded[TEXTURE_FILE_COUNT];
Texture color_selection;
Texture gradient;
Texture dummy;

} // namespace

// Each index is the position of that image's path in texture_files, so loaded[10] is
// png/white.png. Adding a file in the middle shifts every later index here, and TEXTURE_FILE_COUNT
// has to grow with it.
const Texture& texture_splash = loaded[0];
const Texture& texture_health = loaded[1];
const Texture& texture_block = loaded[2];
const Texture& texture_grenade = loaded[3];
const Texture& texture_ammo_semi = loaded[4];
const Texture& texture_ammo_smg = loaded[5];
const Texture& texture_ammo_shotgun = loaded[6];
const Texture& texture_gun_semi = loaded[7];
const Texture& texture_gun_smg = loaded[8];
const Texture& texture_gun_shotgun = loaded[9];
const Texture& texture_white = loaded[10];
const Texture& texture_target = loaded[11];
const Texture& texture_indicator = loaded[12];
const Texture& texture_player = loaded[13];
const Texture& texture_medical = loaded[14];
const Texture& texture_intel = loaded[15];
const Texture& texture_command = loaded[16];
const Texture& texture_tracer = loaded[17];
const Texture& texture_ui_wait = loaded[18];
const Texture& texture_ui_join = loaded[19];
const Texture& texture_ui_reload = loaded[20];
const Texture& texture_ui_bg = loaded[21];
const Texture& texture_ui_input = loaded[22];
const Texture& texture_ui_box_empty = loaded[23];
const Texture& texture_ui_box_check = loaded[24];
const Texture& texture_ui_collapsed = loaded[25];
const Texture& texture_ui_expanded = loaded[26];
const Texture& texture_ui_flags = loaded[27];
const Texture& texture_ui_alert = loaded[28];
const Texture& texture_ui_star = loaded[29];
const Texture& texture_color_selection = color_selection;
const Texture& texture_gradient = gradient;
const Texture& texture_dummy = dummy;

// Not const like the references above, so other files can pass it to functions that change it.
// texture_init drops its CPU pixels, which means texture_write_region then updates only the
// driver's copy.
Texture texture_minimap;

// This table and texture_scopes both run semi, SMG, shotgun, so one index picks the matching entry
// in each.
const Texture* const texture_ammo_icons[3] = {&texture_ammo_semi, &texture_ammo_smg, &texture_ammo_shotgun};
const Texture* const texture_scopes[3] = {&texture_gun_semi, &texture_gun_smg, &texture_gun_shotgun};
const Texture* const texture_ui_icons[3] = {&texture_ui_box_check, &texture_ui_collapsed, &texture_ui_expanded};

namespace {

// A path relative to the asset directory, and whether texture_init switches the image to linear
// filtering after loading. A table with too few entries still compiles and leaves null paths at
// its end.
struct TextureFile {
    const char* path;
    bool linear;
};

// In the order of the images in loaded.
const TextureFile texture_files[TEXTURE_FILE_COUNT] = {
    {"png/splash.png", false},
    {"png/health.png", false},
    {"png/block.png", false},
    {"png/grenade.png", false},
    {"png/semiammo.png", false},
    {"png/smgammo.png", false},
    {"png/shotgunammo.png", false},
    {"png/semi.png", false},
    {"png/smg.png", false},
    {"png/shotgun.png", false},
    {"png/white.png", false},
    {"png/target.png", false},
    {"png/indicator.png", false},
    {"png/player.png", false},
    {"png/medical.png", false},
    {"png/intel.png", false},
    {"png/command.png", false},
    {"png/tracer.png", false},
    {"png/ui/wait.png", true},
    {"png/ui/join.png", false},
    {"png/ui/reload.png", false},
    {"png/ui/bg.png", false},
    {"png/ui/input.png", false},
    {"png/ui/box_empty.png", false},
    {"png/ui/box_check.png", false},
    {"png/ui/collapsed.png", false},
    {"png/ui/expanded.png", false},
    {"png/ui/flags.png", true},
    {"png/ui/alert.png", true},
    {"png/ui/star.png", true},
};

// Palette base levels per hue: grey, red, orange, yellow, green, cyan, blue, magenta.
constexpr int palette_red[8] = {15, 31, 31, 31, 0, 0, 0, 31};
constexpr int palette_green[8] = {15, 0, 15, 31, 31, 31, 0, 0};
constexpr int palette_blue[8] = {15, 0, 0, 0, 0, 31, 31, 31};

constexpr int PALETTE_SIZE = 64; // texture side
constexpr int PALETTE_CELL = 8;  // cell pitch
// Smaller than the cell, which leaves a gap of two transparent pixels after each swatch in both
// directions.
constexpr int PALETTE_SWATCH = 6;

constexpr int GRADIENT_SIZE = 512;
constexpr int GRADIENT_RADIUS = 256;

// One colour channel for a shade from 0 (darkest) to 7. A non-zero base climbs in even steps: 15
// gives 15, 47, 79 up to 239, while 31 gives 31, 95, 159, 223 and is then cut to 255. A zero base
// stays 0 up to shade 3.
int palette_channel(int base, int shade) {
    int c = base > 0 ? base + (base + 1) * 2 * shade : base;
    // Once the strong channels are saturated, the absent ones rise instead, so the hue fades
    // towards white: shades 4 to 7 give 31, 95, 159 and 223.
    if (shade >= 4 && base == 0)
        c += shade * 64 - 225;
    return std::min(c, 255);
}

// Drops the CPU copy of an uploaded image that nothing reads back on the CPU: the driver holds its own.
void drop_pixels(Texture* t) {
    // The pointer is cleared because texture_write_region, texture_create and
    // texture_create_buffer test it or free it later. Width and height stay valid for the driver's
    // copy.
    free(t->pixels);
    t->pixels = nullptr;
}

// Replaces the whole image under the texture's existing name. The filter goes back to nearest on
// each upload, so texture_filter has to be called afterwards. With null pixels the driver reserves
// the storage but its contents are undefined.
void texture_upload(Texture* t) {
    glBindTexture(GL_TEXTURE_2D, t->texture_id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels);
    // Only level 0 is uploaded. OpenGL's default minifying filter expects mipmaps, and without
    // this line the texture would be incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Repeating lets texture coordinates outside 0 to 1 tile the image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Whether the driver takes sides that are not powers of two. A null extension string counts as no,
// which leads to the power-of-two sizes.
bool driver_has_npot(void) {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && strstr(extensions, "ARB_texture_non_power_of_two");
}

// The smallest power of two not below v: 300 gives 512, 512 stays 512, and 0 or 1 gives 1. 64 bits
// keep the shift from overflowing for any 32-bit side.
int64_t next_pow2(int64_t v) {
    int64_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// The six corners of a rectangle as two triangles, (x, y) top-left, with the image's top row at the top.
void rect_vertices(float* out, float x, float y, float w, float h) {
    const float v[12] = {x, y, x, y - h, x + w, y - h, x, y, x + w, y - h, x + w, y};
    memcpy(out, v, sizeof(v));
}

// The corners come in the same order as in rect_vertices and rotated_vertices; changing one of the
// three alone would twist the image. v grows down the screen, since the first pixel row is the top
// one.
void rect_texcoords(float* out, float u, float v, float du, float dv) {
    const float c[12] = {u, v, u, v + dv, u + du, v + dv, u, v, u + du, v + dv, u + du, v};
    memcpy(out, c, sizeof(c));
}

// Here (x, y) is the centre, not the top-left corner as in rect_vertices. The angle is in radians
// and turns counter-clockwise with y pointing up: at a quarter turn the offset (1, 0) becomes (0,
// 1).
void rotated_vertices(float* out, float x, float y, float w, float h, float angle) {
    const float hw = w / 2, hh = h / 2;
    const float offsets[12] = {-hw, hh, -hw, -hh, hw, -hh, -hw, hh, hw, -hh, hw, hh};
    const float c = cosf(angle), s = sinf(angle);
    for (int i = 0; i < 6; i++) {
        float dx = offsets[2 * i], dy = offsets[2 * i + 1];
        out[2 * i] = dx * c - dy * s + x;
        out[2 * i + 1] = dx * s + dy * c + y;
    }
}

// The pointers are read during glDrawArrays, so the callers' stack arrays live long enough. No
// buffer object may be bound to GL_ARRAY_BUFFER, or OpenGL would take the addresses as offsets
// into it.
void draw_arrays(const float* vertices, const float* texcoords) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Leaves blending and texturing off and texture 0 bound, whatever they were before, so a caller
// that relies on them must set them again. The colour is not touched: the current one applies.
void draw_textured(const Texture* t, const float* vertices, const float* texcoords) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, t->texture_id);
    draw_arrays(vertices, texcoords);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// Zeroed RGBA, that is transparent black, to be released with free. The caller passes its own
// function and line so that the log names the place that asked for the memory.
uint8_t* allocate_pixels(int width, int height, const char* function, int line) {
    uint8_t* p = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * height, 4));
    if (!p)
        log_memory_failure(function, line);
    return p;
}

} // namespace

// Bilinear resampling of RGBA pixels into a new buffer that the caller must free; the source is
// left alone. Each target pixel mixes at most four source pixels, so a strong reduction skips the
// rest: from 8 columns to 2, column 1 reads source column 4 alone.
uint8_t* texture_resample(const uint8_t* pixels, int width, int height, int new_width, int new_height) {
    const int64_t old_w = width, old_h = height, new_w = new_width, new_h = new_height;
    uint8_t* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(new_w) * new_h * 4));
    if (!out)
        LOG_OUT_OF_MEMORY();
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pixels);
    uint32_t* dst = reinterpret_cast<uint32_t*>(out);
    for (int64_t i = 0; i < new_h; i++) {
        const float sy = static_cast<float>(i) / new_h * old_h;
        const int64_t iy = static_cast<int64_t>(sy);
        const float fy = sy - iy;
        // Neighbours are clamped to the image's edge so the last row and column never mix in pixels
        // from elsewhere in the image.
        const int64_t iy1 = std::min(iy + 1, old_h - 1);
        for (int64_t j = 0; j < new_w; j++) {
            // From 4 columns to 8, column 3 lands on 1.5 and mixes source columns 1 and 2 equally.
            // Column 7 lands on 3.5, where the clamp makes both neighbours column 3.
            const float sx = static_cast<float>(j) / new_w * old_w;
            const int64_t ix = static_cast<int64_t>(sx);
            const float fx = sx - ix;
            const int64_t ix1 = std::min(ix + 1, old_w - 1);
            const uint32_t p00 = src[iy * old_w + ix];
            const uint32_t p10 = src[iy * old_w + ix1];
            const uint32_t p01 = src[iy1 * old_w + ix];
            const uint32_t p11 = src[iy1 * old_w + ix1];
            uint32_t result = 0;
            // The four bytes are weighted separately, since arithmetic on the packed value would
            // carry from one channel into the next. The result is truncated, not rounded.
            for (int c = 0; c < 4; c++) {
                const int shift = c * 8;
                const float v00 = (p00 >> shift) & 0xFF, v10 = (p10 >> shift) & 0xFF;
                const float v01 = (p01 >> shift) & 0xFF, v11 = (p11 >> shift) & 0xFF;
                const float v = (1 - fy) * (1 - fx) * v00 + (1 - fy) * fx * v10 + fy * fx * v11 + fy * (1 - fx) * v01;
                result |= static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)) << shift;
            }
            dst[i * new_w + j] = result;
        }
    }
    return out;
}

// Fits the image to what the driver accepts, and may replace t->pixels and change the size, so
// callers must read both from t afterwards. The old buffer is released with free and must come
// from malloc or calloc.
void texture_resize_pow2(Texture* t, int minimum) {
    // An image without area has no pixel to sample from.
    if (!t->pixels || t->width <= 0 || t->height <= 0)
        return;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (glGetError() != GL_NO_ERROR)
        max_size = 0;
    // minimum raises the limit above the driver's answer. texture_create passes 0 and lets large
    // files shrink; texture_create_buffer passes its longer side, so a buffer whose sides are
    // accepted as they are keeps its size.
    int64_t limit = std::max<int64_t>(max_size, minimum);
    // Without a usable answer from the driver there is nothing to fit: an unknown limit must not
    // shrink every image to nothing.
    const bool capped = limit > 0;

    const int64_t old_w = t->width, old_h = t->height;
    int64_t new_w, new_h;
    if (driver_has_npot()) {
        new_w = capped ? std::min(old_w, limit) : old_w;
        new_h = capped ? std::min(old_h, limit) : old_h;
    } else {
        // Rounding up comes before the cap: 300 by 200 becomes 512 by 256, and the limit is
        // applied to those numbers.
        new_w = next_pow2(old_w);
        new_h = next_pow2(old_h);
        if (capped) {
            new_w = std::min(new_w, limit);
            new_h = std::min(new_h, limit);
        }
    }
    if (new_w == old_w && new_h == old_h)
        return;
    log_info("texture original: %i:%i now: %i:%i limit: %i", static_cast<int>(old_w), static_cast<int>(old_h),
             static_cast<int>(new_w), static_cast<int>(new_h), static_cast<int>(limit));

    // The resample still needs the old size and pixels, so the fields are replaced only after it.
    uint8_t* out = texture_resample(t->pixels, t->width, t->height, static_cast<int>(new_w), static_cast<int>(new_h));
    t->width = static_cast<int32_t>(new_w);
    t->height = static_cast<int32_t>(new_h);
    free(t->pixels);
    t->pixels = out;
}

// Loads a PNG into t. When reading or decoding fails, t stays as it was, with any earlier image
// intact. A texture that already has a name keeps it, so loading again replaces the image in
// place, though the filter returns to nearest.
void texture_create(Texture* t, const char* filename) {
    size_t size = 0;
    uint8_t* data = static_cast<uint8_t*>(file_load_asset(filename, IMAGE_BYTES_MAX, &size));
    if (!data) {
        log_warn("Could not load texture (%s)", filename);
        return;
    }
    uint8_t* decoded = nullptr;
    unsigned w = 0, h = 0;
    const bool ok = image_decode_png(data, size, filename, IMAGE_SIDE_MAX, &decoded, &w, &h);
    free(data);
    if (!ok)
        return;
    free(t->pixels);
    t->pixels = decoded;
    t->width = static_cast<int32_t>(w);
    t->height = static_cast<int32_t>(h);
    texture_resize_pow2(t, 0);
    if (!t->texture_id)
        glGenTextures(1, &t->texture_id);
    texture_upload(t);
    drop_pixels(t);
}

// Takes ownership of pixels, which must come from malloc or calloc: a resize frees the buffer, so
// use t->pixels afterwards and not the pointer passed in. new_name is for a texture without a
// name, as it overwrites the id; pass false to upload again under the same one.
void texture_create_buffer(Texture* t, int width, int height, uint8_t* pixels, bool new_name) {
    if (new_name)
        glGenTextures(1, &t->texture_id);
    // Passing the texture's own buffer back is allowed, and freeing it here would destroy the
    // image about to be uploaded.
    if (t->pixels && t->pixels != pixels)
        free(t->pixels);
    t->width = width;
    t->height = height;
    t->pixels = pixels;
    texture_resize_pow2(t, std::max(width, height));
    texture_upload(t);
}

void texture_filter(Texture* t, int mode) {
    // An image that never loaded has no texture of its own; name 0 is the shared default texture.
    if (!t->texture_id)
        return;
    const GLint filter = mode == 1 ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, t->texture_id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Copies a w by h block of tightly packed RGBA to (x, y), clipped to the texture, into the CPU
// copy if one is kept and into the driver's if there is a name. Positions count in the texture's
// present size, which a resize may have changed.
void texture_write_region(Texture* t, int x, int y, int w, int h, const uint8_t* rgba) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, t->width), y1 = std::min(y + h, t->height);
    if (x0 >= x1 || y0 >= y1 || !rgba)
        return;
    // What the clipping cut off at the left and top of the source. With x = -3 and w = 8, columns
    // 0 to 4 are written, starting at source column 3.
    const int skip_x = x0 - x, skip_y = y0 - y;
    if (t->pixels) {
        for (int row = y0; row < y1; row++)
            memcpy(t->pixels + (static_cast<size_t>(row) * t->width + x0) * 4,
                   rgba + (static_cast<size_t>(row - y0 + skip_y) * w + skip_x) * 4, static_cast<size_t>(x1 - x0) * 4);
    }
    if (!t->texture_id)
        return;
    glBindTexture(GL_TEXTURE_2D, t->texture_id);
    // The source rows stay w pixels long even when fewer are used, so OpenGL has to be told the
    // full length to find the next row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_x);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skip_y);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Unpack settings are global to the context; left in place, they would skew the next upload,
    // including those of texture_upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// A palette colour with red in the lowest byte and no alpha; callers add that themselves. Shade 0
// of hue 1 is 31, 0, 0, or 0x00001F. Indices outside 0 to 7 give 0, which is black.
uint32_t texture_block_color(int shade, int hue) {
    if (shade < 0 || shade > 7 || hue < 0 || hue > 7)
        return 0;
    const uint32_t r = palette_channel(palette_red[hue], shade);
    const uint32_t g = palette_channel(palette_green[hue], shade);
    const uint32_t b = palette_channel(palette_blue[hue], shade);
    return r | g << 8 | b << 16;
}

// Meant to run once: a second run would generate new names over those of the images made here.
void texture_init(void) {
    for (int i = 0; i < TEXTURE_FILE_COUNT; i++) {
        texture_create(&loaded[i], paths_asset(texture_files[i].path).c_str());
        if (texture_files[i].linear)
            texture_filter(&loaded[i], 1);
    }

    uint8_t* palette = allocate_pixels(PALETTE_SIZE, PALETTE_SIZE, __func__, __LINE__);
    for (int hue = 0; hue < 8; hue++) {
        for (int shade = 0; shade < 8; shade++) {
            // Alpha is set here because the colour comes without it. Hue picks the row of cells
            // and shade the column: hue 2, shade 3 fills pixel rows 16 to 21 and columns 24 to 29.
            const uint32_t colour = texture_block_color(shade, hue) | 0xFF000000u;
            for (int row = hue * PALETTE_CELL; row < hue * PALETTE_CELL + PALETTE_SWATCH; row++)
                for (int col = shade * PALETTE_CELL; col < shade * PALETTE_CELL + PALETTE_SWATCH; col++)
                    memcpy(palette + (row * PALETTE_SIZE + col) * 4, &colour, 4);
        }
    }
    texture_create_buffer(&color_selection, PALETTE_SIZE, PALETTE_SIZE, palette, true);
    drop_pixels(&color_selection);

    // Cleared rather than left to the driver, so columns no chunk has painted yet are transparent.
    uint8_t* minimap = allocate_pixels(map_size_x, map_size_z, __func__, __LINE__);
    texture_create_buffer(&texture_minimap, map_size_x, map_size_z, minimap, true);
    drop_pixels(&texture_minimap);

    uint8_t* gradient_pixels = allocate_pixels(GRADIENT_SIZE, GRADIENT_SIZE, __func__, __LINE__);
    for (int i = -GRADIENT_RADIUS; i < GRADIENT_RADIUS; i++) {
        for (int j = -GRADIENT_RADIUS; j < GRADIENT_RADIUS; j++) {
            // Brightness grows with the distance from the centre: 0 in the middle, 127 at 128
            // pixels, 255 at 256. The corners lie farther out and are held at 255, since
            // converting a larger value to a byte would be undefined.
            const float d = sqrtf(static_cast<float>(i * i + j * j)) / GRADIENT_SIZE * 2 * 255;
            const uint8_t level = d < 255 ? static_cast<uint8_t>(d) : 255;
            uint8_t* p = gradient_pixels + ((i + GRADIENT_RADIUS) * GRADIENT_SIZE + (j + GRADIENT_RADIUS)) * 4;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    }
    // The CPU pixels are kept this time, unlike those of the other images, and stay readable
    // through texture_gradient.
    texture_create_buffer(&gradient, GRADIENT_SIZE, GRADIENT_SIZE, gradient_pixels, true);

    // A single transparent pixel.
    texture_create_buffer(&dummy, 1, 1, allocate_pixels(1, 1, __func__, __LINE__), true);
    drop_pixels(&dummy);
}

void texture_draw(const Texture* t, float x, float y, float w, float h) {
    float vertices[12], texcoords[12];
    rect_vertices(vertices, x, y, w, h);
    rect_texcoords(texcoords, 0, 0, 1, 1);
    draw_textured(t, vertices, texcoords);
}

// Draws the part of the image that starts at (u, v) and spans (du, dv), in fractions of its size
// and not in pixels, so a resize does not move it.
void texture_draw_sector(const Texture* t, float x, float y, float w, float h, float u, float v, float du,
                         float dv) {
    float vertices[12], texcoords[12];
    rect_vertices(vertices, x, y, w, h);
    rect_texcoords(texcoords, u, v, du, dv);
    draw_textured(t, vertices, texcoords);
}

// Binds nothing and leaves blending alone: the rectangle takes whatever texture, blend state and
// colour the caller has set.
void texture_draw_empty(float x, float y, float w, float h) {
    float vertices[12], texcoords[12];
    rect_vertices(vertices, x, y, w, h);
    rect_texcoords(texcoords, 0, 0, 1, 1);
    draw_arrays(vertices, texcoords);
}

// (x, y) is the centre of the rectangle, unlike in texture_draw, and the angle is in radians.
void texture_draw_rotated(const Texture* t, float x, float y, float w, float h, float angle) {
    float vertices[12], texcoords[12];
    rotated_vertices(vertices, x, y, w, h, angle);
    rect_texcoords(texcoords, 0, 0, 1, 1);
    draw_textured(t, vertices, texcoords);
}

void texture_draw_empty_rotated(float x, float y, float w, float h, float angle) {
    float vertices[12], texcoords[12];
    rotated_vertices(vertices, x, y, w, h, angle);
    rect_texcoords(texcoords, 0, 0, 1, 1);
    draw_arrays(vertices, texcoords);
}

// Draws many rotated copies of one texture, each in its own colour, with a single draw call.
// Positions are centres, as in texture_draw_rotated. The current colour is white afterwards,
// except when count is zero or less, which touches no OpenGL state.
void texture_draw_sprites(const Texture* t, const TextureSprite* sprites, int count) {
    if (count <= 0)
        return;
    // Six corners per sprite, each with two floats of position, two of texture coordinates and
    // four colour bytes: three sprites need 36, 36 and 72 entries and draw 18 vertices.
    std::vector<float> vertices(size_t(count) * 12), texcoords(size_t(count) * 12);
    std::vector<uint8_t> colours(size_t(count) * 24);
    for (int i = 0; i < count; i++) {
        const TextureSprite& s = sprites[i];
        rotated_vertices(&vertices[size_t(i) * 12], s.x, s.y, s.w, s.h, s.angle);
        rect_texcoords(&texcoords[size_t(i) * 12], 0, 0, 1, 1);
        for (int v = 0; v < 6; v++)
            memcpy(&colours[size_t(i) * 24 + size_t(v) * 4], s.rgba, 4);
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, t->texture_id);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
    glDrawArrays(GL_TRIANGLES, 0, count * 6);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    // The colour a color array leaves is undefined.
    glColor4ub(255, 255, 255, 255);
}
