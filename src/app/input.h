#pragma once
// Window events to the active screen (ui/hud.h): app wires the window's hooks to these handlers at
// start-up. Each calls the active screen's own callback first, then feeds the screen's kit context.

// Installs the handlers below as the window's hooks.
void input_init(void);

// One bound action of a key event (ACTION_NONE for an unbound key), after the window updated its key
// state: the UI keys reach the kit, then the screen's keyboard callback gets the window system's own
// action code.
void on_key_action(int action_id, int key_action, int action, int ctrl, int key);
void on_char_input(unsigned int codepoint);
void on_mouse_button(int button, int action, int ctrl);
void on_cursor_move(double x, double y);
void on_mouse_scroll(double xoffset, double yoffset);
// Fonts are baked for the old size and go; the viewport, the saved window size (unless minimised)
// and the swap interval follow.
void on_framebuffer_resize(int width, int height);
// A screenshot was written (or not): a red line in the chat, which also logs it.
void on_screenshot(const char* path, bool written);
