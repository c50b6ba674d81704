/*
 * Turns a snapshot of the settings, window and menus into the shortest time a frame may last, with
 * the game's pace and the menus' pace worked out separately and then combined.
 */
#include "app/pace.h"

#include "base/config.h"
#include "platform/window.h"
#include "ui/hud.h"
#include "ui/hud_menu.h"

#include <algorithm>

namespace {

double game_budget(int vsync, int refresh_rate) {
    if (vsync > 1)
        return 1.0 / vsync;
    if (vsync == 1)
        return 1.0 / (refresh_rate > 0 ? refresh_rate : PACE_DEFAULT_REFRESH_RATE);
    return 0.0;
}

double menu_budget(const PaceState& state) {
    if (state.since_input < PACE_INPUT_SECONDS)
        return 1.0 / PACE_MENU_INPUT_FPS;
    return 1.0 / (state.menus_awake ? PACE_MENU_AWAKE_FPS : PACE_MENU_RESTING_FPS);
}

PaceState current_state(bool world) {
    return PaceState{world, settings.vsync, window_refresh_rate(), window_time() - window_input_time(),
                     hud_menu_awake()};
}

} // namespace

double pace_budget(const PaceState& state) {
    const double game = game_budget(state.vsync, state.refresh_rate);
    // The longer time wins: with vsync 30, menus receiving input stay at 1/30 s instead of 1/60 s.
    return state.world ? game : std::max(game, menu_budget(state));
}

// Without an active screen the pace is a game's.
double pace_frame_budget(void) { return pace_budget(current_state(!hud_active || hud_active->render_world)); }

double pace_game_budget(void) { return pace_budget(current_state(true)); }
