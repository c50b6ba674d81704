#include "ui/hud.h"

#include "base/config.h"
#include "base/log.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

Hud* active = &hud_serverlist;

// Reference window the menu metrics are designed for.
constexpr float DESIGN_WIDTH = 800.0f;
constexpr float DESIGN_HEIGHT = 600.0f;
constexpr float DESIGN_TEXT_HEIGHT = 16.0f;

constexpr mu_Color MENU_PANEL_BG = {10, 10, 10, 192};
constexpr mu_Color MENU_BUTTON_HOVER = {95, 95, 70, 255};
constexpr mu_Color MENU_SCROLL_THUMB = {128, 128, 128, 255};

// window_time of the last screen change.
double changed_at = 0.0;

// Window size of the frame being built; the kit's text callbacks and the screens read it.
int frame_width = 800;
int frame_height = 600;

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

mu_Context* active_ctx() { return hud_active ? hud_active->ctx : nullptr; }

int clamp_to_int(double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); }

} // namespace

int hud_frame_width(void) { return frame_width; }
int hud_frame_height(void) { return frame_height; }

Hud* const& hud_active = active;

void hud_set_active(Hud* screen) { active = screen; }

double hud_change_time(void) { return changed_at; }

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
    // The in-game screen's is for its game menu.
    for (Hud* screen : {&hud_serverlist, &hud_settings, &hud_controls, &hud_ingame}) {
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
    active = screen;
    changed_at = window_time();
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

bool hud_join(const char* address) {
    if (!network_connect_start(address)) {
        log_error("Cannot join %s: not a server address that resolves", address ? address : "(none)");
        return false;
    }
    hud_change(&hud_ingame);
    return true;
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
    // Texts that follow each other (a table's rows are nothing else) are drawn in one batch; any other
    // command draws them first, so what lies over them and the clip they were drawn in stay the same.
    bool texts_waiting = false;
    auto draw_waiting_texts = [&texts_waiting] {
        if (texts_waiting)
            font_batch_end();
        texts_waiting = false;
    };
    for (mu_Command* cmd = nullptr; mu_next_command(ctx, &cmd);) {
        const mu_Rect& r = cmd->rect;
        if (cmd->type != MU_COMMAND_TEXT)
            draw_waiting_texts();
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
            if (!texts_waiting)
                font_batch_begin();
            texts_waiting = true;
            font_batch_color(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
            font_render(static_cast<float>(r.x), h - static_cast<float>(r.y), text_size, cmd->str);
            break;
        case MU_COMMAND_ICON: {
            bool square = false;
            const Texture* t = screen && screen->ui_images ? screen->ui_images(cmd->icon, &square) : nullptr;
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
    draw_waiting_texts();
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
