#include "net/network_map.h"

#include "base/config.h"
#include "base/log.h"
#include "base/system.h"
#include "net/network_cache.h"
#include "net/network_dispatch.h"
#include "net/network_hooks.h"
#include "world/chunk.h"
#include "world/map.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

NetworkMapTransfer state = {};

// Owned by this module; its first state.received bytes are valid. Null outside a transfer and
// after an overflow.
uint8_t* compressed = nullptr;
uint32_t compressed_capacity = 0;
// The transfer went past what any valid map can compress to: its bytes are dropped.
bool compressed_overflow = false;
// Limits the warning about stray chunks to one until the next map start.
bool warned_without_start = false;

constexpr uint64_t BYTES_PER_MB = 1024u * 1024u;

void drop_compressed() {
    free(compressed);
    compressed = nullptr;
    compressed_capacity = 0;
}

bool server_known() { return state.host[0] != 0; }

// Replaces the world by the decoded map and has every render chunk rebuilt. True when the bytes were
// exactly one whole map: complete, nothing beyond its last column.
bool load_into_world(const uint8_t* bytes, size_t size) {
    size_t used = 0;
    int complete = map_load_vxl(bytes, size, &used);
    network_dispatch_map_loaded();
    chunk_rebuild_all();
    if (complete && used < size)
        log_warn_limited("Map has %zu bytes beyond its last column: shown, but not cached", size - used);
    else if (!complete)
        log_warn_limited("Map did not decode completely: shown as far as it goes, but not cached");
    return complete && used == size;
}

bool load_from_cache(uint32_t crc) {
    if (!server_known())
        return false;
    size_t size = 0;
    uint8_t* bytes = network_cache_load(state.host, state.port, crc, &size);
    if (!bytes)
        return false;
    // The result is not needed: the bytes came from the cache, so there is nothing to store, and
    // the hit counts either way.
    load_into_world(bytes, size);
    free(bytes);
    return true;
}

// One pass into a buffer of the largest valid map: a stream that needs more is no map.
uint8_t* decompress(const uint8_t* in, size_t in_length, size_t* out_length) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d)
        LOG_OUT_OF_MEMORY();
    // Pages the decompressor never writes are never touched, so the large buffer costs what the map takes.
    auto* out = static_cast<uint8_t*>(malloc(MAP_VXL_MAX_BYTES));
    if (!out)
        LOG_OUT_OF_MEMORY();
    libdeflate_result result = libdeflate_zlib_decompress(d, in, in_length, out, MAP_VXL_MAX_BYTES, out_length);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) {
        log_warn_limited("Map data could not be decompressed (%s), keeping the previous map",
                         result == LIBDEFLATE_INSUFFICIENT_SPACE ? "larger than any map" : "corrupt");
        free(out);
        return nullptr;
    }
    auto* fitted = static_cast<uint8_t*>(realloc(out, *out_length > 0 ? *out_length : 1));
    return fitted ? fitted : out;
}

void network_map_on_start(const PacketMapStart* start) {
    // The announced size is only a hint for the loading bar: nothing is sized from it. The previous
    // map's work not yet done (its chunks to mesh, the meshes not yet uploaded) is of no use any more.
    drop_compressed();
    chunk_discard_work();
    compressed = static_cast<uint8_t*>(malloc(NETWORK_MAP_STEP));
    if (!compressed)
        LOG_OUT_OF_MEMORY();
    compressed_capacity = NETWORK_MAP_STEP;
    compressed_overflow = false;
    warned_without_start = false;
    state.received = 0;
    state.transfer = 1;
    state.starts++;
    state.cached = 0;
    state.total = start->map_size;
    if (start->long_form) {
        log_info_limited("map name: %s", start->name);
        log_info_limited("map crc32: 0x%08X", start->crc32);
        state.cached = load_from_cache(start->crc32) ? 1 : 0;
    }
    if (network_hooks().map_started)
        network_hooks().map_started();
}

void network_map_on_chunk(const PacketMapChunk* chunk) {
    if (!state.transfer) {
        if (!warned_without_start)
            log_warn("Map data without a map start, ignored");
        warned_without_start = true;
        return;
    }
    if (compressed_overflow)
        return;
    uint64_t needed = uint64_t(state.received) + uint64_t(chunk->length);
    if (needed > NETWORK_MAP_MAX_COMPRESSED) {
        log_warn_limited("Map data passes %u bytes, more than any map compresses to: dropped",
                         NETWORK_MAP_MAX_COMPRESSED);
        drop_compressed();
        compressed_overflow = true;
        return;
    }
    if (needed > compressed_capacity) {
        uint32_t capacity = compressed_capacity;
        while (needed > capacity)
            capacity += NETWORK_MAP_STEP;
        auto* grown = static_cast<uint8_t*>(realloc(compressed, capacity));
        if (!grown)
            LOG_OUT_OF_MEMORY();
        compressed = grown;
        compressed_capacity = capacity;
    }
    if (chunk->length > 0)
        memcpy(compressed + state.received, chunk->data, size_t(chunk->length));
    state.received += chunk->length;
}

void cache_download(const uint8_t* bytes, size_t size) {
    if (!server_known()) {
        log_debug("No server to cache the map for");
        return;
    }
    // Widened before multiplying, since 4096 MB is already 2^32 bytes. A zero or negative setting
    // becomes a budget of 0.
    uint64_t budget = settings.cache_budget > 0 ? uint64_t(settings.cache_budget) * BYTES_PER_MB : 0;
    network_cache_store(state.host, state.port, bytes, size, budget);
}

} // namespace

const NetworkMapTransfer& network_map_state(void) { return state; }
// These references are bound to the fields themselves, so they follow each change without being
// updated.
const int& network_map_transfer = state.transfer;
const uint32_t& network_map_total = state.total;
const int& network_map_received = state.received;
const int& network_map_cached = state.cached;

void network_map_init(void) {
    network_on(network_map_on_start);
    network_on(network_map_on_chunk);
}

void network_map_set_server(const char* host, int port) {
    // A null host becomes the empty one, which turns the cache off; a name too long for the field
    // is cut.
    snprintf(state.host, sizeof state.host, "%s", host ? host : "");
    state.port = port;
}

float network_map_progress(void) {
    if (state.total == 0)
        return 0.0f;
    float p = float(state.received) / float(state.total);
    // The announced size may be too small: 150 bytes received of 100 announced give 1.5, which is
    // returned as 1.
    return p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
}

// Leaves state.cached, state.total and the server alone; the next map start sets the first two
// again.
void network_map_reset(void) {
    drop_compressed();
    state.transfer = 0;
    state.received = 0;
    compressed_overflow = false;
}

void network_map_finish(void) {
    state.transfer = 0;
    log_info_limited("map data was %i bytes", state.received);
    if (!state.cached && !compressed_overflow && compressed) {
        size_t size = 0;
        uint8_t* bytes = decompress(compressed, size_t(state.received), &size);
        if (bytes) {
            if (load_into_world(bytes, size))
                cache_download(bytes, size);
            free(bytes);
        }
    }
    drop_compressed();
    compressed_overflow = false;
    // What the old world's memory freed goes back to the system, rather than staying with the
    // allocator for the next maps: a run of maps (a server that changes them, or floods them) never
    // adds up.
    system_release_free_memory();
}
