/*
 * Keeps the voxel world in one store and maps game positions, with y upwards, to store positions,
 * with z downwards. An edit changes the store under the exclusive lock, releases it, and only then
 * reports through the block_changed hook the chunks whose meshes may depend on the cell. Chunk
 * workers get malloc'd copies taken under the shared lock, so they hold no lock while they build.
 * Creating, loading and releasing swap the whole store without calling the hook. The damage slots
 * lie outside the lock and are separate from the store.
 */
#include "world/map.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "base/config.h"
#include "base/log.h"
#include "world/vxl_encode.h"

const int map_size_x = 512;
const int map_size_y = 64;
const int map_size_z = 512;

namespace {

// Shared for every read and copy, exclusive for edits, loading and the physics removals. Taken for one
// store operation at a time and never held while another lock is taken.
std::shared_mutex map_lock;

MapStore map_world{};
DamagedVoxel map_damage_slots[MAP_DAMAGE_SLOTS];
// Read by the physics thread too, so it is swapped whole.
std::atomic<void (*)(int, int, int)> map_block_changed{nullptr};

// The pointer is loaded once, so a swap to null between the test and the call does no harm.
// Callers have released the map lock by now; a hook that reads the map would otherwise wait on its
// own thread.
void map_report_change(int x, int y, int z) {
    if (void (*changed)(int, int, int) = map_block_changed.load(std::memory_order_acquire))
        changed(x, y, z);
}

// Store position of a game position.
inline int map_sx(int x) { return x; }
inline int map_sy(int z) { return z; }
// Flips the vertical axis: y = 63 becomes layer 0 and y = 0 becomes layer 63. Heights outside the
// map stay outside, on the opposite side: 64 gives -1.
inline int map_sz(int y) { return map_size_y - 1 - y; }

bool map_inside(int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < map_size_x && y < map_size_y && z < map_size_z;
}

} // namespace

const DamagedVoxel (&map_damaged_voxels)[MAP_DAMAGE_SLOTS] = map_damage_slots;

void map_set_hooks(const MapHooks& hooks) { map_block_changed.store(hooks.block_changed, std::memory_order_release); }

void map_init(void) {
    {
        std::unique_lock lock(map_lock);
        map_store_free(&map_world);
        map_store_create(&map_world, map_size_x, map_size_z, map_size_y, nullptr, 0);
    }
    memset(map_damage_slots, 0, sizeof(map_damage_slots));
}

int map_load_vxl(const uint8_t* bytes, size_t length, size_t* used_out) {
    int complete;
    size_t used = 0;
    {
        std::unique_lock lock(map_lock);
        map_store_free(&map_world);
        complete = map_store_create(&map_world, map_size_x, map_size_z, map_size_y, bytes, length, &used);
    }
    if (!complete)
        log_warn_limited("map stream ended early or was malformed after %zu of %zu bytes", used, length);
    if (used_out)
        *used_out = used;
    return complete;
}

void map_release(void) {
    {
        std::unique_lock lock(map_lock);
        map_store_free(&map_world);
        // An air store takes the freed one's place under the same lock, so reads between games
        // still find a valid store.
        map_store_create_air(&map_world, map_size_x, map_size_z, map_size_y);
    }
    memset(map_damage_slots, 0, sizeof(map_damage_slots));
}

// map_color_swap exchanges red and blue and clears the top byte, so one function serves both
// directions: 0x112233 becomes 0x332211 and back.
uint32_t map_get(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return map_color_swap(map_store_get_color(&map_world, map_sx(x), map_sy(z), map_sz(y)));
}

int map_isair(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return !map_store_issolid(&map_world, map_sx(x), map_sy(z), map_sz(y));
}

namespace {

// The sun diagonal shades cells up to 9 further along +z, and a greedy mesh reads its neighbours'
// cells next to its border: a change within 10 cells of the next chunk row reaches that row's chunk,
// and its neighbour across x when the column lies on a chunk border.
void map_notify_shaded_row(int x, int y, int z) {
    // With 16-cell chunks z = 25 gives 7 and reports row 32, while z = 20 gives 12 and is out of
    // reach. A z of 505 also gives 7 and wraps to row 0.
    const int to_next_row = MAP_STORE_CHUNK_SIZE - z % MAP_STORE_CHUNK_SIZE;
    if (to_next_row > MAP_SHADE_REACH)
        return;
    const int next_z = (z + to_next_row) % map_size_z;
    map_report_change(x, y, next_z);
    if (x % MAP_STORE_CHUNK_SIZE == 0)
        map_report_change((x - 1 + map_size_x) % map_size_x, y, next_z);
    if (x % MAP_STORE_CHUNK_SIZE == MAP_STORE_CHUNK_SIZE - 1)
        map_report_change((x + 1) % map_size_x, y, next_z);
}

} // namespace

// One position stands for its whole chunk. With diagonals, a block at x = 16, z = 16 reports (16,
// 16), (15, 16), (16, 15) and (15, 15). A chunk can be reported twice, as when z = 15 meets both
// the border test and the shaded row, so the hook has to tolerate repeats.
void map_notify_chunks(int x, int y, int z, unsigned reach) {
    const int last_x = map_size_x - 1;
    const int last_z = map_size_z - 1;
    map_report_change(x, y, z);
    if (x > 0 && x % 16 == 0)
        map_report_change(x - 1, y, z);
    if (x < last_x && x % 16 == 15)
        map_report_change(x + 1, y, z);
    if (z > 0 && z % 16 == 0)
        map_report_change(x, y, z - 1);
    if (z < last_z && z % 16 == 15)
        map_report_change(x, y, z + 1);
    if (reach & MAP_REACH_DIAGONALS) {
        if (x > 0 && z > 0 && x % 16 == 0 && z % 16 == 0)
            map_report_change(x - 1, y, z - 1);
        if (x < last_x && x % 16 == 15 && z > 0 && z % 16 == 0)
            map_report_change(x + 1, y, z - 1);
        if (x > 0 && x % 16 == 0 && z < last_z && z % 16 == 15)
            map_report_change(x - 1, y, z + 1);
        if (x < last_x && z < last_z && x % 16 == 15 && z % 16 == 15)
            map_report_change(x + 1, y, z + 1);
    }
    if (reach & MAP_REACH_SHADE)
        map_notify_shaded_row(x, y, z);
    // The map wraps around horizontally, so an edge block also borders the chunk on the far side.
    if (x == 0)
        map_report_change(last_x, y, z);
    if (x == last_x)
        map_report_change(0, y, z);
    if (z == 0)
        map_report_change(x, y, last_z);
    if (z == last_z)
        map_report_change(x, y, 0);
}

void map_set(int x, int y, int z, uint32_t color) {
    if (!map_inside(x, y, z))
        return;
    {
        std::unique_lock lock(map_lock);
        // Air is recognised before the swap, which drops the top byte: 0xFFFFFFFF would become
        // 0x00FFFFFF, an ordinary white.
        if (color == MAP_COLOR_AIR)
            map_store_set_air(&map_world, map_sx(x), map_sy(z), map_sz(y));
        else
            map_store_set_block(&map_world, map_sx(x), map_sy(z), map_sz(y), map_color_swap(color));
    }
    const unsigned diagonals = settings.ambient_occlusion ? MAP_REACH_DIAGONALS : 0u;
    map_notify_chunks(x, y, z, diagonals | (settings.greedy_meshing ? MAP_REACH_SHADE : 0u));
}

void map_clear_block(int x, int y, int z) {
    if (!map_inside(x, y, z))
        return;
    {
        std::unique_lock lock(map_lock);
        map_store_set_air(&map_world, map_sx(x), map_sy(z), map_sz(y));
    }
    map_notify_chunks(x, y, z, MAP_REACH_DIAGONALS | MAP_REACH_SHADE);
}

// The arguments count chunks, not cells, and chunk_y runs along the game's z. An absent or empty
// chunk gives a count of 0 and still a one-element allocation, so the caller can free the result
// in every case.
MapBlock* map_copy_blocks(int chunk_x, int chunk_y, int* count) {
    std::shared_lock lock(map_lock);
    const MapChunk* c = map_store_chunk(&map_world, chunk_x * MAP_STORE_CHUNK_SIZE, chunk_y * MAP_STORE_CHUNK_SIZE);
    const int n = c ? c->length : 0;
    MapBlock* copy = (MapBlock*)malloc(sizeof(MapBlock) * (size_t)(n > 0 ? n : 1));
    if (!copy)
        LOG_OUT_OF_MEMORY();
    if (n > 0)
        memcpy(copy, c->blocks, sizeof(MapBlock) * (size_t)n);
    *count = n;
    return copy;
}

namespace {

// The entries of one chunk with keys in [first, last): where they start and how many there are.
int map_key_range(const MapChunk* c, uint32_t first, uint32_t last, int* start) {
    *start = map_store_find(c, first);
    // Either bound may have no entry of its own. The difference is right only while entries are
    // sorted by key and the lookup yields the place where a missing key would go.
    return map_store_find(c, last) - *start;
}

} // namespace

MapBlock* map_copy_chunk_surroundings(int chunk_x, int chunk_y, int counts[4]) {
    std::shared_lock lock(map_lock);
    const MapStore* s = &map_world;
    const int x0 = chunk_x * MAP_STORE_CHUNK_SIZE, y0 = chunk_y * MAP_STORE_CHUNK_SIZE;
    const int before_x = (x0 - 1 + s->width) % s->width, after_x = (x0 + MAP_STORE_CHUNK_SIZE) % s->width;
    const int before_y = (y0 - 1 + s->height) % s->height, after_y = (y0 + MAP_STORE_CHUNK_SIZE) % s->height;
    // Runs of entries, one per column of the two columns and one per row.
    struct Run {
        const MapChunk* chunk;
        int start, count;
    };
    // A side column needs one run for each y, while a row of fixed y is a single key range over x:
    // 2 * 16 + 2 = 34 runs for 16-cell chunks.
    Run runs[2 * MAP_STORE_CHUNK_SIZE + 2];
    int run_count = 0, total = 0;
    auto add = [&](int x, int y, uint32_t first, uint32_t last) {
        Run& r = runs[run_count++];
        r.chunk = map_store_chunk(s, x, y);
        // Without a chunk, start stays unset, which is why the copy loop looks at count first.
        r.count = r.chunk ? map_key_range(r.chunk, first, last, &r.start) : 0;
        total += r.count;
    };
    // A column's keys are those of its first cell and the 255 after it (z takes the low byte).
    for (int side = 0; side < 2; side++) {
        const int x = side == 0 ? before_x : after_x;
        // Holds the running total until the side is done, then the difference: 40 before and 55
        // after leave 15.
        counts[side] = total;
        for (int y = y0; y < y0 + MAP_STORE_CHUNK_SIZE; y++)
            add(x, y, map_store_key(x, y, 0), map_store_key(x, y, 0) + 256);
        counts[side] = total - counts[side];
    }
    for (int side = 2; side < 4; side++) {
        const int y = side == 2 ? before_y : after_y;
        counts[side] = total;
        add(x0, y, map_store_key(x0, y, 0), map_store_key(x0 + MAP_STORE_CHUNK_SIZE, y, 0));
        counts[side] = total - counts[side];
    }
    MapBlock* copy = (MapBlock*)malloc(sizeof(MapBlock) * (size_t)(total > 0 ? total : 1));
    if (!copy)
        LOG_OUT_OF_MEMORY();
    MapBlock* out = copy;
    for (int i = 0; i < run_count; i++) {
        if (runs[i].count > 0)
            memcpy(out, runs[i].chunk->blocks + runs[i].start, sizeof(MapBlock) * (size_t)runs[i].count);
        out += runs[i].count;
    }
    return copy;
}

uint32_t* map_copy_solids(void) {
    std::shared_lock lock(map_lock);
    const size_t words = map_store_geometry_words(&map_world);
    uint32_t* copy = (uint32_t*)malloc(sizeof(uint32_t) * words);
    if (!copy)
        LOG_OUT_OF_MEMORY();
    memcpy(copy, map_world.geometry, sizeof(uint32_t) * words);
    return copy;
}

uint32_t* map_copy_solid_columns(int x0, int y0, int w, int h) {
    uint32_t* copy = (uint32_t*)malloc(2 * sizeof(uint32_t) * (size_t)(w > 0 && h > 0 ? w * h : 1));
    if (!copy)
        LOG_OUT_OF_MEMORY();
    std::shared_lock lock(map_lock);
    const MapStore* s = &map_world;
    // The fixed 64-layer height makes a column exactly two bitmap words.
    for (int j = 0; j < h; j++) {
        // The remainder of a negative number is negative or zero in C++, hence the second round:
        // -3 gives -3, then 509.
        const int y = ((y0 + j) % s->height + s->height) % s->height;
        for (int i = 0; i < w; i++) {
            const int x = ((x0 + i) % s->width + s->width) % s->width;
            const size_t word = 2 * ((size_t)x + (size_t)y * (size_t)s->width);
            const size_t to = 2 * ((size_t)j * (size_t)w + (size_t)i);
            copy[to] = s->geometry[word];
            copy[to + 1] = s->geometry[word + 1];
        }
    }
    return copy;
}

// Hits on one block add up to at most MAP_DAMAGE_MAX: 70 and then 50 give 100. This only keeps the
// tally; removing a broken block is left to the caller.
int map_damage(int x, int y, int z, int amount, float now) {
    for (DamagedVoxel& v : map_damage_slots) {
        if (v.active && v.x == x && v.y == y && v.z == z) {
            v.damage = v.damage + amount < MAP_DAMAGE_MAX ? v.damage + amount : MAP_DAMAGE_MAX;
            v.time = now;
            return v.damage;
        }
    }
    // A free slot first; only when every slot is in use does the oldest hit give way.
    int slot = -1;
    for (int i = 0; i < MAP_DAMAGE_SLOTS; i++) {
        const DamagedVoxel& v = map_damage_slots[i];
        if (!v.active) {
            slot = i;
            break;
        }
        // With all slots in use, the one with the smallest time is reused; on a tie the lower
        // index stays.
        if (slot < 0 || v.time < map_damage_slots[slot].time)
            slot = i;
    }
    DamagedVoxel& v = map_damage_slots[slot];
    v.x = x;
    v.y = y;
    v.z = z;
    v.active = 1;
    v.damage = amount;
    v.time = now;
    return amount;
}

int map_damage_get(int x, int y, int z) {
    for (const DamagedVoxel& v : map_damage_slots)
        if (v.active && v.x == x && v.y == y && v.z == z)
            return v.damage;
    return 0;
}

void map_damage_expire(float now) {
    for (DamagedVoxel& v : map_damage_slots) {
        if (!v.active)
            continue;
        if (now - v.time > MAP_DAMAGE_SECONDS || map_isair(v.x, v.y, v.z))
            v.active = 0;
    }
}

// Follows the sun diagonal, one cell up and one back in z per step. A solid cell takes off less
// the further away it is: 18 for the first, 16 for the second, down to 2 for the ninth. All nine
// solid leave 37 / 127, about 0.29.
float map_sunblock(int x, int y, int z) {
    int c = 127;
    int n = 18;
    for (int k = 1; y + k - 1 < map_size_y && k <= 9; k++) {
        n -= 2;
        if (!map_isair(x, y + k, z - k))
            c -= n + 2;
    }
    return (float)c / 127.0f;
}

// Keeps, for each axis, the distance along the line to its next cell border and steps the axis
// whose border is nearest. From (0, 0, 0) to (8, 2, 0) it steps x twice, y once, x four times, y
// once and x twice: 11 cubes.
int map_cube_line(int x1, int y1, int z1, int x2, int y2, int z2, MapCube* out) {
    // 64-bit fixed point: the ends come from packets and may lie anywhere in the int range, where the
    // differences, their scaled ratios and the accumulators overflow 32 bits.
    const int64_t d[3] = {(int64_t)x2 - x1, (int64_t)y2 - y1, (int64_t)z2 - z1};
    const int limit[3] = {map_size_x, map_size_z, map_size_y};
    int step[3];
    int64_t inc[3], acc[3];
    int pos[3] = {x1, y1, z1};
    const int end[3] = {x2, y2, z2};
    for (int a = 0; a < 3; a++)
        step[a] = d[a] < 0 ? -1 : 1;
    const int64_t ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
    const int major = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
    for (int a = 0; a < 3; a++) {
        if (a == major) {
            inc[a] = 1024;
            acc[a] = 512;
        } else {
            // For extents 8 and 2 the minor axis gets 4096, four major cells per step. An axis
            // without extent starts at about a million, far beyond the roughly 65000 the major
            // axis reaches in 64 cubes, so it is never stepped.
            inc[a] = d[a] != 0 ? std::abs((d[major] * 1024) / d[a]) : 0x1FFFFF;
            acc[a] = inc[a] >> 1;
        }
        if (d[a] >= 0)
            acc[a] = inc[a] - acc[a];
    }
    int count = 0;
    for (;;) {
        if (out)
            out[count] = MapCube{pos[0], pos[1], pos[2]};
        count++;
        if (count == MAP_CUBE_LINE_MAX)
            return count;
        if (pos[0] == end[0] && pos[1] == end[1] && pos[2] == end[2])
            return count;
        int a;
        if (acc[2] <= (acc[0] < acc[1] ? acc[0] : acc[1]))
            a = 2;
        else if (acc[0] < acc[1])
            a = 0;
        else
            a = 1;
        // The line ends early at the map's edge and keeps the cubes found so far.
        const int64_t next = (int64_t)pos[a] + step[a];
        if (next < 0 || next >= limit[a])
            return count;
        pos[a] = (int)next;
        acc[a] += inc[a];
    }
}

// Fails when neither x nor z is above 0, as at (0, 50, 0).
int map_object_visible(float x, float y, float z) {
    (void)y;
    return x > 0 || z > 0;
}

int map_encode_vxl(uint8_t** out_bytes, size_t* out_length) {
    std::shared_lock lock(map_lock);
    return vxl_encode(&map_world, out_bytes, out_length);
}
