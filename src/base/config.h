#pragma once
// User settings ("config.ini", section [client]) and key bindings (section [controls]).
#include "base/list.h"

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

// The settings file, in the settings folder of base/paths.h.
constexpr const char* CONFIG_FILE_NAME = "config.ini";

// The volume setting runs from 0 (silent) to this; the listener gain is vol / 10.
constexpr int CONFIG_VOL_MAX = 10;
// The upper end of a range that has none; the settings screen edits such a value in a number field.
constexpr int CONFIG_NO_LIMIT = INT_MAX;

// Every setting, described once. A row of CONFIG_SETTINGS gives, in this order:
//   type        INT (int), FLOAT (float) or TEXT (char[max + 1])
//   field       its member of Settings
//   key         its name in [client]; "" for a setting the file never holds
//   default     the built-in value
//   min, max    the range a value read from the file is kept within, and the settings screen's range
//               (a text: 0 and its longest length, a longer one is cut)
//   file        how the file holds it:
//                 SAVED    read, and written by a save: "%i", "%0.6f", or the text with its control
//                          characters as '?'
//                 NEGATED  as SAVED, but the file holds 1 for 0 and 0 for anything else
//                 KEPT     read, never written: its line stays as the player wrote it and a save adds
//                          none (a command line may point it elsewhere for one run)
//                 NONE     not in the file
//   screen      its row on the settings screen, counted from 1; 0 for none
//   label, help the settings screen's label and help line ("" for none)
// From these follow the record Settings, its defaults (config_defaults), reading and the clamps, the
// settings screen's rows (config_settings) and the save. A save adds the keys a file lacks in the order
// of the rows.
//
// Adding a setting: one row here, in the place a save should add its key (after the others of its kind
// is the usual place), with a screen row number after the last one in use to show it; then a case in
// the table of tests/base/test_config_table.cpp. Every module reads it as settings.<field>.
#define CONFIG_SETTINGS(S)                                                                                  \
    S(TEXT, name, "name", "DEV_CLIENT", 0, 15, SAVED,                                                       \
      1, "Name", "Ingame player name")                                                                      \
    S(INT, xres, "xres", 800, 0, CONFIG_NO_LIMIT, SAVED,                                                    \
      5, "Game width", "Default: 800")                                                                      \
    S(INT, yres, "yres", 600, 0, CONFIG_NO_LIMIT, SAVED,                                                    \
      6, "Game height", "Default: 600")                                                                     \
    S(INT, fullscreen, "windowed", 0, 0, 1, NEGATED,                                                        \
      8, "Fullscreen", "")                                                                                  \
    S(INT, multisamples, "multisamples", 0, 0, 16, SAVED,                                                   \
      9, "Multisamples", "Smooth out block edges")                                                          \
    S(INT, greedy_meshing, "greedy_meshing", 1, 0, 1, SAVED,                                                \
      12, "Greedy meshing", "Join similar mesh faces")                                                      \
    /* 0: no swap interval; 1: swap interval 1, and where the swap does not wait the loop sleeps to the */  \
    /* display's refresh rate; N > 1: no swap interval, the loop sleeps to N fps */                         \
    S(INT, vsync, "vsync", 1, 0, CONFIG_NO_LIMIT, SAVED,                                                    \
      7, "V-Sync", "Limits your game's fps")                                                                \
    /* Mouse look turns by sensitivity / 5 * 0.002 radians per pixel: 5 is the plain 0.002 (a quarter */    \
    /* turn for some 800 pixels). A default of 0.002 would need a thousandfold of that. */                  \
    S(FLOAT, mouse_sensitivity, "mouse_sensitivity", 5.0, 0, CONFIG_NO_LIMIT, SAVED,                        \
      2, "Mouse sensitivity", "")                                                                           \
    /* Off unless the player asks: no page opens uninvited. */                                              \
    S(INT, show_news, "show_news", 0, 0, 1, SAVED,                                                          \
      18, "Show news", "Open the kel news on exit")                                                         \
    S(INT, vol, "vol", 10, 0, CONFIG_VOL_MAX, SAVED,                                                        \
      4, "Volume", "")                                                                                      \
    S(INT, show_fps, "show_fps", 0, 0, 1, SAVED,                                                            \
      16, "Show fps", "Show current fps and ping ingame")                                                   \
    S(INT, point_models, "point_models", 0, 0, 1, SAVED,                                                    \
      10, "Point models", "Draw models as round points")                                                    \
    S(INT, force_displaylist, "force_displaylist", 0, 0, 1, SAVED,                                          \
      13, "Force Displaylist", "Enable this on buggy drivers")                                              \
    S(INT, inverty, "inverty", 0, 0, 1, SAVED,                                                              \
      17, "Invert y", "Invert vertical mouse movement")                                                     \
    S(INT, smooth_fog, "smooth_fog", 0, 0, 1, SAVED,                                                        \
      14, "Smooth fog", "Enable this on buggy drivers")                                                     \
    S(INT, ambient_occlusion, "ambient_occlusion", 0, 0, 1, SAVED,                                          \
      15, "Ambient occlusion", "(won't work with greedy mesh)")                                             \
    S(FLOAT, camera_fov, "camera_fov", 70.0, 70, 100, SAVED,                                                \
      3, "Camera FOV", "Field of View in degrees")                                                          \
    S(INT, hold_down_sights, "hold_down_sights", 0, 0, 1, SAVED,                                            \
      11, "Hold down sights", "Only aim while pressing RMB")                                                \
    /* Every game session is written to "demos/" to be watched again. */                                    \
    S(INT, record_demos, "record_demos", 0, 0, 1, SAVED,                                                    \
      19, "Record demos", "Keep every game in demos/")                                                      \
    /* The in-game texts' size: a factor on the size that follows the window height. */                     \
    S(FLOAT, hud_scale, "hud_scale", 1.0, 0.5, 2.0, SAVED,                                                  \
      20, "HUD text size", "Texts over the game, 1 is normal")                                              \
    /* CROSSHAIR_* of ui/crosshair.h: the image, a dot or a cross of lines. */                              \
    S(INT, crosshair_style, "crosshair_style", 0, 0, 2, SAVED,                                              \
      21, "Crosshair", "Image, dot or cross")                                                               \
    /* One of the colours of ui/crosshair.h, which the settings screen names. */                            \
    S(INT, crosshair_color, "crosshair_color", 0, 0, 7, SAVED,                                              \
      22, "Crosshair colour", "")                                                                           \
    /* Its side in pixels, whatever the window size. */                                                     \
    S(INT, crosshair_size, "crosshair_size", 16, 4, 64, SAVED,                                              \
      23, "Crosshair size", "Side in pixels")                                                               \
    /* Draws and hit-tests a player's held item even where the player's own condition for it is false; */   \
    /* for looking at the first-person arms. */                                                             \
    S(INT, show_held_item, "show_held_item", 0, 0, 1, KEPT,                                                 \
      0, "", "")                                                                                            \
    /* The online services. Base addresses take "http://" or "https://", a host and an optional port. */    \
    /* Serves "/serverlist.json". */                                                                        \
    S(TEXT, serverlist_host, "serverlist_host", "https://list.tarnwick.net", 0, 127, KEPT,                  \
      0, "", "")                                                                                            \
    /* Serves "/tw/version/" and "/tw/news/". */                                                            \
    S(TEXT, services_host, "services_host", "https://services.tarnwick.net", 0, 127, KEPT,                  \
      0, "", "")                                                                                            \
    /* Opened at exit while show_news is set; empty opens nothing. */                                       \
    S(TEXT, news_page, "news_page", "https://tarnwick.net/news", 0, 127, KEPT,                              \
      0, "", "")                                                                                            \
    /* Where the update notice sends the player. */                                                         \
    S(TEXT, download_page, "download_page", "https://tarnwick.net/download", 0, 127, KEPT,                  \
      0, "", "")                                                                                            \
    /* Where the LAN query goes; empty: no LAN discovery. */                                                \
    S(TEXT, lan_broadcast, "lan_broadcast", "255.255.255.255", 0, 63, KEPT,                                 \
      0, "", "")                                                                                            \
    /* The first of the ten ports the LAN query goes to; the server ping checks it is a port. */            \
    S(INT, lan_port, "lan_port", 32880, INT_MIN, CONFIG_NO_LIMIT, KEPT,                                     \
      0, "", "")                                                                                            \
    /* MB the map cache may take; 0 keeps no maps. */                                                       \
    S(INT, cache_budget, "cache_budget", 256, 0, CONFIG_NO_LIMIT, KEPT,                                     \
      0, "", "")                                                                                            \
    /* MB the day's log file may grow to; then it takes one line saying so. */                             \
    S(INT, log_budget, "log_budget", 16, 0, CONFIG_NO_LIMIT, KEPT,                                          \
      0, "", "")                                                                                            \
    /* View distance in blocks. */                                                                          \
    S(FLOAT, render_distance, "", 128.0, 0, CONFIG_NO_LIMIT, NONE,                                          \
      0, "", "")

#define CONFIG_MEMBER_INT(field, max) int field;
#define CONFIG_MEMBER_FLOAT(field, max) float field;
#define CONFIG_MEMBER_TEXT(field, max) char field[(max) + 1];
#define CONFIG_MEMBER(type, field, key, def, min, max, ...) CONFIG_MEMBER_##type(field, max)

// Every user setting, one member a row of CONFIG_SETTINGS.
struct Settings {
    CONFIG_SETTINGS(CONFIG_MEMBER)
};

enum { CONFIG_TYPE_TEXT = 0, CONFIG_TYPE_INT = 1, CONFIG_TYPE_FLOAT = 2 };
enum { CONFIG_FILE_SAVED, CONFIG_FILE_NEGATED, CONFIG_FILE_KEPT, CONFIG_FILE_NONE };

// A row of CONFIG_SETTINGS as the config code reads it.
struct ConfigRow {
    int type;
    size_t offset; // of the field in Settings
    const char* key;
    double number;     // the default of a number
    const char* text;  // the default of a text
    double min;
    double max;
    int file;
    int screen;
    const char* label;
    const char* help;
};

#define CONFIG_DEFAULT_INT(def) def, ""
#define CONFIG_DEFAULT_FLOAT(def) def, ""
#define CONFIG_DEFAULT_TEXT(def) 0, def
#define CONFIG_ROW(type, field, key, def, min, max, file, screen, label, help)                              \
    {CONFIG_TYPE_##type, offsetof(Settings, field), key, CONFIG_DEFAULT_##type(def), min, max,              \
     CONFIG_FILE_##file, screen, label, help},

inline constexpr ConfigRow config_rows[] = {CONFIG_SETTINGS(CONFIG_ROW)};

// The live settings every module reads. Written only here: loading, the functions below, and
// the settings screen's apply (config_settings_set).
extern const Settings& settings;
// The copy the settings screen edits.
extern Settings settings_tmp;

// The smallest window the settings may ask for; a file asking for less gets the default size.
enum { CONFIG_MIN_XRES = 160, CONFIG_MIN_YRES = 120 };

// Writes the built-in defaults into s.
void config_defaults(Settings* s);
// The live settings back to the built-in defaults (start-up step 1).
void config_settings_reset(void);
// Replaces the live settings whole (the settings screen applies settings_tmp this way).
void config_settings_set(const Settings* s);
// The framebuffer size the window reports, kept as the window size to restore and save.
void config_set_window_size(int width, int height);
void config_set_fullscreen(int fullscreen);
// The volume setting, kept within 0..CONFIG_VOL_MAX.
void config_set_volume(int vol);

// One line of the settings file as it was read, kept so that a save writes every line it has no
// reason to change back byte for byte.
struct ConfigLine {
    std::string text;    // the line without its line break
    std::string ending;  // "\r\n", "\n", or "" for a last line without one
    std::string section; // the section the line lies in
    std::string name;    // what the reader made of a name/value line (both empty for other lines)
    std::string value;
    bool entry = false;  // a name/value line (or the continuation of one)
    bool header = false; // a section line
    // Where the value starts in text; npos where a changed value is written as a line anew (a
    // continuation, which carries the name of the line before it, or a line too long to be read whole).
    size_t value_at = std::string::npos;
};

// A row of the settings screen: a setting of CONFIG_SETTINGS with a screen row, in screen order.
struct ConfigSetting {
    void* value; // a field of settings_tmp
    int type;
    double min;
    double max;
    const char* name; // the label
    const char* help; // "" for none
};

struct ConfigKey {
    int def; // action id
    int key; // GLFW key code
    int toggle;
    char name[24];
    char display[24];
    char category[24];
};

// Every line of the file in file order, and the lines saves have added.
extern const std::vector<ConfigLine>& config_lines;
extern const List& config_settings; // ConfigSetting, the settings-screen table
extern const List& config_keys;     // ConfigKey, sorted by category then display name

// What saving tells the layers above, wired by app at start-up; unset hooks are skipped.
struct ConfigHooks {
    void (*before_save)(void); // release the cached model meshes, so a changed point_models shows
};
void config_set_hooks(const ConfigHooks& hooks);
// The hooks installed.
extern const ConfigHooks& config_hooks;

// Builds the key bindings and the settings screen's rows, and reads "config.ini" over the settings in
// force: every line is kept in config_lines, and the name/value lines of [client] and [controls] apply.
void config_reload(void);
// Gives a [client] key this value: the last line of that name in [client] (the one reading applies)
// takes it, or a new line at the end of the section. Written by the next save.
void config_set_value(const char* name, const char* value);
// Lists kept in sections of their own, one "name = value" line an item in order (the browser's
// favourite and recent servers): the values of the lines of that name in that section, and the
// same replaced by new values (the first line's place keeps them; the section's other lines stay
// as they are). Written by the next save.
std::vector<std::string> config_list(const char* section, const char* name);
void config_set_list(const char* section, const char* name, const std::vector<std::string>& values);
// Writes the live settings and bindings back to "config.ini". Only the lines of settings whose value
// differs from what the line reads as change (in place, the rest of the line kept); missing keys
// are added in their own section; every other line is written back byte for byte. False (with a
// line saying why) when the file could not be written: the settings stay in force for this run.
bool config_save(void);

// Action ids of the key bindings.
enum {
    ACTION_NONE = 0,
    ACTION_MOVE_FORWARD = 1,
    ACTION_MOVE_BACKWARD = 2,
    ACTION_MOVE_LEFT = 3,
    ACTION_MOVE_RIGHT = 4,
    ACTION_SNEAK = 5,
    ACTION_CROUCH = 6,
    ACTION_SPRINT = 7,
    ACTION_JUMP = 8,
    ACTION_CUBE_COLOR_UP = 9,
    ACTION_CUBE_COLOR_DOWN = 10,
    ACTION_CUBE_COLOR_LEFT = 11,
    ACTION_CUBE_COLOR_RIGHT = 12,
    ACTION_VIEW_SCORE = 13,
    ACTION_QUIT_GAME = 14,
    ACTION_YES = 15,
    ACTION_NO = 16,
    ACTION_RELOAD = 17,
    ACTION_TOOL_SPADE = 18,
    ACTION_TOOL_BLOCK = 19,
    ACTION_TOOL_GUN = 20,
    ACTION_TOOL_GRENADE = 21,
    ACTION_CUBE_COLOR_SAMPLE = 22,
    ACTION_CHAT_GLOBAL = 23,
    ACTION_CAMERA_VIEW1 = 24,
    ACTION_CAMERA_VIEW2 = 25,
    ACTION_CAMERA_VIEW3 = 26,
    ACTION_CAMERA_VIEW4 = 27,
    ACTION_CHANGE_TEAM = 28,
    ACTION_CHANGE_WEAPON = 29,
    ACTION_CHAT_CONFIRM = 30,
    ACTION_CHAT_ERASE = 31,
    ACTION_VIEW_MAP = 32,
    ACTION_VOLUME_UP = 33,
    ACTION_VOLUME_DOWN = 34,
    ACTION_PASTE = 35,
    ACTION_FULLSCREEN = 36,
    ACTION_SCREENSHOT = 37,
    ACTION_CHAT_COMMAND = 38,
    ACTION_HIDE_HUD = 39,
    ACTION_LAST_TOOL = 40,
    ACTION_NETWORK_STATS = 41,
    ACTION_UI_SHIFT = 42,
    // While a demo plays.
    ACTION_DEMO_PAUSE = 43,
    ACTION_DEMO_SLOWER = 44,
    ACTION_DEMO_FASTER = 45,
    ACTION_DEMO_SKIP = 46,
    ACTION_COUNT = 47,
};

enum { ACTION_PRESS = 0, ACTION_RELEASE = 1, ACTION_REPEAT = 2 };

// One state per action id: 1 held (or toggled on), 0 released. Written only by config_key_event
// (the window's key path) and the two resets below.
extern const int (&key_state)[ACTION_COUNT];

int config_key_translate(int key, int* out);
ConfigKey* config_key_find(int def);
// A bound action's key event (ACTION_PRESS, ACTION_RELEASE or ACTION_REPEAT): a press sets the state,
// or flips it for a toggle binding; a release clears it, but a toggle binding keeps it; a repeat
// changes nothing. Ids outside the table are ignored.
void config_key_event(int action_id, int action);
void config_key_reset_togglestates(void);
// While held (the chat line is open), a press leaves a toggle binding's state as it is; other
// bindings follow their keys as always.
void config_key_hold_toggles(int hold);
// Every action released, toggles included.
void config_key_clear_states(void);
