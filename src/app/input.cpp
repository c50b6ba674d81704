#include "app/input.h"

#include <GL/glew.h>

#include <cstdio>

#include "base/config.h"
#include "game/chat.h"
#include "game/controller.h"
#include "game/events.h"
#include "platform/window.h"
#include "render/font.h"
#include "ui/chat_input.h"
#include "ui/hud.h"

void input_init(void) {
    WindowHooks hooks = {};
    hooks.key = on_key_action;
    hooks.character = on_char_input;
    hooks.mouse_button = on_mouse_button;
    hooks.cursor_move = on_cursor_move;
    hooks.scroll = on_mouse_scroll;
    hooks.framebuffer_resize = on_framebuffer_resize;
    hooks.screenshot = on_screenshot;
    window_set_hooks(hooks);
}

void on_key_action(int action_id, int key_action, int action, int ctrl, int key) {
    // Enter, Backspace and Shift reach the screen's kit as its own keys, Control+V pastes into it;
    // the local player's controller counts every press until the next step.
    if (action_id != ACTION_NONE) {
        hud_ui_key(action_id, action, ctrl);
        controller_key(action_id, action);
    }
    if (hud_active && hud_active->input_keyboard)
        hud_active->input_keyboard(action_id, key_action, ctrl, key);
}

// Typed characters reach the screen's kit and, while it is open, the chat line.
void on_char_input(unsigned int codepoint) {
    hud_ui_char(codepoint);
    chat_input_char(codepoint);
}

void on_mouse_button(int button, int action, int ctrl) {
    double x, y;
    if (hud_active && hud_active->input_mouseclick) {
        window_cursor_position(&x, &y);
        hud_active->input_mouseclick(x, y, button, action, ctrl);
    }
    // The screen's callback may have moved or switched things: the kit gets the position as it is now.
    window_cursor_position(&x, &y);
    hud_ui_mouse_button(x, y, button, action);
}

void on_cursor_move(double x, double y) {
    if (hud_active && hud_active->input_mouselocation)
        hud_active->input_mouselocation(x, y);
    hud_ui_mouse_move(x, y);
}

void on_mouse_scroll(double xoffset, double yoffset) {
    if (hud_active && hud_active->input_mousescroll)
        hud_active->input_mousescroll(yoffset);
    hud_ui_scroll(xoffset, yoffset);
}

// The chat says where it went (and logs it).
void on_screenshot(const char* path, bool written) {
    char line[CHAT_TEXT_SIZE];
    if (written)
        snprintf(line, sizeof line, "Saved screenshot as %s", path);
    else
        snprintf(line, sizeof line, "Could not save screenshot as %s", path);
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}

void on_framebuffer_resize(int width, int height) {
    font_reset();
    glViewport(0, 0, width, height);
    // A minimised window reports an empty framebuffer; that size must not become the saved window size.
    if (width > 0 && height > 0)
        config_set_window_size(width, height);
    window_apply_swap_interval();
}
