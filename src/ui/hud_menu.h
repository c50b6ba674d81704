#pragma once
// What the three menu screens share: their icons and the frame every menu is drawn in (the drifting
// background, the main column, the tab row).
#include "ui/hud.h"

enum { HUD_TAB_SERVERS, HUD_TAB_SETTINGS, HUD_TAB_CONTROLS };

// The menus are awake for this long after the last input, window event or screen change: drawn often,
// the background drifting. Then they rest, drawn seldom and standing still, until the next event.
constexpr double HUD_MENU_AWAKE_SECONDS = 2.0;
bool hud_menu_awake(void);

// Width of a text in the kit's current font.
int hud_text_width(mu_Context* ctx, const char* s);
// The icons every menu shares: the kit's tick and the two tree-node states.
const Texture* hud_menu_icon(int id, bool* square);
// The settings and controls screens opened from the game menu: their first tab reads "Game" and
// goes back to the game with its menu open, where it otherwise goes to the browser. Entering the
// browser ends it.
void hud_menu_set_from_game(bool from_game);
bool hud_menu_from_game(void);

// The menus' background, main column and tab row, with the totals text at the right of the tabs (in
// the alert colour when alert is set) and the Quit button at the end. False when the main window is
// not shown (then nothing else may be built); otherwise the caller adds its rows and ends the window
// with mu_end_window.
bool hud_menu_frame(mu_Context* ctx, int active_tab, const char* totals, bool alert = false);
// The colour of a totals text that is an alert.
constexpr mu_Color HUD_MENU_ALERT = {255, 64, 64, 255};
