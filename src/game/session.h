#pragma once
// One game session: from a map start (a server's first map or its next) until the session ends (the
// server ends it, the player leaves for the browser). Whatever the game keeps for one session is
// started afresh by one reset, on a new map and at the end alike: the player records, the camera
// over the map, the local player's controller and block line, the warnings about refused records.
// Main thread only; this module is the only writer of its record.
#include <cstdint>

struct GameSession {
    int map_starts; // maps started since the program began
    int in_game;    // a map has started and the session has not ended since
};

extern const GameSession& game_session;

// Registers the reset at every map start.
void session_init(void);
// The one reset of everything the game keeps for a session.
void session_reset(void);
// The session ended: everything of it is reset (the players muted in it too), and no game goes on.
void session_end(void);

// Who the local player is in this session, once its map is there:
// the one the server's world state names, with the grey block colour until he picks one, a full
// inventory, and the overview until he joins;
void session_join(uint8_t player_id);
// a demo's viewer, a spectator of his own with this id;
void session_watch(uint8_t viewer_id);
// without a server (a map file opened), player 0 of the first team above the map's centre, as on
// a server's spawn, in first person.
void session_play_offline(void);
