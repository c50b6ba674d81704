#include "game/world_events.h"

#include "audio/sound.h"
#include "base/log.h"
#include "game/events.h"
#include "game/particle.h"
#include "game/player.h"
#include "net/network_dispatch.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace {

// Wire blocks (x, y, z) are game blocks (x, WIRE_TOP - z, y).
constexpr int WIRE_TOP = 63;
constexpr int WIRE_EXTENT = 512; // x and y
constexpr int WIRE_DEPTH = 64;   // z
// Destroying leaves the bottom layer; spade and grenade leave the two bottom layers.
constexpr int DESTROY_ABOVE = 0;
constexpr int DIG_ABOVE = 1;

constexpr float BLOCK_CENTRE = 0.5f;
constexpr float DEBRIS_SPEED = 2.5f;
constexpr float DEBRIS_VERTICAL = 1.0f;
constexpr int DEBRIS_COUNT = 8;
constexpr float DEBRIS_SIZE_MIN = 0.1f;
constexpr float DEBRIS_SIZE_MAX = 0.25f;

struct GameBlock {
    int x, y, z;
};

bool wire_inside(int x, int y, int z) {
    return x >= 0 && x < WIRE_EXTENT && y >= 0 && y < WIRE_EXTENT && z >= 0 && z < WIRE_DEPTH;
}

GameBlock from_wire(int x, int y, int z) { return {x, WIRE_TOP - z, y}; }

uint32_t build_color(const Player& p) {
    return uint32_t(p.block_color[0]) | uint32_t(p.block_color[1]) << 8 | uint32_t(p.block_color[2]) << 16;
}

void play_build(float x, float y, float z) { sound_create(nullptr, 0, &sound_build, x, y, z); }

// Makes a solid block air; with debris, eight particles of its colour fly off its centre. False when
// there was nothing to remove.
bool remove_block(GameBlock b, bool debris) {
    if (map_isair(b.x, b.y, b.z))
        return false;
    const uint32_t color = map_get(b.x, b.y, b.z);
    map_set(b.x, b.y, b.z, MAP_COLOR_AIR);
    if (debris)
        particle_create(color, b.x + BLOCK_CENTRE, b.y + BLOCK_CENTRE, b.z + BLOCK_CENTRE, DEBRIS_SPEED,
                        DEBRIS_VERTICAL, DEBRIS_COUNT, DEBRIS_SIZE_MIN, DEBRIS_SIZE_MAX);
    return true;
}

// The blocks of one action, removed together.
struct Removal {
    GameBlock blocks[27];
    int count = 0;

    void remove(GameBlock b, bool debris) {
        if (remove_block(b, debris))
            blocks[count++] = b;
    }
    // The map looks for what the hole left hanging only once the whole hole is there: looking after
    // each block would find the blocks still to go hanging, and drop them as debris of their own.
    void finish() const {
        for (int i = 0; i < count; i++)
            map_update_physics(blocks[i].x, blocks[i].y, blocks[i].z);
    }
};

void spade_destroy(GameBlock b) {
    Removal removal;
    for (int dy = -1; dy <= 1; dy++) {
        GameBlock at = {b.x, b.y + dy, b.z};
        if (at.y > DIG_ABOVE)
            removal.remove(at, dy == 0);
    }
    removal.finish();
}

void grenade_destroy(GameBlock b) {
    Removal removal;
    for (int dx = -1; dx <= 1; dx++)
        for (int dz = -1; dz <= 1; dz++)
            for (int dy = -1; dy <= 1; dy++) {
                GameBlock at = {b.x + dx, b.y + dy, b.z + dz};
                if (at.y > DIG_ABOVE)
                    removal.remove(at, false);
            }
    removal.finish();
}

// Both edits name a KNOWN_PLAYER: one from a record nobody holds (a player who left, an id never
// created) would build in a colour left over from somebody else, and reaches no handler.
void world_on_block_action(const PacketBlockAction* a) {
    if (!wire_inside(a->x, a->y, a->z)) {
        log_debug("Block action %i at (%i, %i, %i) is outside the map, ignored", a->action, a->x, a->y, a->z);
        return;
    }
    const GameBlock b = from_wire(a->x, a->y, a->z);
    switch (a->action) {
    case BLOCK_BUILD:
        map_set(b.x, b.y, b.z, build_color(players[a->player_id]));
        play_build(b.x + BLOCK_CENTRE, b.y + BLOCK_CENTRE, b.z + BLOCK_CENTRE);
        break;
    case BLOCK_DESTROY:
        if (b.y > DESTROY_ABOVE && remove_block(b, true))
            map_update_physics(b.x, b.y, b.z);
        break;
    case BLOCK_SPADE_DESTROY: spade_destroy(b); break;
    case BLOCK_GRENADE_DESTROY: grenade_destroy(b); break;
    }
}

void world_on_block_line(const PacketBlockLine* l) {
    if (!wire_inside(l->sx, l->sy, l->sz) || !wire_inside(l->ex, l->ey, l->ez)) {
        log_debug("Block line (%i, %i, %i) to (%i, %i, %i) leaves the map, ignored", l->sx, l->sy, l->sz, l->ex,
                  l->ey, l->ez);
        return;
    }
    const uint32_t color = build_color(players[l->player_id]);
    if (l->sx == l->ex && l->sy == l->ey && l->sz == l->ez) {
        const GameBlock b = from_wire(l->sx, l->sy, l->sz);
        map_set(b.x, b.y, b.z, color);
    } else {
        MapCube cubes[MAP_CUBE_LINE_MAX];
        const int n = map_cube_line(l->sx, l->sy, l->sz, l->ex, l->ey, l->ez, cubes);
        for (int i = n - 1; i >= 0; i--) {
            const GameBlock b = from_wire(cubes[i].x, cubes[i].y, cubes[i].z);
            if (map_isair(b.x, b.y, b.z))
                map_set(b.x, b.y, b.z, color);
        }
    }
    // The middle of the line, in game coordinates.
    play_build((l->sx + l->ex) / 2.0f + BLOCK_CENTRE, (2 * WIRE_TOP - l->sz - l->ez) / 2.0f + BLOCK_CENTRE,
               (l->sy + l->ey) / 2.0f + BLOCK_CENTRE);
}

} // namespace

void world_events_init(void) {
    network_known_players(player_known);
    network_on(world_on_block_action);
    network_on(world_on_block_line);
}
