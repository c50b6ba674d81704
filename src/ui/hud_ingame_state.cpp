/*
 * Keeps the in-game screen's single state object private here: the setters write it, and readers
 * elsewhere see each change at once through const references bound to it.
 */
#include "ui/hud_ingame_state.h"

namespace {

HudIngameState state;

} // namespace

const HudIngameState& hud_ingame_state = state;
const int& hud_selection = state.selection;

// An unknown value, say 7, is stored as HUD_SELECTION_NONE, so readers only meet the three menu
// values.
void hud_ingame_select(int selection) {
    state.selection = selection == HUD_SELECTION_TEAM || selection == HUD_SELECTION_WEAPON ? selection
                                                                                          : HUD_SELECTION_NONE;
}

void hud_ingame_set_prompt(int open) { state.exit_prompt = open ? 1 : 0; }

void hud_ingame_set_team(uint8_t team) { state.team = team; }

void hud_ingame_set_cursor(double x, double y) {
    state.cursor_x = x;
    state.cursor_y = y;
}
