#include "game/tool.h"

#include <algorithm>

#include "audio/sound.h"
#include "base/log.h"
#include "game/box.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/impact.h"
#include "game/inventory.h"
#include "net/network.h"
#include "platform/window.h"
#include "world/map.h"


namespace {

double (*tool_clock)(void) = nullptr;

// Wire blocks are (x, z, WIRE_TOP - y) of game blocks.
constexpr int WIRE_TOP = 63;
constexpr float CELL_CENTRE = 0.5f;

ToolState state = {};

Player& local_player(void) { return players[local_player_id]; }

bool has_ammunition(void) { return local_ammo + local_ammo_reserved > 0; }

// Every switch: the new item comes up over the next half second and cannot be used meanwhile.
void raise_item(Player* p) {
    const float now = tool_now();
    p->item_lowered_time = now;
    p->item_raise_time = now;
    p->item_raising = 1;
}

void play_switch(void) {
    const SoundChannel* channel = sound_create(nullptr, 1, &sound_switch, 0.0f, 0.0f, 0.0f);
    sound_follow(channel, local_player_id);
}

// The spade's sounds sit in the world; their names go to the trace log.
void play_at(const Sound* sound, const char* name, float x, float y, float z) {
    log_trace("Spade sound %s at %.2f,%.2f,%.2f", name, x, y, z);
    sound_create(nullptr, 0, sound, x, y, z);
}

void send_block_action(int action, int x, int y, int z) {
    network_send_record(PacketBlockAction{local_player_id, static_cast<uint8_t>(action), x, z, WIRE_TOP - y});
}

// The wheel's next tool forward (spade, block, gun, grenade), past the empty ones.
int next_tool(int tool) {
    switch (tool) {
    case TOOL_SPADE:
        if (local_blocks > 0)
            return TOOL_BLOCK;
        [[fallthrough]];
    case TOOL_BLOCK:
        if (has_ammunition())
            return TOOL_GUN;
        [[fallthrough]];
    case TOOL_GUN:
        if (local_grenades > 0)
            return TOOL_GRENADE;
        return TOOL_SPADE;
    default: return TOOL_SPADE;
    }
}

// And back. Landing on an empty gun or block is left to tool_check_empty.
int previous_tool(int tool) {
    switch (tool) {
    case TOOL_SPADE: return local_grenades > 0 ? TOOL_GRENADE : TOOL_GUN;
    case TOOL_BLOCK: return TOOL_SPADE;
    case TOOL_GUN: return local_blocks > 0 ? TOOL_BLOCK : TOOL_SPADE;
    case TOOL_GRENADE: return has_ammunition() ? TOOL_GUN : TOOL_BLOCK;
    default: return TOOL_SPADE;
    }
}

// The cell the block tool points at, when the camera's ray finds one in front of a solid block.
bool build_target(int cell[3]) {
    const BlockHit* hit = camera_raycast(RAYCAST_BUILD);
    if (!hit)
        return false;
    cell[0] = hit->x;
    cell[1] = hit->y;
    cell[2] = hit->z;
    return true;
}

bool line_cell_ok(const int cell[3]) {
    return cell[1] >= TOOL_LOWEST_EDITABLE &&
           tool_within_reach(cell[0], cell[1], cell[2], camera.x, camera.y, camera.z);
}

// The spade's hits can only come from someone standing in the world holding it.
bool spade_ready(const Player* p, float now) {
    return p->alive && p->held_item == TOOL_SPADE && (p->buttons & (PLAYER_BUTTON_PRIMARY | PLAYER_BUTTON_SECONDARY)) &&
           now - p->tool_use_time >= TOOL_PAUSE;
}

bool bottom_block(const HitResult& hit) { return hit.type == HIT_BLOCK && static_cast<int>(hit.y) == 0; }

void play_at_block(const Sound* sound, const char* name, const HitResult& hit) {
    play_at(sound, name, hit.x + CELL_CENTRE, hit.y + CELL_CENTRE, hit.z + CELL_CENTRE);
}

void play_at_player(const Sound* sound, const char* name, const Player* p) {
    play_at(sound, name, p->position.x, p->position.y, p->position.z);
}

// A swing with the primary button: the block is hit (and, by the local player, damaged until it
// goes), or a player is, or the air.
void spade_hit(Player* p, int id, float now) {
    HitResult hit;
    camera_hit_from_player(&hit, id, TOOL_SPADE_RANGE);
    const bool local = id == local_player_id;
    if (hit.type == HIT_NONE || bottom_block(hit)) {
        play_at_player(&sound_woosh, "woosh", p);
    } else if (hit.type == HIT_BLOCK) {
        play_at_block(&sound_hitground, "hitground", hit);
        const int x = static_cast<int>(hit.x), y = static_cast<int>(hit.y), z = static_cast<int>(hit.z);
        if (local && map_damage(x, y, z, TOOL_SPADE_DAMAGE, now) >= MAP_DAMAGE_MAX && y >= TOOL_LOWEST_EDITABLE) {
            send_block_action(BLOCK_DESTROY, x, y, z);
            inventory_set_blocks(std::min(local_blocks, TOOL_BLOCKS_MAX - 1) + 1);
        } else {
            impact_block_debris(&hit);
        }
    } else {
        play_at_player(&sound_whack, "whack", p);
        impact_blood(hit.player, hit.part);
        if (local)
            network_send_record(PacketHit{hit.player, TOOL_HIT_SPADE});
    }
    p->spade_action = SPADE_HIT;
    p->spade_swinging = 1;
    p->spade_time = now;
}

// The secondary button raises the spade and brings it down a second later; each blow digs out the
// block pointed at together with the ones above and below it (the server's part).
void spade_dig(Player* p, int id, float now) {
    if (p->spade_swinging) {
        HitResult hit;
        camera_hit_from_player(&hit, id, TOOL_SPADE_RANGE);
        if (hit.type == HIT_BLOCK && static_cast<int>(hit.y) >= TOOL_LOWEST_EDITABLE) {
            play_at_block(&sound_hitground, "hitground", hit);
            if (id == local_player_id)
                send_block_action(BLOCK_SPADE_DESTROY, static_cast<int>(hit.x), static_cast<int>(hit.y),
                                  static_cast<int>(hit.z));
        } else {
            play_at_player(&sound_woosh, "woosh", p);
        }
    }
    p->spade_action = SPADE_DIG;
    p->spade_swinging = 1;
    p->spade_time = now;
}

} // namespace

void tool_set_clock(double (*clock)(void)) { tool_clock = clock; }

const ToolState& tool_state = state;

float tool_now(void) { return static_cast<float>(tool_clock ? tool_clock() : window_time()); }

void tool_raise_item(void) { raise_item(&local_player()); }

void tool_select(int tool) {
    Player& p = local_player();
    if (p.held_item == tool)
        return;
    inventory_set_previous_tool(p.held_item);
    p.held_item = static_cast<uint8_t>(tool);
    raise_item(&p);
    play_switch();
}

void tool_last(void) {
    Player& p = local_player();
    const int held = p.held_item;
    p.held_item = static_cast<uint8_t>(local_inventory.previous_tool);
    inventory_set_previous_tool(held);
    raise_item(&p);
}

void tool_cycle(int direction) {
    if (direction == 0)
        return;
    Player& p = local_player();
    if (!p.item_raising)
        inventory_set_previous_tool(p.held_item);
    p.held_item = static_cast<uint8_t>(direction < 0 ? next_tool(p.held_item) : previous_tool(p.held_item));
    raise_item(&p);
    play_switch();
}

void tool_check_empty(void) {
    Player& p = local_player();
    const int before = p.held_item;
    if (p.held_item == TOOL_GRENADE && local_grenades <= 0) {
        p.held_item = TOOL_GUN;
        inventory_set_previous_tool(TOOL_GRENADE);
    }
    if (p.held_item == TOOL_GUN && !has_ammunition()) {
        p.held_item = TOOL_BLOCK;
        inventory_set_previous_tool(TOOL_GUN);
    }
    if (p.held_item == TOOL_BLOCK && local_blocks <= 0) {
        p.held_item = TOOL_SPADE;
        inventory_set_previous_tool(TOOL_BLOCK);
    }
    if (p.held_item != before)
        raise_item(&p);
}

bool tool_within_reach(int x, int y, int z, float cx, float cy, float cz) {
    const float dx = cx - static_cast<float>(x), dy = cy - static_cast<float>(y), dz = cz - static_cast<float>(z);
    return dx * dx + dy * dy + dz * dz < TOOL_BUILD_REACH_SQUARED;
}

bool tool_build_cell_ok(int x, int y, int z, float cx, float cy, float cz) {
    if (y < TOOL_LOWEST_EDITABLE || !tool_within_reach(x, y, z, cx, cy, cz))
        return false;
    // Never into the camera's own cell or the one below it, where the builder stands.
    const int ex = effects_cell_trunc(cx), ey = effects_cell_trunc(cy), ez = effects_cell_trunc(cz);
    return !(ex == x && ez == z && (ey == y || ey == y + 1));
}

int tool_line_count(const int start[3], const int end[3]) {
    return map_cube_line(start[0], start[2], WIRE_TOP - start[1], end[0], end[2], WIRE_TOP - end[1], nullptr);
}

void tool_update(float now) {
    Player& p = local_player();
    if (p.held_item != TOOL_BLOCK || !(p.buttons & PLAYER_BUTTON_PRIMARY) || now - p.tool_use_time < TOOL_PAUSE ||
        local_blocks <= 0)
        return;
    int cell[3];
    if (!build_target(cell) || !tool_build_cell_ok(cell[0], cell[1], cell[2], camera.x, camera.y, camera.z))
        return;
    p.tool_use_time = now;
    inventory_set_blocks(std::max(0, local_blocks - 1));
    send_block_action(BLOCK_BUILD, cell[0], cell[1], cell[2]);
}

void tool_block_line_cancel(void) { state.block_line_active = 0; }

void tool_block_line_press(void) {
    tool_block_line_cancel();
    const Player& p = local_player();
    // Lines are drawn from the player's own eyes: not from a spectator's or a dead man's view.
    if (camera.mode != CAMERA_FIRST_PERSON || !p.alive || p.held_item != TOOL_BLOCK ||
        tool_now() - p.tool_use_time < TOOL_PAUSE)
        return;
    int cell[3];
    if (!build_target(cell) || !line_cell_ok(cell))
        return;
    state.block_line_active = 1;
    std::copy(cell, cell + 3, state.block_line_start);
}

void tool_block_line_release(void) {
    Player& p = local_player();
    if (!state.block_line_active || p.held_item != TOOL_BLOCK)
        return;
    state.block_line_active = 0;
    if (camera.mode != CAMERA_FIRST_PERSON || !p.alive)
        return;
    int cell[3];
    if (!build_target(cell) || !line_cell_ok(cell))
        return;
    const int n = tool_line_count(state.block_line_start, cell);
    if (n <= local_blocks) {
        const int* s = state.block_line_start;
        network_send_record(PacketBlockLine{local_player_id, s[0], s[2], WIRE_TOP - s[1], cell[0], cell[2],
                                            WIRE_TOP - cell[1]});
        inventory_set_blocks(local_blocks - n);
    }
    // Too long a line is not sent, but it costs the pause all the same.
    p.tool_use_time = tool_now();
}

void spade_update(Player* p, int id, float now) {
    if (!(p->buttons & (PLAYER_BUTTON_PRIMARY | PLAYER_BUTTON_SECONDARY))) {
        p->spade_swinging = 0;
        if (p->spade_action == SPADE_HIT)
            p->spade_action = SPADE_NONE;
        else if (p->spade_action == SPADE_DIG)
            p->spade_time = 0.0f;
    }
    if (!spade_ready(p, now))
        return;
    if ((p->buttons & PLAYER_BUTTON_PRIMARY) && now - p->spade_time > TOOL_SPADE_HIT_INTERVAL)
        spade_hit(p, id, now);
    if ((p->buttons & PLAYER_BUTTON_SECONDARY) && now - p->spade_time > TOOL_SPADE_DIG_INTERVAL)
        spade_dig(p, id, now);
}

void tool_reset(void) { state = ToolState{}; }

namespace {

void tool_on_create_player(const PacketCreatePlayer* d) {
    if (d->player_id == local_player_id)
        tool_reset();
}

} // namespace

void tool_init(void) {
    tool_reset();
    network_on(tool_on_create_player);
}
