#pragma once
// The development server's building: a copy of the served map of its own, on which every block
// action and block line of a player is checked (inside the map, above the layers nobody may touch,
// within reach of where the server last saw him, no more blocks than he has, something there to
// destroy and room to build) before it is applied; a structure that no longer reaches the bottom
// layers then leaves the copy, as it falls on the clients. It also counts each player's blocks: 50 at
// a spawn or a restock, one less per block built, the cubes of a line, one back (up to 50) for a
// block the spade destroyed. Wire coordinates throughout: x, y across, z down from the top layer 0.
// Server thread only (under the game's lock).
#include <cstdint>
#include <vector>

#include "net/network_packets.h"

struct DevPlayer;

enum DevBuildResult {
    DEVBUILD_APPLIED = 0,
    DEVBUILD_OUTSIDE,  // a cell beyond the map
    DEVBUILD_LAYER,    // building or digging in the bottom layers
    DEVBUILD_REACH,    // farther from the player than he can reach
    DEVBUILD_BLOCKS,   // more blocks than he has
    DEVBUILD_OCCUPIED, // building into a solid cell, or in mid-air
    DEVBUILD_NOTHING,  // destroying air
    DEVBUILD_ACTION,   // an action players do not send (grenade destroy, unknown numbers)
    DEVBUILD_PLAYER,   // a player who is not alive in the game
};

enum {
    DEVBUILD_BLOCKS_FULL = 50,
    // The lowest wire layer a player may build in or dig: the two bottom layers (62, 63) stay.
    DEVBUILD_LOWEST_EDITABLE_Z = 61,
};
// How far from the position the server knows a player may edit, as a squared distance to the cell's
// centre: the client's reach of 5 blocks from the eyes, and what a second of running between two
// position reports adds.
constexpr float DEVBUILD_REACH_SQUARED = 12.0f * 12.0f;
// Bullets destroy blocks as far as they fly (horizontally).
constexpr float DEVBUILD_SHOT_REACH_SQUARED = 130.0f * 130.0f;

struct DevBuild;

// A copy of the map from VXL bytes (what the stream lacks stays solid, as the client decodes it); no
// bytes give the flat world of a floor alone.
DevBuild* devbuild_create(const std::vector<uint8_t>& vxl);
void devbuild_destroy(DevBuild* build);

// A player spawned or was restocked: his blocks are full again.
void devbuild_refill(DevBuild* build, int id);
int devbuild_blocks(const DevBuild* build, int id);

// Checks a block action of the player (id) and applies it when it passes.
DevBuildResult devbuild_action(DevBuild* build, int id, const DevPlayer& player, const PacketBlockAction& action);
DevBuildResult devbuild_line(DevBuild* build, int id, const DevPlayer& player, const PacketBlockLine& line);
const char* devbuild_result_text(DevBuildResult result);
// Actions and lines refused so far.
int devbuild_refused(const DevBuild* build);

bool devbuild_solid(const DevBuild* build, int x, int y, int z);
// The colour of a solid cell, red in the low byte (0 for air or outside).
uint32_t devbuild_color(const DevBuild* build, int x, int y, int z);
// The wire z of the topmost solid cell of a column (64 when the column is all air or outside).
int devbuild_column_top(const DevBuild* build, int x, int y);

// A grenade's explosion in the cell: the 3 x 3 x 3 blocks around it go, none of the bottom layers,
// and what hung on them falls.
void devbuild_grenade(DevBuild* build, int x, int y, int z);
// Called with every cell the copy changes (a block built, destroyed, fallen), in order: whoever keeps
// a copy of his own (the bots' path search) follows with it. Null: nobody.
using DevBuildListener = void (*)(void* context, int x, int y, int z, bool solid);
void devbuild_listen(DevBuild* build, DevBuildListener listener, void* context);

// For whatever replays many edits on one copy (the fuzz target): from now on every change is noted,
// and devbuild_undo puts the map back as it was here, every player's blocks full and no refusals.
void devbuild_keep_journal(DevBuild* build);
void devbuild_undo(DevBuild* build);

// The column ahead of a player along his view, where a bot builds and digs (bots.cpp); false when
// the view gives no horizontal direction, or the column is outside the map or his own.
bool devbuild_column_ahead(const DevPlayer& player, int* x, int* y);
