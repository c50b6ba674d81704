#pragma once
// Every 2-D image of the client: PNG decoding, driver-friendly resizing, upload, and screen-space
// rectangles drawn with them. No OpenGL header here, so any module may include this one first.
#include <cstddef>
#include <cstdint>

// One image. Pixels are rows of RGBA bytes (a 32-bit word with red in the lowest byte), top row first.
// The images of files and the generated ones drawn only by the driver (palette, minimap, dummy) let
// their pixels go once uploaded; the fog gradient, which the CPU reads too, keeps them. The game's
// images are this module's records, zero-initialised, made by texture_init and never freed during a
// run; the others read them.
struct Texture {
    int32_t width;
    int32_t height;
    uint32_t texture_id; // 0 while nothing was uploaded
    uint8_t* pixels;     // owned, may be null
};

extern const Texture& texture_splash;
extern const Texture& texture_health;
extern const Texture& texture_block;
extern const Texture& texture_grenade;
extern const Texture& texture_ammo_semi;
extern const Texture& texture_ammo_smg;
extern const Texture& texture_ammo_shotgun;
extern const Texture& texture_gun_semi;
extern const Texture& texture_gun_smg;
extern const Texture& texture_gun_shotgun;
extern const Texture& texture_white;
extern const Texture& texture_target;
extern const Texture& texture_indicator;
extern const Texture& texture_player;
extern const Texture& texture_medical;
extern const Texture& texture_intel;
extern const Texture& texture_command;
extern const Texture& texture_tracer;
extern const Texture& texture_ui_wait;
extern const Texture& texture_ui_join;
extern const Texture& texture_ui_reload;
extern const Texture& texture_ui_bg;
extern const Texture& texture_ui_input;
extern const Texture& texture_ui_box_empty;
extern const Texture& texture_ui_box_check;
extern const Texture& texture_ui_collapsed;
extern const Texture& texture_ui_expanded;
extern const Texture& texture_ui_flags;
extern const Texture& texture_ui_alert;
extern const Texture& texture_ui_star;
extern const Texture& texture_color_selection; // 64 x 64 block palette
extern const Texture& texture_gradient;        // 512 x 512 fog gradient
extern const Texture& texture_dummy;           // 1 x 1, the single pixel 0
// One pixel per block column of the map: made here at start-up, its tiles written by the chunk upload
// (render/chunk_render) as the chunks are built.
extern Texture texture_minimap;

// Indexed by weapon: 0 rifle, 1 SMG, 2 shotgun.
extern const Texture* const texture_ammo_icons[3];
extern const Texture* const texture_scopes[3];
// The menu icons 2 (checked box), 3 (collapsed node) and 4 (expanded node), indexed by icon - 2.
extern const Texture* const texture_ui_icons[3];

// Loads every image of the table and builds the generated textures. Needs the OpenGL context.
void texture_init(void);
// Decodes the PNG file (path relative to the working directory, base/image.h) and uploads it; the
// decoded pixels are not kept. A file that does not decode, is too large or is no regular file is
// logged and leaves the record as it was; a missing file ends the process (file_load_asset).
void texture_create(Texture* t, const char* filename);
// Takes ownership of pixels (width * height * 4 bytes, or null for storage without contents) and
// uploads them. new_name: generate a texture name, else re-specify the record's current one.
void texture_create_buffer(Texture* t, int width, int height, uint8_t* pixels, bool new_name);
// Resizes the stored pixels to what the driver accepts (powers of two without non-power-of-two support,
// the driver's maximum size, which is raised to at least minimum). Nothing happens without pixels.
void texture_resize_pow2(Texture* t, int minimum);
// The bilinear resampling texture_resize_pow2 uses: a malloc'd new_width x new_height image sampled from
// the width x height one (all sides at least 1), every neighbour clamped to the source.
uint8_t* texture_resample(const uint8_t* pixels, int width, int height, int new_width, int new_height);
// mode 0: nearest, 1: linear, for minifying and magnifying.
void texture_filter(Texture* t, int mode);
// Replaces a w x h rectangle at (x, y) of the stored pixels (when there are any) and of the uploaded
// image with rows of RGBA bytes; a rectangle reaching outside the image is clipped.
void texture_write_region(Texture* t, int x, int y, int w, int h, const uint8_t* rgba);

// Rectangles: (x, y) is the top-left corner, y grows upwards, the image's top row is at the top.
void texture_draw(const Texture* t, float x, float y, float w, float h);
void texture_draw_sector(const Texture* t, float x, float y, float w, float h, float u, float v, float du,
                         float dv);
// Same geometry without any state change: the caller binds whatever it wants.
void texture_draw_empty(float x, float y, float w, float h);
// Centred on (x, y), rotated by angle radians.
void texture_draw_rotated(const Texture* t, float x, float y, float w, float h, float angle);
void texture_draw_empty_rotated(float x, float y, float w, float h, float angle);

// One of many copies of an image drawn at once: centred on (x, y), w x h, rotated by angle radians,
// tinted with rgba.
struct TextureSprite {
    float x, y, w, h, angle;
    uint8_t rgba[4];
};
// Draws count sprites of the image in one draw, in order, as texture_draw_rotated would one by one
// in their colours (far cheaper for many markers). The colour is white afterwards.
void texture_draw_sprites(const Texture* t, const TextureSprite* sprites, int count);

// Palette colour of cell (shade 0..7, hue 0..7) as 0x00BBGGRR.
uint32_t texture_block_color(int shade, int hue);
