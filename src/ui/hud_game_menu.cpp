#include "ui/hud_game_menu.h"

#include "ui/hud.h"
#include "ui/hud_ingame_state.h"
#include "ui/hud_ingame_parts.h"
#include "ui/hud_menu.h"

#include "base/config.h"
#include "game/controller.h"
#include "net/demo_play.h"
#include "net/network.h"
#include "platform/window.h"

#include <cstdio>

namespace {

constexpr const char* TITLE = "Game";
constexpr float MENU_WIDTH = 260.0f; // units of s
constexpr int BUTTONS = 5, TEXT_ROWS = 2;

void resume() { hud_game_menu_show(0); }

// The menus' screens come back to the game and its menu.
void open_from_game(Hud* screen) {
    hud_change(screen);
    hud_menu_set_from_game(true);
}

void leave() { hud_change(&hud_serverlist); }

const char* leave_label() {
    if (demo_playback().active)
        return "Stop the demo";
    return network_connected ? "Disconnect" : "Leave the map";
}

// Centred in the window, as high as its rows need.
mu_Rect menu_rect(mu_Context* ctx) {
    const mu_Style* style = ctx->style;
    const int w = hud_frame_width(), h = hud_frame_height();
    const int row = style->size.y + 2 * style->padding + style->spacing; // the kit's default row
    const int height = style->title_height + (BUTTONS + TEXT_ROWS) * row + 2 * style->padding;
    const int width = static_cast<int>(MENU_WIDTH * static_cast<float>(h) / 600.0f);
    return mu_rect((w - width) / 2, (h - height) / 2, width, height);
}

void buttons(mu_Context* ctx) {
    const struct {
        const char* label;
        void (*act)(void);
    } rows[BUTTONS] = {
        {"Resume", resume},
        {"Settings", [] { open_from_game(&hud_settings); }},
        {"Controls", [] { open_from_game(&hud_controls); }},
        {leave_label(), leave},
        {"Quit", window_request_close},
    };
    const int fill[] = {-1};
    mu_layout_row(ctx, 1, fill, 0);
    for (const auto& row : rows)
        if (mu_button_ex(ctx, row.label, 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT) {
            row.act();
            return; // the screen may have changed: nothing more of this one acts
        }
}

// The time played and the keys that answer the question the menu used to be: leave, or go back.
void texts(mu_Context* ctx, float now) {
    char line[96];
    const int played = now > 0 ? static_cast<int>(now) : 0;
    snprintf(line, sizeof line, "Playing for %im%is", played / 60, played % 60);
    mu_label(ctx, line);
    char yes[32], no[32];
    hud_key_name(ACTION_YES, yes, sizeof yes);
    hud_key_name(ACTION_NO, no, sizeof no);
    snprintf(line, sizeof line, "%s: leave   %s: back", yes, no);
    mu_label(ctx, line);
}

} // namespace

void hud_game_menu_show(int open) {
    hud_ingame_set_prompt(open);
    controller_set_menu_open(open);
    window_set_cursor_mode(open ? WINDOW_CURSOR_NORMAL : WINDOW_CURSOR_CAPTURED);
}

void hud_game_menu(mu_Context* ctx, float now) {
    if (!ctx || !hud_ingame_state.exit_prompt)
        return;
    const mu_Rect rect = menu_rect(ctx);
    if (!mu_begin_window_ex(ctx, TITLE, rect, MU_OPT_NOCLOSE | MU_OPT_NORESIZE | MU_OPT_HOLDFOCUS))
        return;
    mu_Container* window = mu_get_current_container(ctx);
    window->rect = rect;
    mu_bring_to_front(ctx, window);
    buttons(ctx);
    texts(ctx, now);
    mu_end_window(ctx);
}
