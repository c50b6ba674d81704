#pragma once
// What the in-game screen's keys and mouse (ui/hud_ingame) change and the heads-up display
// (ui/hud_ingame_draw) shows: the exit prompt, the team and weapon selection of the join flow, the
// team picked in it, and where mouse look last saw the cursor. Main thread only; the screen's input
// is the only writer, through these functions.
#include <cstdint>

// The selection menus (hud_selection).
enum {
    HUD_SELECTION_NONE = 0,
    HUD_SELECTION_TEAM = 1,
    HUD_SELECTION_WEAPON = 2,
};

struct HudIngameState {
    int exit_prompt;   // "leave the game?" is asked; the mouse does not turn the camera meanwhile
    int selection;     // HUD_SELECTION_*: the menu shown
    uint8_t team;      // picked in the team selection while not logged in, for the weapon selection
    // The cursor where it was last seen (window pixels); mouse look measures from here.
    double cursor_x, cursor_y;
};

extern const HudIngameState& hud_ingame_state;
// The selection menu shown, as the rest of the game names it.
extern const int& hud_selection;

// Shows a selection menu (HUD_SELECTION_*); the team selection once a map has loaded.
void hud_ingame_select(int selection);
// Asks "leave the game?" (1) or stops asking (0).
void hud_ingame_set_prompt(int open);
// The team picked in the team selection, for the weapon selection that follows.
void hud_ingame_set_team(uint8_t team);
// Where the cursor was seen last.
void hud_ingame_set_cursor(double x, double y);
