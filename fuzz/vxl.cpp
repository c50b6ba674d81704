// The VXL decoder on arbitrary bytes: it must stay inside the buffer, end, and leave a store whose
// chunk arrays are sorted and whose entries all sit on solid cells. Small extents keep runs fast.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "world/map_store.h"
#include "world/vxl_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the extents, so that both small and full-width rows get exercised.
    if (size < 1)
        return 0;
    const int width = 1 + data[0] % 40;
    const int height = 1 + (data[0] / 40) % 6;
    MapStore s{};
    size_t used = 0;
    map_store_create(&s, width, height, 64, data + 1, size - 1, &used);
    if (used > size - 1)
        abort();
    const int chunks = map_store_chunks_x(&s) * map_store_chunks_y(&s);
    for (int i = 0; i < chunks; i++) {
        const MapChunk& c = s.chunks[i];
        for (int k = 0; k < c.length; k++) {
            const uint32_t key = c.blocks[k].position;
            if (k > 0 && c.blocks[k - 1].position >= key)
                abort();
            if (!map_store_issolid(&s, map_store_key_x(key), map_store_key_y(key), map_store_key_z(key)))
                abort();
        }
    }
    // Whatever decoded must survive a canonical round trip.
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (vxl_encode(&s, &bytes, &length)) {
        MapStore t{};
        if (map_store_create(&t, width, height, 64, bytes, length) != 1)
            abort();
        for (size_t w = 0; w < map_store_geometry_words(&s); w++)
            if (s.geometry[w] != t.geometry[w])
                abort();
        map_store_free(&t);
        free(bytes);
    }
    map_store_free(&s);
    return 0;
}
