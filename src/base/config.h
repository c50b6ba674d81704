#pragma once
// User settings ("config.ini", section [client]) and key bindings (section [controls]).
#include "base/list.h"

#include <cstddef>
#include <string>
#include <vector>

// The volume setting runs from 0 (silent) to this; the listener gain is vol / 10.
constexpr int CONFIG_VOL_MAX = 10;

struct Settings {
    char name[16];
    int ambient_occlusion;
    float render_distance;
    int xres;
    int yres;
    int multisamples;
    int show_held_item;
    int fullscreen;
    int greedy_meshing;
    int vsync;
    float mouse_sensitivity;
    int show_news;
    int show_fps;
    int vol;
    int point_models;
    int force_displaylist;
    int inverty;
    int smooth_fog;
    float camera_fov;
    int hold_down_sights;
    // Online services: read from the file and kept there as written, but never added by a save (a
    // command line may point them elsewhere for one run, and a file without them follows the
    // built-in addresses). Base addresses take "http://" or "https://", a host and an optional port.
    char serverlist_host[128]; // serves "/serverlist.json"
    char services_host[128];   // serves "/tw/version/" and "/tw/news/"
    char news_page[128];       // opened at exit while show_news is set; empty opens nothing
    char download_page[128];   // where the update notice sends the player
    char lan_broadcast[64];    // where the LAN query goes; empty: no LAN discovery
    int lan_port;              // the first of the ten ports the LAN query goes to
    int cache_budget; // MB the map cache may take; 0 keeps no maps
    int record_demos; // every game session is written to "demos/" to be watched again
};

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
    bool cut = false;    // longer than the reader reads; its tail was not read
};

enum { CONFIG_TYPE_TEXT = 0, CONFIG_TYPE_INT = 1, CONFIG_TYPE_FLOAT = 2 };

struct ConfigSetting {
    void* value; // a field of settings_tmp
    int type;
    int min;
    int max;
    char name[32];
    char help[64]; // some help lines are 32 characters long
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
extern List config_settings; // ConfigSetting, the settings-screen table
extern List config_keys;     // ConfigKey, sorted by category then display name

// What saving tells the layers above, wired by app at start-up; unset hooks are skipped.
struct ConfigHooks {
    void (*before_save)(void); // release the cached model meshes, so a changed point_models shows
};
extern ConfigHooks config_hooks;

void config_reload(void);
// Runs the INI reader over text (length bytes, need not be terminated), calling config_handler for every
// name/value line. Returns 0, or the number of the first line that could not be read.
int config_parse(const char* text, size_t length);
int config_handler(void* user, const char* section, const char* name, const char* value);
// Gives a [client] key this value: the last line of that name in [client] (the one reading applies)
// takes it, or a new line at the end of the section. Written by the next save.
void config_set_value(const char* name, const char* value);
// Writes the live settings and bindings back to "config.ini". Only the lines of settings whose value
// differs from what the line reads as change (in place, the rest of the line kept); missing keys
// are added in their own section; every other line is written back byte for byte.
void config_save(void);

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
