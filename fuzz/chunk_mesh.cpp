// The greedy mesher on arbitrary chunks: solidity, colour entries (surface cells or not, in any
// order a map could give after edits and malformed streams) and the neighbours' columns come from
// the bytes. It must stay inside its arrays and put every corner within the chunk's cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "world/chunk.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (!size)
            return 0;
        size--;
        return *data++;
    }
};

void sort_blocks(std::vector<MapBlock>& blocks) {
    std::sort(blocks.begin(), blocks.end(), [](const MapBlock& a, const MapBlock& b) { return a.position < b.position; });
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const MapBlock& a, const MapBlock& b) { return a.position == b.position; }),
                 blocks.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int cx = in.byte() % CHUNK_GRID, cy = in.byte() % CHUNK_GRID;
    const int x0 = cx * CHUNK_SIZE, y0 = cy * CHUNK_SIZE;
    // The window's columns, two words each, from the bytes (repeated) or solid where they run out.
    std::vector<uint32_t> words((size_t)CHUNK_SOLIDS_WIDTH * CHUNK_SOLIDS_HEIGHT * 2, ~0u);
    for (uint32_t& w : words)
        if (in.size)
            w = (uint32_t)in.byte() * 0x01010101u ^ (uint32_t)in.byte() << 7;
    const ChunkSolids solids = {words.data(), x0 - CHUNK_SOLIDS_BEFORE_X, y0 - CHUNK_SOLIDS_BEFORE_Y,
                                CHUNK_SOLIDS_WIDTH, CHUNK_SOLIDS_HEIGHT};
    // Entries: the chunk's own cells, then the four strips around it (some of them strays).
    std::vector<MapBlock> blocks, sides[4];
    while (in.size >= 4) {
        const int kind = in.byte() % 6, a = in.byte(), z = in.byte() % 64;
        const uint32_t color = (uint32_t)in.byte() * 0x00010307u;
        int x = x0 + a % CHUNK_SIZE, y = y0 + a / CHUNK_SIZE;
        if (kind == 1 || kind == 2)
            x = (x0 + (kind == 1 ? -1 : CHUNK_SIZE) + CHUNK_WORLD) % CHUNK_WORLD;
        if (kind == 3 || kind == 4)
            y = (y0 + (kind == 3 ? -1 : CHUNK_SIZE) + CHUNK_WORLD) % CHUNK_WORLD;
        const MapBlock b = {map_store_key(x, y, z), color};
        if (kind == 0 || kind == 5)
            blocks.push_back(b);
        else
            sides[kind - 1].push_back(b);
    }
    sort_blocks(blocks);
    std::vector<MapBlock> around;
    ChunkSurroundings s{};
    for (int i = 0; i < 4; i++) {
        sort_blocks(sides[i]);
        around.insert(around.end(), sides[i].begin(), sides[i].end());
        s.count[i] = (int)sides[i].size();
    }
    s.blocks = around.data();
    Tesselator t;
    tesselator_create(&t, VERTEX_SHORT, 0);
    int max_height = 0;
    chunk_build_mesh_greedy(blocks.data(), (int)blocks.size(), &s, &solids, cx, cy, &t, &max_height);
    if (max_height < 1 || max_height > CHUNK_DEPTH)
        abort();
    const int16_t* v = (const int16_t*)t.vertices;
    for (uint32_t i = 0; i < t.quad_count * 4; i++) {
        const int16_t* p = v + i * 3;
        if (p[0] < x0 || p[0] > x0 + CHUNK_SIZE || p[1] < 0 || p[1] > CHUNK_DEPTH || p[2] < y0 || p[2] > y0 + CHUNK_SIZE)
            abort();
    }
    tesselator_free(&t);
    return 0;
}
