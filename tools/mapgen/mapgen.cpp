#include "mapgen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "world/vxl_encode.h"

namespace {

constexpr int W = MAPGEN_WIDTH, H = MAPGEN_HEIGHT, D = MAPGEN_DEPTH;
constexpr int BOTTOM = D - 1;          // the water layer
constexpr int LAND_MAX = 26;           // highest hill, in blocks above the water
constexpr int TEAM_HEIGHT = 6;         // team plateaus stand this high
constexpr int TEAM_RADIUS = 44;
// Both plateau centres lie 64 cells from an end of the map. The radius of 44 and the slope of 16
// around it reach 60 cells, which leaves 4 to spare.
constexpr int TEAM_X[2] = {64, W - 64};
constexpr int TEAM_Y = H / 2;

// Store colours: blue in the low byte.
constexpr uint32_t rgb(int r, int g, int b) { return (uint32_t)b | (uint32_t)g << 8 | (uint32_t)r << 16; }

// Scrambles 64 bits so that neighbouring inputs give unrelated outputs. Without the added constant
// an input of 0 would stay 0 through the shifts and multiplications.
uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Each draw hashes the state left by the one before, so one call more or less changes the
// placements that follow it.
struct Rng {
    uint64_t state;
    uint32_t next() { return (uint32_t)((state = mix64(state)) >> 32); }
    // Both ends are included and hi must not be below lo: range(-20, 20) takes the draw modulo 41
    // and adds -20.
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
};

// Smooth value noise that tiles with the map, so that the world wraps without a seam.
float lattice(uint32_t seed, int x, int y, int period) {
    // A C++ remainder keeps the sign of x, hence the added period and the second remainder: with
    // period 4, -1 becomes 3 and 4 becomes 0.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // The wrapped x and y are small enough that seed, x and y fill separate bits of the hash
    // input. The shift by 40 leaves 24 bits, which a float holds exactly, so the result runs from
    // 0 to just below 1.
    return (float)(mix64((uint64_t)seed << 32 ^ (uint64_t)(uint32_t)x << 16 ^ (uint64_t)(uint32_t)y) >> 40) / (float)(1 << 24);
}

// Blends the four lattice values around a point, with tx and ty eased so that no creases show
// along the lattice lines. The cell size must divide W, and one period serves both axes because W
// equals H. With cell 128 the period is 4, so x = 511 blends column 3 with column 4, which wraps
// to 0.
float value_noise(uint32_t seed, float x, float y, int cell) {
    const int period = W / cell;
    const float fx = x / (float)cell, fy = y / (float)cell;
    const int ix = (int)floorf(fx), iy = (int)floorf(fy);
    float tx = fx - (float)ix, ty = fy - (float)iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = lattice(seed, ix, iy, period), b = lattice(seed, ix + 1, iy, period);
    const float c = lattice(seed, ix, iy + 1, period), d = lattice(seed, ix + 1, iy + 1, period);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Adds the same offset, from -spread to spread, to all three channels, so mainly the brightness
// varies. It depends on the position alone, and the top byte of the result is 0 until put() sets
// the marker.
uint32_t shade(uint32_t color, int x, int y, int z, int spread) {
    const int v = (int)(mix64((uint64_t)x * 73856093u ^ (uint64_t)y * 19349663u ^ (uint64_t)z * 83492791u) % (uint32_t)(2 * spread + 1)) - spread;
    auto ch = [&](int shift) {
        int c = (int)(color >> shift & 0xFF) + v;
        return (uint32_t)(c < 0 ? 0 : c > 255 ? 255 : c);
    };
    return ch(0) | ch(8) << 8 | ch(16) << 16;
}

// A tone that stays the same over patches of the ground (contours of smooth noise with cells of
// the given size), so that fields, beaches and water show large areas of one colour: the colour
// moved by a whole number of steps, at most tones steps either way.
uint32_t patch_shade(uint32_t color, uint32_t seed, int x, int y, int cell, int tones, int step) {
    const float n = value_noise(seed, (float)x, (float)y, cell);
    int tone = (int)floorf((n - 0.5f) * 2.0f * (float)tones + 0.5f);
    tone = tone < -tones ? -tones : tone > tones ? tones : tone;
    auto ch = [&](int shift) {
        int c = (int)(color >> shift & 0xFF) + tone * step;
        return (uint32_t)(c < 0 ? 0 : c > 255 ? 255 : c);
    };
    return ch(0) | ch(8) << 8 | ch(16) << 16;
}

// The cells take 64 MiB (512 * 512 * 64 * 4 bytes) on the heap, so a World can be a local
// variable. result has no default: it must be set, to null if unwanted, before feature() is
// called.
struct World {
    std::vector<uint32_t> cells = std::vector<uint32_t>((size_t)W * H * D, 0); // 0: air
    std::vector<int> ground = std::vector<int>((size_t)W * H, 0); // blocks of land above the water
    MapgenResult* result;

    // z runs fastest, then x, then y. mapgen_generate uses this index as the bit number in the
    // store's geometry, so the order cannot be changed here alone.
    static size_t at(int x, int y, int z) { return (size_t)z + (size_t)D * ((size_t)x + (size_t)y * W); }
    // z 0 is refused, which keeps the topmost layer air. put() and clear() drop cells outside the
    // map without wrapping them.
    bool inside(int x, int y, int z) const { return x >= 0 && y >= 0 && z >= 1 && x < W && y < H && z < D; }
    void put(int x, int y, int z, uint32_t color) {
        if (inside(x, y, z))
            cells[at(x, y, z)] = color | 0x01000000u; // the marker byte keeps black from reading as air
    }
    // The water layer cannot be cleared, so a column keeps its solid bottom.
    void clear(int x, int y, int z) {
        if (inside(x, y, z) && z < BOTTOM)
            cells[at(x, y, z)] = 0;
    }
    // Heights wrap, unlike put(): x = -1 reads column 511.
    int ground_at(int x, int y) const { return ground[(size_t)((y % H + H) % H) * W + (size_t)((x % W + W) % W)]; }
    // Store z of the top land cell of a column (the water layer when there is no land).
    int surface_z(int x, int y) const { return BOTTOM - ground_at(x, y); }
    void feature(int kind, int x, int y, int z) {
        if (result && result->feature_count < MAPGEN_MAX_FEATURES)
            result->features[result->feature_count++] = {kind, x, y, z};
    }
};

void terrain(World& w, uint32_t seed) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float n = 0.55f * value_noise(seed, (float)x, (float)y, 128) + 0.3f * value_noise(seed + 1, (float)x, (float)y, 64) +
                      0.15f * value_noise(seed + 2, (float)x, (float)y, 16);
            // Valleys: a winding river runs north to south through the middle.
            // Two full bends over the map's length, so that the river meets itself across the wrap.
            const float bend = 2.0f * 2.0f * (float)M_PI * (float)y / (float)H + (float)(seed % 7);
            const float river = fabsf((float)x - W / 2.0f - 40.0f * sinf(bend));
            float h = (n - 0.32f) * 2.1f * LAND_MAX;
            if (river < 18.0f)
                h = h * (river / 18.0f) - 3.0f;
            // The team areas are flat and a little raised.
            for (int t = 0; t < 2; t++) {
                const float d = hypotf((float)(x - TEAM_X[t]), (float)(y - TEAM_Y));
                if (d < TEAM_RADIUS)
                    h = TEAM_HEIGHT;
                else if (d < TEAM_RADIUS + 16)
                    h = h + ((float)TEAM_HEIGHT - h) * (1.0f - (d - TEAM_RADIUS) / 16.0f);
            }
            int g = (int)h;
            g = g < 0 ? 0 : g > LAND_MAX ? LAND_MAX : g;
            w.ground[(size_t)y * W + (size_t)x] = g;
        }
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            w.put(x, y, BOTTOM, patch_shade(rgb(40, 90, 160), seed + 3, x, y, 64, 1, 4));
            const int g = w.ground[(size_t)y * W + (size_t)x];
            int team = -1;
            for (int t = 0; t < 2; t++)
                if (hypotf((float)(x - TEAM_X[t]), (float)(y - TEAM_Y)) < TEAM_RADIUS)
                    team = t;
            for (int k = 1; k <= g; k++) {
                const int z = BOTTOM - k;
                // The surface in patches (the team areas each in one colour); the earth and rock
                // under it, which shows only where the ground steps, block by block.
                uint32_t c;
                if (k == g && team >= 0)
                    c = team == 0 ? rgb(70, 110, 170) : rgb(130, 205, 95);
                else if (k == g && g <= 2)
                    c = patch_shade(rgb(200, 190, 130), seed + 4, x, y, 32, 1, 5);
                else if (k == g)
                    c = patch_shade(rgb(80, 150, 60), seed + 5, x, y, 32, 2, 6);
                else if (k >= g - 3)
                    c = shade(rgb(120, 85, 50), x, y, z, 10);
                else
                    c = shade(rgb(110, 110, 115), x, y, z, 10);
                w.put(x, y, z, c);
            }
        }
    for (int t = 0; t < 2; t++)
        w.feature(MAPGEN_TEAM_AREA, TEAM_X[t], TEAM_Y, BOTTOM - TEAM_HEIGHT);
}

// A hollow box with a door, windows and a flat roof.
void house(World& w, int x0, int y0, int sx, int sy, int floors) {
    // The smallest z is the highest ground under the footprint. Starting there keeps land out of
    // the rooms, and the foundation fills the gap over lower columns.
    int base = BOTTOM;
    for (int y = y0; y < y0 + sy; y++)
        for (int x = x0; x < x0 + sx; x++)
            if (w.surface_z(x, y) < base)
                base = w.surface_z(x, y);
    const int top = base - 4 * floors;
    const uint32_t wall = rgb(170, 150, 120), roof = rgb(140, 60, 50);
    for (int y = y0; y < y0 + sy; y++)
        for (int x = x0; x < x0 + sx; x++) {
            const bool edge = x == x0 || y == y0 || x == x0 + sx - 1 || y == y0 + sy - 1;
            // Foundation down to the ground, so that the house stands.
            for (int z = base; z <= w.surface_z(x, y); z++)
                w.put(x, y, z, shade(rgb(110, 110, 115), x, y, z, 8));
            for (int z = top; z < base; z++) {
                // Counts upward within a storey of 4 cells: 1 to 3 are the room, 0 the slab above
                // it. With base 57 and two floors, z 56 to 54 are the lower room, 53 and 49 the
                // slabs, and the roof lies at 48.
                const int level = (base - z) % 4;
                if (edge) {
                    const bool door = y == y0 && x == x0 + sx / 2 && z >= base - 3;
                    const bool window = level == 2 && ((x - x0) % 3 == 1 || (y - y0) % 3 == 1) && !(x == x0 && y == y0);
                    if (door || window)
                        w.clear(x, y, z);
                    else
                        w.put(x, y, z, shade(wall, x, y, z, 8));
                } else if (level == 0 && z != base) {
                    w.put(x, y, z, shade(rgb(120, 90, 60), x, y, z, 6)); // upper floors
                } else {
                    // This also empties the room of anything an earlier structure left there.
                    w.clear(x, y, z);
                }
            }
            w.put(x, y, top - 1, shade(roof, x, y, top - 1, 8));
        }
    w.feature(MAPGEN_HOUSE, x0, y0, top - 1);
}

// A solid square tower with battlements.
void tower(World& w, int cx, int cy, int half, int height) {
    // The height is measured from the centre column, while each column is filled down to its own
    // ground, so a slope leaves no gap under the walls.
    const int base = w.surface_z(cx, cy);
    const int top = base - height;
    for (int y = cy - half; y <= cy + half; y++)
        for (int x = cx - half; x <= cx + half; x++) {
            for (int z = top; z <= w.surface_z(x, y); z++)
                w.put(x, y, z, shade(rgb(135, 130, 125), x, y, z, 10));
            const bool edge = abs(x - cx) == half || abs(y - cy) == half;
            if (edge && (x + y) % 2 == 0)
                w.put(x, y, top - 1, shade(rgb(135, 130, 125), x, y, top - 1, 10));
        }
    w.feature(MAPGEN_TOWER, cx, cy, top);
}

// A wide platform on a single post: cut the post and the platform comes down.
void watchtower(World& w, int cx, int cy, int height) {
    const int base = w.surface_z(cx, cy);
    const int top = base - height;
    // The post replaces the top land cell at base and so joins the ground; the platform has no
    // other support of its own.
    for (int z = top; z <= base; z++)
        w.put(cx, cy, z, shade(rgb(100, 70, 40), cx, cy, z, 6));
    for (int y = cy - 3; y <= cy + 3; y++)
        for (int x = cx - 3; x <= cx + 3; x++) {
            w.put(x, y, top, shade(rgb(150, 110, 70), x, y, top, 8));
            if (abs(x - cx) == 3 || abs(y - cy) == 3)
                w.put(x, y, top - 1, shade(rgb(150, 110, 70), x, y, top - 1, 8));
        }
    w.feature(MAPGEN_WATCHTOWER, cx, cy, top);
}

// A three-wide deck between two piers across the river, with railings.
void bridge(World& w, int y, int x0, int x1, int deck) {
    for (int x = x0; x <= x1; x++)
        for (int dy = -1; dy <= 1; dy++) {
            w.put(x, y + dy, deck, shade(rgb(120, 80, 45), x, y + dy, deck, 8));
            if (dy != 0 && x % 2 == 0)
                w.put(x, y + dy, deck - 1, shade(rgb(90, 60, 35), x, y + dy, deck - 1, 6));
        }
    // Both end rows become piers down to the ground of each column, so the deck rests on land even
    // where the banks differ in height.
    for (int x : {x0, x1})
        for (int dy = -1; dy <= 1; dy++)
            for (int z = deck; z <= w.surface_z(x, y + dy); z++)
                w.put(x, y + dy, z, shade(rgb(110, 110, 115), x, y + dy, z, 8));
    w.feature(MAPGEN_BRIDGE, (x0 + x1) / 2, y, deck);
}

bool near_team(int x, int y, int margin) {
    for (int t = 0; t < 2; t++)
        if (hypotf((float)(x - TEAM_X[t]), (float)(y - TEAM_Y)) < TEAM_RADIUS + margin)
            return true;
    return false;
}

void structures(World& w, uint32_t seed) {
    Rng rng{mix64(seed ^ 0x5EEDull)};
    // Each team area gets a house and a tower of its own.
    for (int t = 0; t < 2; t++) {
        house(w, TEAM_X[t] - 10, TEAM_Y - 30, 12, 9, 2);
        // The towers stand on the inner side of each plateau, at x = 84 and x = 428.
        tower(w, TEAM_X[t] + (t == 0 ? 20 : -20), TEAM_Y + 20, 2, 16);
    }
    // Bridges across the river at three places.
    for (int i = 0; i < 3; i++) {
        // The rows fall in 60 to 100, 230 to 270 and 400 to 440, so the bridges cannot meet.
        const int y = 80 + i * 170 + rng.range(-20, 20);
        // Find the river banks along this row: the lowest stretch around the middle.
        int x0 = W / 2 - 60, x1 = W / 2 + 60;
        // The first low column from either side sets that end, 4 columns further out: low ground
        // from x = 240 to 275 gives a deck from 236 to 279.
        for (int x = W / 2 - 60; x < W / 2 + 60; x++)
            if (w.ground_at(x, y) <= 1) {
                x0 = x - 4;
                break;
            }
        for (int x = W / 2 + 60; x > W / 2 - 60; x--)
            if (w.ground_at(x, y) <= 1) {
                x1 = x + 4;
                break;
            }
        // The higher bank, which has the smaller z, decides: surfaces at 57 and 55 put the deck at
        // 53. The limit below keeps it no higher than the tallest possible hill.
        int deck = w.surface_z(x0, y) < w.surface_z(x1, y) ? w.surface_z(x0, y) : w.surface_z(x1, y);
        deck -= 2;
        if (deck < BOTTOM - LAND_MAX)
            deck = BOTTOM - LAND_MAX;
        bridge(w, y, x0, x1, deck);
    }
    int houses = 0, towers = 0, watchtowers = 0;
    // The attempt limit ends the loop on maps with too little suitable land, which then get fewer
    // structures.
    for (int attempt = 0; attempt < 400 && (houses < 10 || towers < 4 || watchtowers < 4); attempt++) {
        const int x = rng.range(20, W - 40), y = rng.range(20, H - 40);
        // Keeps 68 cells from the plateau centres and skips low ground. A bridge reaches at most
        // 64 columns from the middle, so 80 leaves room even for a house 14 wide.
        if (near_team(x, y, 24) || w.ground_at(x, y) < 3 || fabsf((float)x - W / 2.0f) < 80)
            continue;
        // Drawing a kind that is already complete builds nothing and uses up the attempt.
        const int kind = rng.range(0, 2);
        if (kind == 0 && houses < 10) {
            house(w, x, y, rng.range(7, 14), rng.range(7, 12), rng.range(1, 3));
            houses++;
        } else if (kind == 1 && towers < 4) {
            tower(w, x, y, rng.range(1, 3), rng.range(14, 26));
            towers++;
        } else if (kind == 2 && watchtowers < 4) {
            watchtower(w, x, y, rng.range(10, 16));
            watchtowers++;
        }
    }
}


// --- farmland ---------------------------------------------------------------------------------------

constexpr int FARM_GROUND = 4;   // the plain stands this high above the water
constexpr int FARM_PLOT = 64;    // roads run every this many blocks, both ways
constexpr int FARM_ROAD = 4;     // blocks wide
constexpr int LAKE_X = 320, LAKE_Y = 200, LAKE_RADIUS = 46;

// Flat fields in a grid of roads, each plot sown with one crop (a few of them raised a step or
// two), hedges along some plot edges, a lake with a beach, villages at some crossings, trees.
void farmland(World& w, uint32_t seed) {
    Rng rng{mix64(seed ^ 0xFA53ull)};
    const uint32_t crops[] = {rgb(200, 180, 80), rgb(90, 160, 60), rgb(120, 90, 60), rgb(60, 120, 50), rgb(170, 190, 90)};
    const int plots = W / FARM_PLOT;
    std::vector<uint32_t> crop((size_t)plots * plots);
    std::vector<int> raise((size_t)plots * plots);
    for (size_t i = 0; i < crop.size(); i++) {
        crop[i] = crops[rng.range(0, 4)];
        raise[i] = rng.range(0, 5) == 0 ? rng.range(1, 2) : 0;
    }
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const size_t plot = (size_t)(y / FARM_PLOT) * plots + (size_t)(x / FARM_PLOT);
            const bool road = x % FARM_PLOT < FARM_ROAD || y % FARM_PLOT < FARM_ROAD;
            const float lake = hypotf((float)(x - LAKE_X), (float)(y - LAKE_Y));
            int g = road ? FARM_GROUND : FARM_GROUND + raise[plot];
            uint32_t top = road ? rgb(150, 135, 105) : crop[plot];
            if (lake < LAKE_RADIUS) {
                g = 0;
            } else if (lake < LAKE_RADIUS + 4) {
                g = 1;
                top = rgb(200, 190, 130);
            }
            w.ground[(size_t)y * W + (size_t)x] = g;
            w.put(x, y, BOTTOM, rgb(40, 90, 160));
            for (int k = 1; k <= g; k++)
                w.put(x, y, BOTTOM - k, k == g ? top : shade(rgb(120, 85, 50), x, y, BOTTOM - k, 10));
        }
    // Hedges on the plot edges that face east, on some plots.
    for (int py = 0; py < plots; py++)
        for (int px = 0; px < plots; px++) {
            if (rng.range(0, 2) != 0)
                continue;
            const int x = px * FARM_PLOT + FARM_PLOT - 1;
            for (int y = py * FARM_PLOT + FARM_ROAD; y < (py + 1) * FARM_PLOT; y++)
                if (w.ground_at(x, y) >= FARM_GROUND)
                    w.put(x, y, w.surface_z(x, y) - 1, rgb(50, 100, 40));
        }
    // Trees in the fields.
    for (int i = 0; i < 120; i++) {
        const int x = rng.range(0, W - 1), y = rng.range(0, H - 1);
        if (w.ground_at(x, y) < FARM_GROUND || x % FARM_PLOT < FARM_ROAD + 3 || y % FARM_PLOT < FARM_ROAD + 3)
            continue;
        const int base = w.surface_z(x, y);
        for (int z = base - 4; z < base; z++)
            w.put(x, y, z, rgb(100, 70, 40));
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                for (int z = base - 7; z < base - 4; z++)
                    w.put(x + dx, y + dy, z, rgb(60, 130, 50));
    }
    // Villages: houses around some crossings.
    for (int v = 0; v < 6; v++) {
        const int cx = rng.range(1, plots - 1) * FARM_PLOT, cy = rng.range(1, plots - 1) * FARM_PLOT;
        if (hypotf((float)(cx - LAKE_X), (float)(cy - LAKE_Y)) < LAKE_RADIUS + 40)
            continue;
        for (int h = 0; h < 4; h++)
            house(w, cx + (h & 1 ? 8 : -18), cy + (h & 2 ? 8 : -16), rng.range(8, 10), rng.range(7, 9), rng.range(1, 2));
    }
}

// Sets the bits and colours every visible cell of the world into a new store, in key order, which
// only ever appends to the chunk arrays.
void world_to_store(const World& w, MapStore* store) {
    map_store_create(store, W, H, D, nullptr, 0);
    memset(store->geometry, 0, map_store_geometry_words(store) * sizeof(uint32_t));
    for (int i = 0; i < map_store_chunks_x(store) * map_store_chunks_y(store); i++)
        store->chunks[i].length = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int z = 0; z < D; z++)
                if (w.cells[World::at(x, y, z)]) {
                    const size_t bit = World::at(x, y, z);
                    store->geometry[bit / 32] |= 1u << (bit % 32);
                }
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int z = 0; z < D; z++) {
                const uint32_t c = w.cells[World::at(x, y, z)];
                if (c && map_store_onsurface(store, x, y, z))
                    map_store_set_color(store, x, y, z, c & 0xFFFFFF);
            }
}

} // namespace

void mapgen_generate(uint32_t seed, MapStore* store, MapgenResult* result, int style) {
    if (result)
        result->feature_count = 0;
    World w;
    w.result = result;
    if (style == MAPGEN_FARMLAND) {
        farmland(w, seed);
    } else {
        terrain(w, seed);
        structures(w, seed);
    }
    world_to_store(w, store);
}

int mapgen_generate_vxl(uint32_t seed, uint8_t** bytes, size_t* length, int style) {
    MapStore store{};
    mapgen_generate(seed, &store, nullptr, style);
    const int ok = vxl_encode(&store, bytes, length);
    map_store_free(&store);
    return ok;
}
