// The settings and controls screens.
#include "ui/hud_menu.h"

#include "base/config.h"

namespace {

// The binding waiting for a new key on the controls screen.
ConfigKey* controls_pending = nullptr;

// The settings and controls screens show their rows in one scrolling panel under the tab row.
void settings_frame(mu_Context* ctx, int tab) {
    if (!hud_menu_frame(ctx, tab, ""))
        return;
    const int fill[] = {-1};
    mu_layout_row(ctx, 1, fill, -1);
    mu_begin_panel_ex(ctx, "Content", 0);
    mu_end_panel(ctx);
    mu_end_window(ctx);
}

void settings_render(mu_Context* ctx, float, float) { settings_frame(ctx, HUD_TAB_SETTINGS); }
void controls_render(mu_Context* ctx, float, float) { settings_frame(ctx, HUD_TAB_CONTROLS); }

void settings_init(Hud*) { settings_tmp = settings; }

void controls_init(Hud*) { controls_pending = nullptr; }

void controls_keyboard(int, int key_action, int, int key) {
    if (!controls_pending)
        return;
    (void)key_action;
    controls_pending->key = key;
    controls_pending = nullptr;
    config_save();
}

} // namespace

Hud hud_settings = {settings_init, nullptr, settings_render, nullptr, nullptr, nullptr, nullptr,
                    nullptr, hud_menu_icon, 0, 0, nullptr};
Hud hud_controls = {controls_init, nullptr, controls_render, controls_keyboard, nullptr, nullptr, nullptr,
                    nullptr, hud_menu_icon, 0, 0, nullptr};
