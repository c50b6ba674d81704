// The flight is compiled without fused multiply-adds (CMakeLists.txt): it must round step by step
// exactly as the server's does.
#include "game/grenade.h"

#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "base/log.h"
#include "game/particle.h"
#include "world/map.h"


namespace {

Grenade slots[GRENADES_MAX];

Grenade scratch;

// The server's frame: X = x, Y = z, Z = 63 - y, with Z pointing down from the top layer.
constexpr float SERVER_TOP = 63.0f;
constexpr int LAYERS = 64;
constexpr int BOTTOM_LAYER = 63; // tested as the layer above it
constexpr int MAP_COLUMNS = 512;

constexpr float UNITS_PER_SECOND = 32.0f; // velocities are blocks per 1/32 s
constexpr float QUIET_SPEED = 0.1f;       // a touch slower than this on every axis is silent
constexpr float BOUNCE_KEPT = 0.36f;

constexpr float WATER_LEVEL = 1.0f; // explosions below it are in the water
constexpr uint32_t EXPLOSION_GREY = 0x505050;
constexpr float EXPLOSION_RISE = 1.5f;
constexpr float EXPLOSION_SPEED = 20.0f;
constexpr float EXPLOSION_VERTICAL = 1.5f;
constexpr int EXPLOSION_PARTICLES = 64;
constexpr float EXPLOSION_SIZE_MIN = 0.1f;
constexpr float EXPLOSION_SIZE_MAX = 0.5f;
constexpr float BLAST_RISE = 0.5f; // the flash and smoke start just over the grenade

// Columns wrap once around the map edge, for the collision tests only.
int wrap_column(int i) {
    if (i < 0)
        return i + MAP_COLUMNS;
    if (i >= MAP_COLUMNS)
        return i - MAP_COLUMNS;
    return i;
}

// Solidity of a server-frame cell whose columns are already wrapped: above the map is free, below
// it solid, and beyond the map's sides solid (the map's own rule).
bool solid(const PlayerMap& map, int x, int y, int z) {
    if (z < 0)
        return false;
    if (z >= LAYERS || x < 0 || y < 0 || x >= MAP_COLUMNS || y >= MAP_COLUMNS)
        return true;
    if (z == BOTTOM_LAYER)
        z = BOTTOM_LAYER - 1;
    return map.solid(map.context, x, y, z);
}

void explode(Grenade* g) {
    log_info_limited("Grenade of player %d explodes at %.4f %.4f %.4f", g->owner, g->position.x, g->position.y,
                     g->position.z);
    const bool in_water = g->position.y < WATER_LEVEL;
    grenade_sound_explode(g->position, g->velocity, in_water);
    const uint32_t color =
        in_water ? map_get(effects_cell_floor(g->position.x), 0, effects_cell_floor(g->position.z)) : EXPLOSION_GREY;
    particle_create(color, g->position.x, g->position.y + EXPLOSION_RISE, g->position.z, EXPLOSION_SPEED,
                    EXPLOSION_VERTICAL, EXPLOSION_PARTICLES, EXPLOSION_SIZE_MIN, EXPLOSION_SIZE_MAX);
    particle_create_blast(g->position.x, g->position.y + BLAST_RISE, g->position.z, in_water);
    g->active = 0;
}

bool in_table(const Grenade* g) { return g >= slots && g < slots + GRENADES_MAX; }

} // namespace

const Grenade (&grenades)[GRENADES_MAX] = slots;

void grenade_init(void) { std::memset(slots, 0, sizeof slots); }

Grenade* grenade_add(void) {
    for (Grenade& g : slots) {
        if (!g.active) {
            g.active = 1;
            g.created = effects_now();
            return &g;
        }
    }
    std::memset(&scratch, 0, sizeof scratch);
    return &scratch;
}

bool grenade_throw(uint8_t owner, float fuse, EffectVec3 position, EffectVec3 velocity) {
    if (!std::isfinite(fuse) || !effects_finite(position) || !effects_finite(velocity)) {
        log_warn_limited("Grenade of player %d refused: fuse %g, position (%g, %g, %g), velocity (%g, %g, %g)", owner,
                         fuse, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z);
        return false;
    }
    Grenade* g = grenade_add();
    if (!in_table(g)) {
        log_debug("Grenade of player %d ignored: all %d slots in use", owner, GRENADES_MAX);
        return false;
    }
    g->owner = owner;
    g->fuse = fuse;
    g->position = position;
    g->velocity = velocity;
    return true;
}

int grenades_count(void) {
    int n = 0;
    for (const Grenade& g : slots)
        n += g.active;
    return n;
}

void grenades_update(float dt) {
    const float now = effects_now();
    for (Grenade& g : slots) {
        if (!g.active)
            continue;
        if (now - g.created > g.fuse) {
            explode(&g);
            continue;
        }
        if (grenade_move(&g, dt) == GRENADE_BOUNCE)
            grenade_sound_bounce(g.position, g.velocity);
    }
}

int grenade_move(Grenade* g, float dt) { return grenade_move_on(g, dt, player_client_map); }

int grenade_move_on(Grenade* g, float dt, const PlayerMap& map) {
    const float x0 = g->position.x, y0 = g->position.z, z0 = SERVER_TOP - g->position.y;
    float vx = g->velocity.x, vy = g->velocity.z, vz = -g->velocity.y;

    vz += dt;
    float x = x0 + vx * UNITS_PER_SECOND * dt;
    float y = y0 + vy * UNITS_PER_SECOND * dt;
    float z = z0 + vz * UNITS_PER_SECOND * dt;

    const int ix = wrap_column(effects_cell_floor(x)), iy = wrap_column(effects_cell_floor(y));
    const int iz = effects_cell_floor(z);
    int result = GRENADE_FREE;
    if (solid(map, ix, iy, iz)) {
        result = GRENADE_BOUNCE;
        if (std::fabs(vx) <= QUIET_SPEED && std::fabs(vy) <= QUIET_SPEED)
            result = std::fabs(vz) > QUIET_SPEED ? GRENADE_BOUNCE : GRENADE_TOUCH;

        // Which faces were crossed decides which components turn around. The old cell is compared
        // as it is; it wraps only where its blocks are asked.
        const int ox = effects_cell_floor(x0), oy = effects_cell_floor(y0), oz = effects_cell_floor(z0);
        bool check_y = false;
        if (iz == oz) {
            if (ix == ox) {
                if (iy != oy)
                    vy = -vy;
            } else if (iy != oy && solid(map, wrap_column(ox), iy, iz)) {
                check_y = true;
            } else {
                vx = -vx;
            }
        } else if (ix == ox && iy == oy) {
            vz = -vz;
        } else if (oz < 0 || !solid(map, ix, iy, oz)) {
            vz = -vz;
        } else if (ix != ox) {
            if (!solid(map, wrap_column(ox), iy, iz))
                vx = -vx;
            else
                check_y = true;
        } else {
            check_y = true;
        }
        if (check_y && iy != oy && iz < LAYERS && !solid(map, ix, wrap_column(oy), iz))
            vy = -vy;

        x = x0;
        y = y0;
        z = z0;
        vx *= BOUNCE_KEPT;
        vy *= BOUNCE_KEPT;
        vz *= BOUNCE_KEPT;
    }

    g->position = {x, SERVER_TOP - z, y};
    g->velocity = {vx, -vz, vy};
    return result;
}

void grenade_sound_explode(EffectVec3 position, EffectVec3 velocity, bool in_water) {
    sound_create_moving(nullptr, 0, in_water ? &sound_waterexplode : &sound_explode, position.x, position.y,
                        position.z, velocity.x, velocity.y, velocity.z);
}

void grenade_sound_bounce(EffectVec3 position, EffectVec3 velocity) {
    sound_create_moving(nullptr, 0, &sound_grenadebounce, position.x, position.y, position.z, velocity.x, velocity.y,
                        velocity.z);
}
