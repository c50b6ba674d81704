/*
 * Carries block edits to finished chunk meshes across threads. An edit marks its chunk in a locked
 * pending set; chunk_update_all turns the marks into requests on the work queue; detached workers
 * build each one and push a result that the main thread takes and frees. The queues and the set
 * exist only once chunks_started is true, so the functions that use them from outside the workers
 * test it or set them up first. A generation number travels from request to result, which lets
 * results of an earlier world be told apart.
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

// Equals 32 * 32, so a request for each chunk of the map fits at once.
constexpr int CHUNK_QUEUE_CAPACITY = 1024;
constexpr uint32_t CHUNK_PENDING_BUCKETS = 64;
constexpr int CHUNK_MINIMAP_GRID = 64; // a white minimap line every this many blocks

// Never destroyed: the workers wait on them until the process ends, and destroying a condition
// variable that a thread waits on blocks the exit.
Channel& chunk_work_queue = *new Channel();
Channel& chunk_result_queue = *new Channel();
// Keyed by chunk index (row * 32 + column); read and changed under chunk_pending_lock once set up.
HashTable chunk_pending;
std::mutex chunk_pending_lock;
std::atomic<bool> chunks_started{false};
std::atomic<int> chunk_workers_running{0};
std::atomic<uint32_t> chunk_world_generation{0};
// A request for this chunk tells one worker to end.
constexpr int32_t CHUNK_STOP = -1;

} // namespace

void chunk_paint_tile(const MapBlock* blocks, int count, int chunk_x, int chunk_y, uint8_t* tile) {
    memset(tile, 0, CHUNK_TILE_BYTES);
    // Runs from the end so that, of a column's entries, the one earliest in store order paints
    // last and keeps the pixel. Among entries with equal positions only the last in the array
    // paints.
    for (int i = count - 1; i >= 0; i--) {
        if (i < count - 1 && blocks[i].position == blocks[i + 1].position)
            continue;
        const int x = map_store_key_x(blocks[i].position), y = map_store_key_y(blocks[i].position);
        const int px = x - CHUNK_SIZE * chunk_x, py = y - CHUNK_SIZE * chunk_y;
        if (px < 0 || py < 0 || px >= CHUNK_SIZE || py >= CHUNK_SIZE)
            continue;
        // Row-major, four bytes per pixel: px 3, py 2 starts at byte 4 * (2 * 16 + 3) = 140.
        uint8_t* p = tile + 4 * (py * CHUNK_SIZE + px);
        if (x % CHUNK_MINIMAP_GRID == 0 || y % CHUNK_MINIMAP_GRID == 0) {
            p[0] = p[1] = p[2] = 255;
        } else {
            // The block colour has red in bits 16 to 23 and blue lowest, the reverse of the tile's
            // byte order.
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
    out->generation = request->generation;
    out->tile = (uint8_t*)malloc(CHUNK_TILE_BYTES);
    if (!out->tile)
        LOG_OUT_OF_MEMORY();
    tesselator_create(&out->mesh, VERTEX_SHORT, 0);
    int count = 0;
    MapBlock* blocks = map_copy_blocks(request->chunk_x, request->chunk_y, &count);
    // Only the columns the mesh reads, copied in one go so that the build sees one consistent state.
    const int x0 = request->chunk_x * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_X;
    // Chunk (0, 0) starts at column (-1, -10); such coordinates wrap around to the far side of the
    // map.
    const int y0 = request->chunk_y * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_Y;
    uint32_t* words = map_copy_solid_columns(x0, y0, CHUNK_SOLIDS_WIDTH, CHUNK_SOLIDS_HEIGHT);
    const ChunkSolids solids = {words, x0, y0, CHUNK_SOLIDS_WIDTH, CHUNK_SOLIDS_HEIGHT};
    if (request->greedy_meshing) {
        ChunkSurroundings around{};
        MapBlock* outside = map_copy_chunk_surroundings(request->chunk_x, request->chunk_y, around.count);
        around.blocks = outside;
        chunk_build_mesh_greedy(blocks, count, &around, &solids, request->chunk_x, request->chunk_y, &out->mesh,
                                &out->max_height);
        free(outside);
    } else {
        chunk_build_mesh(blocks, count, &solids, &out->mesh, &out->max_height, request->ambient_occlusion);
    }
    chunk_paint_tile(blocks, count, request->chunk_x, request->chunk_y, out->tile);
    // solids only points into words, and the mesher and the tile painter read blocks, so both
    // copies must live until here. The mesh and the tile stay allocated and belong to the result.
    free(words);
    free(blocks);
}

int chunk_worker_count(int processors) {
    // 31 processors give 15 workers and 32 give 16; from there on the count stays fixed.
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
        if (request.chunk_x == CHUNK_STOP) {
            chunk_workers_running.fetch_sub(1);
            return;
        }
        ChunkResult result;
        chunk_build(&request, &result);
        // Ownership of the mesh and the tile moves to the result queue, so nothing is freed here.
        channel_push(&chunk_result_queue, &result);
    }
}

void chunks_start_with(int workers) {
    if (!chunks_started) {
        if (!channel_init(&chunk_work_queue, sizeof(ChunkRequest), CHUNK_QUEUE_CAPACITY) ||
            !channel_init(&chunk_result_queue, sizeof(ChunkResult), CHUNK_QUEUE_CAPACITY) ||
            hashtable_init(&chunk_pending, sizeof(int32_t), sizeof(ChunkRequest), CHUNK_PENDING_BUCKETS) != 0)
            LOG_OUT_OF_MEMORY();
        // Set only after both queues and the set are ready, because other threads take it as leave
        // to use them.
        chunks_started = true;
    }
    for (int i = 0; i < workers; i++) {
        // Counted before the thread exists, so that a stop requested right afterwards includes
        // this worker.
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
    const ChunkRequest stop = {CHUNK_STOP, CHUNK_STOP, 0, 0, 0};
    // One stop per worker is enough, since a worker returns after taking its first.
    for (int i = 0; i < n; i++)
        channel_push(&chunk_work_queue, &stop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (chunk_workers_running.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Put back in their old order. After a timeout the stops not yet taken are still ahead of
    // them, so a worker that was busy ends when it next asks for work.
    for (const ChunkRequest& q : queued)
        channel_push(&chunk_work_queue, &q);
    return chunk_workers_running.load() == 0;
}

void chunks_start(void) {
    // Separate from chunks_started: if chunks_start_with ran earlier, the first call here still
    // adds this machine's workers.
    static bool done = false;
    if (done)
        return;
    done = true;
    const int workers = chunk_worker_count(system_processor_count());
    log_info("%i cores enabled for chunk generation", workers);
    chunks_start_with(workers);
}

bool chunk_take_request(ChunkRequest* out) { return chunks_started && channel_try_pop(&chunk_work_queue, out); }

int chunk_requests_count(void) { return chunks_started ? channel_count(&chunk_work_queue) : 0; }

void chunk_discard_work(void) {
    if (!chunks_started)
        return;
    // Raised first, so a build still under way delivers a result whose generation is already out
    // of date.
    chunk_world_generation++;
    {
        std::lock_guard lock(chunk_pending_lock);
        hashtable_reset(&chunk_pending);
    }
    channel_reset(&chunk_work_queue);
    ChunkResult result;
    // Results own a mesh and a tile and must be freed one by one; requests own nothing, so
    // resetting their queue is enough.
    while (channel_try_pop(&chunk_result_queue, &result))
        chunk_result_free(&result);
}

void chunk_block_update(int x, int y, int z) {
    (void)y;
    if (!chunks_started || x < 0 || z < 0 || x >= CHUNK_WORLD || z >= CHUNK_WORLD)
        return;
    // Column (37, 100) lies in chunk (2, 6), index 6 * 32 + 2 = 194. The zeros are placeholders:
    // chunk_queue_pending reads only the coordinates and fills in settings and generation when it
    // queues the chunk.
    ChunkRequest request = {x / CHUNK_SIZE, z / CHUNK_SIZE, 0, 0, 0};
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
// A request for the chunk, with the meshing settings in force now. The smooth fog lights the world
// per vertex, which over a large rectangle is no longer the fog of its faces: it keeps one quad per
// face.
ChunkRequest chunk_request(int chunk_x, int chunk_y) {
    const int greedy = settings.greedy_meshing && !settings.smooth_fog;
    return {chunk_x, chunk_y, settings.ambient_occlusion, greedy, chunk_world_generation.load()};
}

// Runs with chunk_pending_lock held by chunk_update_all.
bool chunk_queue_pending(const void*, void* value, void*) {
    ChunkRequest pending;
    memcpy(&pending, value, sizeof(pending));
    const ChunkRequest request = chunk_request(pending.chunk_x, pending.chunk_y);
    channel_push(&chunk_work_queue, &request);
    return true;
}
} // namespace

void chunk_update_all(void) {
    if (!chunks_started)
        return;
    // Held over both the walk and the reset; otherwise an edit marked between them would be wiped
    // without having been queued.
    std::lock_guard lock(chunk_pending_lock);
    if (chunk_pending.count == 0)
        return;
    hashtable_each(&chunk_pending, nullptr, chunk_queue_pending);
    hashtable_reset(&chunk_pending);
}

uint32_t chunk_generation(void) { return chunk_world_generation.load(); }

void chunk_rebuild_all(void) {
    if (!chunks_started)
        return;
    // Must come before the loop, as chunk_request stamps the current number on each request. The
    // pending set is left alone, so chunks marked there are queued once more by the next
    // chunk_update_all.
    chunk_world_generation++;
    channel_reset(&chunk_work_queue);
    for (int cy = 0; cy < CHUNK_GRID; cy++)
        for (int cx = 0; cx < CHUNK_GRID; cx++) {
            const ChunkRequest request = chunk_request(cx, cy);
            channel_push(&chunk_work_queue, &request);
        }
}

int chunk_results_count(void) { return chunks_started ? channel_count(&chunk_result_queue) : 0; }

bool chunk_take_result(ChunkResult* out) { return chunks_started && channel_try_pop(&chunk_result_queue, out); }

// Frees what the result owns, not the struct itself, which stays with the caller.
void chunk_result_free(ChunkResult* result) {
    tesselator_free(&result->mesh);
    free(result->tile);
    result->tile = nullptr;
}
