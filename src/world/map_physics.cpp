/*
 * Finds blocks that an edit has cut off from the ground, takes them out of the map and animates
 * them as falling bodies. map_update_physics queues the solid neighbours of the edited block; a
 * detached thread flood-fills from each one and, if the fill finds no ground, clears the blocks,
 * builds a mesh and queues the finished body. falling_blocks_update moves arrived bodies into
 * slots, then lets them fall, bounce and crumble. The two channels are the only handover: the
 * physics thread touches neither the slots nor the hooks installed here. map_physics_init has to
 * run first, as edits and updates do nothing before it.
 */
#include "world/map_physics.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/channel.h"
#include "base/log.h"
#include "world/map.h"

namespace {

MapPhysicsHooks installed_hooks = {nullptr, nullptr, nullptr};

FallingBlocks falling_slots[FALLING_BLOCKS_SLOTS];

struct PhysicsPosition {
    int x, y, z;
};

constexpr int MAP_PHYSICS_QUEUE_CAPACITY = 16;
constexpr uint32_t MAP_PHYSICS_SET_BUCKETS = 256;
constexpr int POSITION_HEAP_INITIAL = 256;
// Blocks at y < this are the ground: a structure touching them stands.
constexpr int MAP_PHYSICS_GROUND_LAYERS = 2;
constexpr float FALLING_SPEED = 32.0f;       // blocks per second per unit of velocity
constexpr float FALLING_BOUNCE = 0.85f;
constexpr float FALLING_REST_SPEED = 0.1f;
constexpr float FALLING_SPIN = 75.0f;        // degrees per second
constexpr int FALLING_CRUMBLE_PARTICLES = 2; // per block
constexpr uint32_t FALLING_ALPHA = 0xCC;

// Never destroyed: the thread waits on them until the process ends, and destroying a condition
// variable that a thread waits on blocks the exit.
Channel& map_physics_queue = *new Channel();
Channel& map_falling_queue = *new Channel();
bool map_physics_started = false;
std::atomic<uint64_t> map_physics_queued{0};
std::atomic<uint64_t> map_physics_done{0};

uint32_t map_physics_hash(const void* key, int32_t) {
    uint32_t x;
    memcpy(&x, key, 4);
    x ^= x >> 16;
    x *= 0x45d9f3b;
    x ^= x >> 16;
    x *= 0x45d9f3b;
    x ^= x >> 16;
    return x;
}

int map_physics_equal(const void* a, const void* b, int32_t) {
    uint32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return x == y ? 0 : 1;
}

bool map_physics_set_init(HashTable* set) {
    if (hashtable_init(set, 4, 4, MAP_PHYSICS_SET_BUCKETS) != 0)
        return false;
    // Both have to be in place before the first insert, because an entry is found again only with
    // the hash that filed it.
    set->hash = map_physics_hash;
    set->compare = map_physics_equal;
    return true;
}

bool map_physics_solid(int x, int y, int z) { return !map_isair(x, y, z); }

// Doubles, because float stops holding every whole number past 16777216, which the x sum reaches
// after about 33000 blocks at x = 511.
struct CollapseSums {
    double x, y, z;
};

// Each block is cleared under its own lock, so a reader can see the structure half gone. The set
// itself is left alone, since the body still needs it.
bool map_physics_remove_one(const void* key, void*, void* user) {
    uint32_t k;
    memcpy(&k, key, 4);
    const int x = map_physics_key_x(k), y = map_physics_key_y(k), z = map_physics_key_z(k);
    map_clear_block(x, y, z);
    CollapseSums* sums = (CollapseSums*)user;
    sums->x += x;
    sums->y += y;
    sums->z += z;
    return true;
}

struct MeshBuild {
    FallingBlocks* record;
};

uint32_t falling_shade(uint32_t game_color, float factor) {
    uint32_t r = (uint32_t)((float)(game_color & 0xFF) * factor);
    uint32_t g = (uint32_t)((float)(game_color >> 8 & 0xFF) * factor);
    uint32_t b = (uint32_t)((float)(game_color >> 16 & 0xFF) * factor);
    return r | g << 8 | b << 16 | FALLING_ALPHA << 24;
}

bool falling_mesh_block(const void* key, void* value, void* user) {
    FallingBlocks* f = (FallingBlocks*)user;
    uint32_t k, color;
    memcpy(&k, key, 4);
    memcpy(&color, value, 4);
    const int x = map_physics_key_x(k), y = map_physics_key_y(k), z = map_physics_key_z(k);
    const float rx = (float)x - f->origin[0], ry = (float)y - f->origin[1], rz = (float)z - f->origin[2];
    struct Side {
        int dx, dy, dz, face;
        float shade;
    };
    static const Side sides[6] = {
        {0, -1, 0, FACE_YMIN, 0.5f}, {0, 1, 0, FACE_YMAX, 1.0f}, {0, 0, -1, FACE_ZMIN, 0.7f},
        {0, 0, 1, FACE_ZMAX, 0.6f},  {-1, 0, 0, FACE_XMIN, 0.9f}, {1, 0, 0, FACE_XMAX, 0.8f},
    };
    for (const Side& s : sides) {
        const int nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
        // Below 0 there is no block to look up, so the face is drawn. Faces between two blocks of
        // the body are skipped: a touching pair gives 10 faces, not 12.
        if (nx >= 0 && ny >= 0 && nz >= 0) {
            uint32_t nk = map_physics_key(nx, ny, nz);
            if (hashtable_has(&f->voxels, &nk) == 1)
                continue;
        }
        tesselator_set_color(&f->mesh, falling_shade(color, s.shade));
        tesselator_add_face_f(&f->mesh, s.face, rx, ry, rz, 1.0f);
    }
    return true;
}

// p' = translate(pos) * rotate_x(rx) * rotate_y(ry) * p, angles in degrees as the matrix stack takes them.
void falling_transform(const FallingBlocks* f, const float p[3], float out[3]) {
    const float ax = f->rotation[0] * (float)M_PI / 180.0f;
    const float ay = f->rotation[1] * (float)M_PI / 180.0f;
    const float cy = cosf(ay), sy = sinf(ay), cx = cosf(ax), sx = sinf(ax);
    // Turns about y first, then about x. With both angles at 90 degrees, (1, 0, 0) becomes (0, 0,
    // -1) and then (0, 1, 0), to which pos is added.
    const float x1 = p[0] * cy + p[2] * sy;
    const float y1 = p[1];
    const float z1 = -p[0] * sy + p[2] * cy;
    out[0] = f->pos[0] + x1;
    out[1] = f->pos[1] + y1 * cx - z1 * sx;
    out[2] = f->pos[2] + y1 * sx + z1 * cx;
}

struct CollisionTest {
    const FallingBlocks* f;
    float step;
    bool hit;
};

// Tests the centre of each block one step ahead and ends the iteration at the first solid cell.
// The collapse has cleared the body's own blocks from the map; otherwise it would hit itself at
// once.
bool falling_collides(const void* key, void*, void* user) {
    CollisionTest* t = (CollisionTest*)user;
    uint32_t k;
    memcpy(&k, key, 4);
    const FallingBlocks* f = t->f;
    const float local[3] = {
        (float)map_physics_key_x(k) + t->step * f->velocity[0] - f->origin[0] + 0.5f,
        (float)map_physics_key_y(k) + t->step * f->velocity[1] - f->origin[1] + 0.5f,
        (float)map_physics_key_z(k) + t->step * f->velocity[2] - f->origin[2] + 0.5f,
    };
    float w[3];
    falling_transform(f, local, w);
    if (!map_isair((int)w[0], (int)w[1], (int)w[2])) {
        t->hit = true;
        return false;
    }
    return true;
}

// The hook is called without a test, so the caller has to check that crumbled is set before
// iterating.
bool falling_crumble(const void* key, void* value, void* user) {
    const FallingBlocks* f = (const FallingBlocks*)user;
    uint32_t k, color;
    memcpy(&k, key, 4);
    memcpy(&color, value, 4);
    const float local[3] = {
        (float)map_physics_key_x(k) - f->origin[0] + 0.5f,
        (float)map_physics_key_y(k) - f->origin[1] + 0.5f,
        (float)map_physics_key_z(k) - f->origin[2] + 0.5f,
    };
    float w[3];
    falling_transform(f, local, w);
    for (int i = 0; i < FALLING_CRUMBLE_PARTICLES; i++)
        map_physics_hooks.crumbled(w, color);
    return true;
}

// Also serves a body that found no slot. Clearing alive is what frees a slot for the next arrival.
void falling_release(FallingBlocks* f) {
    hashtable_release(&f->voxels);
    tesselator_free(&f->mesh); // nothing left to free once the drawing side took it
    f->mesh_taken = 0;
    f->alive = 0;
}

} // namespace

const MapPhysicsHooks& map_physics_hooks = installed_hooks;

void map_physics_set_hooks(const MapPhysicsHooks& hooks) { installed_hooks = hooks; }

const FallingBlocks (&falling_blocks)[FALLING_BLOCKS_SLOTS] = falling_slots;

void position_heap_init(PositionHeap* h) {
    h->keys = (uint32_t*)malloc(sizeof(uint32_t) * POSITION_HEAP_INITIAL);
    if (!h->keys)
        LOG_OUT_OF_MEMORY();
    h->count = 0;
    h->capacity = POSITION_HEAP_INITIAL;
}

// A min-heap ordered by the key's low byte alone. Larger parents move down to make room: low byte
// 3 pushed onto 5, 9 moves the 5 to index 2 and leaves 3, 9, 5.
void position_heap_push(PositionHeap* h, uint32_t key) {
    if (h->count == h->capacity) {
        uint32_t* keys = (uint32_t*)realloc(h->keys, sizeof(uint32_t) * (size_t)h->capacity * 2);
        if (!keys)
            LOG_OUT_OF_MEMORY();
        h->keys = keys;
        h->capacity *= 2;
    }
    int i = h->count++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if ((h->keys[parent] & 0xFF) <= (key & 0xFF))
            break;
        h->keys[i] = h->keys[parent];
        i = parent;
    }
    h->keys[i] = key;
}

// Needs a non-empty heap. The last key fills the gap at the root after smaller children have moved
// up: 3, 9, 5 gives back 3 and leaves 5, 9.
uint32_t position_heap_pop(PositionHeap* h) {
    const uint32_t top = h->keys[0];
    const uint32_t last = h->keys[--h->count];
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= h->count)
            break;
        if (child + 1 < h->count && (h->keys[child + 1] & 0xFF) < (h->keys[child] & 0xFF))
            child++;
        if ((h->keys[child] & 0xFF) >= (last & 0xFF))
            break;
        h->keys[i] = h->keys[child];
        i = child;
    }
    if (h->count > 0)
        h->keys[i] = last;
    return top;
}

bool position_heap_empty(const PositionHeap* h) { return h->count == 0; }

void position_heap_free(PositionHeap* h) {
    free(h->keys);
    h->keys = nullptr;
    h->count = h->capacity = 0;
}

// Flood fill over solid neighbours. Reaching the ground ends it early with 0; if the blocks run
// out first it returns 1 and the caller owns the filled set. Each map read locks on its own, so a
// long search does not hold up edits for its whole length.
int map_physics_search(int x, int y, int z, HashTable* set) {
    memset(set, 0, sizeof(*set));
    if (y < MAP_PHYSICS_GROUND_LAYERS || !map_physics_solid(x, y, z))
        return 0;
    if (!map_physics_set_init(set)) {
        log_error("floating-block search: no memory for the block set");
        return 0;
    }
    PositionHeap heap;
    position_heap_init(&heap);
    position_heap_push(&heap, map_physics_key(x, y, z));
    while (!position_heap_empty(&heap)) {
        const uint32_t key = position_heap_pop(&heap);
        // A key pushed twice is expanded once.
        if (hashtable_has(set, &key) == 1)
            continue;
        const int bx = map_physics_key_x(key), by = map_physics_key_y(key), bz = map_physics_key_z(key);
        const uint32_t color = map_get(bx, by, bz);
        if (hashtable_put(set, &key, &color) < 0) {
            log_error("floating-block search: no memory for the block set");
            break;
        }
        const int next[6][3] = {{bx, by - 1, bz}, {bx, by + 1, bz}, {bx + 1, by, bz},
                                {bx - 1, by, bz}, {bx, by, bz + 1}, {bx, by, bz - 1}};
        // Positions outside x and z read as solid, so without these limits the fill would walk out
        // of the map.
        const bool inside[6] = {by > 0, by < map_size_y - 1, bx < map_size_x - 1, bx > 0, bz < map_size_z - 1, bz > 0};
        for (int i = 0; i < 6; i++) {
            if (!inside[i])
                continue;
            const uint32_t nk = map_physics_key(next[i][0], next[i][1], next[i][2]);
            if (hashtable_has(set, &nk) == 1 || !map_physics_solid(next[i][0], next[i][1], next[i][2]))
                continue;
            // For a block at y = 2 the cell below is ground layer 1. It is known to be solid here,
            // so the structure stands and the set is no longer needed.
            if (i == 0 && by <= MAP_PHYSICS_GROUND_LAYERS) {
                position_heap_free(&heap);
                hashtable_release(set);
                return 0;
            }
            position_heap_push(&heap, nk);
        }
    }
    position_heap_free(&heap);
    return set->count > 0 ? 1 : 0;
}

// Moves the set into f and zeroes the original, so that one owner is left. The set must not be
// empty, since its count divides the sums.
void map_physics_collapse(HashTable* set, FallingBlocks* f) {
    memset(f, 0, sizeof(*f));
    CollapseSums sums = {0, 0, 0};
    hashtable_each(set, &sums, map_physics_remove_one);
    const double n = (double)set->count;
    // The half reaches the middle of a cell: blocks at x = 10 and 11 average 10.5 and give 11.0,
    // the border between them.
    const float centre[3] = {(float)(sums.x / n + 0.5), (float)(sums.y / n + 0.5), (float)(sums.z / n + 0.5)};
    f->voxels = *set;
    memset(set, 0, sizeof(*set));
    for (int i = 0; i < 3; i++) {
        f->pos[i] = centre[i];
        f->origin[i] = centre[i];
    }
    f->voxel_count = (int)f->voxels.count;
    f->alive = 1;
    f->rotation_dir = rand() & 3;
    f->mesh_taken = 0;
    tesselator_create(&f->mesh, VERTEX_FLOAT, 0);
    // Runs last because faces are placed relative to origin and hidden ones are found through
    // voxels.
    hashtable_each(&f->voxels, f, falling_mesh_block);
}

void map_physics_thread(void) {
    for (;;) {
        PhysicsPosition p;
        channel_pop_wait(&map_physics_queue, &p);
        HashTable set;
        if (map_physics_search(p.x, p.y, p.z, &set)) {
            FallingBlocks f;
            map_physics_collapse(&set, &f);
            // The record travels by value and takes the set and the mesh with it, so nothing is
            // released here.
            channel_push(&map_falling_queue, &f);
        }
        // Counted after the push, so once map_physics_wait_idle succeeds the resulting bodies have
        // been queued.
        map_physics_done.fetch_add(1, std::memory_order_release);
    }
}

void map_physics_init(void) {
    // A repeated call frees the live bodies and keeps the running thread and its queues.
    for (FallingBlocks& f : falling_slots)
        if (f.alive)
            falling_release(&f);
    memset(falling_slots, 0, sizeof(falling_slots));
    if (map_physics_started)
        return;
    if (!channel_init(&map_physics_queue, sizeof(PhysicsPosition), MAP_PHYSICS_QUEUE_CAPACITY) ||
        !channel_init(&map_falling_queue, sizeof(FallingBlocks), MAP_PHYSICS_QUEUE_CAPACITY))
        LOG_OUT_OF_MEMORY();
    map_physics_started = true;
    std::thread(map_physics_thread).detach();
}

void map_update_physics(int x, int y, int z) {
    // Before map_physics_init there is no queue and no thread to tell (an edit from a test or a tool).
    if (!map_physics_started)
        return;
    // Each solid neighbour gets its own search, since an edit can split a structure into several
    // parts. If two belong to the same floating part, the first search leads to its removal and
    // the second finds air at its start and returns 0.
    const int next[6][3] = {{x + 1, y, z}, {x - 1, y, z}, {x, y, z + 1}, {x, y, z - 1}, {x, y - 1, z}, {x, y + 1, z}};
    for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[2] < 0 || n[0] >= map_size_x || n[1] >= map_size_y || n[2] >= map_size_z)
            continue;
        if (map_isair(n[0], n[1], n[2]))
            continue;
        PhysicsPosition p = {n[0], n[1], n[2]};
        // Counted before the push, so map_physics_wait_idle does not overlook a position that is
        // already queued.
        map_physics_queued.fetch_add(1, std::memory_order_relaxed);
        channel_push(&map_physics_queue, &p);
    }
}

bool map_physics_wait_idle(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The counters are compared before the clock, so an idle thread gives true even with a timeout
    // of 0.
    while (map_physics_done.load(std::memory_order_acquire) < map_physics_queued.load(std::memory_order_relaxed)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int falling_blocks_queued(void) { return map_physics_started ? channel_count(&map_falling_queue) : 0; }

void falling_blocks_update(float dt) {
    if (!map_physics_started)
        return;
    // Taken once, so bodies that arrive during the loop can wait for the next call.
    const int n = channel_count(&map_falling_queue);
    for (int i = 0; i < n; i++) {
        FallingBlocks f;
        if (!channel_try_pop(&map_falling_queue, &f))
            break;
        if (map_physics_hooks.arrived)
            map_physics_hooks.arrived(f.pos);
        FallingBlocks* slot = nullptr;
        for (FallingBlocks& s : falling_slots)
            if (!s.alive) {
                slot = &s;
                break;
            }
        if (slot)
            *slot = f;
        else
            falling_release(&f); // every slot busy: the blocks are gone from the map and stay gone
    }
    for (FallingBlocks& f : falling_slots) {
        if (!f.alive)
            continue;
        // One unit of velocity is 32 blocks per second; a body falling from rest reaches -1 after
        // one second.
        f.velocity[1] -= dt;
        CollisionTest test = {&f, FALLING_SPEED * dt, false};
        hashtable_each(&f.voxels, &test, falling_collides);
        if (test.hit) {
            f.rotation_dir = (f.rotation_dir + 1) % 4;
            f.velocity[0] *= FALLING_BOUNCE;
            // A hit at -0.5 rebounds at 0.425; one at -0.11 gives 0.0935, under the rest speed,
            // and the body crumbles. A step that collides does not move the body.
            f.velocity[1] *= -FALLING_BOUNCE;
            f.velocity[2] *= FALLING_BOUNCE;
            if (map_physics_hooks.bounced)
                map_physics_hooks.bounced(f.pos);
            if (fabsf(f.velocity[1]) < FALLING_REST_SPEED) {
                if (map_physics_hooks.crumbled)
                    hashtable_each(&f.voxels, &f, falling_crumble);
                falling_release(&f);
            }
        } else {
            for (int a = 0; a < 3; a++)
                f.pos[a] += FALLING_SPEED * dt * f.velocity[a];
        }
        // Bit 0 of rotation_dir picks the sign about x and bit 1 the sign about y: 1 turns +75 and
        // -75 degrees per second.
        f.rotation[0] += (f.rotation_dir & 1 ? FALLING_SPIN : -FALLING_SPIN) * dt;
        f.rotation[1] += (f.rotation_dir & 2 ? FALLING_SPIN : -FALLING_SPIN) * dt;
    }
}

// Hands the mesh over once. The caller owns it from then on, and the zeroed copy left here keeps
// falling_release from freeing it a second time.
bool falling_blocks_take_mesh(int slot, Tesselator* out) {
    if (slot < 0 || slot >= FALLING_BLOCKS_SLOTS)
        return false;
    FallingBlocks& f = falling_slots[slot];
    if (!f.alive || f.mesh_taken)
        return false;
    *out = f.mesh;
    memset(&f.mesh, 0, sizeof f.mesh);
    f.mesh_taken = 1;
    return true;
}
