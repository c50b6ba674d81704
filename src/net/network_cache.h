#pragma once
// The map cache: decompressed maps, each kept under the server that delivered it and the CRC-32 of
// its bytes, as "<host>_<port>/<CRC-32 in hex>.vxl" in the cache folder of base/paths.h. A map is
// only ever offered back to the server it came from, and only when its bytes still have the checksum
// its name gives. The entries together stay within a budget: the least recently used go first. Main
// thread only.
#include <cstddef>
#include <cstdint>

enum { NETWORK_CACHE_PATH_SIZE = 1024 };

// The folder of a server's maps, "<host>_<port>" inside the cache folder: the host keeps its letters,
// digits, '-' and '.', anything else (and a leading '.') becomes '_', so that no text from outside
// reaches beyond the cache folder. False when it does not fit into size.
bool network_cache_folder(const char* host, int port, char* out, size_t size);
// "<cache folder>/<folder>/%08X.vxl"; false when it does not fit.
bool network_cache_path(const char* host, int port, uint32_t crc, char* out, size_t size);

// The map that server delivered with that checksum, read whole (the caller frees it), or nullptr: no
// entry, or one that is not a regular file, is larger than any map, or whose bytes have another
// checksum (each of these with a line saying why). A hit becomes the most recently used entry.
uint8_t* network_cache_load(const char* host, int port, uint32_t crc, size_t* size);

// Keeps the bytes as that server's map under their checksum, then removes the least recently used
// entries until all of them fit into budget bytes. An entry with these very bytes stays as it is; one
// with other bytes under the same name is replaced, with a warning. A budget of 0 keeps nothing, and a
// map larger than the budget is not kept. Returns whether the map is in the cache afterwards.
bool network_cache_store(const char* host, int port, const uint8_t* bytes, size_t size, uint64_t budget);

// Removes the least recently used entries (never keep_path, when given) until the rest fit into
// budget bytes, and server folders left empty.
void network_cache_trim(uint64_t budget, const char* keep_path);
// The bytes all entries take together.
uint64_t network_cache_total(void);
