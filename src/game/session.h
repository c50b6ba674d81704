#pragma once
// One game session: from a map start (a server's first map or its next) until the session ends (the
// server ends it, the player leaves for the browser). Whatever the game keeps for one session is
// started afresh by one reset, on a new map and at the end alike: the player records, the camera
// over the map, the local player's controller and block line, the warnings about refused records.
// Main thread only; this module is the only writer of its record.

struct GameSession {
    int map_starts; // maps started since the program began
    int in_game;    // a map has started and the session has not ended since
};

extern const GameSession& game_session;

// Registers the reset at every map start.
void session_init(void);
// The one reset of everything the game keeps for a session.
void session_reset(void);
// The session ended: everything of it is reset, and no game goes on.
void session_end(void);
