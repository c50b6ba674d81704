#include "ui/hud.h"

#include "audio/sound.h"
#include "base/config.h"
#include "render/font.h"
#include "base/log.h"
#include "game/chat.h"
#include "game/events.h"
#include "net/network.h"
#include "render/texture.h"
#include "platform/window.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Reference window the menu metrics are designed for.
constexpr float DESIGN_WIDTH = 800.0f;
constexpr float DESIGN_HEIGHT = 600.0f;
constexpr float DESIGN_TEXT_HEIGHT = 16.0f;

constexpr mu_Color MENU_PANEL_BG = {10, 10, 10, 192};
constexpr mu_Color MENU_BUTTON_HOVER = {95, 95, 70, 255};
constexpr mu_Color MENU_SCROLL_THUMB = {128, 128, 128, 255};
constexpr mu_Color MENU_TEXT = {230, 230, 230, 255};
constexpr mu_Color MENU_TAB_ACTIVE = {255, 255, 0, 255};

constexpr int FILTER_SIZE = 128;
constexpr float TAB_WIDTH_FACTOR = 1.5f;

// Window size of the frame being built; the kit's text callbacks and the screens read it.
int frame_width = 800;
int frame_height = 600;

// The address field of the server browser; emptied on every activation.
char serverlist_filter[FILTER_SIZE];
// The binding waiting for a new key on the controls screen.
ConfigKey* controls_pending = nullptr;

int measure_text_height(mu_Font) { return hud_text_height(frame_height); }

int measure_text_width(mu_Font, const char* str, int len) {
    if (!str)
        return 0;
    const float size = static_cast<float>(hud_text_height(frame_height));
    float w;
    if (len < 0) {
        w = font_length(size, str);
    } else {
        std::string part(str, strnlen(str, static_cast<size_t>(len)));
        w = font_length(size, part.c_str());
    }
    return static_cast<int>(std::ceil(w));
}

int text_width(mu_Context* ctx, const char* s) { return ctx->text_width(nullptr, s, -1); }

// The icons every menu shares: the kit's tick and the two tree-node states.
Texture* menu_icon(int id, bool* square) {
    *square = false;
    if (id >= MU_ICON_CHECK && id <= MU_ICON_EXPANDED)
        return texture_ui_icons[id - MU_ICON_CHECK];
    return nullptr;
}

Texture* serverlist_images(int id, bool* square) {
    *square = false;
    if (id == HUD_ICON_JOIN || id == HUD_ICON_WAIT) {
        *square = true;
        return id == HUD_ICON_JOIN ? &texture_ui_join : &texture_ui_wait;
    }
    // News images (HUD_ICON_NEWS + n) arrive with the news list; until then there are none.
    return menu_icon(id, square);
}

enum { TAB_SERVERS, TAB_SETTINGS, TAB_CONTROLS };

// What all three menus share: the drifting background, the main column and the tab row. Returns
// false when the main window is not shown (then nothing else may be built).
bool menu_frame(mu_Context* ctx, int active_tab, const char* totals) {
    const float w = static_cast<float>(frame_width), h = static_cast<float>(frame_height);
    const float t = static_cast<float>(window_time());
    glColor3f(0.5f, 0.5f, 0.5f);
    texture_draw_sector(&texture_ui_bg, 0, h, w, h, t / 32.0f, t / 32.0f, w / 512.0f, h / 512.0f);

    const mu_Rect main_rect = mu_rect(frame_width / 8, 0, static_cast<int>(0.75f * w), frame_height);
    if (!mu_begin_window_ex(ctx, "Main", main_rect, MU_OPT_NOTITLE | MU_OPT_NORESIZE | MU_OPT_NOFRAME))
        return false;
    mu_get_current_container(ctx)->rect = main_rect;

    static const char* const tabs[3] = {"Servers", "Settings", "Controls"};
    static Hud* const screens[3] = {&hud_serverlist, &hud_settings, &hud_controls};
    int widths[4];
    for (int i = 0; i < 3; i++)
        widths[i] = static_cast<int>(TAB_WIDTH_FACTOR * static_cast<float>(text_width(ctx, tabs[i])));
    widths[3] = -1;
    mu_layout_row(ctx, 4, widths, 0);
    for (int i = 0; i < 3; i++) {
        if (i == active_tab) {
            ctx->style->colors[MU_COLOR_TEXT] = MENU_TAB_ACTIVE;
            mu_button_ex(ctx, tabs[i], 0, MU_OPT_ALIGNCENTER | MU_OPT_NOINTERACT);
            ctx->style->colors[MU_COLOR_TEXT] = MENU_TEXT;
        } else if (mu_button_ex(ctx, tabs[i], 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT) {
            hud_change(screens[i]);
        }
    }
    mu_button_ex(ctx, totals, 0, MU_OPT_NOINTERACT | MU_OPT_ALIGNRIGHT);
    return true;
}

void serverlist_render(mu_Context* ctx, float, float) {
    // The totals come from the public list; none has arrived in this build.
    if (!menu_frame(ctx, TAB_SERVERS, "No servers"))
        return;
    mu_end_window(ctx);
}

// The settings and controls screens show their rows in one scrolling panel under the tab row.
void settings_frame(mu_Context* ctx, int tab) {
    if (!menu_frame(ctx, tab, ""))
        return;
    const int fill[] = {-1};
    mu_layout_row(ctx, 1, fill, -1);
    mu_begin_panel_ex(ctx, "Content", 0);
    mu_end_panel(ctx);
    mu_end_window(ctx);
}

void settings_render(mu_Context* ctx, float, float) { settings_frame(ctx, TAB_SETTINGS); }
void controls_render(mu_Context* ctx, float, float) { settings_frame(ctx, TAB_CONTROLS); }

void ingame_init(Hud*) { window_set_cursor_mode(WINDOW_CURSOR_CAPTURED); }

// The volume keys change the live setting (saved with the others) and the listener gain at once.
void ingame_volume_step(int step) {
    settings.vol = std::clamp(settings.vol + step, 0, CONFIG_VOL_MAX);
    sound_volume(static_cast<float>(settings.vol) / 10.0f);
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, "Volume: %i", settings.vol);
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}

// In-game keys act when they are released (the window system's code 0).
constexpr int KEY_RELEASED = 0;

void ingame_keyboard(int action_id, int key_action, int, int) {
    if (key_action != KEY_RELEASED)
        return;
    switch (action_id) {
    case ACTION_VOLUME_UP: ingame_volume_step(1); break;
    case ACTION_VOLUME_DOWN: ingame_volume_step(-1); break;
    default: break;
    }
}

void serverlist_init(Hud*) {
    network_disconnect();
    window_set_title(nullptr);
    window_set_cursor_mode(WINDOW_CURSOR_NORMAL);
    serverlist_filter[0] = '\0';
}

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

mu_Context* active_ctx() { return hud_active ? hud_active->ctx : nullptr; }

int clamp_to_int(double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); }

} // namespace

Hud hud_ingame = {ingame_init, nullptr, nullptr, ingame_keyboard, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, nullptr};
Hud hud_serverlist = {serverlist_init, nullptr, serverlist_render, nullptr, nullptr, nullptr, nullptr,
                      nullptr, serverlist_images, 0, 0, nullptr};
Hud hud_settings = {settings_init, nullptr, settings_render, nullptr, nullptr, nullptr, nullptr,
                    nullptr, menu_icon, 0, 0, nullptr};
Hud hud_controls = {controls_init, nullptr, controls_render, controls_keyboard, nullptr, nullptr, nullptr,
                    nullptr, menu_icon, 0, 0, nullptr};
Hud* hud_active = &hud_serverlist;

int hud_text_height(int window_height) {
    return static_cast<int>(std::lround(static_cast<double>(window_height) / DESIGN_HEIGHT * DESIGN_TEXT_HEIGHT));
}

void hud_apply_style(mu_Context* ctx, int window_height) {
    const float g = static_cast<float>(window_height) / DESIGN_HEIGHT;
    // Below half the design height the linear formulas turn negative; a gap of less than nothing
    // would overlap neighbouring cells, so they stop at 0.
    auto metric = [](float v) { return std::max(0, static_cast<int>(v)); };
    ctx->style->padding = metric(10.0f * g - 5.0f);
    ctx->style->spacing = metric(8.0f * g - 4.0f);
    ctx->style->title_height = metric(48.0f * g - 24.0f);
    ctx->style->scrollbar_size = metric(12.0f * g);
    ctx->style->thumb_size = metric(8.0f * g);
}

void hud_init(void) {
    for (Hud* screen : {&hud_serverlist, &hud_settings, &hud_controls}) {
        screen->ctx = new (std::nothrow) mu_Context;
        if (!screen->ctx)
            LOG_OUT_OF_MEMORY();
    }
    frame_width = settings.xres;
    frame_height = settings.yres;
    hud_change(&hud_serverlist);
}

void hud_change(Hud* screen) {
    if (!screen) {
        log_error("hud_change: no screen given, staying on the current one");
        return;
    }
    config_key_reset_togglestates();
    hud_active = screen;
    if (screen->ctx) {
        mu_init(screen->ctx);
        screen->ctx->text_width = measure_text_width;
        screen->ctx->text_height = measure_text_height;
        screen->ctx->style->colors[MU_COLOR_PANELBG] = MENU_PANEL_BG;
        screen->ctx->style->colors[MU_COLOR_BUTTONHOVER] = MENU_BUTTON_HOVER;
        screen->ctx->style->colors[MU_COLOR_SCROLLTHUMB] = MENU_SCROLL_THUMB;
    }
    if (screen->init)
        screen->init(screen);
}

void hud_render_2D(int width, int height) {
    // A menu button may switch screens inside render_2D: this frame still finishes and draws the
    // screen it was built for.
    Hud* screen = hud_active;
    if (!screen || !screen->render_2D)
        return;
    frame_width = width;
    frame_height = height;
    const float sx = static_cast<float>(width) / DESIGN_WIDTH, sy = static_cast<float>(height) / DESIGN_HEIGHT;
    mu_Context* ctx = screen->ctx;
    if (!ctx) {
        screen->render_2D(nullptr, sx, sy);
        return;
    }
    hud_apply_style(ctx, height);
    mu_begin(ctx);
    screen->render_2D(ctx, sx, sy);
    mu_end(ctx);
    hud_draw_commands(ctx, screen, width, height);
}

void hud_draw_commands(mu_Context* ctx, Hud* screen, int width, int height) {
    glEnable(GL_SCISSOR_TEST);
    // Nothing clipped until the first clip command; the box left by earlier drawing may be smaller.
    glScissor(0, 0, width, height);
    const float text_size = static_cast<float>(hud_text_height(height));
    const float h = static_cast<float>(height);
    for (mu_Command* cmd = nullptr; mu_next_command(ctx, &cmd);) {
        const mu_Rect& r = cmd->rect;
        // The drawing helpers switch blending off behind them, so it is set for every command.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        switch (cmd->type) {
        case MU_COMMAND_CLIP:
            glScissor(r.x, height - r.y - r.h, r.w, r.h);
            break;
        case MU_COMMAND_RECT:
            glDisable(GL_TEXTURE_2D);
            glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
            texture_draw_empty(static_cast<float>(r.x), h - static_cast<float>(r.y), static_cast<float>(r.w),
                               static_cast<float>(r.h));
            break;
        case MU_COMMAND_TEXT:
            glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
            font_render(static_cast<float>(r.x), h - static_cast<float>(r.y), text_size, cmd->str);
            break;
        case MU_COMMAND_ICON: {
            bool square = false;
            Texture* t = screen && screen->ui_images ? screen->ui_images(cmd->icon, &square) : nullptr;
            if (!t)
                break;
            glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
            if (square) {
                const float side = static_cast<float>(std::min(r.w, r.h));
                texture_draw(t, static_cast<float>(r.x), h - static_cast<float>(r.y), side, side);
            } else {
                texture_draw(t, static_cast<float>(r.x), h - static_cast<float>(r.y), static_cast<float>(r.w),
                             static_cast<float>(r.h));
            }
            break;
        }
        default:
            break;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
}

void hud_ui_mouse_move(double x, double y) {
    if (mu_Context* ctx = active_ctx())
        mu_input_mousemove(ctx, clamp_to_int(x), clamp_to_int(y));
}

void hud_ui_mouse_button(double x, double y, int button, int action) {
    mu_Context* ctx = active_ctx();
    if (!ctx)
        return;
    static const int bits[3] = {MU_MOUSE_LEFT, MU_MOUSE_MIDDLE, MU_MOUSE_RIGHT};
    if (button < 0 || button > 2)
        return;
    if (action == ACTION_PRESS)
        mu_input_mousedown(ctx, clamp_to_int(x), clamp_to_int(y), bits[button]);
    else if (action == ACTION_RELEASE)
        mu_input_mouseup(ctx, clamp_to_int(x), clamp_to_int(y), bits[button]);
}

void hud_ui_scroll(double xoffset, double yoffset) {
    if (mu_Context* ctx = active_ctx())
        mu_input_scroll(ctx, clamp_to_int(xoffset * -50.0), clamp_to_int(yoffset * -50.0));
}

void hud_ui_char(unsigned int codepoint) {
    mu_Context* ctx = active_ctx();
    // Text is single bytes: a character beyond them has no byte of its own, and its low byte is
    // another character (U+0141 would type 'A').
    if (!ctx || codepoint > 0xFF)
        return;
    const char text[2] = {static_cast<char>(codepoint), '\0'};
    mu_input_text(ctx, text);
}

void hud_ui_key(int action_id, int action, int ctrl) {
    mu_Context* ctx = active_ctx();
    if (!ctx)
        return;
    int key = 0;
    switch (action_id) {
    case ACTION_CHAT_CONFIRM: key = MU_KEY_RETURN; break;
    case ACTION_CHAT_ERASE: key = MU_KEY_BACKSPACE; break;
    case ACTION_UI_SHIFT: key = MU_KEY_SHIFT; break;
    default: break;
    }
    if (key) {
        if (action == ACTION_RELEASE)
            mu_input_keyup(ctx, key);
        else if (action == ACTION_PRESS || action == ACTION_REPEAT)
            mu_input_keydown(ctx, key);
        return;
    }
    if (action_id == ACTION_PASTE && action == ACTION_PRESS && ctrl) {
        if (const char* text = window_clipboard_text())
            mu_input_text(ctx, text);
    }
}
