#pragma once
// What the server tells about players: their creation and the existing ones when joining (12, 9),
// leaving (20), positions and orientations (0, 1, 2), input keys and buttons (3, 4), tools, block
// colours and weapons (7, 8, 30), kills (16) and other players' reloads (28). Main thread only.
//
// What the records may hold after these events: team 0, 1 or TEAM_SPECTATOR, weapon 0..2, held item
// 0..3, positions and orientations finite. A value outside those from the wire takes the neutral
// path (a spectator, the rifle, the gun) or leaves the record as it was; an event for a player who
// is not connected changes nothing.
#include <cstdint>

enum {
    KILL_WEAPON = 0,
    KILL_HEADSHOT = 1,
    KILL_SPADE = 2,
    KILL_GRENADE = 3,
    KILL_FALL = 4,
    KILL_TEAM_CHANGE = 5,
    KILL_WEAPON_CHANGE = 6,
    KILL_TYPE_LAST = KILL_WEAPON_CHANGE, // kills of later types are ignored entirely
};

// Registers the player handlers.
void player_events_init(void);
