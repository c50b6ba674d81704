/*
 * Finds ways over a bit grid of solid cells with a weighted best-first search, and runs such
 * searches on one worker thread. The search packs each ground cell into one key, keeps its
 * cheapest known cost and parent in a hash map, and walks the parents back to give the steps.
 * Moves that change the map are only priced: the grid stays as it is during a search. The worker
 * takes edits and requests from one channel and puts answers into another, and once it runs only
 * its thread touches its grid.
 */
#include "paths.h"

#include "base/channel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <queue>
#include <thread>
#include <unordered_map>

namespace {

// What a move costs, in blocks walked: the time it takes at a walk and what it risks.
constexpr float COST_WALK = 1.0f;
constexpr float COST_DIAGONAL = 1.4142135f;
constexpr float COST_CLIMB = 1.5f;
constexpr float COST_JUMP = 3.0f;
// Comes on top of one walked block, so a fall of four blocks costs 1 + 4 * 0.25 = 2.
constexpr float COST_DROP_PER_BLOCK = 0.25f;
constexpr float COST_DIG = 14.0f;    // a tool switch and a second of the spade held
constexpr float COST_BRIDGE = 8.0f;  // a tool switch and a block placed
constexpr float COST_PILLAR = 10.0f; // and a jump
// The search leans towards the goal a little: a path slightly longer than the best, found sooner.
constexpr float HEURISTIC_WEIGHT = 1.2f;
constexpr int GOAL_LEVELS = 2;
// The two bottom layers stay: nobody digs or builds there.
constexpr int UNTOUCHABLE_LAYERS = 2;
constexpr int GROUND_SEARCH = 6;
// A standing body's feet are 2.25 below its eye level; a little more finds the cell they rest on.
constexpr float FEET = 2.3f;

constexpr int SIDES[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int DIAGONALS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Every cell from top to bottom (z down, top <= bottom) is open to a body.
bool open_cells(const DevGrid& g, int x, int y, int top, int bottom) {
    for (int z = top; z <= bottom; z++)
        if (devgrid_body_solid(g, x, y, z))
            return false;
    return true;
}

// With 64 layers, levels 0 to 61 can be dug or built on; 62 and 63 cannot.
bool editable(const DevGrid& g, int z) { return z >= 0 && z < g.size_z - UNTOUCHABLE_LAYERS; }

// The parent is the key of the cell this one is reached from most cheaply so far. Once closed is
// set the entry is final, as offer turns away later ways to it.
struct Node {
    float cost;
    uint32_t parent;
    uint8_t move;
    bool closed;
};

struct Search {
    Search(const DevGrid& g, const DevPathQuery& q) : grid(g), query(q) {}
    const DevGrid& grid;
    const DevPathQuery& query;
    int goal[3] = {0, 0, 0};
    std::unordered_map<uint32_t, Node> nodes;
    using Open = std::pair<float, uint32_t>;
    // Smallest estimate first. The queue cannot change an entry's place, so a cheaper way adds a
    // second entry for the same cell, and run skips the stale one once the cell is closed.
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
    uint32_t nearest = 0;
    float nearest_distance = 1e30f;

    uint32_t key(int x, int y, int z) const {
        // A column has size_z + 1 levels, since a body in the water stands on level size_z; a
        // stride of size_z would give that level the key of level 0 in the next column. With
        // size_y 512 and size_z 64, cell (1, 2, 3) becomes (512 + 2) * 65 + 3 = 33413.
        return (uint32_t(x) * uint32_t(grid.size_y) + uint32_t(y)) * uint32_t(grid.size_z + 1) + uint32_t(z);
    }
    void cell(uint32_t k, int* x, int* y, int* z) const {
        *z = int(k % uint32_t(grid.size_z + 1));
        k /= uint32_t(grid.size_z + 1);
        *y = int(k % uint32_t(grid.size_y));
        *x = int(k / uint32_t(grid.size_y));
    }

    float across(int x, int y) const { return std::hypot(float(x - goal[0]), float(y - goal[1])); }
    bool at_goal(int x, int y, int z) const { return across(x, y) <= query.reach && std::abs(z - goal[2]) <= GOAL_LEVELS; }

    void offer(uint32_t from, int x, int y, int z, uint8_t move, float step_cost) {
        const float cost = nodes[from].cost + step_cost;
        const uint32_t k = key(x, y, z);
        auto found = nodes.find(k);
        if (found != nodes.end() && (found->second.closed || found->second.cost <= cost))
            return;
        nodes[k] = Node{cost, from, move, false};
        // The node keeps the bare cost; only the queue's order includes the estimate. A cell
        // reached at cost 5 and 10 blocks from the goal ranks as 5 + 1.2 * 10 = 17.
        open.push({cost + HEURISTIC_WEIGHT * across(x, y), k});
    }

    // Onto the neighbouring column: on the same level, a block or two up, or down as far as is safe.
    bool offer_move(uint32_t from, int x, int y, int z, int nx, int ny) {
        if (devpath_standable(grid, nx, ny, z)) {
            offer(from, nx, ny, z, DEVPATH_WALK, COST_WALK);
            return true;
        }
        // The body rises before it moves across, so its own column needs one more open cell over
        // the head: from level 20 that is cells 16 to 19.
        if (devpath_standable(grid, nx, ny, z - 1) && open_cells(grid, x, y, z - DEVPATH_BODY_CELLS - 1, z - 1)) {
            offer(from, nx, ny, z - 1, DEVPATH_CLIMB, COST_CLIMB);
            return true;
        }
        if (devpath_standable(grid, nx, ny, z - DEVPATH_JUMP_RISE) && open_cells(grid, x, y, z - DEVPATH_JUMP_ROOM, z - 1)) {
            offer(from, nx, ny, z - DEVPATH_JUMP_RISE, DEVPATH_JUMP, COST_JUMP);
            return true;
        }
        if (!open_cells(grid, nx, ny, z - DEVPATH_BODY_CELLS, z))
            return false;
        // The first solid cell on the way down is the landing. When there is none within the safe
        // drop the answer is false, and expand goes on to the edits.
        for (int ground = z + 1; ground <= z + DEVPATH_SAFE_DROP; ground++) {
            if (!devgrid_body_solid(grid, nx, ny, ground))
                continue;
            if (!devpath_standable(grid, nx, ny, ground))
                return false;
            offer(from, nx, ny, ground, DEVPATH_DROP, COST_WALK + COST_DROP_PER_BLOCK * float(ground - z));
            return true;
        }
        return false;
    }

    // What changes the map: a wall dug through, a block to walk on, a block to rise on.
    void offer_edits(uint32_t from, int z, int nx, int ny) {
        // A wall counts only with a solid cell at level z under it: the dig clears the body's
        // cells and leaves that one to stand on.
        const bool wall = devgrid_body_solid(grid, nx, ny, z) && !open_cells(grid, nx, ny, z - DEVPATH_BODY_CELLS, z - 1);
        if (query.dig && wall && editable(grid, z - 1))
            offer(from, nx, ny, z, DEVPATH_DIG, COST_DIG);
        if (query.build && editable(grid, z) && open_cells(grid, nx, ny, z - DEVPATH_BODY_CELLS, z))
            offer(from, nx, ny, z, DEVPATH_BRIDGE, COST_BRIDGE);
    }

    void expand(uint32_t k) {
        int x, y, z;
        cell(k, &x, &y, &z);
        for (const auto& s : SIDES) {
            const int nx = x + s[0], ny = y + s[1];
            // Edits are tried only where no plain move leads into the column, so open ground adds
            // no dear steps to the queue.
            if (!offer_move(k, x, y, z, nx, ny))
                offer_edits(k, z, nx, ny);
        }
        for (const auto& d : DIAGONALS) {
            const int nx = x + d[0], ny = y + d[1];
            // The body cuts the corner, so both columns beside it must be open at body height.
            // They need no ground, as nobody stops there.
            if (open_cells(grid, nx, y, z - DEVPATH_BODY_CELLS, z - 1) && open_cells(grid, x, ny, z - DEVPATH_BODY_CELLS, z - 1) &&
                devpath_standable(grid, nx, ny, z))
                offer(k, nx, ny, z, DEVPATH_WALK, COST_DIAGONAL);
        }
        if (query.build && editable(grid, z - 1) && open_cells(grid, x, y, z - DEVPATH_JUMP_ROOM, z - 1))
            offer(k, x, y, z - 1, DEVPATH_PILLAR, COST_PILLAR);
    }

    void trace(uint32_t k, std::vector<DevPathStep>* out) const {
        out->clear();
        for (;;) {
            int x, y, z;
            cell(k, &x, &y, &z);
            const Node& n = nodes.at(k);
            out->push_back({int16_t(x), int16_t(y), int16_t(z), n.move});
            // The start is its own parent, so it is the move that ends the walk back, not the
            // parent.
            if (n.move == DEVPATH_START)
                break;
            k = n.parent;
        }
        std::reverse(out->begin(), out->end());
    }

    DevPathResult run(std::vector<DevPathStep>* out) {
        int f[3];
        out->clear();
        if (!devpath_ground_under(grid, query.from[0], query.from[1], query.from[2], f))
            return DEVPATH_NONE;
        // On failure goal is left unwritten, so it is filled in here. Such a goal may hang in the
        // air; at_goal still accepts standing near it.
        if (!devpath_ground_under(grid, query.to[0], query.to[1], query.to[2], goal)) {
            goal[0] = int(std::floor(query.to[0]));
            goal[1] = int(std::floor(query.to[1]));
            goal[2] = int(std::floor(query.to[2] + FEET));
        }
        const uint32_t start = key(f[0], f[1], f[2]);
        nodes[start] = Node{0.0f, start, DEVPATH_START, false};
        open.push({0.0f, start});
        int looked = 0;
        while (!open.empty() && looked < query.max_nodes) {
            const uint32_t k = open.top().second;
            open.pop();
            Node& n = nodes[k];
            if (n.closed)
                continue;
            n.closed = true;
            // Counted after the stale check, so max_nodes limits distinct cells and not queue
            // entries.
            looked++;
            int x, y, z;
            cell(k, &x, &y, &z);
            if (at_goal(x, y, z)) {
                trace(k, out);
                return DEVPATH_FOUND;
            }
            // Nearness is measured across only, without height, and a tie keeps the cell found
            // earlier.
            if (across(x, y) < nearest_distance) {
                nearest_distance = across(x, y);
                nearest = k;
            }
            expand(k);
        }
        if (nearest == start)
            return DEVPATH_NONE;
        trace(nearest, out);
        // An empty queue means that all that can be reached was looked at. Even then out holds the
        // steps towards the nearest cell, so DEVPATH_NONE does not imply an empty path.
        return open.empty() ? DEVPATH_NONE : DEVPATH_PARTIAL;
    }
};

} // namespace

void devgrid_init(DevGrid* grid, int size_x, int size_y, int size_z) {
    grid->size_x = size_x;
    grid->size_y = size_y;
    grid->size_z = size_z;
    // Rounded up to whole words, all cells open: 10 * 10 * 10 cells take (1000 + 63) / 64 = 16
    // words. The size_t comes first so that the product is not worked out in int.
    grid->bits.assign((size_t(size_x) * size_y * size_z + 63) / 64, 0);
}

void devgrid_set(DevGrid* grid, int x, int y, int z, bool solid) {
    if (x < 0 || y < 0 || z < 0 || x >= grid->size_x || y >= grid->size_y || z >= grid->size_z)
        return;
    // z runs fastest, so a column's bits lie together. devgrid_solid has to use the same formula.
    const size_t i = (size_t(x) * grid->size_y + y) * grid->size_z + z;
    if (solid)
        grid->bits[i / 64] |= uint64_t(1) << (i % 64);
    else
        grid->bits[i / 64] &= ~(uint64_t(1) << (i % 64));
}

bool devgrid_solid(const DevGrid& grid, int x, int y, int z) {
    // Tested before the open sky, so a cell beyond the sides is solid even above the top layer.
    if (x < 0 || y < 0 || x >= grid.size_x || y >= grid.size_y || z >= grid.size_z)
        return true;
    if (z < 0)
        return false;
    const size_t i = (size_t(x) * grid.size_y + y) * grid.size_z + z;
    return (grid.bits[i / 64] >> (i % 64)) & 1;
}

bool devgrid_body_solid(const DevGrid& grid, int x, int y, int z) {
    return devgrid_solid(grid, x, y, z == grid.size_z - 1 ? z - 1 : z);
}

bool devpath_standable(const DevGrid& grid, int x, int y, int z) {
    return z >= 0 && z <= grid.size_z && devgrid_body_solid(grid, x, y, z) &&
           open_cells(grid, x, y, z - DEVPATH_BODY_CELLS, z - 1);
}

bool devpath_ground_under(const DevGrid& grid, float x, float y, float z, int out[3]) {
    // Put as a negated test so that NaN fails it too, before the casts to int, which are undefined
    // for such values.
    if (!(x >= 0.0f && y >= 0.0f && x < float(grid.size_x) && y < float(grid.size_y) && z > -64.0f && z < 128.0f))
        return false;
    // An eye at 59.75 has its feet at 62.0, and 59.75 + 2.3 = 62.05 gives level 62; with a bare
    // 2.25 a small rounding error could give 61.
    const int cx = int(x), cy = int(y), feet = int(std::floor(z + FEET));
    for (int d = 0; d <= GROUND_SEARCH; d++)
        for (int level : {feet + d, feet - d})
            if (devpath_standable(grid, cx, cy, level)) {
                out[0] = cx;
                out[1] = cy;
                out[2] = level;
                return true;
            }
    return false;
}

DevPathResult devpath_find(const DevGrid& grid, const DevPathQuery& query, std::vector<DevPathStep>* out) {
    Search s(grid, query);
    s.nodes.reserve(size_t(std::max(query.max_nodes, 0)));
    return s.run(out);
}

// ---- the worker ----

namespace {

enum ItemKind { ITEM_EDIT, ITEM_REQUEST, ITEM_STOP };

// An edit uses x, y, z and solid, a request uses asker, serial and query, and a stop needs only
// its kind.
struct Item {
    int kind;
    int asker, serial;
    int x, y, z;
    bool solid;
    DevPathQuery query;
};

} // namespace

struct DevPathWorker {
    DevGrid grid;
    Channel inbox{};
    Channel answers{}; // DevPathAnswer*, owned by whoever pops it
    std::atomic<int> pending{0};
    std::thread thread;

    // Everything waiting is taken at once: the edits go into the grid in order, and of each asker's
    // requests only the newest is searched, after them.
    bool handle_batch() {
        std::vector<Item> batch(1);
        channel_pop_wait(&inbox, &batch[0]);
        for (Item it; channel_try_pop(&inbox, &it);)
            batch.push_back(it);
        std::vector<Item> requests;
        bool stop = false;
        for (const Item& it : batch) {
            if (it.kind == ITEM_EDIT)
                devgrid_set(&grid, it.x, it.y, it.z, it.solid);
            else if (it.kind == ITEM_STOP)
                stop = true;
            else
                supersede(&requests, it);
        }
        // Edits, stops and superseded requests are done at this point; the requests kept are
        // counted down one by one. Three edits, two requests of one asker and one of another make
        // 6 items and 2 kept, so 4 come off here.
        pending -= int(batch.size() - requests.size());
        for (const Item& r : requests) {
            if (stop)
                pending--;
            else
                search(r);
        }
        return !stop;
    }

    static void supersede(std::vector<Item>* requests, const Item& it) {
        for (Item& r : *requests)
            if (r.asker == it.asker) {
                // The newer request takes the older one's place in line, and the older one never
                // gets an answer.
                r = it;
                return;
            }
        requests->push_back(it);
    }

    // The request is done before its answer is out: whoever has the answer finds nothing pending for it.
    void search(const Item& r) {
        auto* a = new DevPathAnswer{r.asker, r.serial, DEVPATH_NONE, {}};
        a->result = devpath_find(grid, r.query, &a->steps);
        pending--;
        channel_push(&answers, &a);
    }

    void push(const Item& it) {
        // Counted before the push: the worker could otherwise handle the item first and take
        // pending below zero.
        pending++;
        channel_push(&inbox, &it);
    }
};

DevPathWorker* devpath_worker_start(const DevGrid& grid) {
    constexpr int CAPACITY = 256;
    auto* w = new DevPathWorker;
    // The grid and both channels have to be ready before the thread starts, as it uses them at
    // once.
    w->grid = grid;
    channel_init(&w->inbox, int32_t(sizeof(Item)), CAPACITY);
    channel_init(&w->answers, int32_t(sizeof(DevPathAnswer*)), CAPACITY);
    w->thread = std::thread([w] {
        while (w->handle_batch()) {
        }
    });
    return w;
}

void devpath_worker_stop(DevPathWorker* w) {
    if (!w)
        return;
    Item stop{};
    stop.kind = ITEM_STOP;
    // The stop queues behind what was sent before it. Batches already taken are finished, but
    // requests in the stop's own batch are dropped unanswered.
    w->push(stop);
    w->thread.join();
    // After the join no more answers are added, so those nobody fetched are deleted here, before
    // their channel is freed.
    for (DevPathAnswer* a; channel_try_pop(&w->answers, &a);)
        delete a;
    channel_free(&w->inbox);
    channel_free(&w->answers);
    delete w;
}

void devpath_worker_edit(DevPathWorker* w, int x, int y, int z, bool solid) {
    Item it{};
    it.kind = ITEM_EDIT;
    it.x = x;
    it.y = y;
    it.z = z;
    it.solid = solid;
    w->push(it);
}

void devpath_worker_request(DevPathWorker* w, int asker, int serial, const DevPathQuery& query) {
    Item it{};
    it.kind = ITEM_REQUEST;
    it.asker = asker;
    it.serial = serial;
    it.query = query;
    w->push(it);
}

bool devpath_worker_answer(DevPathWorker* w, DevPathAnswer* out) {
    DevPathAnswer* a = nullptr;
    if (!channel_try_pop(&w->answers, &a))
        return false;
    *out = std::move(*a);
    // The steps have been moved out, and the emptied answer belongs to this call, which popped it.
    delete a;
    return true;
}

// This can read 0 a moment before the last answer can be fetched, since search lowers the count
// first.
int devpath_worker_pending(DevPathWorker* w) { return w->pending; }
