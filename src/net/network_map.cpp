// The map download: collecting the compressed chunks, decompressing them into the world, the cache
// of decompressed maps keyed by CRC-32, and the world state that ends the transfer.
#include "net/network.h"

#include "audio/sound.h"
#include "game/camera.h"
#include "world/chunk.h"
#include "base/file.h"
#include "base/log.h"
#include "world/map.h"
#include "game/player.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int network_map_transfer = 0;
uint32_t network_map_total = 0;
int network_map_received = 0;
int network_map_cached = 0;

GameState gamestate;
// fog_color itself lives with the GL helpers, which draw with it; the state data sets it.

namespace {

// The world receives a decoded map and every render chunk is rebuilt from it.
void network_map_load(const uint8_t* bytes, size_t size) {
    map_load_vxl(bytes, size);
    chunk_rebuild_all();
}

// A new map: the players of the old one are gone and the camera looks over the world.
void network_map_reset_players() {
    players_reset();
    camera_set_mode(CAMERA_OVERVIEW);
}

// What the world state sets besides the teams and the mode: the local player and the camera.
void network_map_apply_state(const PacketStateData* rec) {
    local_player_id = rec->player_id;
    Player* local = &players[local_player_id];
    local->block_color[0] = local->block_color[1] = local->block_color[2] = 111;
    camera_set_mode(CAMERA_OVERVIEW);
}

uint8_t* compressed = nullptr;
uint32_t compressed_capacity = 0;
// The transfer went past what any valid map can compress to: its bytes are dropped.
bool compressed_overflow = false;
bool warned_without_start = false;

void drop_compressed() {
    free(compressed);
    compressed = nullptr;
    compressed_capacity = 0;
}

void cache_path(uint32_t crc, char* out, size_t size) { snprintf(out, size, "cache/%08X.vxl", crc); }

// Loads the cached map for crc when its bytes really have that checksum.
bool load_from_cache(uint32_t crc) {
    char path[32];
    cache_path(crc, path, sizeof path);
    log_info("%s", path);
    if (!file_accessible(path))
        return false;
    int32_t size = file_byte_size(path);
    if (size < 0 || uint32_t(size) > NETWORK_MAP_MAX_BYTES) {
        log_warn("Cached map %s is larger than any map, ignored", path);
        return false;
    }
    size_t length = 0;
    auto* bytes = static_cast<uint8_t*>(file_load_optional(path, &length));
    if (!bytes)
        return false;
    uint32_t actual = libdeflate_crc32(0, bytes, length);
    if (actual != crc) {
        log_warn("Cached map %s has checksum 0x%08X, ignored", path, actual);
        free(bytes);
        return false;
    }
    network_map_load(bytes, length);
    free(bytes);
    return true;
}

// Decompresses into a buffer grown in steps of NETWORK_MAP_STEP up to the largest valid map.
uint8_t* decompress(const uint8_t* in, size_t in_length, size_t* out_length) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d)
        LOG_OUT_OF_MEMORY();
    size_t capacity = NETWORK_MAP_STEP;
    uint8_t* out = nullptr;
    libdeflate_result result;
    for (;;) {
        auto* grown = static_cast<uint8_t*>(realloc(out, capacity));
        if (!grown)
            LOG_OUT_OF_MEMORY();
        out = grown;
        result = libdeflate_zlib_decompress(d, in, in_length, out, capacity, out_length);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= NETWORK_MAP_MAX_BYTES)
            break;
        capacity += NETWORK_MAP_STEP;
        if (capacity > NETWORK_MAP_MAX_BYTES)
            capacity = NETWORK_MAP_MAX_BYTES;
    }
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) {
        log_warn("Map data could not be decompressed (%s), keeping the previous map",
                 result == LIBDEFLATE_INSUFFICIENT_SPACE ? "larger than any map" : "corrupt");
        free(out);
        return nullptr;
    }
    return out;
}

void team_from_wire(Team* team, const char* name, uint8_t blue, uint8_t green, uint8_t red) {
    snprintf(team->name, sizeof team->name, "%s", name);
    team->red = red;
    team->green = green;
    team->blue = blue;
}

} // namespace

float network_map_progress(void) {
    if (network_map_total == 0)
        return 0.0f;
    float p = float(network_map_received) / float(network_map_total);
    return p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
}

void network_map_reset(void) {
    drop_compressed();
    network_map_transfer = 0;
    network_map_received = 0;
    compressed_overflow = false;
}

void read_PacketMapStart(const uint8_t* payload, int length) {
    PacketMapStart rec;
    if (!packet_read_PacketMapStart(payload, length, &rec)) {
        log_warn("Ignoring packet id %i: %i bytes are shorter than its layout", PACKET_MAP_START, length);
        return;
    }
    // The announced size is only a hint for the loading bar: nothing is sized from it.
    drop_compressed();
    compressed = static_cast<uint8_t*>(malloc(NETWORK_MAP_STEP));
    if (!compressed)
        LOG_OUT_OF_MEMORY();
    compressed_capacity = NETWORK_MAP_STEP;
    compressed_overflow = false;
    warned_without_start = false;
    network_map_received = 0;
    network_logged_in = 0;
    network_map_transfer = 1;
    network_map_cached = 0;
    network_map_total = rec.map_size;
    if (rec.long_form) {
        log_info("map name: %s", rec.name);
        log_info("map crc32: 0x%08X", rec.crc32);
        network_map_cached = load_from_cache(rec.crc32) ? 1 : 0;
        if (network_connected) {
            PacketMapCached answer{uint8_t(network_map_cached)};
            uint8_t buffer[8];
            network_send(PACKET_MAP_CACHED, buffer, packet_write_PacketMapCached(&answer, buffer, sizeof buffer));
        }
    }
    network_map_reset_players();
}

void read_PacketMapChunk(const uint8_t* payload, int length) {
    PacketMapChunk rec;
    if (!packet_read_PacketMapChunk(payload, length, &rec))
        return;
    if (!network_map_transfer) {
        if (!warned_without_start)
            log_warn("Map data without a map start, ignored");
        warned_without_start = true;
        return;
    }
    if (compressed_overflow)
        return;
    uint64_t needed = uint64_t(network_map_received) + uint64_t(rec.length);
    if (needed > NETWORK_MAP_MAX_COMPRESSED) {
        log_warn("Map data passes %u bytes, more than any map compresses to: dropped", NETWORK_MAP_MAX_COMPRESSED);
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
    memcpy(compressed + network_map_received, rec.data, size_t(rec.length));
    network_map_received += rec.length;
}

void read_PacketStateData(const uint8_t* payload, int length) {
    PacketStateData rec;
    if (!packet_read_PacketStateData(payload, length, &rec)) {
        log_warn("Ignoring packet id %i: %i bytes are shorter than its layout", PACKET_STATE_DATA, length);
        return;
    }
    if (!network_map_transfer) {
        log_warn("World state without a map start, ignored");
        return;
    }
    team_from_wire(&gamestate.team_1, rec.team_1_name, rec.team_1_blue, rec.team_1_green, rec.team_1_red);
    team_from_wire(&gamestate.team_2, rec.team_2_name, rec.team_2_blue, rec.team_2_green, rec.team_2_red);
    if (rec.gamemode == GAMEMODE_CTF) {
        gamestate.gamemode = rec.gamemode;
        gamestate.ctf = rec.ctf;
    } else if (rec.gamemode == GAMEMODE_TC) {
        gamestate.gamemode = rec.gamemode;
        // Handlers index the territories by ids below this count: it never exceeds what is stored.
        gamestate.tc.territory_count = rec.tc.territory_count;
        if (rec.tc.territory_count > PACKET_TERRITORY_MAX) {
            log_warn("World state names %i territories, only %i are kept", rec.tc.territory_count,
                     PACKET_TERRITORY_MAX);
            gamestate.tc.territory_count = PACKET_TERRITORY_MAX;
        }
        memcpy(gamestate.tc.territory, rec.tc.territory, sizeof gamestate.tc.territory);
    } else {
        log_error("Unknown gamemode!");
    }
    sound_create(nullptr, 1, &sound_intro, 0.0f, 0.0f, 0.0f);
    fog_color[0] = rec.fog_red / 255.0f;
    fog_color[1] = rec.fog_green / 255.0f;
    fog_color[2] = rec.fog_blue / 255.0f;
    network_map_apply_state(&rec);
    network_map_transfer = 0;
    log_info("map data was %i bytes", network_map_received);

    if (!network_map_cached && !compressed_overflow && compressed) {
        size_t size = 0;
        uint8_t* bytes = decompress(compressed, size_t(network_map_received), &size);
        if (bytes) {
            network_map_load(bytes, size);
            char path[32];
            cache_path(libdeflate_crc32(0, bytes, size), path, sizeof path);
            log_info("%s", path);
            if (!file_write_atomic(path, bytes, size))
                log_warn("Could not write %s", path);
            free(bytes);
        }
    }
    drop_compressed();
    compressed_overflow = false;
}
