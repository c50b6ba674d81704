/*
 * Works out which cells to outline for the player the view belongs to, then draws them as wire
 * cubes over the finished world. Each render call builds a fresh plan on the stack: pick the
 * player, check the tool, cast a ray for the build cell, expand it to a line during a drag, and
 * colour by block count. Planning makes no GL calls itself, so only the render step touches GL
 * state, and it puts depth testing and writing back on at the end.
 */
#include "render/block_cursor.h"

#include <GL/glew.h>

#include "base/matrix.h"
#include "game/box.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/tool.h"

namespace {

constexpr int WIRE_TOP = 63;
constexpr int EDGE_VERTICES = 24; // 12 edges of a unit cube

// The player whose cursor is shown: the local player in first person, the followed one while a
// spectator or the body view follows somebody; nobody otherwise.
const Player* watched_player(int* id) {
    if (camera.mode == CAMERA_FIRST_PERSON) {
        *id = local_player_id;
        return &players[local_player_id];
    }
    if ((camera.mode == CAMERA_SPECTATOR || camera.mode == CAMERA_BODY_VIEW) && camera.follow) {
        *id = camera.follow_id;
        // The mask keeps the index within 0 to 255, while id passes on the unmasked value.
        return &players[camera.follow_id & 0xFF];
    }
    return nullptr;
}

// Another player's ray starts at the camera but follows that player's smoothed orientation, not
// the camera's own direction.
const BlockHit* build_cell(const Player* p, int id) {
    if (id == local_player_id)
        return camera_raycast(RAYCAST_BUILD);
    const PlayerVec3& o = p->orientation_smooth;
    return block_raycast(RAYCAST_BUILD, camera.x, camera.y, camera.z, o.x, o.y, o.z);
}

// The local player's block tool shows its cursor once it is up and can build: not through the
// switch window and the pause after it.
bool tool_up(const Player* p, int id) {
    return id != local_player_id || tool_now() - p->item_lowered_time >= player_item_raise_seconds(p);
}

bool dragging_line(const Player* p, int id) {
    return id == local_player_id && tool_state.block_line_active && (p->buttons & PLAYER_BUTTON_SECONDARY) &&
           p->held_item == TOOL_BLOCK;
}

void fill_line(BlockCursorPlan* out, const BlockHit* end) {
    const int* s = tool_state.block_line_start;
    MapCube cubes[MAP_CUBE_LINE_MAX];
    // The line is traced in map coordinates, where the height is the third axis and counts
    // downwards from 63: game y 60 goes in as 3 and comes back as 63 - 3 = 60.
    const int n = map_cube_line(s[0], s[2], WIRE_TOP - s[1], end->x, end->z, WIRE_TOP - end->y, cubes);
    out->count = n;
    for (int i = 0; i < n; i++)
        out->cubes[i] = {cubes[i].x, WIRE_TOP - cubes[i].z, cubes[i].y, false};
}

// The 12 edges of the unit cube at (x, y, z), as pairs of corners.
void cube_edges(short* v, int x, int y, int z) {
    static const short corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                        {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges)
        for (int end : e)
            for (int axis = 0; axis < 3; axis++)
                *v++ = static_cast<short>(corners[end][axis] + (axis == 0 ? x : axis == 1 ? y : z));
}

} // namespace

void block_cursor_split(BlockCursorPlan* plan, int limit) {
    // With limit 2 and five cubes, numbers 3, 4 and 5 turn red; limit 0 turns the whole line red.
    for (int i = 0; i < plan->count; i++)
        plan->cubes[i].red = i + 1 > limit;
}

bool block_cursor_plan(BlockCursorPlan* out) {
    // Cleared before any early return, so a false result leaves an empty plan.
    out->count = 0;
    int id = 0;
    const Player* p = watched_player(&id);
    if (!p || !p->alive || p->held_item != TOOL_BLOCK || (p->keys & PLAYER_KEY_SPRINT) || !tool_up(p, id))
        return false;
    const BlockHit* hit = build_cell(p, id);
    if (!hit || hit->y < TOOL_LOWEST_EDITABLE || !tool_within_reach(hit->x, hit->y, hit->z, camera.x, camera.y, camera.z))
        return false;
    if (dragging_line(p, id)) {
        fill_line(out, hit);
    } else {
        out->count = 1;
        out->cubes[0] = {hit->x, hit->y, hit->z, false};
    }
    block_cursor_split(out, id == local_player_id ? local_blocks : BLOCK_CURSOR_OTHERS_LIMIT);
    return out->count > 0;
}

void block_cursor_render(void) {
    BlockCursorPlan plan;
    if (!block_cursor_plan(&plan))
        return;
    matrix_send_modelview();
    glLineWidth(1.0f);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    short vertices[EDGE_VERTICES * 3];
    // GL reads this array at each draw call, so refilling it per cube is enough.
    glVertexPointer(3, GL_SHORT, 0, vertices);
    // Without depth testing the later cube wins on shared edges; going backwards lets white cells
    // near the line's start cover their red neighbours.
    for (int i = plan.count - 1; i >= 0; i--) {
        const BlockCursorCube& c = plan.cubes[i];
        if (c.red)
            glColor3f(1.0f, 0.0f, 0.0f);
        else
            glColor3f(1.0f, 1.0f, 1.0f);
        cube_edges(vertices, c.x, c.y, c.z);
        glDrawArrays(GL_LINES, 0, EDGE_VERTICES);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}
