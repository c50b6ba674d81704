#pragma once
// The world state the server sends: teams, game mode and its objects (gamestate), and the fog colour.
// The world state (15) ends the map transfer; the fog colour (27) changes the fog at any time. This
// module is their only writer; everything else reads them.
#include "net/network_packets.h"

#include <cstdint>

enum { GAMEMODE_CTF = 0, GAMEMODE_TC = 1 };

struct Team {
    char name[PACKET_TEAM_NAME_SIZE];
    uint8_t red, green, blue;
};

struct GameStateTCProgress {
    uint8_t territory, team;
    float rate, progress, update_time;
};

struct GameStateTC {
    uint8_t territory_count; // never more than PACKET_TERRITORY_MAX
    PacketTerritory territory[PACKET_TERRITORY_MAX];
    GameStateTCProgress progress;
};

struct GameState {
    Team team_1, team_2;
    uint8_t gamemode;
    PacketCTFState ctf; // positions stay in wire orientation
    GameStateTC tc;
};

extern const GameState& gamestate;
// Red, green, blue, alpha in 0..1.
extern const float (&fog_color)[4];

// Registers the handlers of the world state and the fog colour.
void network_state_init(void);
// Back to the state before any server: no teams, capture the flag, the default fog.
void network_state_reset(void);
// Sets the fog colour (each in 0..1) as a packet would; for drawing tests and tools.
void network_state_set_fog(float red, float green, float blue, float alpha);
