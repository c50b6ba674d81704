#pragma once
// The development server's bots: players without a client that follow a script of steps (join, walk
// a square, jump, crouch, change tool and colour, chat, fire, die, leave, wait). Their movement is
// the server's own arithmetic without collision: walking accelerates and is slowed by ground
// friction as the client's prediction does it, a jump rises and falls with its gravity, and a bot
// stands on the column under it. Server thread only.
#include "play.h"

struct DevBots;

// The bots of DevPlayOptions::bots take their ids among the game's players, teams in turn; their
// script (bots_script.h) is the options' own.
DevBots* devbots_create(DevPlay* play);
void devbots_destroy(DevBots* bots);
// The first client has its map: the scripts start DevPlayOptions::bot_start_ms later.
void devbots_start(DevBots* bots, double now);
// Runs the scripts and the movement up to now (seconds since the server started).
void devbots_tick(DevBots* bots, double now);
