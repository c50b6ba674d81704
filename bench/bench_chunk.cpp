// Chunk meshing timings on a real map, one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "support/test_map_util.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

// The three vectors run in step: the chunk at (cx, cy) has index cy * CHUNK_GRID + cx in each.
// They hold raw pointers and there is no destructor, so whoever loads the struct must pass it to
// chunk_inputs_free once.
struct ChunkInputs {
    std::vector<MapBlock*> blocks;
    std::vector<int> counts;
    std::vector<uint32_t*> windows;
};

// Every chunk's copies, taken once: the benchmark times the meshing alone.
bool chunk_inputs_load(ChunkInputs* in) {
    // A missing map returns before anything is pushed, so a caller that gets false has nothing to
    // free.
    std::vector<uint8_t> bytes = test_map_load("Border_Hallway.vxl");
    if (bytes.empty())
        return false;
    map_init();
    map_load_vxl(bytes.data(), bytes.size());
    // Rows outside, columns inside: the benchmark recovers cx as i % CHUNK_GRID and cy as i /
    // CHUNK_GRID, so swapping the loops would pair blocks with the wrong origin.
    for (int cy = 0; cy < CHUNK_GRID; cy++)
        for (int cx = 0; cx < CHUNK_GRID; cx++) {
            int count = 0;
            in->blocks.push_back(map_copy_blocks(cx, cy, &count));
            in->counts.push_back(count);
            in->windows.push_back(map_copy_solid_columns(cx * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_X,
                                                         cy * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_Y,
                                                         CHUNK_SOLIDS_WIDTH, CHUNK_SOLIDS_HEIGHT));
        }
    return true;
}

void chunk_inputs_free(ChunkInputs* in) {
    for (MapBlock* b : in->blocks)
        free(b);
    for (uint32_t* w : in->windows)
        free(w);
}

void bench_chunk_mesh_all(benchmark::State& state) {
    ChunkInputs in;
    if (!chunk_inputs_load(&in)) {
        state.SkipWithError("test map not found");
        return;
    }
    const int ao = (int)state.range(0);
    Tesselator t;
    uint64_t quads = 0;
    for (auto _ : state) {
        // Reset each iteration, so the counter reports the quads of one pass over the map, not a
        // sum that grows with the iteration count.
        quads = 0;
        for (int i = 0; i < CHUNK_COUNT; i++) {
            // A fresh tesselator per chunk as the workers use, grown from its initial size.
            tesselator_create(&t, VERTEX_SHORT, 0);
            // The origin and size must repeat those given to map_copy_solid_columns, since the
            // window itself is a bare pointer.
            const ChunkSolids s = {in.windows[(size_t)i], (i % CHUNK_GRID) * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_X,
                                   (i / CHUNK_GRID) * CHUNK_SIZE - CHUNK_SOLIDS_BEFORE_Y, CHUNK_SOLIDS_WIDTH,
                                   CHUNK_SOLIDS_HEIGHT};
            int max_height = 0;
            chunk_build_mesh(in.blocks[(size_t)i], in.counts[(size_t)i], &s, &t, &max_height, ao);
            // Read before tesselator_free, while the count still belongs to this chunk.
            quads += t.quad_count;
            tesselator_free(&t);
        }
        benchmark::DoNotOptimize(quads);
    }
    state.counters["quads"] = (double)quads;
    chunk_inputs_free(&in);
}
BENCHMARK(bench_chunk_mesh_all)->Arg(0)->Arg(1)->ArgName("ao")->Unit(benchmark::kMillisecond);

// The worker's whole path per chunk: both copies under the shared lock, the mesh and the tile.
void bench_chunk_build_all(benchmark::State& state) {
    ChunkInputs in;
    if (!chunk_inputs_load(&in)) {
        state.SkipWithError("test map not found");
        return;
    }
    chunk_inputs_free(&in);
    for (auto _ : state) {
        for (int i = 0; i < CHUNK_COUNT; i++) {
            ChunkRequest request = {i % CHUNK_GRID, i / CHUNK_GRID, 0, 0, 0};
            ChunkResult result;
            chunk_build(&request, &result);
            benchmark::DoNotOptimize(result.mesh.quad_count);
            chunk_result_free(&result);
        }
    }
}
BENCHMARK(bench_chunk_build_all)->Unit(benchmark::kMillisecond);

// A block edit and the rebuild of its chunk as a worker does it (the copies under the shared lock,
// the mesh, the tile), in each chunk of a real map in turn: the time of one edit's rebuild, one quad
// per face (greedy 0) or merged (greedy 1). The budget is 0.1 ms a chunk.
void bench_chunk_edit(benchmark::State& state, const char* name) {
    std::vector<uint8_t> bytes = test_map_load(name);
    if (bytes.empty()) {
        state.SkipWithError("test map not found");
        return;
    }
    map_init();
    map_set_hooks({nullptr});
    map_load_vxl(bytes.data(), bytes.size());
    const int greedy = (int)state.range(0);
    int i = 0;
    uint64_t quads = 0;
    for (auto _ : state) {
        const int cx = i % CHUNK_GRID, cy = i / CHUNK_GRID % CHUNK_GRID;
        // Dig out, or put back, a block in the middle of the chunk's ground.
        map_set(cx * CHUNK_SIZE + 8, 20, cy * CHUNK_SIZE + 8, i / CHUNK_COUNT % 2 ? 0x00808080 : MAP_COLOR_AIR);
        ChunkRequest request = {cx, cy, 0, greedy, 0};
        ChunkResult result;
        chunk_build(&request, &result);
        quads += result.mesh.quad_count;
        chunk_result_free(&result);
        i++;
    }
    state.counters["quads"] = (double)quads / (double)state.iterations();
}
BENCHMARK_CAPTURE(bench_chunk_edit, Border_Hallway, "Border_Hallway.vxl")
    ->Arg(0)->Arg(1)->ArgName("greedy")->Unit(benchmark::kMicrosecond)->Iterations(4096);
BENCHMARK_CAPTURE(bench_chunk_edit, Empty_Ocean, "Empty_Ocean.vxl")
    ->Arg(0)->Arg(1)->ArgName("greedy")->Unit(benchmark::kMicrosecond)->Iterations(4096);

} // namespace
