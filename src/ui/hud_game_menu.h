#pragma once
// The game menu, a small window over the game while the in-game screen's exit prompt is open (Esc):
// Resume, Settings and Controls (which come back to it), Disconnect (or leave the map or the demo)
// and Quit, with the time played and what the keys Y and N do. Built with the UI kit in the in-game
// screen's 2-D pass.
#include "ui/ui.h"

// Opens or closes the menu (the in-game screen's exit prompt): the cursor is free while it shows, so
// that the player may click in it or leave the window, and nothing held reaches the player.
void hud_game_menu_show(int open);
// Builds the window for this frame when the menu is open; nothing otherwise.
void hud_game_menu(mu_Context* ctx, float now);
