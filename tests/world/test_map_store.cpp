// The voxel store and the VXL codec: real maps, canonical round trips, malformed streams, edits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <random>
#include "world/map_store.h"
#include "support/test_map_util.h"
#include "world/vxl_encode.h"

namespace {

// Feeds hand-built, random and real column streams to the map store's decoder, then checks
// solidity, colours, entry order and array sizes through the store's own queries. Streams are
// built with ColumnWriter or loaded from disk, decoded into a store held by StoreGuard, and often
// edited afterwards. StoreGuard frees its store on scope exit, so a failed ASSERT, which returns
// at once, still releases it. Heights run downwards: z = 0 is the top layer and z = 63 the bottom.
// The round-trip tests add the encoder, decode its output into a second store and compare the two.
struct StoreGuard {
    MapStore s{};
    ~StoreGuard() { map_store_free(&s); }
};

// Builds column bytes span by span.
struct ColumnWriter {
    // The stream grows with each call to span, so the order of the calls is the order of the
    // columns and of the spans inside them.
    std::vector<uint8_t> bytes;
    // Writes the four header bytes and then each colour, lowest byte first: 0x00ABCDEF becomes EF
    // CD AB 00. Nothing ties n to the number of colours, so the caller has to keep them
    // consistent. In a span that is not the last, n counts four-byte words including the header,
    // so four colours need n = 5; n = 0 marks the last span of a column.
    void span(int n, int s, int e, int a, std::vector<uint32_t> colors = {}) {
        bytes.insert(bytes.end(), {(uint8_t)n, (uint8_t)s, (uint8_t)e, (uint8_t)a});
        for (uint32_t c : colors)
            bytes.insert(bytes.end(), {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), (uint8_t)(c >> 24)});
    }
};

// Checks the two rules each chunk's entry list has to keep after decoding and after edits: keys
// strictly rise, which also rules out duplicates, and an entry exists only for a solid cell. An
// ASSERT in here leaves just this helper, so the calling test carries on after a failure.
void expect_sorted_and_solid(const MapStore* s) {
    const int chunks = map_store_chunks_x(s) * map_store_chunks_y(s);
    for (int i = 0; i < chunks; i++) {
        const MapChunk& c = s->chunks[i];
        // The length is checked before the entries are read, because a length beyond the capacity
        // would send the loop past the allocated array.
        ASSERT_LE(c.length, c.capacity);
        for (int k = 0; k < c.length; k++) {
            uint32_t key = c.blocks[k].position;
            if (k > 0) {
                ASSERT_LT(c.blocks[k - 1].position, key) << "chunk " << i;
            }
            ASSERT_TRUE(map_store_issolid(s, map_store_key_x(key), map_store_key_y(key), map_store_key_z(key)));
        }
    }
}

// The expected figures for one map file. The byte count doubles as a check that the file was found
// and is the expected one, before any decoding result is judged.
struct RealMap {
    const char* name;
    size_t bytes;
    size_t solid;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the map's name for a
// failing parameter instead of the raw bytes of the struct.
void PrintTo(const RealMap& m, std::ostream* os) { *os << m.name; }

// The second map has 261632 solid cells for 512 x 512 = 262144 columns, so at least 512 of its
// columns are air down to the bottom. It covers the sparse end, while the first averages almost 50
// solid cells per column.
const RealMap REAL_MAPS[] = {
    {"Border_Hallway.vxl", 2458624, 13001092},
    {"Empty_Ocean.vxl", 2095104, 261632},
};

class MapStoreRealMap : public ::testing::TestWithParam<RealMap> {};

TEST_P(MapStoreRealMap, DecodesWholeFileWithKnownSolidCount) {
    const RealMap& m = GetParam();
    std::vector<uint8_t> bytes = test_map_load(m.name);
    ASSERT_EQ(bytes.size(), m.bytes) << "map missing from " << test_map_dir();
    StoreGuard g;
    size_t used = 0;
    EXPECT_EQ(map_store_create(&g.s, 512, 512, 64, bytes.data(), bytes.size(), &used), 1);
    // A result of 1 alone would not show trailing bytes, so the consumed count must also equal the
    // file size.
    EXPECT_EQ(used, m.bytes);
    EXPECT_EQ(map_store_count_solid(&g.s), m.solid);
    expect_sorted_and_solid(&g.s);
}

TEST_P(MapStoreRealMap, CanonicalRoundTripKeepsSolidityAndSurfaceColours) {
    const RealMap& m = GetParam();
    std::vector<uint8_t> bytes = test_map_load(m.name);
    ASSERT_EQ(bytes.size(), m.bytes);
    StoreGuard a, b;
    ASSERT_EQ(map_store_create(&a.s, 512, 512, 64, bytes.data(), bytes.size()), 1);
    uint8_t* encoded = nullptr;
    size_t length = 0;
    ASSERT_EQ(vxl_encode(&a.s, &encoded, &length), 1);
    size_t used = 0;
    EXPECT_EQ(map_store_create(&b.s, 512, 512, 64, encoded, length, &used), 1);
    EXPECT_EQ(used, length);
    // Solidity has to match bit for bit over the whole volume. The word count is multiplied by
    // four because memcmp takes bytes.
    ASSERT_EQ(memcmp(a.s.geometry, b.s.geometry, map_store_geometry_words(&a.s) * 4), 0);
    size_t surface = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++)
            for (int z = 0; z < 64; z++)
                if (map_store_issolid(&a.s, x, y, z) && map_store_onsurface(&a.s, x, y, z)) {
                    // Just the solid surface cells are compared. An enclosed cell can carry a
                    // colour in the file that the canonical encoding does not keep, so comparing
                    // those would fail without a real loss.
                    surface++;
                    ASSERT_EQ(map_store_get_color(&a.s, x, y, z), map_store_get_color(&b.s, x, y, z))
                        << x << "," << y << "," << z;
                }
    // Guards against a loop that compared nothing: if the surface test broke and returned 0
    // everywhere, the colour checks above would pass without running.
    EXPECT_GT(surface, 200000u);
    expect_sorted_and_solid(&b.s);

    // Canonical: encoding the re-decoded store gives the very same bytes.
    uint8_t* again = nullptr;
    size_t again_length = 0;
    ASSERT_EQ(vxl_encode(&b.s, &again, &again_length), 1);
    EXPECT_EQ(again_length, length);
    EXPECT_EQ(memcmp(again, encoded, length), 0);
    // Both encoded buffers belong to the caller and are released with free, not delete.
    free(encoded);
    free(again);
}

// The suffix of each test name is cut to six characters, giving "Border" and "Empty_". GoogleTest
// wants letters, digits and underscores in these names, which the dot in ".vxl" would break, and
// they must differ, so a new map needs its own first six characters.
INSTANTIATE_TEST_SUITE_P(Maps, MapStoreRealMap, ::testing::ValuesIn(REAL_MAPS),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 6); });

TEST(MapStore, FlatWorldIsOneColouredFloor) {
    StoreGuard g;
    // Null data with length 0 asks for the built-in flat world and succeeds. It is not the same as
    // an empty stream, which the malformed cases expect to fail.
    ASSERT_EQ(map_store_create(&g.s, 64, 32, 64, nullptr, 0), 1);
    int entries = 0;
    for (int i = 0; i < map_store_chunks_x(&g.s) * map_store_chunks_y(&g.s); i++) {
        const MapChunk& c = g.s.chunks[i];
        for (int k = 0; k < c.length; k++) {
            EXPECT_EQ(map_store_key_z(c.blocks[k].position), 63);
            EXPECT_EQ(c.blocks[k].color, MAP_DEFAULT_COLOR);
        }
        entries += c.length;
    }
    EXPECT_EQ(entries, 64 * 32);
    EXPECT_EQ(map_store_count_solid(&g.s), 64u * 32u);
    EXPECT_EQ(map_store_issolid(&g.s, 5, 5, 63), 1);
    EXPECT_EQ(map_store_issolid(&g.s, 5, 5, 62), 0);
    EXPECT_EQ(map_store_issolid(&g.s, 5, 5, 0), 0);
    // Out of range: solid everywhere except above the top.
    EXPECT_EQ(map_store_issolid(&g.s, -1, 5, 10), 1);
    EXPECT_EQ(map_store_issolid(&g.s, 64, 5, 10), 1);
    EXPECT_EQ(map_store_issolid(&g.s, 5, 32, 10), 1);
    EXPECT_EQ(map_store_issolid(&g.s, 5, 5, 64), 1);
    // Above the top counts as open air, whereas the other out-of-range directions count as solid.
    // That keeps the world's sides and underside from looking exposed.
    EXPECT_EQ(map_store_issolid(&g.s, 5, 5, -1), 0);
    EXPECT_EQ(map_store_get_color(&g.s, 5, 5, 63), MAP_DEFAULT_COLOR);
    EXPECT_EQ(map_store_get_color(&g.s, 5, 5, 62), 0u);
    // Colour 0 means there is nothing to read: it comes back for air and also for a position
    // outside the world, even though that position reports itself as solid.
    EXPECT_EQ(map_store_get_color(&g.s, -1, 5, 63), 0u);
}

TEST(MapStore, SingleLastSpanColumn) {
    // N = 0, S = 10, E = 9, A = 0: air 0..9, uncoloured solid from 10 down.
    ColumnWriter w;
    w.span(0, 10, 9, 0);
    StoreGuard g;
    size_t used = 0;
    ASSERT_EQ(map_store_create(&g.s, 1, 1, 64, w.bytes.data(), w.bytes.size(), &used), 1);
    // With E = S - 1 the top run is empty, so the last span is just its header: (9 - 10 + 1)
    // colours plus one header word make 4 bytes.
    EXPECT_EQ(used, 4u);
    for (int z = 0; z < 64; z++)
        EXPECT_EQ(map_store_issolid(&g.s, 0, 0, z), z >= 10 ? 1 : 0) << z;
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 10), MAP_DEFAULT_COLOR);
    // A surface cell for which the stream gave no colour has no entry. Its default colour comes
    // from the lookup, not from stored data.
    EXPECT_EQ(g.s.chunks[0].length, 0);
}

TEST(MapStore, SpansWithTopAndBottomRuns) {
    // Air 0..4, top run 5..6, uncoloured 7, bottom run 8..9, air 10..19, top run 20, solid below.
    ColumnWriter w;
    // N = 5 leaves four colour words after the header. The top run 5..6 takes two, so the other
    // two form the bottom run. That run ends just above the next span's A = 10, which places it at
    // 8..9.
    w.span(5, 5, 6, 0, {0x01000001, 0x01000002, 0x01000003, 0x01000004});
    w.span(0, 20, 20, 10, {0x01000005});
    StoreGuard g;
    ASSERT_EQ(map_store_create(&g.s, 1, 1, 64, w.bytes.data(), w.bytes.size()), 1);
    const uint32_t expected[] = {0x01000001, 0x01000002, MAP_DEFAULT_COLOR, 0x01000003, 0x01000004};
    for (int z = 5; z <= 9; z++)
        EXPECT_EQ(map_store_get_color(&g.s, 0, 0, z), expected[z - 5]) << z;
    for (int z = 10; z < 20; z++)
        EXPECT_EQ(map_store_issolid(&g.s, 0, 0, z), 0) << z;
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 20), 0x01000005u);
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 40), MAP_DEFAULT_COLOR);
    EXPECT_EQ(map_store_count_solid(&g.s), 64u - 5u - 10u);
}

TEST(MapStore, TruncatedStreamKeepsDecodedColumnsAndLeavesTheRestSolid) {
    ColumnWriter w;
    w.span(0, 30, 30, 0, {0x00ABCDEF});
    w.span(0, 40, 41, 0, {0x00111111, 0x00222222}); // cut in the middle of this one
    std::vector<uint8_t> bytes = w.bytes;
    // The first column takes 4 + 4 = 8 bytes and the second 4 + 8 = 12. Cutting 2 of the 20 leaves
    // the second without its last colour complete.
    bytes.resize(bytes.size() - 2);
    StoreGuard g;
    size_t used = 0;
    EXPECT_EQ(map_store_create(&g.s, 2, 2, 64, bytes.data(), bytes.size(), &used), 0);
    // Only whole columns count as consumed, so the 10 bytes read from the damaged second column
    // are not included.
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(map_store_issolid(&g.s, 0, 0, 29), 0);
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 30), 0x00ABCDEFu);
    for (int x = 0; x < 2; x++)
        for (int y = 0; y < 2; y++)
            if (x || y)
                for (int z = 0; z < 64; z++) {
                    EXPECT_EQ(map_store_issolid(&g.s, x, y, z), 1);
                    EXPECT_EQ(map_store_get_color(&g.s, x, y, z), MAP_DEFAULT_COLOR);
                }
}

// The result field is the return value expected from the decoder: 1 when all four columns of the 2
// x 2 world could be decoded, even with odd heights, and 0 when the stream ends or contradicts
// itself first.
struct BadStream {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
};

TEST(MapStore, MalformedStreamsStopWithinBounds) {
    const BadStream cases[] = {
        {"empty", {}, 0},
        {"three bytes", {0, 1, 0}, 0},
        {"huge N", {255, 0, 3, 0, 1, 2, 3, 4}, 0},
        {"N smaller than its top run", {2, 0, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}, 0},
        // E far below S must not move the read position backwards.
        {"E below S", {0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0}, 1},
        {"A beyond S", {0, 5, 4, 40, 0, 5, 4, 40, 0, 5, 4, 40, 0, 5, 4, 40}, 1},
        {"S beyond depth", {0, 200, 201, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 64, 63, 0, 0, 64, 63, 0, 0, 64, 63, 0}, 1},
        {"next header missing", {2, 0, 0, 0, 1, 1, 1, 1}, 0},
    };
    for (const BadStream& c : cases) {
        StoreGuard g;
        size_t used = 0;
        // Exact-size heap copies so that the address sanitizer sees any overrun.
        uint8_t* copy = (uint8_t*)malloc(c.bytes.size() ? c.bytes.size() : 1);
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.bytes.empty())
            memcpy(copy, c.bytes.data(), c.bytes.size());
        // The empty case passes a real pointer with length 0. A null pointer here would ask for
        // the flat world and return 1 instead of the expected 0.
        EXPECT_EQ(map_store_create(&g.s, 2, 2, 64, copy, c.bytes.size(), &used), c.result) << c.what;
        EXPECT_LE(used, c.bytes.size()) << c.what;
        expect_sorted_and_solid(&g.s);
        free(copy);
    }
    {
        // E below S: every column is air above z = 10 and solid, uncoloured, below.
        StoreGuard g;
        const uint8_t bytes[] = {0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0};
        ASSERT_EQ(map_store_create(&g.s, 2, 2, 64, bytes, sizeof(bytes)), 1);
        // Each of the four columns is solid from z = 10 to 63, which is 54 cells.
        EXPECT_EQ(map_store_count_solid(&g.s), 4u * 54u);
    }
    {
        // A run beyond the bottom is clipped: the column with S = 200 is all air.
        StoreGuard g;
        // The two colours at heights 200 and 201 lie outside the world but still occupy 8 bytes.
        // The decoder has to step over them, or the next three headers would be read from the
        // wrong place.
        const uint8_t bytes[] = {0, 200, 201, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 64, 63, 0, 0, 64, 63, 0, 0, 64, 63, 0};
        ASSERT_EQ(map_store_create(&g.s, 2, 2, 64, bytes, sizeof(bytes)), 1);
        EXPECT_EQ(map_store_count_solid(&g.s), 0u);
    }
}

TEST(MapStore, RandomStreamsNeverOverrun) {
    // The fixed seed and the plain use of % give the same streams on every platform, since the
    // standard fixes the generator's sequence but not that of its distributions. A failing round
    // can therefore be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; round++) {
        size_t length = (size_t)(rng() % 600);
        uint8_t* bytes = (uint8_t*)malloc(length ? length : 1);
        for (size_t i = 0; i < length; i++)
            bytes[i] = (uint8_t)(rng() & 0xFF);
        // Mostly small N and plausible heights, so that decoding gets past the first span.
        for (size_t i = 0; i + 4 <= length; i += 4)
            if (rng() % 3 == 0)
                bytes[i] = (uint8_t)(rng() % 6);
        StoreGuard g;
        size_t used = 0;
        int result = map_store_create(&g.s, 4, 4, 64, bytes, length, &used);
        // Either result is acceptable for random bytes. What matters is that the consumed count
        // stays within the length and the entries stay ordered and solid.
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_LE(used, length);
        expect_sorted_and_solid(&g.s);
        free(bytes);
    }
}

TEST(MapStore, UncoveredCellGetsTheDefaultColour) {
    // Air 0..9, top run 10..11 where 11 carries a colour although it is interior.
    ColumnWriter w;
    w.span(0, 10, 11, 0, {0x00AA0000, 0x00BB0000});
    StoreGuard g;
    ASSERT_EQ(map_store_create(&g.s, 1, 1, 64, w.bytes.data(), w.bytes.size()), 1);
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 11), 0x00BB0000u);
    // Digging the cell above exposes z = 11. The store gives it the default colour and drops the
    // 0x00BB0000 it was decoded with.
    map_store_set_air(&g.s, 0, 0, 10);
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 10), 0u);
    EXPECT_EQ(map_store_get_color(&g.s, 0, 0, 11), MAP_DEFAULT_COLOR);
    // And the cell below, still covered, stays without entry.
    EXPECT_EQ(g.s.chunks[0].length, 1);
}

TEST(MapStore, PlacingBlocksKeepsColoursOnlyWhereVisible) {
    ColumnWriter w;
    for (int i = 0; i < 9; i++)
        w.span(0, 20, 19, 0);
    // Each column is air for 0..19 and solid for 20..63, which makes 44 cells per column and
    // explains the 9 x 44 at the end.
    StoreGuard g;
    ASSERT_EQ(map_store_create(&g.s, 3, 3, 64, w.bytes.data(), w.bytes.size()), 1);
    // Make (1, 1, 30) air with everything around solid, then fill it again.
    map_store_set_air(&g.s, 1, 1, 30);
    EXPECT_EQ(map_store_get_color(&g.s, 1, 1, 31), MAP_DEFAULT_COLOR);
    map_store_set_block(&g.s, 1, 1, 30, 0x00123456);
    EXPECT_EQ(map_store_get_color(&g.s, 1, 1, 30), 0x00123456u);
    // The one entry left is that of the placed cell itself, which keeps its colour although solid
    // cells now enclose it.
    EXPECT_EQ(g.s.chunks[0].length, 1); // the neighbours went back to interior
    // An interior solid cell takes no entry.
    map_store_set_block(&g.s, 1, 1, 40, 0x00654321);
    EXPECT_EQ(map_store_get_color(&g.s, 1, 1, 40), MAP_DEFAULT_COLOR);
    EXPECT_EQ(g.s.chunks[0].length, 1);
    // Out of range edits do nothing.
    map_store_set_block(&g.s, 3, 1, 10, 0x00FFFFFF);
    map_store_set_air(&g.s, 1, 1, 64);
    EXPECT_EQ(map_store_count_solid(&g.s), 9u * 44u);
}

TEST(MapStore, DecodedArraysHoldTheFewestStepsAndEmptyChunksNothing) {
    // A 32 x 16 world: the first chunk's columns all air down to the bottom, the second's each a
    // span of three coloured cells over solid ground (768 entries).
    ColumnWriter w;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            if (x < 16)
                w.span(0, 64, 63, 0);
            else
                w.span(0, 20, 22, 0, {0x00102030, 0x00102030, 0x00102030});
        }
    StoreGuard g;
    ASSERT_EQ(map_store_create(&g.s, 32, 16, 64, w.bytes.data(), w.bytes.size()), 1);
    // These point at the chunk records, not at their block arrays, because the first entry below
    // replaces the empty chunk's null array with an allocated one.
    const MapChunk* empty = &g.s.chunks[0];
    const MapChunk* full = &g.s.chunks[1];
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->capacity, 0);
    EXPECT_EQ(empty->blocks, nullptr);
    EXPECT_EQ(full->length, 768);
    // Capacity comes in steps of 512. 256 columns with 3 entries each make 768, which needs two
    // steps.
    EXPECT_EQ(full->capacity, 1024);
    // The empty chunk grows by one step with its first entry and reads as before.
    map_store_set_block(&g.s, 3, 4, 30, 0x00445566);
    EXPECT_EQ(empty->length, 1);
    EXPECT_EQ(empty->capacity, 512);
    EXPECT_EQ(map_store_get_color(&g.s, 3, 4, 30), 0x00445566u);
    EXPECT_EQ(map_store_get_color(&g.s, 20, 4, 21), 0x00102030u);
    expect_sorted_and_solid(&g.s);
}

TEST(MapStore, AnAirStoreHoldsNothingAndTakesEdits) {
    StoreGuard g;
    map_store_create_air(&g.s, 512, 512, 64);
    EXPECT_EQ(map_store_count_solid(&g.s), 0u);
    // An all-air store of this size allocates no entry array in any chunk until an edit needs one.
    for (int i = 0; i < map_store_chunks_x(&g.s) * map_store_chunks_y(&g.s); i++)
        ASSERT_EQ(g.s.chunks[i].capacity, 0) << i;
    EXPECT_EQ(map_store_issolid(&g.s, 100, 100, 63), 0);
    EXPECT_EQ(map_store_get_color(&g.s, 100, 100, 63), 0u);
    map_store_set_block(&g.s, 100, 100, 63, 0x00112233);
    EXPECT_EQ(map_store_get_color(&g.s, 100, 100, 63), 0x00112233u);
    map_store_set_air(&g.s, 100, 100, 63);
    EXPECT_EQ(map_store_count_solid(&g.s), 0u);
    expect_sorted_and_solid(&g.s);
}

TEST(MapStore, ChunkArrayGrowsAndShrinksInSteps) {
    StoreGuard g;
    ASSERT_EQ(map_store_create(&g.s, 16, 16, 64, nullptr, 0), 1);
    MapChunk* c = &g.s.chunks[0];
    EXPECT_EQ(c->length, 256);
    EXPECT_EQ(c->capacity, 512);
    // The layers are two apart, so no placed layer covers another and each adds its full 256
    // entries: 256 for the floor plus 3 x 256 make 1024.
    for (int z : {10, 12, 14})
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                map_store_set_block(&g.s, x, y, z, 0x00010203);
                if (c->length == 512) {
                    EXPECT_EQ(c->capacity, 512);
                }
                if (c->length == 513) {
                    EXPECT_EQ(c->capacity, 1024);
                }
            }
    EXPECT_EQ(c->length, 1024);
    EXPECT_EQ(c->capacity, 1024);
    // Entry 1025 no longer fits in 1024, so a third step is added.
    map_store_set_block(&g.s, 0, 0, 16, 0x00010203);
    EXPECT_EQ(c->capacity, 1536);
    // Remove down to 513: capacity stays until the length drops below capacity - 1023.
    int removed = 0;
    for (int z : {16, 14, 12, 10})
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // Layer 16 holds a single block, so its other 255 cells are skipped. The removals
                // come to 1 + 3 x 256 = 769, and the floor's 256 entries stay.
                if (!map_store_issolid(&g.s, x, y, z))
                    continue;
                map_store_set_air(&g.s, x, y, z);
                removed++;
                if (c->length == 513) {
                    EXPECT_EQ(c->capacity, 1536);
                }
                if (c->length == 512) {
                    // With capacity 1536 the limit is 1536 - 1023 = 513: a length of 513 keeps the
                    // array and 512 drops one step. The gap between growing and shrinking stops
                    // edits around a step boundary from reallocating each time.
                    EXPECT_EQ(c->capacity, 1024);
                }
            }
    EXPECT_EQ(removed, 769);
    EXPECT_EQ(c->length, 256);
    // The next limit would be 1024 - 1023 = 1, so 256 entries still leave the capacity at two
    // steps.
    EXPECT_EQ(c->capacity, 1024);
    expect_sorted_and_solid(&g.s);
}

TEST(VxlEncode, SmallStoreRoundTripsWithOverhangsAndCaves) {
    // A 16 x 16 world with a floor, a cave, an overhang and a floating block, edited then encoded.
    StoreGuard a;
    ASSERT_EQ(map_store_create(&a.s, 16, 16, 64, nullptr, 0), 1);
    for (int y = 2; y < 14; y++)
        for (int x = 2; x < 14; x++)
            for (int z = 40; z < 63; z++)
                map_store_set_block(&a.s, x, y, z, (uint32_t)(x * 7 + y * 13 + z));
    // Neighbouring cells in a column were given colours that differ by one, so a run shifted by a
    // single cell shows up in the comparison. The cave lies fully inside the solid box, and its
    // walls count as surface although no open air reaches them.
    for (int z = 45; z < 50; z++)
        map_store_set_air(&a.s, 7, 7, z); // sealed cave
    map_store_set_air(&a.s, 3, 3, 62);    // hole at the bottom of the column
    map_store_set_block(&a.s, 5, 5, 20, 0x00FF00FF);
    map_store_set_block(&a.s, 15, 15, 0, 0x00ABCDEF); // top layer
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(vxl_encode(&a.s, &bytes, &length), 1);
    StoreGuard b;
    size_t used = 0;
    ASSERT_EQ(map_store_create(&b.s, 16, 16, 64, bytes, length, &used), 1);
    EXPECT_EQ(used, length);
    EXPECT_EQ(memcmp(a.s.geometry, b.s.geometry, map_store_geometry_words(&a.s) * 4), 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            for (int z = 0; z < 64; z++)
                if (map_store_onsurface(&a.s, x, y, z) && map_store_issolid(&a.s, x, y, z)) {
                    ASSERT_EQ(map_store_get_color(&a.s, x, y, z), map_store_get_color(&b.s, x, y, z));
                }
    // The cell under the cave lost its placed colour when the box was filled around it. Digging
    // the cave exposed it again with the default colour, and that has to survive the encoding.
    EXPECT_EQ(map_store_get_color(&b.s, 7, 7, 50), MAP_DEFAULT_COLOR);
    EXPECT_EQ(map_store_get_color(&b.s, 5, 5, 20), 0x00FF00FFu);
    free(bytes);
}

} // namespace
