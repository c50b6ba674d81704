#pragma once
// The development server's game put together: the world of play.h, and above it whoever moves its
// players without a client, wired into its hooks: the match (match.h) with --match, the scripted
// bots (bots.h) otherwise, and the object moves of the objects event (poses.h) in both. Server thread
// only, as the game.
#include "play.h"

#include <cstdint>
#include <vector>

struct DevMatch;
struct DevBots;

struct DevGame {
    DevPlay* play = nullptr;
    DevMatch* match = nullptr; // --match, or none
    DevBots* bots = nullptr;   // the scripted bots, without a match
};

// The game on the map given (VXL bytes), with its mode (0 CTF, 1 TC); packets go out through send.
DevGame* devgame_create(const DevPlayOptions& options, const std::vector<uint8_t>& vxl, int gamemode,
                        DevPlaySend send);
void devgame_destroy(DevGame* game);
