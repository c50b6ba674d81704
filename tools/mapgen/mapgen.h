#pragma once
// Generates a playable 512 x 512 x 64 world from a seed: rolling hills and valleys over water, two
// flat team areas at the west and east ends, houses, towers, watchtowers on a single post and bridges
// (or farmland, below). The same seed always gives the same world.
#include <cstddef>
#include <cstdint>

#include "world/map_store.h"

constexpr int MAPGEN_WIDTH = 512;
constexpr int MAPGEN_HEIGHT = 512;
constexpr int MAPGEN_DEPTH = 64;

// Where something to shoot at stands, in store coordinates (z is the top cell of the feature).
struct MapgenFeature {
    int kind; // MAPGEN_*
    int x, y, z;
};
enum { MAPGEN_TEAM_AREA = 0, MAPGEN_HOUSE = 1, MAPGEN_TOWER = 2, MAPGEN_WATCHTOWER = 3, MAPGEN_BRIDGE = 4 };
constexpr int MAPGEN_MAX_FEATURES = 64;

struct MapgenResult {
    MapgenFeature features[MAPGEN_MAX_FEATURES];
    int feature_count;
};

// The kinds of world: hills over a river (the default), or farmland: flat fields of one crop each
// in a grid of roads, a lake, villages and trees (large areas of one colour).
enum { MAPGEN_HILLS = 0, MAPGEN_FARMLAND = 1 };

// Fills a new store (free it with map_store_free). result may be null; farmland lists no features.
void mapgen_generate(uint32_t seed, MapStore* store, MapgenResult* result, int style = MAPGEN_HILLS);
// Generates and encodes; *bytes is malloc'd. Returns 1 on success.
int mapgen_generate_vxl(uint32_t seed, uint8_t** bytes, size_t* length, int style = MAPGEN_HILLS);
