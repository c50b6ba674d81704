#pragma once
// The game mode's objects as the server moves them: intels and bases of capture the flag, the
// territories of territorial control (11, 21 to 25). The records live in gamestate (network_state),
// which this module changes through its setters; the messages and sounds of a pickup, drop or
// capture go out from here. Main thread only.

// Objects of PacketMoveObject in capture the flag.
enum {
    OBJECT_TEAM_1_INTEL = 0,
    OBJECT_TEAM_2_INTEL = 1,
    OBJECT_TEAM_1_BASE = 2,
    OBJECT_TEAM_2_BASE = 3,
};

// Registers the handlers of the game-mode events.
void objectives_init(void);

// The sector of a wire position as the map's grid names it ("A1" .. "H8"): a letter for every 64
// blocks of x, a digit for every 64 of y. Positions off the map name the nearest sector.
void objectives_sector(float x, float y, char out[3]);
