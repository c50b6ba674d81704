// Chunk meshing on small fixtures and real maps, the minimap tile, the pending set and the workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "base/system.h"
#include "world/chunk.h"
#include "world/map.h"
#include "support/test_map_util.h"
#include "support/settings_edit.h"

namespace {

// A whole-map solidity bitmap and a sorted block list, built cell by cell.
struct MeshFixture {
    // One bit a cell: a column is 64 cells high and so takes two 32-bit words.
    std::vector<uint32_t> words = std::vector<uint32_t>((size_t)CHUNK_WORLD * CHUNK_WORLD * 2, 0);
    std::vector<MapBlock> blocks;
    Tesselator t{};
    // Starts at a value no mesh gives, so a build that failed to write it would show.
    int max_height = -1;

    // VERTEX_SHORT makes the vertices 16-bit integers, which vertex() and same_mesh() rely on when
    // they read the buffer.
    MeshFixture() { tesselator_create(&t, VERTEX_SHORT, 0); }
    ~MeshFixture() { tesselator_free(&t); }

    // Marks a cell solid without listing it as a block: it hides faces and casts shade on its
    // neighbours but gets no faces of its own. That lets a test count the quads of the listed
    // blocks alone.
    void solid(int x, int y, int z) {
        // Cell (100, 200, 33) is bit 33 + 64 * (100 + 200 * 512) = 6560033, that is bit 1 of word
        // 205001.
        const size_t bit = (size_t)z + 64 * ((size_t)x + (size_t)y * CHUNK_WORLD);
        words[bit / 32] |= 1u << (bit % 32);
    }
    void block(int x, int y, int z, uint32_t store_color) {
        solid(x, y, z);
        blocks.push_back({map_store_key(x, y, z), store_color});
        // Sorting after each insertion keeps the list in ascending key order, whatever order a
        // test adds its blocks in.
        std::sort(blocks.begin(), blocks.end(), [](const MapBlock& a, const MapBlock& b) { return a.position < b.position; });
    }
    void mesh(int ambient_occlusion) {
        // Without the reset a second call on the same fixture would append to the first mesh and
        // shift the quad numbers.
        tesselator_reset(&t);
        // The window starts at (0, 0) and spans the whole map, so the bitmap is indexed by map
        // coordinates directly.
        const ChunkSolids s = {words.data(), 0, 0, CHUNK_WORLD, CHUNK_WORLD};
        chunk_build_mesh(blocks.data(), (int)blocks.size(), &s, &t, &max_height, ambient_occlusion);
    }
    // A quad is four vertices of three shorts, so quad 2, corner 1 starts at short 2 * 12 + 3 =
    // 27.
    const int16_t* vertex(uint32_t quad, int k) const { return (const int16_t*)t.vertices + quad * 12 + k * 3; }
    uint32_t color(uint32_t quad, int k) const { return t.colors[quad * 4 + (uint32_t)k]; }
};

// Mesh colours have red in the low byte and full alpha, whereas the block colours given to the
// fixture have blue there.
uint32_t rgba(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0xFF000000u; }

// Store colour words: blue low.
constexpr uint32_t COLOR = 0x004080C0; // red 0x40, green 0x80, blue 0xC0

TEST(ChunkMesh, LoneBlockHasSixShadedFaces) {
    MeshFixture f;
    f.block(100, 200, 33, COLOR); // height 30
    f.mesh(0);
    ASSERT_EQ(f.t.quad_count, 6u);
    // Map z counts downwards: z = 33 is height 63 - 33 = 30, and the maximum is the block's upper
    // side, one more.
    EXPECT_EQ(f.max_height, 31);
    // One factor a face, in the order the faces are emitted: 0 looks towards -y, 4 is the top, 5
    // the underside. The products are truncated, as in 64 * 0.875 = 56 for red on face 0.
    const float shade[6] = {0.875f, 0.625f, 0.75f, 0.75f, 1.0f, 0.5f};
    for (uint32_t q = 0; q < 6; q++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(f.color(q, k), rgba((int)(0x40 * shade[q]), (int)(0x80 * shade[q]), (int)(0xC0 * shade[q]))) << q;
    // The first face looks towards -y (rendering -z): corner (100, 30, 200), counter-clockwise.
    const int16_t expected[4][3] = {{100, 30, 200}, {100, 31, 200}, {101, 31, 200}, {101, 30, 200}};
    for (int k = 0; k < 4; k++)
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(f.vertex(0, k)[a], expected[k][a]);
    // The top face lies at height 31.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(f.vertex(4, k)[1], 31);
}

TEST(ChunkMesh, NeighboursWrapAroundTheMap) {
    MeshFixture f;
    f.block(0, 0, 20, COLOR);
    f.solid(511, 0, 20); // -x neighbour across the edge
    f.solid(0, 511, 20); // -y neighbour across the edge
    f.mesh(0);
    // Six faces less the two covered across the edges.
    EXPECT_EQ(f.t.quad_count, 4u);
    // The count alone wouldn't tell which faces went. A quad with all corners at x = 0 is the -x
    // face, one with all at rendering z = 0 the -y face; neither may be left.
    for (uint32_t q = 0; q < f.t.quad_count; q++) {
        bool all_x0 = true, all_z0 = true;
        for (int k = 0; k < 4; k++) {
            all_x0 &= f.vertex(q, k)[0] == 0;
            all_z0 &= f.vertex(q, k)[2] == 0;
        }
        EXPECT_FALSE(all_x0);
        EXPECT_FALSE(all_z0);
    }
}

TEST(ChunkMesh, TopLayerShowsItsTopBottomLayerHidesItsUnderside) {
    MeshFixture f;
    f.block(10, 10, 0, COLOR);
    // z = 63 is the lowest layer, height 0. The two blocks stand ten cells apart, so neither hides
    // a face of the other.
    f.block(20, 10, 63, COLOR);
    f.mesh(0);
    // 6 faces for the top block, 5 for the bottom block.
    EXPECT_EQ(f.t.quad_count, 11u);
    EXPECT_EQ(f.max_height, 64);
    // A quad counts only if all four corners lie at the height; side faces touch it with two
    // corners and must not be counted.
    int tops_at_64 = 0, bottoms_at_0 = 0;
    for (uint32_t q = 0; q < f.t.quad_count; q++) {
        bool all64 = true, all0 = true;
        for (int k = 0; k < 4; k++) {
            all64 &= f.vertex(q, k)[1] == 64;
            all0 &= f.vertex(q, k)[1] == 0;
        }
        tops_at_64 += all64;
        bottoms_at_0 += all0;
    }
    EXPECT_EQ(tops_at_64, 1);
    EXPECT_EQ(bottoms_at_0, 0);
    // The top layer is never shaded by the sun diagonal.
    EXPECT_EQ(f.color(4, 0), rgba(0x40, 0x80, 0xC0));
}

TEST(ChunkMesh, SunDiagonalDarkensTheWholeBlock) {
    MeshFixture f;
    f.block(50, 0, 30, COLOR);
    // The step wraps in y: from y = 0 towards -y is y = 511. The cell shares no face with the
    // block, so all six faces remain.
    f.solid(50, 511, 29); // one step up and towards -y, across the edge
    f.mesh(0);
    ASSERT_EQ(f.t.quad_count, 6u);
    // One solid step takes 18 of 127 parts. Red becomes 64 * 109 / 127 = 54.9, truncated to 54.
    const float s = 109.0f / 127.0f;
    const int r = (int)(0x40 * s), g = (int)(0x80 * s), b = (int)(0xC0 * s);
    EXPECT_EQ(f.color(4, 0), rgba(r, g, b));
    // The underside's 0.5 applies to the channels already darkened: green 109 * 0.5 = 54.5 gives
    // 54.
    EXPECT_EQ(f.color(5, 0), rgba((int)(r * 0.5f), (int)(g * 0.5f), (int)(b * 0.5f)));
    // All nine steps solid: the darkest shade.
    MeshFixture d;
    d.block(50, 100, 30, COLOR);
    // The diagonal climbs one layer for each cell towards -y, from (50, 99, 29) to (50, 91, 21).
    for (int k = 1; k <= 9; k++)
        d.solid(50, 100 - k, 30 - k);
    d.mesh(0);
    // Nine solid steps take 90 parts together, not 9 * 18 = 162, so the steps don't all weigh the
    // same. Red ends at 18.
    EXPECT_EQ(d.color(4, 0), rgba((int)(0x40 * (37.0f / 127.0f)), (int)(0x80 * (37.0f / 127.0f)), (int)(0xC0 * (37.0f / 127.0f))));
}

TEST(ChunkMesh, AmbientOcclusionPerVertex) {
    MeshFixture f;
    f.block(100, 200, 33, COLOR);
    // Above the block: the -x cell and the +y cell, not the corner between them.
    f.solid(99, 200, 32);
    // Corner 1 has both its side cells solid and drops to 0.25 although the cell between them is
    // open. Corners 0 and 2 touch one solid cell each and get 0.75, corner 3 touches none.
    f.solid(100, 201, 32);
    f.mesh(1);
    ASSERT_EQ(f.t.quad_count, 6u);
    // Top face vertices (rendering): (x, h+1, y), (x, h+1, y+1), (x+1, h+1, y+1), (x+1, h+1, y).
    const float a[4] = {0.75f, 0.25f, 0.75f, 1.0f};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(f.color(4, k), rgba((int)(0x40 * a[k]), (int)(0x80 * a[k]), (int)(0xC0 * a[k]))) << k;
    // Without occlusion the same face is flat.
    f.mesh(0);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(f.color(4, k), rgba(0x40, 0x80, 0xC0));
    // The -y face: a solid cell below in front of it darkens its two lower vertices.
    MeshFixture g;
    g.block(100, 200, 33, COLOR);
    // The cell in front of the face is (100, 199, 33) and stays open, so the face is still drawn;
    // this one lies just below it.
    g.solid(100, 199, 34);
    g.mesh(1);
    const float lower = 0.75f, f0 = 0.875f;
    // Occlusion multiplies the face's own shade: red 64 * 0.875 * 0.75 = 42 at the lower corner,
    // 56 at the upper one.
    EXPECT_EQ(g.color(0, 0), rgba((int)(0x40 * f0 * lower), (int)(0x80 * f0 * lower), (int)(0xC0 * f0 * lower)));
    EXPECT_EQ(g.color(0, 1), rgba((int)(0x40 * f0), (int)(0x80 * f0), (int)(0xC0 * f0)));
}

TEST(ChunkMesh, EmptyListGivesNothing) {
    MeshFixture f;
    f.mesh(1);
    EXPECT_EQ(f.t.quad_count, 0u);
    // An empty list still writes a height, and it is 1 rather than 0.
    EXPECT_EQ(f.max_height, 1);
}

TEST(ChunkTile, TopMostColourAndGridLines) {
    std::vector<MapBlock> blocks = {
        {map_store_key(64, 130, 10), 0x00112233}, // x = 64: grid line
        {map_store_key(65, 128, 10), 0x00112233}, // y = 128: grid line
        {map_store_key(66, 130, 10), 0x00AABBCC}, // top-most of its column
        {map_store_key(66, 130, 20), 0x00010203},
    };
    // The filler shows up in any checked pixel the painter leaves alone, so the transparent one at
    // the end must really have been written.
    std::vector<uint8_t> tile(CHUNK_TILE_BYTES, 0x77);
    chunk_paint_tile(blocks.data(), (int)blocks.size(), 4, 8, tile.data());
    // Coordinates within the chunk's 16 x 16 tile, four bytes a pixel. Chunk (4, 8) starts at map
    // (64, 128), so block (66, 130) is pixel (2, 2).
    auto px = [&](int x, int y) { return tile.data() + 4 * (y * 16 + x); };
    EXPECT_EQ(memcmp(px(0, 2), "\xFF\xFF\xFF\xFF", 4), 0);
    EXPECT_EQ(memcmp(px(1, 0), "\xFF\xFF\xFF\xFF", 4), 0);
    // z = 10 lies above z = 20, so the first of the column's two colours wins. The tile's bytes
    // run red first, while the block colour has red in its highest colour byte.
    EXPECT_EQ(memcmp(px(2, 2), "\xAA\xBB\xCC\xFF", 4), 0); // red, green, blue, opaque
    EXPECT_EQ(memcmp(px(5, 5), "\x00\x00\x00\x00", 4), 0); // no block: transparent
}

TEST(ChunkWorkers, WorkerCountFollowsTheProcessorCount) {
    // Half the processors, rounded down and kept within 1..16: 15 gives 7, 1 still gives one
    // worker, 64 stops at 16.
    const int table[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {15, 7}, {31, 15}, {32, 16}, {64, 16}};
    for (const auto& row : table)
        EXPECT_EQ(chunk_worker_count(row[0]), row[1]) << row[0];
}

TEST(ChunkStartThread, StartsTheWorkersForThisMachineAndSaysHowMany) {
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    log_file_set(log);
    chunks_start();
    chunks_start(); // a second call starts nothing more
    // The text must be in the file before the log lets go of it and the test reads it back from
    // the start.
    log_flush();
    log_file_set(nullptr);
    rewind(log);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), log))
        text += buffer;
    fclose(log);
    const std::string line = std::to_string(chunk_worker_count(system_processor_count())) + " cores enabled for chunk generation";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // The first and the last match are the same, so the line was written once despite two calls.
    EXPECT_EQ(text.find(line), text.rfind(line));
    // The workers answer: a request comes back as a result.
    map_init();
    map_set_hooks({chunk_block_update});
    ChunkRequest r;
    // Empties the queue of what earlier work left, so that the edit below isn't behind it.
    while (chunk_take_request(&r)) {
    }
    // The middle argument is the height. Columns 40 and 40 fall into chunk 40 / 16 = 2 both ways,
    // and the block at height 10 gives a maximum of 11.
    map_set(40, 10, 40, 0x00FFFFFF);
    chunk_update_all();
    ChunkResult result;
    bool got = false;
    // Polls for about ten seconds at least before giving up, so a stuck worker fails the test
    // instead of hanging it.
    for (int i = 0; i < 10000 && !got; i++) {
        got = chunk_take_result(&result);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(result.chunk_x, 2);
    EXPECT_EQ(result.chunk_y, 2);
    EXPECT_EQ(result.max_height, 11);
    // A taken result belongs to the caller and has to be released here.
    chunk_result_free(&result);
    EXPECT_TRUE(chunks_stop_workers(10000));
}

class ChunkQueues : public ::testing::Test {
  protected:
    void SetUp() override {
        chunks_start_with(0);
        // With a worker running, requests would vanish from the queue before a test could look at
        // them.
        ASSERT_TRUE(chunks_stop_workers(10000));
        map_init();
        map_set_hooks({chunk_block_update}); // as the program wires it: edits reach the pending set
        // Turns whatever is pending into requests and then drains them, so each test begins with
        // both the pending set and the request queue empty.
        chunk_update_all();
        ChunkRequest r;
        while (chunk_take_request(&r)) {
        }
    }
};

TEST_F(ChunkQueues, EditsOfOneChunkQueueOneRequest) {
    for (int i = 0; i < 10; i++)
        map_set(20 + i % 5, 10 + i, 40, 0x00FFFFFF);
    // The edits cover x 20 to 24 at y = 40, all in chunk (1, 2); the pending set holds a chunk
    // once however many edits hit it.
    EXPECT_EQ(chunk_pending_count(), 1);
    chunk_update_all();
    EXPECT_EQ(chunk_pending_count(), 0);
    ChunkRequest r;
    ASSERT_TRUE(chunk_take_request(&r));
    EXPECT_EQ(r.chunk_x, 1);
    EXPECT_EQ(r.chunk_y, 2);
    EXPECT_FALSE(chunk_take_request(&r));
}

TEST_F(ChunkQueues, RebuildAllReplacesTheQueueInGridOrder) {
    map_set(100, 10, 100, 0x00FFFFFF);
    map_set(300, 10, 100, 0x00FFFFFF);
    chunk_update_all();
    // Two requests are already queued here. If the rebuild appended to them, the first indices
    // below would be wrong and the queue wouldn't end after CHUNK_COUNT.
    chunk_rebuild_all();
    ChunkRequest r;
    for (int i = 0; i < CHUNK_COUNT; i++) {
        ASSERT_TRUE(chunk_take_request(&r));
        EXPECT_EQ(r.chunk_y * CHUNK_GRID + r.chunk_x, i);
    }
    EXPECT_FALSE(chunk_take_request(&r));
}

TEST_F(ChunkQueues, RequestsCarryTheMeshingSettingsAndTheSmoothFogKeepsOneQuadPerFace) {
    struct Case {
        int greedy, smooth_fog, ambient_occlusion;
        int request_greedy;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 1, 1}};
    for (const Case& c : cases) {
        test_settings_set(&Settings::greedy_meshing, c.greedy);
        test_settings_set(&Settings::smooth_fog, c.smooth_fog);
        test_settings_set(&Settings::ambient_occlusion, c.ambient_occlusion);
        // From the second round on this writes the colour the block already has, and the test
        // relies on that queueing its chunk again.
        map_set(40, 10, 40, 0x00FFFFFF);
        chunk_update_all();
        ChunkRequest r;
        ASSERT_TRUE(chunk_take_request(&r));
        EXPECT_EQ(r.greedy_meshing, c.request_greedy) << c.greedy << c.smooth_fog;
        EXPECT_EQ(r.ambient_occlusion, c.ambient_occlusion);
        while (chunk_take_request(&r)) {
        }
        // The same settings must reach requests made by a full rebuild, not just those made by an
        // edit.
        chunk_rebuild_all();
        ASSERT_TRUE(chunk_take_request(&r));
        EXPECT_EQ(r.greedy_meshing, c.request_greedy);
        while (chunk_take_request(&r)) {
        }
    }
    // The settings are shared by the whole program, so they are put back for the tests that
    // follow.
    test_settings_set(&Settings::greedy_meshing, 0);
    test_settings_set(&Settings::smooth_fog, 0);
    test_settings_set(&Settings::ambient_occlusion, 0);
}

// Meshes a chunk from the whole bitmap, the way the layout was first specified.
void build_from_whole_bitmap(int cx, int cy, int ambient_occlusion, Tesselator* t, int* max_height) {
    int count = 0;
    MapBlock* blocks = map_copy_blocks(cx, cy, &count);
    uint32_t* words = map_copy_solids();
    const ChunkSolids s = {words, 0, 0, CHUNK_WORLD, CHUNK_WORLD};
    tesselator_create(t, VERTEX_SHORT, 0);
    chunk_build_mesh(blocks, count, &s, t, max_height, ambient_occlusion);
    free(words);
    free(blocks);
}

bool same_mesh(const Tesselator& a, const Tesselator& b) {
    // The count goes first: equal counts keep both comparisons within the two buffers. Quads must
    // match in order too, not just as a set.
    return a.quad_count == b.quad_count &&
           memcmp(a.vertices, b.vertices, (size_t)a.quad_count * 12 * sizeof(int16_t)) == 0 &&
           memcmp(a.colors, b.colors, (size_t)a.quad_count * 4 * sizeof(uint32_t)) == 0;
}

TEST_F(ChunkQueues, ColumnWindowMeshesEqualWholeBitmapMeshes) {
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    // Dig and build along the wrap so that the edges matter.
    for (int y = 30; y < 40; y++) {
        // Builds two columns at opposite corners of the map, diagonal neighbours across the wrap,
        // so chunks at the edge must look at cells from the far side.
        map_set(0, y, 0, 0x00FF0000);
        map_set(511, y, 511, 0x0000FF00);
    }
    uint64_t quads = 0;
    for (int ao = 0; ao <= 1; ao++)
        for (int cy = 0; cy < CHUNK_GRID; cy++)
            for (int cx = 0; cx < CHUNK_GRID; cx++) {
                Tesselator whole;
                int whole_height = 0;
                build_from_whole_bitmap(cx, cy, ao, &whole, &whole_height);
                // The zeros leave greedy meshing off, as the mesh compared against has one quad a
                // face.
                ChunkRequest request = {cx, cy, ao, 0, 0};
                ChunkResult result;
                chunk_build(&request, &result);
                ASSERT_TRUE(same_mesh(whole, result.mesh)) << cx << "," << cy << " ao " << ao;
                ASSERT_EQ(whole_height, result.max_height);
                quads += result.mesh.quad_count;
                tesselator_free(&whole);
                chunk_result_free(&result);
            }
    // Guards against a comparison that passes because both sides are empty; the sum runs over both
    // occlusion settings.
    EXPECT_GT(quads, 600000u);
}

// A suite of its own for tests that start workers. The inherited set-up still runs first and gives
// them none running and empty queues.
class ChunkWorkersThread : public ChunkQueues {};

TEST_F(ChunkWorkersThread, DiscardingDropsPendingChunksQueuedRequestsAndResults) {
    // A result a worker finished, then (the workers gone) a queued request and a pending chunk; each
    // edit touches its own chunk alone.
    test_settings_set(&Settings::greedy_meshing, 0);
    test_settings_set(&Settings::ambient_occlusion, 0);
    chunks_start_with(1);
    map_set(40, 10, 40, 0x00FFFFFF);
    chunk_update_all();
    // The count is polled rather than the result taken, because it has to stay queued for the
    // discard.
    for (int i = 0; i < 10000 && chunk_results_count() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stopping the worker here keeps the next request in the queue.
    ASSERT_TRUE(chunks_stop_workers(10000));
    map_set(100, 10, 100, 0x00FFFFFF);
    chunk_update_all();
    // No chunk_update_all follows, so this chunk stays in the pending set.
    map_set(300, 10, 100, 0x00FFFFFF);
    ASSERT_EQ(chunk_results_count(), 1);
    ASSERT_EQ(chunk_requests_count(), 1);
    ASSERT_EQ(chunk_pending_count(), 1);
    chunk_discard_work();
    EXPECT_EQ(chunk_results_count(), 0);
    EXPECT_EQ(chunk_requests_count(), 0);
    EXPECT_EQ(chunk_pending_count(), 0);
    // A chunk left behind in the pending set would turn into a request now.
    chunk_update_all();
    ChunkRequest r;
    EXPECT_FALSE(chunk_take_request(&r)) << "the pending chunk went too";
}

TEST_F(ChunkWorkersThread, WorkersBuildWhatADirectBuildGives) {
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    test_settings_set(&Settings::ambient_occlusion, 1);
    chunks_start_with(3);
    chunk_rebuild_all();
    // Chunk 0 is edited meanwhile and may come back many times, so each chunk is counted once, at
    // its first result.
    std::vector<bool> got(CHUNK_COUNT, false);
    int received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Meanwhile the main thread edits a chunk far from the ones it checks and flushes its updates.
    int edits = 0;
    while (received < CHUNK_COUNT && std::chrono::steady_clock::now() < deadline) {
        if (edits < 500) {
            // The edits stay at x 5 to 12, y 5, inside chunk 0. Every third one, starting with the
            // first, removes a block instead of setting it.
            map_set(5 + edits % 8, 40 + edits % 20, 5, edits % 3 ? 0x00FFFFFF : MAP_COLOR_AIR);
            chunk_update_all();
            edits++;
        }
        ChunkResult r;
        if (!chunk_take_result(&r)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const int index = r.chunk_y * CHUNK_GRID + r.chunk_x;
        ASSERT_TRUE(index >= 0 && index < CHUNK_COUNT);
        // Chunk 0 is left out of the comparison: its blocks may have changed between the worker's
        // build and a direct one here.
        if (index != 0 && !got[(size_t)index]) {
            got[(size_t)index] = true;
            received++;
            // A direct build for each chunk would be slow, so a spread sample is compared: 1, 98,
            // 195 and so on.
            if (index % 97 == 1) {
                // Occlusion is 1 here to match the setting the workers' requests were made with.
                ChunkRequest q = {r.chunk_x, r.chunk_y, 1, 0, 0};
                ChunkResult direct;
                chunk_build(&q, &direct);
                EXPECT_TRUE(same_mesh(direct.mesh, r.mesh)) << index;
                EXPECT_EQ(memcmp(direct.tile, r.tile, CHUNK_TILE_BYTES), 0);
                chunk_result_free(&direct);
            }
        } else if (index == 0 && !got[0]) {
            got[0] = true;
            received++;
        }
        // Repeated results are freed too, not just the counted ones.
        chunk_result_free(&r);
    }
    EXPECT_EQ(received, CHUNK_COUNT);
    EXPECT_TRUE(chunks_stop_workers(30000));
    ChunkResult r;
    // The edits can leave further results of chunk 0 queued; once the workers have stopped no more
    // arrive, so this loop frees the last of them.
    while (chunk_take_result(&r))
        chunk_result_free(&r);
    test_settings_set(&Settings::ambient_occlusion, 0);
}

} // namespace
