#pragma once
// The in-game screen (hud_ingame in ui/hud.h): the keys and the mouse while playing or watching, and
// the state they change that the heads-up display draws: the exit prompt, the team and weapon
// selection of the join flow, the team picked in it. Main thread only; this module is the only
// writer of the record.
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

// The clock stamped on the local player's button and item times; nullptr reads window_time.
extern double (*hud_ingame_clock)(void);
