#include "base/config.h"

#include "base/file.h"
#include "base/log.h"

#include <GLFW/glfw3.h>
#include <ini.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

Settings settings_tmp;
ConfigHooks config_hooks = {nullptr};

List config_settings;
List config_keys;

namespace {

Settings settings_live;
int key_states[ACTION_COUNT];
std::vector<ConfigLine> line_store;
// While the chat line is open typed letters must not flip the toggled views.
bool toggles_held = false;

constexpr const char* CONFIG_FILE = "config.ini";
// Far more than any settings file holds (a few kilobytes), little enough to read whole at start-up.
constexpr size_t CONFIG_FILE_CAP = 4u << 20;
constexpr const char* CONFIG_CLIENT = "client";
constexpr const char* CONFIG_CONTROLS = "controls";
constexpr size_t CONFIG_NAME_COLUMN = 31; // the '=' of every added line sits in this column
// The INI reader keeps section names to this many characters.
constexpr size_t CONFIG_SECTION_MAX = 49;
constexpr const char* CONFIG_BOM = "\xEF\xBB\xBF";
// Lines a save adds end like this unless the file's own lines end otherwise.
constexpr const char* CONFIG_LINE_END = "\r\n";
constexpr int CONFIG_NO_LIMIT = INT_MAX;
constexpr float CONFIG_FOV_MIN = 70.0f;
constexpr float CONFIG_FOV_MAX = 100.0f;
constexpr int CONFIG_PLAYER_NAME_MAX = static_cast<int>(sizeof(Settings::name)) - 1;

// A settings file that is there but was not read (too large, no regular file, unreadable) is never
// saved over: what it holds would be lost.
bool config_file_refused = false;

struct DefaultKey {
    int def;
    int key;
    int toggle;
    const char* name;
    const char* display;
    const char* category;
};

// Appended in this order, then sorted; bindings without a name are fixed and hidden from the player.
constexpr DefaultKey config_default_keys[] = {
    {ACTION_MOVE_FORWARD, GLFW_KEY_W, 0, "move_forward", "Forward", "Movement"},
    {ACTION_MOVE_BACKWARD, GLFW_KEY_S, 0, "move_backward", "Backward", "Movement"},
    {ACTION_MOVE_LEFT, GLFW_KEY_A, 0, "move_left", "Left", "Movement"},
    {ACTION_MOVE_RIGHT, GLFW_KEY_D, 0, "move_right", "Right", "Movement"},
    {ACTION_JUMP, GLFW_KEY_SPACE, 0, "jump", "Jump", "Movement"},
    {ACTION_SPRINT, GLFW_KEY_LEFT_SHIFT, 0, "sprint", "Sprint", "Movement"},
    {ACTION_UI_SHIFT, GLFW_KEY_LEFT_SHIFT, 0, "", "", ""},
    {ACTION_CUBE_COLOR_UP, GLFW_KEY_UP, 0, "cube_color_up", "Color up", "Block"},
    {ACTION_CUBE_COLOR_DOWN, GLFW_KEY_DOWN, 0, "cube_color_down", "Color down", "Block"},
    {ACTION_CUBE_COLOR_LEFT, GLFW_KEY_LEFT, 0, "cube_color_left", "Color left", "Block"},
    {ACTION_CUBE_COLOR_RIGHT, GLFW_KEY_RIGHT, 0, "cube_color_right", "Color right", "Block"},
    {ACTION_CHAT_ERASE, GLFW_KEY_BACKSPACE, 0, "", "", ""},
    {ACTION_TOOL_SPADE, GLFW_KEY_1, 0, "tool_spade", "Select spade", "Tools & Weapons"},
    {ACTION_TOOL_BLOCK, GLFW_KEY_2, 0, "tool_block", "Select block", "Tools & Weapons"},
    {ACTION_TOOL_GUN, GLFW_KEY_3, 0, "tool_gun", "Select gun", "Tools & Weapons"},
    {ACTION_TOOL_GRENADE, GLFW_KEY_4, 0, "tool_grenade", "Select grenade", "Tools & Weapons"},
    {ACTION_VIEW_SCORE, GLFW_KEY_TAB, 0, "view_score", "Score", "Information"},
    {ACTION_QUIT_GAME, GLFW_KEY_ESCAPE, 0, "quit_game", "Quit", "Game"},
    {ACTION_VIEW_MAP, GLFW_KEY_M, 1, "view_map", "Map", "Information"},
    {ACTION_CROUCH, GLFW_KEY_LEFT_CONTROL, 0, "crouch", "Crouch", "Movement"},
    {ACTION_SNEAK, GLFW_KEY_V, 0, "sneak", "Sneak", "Movement"},
    {ACTION_CHAT_CONFIRM, GLFW_KEY_ENTER, 0, "", "", ""},
    {ACTION_CAMERA_VIEW1, GLFW_KEY_F1, 0, "", "", ""},
    {ACTION_CAMERA_VIEW2, GLFW_KEY_F2, 0, "", "", ""},
    {ACTION_CAMERA_VIEW3, GLFW_KEY_F3, 0, "", "", ""},
    {ACTION_CAMERA_VIEW4, GLFW_KEY_F4, 0, "", "", ""},
    {ACTION_YES, GLFW_KEY_Y, 0, "", "", ""},
    {ACTION_YES, GLFW_KEY_Z, 0, "", "", ""},
    {ACTION_NO, GLFW_KEY_N, 0, "", "", ""},
    {ACTION_VOLUME_UP, GLFW_KEY_KP_ADD, 0, "volume_up", "Volume up", "Game"},
    {ACTION_VOLUME_DOWN, GLFW_KEY_KP_SUBTRACT, 0, "volume_down", "Volume down", "Game"},
    {ACTION_PASTE, GLFW_KEY_V, 0, "", "", ""},
    {ACTION_RELOAD, GLFW_KEY_R, 0, "reload", "Reload", "Tools & Weapons"},
    {ACTION_CHAT_GLOBAL, GLFW_KEY_T, 0, "chat_global", "Chat", "Game"},
    {ACTION_FULLSCREEN, GLFW_KEY_F11, 0, "fullscreen", "Fullscreen", "Game"},
    {ACTION_SCREENSHOT, GLFW_KEY_F5, 0, "screenshot", "Screenshot", "Game"},
    {ACTION_CHANGE_TEAM, GLFW_KEY_COMMA, 0, "change_team", "Team select", "Game"},
    {ACTION_CHANGE_WEAPON, GLFW_KEY_PERIOD, 0, "change_weapon", "Gun select", "Tools & Weapons"},
    {ACTION_CUBE_COLOR_SAMPLE, GLFW_KEY_E, 0, "cube_color_sample", "Pick color", "Block"},
    {ACTION_CHAT_COMMAND, GLFW_KEY_SLASH, 0, "chat_command", "Command", "Game"},
    {ACTION_HIDE_HUD, GLFW_KEY_F6, 1, "hide_hud", "Hide HUD", "Game"},
    {ACTION_LAST_TOOL, GLFW_KEY_Q, 0, "last_tool", "Last tool", "Tools & Weapons"},
    {ACTION_NETWORK_STATS, GLFW_KEY_F12, 1, "network_stats", "Network stats", "Information"},
    // Beside each other on the right of the letters, on any layout (the codes are positions).
    {ACTION_DEMO_PAUSE, GLFW_KEY_P, 0, "demo_pause", "Pause", "Demo"},
    {ACTION_DEMO_SLOWER, GLFW_KEY_LEFT_BRACKET, 0, "demo_slower", "Slower", "Demo"},
    {ACTION_DEMO_FASTER, GLFW_KEY_RIGHT_BRACKET, 0, "demo_faster", "Faster", "Demo"},
    {ACTION_DEMO_SKIP, GLFW_KEY_BACKSLASH, 0, "demo_skip", "Skip 10 s", "Demo"},
};

// [client] keys read as whole numbers straight into their field.
struct IntKey {
    const char* name;
    int Settings::*field;
};

constexpr IntKey config_int_keys[] = {
    {"xres", &Settings::xres},
    {"yres", &Settings::yres},
    {"multisamples", &Settings::multisamples},
    {"greedy_meshing", &Settings::greedy_meshing},
    {"vsync", &Settings::vsync},
    {"show_news", &Settings::show_news},
    {"show_fps", &Settings::show_fps},
    {"point_models", &Settings::point_models},
    {"force_displaylist", &Settings::force_displaylist},
    {"inverty", &Settings::inverty},
    {"smooth_fog", &Settings::smooth_fog},
    {"ambient_occlusion", &Settings::ambient_occlusion},
    {"hold_down_sights", &Settings::hold_down_sights},
    {"lan_port", &Settings::lan_port},
    {"cache_budget", &Settings::cache_budget},
    {"record_demos", &Settings::record_demos},
    // Read for looking at the first-person arms; the settings screen has no place for it, so a save
    // leaves it as the file has it.
    {"show_held_item", &Settings::show_held_item},
};

// [client] keys copied as text straight into their field.
struct TextKey {
    const char* name;
    char* (*field)(Settings&);
    size_t size;
};

#define CONFIG_TEXT_KEY(f) {#f, [](Settings& s) { return s.f; }, sizeof(Settings::f)}
constexpr TextKey config_text_keys[] = {
    CONFIG_TEXT_KEY(serverlist_host), CONFIG_TEXT_KEY(services_host), CONFIG_TEXT_KEY(news_page),
    CONFIG_TEXT_KEY(download_page),   CONFIG_TEXT_KEY(lan_broadcast),
};
#undef CONFIG_TEXT_KEY

// Copies at most size - 1 bytes and always terminates.
void config_copy(char* dest, size_t size, const char* source) {
    size_t length = strnlen(source, size - 1);
    memcpy(dest, source, length);
    dest[length] = 0;
}

// Leading digits with the given base (0: "0x" hexadecimal, "0" octal, else decimal); anything that is
// not a number reads as 0 and values beyond the int range stop at its ends.
int config_parse_int(const char* value, int base) {
    long parsed = strtol(value, nullptr, base);
    if (parsed > INT_MAX)
        return INT_MAX;
    if (parsed < INT_MIN)
        return INT_MIN;
    return static_cast<int>(parsed);
}

// "nan" and "inf" are no more a usable setting than any other text that is not a number.
float config_parse_float(const char* value) {
    float parsed = strtof(value, nullptr);
    return std::isfinite(parsed) ? parsed : 0.0f;
}

// What a [client] line does to a settings record. quiet: no warnings (a save asks what a line
// would read as).
void config_apply_client(Settings& target, const char* name, const char* value, bool quiet) {
    if (strcmp(name, "name") == 0) {
        if (!quiet && strlen(value) > static_cast<size_t>(CONFIG_PLAYER_NAME_MAX))
            log_warn("Player name '%s' is longer than %d characters; it is cut", value, CONFIG_PLAYER_NAME_MAX);
        config_copy(target.name, sizeof target.name, value);
        return;
    }
    for (const IntKey& key : config_int_keys) {
        if (strcmp(name, key.name) == 0) {
            target.*key.field = config_parse_int(value, 10);
            return;
        }
    }
    for (const TextKey& key : config_text_keys) {
        if (strcmp(name, key.name) == 0) {
            config_copy(key.field(target), key.size, value);
            return;
        }
    }
    if (strcmp(name, "windowed") == 0) {
        target.fullscreen = config_parse_int(value, 10) == 0;
    } else if (strcmp(name, "mouse_sensitivity") == 0) {
        target.mouse_sensitivity = config_parse_float(value);
    } else if (strcmp(name, "vol") == 0) {
        int vol = config_parse_int(value, 10);
        target.vol = vol <= 0 ? 0 : vol >= CONFIG_VOL_MAX ? CONFIG_VOL_MAX : vol;
        // The sound module sets the listener gain from it when it starts.
    } else if (strcmp(name, "camera_fov") == 0) {
        float fov = config_parse_float(value);
        if (fov > CONFIG_FOV_MAX)
            fov = CONFIG_FOV_MAX;
        if (fov < CONFIG_FOV_MIN)
            fov = CONFIG_FOV_MIN;
        target.camera_fov = fov;
    }
}

void config_apply_control(const char* name, const char* value) {
    for (int i = 0; i < list_count(&config_keys); i++) {
        ConfigKey* key = static_cast<ConfigKey*>(list_at(&config_keys, i));
        if (key->name[0] && strcmp(key->name, name) == 0) {
            int code = config_parse_int(value, 0);
            log_debug("found override for %s, from %i to %i", key->name, key->key, code);
            key->key = code;
            return;
        }
    }
}

int config_key_compare(const void* a, const void* b) {
    const ConfigKey* x = static_cast<const ConfigKey*>(a);
    const ConfigKey* y = static_cast<const ConfigKey*>(b);
    int by_category = strcmp(x->category, y->category);
    return by_category != 0 ? by_category : strcmp(x->display, y->display);
}

struct ConfigText {
    const char* next;
    const char* end;
    int cut_lines;
    std::string section; // the section in force, as far as the lines read so far tell
};

// The text being read, and the first of its lines in line_store (the handler's name/value belongs
// to the last line kept).
ConfigText* reading = nullptr;
size_t reading_first_line = 0;

bool config_is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Whether a line (the part of it the reader saw) starts a section, and which, the way the INI reader
// decides it: after leading white space a '[', then a ']' before any inline comment (a ';' after
// white space).
bool config_line_section(const std::string& seen, bool first_line, std::string* section) {
    size_t at = first_line && seen.compare(0, 3, CONFIG_BOM) == 0 ? 3 : 0;
    while (at < seen.size() && config_is_space(seen[at]))
        at++;
    if (at >= seen.size() || seen[at] != '[')
        return false;
    bool was_space = false;
    for (size_t i = at + 1; i < seen.size() && seen[i] != '\0'; i++) {
        if (seen[i] == ']') {
            *section = seen.substr(at + 1, std::min(i - at - 1, CONFIG_SECTION_MAX));
            return true;
        }
        if (was_space && seen[i] == ';')
            return false;
        was_space = config_is_space(seen[i]);
    }
    return false;
}

// Line reader for the INI parser. A line longer than the parser's buffer is cut there and the rest of it
// is dropped, so the tail of an overlong line is never read as a line of its own. Every line is kept
// whole in line_store, where the handler finds the one it was called for.
char* config_read_line(char* out, int size, void* stream) {
    ConfigText* text = static_cast<ConfigText*>(stream);
    if (text->next >= text->end || size < 2)
        return nullptr;
    const char* start = text->next;
    int length = 0;
    bool line_end = false;
    while (text->next < text->end && length < size - 1) {
        char c = *text->next++;
        out[length++] = c;
        if (c == '\n') {
            line_end = true;
            break;
        }
    }
    out[length] = 0;
    bool cut = false;
    if (!line_end) {
        bool dropped = false;
        while (text->next < text->end) {
            char c = *text->next++;
            if (c == '\n')
                break;
            if (c != '\r')
                dropped = true;
        }
        if (dropped)
            text->cut_lines++;
        cut = dropped;
    }

    ConfigLine line;
    line.text.assign(start, static_cast<size_t>(text->next - start));
    if (!line.text.empty() && line.text.back() == '\n') {
        line.text.pop_back();
        line.ending = "\n";
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r\n";
        }
    }
    line.cut = cut;
    std::string section;
    const bool first_line = line_store.size() == reading_first_line;
    if (config_line_section(std::string(out, strnlen(out, static_cast<size_t>(length))), first_line, &section)) {
        line.header = true;
        text->section = section;
    }
    line.section = text->section;
    line_store.push_back(std::move(line));
    return out;
}

// A line as a save adds it: the name, spaces up to the name column, "= " and the value. A line
// without a name is not padded: indented, it would read back as a continuation of the line before it.
std::string config_format_line(const std::string& name, const std::string& value) {
    std::string text = name;
    if (!name.empty() && name.size() < CONFIG_NAME_COLUMN)
        text.append(CONFIG_NAME_COLUMN - name.size(), ' ');
    return text + "= " + value;
}

// Where the value of a name/value line starts in its text, or npos when the line is not laid out
// as "name = value" (a continuation line, a cut line) and must be written anew.
size_t config_value_position(const ConfigLine& line, bool first_line) {
    if (line.cut)
        return std::string::npos;
    const std::string& t = line.text;
    size_t at = first_line && t.compare(0, 3, CONFIG_BOM) == 0 ? 3 : 0;
    while (at < t.size() && config_is_space(t[at]))
        at++;
    const size_t name_start = at;
    bool was_space = false;
    for (; at < t.size(); at++) {
        if (t[at] == '=' || t[at] == ':')
            break;
        if (was_space && t[at] == ';')
            return std::string::npos;
        was_space = config_is_space(t[at]);
    }
    if (at >= t.size())
        return std::string::npos;
    size_t name_end = at;
    while (name_end > name_start && config_is_space(t[name_end - 1]))
        name_end--;
    // A continuation line carries the name of the line before it, not its own.
    if (t.compare(name_start, name_end - name_start, line.name) != 0 || name_end - name_start != line.name.size())
        return std::string::npos;
    at++;
    while (at < t.size() && config_is_space(t[at]))
        at++;
    return t.compare(at, line.value.size(), line.value) == 0 ? at : std::string::npos;
}

// What a new line ends with: the first line break the file uses, else CRLF.
std::string config_line_ending(void) {
    for (const ConfigLine& line : line_store)
        if (!line.ending.empty())
            return line.ending;
    return CONFIG_LINE_END;
}

// Gives the key of that section this value. reads_same tells whether the value a line holds already
// reads as the wanted one; such a line is left exactly as it is. Of duplicate lines the last (the
// one reading applies last) is the one changed. A missing key is added after the section's last
// name/value line (or its last section line); a missing section is added at the end.
void config_line_set(const char* section, const char* name, const std::string& value,
                     const std::function<bool(const std::string&)>& reads_same) {
    size_t found = std::string::npos, anchor = std::string::npos;
    for (size_t i = 0; i < line_store.size(); i++) {
        const ConfigLine& line = line_store[i];
        if (line.section != section || !(line.entry || line.header))
            continue;
        anchor = i;
        if (line.entry && line.name == name)
            found = i;
    }
    if (found != std::string::npos) {
        ConfigLine& line = line_store[found];
        if (reads_same(line.value))
            return;
        size_t at = config_value_position(line, found == 0);
        if (at != std::string::npos)
            line.text.replace(at, line.value.size(), value);
        else
            line.text = config_format_line(name, value);
        line.value = value;
        line.cut = false;
        return;
    }

    const std::string ending = config_line_ending();
    ConfigLine added;
    added.text = config_format_line(name, value);
    added.ending = ending;
    added.section = section;
    added.name = name;
    added.value = value;
    added.entry = true;
    if (anchor != std::string::npos) {
        if (line_store[anchor].ending.empty())
            line_store[anchor].ending = ending;
        line_store.insert(line_store.begin() + static_cast<long>(anchor) + 1, std::move(added));
        return;
    }
    if (!line_store.empty() && line_store.back().ending.empty())
        line_store.back().ending = ending;
    ConfigLine blank;
    blank.ending = ending;
    blank.section = line_store.empty() ? "" : line_store.back().section;
    ConfigLine header;
    header.text = std::string("[") + section + "]";
    header.ending = ending;
    header.section = section;
    header.header = true;
    line_store.push_back(std::move(blank));
    line_store.push_back(std::move(header));
    line_store.push_back(std::move(added));
}

// Text values go into one line: a line break or other control character would end the line early
// (and the rest would read as lines of its own).
std::string config_line_safe(const char* text) {
    std::string safe = text;
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < ' ' || c == 127)
            c = '?';
    return safe;
}

// A [client] key gets the text the current settings give it, unless its line already reads as them.
void config_save_client(const char* name, const std::string& value,
                        const std::function<std::string(const Settings&)>& shown) {
    config_line_set(CONFIG_CLIENT, name, value, [&](const std::string& held) {
        Settings read = settings_live;
        config_apply_client(read, name, held.c_str(), true);
        return shown(read) == value;
    });
}

std::string config_int_text(int value) {
    char text[32];
    snprintf(text, sizeof text, "%i", value);
    return text;
}

std::string config_float_text(float value) {
    char text[64];
    snprintf(text, sizeof text, "%0.6f", static_cast<double>(value));
    return text;
}

void config_save_int(const char* name, int Settings::*field) {
    config_save_client(name, config_int_text(settings_live.*field),
                       [field](const Settings& s) { return config_int_text(s.*field); });
}

void config_save_float(const char* name, float Settings::*field) {
    config_save_client(name, config_float_text(settings_live.*field),
                       [field](const Settings& s) { return config_float_text(s.*field); });
}

void config_setting_add(void* value, int type, int min, int max, const char* name, const char* help) {
    ConfigSetting* row = static_cast<ConfigSetting*>(list_add(&config_settings, nullptr));
    row->value = value;
    row->type = type;
    row->min = min;
    row->max = max;
    config_copy(row->name, sizeof row->name, name);
    config_copy(row->help, sizeof row->help, help);
}

void config_settings_build(void) {
    Settings& s = settings_tmp;
    const char* drivers = "Enable this on buggy drivers";
    config_setting_add(s.name, CONFIG_TYPE_TEXT, 0, CONFIG_PLAYER_NAME_MAX, "Name", "Ingame player name");
    config_setting_add(&s.mouse_sensitivity, CONFIG_TYPE_FLOAT, 0, CONFIG_NO_LIMIT, "Mouse sensitivity", "");
    config_setting_add(&s.camera_fov, CONFIG_TYPE_FLOAT, static_cast<int>(CONFIG_FOV_MIN),
                       static_cast<int>(CONFIG_FOV_MAX), "Camera FOV", "Field of View in degrees");
    config_setting_add(&s.vol, CONFIG_TYPE_INT, 0, CONFIG_VOL_MAX, "Volume", "");
    config_setting_add(&s.xres, CONFIG_TYPE_INT, 0, CONFIG_NO_LIMIT, "Game width", "Default: 800");
    config_setting_add(&s.yres, CONFIG_TYPE_INT, 0, CONFIG_NO_LIMIT, "Game height", "Default: 600");
    config_setting_add(&s.vsync, CONFIG_TYPE_INT, 0, CONFIG_NO_LIMIT, "V-Sync", "Limits your game's fps");
    config_setting_add(&s.fullscreen, CONFIG_TYPE_INT, 0, 1, "Fullscreen", "");
    config_setting_add(&s.multisamples, CONFIG_TYPE_INT, 0, 16, "Multisamples", "Smooth out block edges");
    config_setting_add(&s.point_models, CONFIG_TYPE_INT, 0, 1, "Point models", "Draw models as round points");
    config_setting_add(&s.hold_down_sights, CONFIG_TYPE_INT, 0, 1, "Hold down sights", "Only aim while pressing RMB");
    config_setting_add(&s.greedy_meshing, CONFIG_TYPE_INT, 0, 1, "Greedy meshing", "Join similar mesh faces");
    config_setting_add(&s.force_displaylist, CONFIG_TYPE_INT, 0, 1, "Force Displaylist", drivers);
    config_setting_add(&s.smooth_fog, CONFIG_TYPE_INT, 0, 1, "Smooth fog", drivers);
    config_setting_add(&s.ambient_occlusion, CONFIG_TYPE_INT, 0, 1, "Ambient occlusion",
                       "(won't work with greedy mesh)");
    config_setting_add(&s.show_fps, CONFIG_TYPE_INT, 0, 1, "Show fps", "Show current fps and ping ingame");
    config_setting_add(&s.inverty, CONFIG_TYPE_INT, 0, 1, "Invert y", "Invert vertical mouse movement");
    config_setting_add(&s.show_news, CONFIG_TYPE_INT, 0, 1, "Show news", "Open the kel news on exit");
    config_setting_add(&s.record_demos, CONFIG_TYPE_INT, 0, 1, "Record demos", "Keep every game in demos/");
}

// A window smaller than this cannot show the game (and zero or negative sizes make the window
// system give up); such a value falls back to the default.
void config_check_window_size(void) {
    Settings defaults;
    config_defaults(&defaults);
    if (settings_live.xres < CONFIG_MIN_XRES) {
        log_warn("%s: xres %d is below %d; using %d", CONFIG_FILE, settings_live.xres, CONFIG_MIN_XRES, defaults.xres);
        settings_live.xres = defaults.xres;
    }
    if (settings_live.yres < CONFIG_MIN_YRES) {
        log_warn("%s: yres %d is below %d; using %d", CONFIG_FILE, settings_live.yres, CONFIG_MIN_YRES, defaults.yres);
        settings_live.yres = defaults.yres;
    }
}

} // namespace

const Settings& settings = settings_live;
const std::vector<ConfigLine>& config_lines = line_store;
const int (&key_state)[ACTION_COUNT] = key_states;

void config_settings_reset(void) { config_defaults(&settings_live); }

void config_settings_set(const Settings* s) {
    if (s != &settings_live)
        settings_live = *s;
}

void config_set_window_size(int width, int height) {
    settings_live.xres = width;
    settings_live.yres = height;
}

void config_set_fullscreen(int fullscreen) { settings_live.fullscreen = fullscreen; }

void config_set_volume(int vol) { settings_live.vol = std::clamp(vol, 0, CONFIG_VOL_MAX); }

void config_defaults(Settings* s) {
    memset(s, 0, sizeof *s);
    strcpy(s->name, "DEV_CLIENT");
    s->ambient_occlusion = 0;
    s->render_distance = 128.0f;
    s->xres = 800;
    s->yres = 600;
    s->multisamples = 0;
    s->show_held_item = 0;
    s->fullscreen = 0;
    s->greedy_meshing = 0;
    s->vsync = 0;
    // Mouse look turns by sensitivity / 5 * 0.002 radians per pixel: 5 is the plain 0.002 (a
    // quarter turn for some 800 pixels). A default of 0.002 would need a thousandfold of that.
    s->mouse_sensitivity = 5.0f;
    s->show_news = 1;
    s->show_fps = 0;
    s->vol = 10;
    s->point_models = 0;
    s->force_displaylist = 0;
    s->inverty = 0;
    s->smooth_fog = 0;
    s->camera_fov = 70.0f;
    s->hold_down_sights = 0;
    strcpy(s->serverlist_host, "https://list.tarnwick.net");
    strcpy(s->services_host, "https://services.tarnwick.net");
    strcpy(s->news_page, "https://tarnwick.net/news");
    strcpy(s->download_page, "https://tarnwick.net/download");
    strcpy(s->lan_broadcast, "255.255.255.255");
    s->lan_port = 32880;
    s->cache_budget = 256;
    s->record_demos = 0;
}

void config_reload(void) {
    // Reloading starts over, so the lists of an earlier load are released first.
    line_store.clear();
    list_free(&config_keys);
    list_free(&config_settings);
    list_init(&config_keys, sizeof(ConfigKey));

    for (const DefaultKey& d : config_default_keys) {
        ConfigKey* key = static_cast<ConfigKey*>(list_add(&config_keys, nullptr));
        key->def = d.def;
        key->key = d.key;
        key->toggle = d.toggle;
        config_copy(key->name, sizeof key->name, d.name);
        config_copy(key->display, sizeof key->display, d.display);
        config_copy(key->category, sizeof key->category, d.category);
    }
    // Overrides from the file apply to the sorted list, and saving writes it in this order.
    list_sort(&config_keys, config_key_compare);

    config_file_refused = false;
    if (file_accessible(CONFIG_FILE)) {
        size_t size = 0;
        // A settings file that exists but cannot be read leaves the built-in settings in force rather than
        // ending start-up.
        if (char* text = static_cast<char*>(file_load_capped(CONFIG_FILE, CONFIG_FILE_CAP, &size))) {
            int error_line = config_parse(text, size);
            if (error_line > 0)
                log_warn("%s: line %d and maybe others could not be read", CONFIG_FILE, error_line);
            free(text);
        } else {
            config_file_refused = true;
            log_warn("%s was not read: the built-in settings apply, and it is not saved over", CONFIG_FILE);
        }
    }
    config_check_window_size();

    list_init(&config_settings, sizeof(ConfigSetting));
    config_settings_build();
}

int config_parse(const char* text, size_t length) {
    ConfigText stream = {text, text + length, 0, ""};
    reading = &stream;
    reading_first_line = line_store.size();
    int error_line = ini_parse_stream(config_read_line, &stream, config_handler, nullptr);
    reading = nullptr;
    if (stream.cut_lines > 0)
        log_warn("%s: %d overlong lines were cut", CONFIG_FILE, stream.cut_lines);
    return error_line;
}

int config_handler(void* user, const char* section, const char* name, const char* value) {
    (void)user;
    if (!section)
        section = "";
    if (!name)
        name = "";
    if (!value)
        value = "";
    // The reader reports a name/value after reading its line, which is then the last one kept. Called
    // outside a read (or twice for one line), the pair becomes a line of its own.
    if (!reading || line_store.size() <= reading_first_line || line_store.back().entry) {
        ConfigLine line;
        line.text = config_format_line(name, value);
        line.ending = config_line_ending();
        line_store.push_back(std::move(line));
    }
    ConfigLine& line = line_store.back();
    line.entry = true;
    line.section = section;
    line.name = name;
    line.value = value;
    if (reading)
        reading->section = section;
    if (strcmp(section, CONFIG_CLIENT) == 0)
        config_apply_client(settings_live, name, value, false);
    else if (strcmp(section, CONFIG_CONTROLS) == 0)
        config_apply_control(name, value);
    return 1;
}

void config_set_value(const char* name, const char* value) {
    config_line_set(CONFIG_CLIENT, name, value, [value](const std::string& held) { return held == value; });
}

void config_save(void) {
    // Rebuilt models show a changed point_models even when the file cannot be written.
    if (config_hooks.before_save)
        config_hooks.before_save();
    if (config_file_refused) {
        log_warn("%s was not read at start-up: the settings are not saved over it", CONFIG_FILE);
        return;
    }
    const Settings& s = settings_live;
    config_save_client("name", config_line_safe(s.name), [](const Settings& r) { return config_line_safe(r.name); });
    config_save_int("xres", &Settings::xres);
    config_save_int("yres", &Settings::yres);
    config_save_client("windowed", config_int_text(!s.fullscreen),
                       [](const Settings& r) { return config_int_text(!r.fullscreen); });
    config_save_int("multisamples", &Settings::multisamples);
    config_save_int("greedy_meshing", &Settings::greedy_meshing);
    config_save_int("vsync", &Settings::vsync);
    config_save_float("mouse_sensitivity", &Settings::mouse_sensitivity);
    config_save_int("show_news", &Settings::show_news);
    config_save_int("vol", &Settings::vol);
    config_save_int("show_fps", &Settings::show_fps);
    config_save_int("point_models", &Settings::point_models);
    config_save_int("force_displaylist", &Settings::force_displaylist);
    config_save_int("inverty", &Settings::inverty);
    config_save_int("smooth_fog", &Settings::smooth_fog);
    config_save_int("ambient_occlusion", &Settings::ambient_occlusion);
    config_save_float("camera_fov", &Settings::camera_fov);
    config_save_int("hold_down_sights", &Settings::hold_down_sights);
    config_save_int("record_demos", &Settings::record_demos);

    for (int i = 0; i < list_count(&config_keys); i++) {
        const ConfigKey* key = static_cast<const ConfigKey*>(list_at(&config_keys, i));
        if (!key->name[0])
            continue;
        const std::string code = config_int_text(key->key);
        config_line_set(CONFIG_CONTROLS, key->name, code,
                        [&code](const std::string& held) { return config_int_text(config_parse_int(held.c_str(), 0)) == code; });
    }

    std::string text;
    for (const ConfigLine& line : line_store) {
        text += line.text;
        text += line.ending;
    }
    // Added lines make the file grow; one the next start would refuse to read must not replace one it
    // can read.
    if (text.size() > CONFIG_FILE_CAP) {
        log_warn("%s would grow to %zu bytes, more than the %zu it may have: not saved", CONFIG_FILE, text.size(),
                 CONFIG_FILE_CAP);
        return;
    }
    // The new text goes to a temporary file that replaces the old one only once it is complete, so a
    // crash or a full disk during the save leaves the previous settings intact.
    file_write_atomic(CONFIG_FILE, text.data(), text.size());
}

int config_key_translate(int key, int* out) {
    int count = 0;
    for (int i = 0; i < list_count(&config_keys); i++) {
        const ConfigKey* binding = static_cast<const ConfigKey*>(list_at(&config_keys, i));
        if (binding->key == key) {
            if (out)
                out[count] = binding->def;
            count++;
        }
    }
    return count;
}

ConfigKey* config_key_find(int def) {
    for (int i = 0; i < list_count(&config_keys); i++) {
        ConfigKey* binding = static_cast<ConfigKey*>(list_at(&config_keys, i));
        if (binding->def == def)
            return binding;
    }
    return nullptr;
}

void config_key_event(int action_id, int action) {
    if (action_id <= ACTION_NONE || action_id >= ACTION_COUNT)
        return;
    const ConfigKey* binding = config_key_find(action_id);
    const bool toggle = binding && binding->toggle;
    if (action == ACTION_PRESS && toggle)
        key_states[action_id] = toggles_held ? key_states[action_id] : !key_states[action_id];
    else if (action == ACTION_PRESS)
        key_states[action_id] = 1;
    else if (action == ACTION_RELEASE && !toggle)
        key_states[action_id] = 0;
}

void config_key_hold_toggles(int hold) { toggles_held = hold != 0; }

void config_key_reset_togglestates(void) {
    for (int i = 0; i < list_count(&config_keys); i++) {
        const ConfigKey* binding = static_cast<const ConfigKey*>(list_at(&config_keys, i));
        if (binding->toggle && binding->def >= 0 && binding->def < ACTION_COUNT)
            key_states[binding->def] = 0;
    }
}

void config_key_clear_states(void) { memset(key_states, 0, sizeof key_states); }
