#pragma once
// The desktop window, its OpenGL context and every input event. Everything here runs on the main
// thread; events are delivered inside window_present. The window keeps the per-action key states
// (through the key bindings of base/config.h) and handles the fullscreen and screenshot keys itself;
// every event then goes up through the hooks, which app wires to the active screen.
#include <cstddef>

// Mouse buttons as the rest of the program numbers them.
enum { MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_MIDDLE = 1, MOUSE_BUTTON_RIGHT = 2 };

// Cursor modes of window_set_cursor_mode.
enum { WINDOW_CURSOR_CAPTURED = 0, WINDOW_CURSOR_NORMAL = 1 };

// What the window tells the layers above. Null entries are skipped.
struct WindowHooks {
    // One call per action bound to the key, in binding order, after its key state was updated (action
    // id ACTION_NONE for an unbound key). key_action is the window system's own code (0 release,
    // 1 press, 2 repeat), action the program's (ACTION_PRESS, ACTION_RELEASE, ACTION_REPEAT, or -1
    // for a code it does not know); ctrl is non-zero while Control is held; key is the physical key.
    void (*key)(int action_id, int key_action, int action, int ctrl, int key);
    // A typed character (Unicode code point).
    void (*character)(unsigned int codepoint);
    // A press or release (ACTION_PRESS, ACTION_RELEASE) of a program button (MOUSE_BUTTON_*).
    void (*mouse_button)(int button, int action, int ctrl);
    // The cursor moved (window pixels, y downwards).
    void (*cursor_move)(double x, double y);
    // Wheel offsets as the window system reports them.
    void (*scroll)(double xoffset, double yoffset);
    // The framebuffer has a new size (0 x 0 while minimised).
    void (*framebuffer_resize)(int width, int height);
    // A screenshot was written to path (saved) or could not be (written is false). Without this hook
    // the window logs it.
    void (*screenshot)(const char* path, bool written);
};
// Replaces the hooks; those of a window already open apply from the next event on.
void window_set_hooks(const WindowHooks& hooks);

// The window's class and instance name: what a desktop entry's StartupWMClass names.
constexpr const char* WINDOW_CLASS = "tarnwick";
// The window's icon at these sizes (pixels a side), each "icons/tarnwick-<size>.png" in the data, made
// by the asset generator.
constexpr int WINDOW_ICON_SIZES[] = {48, 64, 128, 256};
constexpr const char* WINDOW_ICON_FORMAT = "icons/tarnwick-%d.png";

// Creates the window (class WINDOW_CLASS, with the icon when the data has it) and its context from
// settings and installs the input callbacks. Ends the process (status 1) when the window system or the
// window cannot be brought up.
void window_create(void);
// Ends the window system; the window and its context are gone afterwards.
void window_terminate(void);
// Re-applies size, samples, swap interval and fullscreen from settings.
void window_apply_settings(void);
// nullptr gives the plain title; otherwise the suffix follows the version.
void window_set_title(const char* suffix);
// Seconds since the window system started, rounded to single precision.
double window_time(void);
// Frames per second of the last frame: the main loop sets it once per frame, the HUD shows it.
extern const int& frames_per_second;
void window_set_frames_per_second(int fps);
// Swaps the buffers, then delivers pending events (all input callbacks run here).
void window_present(void);
// Waits up to seconds for events and delivers them (the input callbacks run here too); returns
// early once one came. Without a window it sleeps.
void window_wait_events(double seconds);
// window_time of the last input or window event (a key, a character, a button, the cursor, the wheel,
// a new size, the window uncovered or focused); negative before the first.
double window_input_time(void);
// The refresh rate of the display the window is on (its monitor when fullscreen, else the primary
// one); 0 when the window system does not know it (as under a virtual X server) or without a window.
int window_refresh_rate(void);
bool window_should_close(void);
// Asks the main loop to end, as closing the window does (the Quit buttons of the menus).
void window_request_close(void);
void window_set_swap_interval(int interval);
// The swap interval a vsync setting asks for: values above 1 are a frame-rate cap (interval 0).
int window_swap_interval_for(int vsync);
// Sets the swap interval for settings.vsync.
void window_apply_swap_interval(void);
// WINDOW_CURSOR_NORMAL or WINDOW_CURSOR_CAPTURED.
void window_set_cursor_mode(int mode);
// The cursor mode now: WINDOW_CURSOR_NORMAL, WINDOW_CURSOR_CAPTURED, or -1 without a window.
int window_cursor_mode(void);
void window_cursor_position(double* x, double* y);
// Printable name of a physical key (window-system key code) into buffer, always terminated when
// length > 0. Returns the characters written, without the terminator.
int window_key_label(int key, char* buffer, size_t length);
// The clipboard's text or nullptr; valid until the next window call.
const char* window_clipboard_text(void);
// Switches between fullscreen on the primary monitor and the window as it was before (its size and
// position; an 800 x 600 window in the middle when the program started fullscreen).
void window_toggle_fullscreen(void);
// The screenshots' folder, in the data folder of base/paths.h.
constexpr const char* WINDOW_SCREENSHOT_FOLDER = "screenshots";
// Asks for a screenshot of the next finished frame; it is written just before that frame is shown,
// as "screenshots/<seconds>.png", or "screenshots/<seconds>-2.png" and on for more in the same second.
void window_request_screenshot(void);
// The first name of that pattern for calendar time t that no file has yet, into buffer. False when
// every suffix up to a hundred is taken (or the buffer is too small).
bool window_screenshot_name(long t, char* buffer, size_t length);
// Reads the current back buffer (xres x yres) and writes it as PNG to path. False when it could not
// be written.
bool window_screenshot_write(const char* path);

// One bound action's key event (ACTION_PRESS, ACTION_RELEASE or ACTION_REPEAT): its key state
// (config_key_event), then on a press the two keys the window handles itself, fullscreen and
// screenshot. What the key callback does for every bound action before the hook hears of it.
void window_key_action(int action_id, int action);
