/*
 * Works out a new block colour for the local player and hands it on. A colour is one integer with
 * red in the low byte, green above it and blue above that. Stepping looks the present colour up in
 * the palette and moves one cell; sampling turns a pointing test into a colour. Both paths end in
 * palette_set_local_color, which stores the colour on the player before it sends it.
 */
#include "ui/palette.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool.h"
#include "net/network.h"
#include "render/texture.h"
#include "world/map.h"

namespace {

// Sampling reaches as far as a bullet.
constexpr float SAMPLE_RANGE = 128.0f;
// A fully damaged block is sampled at a quarter of its brightness.
constexpr float SAMPLE_DAMAGED_SHARE = 0.75f;
constexpr float SAMPLE_UNDAMAGED_FLOOR = 0.25f;

uint32_t pack(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

uint32_t channel(uint32_t color, int shift) { return color >> shift & 0xFF; }

// The side is added first because the remainder of a negative number is negative in C++: -1
// becomes 7, and 8 becomes 0. Holds for v from -8 upwards.
int wrap(int v) { return (v + PALETTE_SIDE) % PALETTE_SIDE; }

// Each channel is cut down to a whole number, so 255 at 0.25 gives 63. f must lie within 0 to 1,
// or a channel would spill into the next one when packed.
uint32_t scaled(uint32_t color, float f) {
    auto c = [&](int shift) { return static_cast<uint32_t>(static_cast<float>(channel(color, shift)) * f); };
    return pack(c(0), c(8), c(16));
}

uint32_t player_color(const Player& p) { return pack(p.block_color[0], p.block_color[1], p.block_color[2]); }

} // namespace

bool palette_find(uint32_t color, PaletteCell* out) {
    // The mask drops the top byte, so only red, green and blue have to match. Should two cells
    // share a colour, the one with the lower hue wins, then the lower shade.
    for (int hue = 0; hue < PALETTE_SIDE; hue++)
        for (int shade = 0; shade < PALETTE_SIDE; shade++)
            if (texture_block_color(shade, hue) == (color & 0xFFFFFF)) {
                *out = {shade, hue};
                return true;
            }
    return false;
}

uint32_t palette_step(uint32_t color, int action) {
    PaletteCell cell;
    // A colour on no cell has no neighbours, so the first key press lands on the fallback cell
    // itself, whichever arrow it was. The next press steps from there.
    if (!palette_find(color, &cell))
        return texture_block_color(PALETTE_FALLBACK_SHADE, PALETTE_FALLBACK_HUE);
    switch (action) {
    case ACTION_CUBE_COLOR_LEFT: cell.shade = wrap(cell.shade - 1); break;
    case ACTION_CUBE_COLOR_RIGHT: cell.shade = wrap(cell.shade + 1); break;
    case ACTION_CUBE_COLOR_UP: cell.hue = wrap(cell.hue - 1); break;
    case ACTION_CUBE_COLOR_DOWN: cell.hue = wrap(cell.hue + 1); break;
    default: break;
    }
    return texture_block_color(cell.shade, cell.hue);
}

uint32_t palette_sample(const HitResult* hit) {
    if (hit->type == HIT_BLOCK) {
        const int x = static_cast<int>(hit->x), y = static_cast<int>(hit->y), z = static_cast<int>(hit->z);
        const float damage = static_cast<float>(map_damage_get(x, y, z));
        // No damage gives 1, half damage 0.5 * 0.75 + 0.25 = 0.625, full damage 0.25. At half
        // damage a channel of 200 becomes 125.
        const float f = (MAP_DAMAGE_MAX - damage) / MAP_DAMAGE_MAX * SAMPLE_DAMAGED_SHARE + SAMPLE_UNDAMAGED_FLOOR;
        return scaled(map_get(x, y, z), f);
    }
    if (hit->type == HIT_PLAYER)
        return player_color(players[hit->player]);
    // Rounded: the fog arrived as bytes divided by 255, and the sky gives back those bytes.
    auto fog = [](int i) { return static_cast<uint32_t>(std::lround(std::clamp(fog_color[i], 0.0f, 1.0f) * 255.0f)); };
    return pack(fog(0), fog(1), fog(2));
}

uint32_t palette_local_color(void) { return player_color(players[local_player_id]); }

void palette_set_local_color(uint32_t color) {
    player_set_block_color(local_player_id, color);
    const Player& p = players[local_player_id];
    // The bytes are read back from the player after the call above, and go into the record in the
    // order blue, green, red.
    network_send_record(PacketSetColor{local_player_id, p.block_color[2], p.block_color[1], p.block_color[0]});
}

void palette_step_local(int action) { palette_set_local_color(palette_step(palette_local_color(), action)); }

void palette_sample_local(void) {
    tool_raise_item();
    HitResult hit;
    camera_hit_from_player(&hit, local_player_id, SAMPLE_RANGE);
    palette_set_local_color(palette_sample(&hit));
}
