// Greedy meshing: the faces of one direction, plane and colour as rectangles. The same faces as one
// quad per face, in the same colours, each covered once; no corner inside another primitive's edge
// anywhere on the map (inside a chunk, across chunk borders and the wrap), after edits too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "support/chunk_mesh_check.h"
#include "support/settings_edit.h"
#include "support/test_map_util.h"
#include "world/chunk.h"
#include "world/map.h"
#include "mapgen.h"

namespace {

constexpr uint32_t GREY = 0x00808080, RED = 0x000000C0, BLUE = 0x00C00000; // game colours

class ChunkGreedy : public ::testing::Test {
  protected:
    void SetUp() override {
        chunks_start_with(0); // queues only: the requests stay where the test can read them
        ASSERT_TRUE(chunks_stop_workers(10000));
        map_init();
        map_set_hooks({nullptr});
        // An all-air world: every column a single span whose air reaches the bottom.
        std::vector<uint8_t> air;
        for (int i = 0; i < CHUNK_WORLD * CHUNK_WORLD; i++)
            air.insert(air.end(), {0, 64, 63, 0});
        ASSERT_EQ(map_load_vxl(air.data(), air.size()), 1);
        test_settings_set(&Settings::greedy_meshing, 1);
    }
    void TearDown() override {
        map_set_hooks({nullptr});
        test_settings_set(&Settings::greedy_meshing, 0);
    }

    static std::vector<MeshPrimitive> chunk_mesh(int cx, int cy, int greedy, int ambient_occlusion = 0) {
        const ChunkRequest request = {cx, cy, ambient_occlusion, greedy, 0};
        ChunkResult result;
        chunk_build(&request, &result);
        std::vector<MeshPrimitive> out;
        mesh_add_primitives(result.mesh, cy * CHUNK_GRID + cx, &out);
        chunk_result_free(&result);
        return out;
    }
    static void box(int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color) {
        for (int x = x0; x <= x1; x++)
            for (int y = y0; y <= y1; y++)
                for (int z = z0; z <= z1; z++)
                    map_set(x, y, z, color);
    }
    // Primitives of a mesh that face up at height y.
    static std::vector<MeshPrimitive> tops(const std::vector<MeshPrimitive>& mesh, int y) {
        std::vector<MeshPrimitive> out;
        for (const MeshPrimitive& p : mesh)
            if (mesh_plane(p) == std::make_tuple(1, 1, y))
                out.push_back(p);
        return out;
    }
    static void expect_same_faces(const std::vector<MeshPrimitive>& faces, const std::vector<MeshPrimitive>& merged) {
        const MeshCoverage c = mesh_coverage(faces, merged);
        EXPECT_GT(c.faces, 0u);
        EXPECT_EQ(c.uncovered, 0u);
        EXPECT_EQ(c.overlapped, 0u);
        EXPECT_EQ(c.recoloured, 0u);
        EXPECT_LT(c.area_left, 1e-6);
    }
};

bool same_primitives(const std::vector<MeshPrimitive>& a, const std::vector<MeshPrimitive>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const MeshPrimitive& p, const MeshPrimitive& q) {
               return memcmp(p.v, q.v, sizeof(p.v)) == 0 && p.color == q.color;
           });
}

} // namespace

TEST(ChunkMeshCheck, FindsACornerInsideAnotherEdge) {
    // A 2 x 1 rectangle above two unit squares: their shared corner lies inside its lower edge.
    std::vector<MeshPrimitive> prims = {
        {{{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}}, 1, 4, 0},
        {{{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}}, 1, 4, 0},
        {{{1, -1, 0}, {1, 0, 0}, {2, 0, 0}, {2, -1, 0}}, 1, 4, 0},
    };
    EXPECT_EQ(mesh_t_junctions(prims), 1u);
    // The same rectangle through that point, as two triangles and its remaining part: none left.
    prims[0] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}}, 1, 3, 0};
    prims.push_back({{{1, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}}, 1, 4, 0});
    EXPECT_EQ(mesh_t_junctions(prims), 0u);
    // Across the wrap, x = 512 is x = 0.
    prims = {{{{0, 0, 0}, {0, 1, 0}, {0, 1, 2}, {0, 0, 2}}, 1, 4, 0}, {{{512, 0, 1}, {512, 1, 1}, {512, 1, 2}, {512, 0, 2}}, 1, 4, 1}};
    EXPECT_EQ(mesh_t_junctions(prims), 2u);
}

TEST_F(ChunkGreedy, ALoneBlockKeepsItsSixShadedFaces) {
    map_set(100, 30, 200, GREY);
    const std::vector<MeshPrimitive> faces = chunk_mesh(6, 12, 0), merged = chunk_mesh(6, 12, 1);
    ASSERT_EQ(merged.size(), 6u);
    EXPECT_TRUE(same_primitives(faces, merged));
}

TEST_F(ChunkGreedy, AFieldOfOneColourBecomesAFewRectangles) {
    // One chunk's 16 x 16 columns, one block thick, floating at height 10.
    box(32, 10, 48, 47, 10, 63, GREY);
    const std::vector<MeshPrimitive> faces = chunk_mesh(2, 3, 0), merged = chunk_mesh(2, 3, 1);
    expect_same_faces(faces, merged);
    EXPECT_EQ(tops(faces, 11).size(), 256u);
    // The lines along the -z and +z borders keep points one block in from each corner (where the
    // strips up the other two borders may end), so the top is three quads.
    EXPECT_EQ(tops(merged, 11).size(), 3u);
    for (const MeshPrimitive& p : tops(merged, 11))
        EXPECT_EQ(p.corners, 4);
    // The bottom likewise; the sides lie in the chunk's border planes, as strips along them: one
    // quad each across x, three along the -z and +z borders (the same two points).
    EXPECT_EQ(merged.size(), 3u + 3u + 2u + 6u);
}

TEST_F(ChunkGreedy, ColoursAndShadesStaySeparate) {
    // Stripes of two colours across a field, and a roof whose sun shadow falls on part of it.
    for (int x = 32; x < 48; x++)
        box(x, 10, 48, x, 10, 63, x % 3 ? GREY : RED);
    box(36, 14, 50, 40, 14, 52, BLUE);
    const std::vector<MeshPrimitive> faces = chunk_mesh(2, 3, 0), merged = chunk_mesh(2, 3, 1);
    expect_same_faces(faces, merged);
    size_t shaded = 0, colours = 0;
    uint32_t first = tops(merged, 11).front().color;
    for (const MeshPrimitive& p : tops(faces, 11)) {
        colours += p.color != first;
        shaded += (p.color & 0xFF) != 0x80 && (p.color & 0xFF) != 0;
    }
    EXPECT_GT(colours, 0u);
    EXPECT_GT(shaded, 0u) << "the roof darkens some of the field";
    EXPECT_LT(tops(merged, 11).size(), tops(faces, 11).size());
    EXPECT_EQ(mesh_t_junctions(merged), 0u);
}

TEST_F(ChunkGreedy, AmbientOcclusionIsNotApplied) {
    box(32, 10, 48, 40, 10, 56, GREY);
    box(33, 11, 49, 33, 11, 49, GREY); // a block on the field would occlude the cells around it
    EXPECT_TRUE(same_primitives(chunk_mesh(2, 3, 1, 1), chunk_mesh(2, 3, 1, 0)));
}

TEST_F(ChunkGreedy, NoCornerInsideAnEdgeAcrossBordersAndTheWrap) {
    // Fields, walls and steps over chunk corners and the map's edge, in colours that change at
    // different places on the two sides of each border.
    box(0, 5, 0, 40, 5, 40, GREY);
    box(500, 5, 500, 511, 5, 511, GREY);
    box(0, 5, 500, 20, 5, 511, RED);
    box(10, 6, 14, 18, 9, 18, BLUE);
    box(15, 6, 30, 17, 12, 33, RED);
    for (int x = 0; x < 40; x += 3)
        map_set(x, 5, 16, RED);
    for (int z = 0; z < 40; z += 5)
        map_set(16, 5, z, BLUE);
    box(31, 6, 0, 33, 8, 2, GREY);
    box(505, 6, 505, 511, 7, 511, BLUE);
    const std::vector<MeshPrimitive> faces = mesh_whole_map(0), merged = mesh_whole_map(1);
    expect_same_faces(faces, merged);
    EXPECT_EQ(mesh_t_junctions(faces), 0u);
    EXPECT_EQ(mesh_t_junctions(merged), 0u);
    EXPECT_LT(merged.size(), faces.size() / 2);
}

struct RealMap {
    const char* name;
    double at_most; // primitives of the greedy mesh, as a share of the faces
};

void PrintTo(const RealMap& m, std::ostream* out) { *out << m.name; }

class ChunkGreedyRealMap : public ChunkGreedy, public ::testing::WithParamInterface<RealMap> {};

TEST_P(ChunkGreedyRealMap, SameFacesFewerPrimitivesNoCornerInsideAnEdge) {
    const RealMap& m = GetParam();
    std::vector<uint8_t> bytes;
    if (std::string(m.name) == "generated" || std::string(m.name) == "farmland") {
        uint8_t* generated = nullptr;
        size_t length = 0;
        const int style = std::string(m.name) == "farmland" ? MAPGEN_FARMLAND : MAPGEN_HILLS;
        ASSERT_EQ(mapgen_generate_vxl(1, &generated, &length, style), 1);
        bytes.assign(generated, generated + length);
        free(generated);
    } else {
        bytes = test_map_load(m.name);
    }
    ASSERT_FALSE(bytes.empty()) << m.name;
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    const std::vector<MeshPrimitive> faces = mesh_whole_map(0), merged = mesh_whole_map(1);
    expect_same_faces(faces, merged);
    EXPECT_EQ(mesh_t_junctions(merged), 0u);
    EXPECT_LE(static_cast<double>(merged.size()), m.at_most * static_cast<double>(faces.size()))
        << merged.size() << " of " << faces.size();
}

INSTANTIATE_TEST_SUITE_P(Maps, ChunkGreedyRealMap,
                         ::testing::Values(RealMap{"Empty_Ocean.vxl", 0.02}, RealMap{"Border_Hallway.vxl", 0.6},
                                           RealMap{"generated", 0.65}, RealMap{"farmland", 0.15}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

// An edit rebuilds the chunks it is reported to: afterwards every chunk's mesh is what a fresh
// build gives, and the whole map still has no corner inside an edge.
struct Edit {
    int x, y, z;
    uint32_t color;
};

void expect_edits_rebuild_what_they_change(const std::vector<Edit>& edits) {
    std::vector<std::vector<MeshPrimitive>> chunks(CHUNK_COUNT);
    auto mesh = [](int index) {
        const ChunkRequest request = {index % CHUNK_GRID, index / CHUNK_GRID, 0, 1, 0};
        ChunkResult result;
        chunk_build(&request, &result);
        std::vector<MeshPrimitive> out;
        mesh_add_primitives(result.mesh, index, &out);
        chunk_result_free(&result);
        return out;
    };
    for (int i = 0; i < CHUNK_COUNT; i++)
        chunks[static_cast<size_t>(i)] = mesh(i);
    map_set_hooks({chunk_block_update});
    size_t rebuilt = 0;
    for (const Edit& e : edits) {
        map_set(e.x, e.y, e.z, e.color);
        chunk_update_all();
        ChunkRequest r;
        while (chunk_take_request(&r)) {
            ASSERT_EQ(r.greedy_meshing, 1);
            const int index = r.chunk_y * CHUNK_GRID + r.chunk_x;
            chunks[static_cast<size_t>(index)] = mesh(index);
            rebuilt++;
        }
    }
    map_set_hooks({nullptr});
    EXPECT_GE(rebuilt, edits.size());
    std::vector<MeshPrimitive> all;
    for (int i = 0; i < CHUNK_COUNT; i++) {
        const std::vector<MeshPrimitive> fresh = mesh(i);
        EXPECT_TRUE(same_primitives(chunks[static_cast<size_t>(i)], fresh)) << "chunk " << i << " was not rebuilt";
        all.insert(all.end(), fresh.begin(), fresh.end());
    }
    EXPECT_EQ(mesh_t_junctions(all), 0u);
}

// On a field over four chunk rows and across the map's corner: blocks whose sun shadow falls into
// the next chunk row, onto the row next to a chunk border, onto a border column; recolouring and
// digging on borders; the wrap.
TEST_F(ChunkGreedy, EditsRebuildEveryChunkTheirShadowsAndBordersReach) {
    box(0, 5, 0, 63, 5, 63, GREY);
    box(500, 5, 500, 511, 5, 511, GREY);
    expect_edits_rebuild_what_they_change({
        {40, 11, 42, GREY},   // shades (40, 5, 48), in the next chunk row
        {40, 14, 38, GREY},   // shades (40, 5, 47), the row next to the next chunk's border
        {48, 9, 40, GREY},    // shades a border column's cell
        {48, 10, 44, GREY},   // and one of the next chunk row's
        {47, 12, 45, GREY},
        {47, 5, 40, RED},     // a new colour next to a border
        {16, 5, 20, MAP_COLOR_AIR},
        {31, 5, 31, MAP_COLOR_AIR},
        {0, 6, 0, BLUE},
        {511, 7, 505, BLUE},  // shades (511, 5, 507) across the wrap from column 0
        {505, 10, 511, BLUE}, // shades (505, 5, 4) in the first chunk row
    });
}

TEST_F(ChunkGreedy, EditsOnARealMapRebuildEveryChunkTheyChange) {
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    std::vector<Edit> edits;
    for (int y = 20; y < 40; y += 3) {
        edits.push_back({16, y, 100 + y, MAP_COLOR_AIR}); // dig along a border column
        edits.push_back({15, y, 120 + y, RED});
        edits.push_back({16 * (y % 5), y, 16 * (y % 7) - 1, GREY}); // chunk corners, across the wrap
    }
    edits.push_back({256, 30, 255, MAP_COLOR_AIR});
    expect_edits_rebuild_what_they_change(edits);
}
