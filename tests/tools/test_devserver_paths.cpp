// The bots' path search on small hand-made maps: a flat walk, a stair, walls of one, two and three
// blocks (climbed, jumped, dug through or built over), a gap dropped into or bridged, and no way where
// there is none; its moves checked against the player physics itself (the jump's two blocks, the drop
// that does no harm); and the worker thread that searches while the server steps, kept in step with
// the map by the edits it hears.
#include "paths.h"
#include "rules.h"

#include "game/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int SIZE = 24, DEPTH = 32, GROUND = 20; // the hand-made maps: flat ground at layer 20
constexpr int Y = 12;                            // the row the ways run along
constexpr float STAND = 2.255f;                  // a standing body above the ground it stands on

DevGrid flat(int size = SIZE, int depth = DEPTH, int ground = GROUND) {
    DevGrid g;
    devgrid_init(&g, size, size, depth);
    for (int x = 0; x < size; x++)
        for (int y = 0; y < size; y++)
            for (int z = ground; z < depth; z++)
                devgrid_set(&g, x, y, z, true);
    return g;
}

// Solid (or open) cells across the whole width at column x, from layer top down to bottom.
void across_x(DevGrid* g, int x, int top, int bottom, bool solid = true) {
    for (int y = 0; y < g->size_y; y++)
        for (int z = top; z <= bottom; z++)
            devgrid_set(g, x, y, z, solid);
}

struct Way {
    DevPathResult result;
    std::vector<DevPathStep> steps;
    int count(uint8_t move) const {
        int n = 0;
        for (const DevPathStep& s : steps)
            n += s.move == move;
        return n;
    }
};

// From a body standing on column x0 of the row (on ground g0) to one on column x1 (ground g1), with
// no tools unless they are given.
DevPathQuery along_row(int x0, int g0, int x1, int g1) {
    DevPathQuery q;
    q.from[0] = x0 + 0.5f;
    q.from[1] = Y + 0.5f;
    q.from[2] = g0 - STAND;
    q.to[0] = x1 + 0.5f;
    q.to[1] = Y + 0.5f;
    q.to[2] = g1 - STAND;
    q.reach = 0.5f;
    q.dig = q.build = false;
    return q;
}

Way find(const DevGrid& g, int x0, int g0, int x1, int g1, bool dig = false, bool build = false, int max_nodes = 40000) {
    DevPathQuery q = along_row(x0, g0, x1, g1);
    q.dig = dig;
    q.build = build;
    q.max_nodes = max_nodes;
    Way w;
    w.result = devpath_find(g, q, &w.steps);
    return w;
}

// Every step of a way stands where a body can stand, or on what its edit makes, next to the one before.
void expect_connected(const Way& w) {
    for (size_t i = 1; i < w.steps.size(); i++) {
        const DevPathStep &a = w.steps[i - 1], &b = w.steps[i];
        EXPECT_LE(std::abs(a.x - b.x), 1) << i;
        EXPECT_LE(std::abs(a.y - b.y), 1) << i;
    }
}

} // namespace

TEST(DevPath, TheGroundUnderABody) {
    const DevGrid g = flat();
    int cell[3];
    ASSERT_TRUE(devpath_ground_under(g, 3.5f, 4.5f, GROUND - STAND, cell));
    EXPECT_EQ(cell[0], 3);
    EXPECT_EQ(cell[1], 4);
    EXPECT_EQ(cell[2], GROUND);
    ASSERT_TRUE(devpath_ground_under(g, 3.5f, 4.5f, GROUND - STAND - 3.0f, cell)) << "in the air, a few blocks up";
    EXPECT_EQ(cell[2], GROUND);
    EXPECT_FALSE(devpath_ground_under(g, -1.0f, 4.5f, GROUND - STAND, cell));
    EXPECT_FALSE(devpath_ground_under(g, std::nanf(""), 4.5f, GROUND - STAND, cell));
    EXPECT_TRUE(devpath_standable(g, 3, 4, GROUND));
    EXPECT_FALSE(devpath_standable(g, 3, 4, GROUND + 1)) << "inside the ground";
    EXPECT_FALSE(devpath_standable(g, 3, 4, GROUND - 1)) << "on air";
}

TEST(DevPath, AFlatWayIsWalked) {
    const Way w = find(flat(), 2, GROUND, 20, GROUND);
    ASSERT_EQ(w.result, DEVPATH_FOUND);
    EXPECT_EQ(w.steps.front().move, DEVPATH_START);
    EXPECT_EQ(w.steps.size(), 19u) << "one step a block";
    EXPECT_EQ(w.count(DEVPATH_WALK), 18);
    EXPECT_EQ(w.steps.back().x, 20);
    expect_connected(w);
}

TEST(DevPath, AStairIsClimbedAStepAtATime) {
    DevGrid g = flat();
    for (int step = 1; step <= 4; step++)
        for (int x = 6 + step; x < SIZE; x++)
            for (int y = 0; y < SIZE; y++)
                devgrid_set(&g, x, y, GROUND - step, true);
    const Way w = find(g, 2, GROUND, 18, GROUND - 4);
    ASSERT_EQ(w.result, DEVPATH_FOUND);
    EXPECT_EQ(w.count(DEVPATH_CLIMB), 4);
    EXPECT_EQ(w.count(DEVPATH_JUMP) + w.count(DEVPATH_DIG) + w.count(DEVPATH_PILLAR), 0);
    expect_connected(w);
}

TEST(DevPath, WallsAreClimbedJumpedDugThroughOrBuiltOver) {
    struct Case {
        const char* what;
        int height;
        bool dig, build;
        DevPathResult result;
        uint8_t over; // the move that gets over or through it
    } cases[] = {
        {"one block: climbed", 1, false, false, DEVPATH_FOUND, DEVPATH_CLIMB},
        {"two blocks: jumped", 2, false, false, DEVPATH_FOUND, DEVPATH_JUMP},
        {"three blocks: no way without the tools", 3, false, false, DEVPATH_NONE, DEVPATH_START},
        {"three blocks: dug through", 3, true, false, DEVPATH_FOUND, DEVPATH_DIG},
        {"three blocks: built over", 3, false, true, DEVPATH_FOUND, DEVPATH_PILLAR},
        {"a wall to the sky: dug through", DEPTH, true, true, DEVPATH_FOUND, DEVPATH_DIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevGrid g = flat();
        across_x(&g, 10, std::max(0, GROUND - c.height), GROUND - 1);
        const Way w = find(g, 4, GROUND, 16, GROUND, c.dig, c.build);
        ASSERT_EQ(w.result, c.result);
        if (c.result != DEVPATH_FOUND)
            continue;
        EXPECT_GE(w.count(c.over), 1);
        expect_connected(w);
    }
}

TEST(DevPath, GapsAreDroppedIntoOrBridged) {
    struct Case {
        const char* what;
        int depth, goal_x, goal_ground;
        bool build;
        DevPathResult result;
        uint8_t move;
    } cases[] = {
        {"into a pit", 4, 10, GROUND + 4, false, DEVPATH_FOUND, DEVPATH_DROP},
        {"deeper than a harmless fall: no way down", 10, 10, GROUND + 10, false, DEVPATH_NONE, DEVPATH_START},
        {"across a deep gap, bridged", 10, 16, GROUND, true, DEVPATH_FOUND, DEVPATH_BRIDGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevGrid g = flat();
        for (int x = 8; x <= 12; x++)
            across_x(&g, x, GROUND, GROUND + c.depth - 1, false);
        const Way w = find(g, 4, GROUND, c.goal_x, c.goal_ground, false, c.build);
        ASSERT_EQ(w.result, c.result);
        if (c.result == DEVPATH_FOUND) {
            EXPECT_GE(w.count(c.move), 1);
        }
    }
}

TEST(DevPath, NoWayWhereThereIsNone) {
    DevGrid g = flat();
    // An island ringed by a moat too deep to come out of, too wide to jump.
    for (int x = 6; x <= 18; x++)
        for (int y = 6; y <= 18; y++)
            if (x < 9 || x > 15 || y < 9 || y > 15)
                for (int z = GROUND; z < GROUND + 6; z++)
                    devgrid_set(&g, x, y, z, false);
    EXPECT_EQ(find(g, 2, GROUND, 12, GROUND).result, DEVPATH_NONE);
    EXPECT_EQ(find(g, 2, GROUND, 12, GROUND, false, true).result, DEVPATH_FOUND) << "unless it may build a bridge";
    // A goal inside the rock, a start in mid-air with nothing below.
    EXPECT_EQ(find(flat(), 2, GROUND, 12, GROUND + 9).result, DEVPATH_NONE);
    DevGrid hollow = flat();
    across_x(&hollow, 2, GROUND, DEPTH - 1, false);
    EXPECT_EQ(find(hollow, 2, GROUND - 10, 12, GROUND).result, DEVPATH_NONE);
    // A search cut short gives the way to where it got.
    const Way part = find(flat(), 2, GROUND, 22, GROUND, false, false, 5);
    EXPECT_EQ(part.result, DEVPATH_PARTIAL);
    EXPECT_GT(part.steps.size(), 1u);
}

// ---- the moves against the player physics ----

namespace {

bool grid_solid(const void* grid, int x, int y, int z) { return devgrid_solid(*static_cast<const DevGrid*>(grid), x, y, z); }

// A body walks along x into a wall of this height (a wide one: the top of a step), jumping once it is
// there; where it ends up.
float wire_z_after_walking_into(int height) {
    DevGrid g = flat(512, 64, 62);
    for (int x = 200; x < 300; x++)
        across_x(&g, x, 62 - height, 61);
    const PlayerMap map{grid_solid, &g};
    Player p{};
    player_reset(&p);
    p.alive = p.connected = 1;
    player_set_wire_position(&p, 198.5f, 100.5f, 62 - STAND);
    p.orientation = {1.0f, 0.0f, 0.0f};
    player_set_keys(&p, PLAYER_KEY_FORWARD, map);
    float t = 0.0f;
    for (int i = 0; i < 240; i++, t += 1.0f / 60.0f) {
        if (i == 30)
            p.jump_request = 1;
        player_physics_step(&p, 1.0f / 60.0f, t, map);
    }
    return player_wire_position(&p).z;
}

float landing_after_falling(float blocks, bool jump) {
    DevGrid g = flat(512, 64, 62);
    const PlayerMap map{grid_solid, &g};
    Player p{};
    player_reset(&p);
    p.alive = p.connected = 1;
    player_set_wire_position(&p, 100.5f, 100.5f, 62 - STAND - blocks);
    p.airborne = 1;
    p.jump_request = jump;
    for (int i = 0; i < 600; i++) {
        const PlayerStep s = player_physics_step(&p, 1.0f / 60.0f, 0.0f, map);
        if (s.landing != PLAYER_LANDING_NONE || (!p.airborne && i > 0))
            return s.fall_speed;
    }
    return -1.0f;
}

} // namespace

TEST(DevPath, TheMovesAreThePhysicsOwn) {
    // Two blocks are jumped onto (the body ends standing on the wall), three are not.
    EXPECT_NEAR(wire_z_after_walking_into(DEVPATH_JUMP_RISE), 62 - DEVPATH_JUMP_RISE - STAND, 0.05f);
    EXPECT_NEAR(wire_z_after_walking_into(DEVPATH_JUMP_RISE + 1), 62 - STAND, 0.05f) << "stopped at the wall's foot";
    // The longest drop does no harm, even jumped off; two blocks more hurts.
    EXPECT_LT(landing_after_falling(DEVPATH_SAFE_DROP, false), DEVRULES_HURT_SPEED);
    EXPECT_EQ(devrules_fall_damage(landing_after_falling(DEVPATH_SAFE_DROP, true)), 0);
    EXPECT_GT(devrules_fall_damage(landing_after_falling(DEVPATH_SAFE_DROP + 2, false)), 0);
}

// ---- the worker ----

namespace {

bool wait_answer(DevPathWorker* w, DevPathAnswer* out, int timeout_ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (devpath_worker_answer(w, out))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(DevPathThread, TheWorkerSearchesOnTheMapAsItsEditsLeaveIt) {
    DevPathWorker* w = devpath_worker_start(flat());
    devpath_worker_request(w, 7, 1, along_row(2, GROUND, 20, GROUND));
    DevPathAnswer a;
    ASSERT_TRUE(wait_answer(w, &a));
    EXPECT_EQ(a.asker, 7);
    EXPECT_EQ(a.serial, 1);
    EXPECT_EQ(a.result, DEVPATH_FOUND);
    EXPECT_EQ(a.steps.size(), 19u);
    // A wall of three across the row, then the same question: no way without the tools.
    for (int y = 0; y < SIZE; y++)
        for (int z = GROUND - 3; z < GROUND; z++)
            devpath_worker_edit(w, 10, y, z, true);
    devpath_worker_request(w, 7, 2, along_row(2, GROUND, 20, GROUND));
    ASSERT_TRUE(wait_answer(w, &a));
    EXPECT_EQ(a.serial, 2);
    EXPECT_EQ(a.result, DEVPATH_NONE);
    // A gap of one column in it, as high as a body, opens the way again.
    for (int z = GROUND - 3; z < GROUND; z++)
        devpath_worker_edit(w, 10, Y, z, false);
    devpath_worker_request(w, 7, 3, along_row(2, GROUND, 20, GROUND));
    ASSERT_TRUE(wait_answer(w, &a));
    EXPECT_EQ(a.result, DEVPATH_FOUND);
    devpath_worker_stop(w);
}

TEST(DevPathThread, OfTheRequestsOfOneAskerWaitingOnlyTheNewestIsSearched) {
    // A long search on a large open map keeps the worker busy while three more requests come.
    DevPathWorker* w = devpath_worker_start(flat(512, 64, 62));
    DevPathQuery busy;
    busy.from[0] = busy.from[1] = 10.5f;
    busy.from[2] = 62 - STAND;
    busy.to[0] = busy.to[1] = 500.5f;
    busy.to[2] = 30.0f; // in the air: never reached
    busy.max_nodes = 200000;
    devpath_worker_request(w, 1, 1, busy);
    DevPathQuery q;
    q.from[0] = q.from[1] = 10.5f;
    q.from[2] = q.to[2] = 62 - STAND;
    q.to[0] = q.to[1] = 20.5f;
    for (int serial = 1; serial <= 3; serial++)
        devpath_worker_request(w, 2, serial, q);
    std::vector<int> serials;
    DevPathAnswer a;
    while (serials.empty() || serials.back() != 3) {
        ASSERT_TRUE(wait_answer(w, &a));
        if (a.asker == 2)
            serials.push_back(a.serial);
    }
    EXPECT_LT(serials.size(), 3u) << "the older requests were dropped";
    EXPECT_EQ(devpath_worker_pending(w), 0);
    devpath_worker_stop(w);
}
