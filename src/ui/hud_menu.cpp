#include "ui/hud_menu.h"

#include "platform/window.h"
#include "render/texture.h"

#include <GL/glew.h>

#include <algorithm>

namespace {

constexpr mu_Color MENU_TEXT = {230, 230, 230, 255};
constexpr mu_Color MENU_TAB_ACTIVE = {255, 255, 0, 255};
constexpr float TAB_WIDTH_FACTOR = 1.5f;
constexpr const char* QUIT_TEXT = "Quit";
constexpr const char* TOTALS_LONGEST = "99999 players on 9999 servers";

bool menus_from_game = false;
// The background tile drifts by 512 / 32 = 16 pixels a second.
constexpr float DRIFT_SECONDS_PER_TILE = 32.0f;
// The drift's clock skips what is longer than a frame's worth: the time spent resting, a stall.
constexpr double DRIFT_STEP_MAX = 0.1;

// The background's own clock: it runs while the menus are awake and stands while they rest, so that
// the drift goes on from where it stood instead of jumping.
double drift_clock(void) {
    static double last = window_time();
    static double clock = last;
    const double now = window_time();
    if (hud_menu_awake())
        clock += std::min(std::max(now - last, 0.0), DRIFT_STEP_MAX);
    last = now;
    return clock;
}

} // namespace

bool hud_menu_awake(void) {
    const double last = std::max(window_input_time(), hud_change_time());
    return window_time() - last < HUD_MENU_AWAKE_SECONDS;
}

int hud_text_width(mu_Context* ctx, const char* s) { return ctx->text_width(nullptr, s, -1); }

const Texture* hud_menu_icon(int id, bool* square) {
    *square = false;
    if (id >= MU_ICON_CHECK && id <= MU_ICON_EXPANDED)
        return texture_ui_icons[id - MU_ICON_CHECK];
    return nullptr;
}

void hud_menu_set_from_game(bool from_game) { menus_from_game = from_game; }

bool hud_menu_from_game(void) { return menus_from_game; }

namespace {

// The first tab: back to the browser, or to the game and its menu.
void first_tab(void) {
    if (!menus_from_game) {
        hud_change(&hud_serverlist);
        return;
    }
    hud_change(&hud_ingame); // whose start opens its menu again while this is set
    menus_from_game = false;
}

void tab_button(mu_Context* ctx, const char* label, bool active, void (*go)(void)) {
    if (active) {
        ctx->style->colors[MU_COLOR_TEXT] = MENU_TAB_ACTIVE;
        mu_button_ex(ctx, label, 0, MU_OPT_ALIGNCENTER | MU_OPT_NOINTERACT);
        ctx->style->colors[MU_COLOR_TEXT] = MENU_TEXT;
    } else if (mu_button_ex(ctx, label, 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT) {
        go();
    }
}

void go_settings(void) { hud_change(&hud_settings); }
void go_controls(void) { hud_change(&hud_controls); }

void totals_cell(mu_Context* ctx, const char* totals, bool alert) {
    if (alert)
        ctx->style->colors[MU_COLOR_TEXT] = HUD_MENU_ALERT;
    mu_button_ex(ctx, totals, 0, MU_OPT_NOINTERACT | MU_OPT_ALIGNRIGHT);
    ctx->style->colors[MU_COLOR_TEXT] = MENU_TEXT;
}

// The tabs, the totals where they fit beside them (else on a row of their own under them), Quit.
void tab_row(mu_Context* ctx, int active_tab, const char* totals, bool alert) {
    const char* const tabs[3] = {menus_from_game ? "Game" : "Servers", "Settings", "Controls"};
    void (*const go[3])(void) = {first_tab, go_settings, go_controls};
    const int quit = static_cast<int>(TAB_WIDTH_FACTOR * static_cast<float>(hud_text_width(ctx, QUIT_TEXT)));
    const int spacing = ctx->style->spacing, padding = ctx->style->padding;
    int widths[5], used = quit + 4 * spacing;
    for (int i = 0; i < 3; i++) {
        widths[i] = static_cast<int>(TAB_WIDTH_FACTOR * static_cast<float>(hud_text_width(ctx, tabs[i])));
        used += widths[i];
    }
    widths[3] = -quit - spacing - 1;
    widths[4] = -1;
    // The layout lies a padding inside the window's body, and a button's text a padding inside it.
    const int room = mu_get_current_container(ctx)->body.w - used - 4 * padding;
    // Decided by the longest the totals get, not by what they say now: the rows under them stay put
    // while the list comes in (a click aimed at a row finds it where it was).
    const bool beside = !totals[0] || hud_text_width(ctx, TOTALS_LONGEST) <= room;
    mu_layout_row(ctx, 5, widths, 0);
    for (int i = 0; i < 3; i++)
        tab_button(ctx, tabs[i], i == active_tab, go[i]);
    totals_cell(ctx, beside ? totals : "", alert);
    if (mu_button_ex(ctx, QUIT_TEXT, 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        window_request_close();
    if (!beside) {
        const int fill[] = {-1};
        mu_layout_row(ctx, 1, fill, 0);
        totals_cell(ctx, totals, alert);
    }
}

} // namespace

bool hud_menu_frame(mu_Context* ctx, int active_tab, const char* totals, bool alert) {
    const float w = static_cast<float>(hud_frame_width()), h = static_cast<float>(hud_frame_height());
    const float t = static_cast<float>(drift_clock());
    glColor3f(0.5f, 0.5f, 0.5f);
    texture_draw_sector(&texture_ui_bg, 0, h, w, h, t / DRIFT_SECONDS_PER_TILE, t / DRIFT_SECONDS_PER_TILE,
                        w / 512.0f, h / 512.0f);

    const mu_Rect main_rect = mu_rect(hud_frame_width() / 8, 0, static_cast<int>(0.75f * w), hud_frame_height());
    if (!mu_begin_window_ex(ctx, "Main", main_rect, MU_OPT_NOTITLE | MU_OPT_NORESIZE | MU_OPT_NOFRAME))
        return false;
    mu_get_current_container(ctx)->rect = main_rect;
    tab_row(ctx, active_tab, totals, alert);
    return true;
}
