#pragma once
// What the server tells about players: their creation and the existing ones when joining (12, 9),
// leaving (20), positions and orientations (0, 1, 2), input keys and buttons (3, 4), tools, block
// colours and weapons (7, 8, 30), kills (16) and other players' reloads (28). Main thread only.
//
// What the records may hold after these events: team 0, 1 or TEAM_SPECTATOR, weapon 0..2, held item
// 0..3, positions and orientations finite. The packets' ranges hold the values from the wire to
// those: one outside takes the neutral path (a spectator, the rifle, the gun) or the packet is
// refused, and so is an event for a player who is not connected (player_known).
#include <cstdint>

enum {
    KILL_WEAPON = 0,
    KILL_HEADSHOT = 1,
    KILL_SPADE = 2,
    KILL_GRENADE = 3,
    KILL_FALL = 4,
    KILL_TEAM_CHANGE = 5,
    KILL_WEAPON_CHANGE = 6, // the last: kills of later types are refused (PACKET_RANGE_KILL_TYPE)
};

// Registers the player handlers.
void player_events_init(void);
