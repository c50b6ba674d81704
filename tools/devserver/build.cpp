/*
 * Checks and applies the players' edits to the block map: single blocks, lines, the spade's dig
 * and grenades. An action passes its checks in a fixed order, the first that fails names the
 * reason, and an applied one changes the store through place or clear. Those two journal the old
 * cell, which devbuild_undo plays back, and tell the listener. Taking a block also drops what no
 * longer reaches the bottom layers. z grows downwards throughout.
 */
#include "build.h"

#include "play_player.h"

#include "world/map.h"
#include "world/map_store.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_set>

namespace {

constexpr int EXTENT = 512; // x and y
constexpr int DEPTH = 64;   // z
constexpr int TOOL_SPADE = 0;
// A bot builds and digs this far ahead of where it stands.
constexpr float BOT_AHEAD = 1.5f;
constexpr int BLOCK_BUILD = 0, BLOCK_DESTROY = 1, BLOCK_SPADE = 2;
constexpr float CELL_CENTRE = 0.5f;

// Faces only: blocks that meet at an edge or a corner do not hold each other.
const int NEIGHBOURS[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

bool inside(int x, int y, int z) { return x >= 0 && x < EXTENT && y >= 0 && y < EXTENT && z >= 0 && z < DEPTH; }

// The bottom layers have the greatest z. A negative z passes here, so inside has to be asked as
// well.
bool editable(int z) { return z <= DEVBUILD_LOWEST_EDITABLE_Z; }

// The player's colour as the store keeps it: blue in the low byte.
uint32_t store_color(const DevPlayer& p) {
    return uint32_t(p.color[2]) | uint32_t(p.color[1]) << 8 | uint32_t(p.color[0]) << 16;
}

float distance_squared(const DevPlayer& p, int x, int y, int z, bool horizontal_only) {
    const float dx = x + CELL_CENTRE - p.position[0], dy = y + CELL_CENTRE - p.position[1];
    const float dz = horizontal_only ? 0.0f : z + CELL_CENTRE - p.position[2];
    return dx * dx + dy * dy + dz * dz;
}

bool within(const DevPlayer& p, int x, int y, int z) { return distance_squared(p, x, y, z, false) <= DEVBUILD_REACH_SQUARED; }

} // namespace

// A cell as it was before an edit: what devbuild_undo puts back.
struct JournalEntry {
    int x, y, z;
    bool solid;
    uint32_t color; // as stored
};

struct DevBuild {
    MapStore store{};
    // What each player can still build; without a value until devbuild_create fills it.
    int blocks[DEVPLAY_PLAYERS];
    int refused = 0;
    bool journal_on = false;
    std::vector<JournalEntry> journal;
    DevBuildListener listener = nullptr;
    void* listener_context = nullptr;

    // Has to run before the store changes, as it reads the old cell from it.
    void remember(int x, int y, int z) {
        if (journal_on)
            journal.push_back({x, y, z, solid(x, y, z) != 0, map_store_get_color(&store, x, y, z)});
    }

    // Called after the store has changed, cell by cell, so in a collapse the listener hears of the
    // first cells while the others still stand.
    void tell(int x, int y, int z, bool now_solid) {
        if (listener)
            listener(listener_context, x, y, z, now_solid);
    }

    bool solid(int x, int y, int z) const { return inside(x, y, z) && map_store_issolid(&store, x, y, z); }

    bool touches_solid(int x, int y, int z) const {
        for (const auto& n : NEIGHBOURS)
            if (solid(x + n[0], y + n[1], z + n[2]))
                return true;
        return false;
    }

    void place(int x, int y, int z, uint32_t color) {
        remember(x, y, z);
        map_store_set_block(&store, x, y, z, color);
        tell(x, y, z, true);
    }

    void clear(int x, int y, int z) {
        remember(x, y, z);
        map_store_set_air(&store, x, y, z);
        tell(x, y, z, false);
    }

    // Makes the block air and lets go of whatever hung on it.
    void remove(int x, int y, int z) {
        if (!solid(x, y, z))
            return;
        // The block has to be gone before its neighbours are searched, or they would still find
        // support through it. Each is searched by itself, since the block may have joined separate
        // structures.
        clear(x, y, z);
        for (const auto& n : NEIGHBOURS)
            drop_if_floating(x + n[0], y + n[1], z + n[2]);
    }

    // The structure holding the block, searched lowest blocks first (as the clients search it): it
    // stays when it reaches the bottom layers, else it leaves the map.
    void drop_if_floating(int x, int y, int z) {
        if (!solid(x, y, z))
            return;
        // A priority_queue hands out its greatest element, so comparing by z brings up the
        // greatest z, the lowest block. The search heads for the ground, where a supported
        // structure ends it early.
        auto lower_first = [](uint32_t a, uint32_t b) { return map_store_key_z(a) < map_store_key_z(b); };
        std::priority_queue<uint32_t, std::vector<uint32_t>, decltype(lower_first)> open(lower_first);
        std::unordered_set<uint32_t> seen;
        const uint32_t start = map_store_key(x, y, z);
        open.push(start);
        seen.insert(start);
        while (!open.empty()) {
            const uint32_t k = open.top();
            open.pop();
            const int kx = map_store_key_x(k), ky = map_store_key_y(k), kz = map_store_key_z(k);
            // One cell in the bottom layers holds the whole structure. Ending here also means that
            // seen holds no such cell when the loop runs out, so the clearing below leaves those
            // layers alone.
            if (!editable(kz))
                return;
            for (const auto& n : NEIGHBOURS) {
                const int nx = kx + n[0], ny = ky + n[1], nz = kz + n[2];
                if (!solid(nx, ny, nz))
                    continue;
                const uint32_t nk = map_store_key(nx, ny, nz);
                if (seen.insert(nk).second)
                    open.push(nk);
            }
        }
        for (uint32_t k : seen)
            clear(map_store_key_x(k), map_store_key_y(k), map_store_key_z(k));
    }

    // Expects a cell inside the map, which devbuild_action has checked. Costs one block, and only
    // when it is applied.
    DevBuildResult build(int id, const DevPlayer& p, int x, int y, int z) {
        if (!editable(z))
            return DEVBUILD_LAYER;
        if (!within(p, x, y, z))
            return DEVBUILD_REACH;
        if (blocks[id] < 1)
            return DEVBUILD_BLOCKS;
        // One answer for two cases: the cell is taken, or it would hang in the air with no face
        // against a block.
        if (solid(x, y, z) || !touches_solid(x, y, z))
            return DEVBUILD_OCCUPIED;
        place(x, y, z, store_color(p));
        blocks[id]--;
        return DEVBUILD_APPLIED;
    }

    DevBuildResult destroy(int id, const DevPlayer& p, int x, int y, int z) {
        if (!editable(z))
            return DEVBUILD_LAYER;
        const bool spade = p.tool == TOOL_SPADE;
        // Bullets break blocks as far away as they fly; the spade only what is in reach.
        if (spade ? !within(p, x, y, z) : distance_squared(p, x, y, z, true) > DEVBUILD_SHOT_REACH_SQUARED)
            return DEVBUILD_REACH;
        if (!solid(x, y, z))
            return DEVBUILD_NOTHING;
        remove(x, y, z);
        // One block back for the one named, none for those that fell with it. Capping at one below
        // full first keeps a full count full.
        if (spade)
            blocks[id] = std::min(blocks[id], DEVBUILD_BLOCKS_FULL - 1) + 1;
        return DEVBUILD_APPLIED;
    }

    // The spade's dig takes the block and the ones above and below it, none of the bottom layers.
    DevBuildResult dig(const DevPlayer& p, int x, int y, int z) {
        if (!editable(z))
            return DEVBUILD_LAYER;
        if (!within(p, x, y, z))
            return DEVBUILD_REACH;
        if (!solid(x, y, z))
            return DEVBUILD_NOTHING;
        // Runs from the block above (z - 1) to the one below. In the lowest editable layer z + 1
        // is left out; a cell that is air, or fell already, is passed over by remove.
        for (int dz = -1; dz <= 1; dz++)
            if (inside(x, y, z + dz) && editable(z + dz))
                remove(x, y, z + dz);
        return DEVBUILD_APPLIED;
    }

    DevBuildResult refuse(DevBuildResult r) {
        if (r != DEVBUILD_APPLIED)
            refused++;
        return r;
    }
};

DevBuild* devbuild_create(const std::vector<uint8_t>& vxl) {
    auto* b = new DevBuild;
    map_store_create(&b->store, EXTENT, EXTENT, DEPTH, vxl.empty() ? nullptr : vxl.data(), vxl.size());
    std::fill(std::begin(b->blocks), std::end(b->blocks), int(DEVBUILD_BLOCKS_FULL));
    return b;
}

void devbuild_destroy(DevBuild* build) {
    if (!build)
        return;
    map_store_free(&build->store);
    delete build;
}

void devbuild_refill(DevBuild* build, int id) {
    if (id >= 0 && id < DEVPLAY_PLAYERS)
        build->blocks[id] = DEVBUILD_BLOCKS_FULL;
}

int devbuild_blocks(const DevBuild* build, int id) { return id >= 0 && id < DEVPLAY_PLAYERS ? build->blocks[id] : 0; }

DevBuildResult devbuild_action(DevBuild* build, int id, const DevPlayer& player, const PacketBlockAction& a) {
    if (id < 0 || id >= DEVPLAY_PLAYERS || !player.joined || !player.alive)
        return build->refuse(DEVBUILD_PLAYER);
    if (!inside(a.x, a.y, a.z))
        return build->refuse(DEVBUILD_OUTSIDE);
    switch (a.action) {
    case BLOCK_BUILD: return build->refuse(build->build(id, player, a.x, a.y, a.z));
    case BLOCK_DESTROY: return build->refuse(build->destroy(id, player, a.x, a.y, a.z));
    case BLOCK_SPADE: return build->refuse(build->dig(player, a.x, a.y, a.z));
    default: return build->refuse(DEVBUILD_ACTION);
    }
}

DevBuildResult devbuild_line(DevBuild* build, int id, const DevPlayer& player, const PacketBlockLine& l) {
    if (id < 0 || id >= DEVPLAY_PLAYERS || !player.joined || !player.alive)
        return build->refuse(DEVBUILD_PLAYER);
    if (!inside(l.sx, l.sy, l.sz) || !inside(l.ex, l.ey, l.ez))
        return build->refuse(DEVBUILD_OUTSIDE);
    if (!editable(l.sz) || !editable(l.ez))
        return build->refuse(DEVBUILD_LAYER);
    if (!within(player, l.sx, l.sy, l.sz) || !within(player, l.ex, l.ey, l.ez))
        return build->refuse(DEVBUILD_REACH);
    MapCube cubes[MAP_CUBE_LINE_MAX];
    const int n = map_cube_line(l.sx, l.sy, l.sz, l.ex, l.ey, l.ez, cubes);
    // Checked before the first cube is placed, so a line that costs too much changes nothing.
    if (n > build->blocks[id])
        return build->refuse(DEVBUILD_BLOCKS);
    // The clients fill only the air cells of the line, but count every cube of it.
    for (int i = 0; i < n; i++)
        if (!build->solid(cubes[i].x, cubes[i].y, cubes[i].z) && editable(cubes[i].z))
            build->place(cubes[i].x, cubes[i].y, cubes[i].z, store_color(player));
    // A line of 5 cubes with 2 already solid places 3 and costs 5. The check above keeps the count
    // from going below zero.
    build->blocks[id] -= n;
    return DEVBUILD_APPLIED;
}

const char* devbuild_result_text(DevBuildResult r) {
    switch (r) {
    case DEVBUILD_APPLIED: return "applied";
    case DEVBUILD_OUTSIDE: return "outside the map";
    case DEVBUILD_LAYER: return "in the bottom layers";
    case DEVBUILD_REACH: return "out of reach";
    case DEVBUILD_BLOCKS: return "not enough blocks";
    case DEVBUILD_OCCUPIED: return "no room to build";
    case DEVBUILD_NOTHING: return "nothing to destroy";
    case DEVBUILD_ACTION: return "not an action of players";
    case DEVBUILD_PLAYER: return "not a player in the game";
    }
    return "?";
}

int devbuild_refused(const DevBuild* build) { return build->refused; }

bool devbuild_solid(const DevBuild* build, int x, int y, int z) { return build->solid(x, y, z); }

uint32_t devbuild_color(const DevBuild* build, int x, int y, int z) {
    if (!build->solid(x, y, z))
        return 0;
    return map_color_swap(map_store_get_color(&build->store, x, y, z));
}

// The first solid cell from z 0 is the top. An empty column, or one outside the map, gives 64, one
// past the last z.
int devbuild_column_top(const DevBuild* build, int x, int y) {
    for (int z = 0; z < DEPTH; z++)
        if (build->solid(x, y, z))
            return z;
    return DEPTH;
}

// Writes x and y also for a column outside the map, so they count only when it returns true. The
// view's height is taken out first: from x 10.5, looking along +x and a little down, it still
// gives 10.5 + 1.5 = 12. Looking straight up or down there is no column ahead.
bool devbuild_column_ahead(const DevPlayer& p, int* x, int* y) {
    const float dx = p.orientation[0], dy = p.orientation[1];
    const float l = std::sqrt(dx * dx + dy * dy);
    if (!(l > 1e-3f))
        return false;
    *x = int(std::floor(p.position[0] + dx / l * BOT_AHEAD));
    *y = int(std::floor(p.position[1] + dy / l * BOT_AHEAD));
    return inside(*x, *y, 0) && !(*x == int(std::floor(p.position[0])) && *y == int(std::floor(p.position[1])));
}

// Takes up to 27 cells around the point. Whatever loses its hold falls too, and nobody gets blocks
// for it.
void devbuild_grenade(DevBuild* build, int x, int y, int z) {
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
            for (int dz = -1; dz <= 1; dz++)
                if (inside(x + dx, y + dy, z + dz) && editable(z + dz))
                    build->remove(x + dx, y + dy, z + dz);
}

void devbuild_listen(DevBuild* build, DevBuildListener listener, void* context) {
    build->listener = listener;
    build->listener_context = context;
}

// Starts afresh: the map as it is now becomes what devbuild_undo goes back to.
void devbuild_keep_journal(DevBuild* build) {
    build->journal_on = true;
    build->journal.clear();
}

// Goes backwards, because a cell may be in the journal more than once. Built on air and then dug,
// it has the entries air, solid; undone from the end it turns solid and then air, while the other
// way round would leave a block.
void devbuild_undo(DevBuild* build) {
    for (auto e = build->journal.rbegin(); e != build->journal.rend(); ++e) {
        // Written straight to the store: not journalled, and the listener hears nothing, so
        // whoever follows the map through it has to be brought up to date separately.
        if (e->solid)
            map_store_set_block(&build->store, e->x, e->y, e->z, e->color);
        else
            map_store_set_air(&build->store, e->x, e->y, e->z);
    }
    build->journal.clear();
    // Everybody's count goes back to full, not to what it was when the journal began.
    std::fill(std::begin(build->blocks), std::end(build->blocks), int(DEVBUILD_BLOCKS_FULL));
    build->refused = 0;
}
