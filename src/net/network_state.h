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
// The record of team 0 (the first) or 1 (the second); nullptr for spectators and unknown teams.
const Team* network_state_team(int team);
// Red, green, blue, alpha in 0..1.
extern const float (&fog_color)[4];

// Registers the handlers of the world state and the fog colour.
void network_state_init(void);
// Back to the state before any server: no teams, capture the flag, the default fog.
void network_state_reset(void);
// Sets the fog colour (each in 0..1) as a packet would; for drawing tests and tools.
void network_state_set_fog(float red, float green, float blue, float alpha);

// The game mode's objects as the game's events change them (game/objectives.h). Teams are 0 (the
// first) and 1 (the second); positions are wire positions. Indices out of range are ignored.
// The team's intel lies at a position; it is no longer held.
void network_state_set_intel(int team, float x, float y, float z);
// The team's intel is carried by that player.
void network_state_set_intel_holder(int team, uint8_t player_id);
void network_state_set_base(int team, float x, float y, float z);
void network_state_set_scores(uint8_t team_1, uint8_t team_2);
// A territory below the territory count.
void network_state_set_territory(int index, float x, float y, float z, uint8_t team);
void network_state_set_territory_team(int index, uint8_t team);
void network_state_set_progress(const GameStateTCProgress& progress);
