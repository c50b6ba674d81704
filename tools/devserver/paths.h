#pragma once
// The bots' way over the voxel terrain: a grid of which cells are solid (a copy of the map of its
// own, in wire coordinates: x, y across, z down from the top layer 0) and a path search over the
// cells a body can stand on, with the moves the player physics allows: walk, step up one block (the
// physics climbs it), jump up two (a jump of 1.6 blocks and the climb that follows it), drop down as
// far as a fall does no harm; and, where nothing of that leads on, the moves that change the map: dig
// through a wall with the spade, build a block to walk on over a gap, or jump and build one under
// the feet to rise a block. The search runs on a worker thread of its own (DevPathWorker) that keeps
// its grid in step with the server's map by the edits it is sent, so that no search ever holds up the
// server's step.
#include <cstdint>
#include <vector>

// Raw solidity: x, y across (beyond the sides solid), z down (above the top open, below the bottom solid).
struct DevGrid {
    int size_x = 0, size_y = 0, size_z = 0;
    std::vector<uint64_t> bits;
};

void devgrid_init(DevGrid* grid, int size_x, int size_y, int size_z);
void devgrid_set(DevGrid* grid, int x, int y, int z, bool solid);
bool devgrid_solid(const DevGrid& grid, int x, int y, int z);
// As the player physics tests a point of the body: the bottom layer is water a body sinks into (it
// counts as the layer above it) and below it everything is solid, so a body in the water stands
// on the level size_z.
bool devgrid_body_solid(const DevGrid& grid, int x, int y, int z);

// The moves, by what the body does to take the step.
enum DevPathMove : uint8_t {
    DEVPATH_START = 0, // where the path begins
    DEVPATH_WALK,      // on the same level, diagonals included where both sides are open
    DEVPATH_CLIMB,     // up one block: walking into it climbs it
    DEVPATH_JUMP,      // up two blocks: a jump against the wall, and the climb at its top
    DEVPATH_DROP,      // down as far as DEVPATH_SAFE_DROP blocks
    DEVPATH_DIG,       // a wall in the way: the spade's dig clears the body's three cells
    DEVPATH_BRIDGE,    // no ground ahead: a block built on the level the body stands on
    DEVPATH_PILLAR,    // a jump with a block built under the feet: one block up, in place
};

// Levels are ground cells: the solid cell a standing body's feet rest on; the body takes the
// DEVPATH_BODY_CELLS cells above it.
enum {
    DEVPATH_BODY_CELLS = 3,
    DEVPATH_JUMP_RISE = 2,  // blocks a jump gets a body up (see the physics' own test of it)
    DEVPATH_JUMP_ROOM = 5,  // open cells above the ground a jump needs: the body and its rise
    DEVPATH_SAFE_DROP = 8,  // the longest fall that lands slower than the speed that hurts
};

struct DevPathStep {
    int16_t x, y, z; // the ground cell of the step
    uint8_t move;    // DevPathMove that reaches it
};

struct DevPathQuery {
    // Wire positions of a body (eye level): where the way starts, where it leads; each stands on the
    // ground under it (devpath_ground_under), or the goal, with no ground there, on its own cell.
    float from[3] = {0, 0, 0};
    float to[3] = {0, 0, 0};
    float reach = 1.5f;      // the goal counts as reached this near it across, and 2 levels up or down
    bool dig = true;         // may dig through walls
    bool build = true;       // may build (bridges and pillars)
    int max_nodes = 40000;   // cells looked at before the search gives up
};

enum DevPathResult {
    DEVPATH_FOUND = 0,
    DEVPATH_PARTIAL, // no way found within max_nodes
    DEVPATH_NONE,    // no way at all (or the start is no place to stand)
};

// Whether a body can stand on this ground cell.
bool devpath_standable(const DevGrid& grid, int x, int y, int z);
// The ground under a wire position of a body (its eye level z): the standable cell its feet rest on,
// or the first one below or above within a few blocks; false when there is none.
bool devpath_ground_under(const DevGrid& grid, float x, float y, float z, int out[3]);
// The steps from the query's start (its first step, DEVPATH_START) to the goal; without a way to the
// goal, the way to the cell nearest it that the search reached (none when that is the start).
DevPathResult devpath_find(const DevGrid& grid, const DevPathQuery& query, std::vector<DevPathStep>* out);

// The search on a thread of its own, over its own copy of the grid. Requests and edits are handled in
// the order they come; of several requests of one asker waiting, only the newest is searched.
struct DevPathAnswer {
    int asker;
    int serial; // the request's
    DevPathResult result;
    std::vector<DevPathStep> steps;
};

struct DevPathWorker;

DevPathWorker* devpath_worker_start(const DevGrid& grid);
void devpath_worker_stop(DevPathWorker* worker);
void devpath_worker_edit(DevPathWorker* worker, int x, int y, int z, bool solid);
void devpath_worker_request(DevPathWorker* worker, int asker, int serial, const DevPathQuery& query);
// A finished search, without waiting; false when none is ready.
bool devpath_worker_answer(DevPathWorker* worker, DevPathAnswer* out);
// Requests and edits not handled yet (0 when the worker is idle).
int devpath_worker_pending(DevPathWorker* worker);
