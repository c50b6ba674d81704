#pragma once
// The in-game screen (hud_ingame in ui/hud.h): the keys and the mouse while playing or watching. What
// they change that the heads-up display draws is ui/hud_ingame_state.
#include "ui/hud_ingame_state.h"

// The clock stamped on the local player's button and item times; nullptr reads window_time.
void hud_ingame_set_clock(double (*clock)(void));
