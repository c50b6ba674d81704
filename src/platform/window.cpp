/*
 * Keeps the program's one GLFW window and its OpenGL context, and turns window-system events into
 * the program's own action and button codes. Callbacks run while window_present or
 * window_wait_events processes events; they note the time of the input and pass the event to the
 * matching hook, if one is set. A key first goes through the configured bindings, and fullscreen
 * and screenshot actions are then carried out here. A screenshot is only flagged at first and is
 * taken by the next window_present, before its swap. The shared state is held in plain variables
 * without a lock, and GLFW wants its window and event calls on the main thread.
 */
#include "platform/window.h"

#include "base/config.h"
#include "base/file.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/version.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Includes the terminator: snprintf cuts a longer title to 127 bytes.
constexpr int TITLE_LENGTH = 128;
// Leaving a fullscreen the program started in gives this size: there is no earlier window to restore.
constexpr int WINDOWED_WIDTH = 800;
constexpr int WINDOWED_HEIGHT = 600;

constexpr int SCREENSHOT_SUFFIXES = 100; // names per calendar second
// Far above any icon file (a 256 x 256 image is some 100 KB at most).
constexpr size_t ICON_FILE_CAP = 4u << 20;

// Null before window_create and after window_terminate; the public functions test it before calls
// that need a window.
GLFWwindow* window_handle = nullptr;
int frame_rate = 0;
// Where the window stood and how large it was before it went fullscreen; unknown (width 0) when it
// started fullscreen.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};
// Filled by window_toggle_fullscreen just before it leaves windowed mode, and cleared by
// window_terminate.
WindowPlace windowed_place;
// window_time of the last input or window event; negative before the first.
double input_time = -1.0;

void note_input(void) { input_time = window_time(); }
// Null members are allowed: each callback tests its own hook before calling it.
WindowHooks window_hooks = {};
// Set by window_request_screenshot and cleared by the next window_present, so several requests
// within one frame give one picture.
bool screenshot_pending = false;

// Window-system action codes (release 0, press 1, repeat 2) to the program's codes.
int translate_action(int action) {
    switch (action) {
    case GLFW_RELEASE: return ACTION_RELEASE;
    case GLFW_PRESS: return ACTION_PRESS;
    case GLFW_REPEAT: return ACTION_REPEAT;
    // A code unknown here becomes -1, which on_key passes on like any other translated action.
    default: return -1;
    }
}

// The window system numbers right 1 and middle 2; the program the other way round.
int translate_button(int button) {
    if (button == GLFW_MOUSE_BUTTON_RIGHT)
        return MOUSE_BUTTON_RIGHT;
    if (button == GLFW_MOUSE_BUTTON_MIDDLE)
        return MOUSE_BUTTON_MIDDLE;
    // The left button (0) and the side buttons (3 and up) have the same number on both sides.
    return button;
}

// Gives the mask bit itself (2) rather than 1 when Control is held, so hooks have to test it
// against zero.
int control_flag(int mods) { return mods & GLFW_MOD_CONTROL; }

void on_window_error(int code, const char* description) {
    log_fatal("Major error occured: [%i] %s", code, description ? description : "");
}

// The size is in pixels, which on a scaled display can differ from the window size in screen
// coordinates.
void on_framebuffer_size(GLFWwindow*, int width, int height) {
    note_input();
    if (window_hooks.framebuffer_resize)
        window_hooks.framebuffer_resize(width, height);
}

// One key can be bound to several actions. Each gets its own window_key_action and then its own
// hook call, so the configuration has seen the event before the hook runs. The hook receives both
// the raw GLFW action and the translated one.
void on_key(GLFWwindow*, int key, int, int action, int mods) {
    note_input();
    const int ctrl = control_flag(mods);
    const int translated = translate_action(action);
    int count = config_key_translate(key, nullptr);
    if (count <= 0) {
        // An unbound key still reaches the hook, once, as ACTION_NONE with its key code, so code
        // that wants raw keys can see it.
        if (window_hooks.key)
            window_hooks.key(ACTION_NONE, action, translated, ctrl, key);
        return;
    }
    // The call with a null array only asks for the number of actions; the second one fills the
    // array sized from it.
    std::vector<int> ids(count);
    count = config_key_translate(key, ids.data());
    // Both limits are needed: the second call's count says how many ids were filled, and the
    // array's size guards against a larger answer than the first.
    for (int i = 0; i < count && i < static_cast<int>(ids.size()); i++) {
        window_key_action(ids[i], translated);
        if (window_hooks.key)
            window_hooks.key(ids[i], action, translated, ctrl, key);
    }
}

// Carries typed text as Unicode code points with layout and modifiers already applied, apart from
// the key events handled by on_key.
void on_char(GLFWwindow*, unsigned int codepoint) {
    note_input();
    if (window_hooks.character)
        window_hooks.character(codepoint);
}

void on_mouse_button(GLFWwindow*, int button, int action, int mods) {
    note_input();
    if (action != GLFW_PRESS && action != GLFW_RELEASE)
        return;
    if (window_hooks.mouse_button)
        window_hooks.mouse_button(translate_button(button), translate_action(action), control_flag(mods));
}

void on_cursor_move(GLFWwindow*, double x, double y) {
    note_input();
    if (window_hooks.cursor_move)
        window_hooks.cursor_move(x, y);
}

void on_mouse_scroll(GLFWwindow*, double xoffset, double yoffset) {
    note_input();
    if (window_hooks.scroll)
        window_hooks.scroll(xoffset, yoffset);
}

// The window was uncovered, or gained or lost the focus: what it shows is to be drawn anew.
void on_refresh(GLFWwindow*) { note_input(); }
void on_focus(GLFWwindow*, int) { note_input(); }

// Null when no monitor is connected, so callers must test it. The mode belongs to GLFW and must
// not be freed.
const GLFWvidmode* primary_mode(void) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    return monitor ? glfwGetVideoMode(monitor) : nullptr;
}

// Names for the keys the window system leaves unnamed (glfwGetKeyName covers printable keys only).
const char* fallback_key_name(int key, char* buffer, size_t length) {
    // The result is either a string literal or the caller's buffer, so it must not be used after
    // that buffer is gone.
    switch (key) {
    case GLFW_KEY_SPACE: return "Space";
    case GLFW_KEY_ESCAPE: return "Escape";
    case GLFW_KEY_ENTER: return "Enter";
    case GLFW_KEY_TAB: return "Tab";
    case GLFW_KEY_BACKSPACE: return "Backspace";
    case GLFW_KEY_INSERT: return "Insert";
    case GLFW_KEY_DELETE: return "Delete";
    case GLFW_KEY_RIGHT: return "Right";
    case GLFW_KEY_LEFT: return "Left";
    case GLFW_KEY_DOWN: return "Down";
    case GLFW_KEY_UP: return "Up";
    case GLFW_KEY_PAGE_UP: return "Page Up";
    case GLFW_KEY_PAGE_DOWN: return "Page Down";
    case GLFW_KEY_HOME: return "Home";
    case GLFW_KEY_END: return "End";
    case GLFW_KEY_CAPS_LOCK: return "Caps Lock";
    case GLFW_KEY_SCROLL_LOCK: return "Scroll Lock";
    case GLFW_KEY_NUM_LOCK: return "Num Lock";
    case GLFW_KEY_PRINT_SCREEN: return "Print Screen";
    case GLFW_KEY_PAUSE: return "Pause";
    case GLFW_KEY_KP_DECIMAL: return "Keypad .";
    case GLFW_KEY_KP_DIVIDE: return "Keypad /";
    case GLFW_KEY_KP_MULTIPLY: return "Keypad *";
    case GLFW_KEY_KP_SUBTRACT: return "Keypad -";
    case GLFW_KEY_KP_ADD: return "Keypad +";
    case GLFW_KEY_KP_ENTER: return "Keypad Enter";
    case GLFW_KEY_KP_EQUAL: return "Keypad =";
    case GLFW_KEY_LEFT_SHIFT: return "Left Shift";
    case GLFW_KEY_LEFT_CONTROL: return "Left Control";
    case GLFW_KEY_LEFT_ALT: return "Left Alt";
    case GLFW_KEY_LEFT_SUPER: return "Left Super";
    case GLFW_KEY_RIGHT_SHIFT: return "Right Shift";
    case GLFW_KEY_RIGHT_CONTROL: return "Right Control";
    case GLFW_KEY_RIGHT_ALT: return "Right Alt";
    case GLFW_KEY_RIGHT_SUPER: return "Right Super";
    case GLFW_KEY_MENU: return "Menu";
    default: break;
    }
    // These ranges rely on GLFW numbering the keys consecutively: F12 lies 11 above F1, and 11 + 1
    // gives "F12". A key that fits no range is shown by number, so GLFW_KEY_UNKNOWN (-1) becomes
    // "Key -1".
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25)
        snprintf(buffer, length, "F%d", key - GLFW_KEY_F1 + 1);
    else if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        snprintf(buffer, length, "Keypad %d", key - GLFW_KEY_KP_0);
    // Without a window to ask for the layout, a printable key is named as the US keyboard has it
    // (its key code is that character, letters in capitals).
    else if (key > GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT)
        snprintf(buffer, length, "%c", char(key));
    else
        snprintf(buffer, length, "Key %d", key);
    return buffer;
}

// One size of the icon, decoded; empty when the file is broken or of another size (with a line).
std::vector<unsigned char> load_icon(const std::string& path, int size) {
    size_t length = 0;
    unsigned char* bytes = static_cast<unsigned char*>(file_load_capped(path.c_str(), ICON_FILE_CAP, &length));
    // Stays empty on every failure, which is how set_icon knows to leave this size out.
    std::vector<unsigned char> rgba;
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    // The size is read from the header first: a file that claims more is never decoded.
    const bool sized = bytes && lodepng_inspect(&width, &height, &state, bytes, length) == 0 &&
                       width == static_cast<unsigned>(size) && height == static_cast<unsigned>(size);
    lodepng_state_cleanup(&state);
    if (sized && lodepng::decode(rgba, width, height, bytes, length) != 0)
        rgba.clear();
    // Reached on success and failure alike; free accepts the null pointer left by a file that
    // could not be loaded.
    free(bytes);
    if (rgba.empty())
        log_warn("The window icon %s is not a %d x %d PNG image", path.c_str(), size, size);
    return rgba;
}

// Every size of the icon the data has; the window system picks what it shows. Data without any (as
// the tests' folders are) leaves the window without one, said in one line.
void set_icon(void) {
    // These buffers need to live only until glfwSetWindowIcon returns, because GLFW copies the
    // pixels.
    std::vector<std::vector<unsigned char>> pixels;
    pixels.reserve(std::size(WINDOW_ICON_SIZES)); // the images point into them
    std::vector<GLFWimage> images;
    for (int size : WINDOW_ICON_SIZES) {
        char name[64];
        snprintf(name, sizeof name, WINDOW_ICON_FORMAT, size);
        const std::string path = paths_asset(name);
        // A missing size is passed over quietly; load_icon, which warns, runs only for a file that
        // is there.
        pixels.push_back(file_accessible(path.c_str()) ? load_icon(path, size) : std::vector<unsigned char>{});
        if (!pixels.back().empty())
            images.push_back(GLFWimage{size, size, pixels.back().data()});
    }
    if (images.empty())
        log_info("The window has no icon: the data in %s has none", paths_folder(PATHS_ASSETS));
    else
        glfwSetWindowIcon(window_handle, static_cast<int>(images.size()), images.data());
}

void write_screenshot(void) {
    char path[PATH_MAX];
    // The name comes from the current second, so pictures taken within the same second are told
    // apart by a suffix.
    if (!window_screenshot_name(static_cast<long>(time(nullptr)), path, sizeof path)) {
        log_error("Could not save a screenshot: no free name left for this second");
        return;
    }
    const bool written = window_screenshot_write(path);
    // A hook takes the place of the log lines and hears of success and failure alike. The path is
    // a local buffer, so a hook that keeps it must copy it. When no name was found, the hook is
    // not called.
    if (window_hooks.screenshot)
        window_hooks.screenshot(path, written);
    else if (written)
        log_info("Saved screenshot as %s", path);
    else
        log_error("Could not save screenshot as %s", path);
}

} // namespace

// Replaces the whole set at once: a member left null in the new set switches that hook off.
void window_set_hooks(const WindowHooks& hooks) { window_hooks = hooks; }

// Returns only with a window whose context is current; a failed start or a failed window ends the
// process with code 1. The window is created hidden, then placed and given its icon before it is
// shown, so the player does not see it move.
void window_create(void) {
    // GLFW allows this before glfwInit, so an error during the start itself is reported too.
    glfwSetErrorCallback(on_window_error);
    if (!glfwInit()) {
        log_fatal("GLFW3 init failed");
        exit(1);
    }
    // Hints given before glfwInit are discarded by it, so they follow the start.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // This is the lowest version accepted, not an exact one: the driver may give a newer
    // compatible context.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    if (settings.multisamples > 0)
        glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
    // These two hints name the window for X11 desktops and have no effect on other systems.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, WINDOW_CLASS);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, WINDOW_CLASS);

    char title[TITLE_LENGTH];
    snprintf(title, sizeof title, "Tarnwick %s", TARNWICK_VERSION);
    // A monitor makes the window fullscreen on it; null makes it an ordinary window.
    window_handle = glfwCreateWindow(settings.xres, settings.yres, title,
                                     settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (!window_handle) {
        log_fatal("Could not open window");
        glfwTerminate();
        exit(1);
    }
    // Centres the window on the primary monitor: 800 x 600 on a 1920 x 1080 screen goes to (560,
    // 240). Without a known mode it stays where the system put it.
    if (const GLFWvidmode* mode = primary_mode())
        glfwSetWindowPos(window_handle, static_cast<int>((mode->width - settings.xres) * 0.5),
                         static_cast<int>((mode->height - settings.yres) * 0.5));
    set_icon();
    glfwShowWindow(window_handle);
    glfwMakeContextCurrent(window_handle);
    glfwSetFramebufferSizeCallback(window_handle, on_framebuffer_size);
    glfwSetKeyCallback(window_handle, on_key);
    glfwSetCharCallback(window_handle, on_char);
    glfwSetMouseButtonCallback(window_handle, on_mouse_button);
    glfwSetCursorPosCallback(window_handle, on_cursor_move);
    glfwSetScrollCallback(window_handle, on_mouse_scroll);
    glfwSetWindowRefreshCallback(window_handle, on_refresh);
    glfwSetWindowFocusCallback(window_handle, on_focus);
    // Raw motion leaves out the desktop's pointer acceleration. GLFW applies it only while the
    // cursor is captured, so menus keep the normal pointer.
    if (glfwRawMouseMotionSupported())
        glfwSetInputMode(window_handle, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
}

// Clears the handle and what belonged to this window, so a later window_create does not inherit an
// old position or a waiting screenshot. The hooks and the frame rate are kept. glfwTerminate
// destroys the window itself.
void window_terminate(void) {
    window_handle = nullptr;
    windowed_place = WindowPlace{};
    input_time = -1.0;
    screenshot_pending = false;
    glfwTerminate();
}

void window_apply_settings(void) {
    if (!window_handle)
        return;
    glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
    // Done before the monitor is looked up, so the new size and swap interval apply even when no
    // monitor mode is known.
    glfwSetWindowSize(window_handle, settings.xres, settings.yres);
    window_apply_swap_interval();
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode)
        return;
    // Fullscreen takes the configured resolution at the monitor's present refresh rate, whereas
    // window_toggle_fullscreen takes the monitor's present size. The windowed branch centres the
    // window again, wherever the player had moved it.
    if (settings.fullscreen)
        glfwSetWindowMonitor(window_handle, monitor, 0, 0, settings.xres, settings.yres, mode->refreshRate);
    else
        glfwSetWindowMonitor(window_handle, nullptr, (mode->width - settings.xres) / 2,
                             (mode->height - settings.yres) / 2, settings.xres, settings.yres, GLFW_DONT_CARE);
}

void window_set_title(const char* suffix) {
    if (!window_handle)
        return;
    char title[TITLE_LENGTH];
    if (suffix)
        snprintf(title, sizeof title, "Tarnwick %s - %s", TARNWICK_VERSION, suffix);
    else
        snprintf(title, sizeof title, "Tarnwick %s", TARNWICK_VERSION);
    glfwSetWindowTitle(window_handle, title);
}

// The time passes through float, so its step grows with the running time: from 4096 seconds on it
// is 1/2048 s, about half a millisecond. note_input uses this same clock, so window_input_time can
// be compared with it directly.
double window_time(void) { return static_cast<double>(static_cast<float>(glfwGetTime())); }

void window_present(void) {
    if (!window_handle)
        return;
    // The frame about to be shown is complete in the back buffer only until the swap.
    if (screenshot_pending) {
        // Cleared before the writing, so a request made by the screenshot hook is kept for the
        // next frame.
        screenshot_pending = false;
        write_screenshot();
    }
    glfwSwapBuffers(window_handle);
    // The callbacks run in here, after the swap, so a screenshot key pressed now captures the
    // following frame.
    glfwPollEvents();
}

void window_wait_events(double seconds) {
    // Written as a negation so that NaN returns at once too, like zero and negative times.
    if (!(seconds > 0.0))
        return;
    if (window_handle) {
        // Returns early when an event arrives, after running its callbacks.
        glfwWaitEventsTimeout(seconds);
        return;
    }
    // Without a window there are no events to wait for, so this only sleeps. 1.25 seconds splits
    // into 1 second and 250000000 nanoseconds; a signal can end the sleep sooner.
    struct timespec duration;
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = static_cast<long>((seconds - static_cast<double>(duration.tv_sec)) * 1e9);
    nanosleep(&duration, nullptr);
}

double window_input_time(void) { return input_time; }

int window_refresh_rate(void) {
    if (!window_handle)
        return 0;
    // Only a fullscreen window has a monitor of its own; for an ordinary window the primary
    // monitor's rate is given. 0 means the rate is not known.
    GLFWmonitor* monitor = glfwGetWindowMonitor(window_handle);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : primary_mode();
    return mode && mode->refreshRate > 0 ? mode->refreshRate : 0;
}

// True without a window as well, so a loop that waits for this ends instead of running on with
// nothing to show.
bool window_should_close(void) { return !window_handle || glfwWindowShouldClose(window_handle); }

// Only sets the flag that window_should_close reads; the window stays open until window_terminate.
void window_request_close(void) {
    if (window_handle)
        glfwSetWindowShouldClose(window_handle, GLFW_TRUE);
}

// The interval belongs to the current context, so this does nothing before window_create has made
// one.
void window_set_swap_interval(int interval) {
    if (window_handle)
        glfwSwapInterval(interval);
}

// Values above 1 turn the wait for the display off: 60 gives 0, while 0, 1 and negative values
// pass unchanged.
int window_swap_interval_for(int vsync) { return vsync > 1 ? 0 : vsync; }

void window_apply_swap_interval(void) { window_set_swap_interval(window_swap_interval_for(settings.vsync)); }

void window_set_cursor_mode(int mode) {
    if (!window_handle)
        return;
    // The mode is set only when it really changes, so repeated calls do nothing. A cursor that is
    // merely hidden matches neither branch and is left alone.
    int current = glfwGetInputMode(window_handle, GLFW_CURSOR);
    if (mode == WINDOW_CURSOR_NORMAL && current == GLFW_CURSOR_DISABLED)
        glfwSetInputMode(window_handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    else if (mode == WINDOW_CURSOR_CAPTURED && current == GLFW_CURSOR_NORMAL)
        glfwSetInputMode(window_handle, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
}

// -1 means there is no window. A hidden but free cursor counts as normal.
int window_cursor_mode(void) {
    if (!window_handle)
        return -1;
    return glfwGetInputMode(window_handle, GLFW_CURSOR) == GLFW_CURSOR_DISABLED ? WINDOW_CURSOR_CAPTURED
                                                                                : WINDOW_CURSOR_NORMAL;
}

// Either pointer may be null when only one coordinate is wanted; without a window both are 0.
void window_cursor_position(double* x, double* y) {
    double cx = 0.0, cy = 0.0;
    if (window_handle)
        glfwGetCursorPos(window_handle, &cx, &cy);
    if (x)
        *x = cx;
    if (y)
        *y = cy;
}

int window_key_label(int key, char* buffer, size_t length) {
    if (!buffer || length == 0)
        return 0;
    char fallback[32];
    // Keypad keys get their own names: the window system would label keypad 7 and the 7 key alike.
    bool keypad = key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL;
    // glfwGetKeyName follows the player's keyboard layout. It needs GLFW running, which the window
    // handle stands for here, and gives null for keys that print nothing.
    const char* name = (key != GLFW_KEY_UNKNOWN && !keypad && window_handle) ? glfwGetKeyName(key, 0) : nullptr;
    if (!name || !name[0])
        name = fallback_key_name(key, fallback, sizeof fallback);
    int written = snprintf(buffer, length, "%s", name);
    if (written < 0)
        return 0;
    // snprintf reports the length it wanted, so a cut label is counted as stored: "Page Down" in 8
    // bytes becomes "Page Do" and returns 7.
    return written < static_cast<int>(length) ? written : static_cast<int>(length) - 1;
}

// Null without a window or when the clipboard holds no text. GLFW owns the string and keeps it
// only until the next clipboard call or its shutdown, so copy it to keep it.
const char* window_clipboard_text(void) { return window_handle ? glfwGetClipboardString(window_handle) : nullptr; }

void window_toggle_fullscreen(void) {
    if (!window_handle)
        return;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode)
        return;
    // The direction is taken from the setting, not from the window, so each switch must be
    // followed by config_set_fullscreen or the next toggle would go the wrong way.
    if (settings.fullscreen) {
        WindowPlace place = windowed_place;
        if (place.width <= 0 || place.height <= 0)
            place = {(mode->width - WINDOWED_WIDTH) / 2, (mode->height - WINDOWED_HEIGHT) / 2, WINDOWED_WIDTH,
                     WINDOWED_HEIGHT};
        glfwSetWindowMonitor(window_handle, nullptr, place.x, place.y, place.width, place.height, GLFW_DONT_CARE);
        config_set_fullscreen(0);
    } else {
        // Must be read before the switch; afterwards GLFW would report the fullscreen position and
        // size.
        glfwGetWindowPos(window_handle, &windowed_place.x, &windowed_place.y);
        glfwGetWindowSize(window_handle, &windowed_place.width, &windowed_place.height);
        glfwSetWindowMonitor(window_handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        config_set_fullscreen(1);
    }
}

// Other code reads the live value through this constant reference and can change it only through
// the setter.
const int& frames_per_second = frame_rate;
void window_set_frames_per_second(int fps) { frame_rate = fps; }

void window_request_screenshot(void) { screenshot_pending = true; }

bool window_screenshot_name(long t, char* buffer, size_t length) {
    const std::string folder = paths_file(PATHS_DATA, WINDOW_SCREENSHOT_FOLDER);
    // The first try has no suffix and the next ones count from 2: for t = 1000 they are 1000.png,
    // 1000-2.png and so on up to 1000-100.png.
    for (int n = 1; n <= SCREENSHOT_SUFFIXES; n++) {
        const int written = n == 1 ? snprintf(buffer, length, "%s/%ld.png", folder.c_str(), t)
                                   : snprintf(buffer, length, "%s/%ld-%d.png", folder.c_str(), t, n);
        // snprintf does not count the terminator, so a result equal to length is already cut.
        // Later suffixes are no shorter, so the search stops here.
        if (written < 0 || static_cast<size_t>(written) >= length)
            return false;
        // A dangling link takes its name too: nothing is ever written through it.
        if (!file_entry_exists(buffer))
            return true;
    }
    return false;
}

// Reads the framebuffer of the current context, so it has to run after drawing and before the
// swap, as window_present does. False covers no window, an empty framebuffer such as a minimised
// window's, a failed encoding and a failed write.
bool window_screenshot_write(const char* path) {
    if (!window_handle)
        return false;
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_handle, &width, &height);
    if (width <= 0 || height <= 0)
        return false;
    // Four bytes per pixel: 640 x 480 gives rows of 2560 bytes and an image of 1228800.
    size_t row = static_cast<size_t>(width) * 4;
    size_t image = row * static_cast<size_t>(height);
    // One block holds both images: as read (bottom-up) and as written (top-down, opaque).
    unsigned char* block = static_cast<unsigned char*>(calloc(2, image));
    if (!block)
        LOG_OUT_OF_MEMORY();
    unsigned char* read = block;
    unsigned char* flipped = block + image;
    // Rows of 4-byte pixels are already multiples of 4, so OpenGL adds no padding and the row
    // offsets below hold.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read);
    // OpenGL's first row is the bottom one and PNG's is the top one, so output row 0 comes from
    // row height - 1.
    for (int y = 0; y < height; y++) {
        unsigned char* src = read + static_cast<size_t>(height - 1 - y) * row;
        // The framebuffer's alpha is left over from blending; kept, it would make parts of the
        // picture transparent in a viewer.
        for (int x = 0; x < width; x++)
            src[x * 4 + 3] = 255;
        memcpy(flipped + static_cast<size_t>(y) * row, src, row);
    }
    unsigned char* png = nullptr;
    size_t png_size = 0;
    const unsigned error =
        lodepng_encode32(&png, &png_size, flipped, static_cast<unsigned>(width), static_cast<unsigned>(height));
    free(block);
    // A new file only, never over anything and never through a link.
    const bool written = error == 0 && file_write_new(path, png, png_size);
    // lodepng allocates this with malloc by default; after a failed encoding it may be null, which
    // free accepts.
    free(png);
    return written;
}

void window_key_action(int action_id, int action) {
    // Ids outside the table, ACTION_NONE among them, are dropped before they reach the
    // configuration.
    if (action_id <= ACTION_NONE || action_id >= ACTION_COUNT)
        return;
    config_key_event(action_id, action);
    // The configuration gets releases and repeats too, but the actions below run on the first
    // press only; otherwise holding the key would keep switching fullscreen.
    if (action != ACTION_PRESS)
        return;
    if (action_id == ACTION_FULLSCREEN)
        window_toggle_fullscreen();
    else if (action_id == ACTION_SCREENSHOT)
        window_request_screenshot();
}
