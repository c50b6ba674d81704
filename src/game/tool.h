#pragma once
// The local player's tools: switching between spade, block, gun and grenade (by key, by the last
// tool, by the wheel, and away from a tool that ran empty), building single blocks while the primary
// button is held, dragging lines of blocks with the secondary button, and the spade of every player,
// which hits, digs and picks blocks up. The server is told of every edit (block action, block line);
// the map itself changes only when the server echoes them. Main thread only; this module is the only
// writer of its record.
#include <cstdint>

#include "game/player.h"
#include "game/world_events.h"

// Seconds after a placement, a line or a throw before the block tool acts again, and after a switch
// before a fresh item may be used.
constexpr float TOOL_PAUSE = PLAYER_ITEM_PAUSE;
// Building and block lines reach cells whose squared distance from the camera is below this.
constexpr float TOOL_BUILD_REACH_SQUARED = 25.0f;
constexpr float TOOL_SPADE_RANGE = 4.0f;
// Blocks below this height are never built on or dug: the bottom layers (y 0 and 1) stay.
constexpr int TOOL_LOWEST_EDITABLE = 2;
constexpr int TOOL_BLOCKS_MAX = 50;
// What one spade hit does to a block; at MAP_DAMAGE_MAX it is gone.
constexpr int TOOL_SPADE_DAMAGE = 50;
// Seconds between spade hits (primary) and digs (secondary).
constexpr float TOOL_SPADE_HIT_INTERVAL = 0.2f;
constexpr float TOOL_SPADE_DIG_INTERVAL = 1.0f;

// Hit type of PacketHit for the spade.
constexpr uint8_t TOOL_HIT_SPADE = 4;

struct ToolState {
    int block_line_active;   // a line is being dragged with the secondary button
    int block_line_start[3]; // its first cell, game coordinates
};

extern const ToolState& tool_state;

// The clock the tools stamp and compare their times with; nullptr reads window_time.
void tool_set_clock(double (*clock)(void));
float tool_now(void);

// The local player's item comes up anew over the next half second (every switch, a colour sample):
// it cannot be used meanwhile.
void tool_raise_item(void);

// Takes tool t (TOOL_*) unless it is held already: the one held becomes the previous tool, the new
// one rises, and the switch sounds.
void tool_select(int tool);
// Swaps the held and the previous tool, silently; the item rises.
void tool_last(void);
// The wheel: direction < 0 steps forward (spade, block, gun, grenade), > 0 back, skipping tools with
// nothing left; the item rises even when the tool stays the same.
void tool_cycle(int direction);
// Away from an empty grenade to the gun, from an empty gun to the block, from no blocks to the spade,
// in that order within one call. The controller runs it every step in first person.
void tool_check_empty(void);

// Each fixed step in first person, after the gun (game/controller): building while the primary
// button is held with the block tool, paced by the steps' game time now.
void tool_update(float now);

// The block tool's halves of the secondary button: a press starts a line at the cell that would be
// built (and first cancels any line under way), a release ends it and sends it when the blocks last.
void tool_block_line_press(void);
void tool_block_line_release(void);
// Cancels a line under way (a press with another tool, a switch).
void tool_block_line_cancel(void);

// The spade of one connected player, local or remote, each fixed step at the game time now: woosh,
// hits on blocks and players, digging. Only the local player's hits damage blocks and reach the
// server.
void spade_update(Player* player, int id, float now);

// Whether a game cell may be built by the local player from the camera at (cx, cy, cz): above the
// bottom layers, within reach, and not the camera's own cell or the one below it.
bool tool_build_cell_ok(int x, int y, int z, float cx, float cy, float cz);
// Whether a cell is within the block tool's reach of the camera (squared distance below 25).
bool tool_within_reach(int x, int y, int z, float cx, float cy, float cz);
// Cells on the line between two game cells, both included, as the server counts them (at most
// MAP_CUBE_LINE_MAX).
int tool_line_count(const int start[3], const int end[3]);

// Forgets any line: a new local player, a new session.
void tool_reset(void);
// Registers the handler after which the tools start afresh: the local player's creation.
void tool_init(void);
