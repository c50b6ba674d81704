#pragma once
// What the network layer's hooks do in the game: resets of the players and the camera, the local
// player's report, the screen switch and the notice when the server ends the session or does not
// answer.
#include "net/network_hooks.h"

NetworkHooks app_network_hooks(void);
