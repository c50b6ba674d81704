// Arbitrary bytes as a map cache entry: read through the map start's lookup into the world, stored
// again and trimmed to a small budget. The entry is named by the checksum of its bytes (so that the
// lookup reads and decodes it) or by one from the input (so that it is refused).
#include "fuzz_workdir.h"

#include "base/config.h"
#include "base/log.h"
#include "net/network.h"
#include "net/network_cache.h"
#include "world/map.h"

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int PORT = 32887;
constexpr uint64_t BUDGET = 4u << 20;
constexpr int COLUMNS = 512 * 512;
constexpr size_t MAX_WORLD_ENTRY = 65536;

void write_entry(const char* path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_private_dir(argc, argv, "cache", 65536);
    mkdir("cache", 0755);
    log_threshold_set(LOG_FATAL);
    { Settings s = settings; s.cache_budget = 4; config_settings_set(&s); }
    map_init();
    network_init();
    network_map_set_server("127.0.0.1", PORT);
    return 0;
}

// The first byte picks what happens: bit 0 names the entry by a checksum from the next four bytes
// instead of its own, bit 1 stores the bytes as a download would afterwards, bit 2 repeats the bytes
// once per map column (a whole map from a few bytes). An entry that would then be larger than any map
// is written sparse, with only its first bytes, since the loader refuses it by its size alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint8_t mode = data[0];
    const uint32_t given = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
    std::vector<uint8_t> entry(data + 5, data + size);
    size_t file_size = entry.size();
    if ((mode & 4) && !entry.empty()) {
        file_size = entry.size() * COLUMNS;
        std::vector<uint8_t> tiled;
        for (int column = 0; column < COLUMNS && tiled.size() < std::min<size_t>(file_size, MAX_WORLD_ENTRY); column++)
            tiled.insert(tiled.end(), entry.begin(), entry.end());
        if (file_size <= MAP_VXL_MAX_BYTES)
            for (size_t n = tiled.size(); n < file_size; n += entry.size())
                tiled.insert(tiled.end(), entry.begin(), entry.end());
        entry.swap(tiled);
    }
    const bool oversized = file_size > MAP_VXL_MAX_BYTES;
    const uint8_t* bytes = entry.data();
    const size_t length = entry.size();
    const uint32_t own = uint32_t(libdeflate_crc32(0, bytes, length));
    const uint32_t crc = (mode & 1) ? given : own;

    char folder[NETWORK_CACHE_PATH_SIZE], path[NETWORK_CACHE_PATH_SIZE];
    if (!network_cache_folder("127.0.0.1", PORT, folder, sizeof folder) ||
        !network_cache_path("127.0.0.1", PORT, crc, path, sizeof path))
        abort();
    mkdir((std::string("cache/") + folder).c_str(), 0755);
    write_entry(path, bytes, length);
    if (oversized && truncate(path, off_t(file_size)) != 0)
        abort();

    // The map start of a server that says it has this map: the lookup, and on a hit the world. Whole
    // maps (tiled entries) are decoded by the map fuzzer already and take long here, so they go to the
    // loader alone.
    const bool readable = crc == own && !oversized;
    if (file_size <= MAX_WORLD_ENTRY) {
        uint8_t start[] = {PACKET_MAP_START, 1, 0, 0, 0, uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                           uint8_t(crc), 'f', 0};
        network_dispatch(start, sizeof start);
        if (network_map_cached != (readable ? 1 : 0))
            abort();
    }
    size_t loaded = 0;
    uint8_t* back = network_cache_load("127.0.0.1", PORT, crc, &loaded);
    if ((back != nullptr) != readable || (back && loaded != length))
        abort();
    free(back);

    if ((mode & 2) && !oversized)
        network_cache_store("127.0.0.1", PORT, bytes, length, BUDGET);
    network_cache_trim(BUDGET, nullptr);
    if (network_cache_total() > BUDGET)
        abort();
    network_map_reset();
    remove(path);
    return 0;
}
