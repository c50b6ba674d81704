#pragma once
// The in-game screen (hud_ingame in ui/hud.h): the keys and the mouse while playing or watching. What
// they change that the heads-up display draws is ui/hud_ingame_state.
#include "ui/hud_ingame_state.h"

// Opens or closes the game menu over the game (the exit prompt): the cursor is free while it shows,
// and the keys and buttons do not reach the player.
void hud_ingame_set_menu(int open);

// The clock stamped on the local player's button and item times; nullptr reads window_time.
void hud_ingame_set_clock(double (*clock)(void));
