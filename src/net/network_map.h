#pragma once
// The map transfer: the map start (18), the compressed chunks (19), and at the world state that ends
// it the one-pass decompression into the world, with the cache (network_cache.h) consulted at the start
// and filled at the end. Main thread only; this module is the only writer of its state.
#include <cstdint>

#include "world/map.h"

// The compressed buffer grows in these steps. Received compressed bytes beyond the largest map plus
// one step cannot belong to a valid map (deflate's stored blocks add a few bytes per 64 KiB).
constexpr uint32_t NETWORK_MAP_STEP = 0x100000;
constexpr uint32_t NETWORK_MAP_MAX_COMPRESSED = MAP_VXL_MAX_BYTES + NETWORK_MAP_STEP;
enum { NETWORK_MAP_HOST_SIZE = 256 };

struct NetworkMapTransfer {
    int transfer;   // a map start came and its world state not yet: the loading screen shows
    uint32_t total; // the size the map start announced: only a hint for the loading bar
    int received;   // compressed bytes appended so far
    int cached;     // this transfer's map came from the cache
    uint32_t starts; // map starts received since the program began
    // The server delivering the map, which its cache entries belong to; empty: no cache at all.
    char host[NETWORK_MAP_HOST_SIZE];
    int port;
};

const NetworkMapTransfer& network_map_state(void);
// Read-only views of the fields, under the names the rest of the game uses.
extern const int& network_map_transfer;
extern const uint32_t& network_map_total;
extern const int& network_map_received;
extern const int& network_map_cached;

// Registers the handlers of the map start and the map chunks.
void network_map_init(void);
// The server the next transfers come from (the session sets it on connecting).
void network_map_set_server(const char* host, int port);
// Received bytes against the announced size, for the loading bar: always within 0..1.
float network_map_progress(void);
// The world state arrived: ends the transfer, logs its size and, unless the map came from the cache,
// decompresses it into the world and caches it when it decoded completely.
void network_map_finish(void);
// Drops any transfer in progress (on disconnect).
void network_map_reset(void);
