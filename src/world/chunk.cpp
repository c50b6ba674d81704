/*
 * Turns map chunks into meshes and minimap tiles on background threads. Edits gather in a pending
 * set under a lock, chunk_update_all moves that set into the work queue, and each worker copies
 * its chunk out of the map, builds it and pushes the result for another thread to take and free.
 * Until chunks_start_with has set up the queues, the functions that use them return at once with
 * nothing done. The mesher works in two coordinate systems: store z counts down from the top of
 * the map, while rendering y counts up and rendering z is store y.
 */
#include "world/chunk.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "base/config.h"
#include "base/hashtable.h"
#include "base/log.h"
#include "base/system.h"
#include "world/map.h"

namespace {

// Equals CHUNK_COUNT (32 x 32), the number of requests chunk_rebuild_all queues in one go.
constexpr int CHUNK_QUEUE_CAPACITY = 1024;
constexpr uint32_t CHUNK_PENDING_BUCKETS = 64;
constexpr int CHUNK_MINIMAP_GRID = 64; // a white minimap line every this many blocks
// Must not exceed CHUNK_SOLIDS_BEFORE_Y: a longer ray would leave the copied columns, where every
// cell reads as air, and lose shadows.
constexpr int CHUNK_SUN_STEPS = 9;

// Never destroyed: the workers wait on them until the process ends, and destroying a condition
// variable that a thread waits on blocks the exit.
Channel& chunk_work_queue = *new Channel();
Channel& chunk_result_queue = *new Channel();
HashTable chunk_pending;
std::mutex chunk_pending_lock;
std::atomic<bool> chunks_started{false};
std::atomic<int> chunk_workers_running{0};
// A request for this chunk tells one worker to end.
constexpr int32_t CHUNK_STOP = -1;

// --- meshing --------------------------------------------------------------------------------------

struct SolidReader {
    const uint32_t* words;
    int x0, y0, width, height;

    // Store coordinates; x and y wrap around the map, above the top and below the bottom is air.
    bool solid(int x, int y, int z) const {
        // The unsigned cast turns a negative z into a huge number, so one comparison rejects both
        // ends.
        if ((unsigned)z >= (unsigned)CHUNK_DEPTH)
            return false;
        // The mask wraps negative offsets too, since CHUNK_WORLD is a power of two. For chunk 0
        // the window starts at x0 = -1, so x = -1 gives 0 and x = 16 gives 17, the last of 18
        // columns.
        const int rx = (x - x0) & (CHUNK_WORLD - 1);
        const int ry = (y - y0) & (CHUNK_WORLD - 1);
        if (rx >= width || ry >= height) {
            // Outside the copied window: only a caller that copied too little gets here.
            return false;
        }
        // Each column takes two words: z = 40 is bit 8 of the column's second word.
        const uint32_t w = words[2 * ((size_t)ry * (size_t)width + (size_t)rx) + (size_t)(z >> 5)];
        return (w >> (z & 31)) & 1u;
    }
};

// The offsets are in store space but the faces are named in rendering space, so a step along store
// y pairs with a Z face, and dz = -1, which is upwards, with FACE_YMAX.
struct FaceDir {
    int dx, dy, dz; // store-space neighbour offset
    int face;
    float shade;
};

// Store directions in emission order: -y, +y, -x, +x, top, bottom.
const FaceDir FACE_DIRS[6] = {
    {0, -1, 0, FACE_ZMIN, 0.875f}, {0, 1, 0, FACE_ZMAX, 0.625f}, {-1, 0, 0, FACE_XMIN, 0.75f},
    {1, 0, 0, FACE_XMAX, 0.75f},   {0, 0, -1, FACE_YMAX, 1.0f},  {0, 0, 1, FACE_YMIN, 0.5f},
};

// Packs red into the lowest byte with full alpha. The channels are not masked, so each must
// already be within 0 to 255.
inline uint32_t chunk_rgba(int r, int g, int b) {
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0xFF000000u;
}

// Occlusion of a face vertex from the cells around the air cell n in front of the face. The vertex
// (rendering coordinates) lies on one corner of n's face plane; step towards it along both in-plane
// axes.
float chunk_vertex_occlusion(const SolidReader& s, const int n_render[3], int normal_axis, const int16_t v[3],
                             const int cell_render[3]) {
    int off_a[3] = {0, 0, 0};
    int off_b[3] = {0, 0, 0};
    // Picks the two axes other than the normal: 1 and 2 for normal 0, 0 and 2 for normal 1, 0 and
    // 1 for normal 2.
    const int axis_a = normal_axis == 0 ? 1 : 0;
    const int axis_b = normal_axis == 2 ? 1 : 2;
    // A vertex coordinate equal to the cell's own lies on its low side, so the neighbour is one
    // step down; otherwise the vertex is on the far side and the neighbour is one step up.
    off_a[axis_a] = v[axis_a] == cell_render[axis_a] ? -1 : 1;
    off_b[axis_b] = v[axis_b] == cell_render[axis_b] ? -1 : 1;
    // Rendering (x, y, z) is store (x, z, 63 - y).
    auto solid_render = [&](const int o1[3], const int o2[3]) {
        const int rx = n_render[0] + o1[0] + o2[0];
        const int ry = n_render[1] + o1[1] + o2[1];
        const int rz = n_render[2] + o1[2] + o2[2];
        return s.solid(rx, rz, CHUNK_DEPTH - 1 - ry);
    };
    const int zero[3] = {0, 0, 0};
    const bool side1 = solid_render(off_a, zero);
    const bool side2 = solid_render(off_b, zero);
    // With both sides solid the corner cell cannot be seen from the vertex, so it counts as solid
    // unread: 0.25 is also what three solid cells give below.
    if (side1 && side2)
        return 0.25f;
    const bool corner = solid_render(off_a, off_b);
    return 1.0f - 0.25f * (float)((int)side1 + (int)side2 + (int)corner);
}

} // namespace

void chunk_build_mesh(const MapBlock* blocks, int count, const ChunkSolids* solids, Tesselator* t, int* max_height,
                      int ambient_occlusion) {
    const SolidReader s = {solids->words, solids->x0, solids->y0, solids->width, solids->height};
    int highest = 0;
    for (int i = 0; i < count; i++) {
        const uint32_t key = blocks[i].position;
        const int x = map_store_key_x(key), y = map_store_key_y(key), z = map_store_key_z(key);
        const int h = CHUNK_DEPTH - 1 - z;
        const uint32_t c = blocks[i].color;
        // Map colours keep red in bits 16 to 23, the reverse of what chunk_rgba produces, so the
        // channels are split here and packed again later.
        int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
        // Blocks in the top layer have nothing above them and keep their full colour.
        if (h < CHUNK_DEPTH - 1) {
            // Walks diagonally up and towards -y; nearer blocks darken more. A solid cell at k = 1
            // takes 18, leaving 109/127 or about 0.86 of the colour. All nine together take 90, so
            // sun never drops below 37.
            int sun = 127;
            for (int k = 1; k <= CHUNK_SUN_STEPS && z - k >= 0; k++)
                if (s.solid(x, y - k, z - k))
                    sun -= 20 - 2 * k;
            const float f = (float)sun / 127.0f;
            r = (int)((float)r * f);
            g = (int)((float)g * f);
            b = (int)((float)b * f);
        }
        for (const FaceDir& d : FACE_DIRS) {
            if (d.dz > 0 && z == CHUNK_DEPTH - 1)
                continue; // the bottom layer never shows its underside
            // Above the top layer the reader reports air, so top faces at z = 0 are still emitted.
            if (s.solid(x + d.dx, y + d.dy, z + d.dz))
                continue;
            if (!ambient_occlusion) {
                tesselator_set_color(t, chunk_rgba((int)((float)r * d.shade), (int)((float)g * d.shade),
                                                   (int)((float)b * d.shade)));
                tesselator_add_face_s(t, d.face, (int16_t)x, (int16_t)h, (int16_t)y);
                continue;
            }
            // The face's vertices come from the cube-face table; recolour them per vertex.
            tesselator_add_face_s(t, d.face, (int16_t)x, (int16_t)h, (int16_t)y);
            // The face just added is the last quad. It has four vertices of three int16
            // coordinates, hence the stride of 12, which holds only for a VERTEX_SHORT tesselator.
            // Colours are one per vertex, four per quad.
            const uint32_t q = t->quad_count - 1;
            const int16_t* v = (const int16_t*)t->vertices + (size_t)q * 12;
            const int cell_render[3] = {x, h, y};
            // The air cell in front of the face. Store dz points down, so it is subtracted from
            // the rendering height, and store dy moves along rendering z.
            const int n_render[3] = {x + d.dx, h - d.dz, y + d.dy};
            const int normal_axis = d.dx ? 0 : (d.dz ? 1 : 2);
            for (int k = 0; k < 4; k++) {
                const float a = chunk_vertex_occlusion(s, n_render, normal_axis, v + 3 * k, cell_render);
                t->colors[(size_t)q * 4 + (size_t)k] = chunk_rgba(
                    (int)((float)r * d.shade * a), (int)((float)g * d.shade * a), (int)((float)b * d.shade * a));
            }
        }
        if (h > highest)
            highest = h;
    }
    *max_height = highest + 1;
}

// Walks the list backwards, so of several blocks in one column the one earliest in the list is
// painted last and stays. The tile shows the top-most block only as long as the list puts higher
// blocks of a column first.
void chunk_paint_tile(const MapBlock* blocks, int count, int chunk_x, int chunk_y, uint8_t* tile) {
    memset(tile, 0, CHUNK_TILE_BYTES);
    for (int i = count - 1; i >= 0; i--) {
        // In a run of equal positions only the last entry counts.
        if (i < count - 1 && blocks[i].position == blocks[i + 1].position)
            continue;
        const int x = map_store_key_x(blocks[i].position), y = map_store_key_y(blocks[i].position);
        const int px = x - CHUNK_SIZE * chunk_x, py = y - CHUNK_SIZE * chunk_y;
        // Keeps a block from another chunk from writing outside the tile.
        if (px < 0 || py < 0 || px >= CHUNK_SIZE || py >= CHUNK_SIZE)
            continue;
        uint8_t* p = tile + 4 * (py * CHUNK_SIZE + px);
        // The lines are tested in map coordinates, so with 16 columns per chunk only every fourth
        // chunk along an axis carries one, in its first column.
        if (x % CHUNK_MINIMAP_GRID == 0 || y % CHUNK_MINIMAP_GRID == 0) {
            p[0] = p[1] = p[2] = 255;
        } else {
            p[0] = (uint8_t)(blocks[i].color >> 16);
            p[1] = (uint8_t)(blocks[i].color >> 8);
            p[2] = (uint8_t)blocks[i].color;
        }
        p[3] = 255;
    }
}

void chunk_build(const ChunkRequest* request, ChunkResult* out) {
    out->chunk_x = request->chunk_x;
    out->chunk_y = request->chunk_y;
    out->tile = (uint8_t*)malloc(CHUNK_TILE_BYTES);
    if (!out->tile)
        LOG_OUT_OF_MEMORY();
    tesselator_create(&out->mesh, VERTEX_SHORT, 0);
    int count = 0;
    MapBlock* blocks = map_copy_blocks(request->chunk_x, request->chunk_y, &count);
    // Only the columns the mesh reads, copied in one go so that the build sees one consistent state.
    const int x0 = request->chunk_x * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_X;
    // Nine extra columns on this side feed the sun walk and one on the far side the face test:
    // chunk 0 reads store y from -9 to 16, 26 in all.
    const int y0 = request->chunk_y * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_Y;
    uint32_t* words = map_copy_solid_columns(x0, y0, CHUNK_SOLIDS_WIDTH, CHUNK_SOLIDS_HEIGHT);
    const ChunkSolids solids = {words, x0, y0, CHUNK_SOLIDS_WIDTH, CHUNK_SOLIDS_HEIGHT};
    chunk_build_mesh(blocks, count, &solids, &out->mesh, &out->max_height, request->ambient_occlusion);
    chunk_paint_tile(blocks, count, request->chunk_x, request->chunk_y, out->tile);
    free(words);
    free(blocks);
}

// Integer division rounds down, so 7 processors give 3 workers and 31 give 15. A count below 4,
// including zero or less, still gives one.
int chunk_worker_count(int processors) {
    if (processors >= 32)
        return 16;
    if (processors >= 4)
        return processors / 2;
    return 1;
}

void chunk_worker(void) {
    for (;;) {
        ChunkRequest request;
        channel_pop_wait(&chunk_work_queue, &request);
        // Each worker consumes exactly one stop request, and sees it only between builds, so a
        // build in progress is always delivered first.
        if (request.chunk_x == CHUNK_STOP) {
            chunk_workers_running.fetch_sub(1);
            return;
        }
        ChunkResult result;
        chunk_build(&request, &result);
        // The mesh and tile go with the result, so the worker must not free them.
        channel_push(&chunk_result_queue, &result);
    }
}

void chunks_start_with(int workers) {
    if (!chunks_started) {
        if (!channel_init(&chunk_work_queue, sizeof(ChunkRequest), CHUNK_QUEUE_CAPACITY) ||
            !channel_init(&chunk_result_queue, sizeof(ChunkResult), CHUNK_QUEUE_CAPACITY) ||
            hashtable_init(&chunk_pending, sizeof(int32_t), sizeof(ChunkRequest), CHUNK_PENDING_BUCKETS) != 0)
            LOG_OUT_OF_MEMORY();
        chunks_started = true;
    }
    for (int i = 0; i < workers; i++) {
        // Counted before the thread starts, so that a chunks_stop_workers call right afterwards
        // already includes it.
        chunk_workers_running.fetch_add(1);
        std::thread(chunk_worker).detach();
    }
}

bool chunks_stop_workers(int timeout_ms) {
    if (!chunks_started)
        return true;
    const int n = chunk_workers_running.load();
    // The stop requests go first so that no queued build is lost or held up behind them.
    std::vector<ChunkRequest> queued;
    ChunkRequest r;
    while (channel_try_pop(&chunk_work_queue, &r))
        queued.push_back(r);
    const ChunkRequest stop = {CHUNK_STOP, CHUNK_STOP, 0};
    // One stop per running worker, since each ends after taking one.
    for (int i = 0; i < n; i++)
        channel_push(&chunk_work_queue, &stop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (chunk_workers_running.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Put back only after the wait; queued earlier, they would still be built by nobody but would
    // share the queue with the stops. After a timeout a busy worker's stop remains ahead of them.
    for (const ChunkRequest& q : queued)
        channel_push(&chunk_work_queue, &q);
    return chunk_workers_running.load() == 0;
}

void chunks_start(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    const int workers = chunk_worker_count(system_processor_count());
    log_info("%i cores enabled for chunk generation", workers);
    chunks_start_with(workers);
}

bool chunk_take_request(ChunkRequest* out) { return chunks_started && channel_try_pop(&chunk_work_queue, out); }

// Takes game coordinates, so z selects the chunk row. Columns outside the map are ignored, not
// wrapped.
void chunk_block_update(int x, int y, int z) {
    (void)y;
    if (!chunks_started || x < 0 || z < 0 || x >= CHUNK_WORLD || z >= CHUNK_WORLD)
        return;
    ChunkRequest request = {x / CHUNK_SIZE, z / CHUNK_SIZE, 0};
    // Keyed by chunk, so repeated edits to one chunk share an entry. Column x = 40, z = 100 is
    // chunk (2, 6), index 6 * 32 + 2 = 194.
    const int32_t index = request.chunk_y * CHUNK_GRID + request.chunk_x;
    std::lock_guard lock(chunk_pending_lock);
    if (hashtable_put(&chunk_pending, &index, &request) < 0)
        log_error("chunk %i could not be marked for rebuilding", (int)index);
}

int chunk_pending_count(void) {
    if (!chunks_started)
        return 0;
    std::lock_guard lock(chunk_pending_lock);
    return (int)chunk_pending.count;
}

namespace {
bool chunk_queue_pending(const void*, void* value, void* user) {
    ChunkRequest request;
    memcpy(&request, value, sizeof(request));
    // Replaces the 0 stored by chunk_block_update with the setting at queueing time.
    request.ambient_occlusion = *(const int*)user;
    channel_push(&chunk_work_queue, &request);
    return true;
}
} // namespace

void chunk_update_all(void) {
    if (!chunks_started)
        return;
    int ambient_occlusion = settings.ambient_occlusion;
    // Held across both the walk and the reset; otherwise an edit arriving between them would be
    // cleared without being queued.
    std::lock_guard lock(chunk_pending_lock);
    if (chunk_pending.count == 0)
        return;
    hashtable_each(&chunk_pending, &ambient_occlusion, chunk_queue_pending);
    hashtable_reset(&chunk_pending);
}

void chunk_rebuild_all(void) {
    if (!chunks_started)
        return;
    // Older requests are redundant because every chunk is queued again below. Builds already
    // running are not cancelled, so their results can still arrive.
    channel_reset(&chunk_work_queue);
    for (int cy = 0; cy < CHUNK_GRID; cy++)
        for (int cx = 0; cx < CHUNK_GRID; cx++) {
            ChunkRequest request = {cx, cy, settings.ambient_occlusion};
            channel_push(&chunk_work_queue, &request);
        }
}

int chunk_results_count(void) { return chunks_started ? channel_count(&chunk_result_queue) : 0; }

bool chunk_take_result(ChunkResult* out) { return chunks_started && channel_try_pop(&chunk_result_queue, out); }

// Frees what the result owns, not the ChunkResult itself, which stays with the caller.
void chunk_result_free(ChunkResult* result) {
    tesselator_free(&result->mesh);
    free(result->tile);
    result->tile = nullptr;
}
