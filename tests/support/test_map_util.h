#pragma once
// Helpers shared by the world tests: locating the real test maps and loading files.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "world/map_store.h"
#include "world/vxl_encode.h"

inline std::string test_map_dir() {
    // The variable wins unchecked, even when set but empty.
    if (const char* env = std::getenv("TW_MAPS_DIR"))
        return env;
    for (const char* rel : {"/../shared/maps", "/../../shared/maps", "/../../../shared/maps"}) {
        std::string dir = std::string(TW_SOURCE_DIR) + rel;
        // A candidate counts only if this one map opens in it.
        if (std::ifstream(dir + "/Border_Hallway.vxl").good())
            return dir;
    }
    return "/work/shared/maps";
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> test_map_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> test_map_load(const char* name) { return test_map_read(test_map_dir() + "/" + name); }

// The VXL bytes of a store made by a test, which is freed.
inline std::vector<uint8_t> test_map_to_vxl(MapStore* store) {
    uint8_t* bytes = nullptr;
    size_t length = 0;
    vxl_encode(store, &bytes, &length);
    std::vector<uint8_t> out(bytes, bytes + length);
    free(bytes);
    map_store_free(store);
    return out;
}
