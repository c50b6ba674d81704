// The settings and controls screens.
#include "ui/hud_settings.h"

#include "audio/sound.h"
#include "platform/window.h"
#include "ui/crosshair.h"
#include "ui/hud_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr mu_Color MENU_TEXT = {230, 230, 230, 255};
constexpr mu_Color KEY_WAITING = {255, 0, 0, 255};
constexpr const char* SAVE_FAILED_TEXT = "Could not save";
constexpr float LABEL_SHARE = 0.65f;  // of the panel's width
constexpr float HELP_SHARE = 0.05f;   // the "?" cell
constexpr float NUMBER_STEP = 1.0f;   // per pixel dragged, unbounded whole numbers
constexpr float DECIMAL_STEP = 0.1f;  // per pixel dragged, unbounded decimals
constexpr int KEY_PRESSED = 1;        // the window system's code of a key press
constexpr float APPLY_SHARE = 0.375f; // "Cancel changes" takes this share of the window, "Apply" the rest
constexpr const char* HELP_TEXT =
    "To edit a value directly, [SHIFT]+LMB on its container to change it using the keyboard. You can also "
    "drag on a container to modify its value relative to its current one.\n\nWhen finished click [Apply changes] "
    "so that your settings are not lost.";

// The binding waiting for a new key on the controls screen.
ConfigKey* controls_pending = nullptr;
// The last save of either screen failed (a full disk, a folder that cannot be written): both say so
// until a save succeeds.
bool save_failed = false;

void save(void) { save_failed = !config_save(); }

// The float each integer row's number field or slider edits, one per row. The kit knows a field by
// the address of what it edits, so these stay in one place from frame to frame.
std::vector<float> number_copies;

// The rows of both screens: label, widget, help (the last two ending short of the right edge).
void three_cells(mu_Context* ctx, float bw) {
    const int widths[] = {static_cast<int>(LABEL_SHARE * bw), -static_cast<int>(HELP_SHARE * bw), -1};
    mu_layout_row(ctx, 3, widths, 0);
}

// A "?" button whose popup shows one line of text, as wide as the text.
void help_button(mu_Context* ctx, const char* text) {
    if (mu_button_ex(ctx, "?", 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        mu_open_popup(ctx, "Help");
    // It opens at the mouse; near the window's right edge it moves left to stay whole. It takes the
    // size of what it held last frame when it is built, so that is the width it is moved for.
    if (mu_Container* popup = mu_get_container(ctx, "Help"); popup && popup->open) {
        const int width = std::max(popup->rect.w, popup->content_size.x + 2 * ctx->style->padding);
        popup->rect.x = std::max(0, std::min(popup->rect.x, hud_frame_width() - width));
    }
    if (mu_begin_popup(ctx, "Help")) {
        const int width[] = {hud_text_width(ctx, text) + 2 * ctx->style->padding};
        mu_layout_row(ctx, 1, width, 0);
        mu_label(ctx, text);
        mu_end_popup(ctx);
    }
}

// The settings whose numbers name choices: a button showing the choice's name, each click the next.
struct ChoiceRow {
    const void* value; // the field of settings_tmp
    const char* (*name)(int choice);
};

const char* style_name(int choice) { return crosshair_style_names[choice]; }
const char* colour_name(int choice) { return crosshair_colors[choice].name; }

const ChoiceRow CHOICE_ROWS[] = {
    {&settings_tmp.crosshair_style, style_name},
    {&settings_tmp.crosshair_color, colour_name},
};

const ChoiceRow* choice_row(const ConfigSetting& row) {
    for (const ChoiceRow& c : CHOICE_ROWS)
        if (c.value == row.value)
            return &c;
    return nullptr;
}

void choice_widget(mu_Context* ctx, const ConfigSetting& row, const ChoiceRow& choice) {
    int* value = static_cast<int*>(row.value);
    const int lowest = static_cast<int>(row.min), highest = static_cast<int>(row.max);
    *value = std::clamp(*value, lowest, highest);
    if (mu_button_ex(ctx, choice.name(*value), 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        *value = *value >= highest ? lowest : *value + 1;
}

void setting_widget(mu_Context* ctx, const ConfigSetting& row, float& copy) {
    if (const ChoiceRow* choice = choice_row(row)) {
        choice_widget(ctx, row, *choice);
        return;
    }
    const float min = static_cast<float>(row.min);
    const float max = static_cast<float>(row.max);
    switch (row.type) {
    case CONFIG_TYPE_INT: {
        int* value = static_cast<int*>(row.value);
        const int lowest = static_cast<int>(row.min);
        if (row.min == 0 && row.max == 1) {
            mu_checkbox(ctx, "", value);
        } else if (row.max == CONFIG_NO_LIMIT) {
            copy = static_cast<float>(*value);
            mu_number_ex(ctx, &copy, NUMBER_STEP, "%.0f", MU_OPT_ALIGNCENTER);
            *value = hud_settings_round(copy, lowest, CONFIG_NO_LIMIT);
        } else {
            copy = static_cast<float>(*value);
            mu_slider_ex(ctx, &copy, min, max, 0, "%.0f", MU_OPT_ALIGNCENTER);
            *value = hud_settings_round(copy, lowest, static_cast<int>(row.max));
        }
        break;
    }
    case CONFIG_TYPE_FLOAT: {
        float* value = static_cast<float*>(row.value);
        if (row.max == CONFIG_NO_LIMIT) {
            mu_number_ex(ctx, value, DECIMAL_STEP, "%.2f", MU_OPT_ALIGNCENTER);
            if (!(*value >= min))
                *value = min;
        } else {
            mu_slider_ex(ctx, value, min, max, 0, "%.2f", MU_OPT_ALIGNCENTER);
        }
        break;
    }
    default:
        mu_textbox_ex(ctx, static_cast<char*>(row.value), static_cast<int>(row.max) + 1, 0);
        break;
    }
}

void settings_rows(mu_Context* ctx, float bw) {
    if (mu_header_ex(ctx, "All settings", MU_OPT_EXPANDED) & MU_RES_ACTIVE) {
        three_cells(ctx, bw);
        number_copies.resize(static_cast<size_t>(list_count(&config_settings)));
        for (int i = 0; i < list_count(&config_settings); i++) {
            const ConfigSetting& row = *static_cast<const ConfigSetting*>(list_at(&config_settings, i));
            mu_push_id(ctx, &row.value, sizeof row.value);
            mu_label(ctx, row.name);
            setting_widget(ctx, row, number_copies[static_cast<size_t>(i)]);
            if (row.help[0])
                help_button(ctx, row.help);
            else
                mu_layout_next(ctx);
            mu_pop_id(ctx);
        }
    }
    if (mu_header_ex(ctx, "Help", MU_OPT_EXPANDED) & MU_RES_ACTIVE) {
        const int fill[] = {-1};
        mu_layout_row(ctx, 1, fill, -1);
        mu_text(ctx, HELP_TEXT);
    }
}

void controls_rows(mu_Context* ctx, float bw) {
    const char* category = nullptr;
    bool open = false;
    for (int i = 0; i < list_count(&config_keys); i++) {
        ConfigKey* key = static_cast<ConfigKey*>(list_at(&config_keys, i));
        if (!key->display[0])
            continue; // fixed keys are not shown
        if (!category || strcmp(category, key->category) != 0) {
            category = key->category;
            open = (mu_header_ex(ctx, category, MU_OPT_EXPANDED) & MU_RES_ACTIVE) != 0;
            if (open)
                three_cells(ctx, bw);
        }
        if (!open)
            continue;
        mu_push_id(ctx, key->display, sizeof key->display);
        mu_label(ctx, key->display);
        char label[32];
        window_key_label(key->key, label, sizeof label);
        const bool waiting = controls_pending == key;
        if (waiting)
            ctx->style->colors[MU_COLOR_TEXT] = KEY_WAITING;
        const bool clicked = (mu_button_ex(ctx, label, 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT) != 0;
        ctx->style->colors[MU_COLOR_TEXT] = MENU_TEXT;
        if (clicked)
            controls_pending = waiting ? nullptr : key;
        mu_pop_id(ctx);
        mu_push_id(ctx, key->name, sizeof key->name);
        help_button(ctx, key->name);
        mu_pop_id(ctx);
    }
}

// Under the settings' panel, always in view however far it is scrolled.
void apply_row(mu_Context* ctx) {
    const int widths[] = {-static_cast<int>(APPLY_SHARE * static_cast<float>(hud_frame_width())), -1};
    mu_layout_row(ctx, 2, widths, 0);
    if (mu_button_ex(ctx, "Apply changes", 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        hud_settings_apply();
    // Leaving the screen drops the edits too; this drops them without leaving.
    if (mu_button_ex(ctx, "Cancel changes", 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        settings_tmp = settings;
}

// Both screens: the menu frame and one scrolling panel under the tab row, above the buttons row when
// there is one.
void screen_frame(mu_Context* ctx, int tab, void (*rows)(mu_Context*, float), void (*buttons)(mu_Context*)) {
    if (!hud_menu_frame(ctx, tab, save_failed ? SAVE_FAILED_TEXT : "", save_failed))
        return;
    const int fill[] = {-1};
    const mu_Style* style = ctx->style;
    const int button_row = style->size.y + 2 * style->padding + style->spacing;
    mu_layout_row(ctx, 1, fill, buttons ? -button_row - 1 : -1);
    mu_begin_panel_ex(ctx, "Content", 0);
    rows(ctx, static_cast<float>(mu_get_current_container(ctx)->body.w));
    mu_end_panel(ctx);
    if (buttons)
        buttons(ctx);
    mu_end_window(ctx);
}

void settings_render(mu_Context* ctx, float, float) { screen_frame(ctx, HUD_TAB_SETTINGS, settings_rows, apply_row); }
void controls_render(mu_Context* ctx, float, float) { screen_frame(ctx, HUD_TAB_CONTROLS, controls_rows, nullptr); }

void settings_init(Hud*) { settings_tmp = settings; }

void controls_init(Hud*) { controls_pending = nullptr; }

// The first press after a click on a key button binds that key (a key held since before the click
// and let go now is not the one chosen).
void controls_keyboard(int, int key_action, int, int key) {
    if (!controls_pending || key_action != KEY_PRESSED)
        return;
    controls_pending->key = key;
    controls_pending = nullptr;
    save();
}

} // namespace

int hud_settings_round(float value, int min, int max) {
    if (std::isnan(value))
        return min;
    const double kept = std::clamp(static_cast<double>(value), static_cast<double>(min), static_cast<double>(max));
    return static_cast<int>(std::lround(kept));
}

void hud_settings_apply(void) {
    Settings applied = settings_tmp;
    applied.xres = std::clamp(applied.xres, static_cast<int>(CONFIG_MIN_XRES), HUD_SETTINGS_MAX_SIDE);
    applied.yres = std::clamp(applied.yres, static_cast<int>(CONFIG_MIN_YRES), HUD_SETTINGS_MAX_SIDE);
    settings_tmp.xres = applied.xres;
    settings_tmp.yres = applied.yres;
    config_settings_set(&applied);
    window_apply_settings();
    sound_volume(static_cast<float>(settings.vol) / static_cast<float>(CONFIG_VOL_MAX));
    save();
}

const ConfigKey* hud_controls_pending(void) { return controls_pending; }

bool hud_settings_save_failed(void) { return save_failed; }

Hud hud_settings = {settings_init, nullptr, settings_render, nullptr, nullptr, nullptr, nullptr,
                    nullptr, hud_menu_icon, 0, nullptr, nullptr};
Hud hud_controls = {controls_init, nullptr, controls_render, controls_keyboard, nullptr, nullptr, nullptr,
                    nullptr, hud_menu_icon, 0, nullptr, nullptr};
