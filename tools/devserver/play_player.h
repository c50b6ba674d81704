#pragma once
// A player as the development server's game sees him, and the ids players take: the record the game
// (play.h) keeps for each, which the building, the movement and the objectives read beside it.
#include <cstdint>
#include <string>

enum {
    DEVPLAY_PLAYERS = 256,
    DEVPLAY_CLIENT_IDS = 32, // clients take ids below this
    DEVPLAY_FIRST_BOT_ID = 32,
    DEVPLAY_MAX_BOTS = DEVPLAY_PLAYERS - DEVPLAY_FIRST_BOT_ID,
};

// A player as the server sees him. Positions and orientations are wire values (z down).
struct DevPlayer {
    bool present = false; // a client with its map, or a bot
    bool joined = false;  // created in the game (connected in the client's words)
    bool alive = false;
    bool bot = false;
    int team = 0;
    int weapon = 0;
    int tool = 2;
    uint8_t color[3] = {111, 111, 111}; // red, green, blue
    std::string name;
    float position[3] = {0, 0, 0};
    float orientation[3] = {1, 0, 0};
    uint8_t keys = 0;
    uint8_t buttons = 0;
    int kills = 0;
};
