#pragma once
// The desktop window, its OpenGL context and every input event. Everything here runs on the main
// thread; events are delivered inside window_present.
#include <cstddef>

// The client's version text, part of the window title.
#define WINDOW_VERSION "v0.1.4"

// Mouse buttons as the rest of the program numbers them.
enum { MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_MIDDLE = 1, MOUSE_BUTTON_RIGHT = 2 };

// Cursor modes of window_set_cursor_mode.
enum { WINDOW_CURSOR_CAPTURED = 0, WINDOW_CURSOR_NORMAL = 1 };

// Creates the window and its context from settings and installs the input callbacks. Ends the
// process (status 1) when the window system or the window cannot be brought up.
void window_create(void);
// Ends the window system; the window and its context are gone afterwards.
void window_terminate(void);
// Re-applies size, samples, swap interval and fullscreen from settings.
void window_apply_settings(void);
// nullptr gives the plain title; otherwise the suffix follows the version.
void window_set_title(const char* suffix);
// Seconds since the window system started, rounded to single precision.
double window_time(void);
// Swaps the buffers, then delivers pending events (all input callbacks run here).
void window_present(void);
bool window_should_close(void);
void window_set_swap_interval(int interval);
// WINDOW_CURSOR_NORMAL or WINDOW_CURSOR_CAPTURED.
void window_set_cursor_mode(int mode);
void window_cursor_position(double* x, double* y);
// Printable name of a physical key (window-system key code) into buffer, always terminated when
// length > 0. Returns the characters written, without the terminator.
int window_key_label(int key, char* buffer, size_t length);
// The clipboard's text or nullptr; valid until the next window call.
const char* window_clipboard_text(void);
// Logical processors reported by the operating system (at least 1).
int window_processor_count(void);
// Switches between fullscreen on the primary monitor and an 800 x 600 window.
void window_toggle_fullscreen(void);
// Asks for a screenshot of the next finished frame; it is written just before that frame is shown.
void window_request_screenshot(void);
// Reads the current back buffer (xres x yres) and writes it as PNG to path. False when it could not
// be written.
bool window_screenshot_write(const char* path);

// Key-state update and the two global keys for one bound action (action is ACTION_PRESS,
// ACTION_RELEASE or ACTION_REPEAT; ctrl non-zero while Control is held).
void keys(int action_id, int scancode, int action, int ctrl);
