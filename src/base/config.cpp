#include "base/config.h"

#include "base/file.h"
#include "base/log.h"
#include "base/paths.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

Settings settings_tmp;

namespace {

List setting_rows; // ConfigSetting
List key_rows;     // ConfigKey

ConfigHooks installed_hooks = {nullptr};

Settings settings_live;
int key_states[ACTION_COUNT];
std::vector<ConfigLine> line_store;
// While the chat line is open typed letters must not flip the toggled views.
bool toggles_held = false;

// Far more than any settings file holds (a few kilobytes), little enough to read whole at start-up.
constexpr size_t CONFIG_FILE_CAP = 4u << 20;
constexpr const char* CONFIG_CLIENT = "client";
constexpr const char* CONFIG_CONTROLS = "controls";
constexpr size_t CONFIG_NAME_COLUMN = 31; // the '=' of every added line sits in this column
// Of each line the reader reads this many bytes, its line break included; the rest of a longer line is
// kept but not read (nor read as a line of its own).
constexpr size_t CONFIG_LINE_READ = 199;
// Section names, and the name a continuation line carries, are kept to this many characters.
constexpr size_t CONFIG_NAME_MAX = 49;
constexpr const char* CONFIG_BOM = "\xEF\xBB\xBF";
// Lines a save adds end like this unless the file's own lines end otherwise.
constexpr const char* CONFIG_LINE_END = "\r\n";

// A settings file that is there but was not read (too large, no regular file, unreadable) is never
// saved over: what it holds would be lost.
bool config_file_refused = false;

// The settings file, in the folder of the user's settings.
std::string config_file(void) { return paths_file(PATHS_CONFIG, CONFIG_FILE_NAME); }

// ---- the settings table checked as it is compiled ----

// A setting is in the file exactly when it has a key, and no two share one.
constexpr bool config_keys_unique(void) {
    for (size_t i = 0; i < std::size(config_rows); i++) {
        const ConfigRow& row = config_rows[i];
        if ((row.key[0] == 0) != (row.file == CONFIG_FILE_NONE))
            return false;
        for (size_t j = 0; j < i; j++)
            if (row.key[0] && std::string_view(row.key) == config_rows[j].key)
                return false;
    }
    return true;
}

// Every screen row shows one setting, with a label.
constexpr bool config_screen_rows_unique(void) {
    for (size_t i = 0; i < std::size(config_rows); i++) {
        const ConfigRow& row = config_rows[i];
        if (row.screen < 0 || (row.screen > 0 && !row.label[0]))
            return false;
        for (size_t j = 0; j < i; j++)
            if (row.screen > 0 && row.screen == config_rows[j].screen)
                return false;
    }
    return true;
}

// A whole number's range lies within the ints, and its default within its range; a text's default fits
// its field; a negated setting is a whole number 0 or 1.
constexpr bool config_ranges_hold_the_defaults(void) {
    for (const ConfigRow& row : config_rows) {
        if (row.type == CONFIG_TYPE_TEXT && (row.min != 0 || std::string_view(row.text).size() > row.max))
            return false;
        if (row.type != CONFIG_TYPE_TEXT && !(row.min <= row.number && row.number <= row.max))
            return false;
        if (row.type == CONFIG_TYPE_INT && (row.min < INT_MIN || row.max > INT_MAX))
            return false;
        if (row.file == CONFIG_FILE_NEGATED && (row.type != CONFIG_TYPE_INT || row.min != 0 || row.max != 1))
            return false;
    }
    return true;
}

static_assert(config_keys_unique(), "a setting in the file needs a key of its own, one not in the file none");
static_assert(config_screen_rows_unique(), "a settings screen row needs a label and a number of its own");
static_assert(config_ranges_hold_the_defaults(), "a default outside its range, or a range no field can hold");

// ---- built-in key bindings ----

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

// ---- one setting ----

template <typename T>
T* config_field(Settings& s, const ConfigRow& row) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(&s) + row.offset);
}

template <typename T>
const T* config_field(const Settings& s, const ConfigRow& row) {
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(&s) + row.offset);
}

const ConfigRow* config_row_find(const char* key) {
    for (const ConfigRow& row : config_rows)
        if (row.file != CONFIG_FILE_NONE && strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

void config_row_default(Settings& s, const ConfigRow& row) {
    if (row.type == CONFIG_TYPE_TEXT)
        config_copy(config_field<char>(s, row), static_cast<size_t>(row.max) + 1, row.text);
    else if (row.type == CONFIG_TYPE_FLOAT)
        *config_field<float>(s, row) = static_cast<float>(row.number);
    else
        *config_field<int>(s, row) = static_cast<int>(row.number);
}

// A number read from the file, kept within the row's range (at its nearer end). loading: read at
// start-up, with a warning (not when a save asks what a line reads as).
double config_clamp(const ConfigRow& row, double number, const char* value, bool loading) {
    const double kept = std::clamp(number, row.min, row.max);
    if (kept != number && loading)
        log_warn("%s: %s %s is %s %.9g; using %.9g", config_file().c_str(), row.key, value,
                 number < row.min ? "below" : "above", kept, kept);
    return kept;
}

// A window smaller than the smallest the settings may ask for cannot show the game (and zero or
// negative sizes make the window system give up): at start-up such a size reads as the default. A save
// then writes the size in use over it.
int config_window_side(const ConfigRow& row, int number) {
    const int smallest = row.offset == offsetof(Settings, xres)   ? CONFIG_MIN_XRES
                         : row.offset == offsetof(Settings, yres) ? CONFIG_MIN_YRES
                                                                  : INT_MIN;
    if (number >= smallest)
        return number;
    const int fallback = static_cast<int>(row.number);
    log_warn("%s: %s %d is below %d; using %d", config_file().c_str(), row.key, number, smallest, fallback);
    return fallback;
}

void config_row_read_text(char* field, const ConfigRow& row, const char* value, bool loading) {
    const size_t longest = static_cast<size_t>(row.max);
    if (loading && strlen(value) > longest)
        log_warn("%s: %s '%s' is longer than %zu characters; it is cut", config_file().c_str(), row.key, value,
                 longest);
    config_copy(field, longest + 1, value);
}

int config_row_read_int(const ConfigRow& row, const char* value, bool loading) {
    int number = config_parse_int(value, 10);
    if (row.file == CONFIG_FILE_NEGATED)
        number = number == 0;
    if (loading)
        number = config_window_side(row, number);
    return static_cast<int>(config_clamp(row, number, value, loading));
}

// What a [client] line of this setting does to a settings record.
void config_row_read(Settings& target, const ConfigRow& row, const char* value, bool loading) {
    if (row.type == CONFIG_TYPE_TEXT)
        config_row_read_text(config_field<char>(target, row), row, value, loading);
    else if (row.type == CONFIG_TYPE_FLOAT)
        *config_field<float>(target, row) =
            static_cast<float>(config_clamp(row, config_parse_float(value), value, loading));
    else
        *config_field<int>(target, row) = config_row_read_int(row, value, loading);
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

// Text values go into one line: a line break or other control character would end the line early
// (and the rest would read as lines of its own).
std::string config_line_safe(const char* text) {
    std::string safe = text;
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < ' ' || c == 127)
            c = '?';
    return safe;
}

// A setting as a save writes it.
std::string config_row_text(const Settings& s, const ConfigRow& row) {
    if (row.type == CONFIG_TYPE_TEXT)
        return config_line_safe(config_field<char>(s, row));
    if (row.type == CONFIG_TYPE_FLOAT)
        return config_float_text(*config_field<float>(s, row));
    const int number = *config_field<int>(s, row);
    return config_int_text(row.file == CONFIG_FILE_NEGATED ? number == 0 : number);
}

// ---- key bindings ----

void config_apply_control(const char* name, const char* value) {
    for (int i = 0; i < list_count(&key_rows); i++) {
        ConfigKey* key = static_cast<ConfigKey*>(list_at(&key_rows, i));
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

void config_keys_build(void) {
    list_free(&key_rows);
    list_init(&key_rows, sizeof(ConfigKey));
    for (const DefaultKey& d : config_default_keys) {
        ConfigKey* key = static_cast<ConfigKey*>(list_add(&key_rows, nullptr));
        key->def = d.def;
        key->key = d.key;
        key->toggle = d.toggle;
        config_copy(key->name, sizeof key->name, d.name);
        config_copy(key->display, sizeof key->display, d.display);
        config_copy(key->category, sizeof key->category, d.category);
    }
    // Overrides from the file apply to the sorted list, and saving writes it in this order.
    list_sort(&key_rows, config_key_compare);
}

// ---- the line reader ----
//
// The one reader of the settings file, for reading as for saving. Each line is kept whole with what it
// means, read by the rules of INI files: a UTF-8 byte-order mark before the first line is skipped; white
// space around a line, a name and a value is dropped; a line beginning with ';' or '#' is a comment; a ';'
// after white space starts a comment at the end of a section line or a name/value line; "[name]" starts a
// section; "name = value" or "name: value" is a name/value line; an indented line after a name/value line
// (up to the next section line) is another value of that name, the whole rest of the line. Any other
// line cannot be read and is skipped.

struct ConfigReading {
    std::string section;   // the section in force
    std::string continued; // the name an indented line continues, "" for none
    int line_number = 0;
    int error_line = 0; // the first line that could not be read
    int cut_lines = 0;
};

bool config_is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

size_t config_skip_space(std::string_view s, size_t at, size_t end) {
    while (at < end && config_is_space(s[at]))
        at++;
    return at;
}

size_t config_trim_end(std::string_view s, size_t start, size_t end) {
    while (end > start && config_is_space(s[end - 1]))
        end--;
    return end;
}

// Where the first of chars (none when nullptr) or a comment (a ';' after white space) lies in s from at
// on, or end when neither does before it.
size_t config_find(std::string_view s, size_t at, size_t end, const char* chars) {
    bool was_space = false;
    for (; at < end; at++) {
        if ((chars && strchr(chars, s[at])) || (was_space && s[at] == ';'))
            return at;
        was_space = config_is_space(s[at]);
    }
    return end;
}

// Takes the next line off [next, end) into line and returns what of it is read: its first
// CONFIG_LINE_READ bytes, up to a zero byte. cut: bytes other than a carriage return lie beyond them.
std::string_view config_take_line(const char*& next, const char* end, ConfigLine& line, bool* cut) {
    const char* start = next;
    const char* newline = static_cast<const char*>(memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* body_end = newline ? newline : end;
    next = newline ? newline + 1 : end;
    line.text.assign(start, body_end);
    if (newline && !line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.ending = "\r\n";
    } else if (newline) {
        line.ending = "\n";
    }
    const std::string_view read(start, std::min(static_cast<size_t>(next - start), CONFIG_LINE_READ));
    *cut = start + CONFIG_LINE_READ < body_end &&
           std::any_of(start + CONFIG_LINE_READ, body_end, [](char c) { return c != '\r'; });
    return read.substr(0, read.find('\0'));
}

// A continuation's value runs to the end of its line: a ';' in it starts no comment.
void config_read_continuation(ConfigLine& line, std::string_view s, size_t at, const ConfigReading& reading) {
    line.entry = true;
    line.name = reading.continued;
    line.value = s.substr(at);
}

bool config_read_section(ConfigLine& line, std::string_view s, size_t at, ConfigReading& reading) {
    const size_t close = config_find(s, at + 1, s.size(), "]");
    if (close == s.size() || s[close] != ']')
        return false;
    reading.section = s.substr(at + 1, std::min(close - at - 1, CONFIG_NAME_MAX));
    reading.continued.clear();
    line.header = true;
    return true;
}

bool config_read_pair(ConfigLine& line, std::string_view s, size_t at, bool cut, ConfigReading& reading) {
    const size_t delimiter = config_find(s, at, s.size(), "=:");
    if (delimiter == s.size() || s[delimiter] == ';')
        return false;
    const size_t value_end = config_find(s, delimiter + 1, s.size(), nullptr);
    const size_t value_at = config_skip_space(s, delimiter + 1, value_end);
    line.entry = true;
    line.name = s.substr(at, config_trim_end(s, at, delimiter) - at);
    line.value = s.substr(value_at, config_trim_end(s, value_at, value_end) - value_at);
    line.value_at = cut ? std::string::npos : value_at;
    reading.continued = line.name.substr(0, CONFIG_NAME_MAX);
    return true;
}

// What the read part of a line means, by the rules above.
void config_read_meaning(ConfigLine& line, std::string_view read, bool cut, ConfigReading& reading) {
    const size_t begin = reading.line_number == 1 && read.starts_with(CONFIG_BOM) ? 3 : 0;
    const std::string_view s = read.substr(0, config_trim_end(read, begin, read.size()));
    const size_t at = config_skip_space(s, begin, s.size());
    bool understood = true;
    if (at == s.size() || s[at] == ';' || s[at] == '#')
        ; // a blank line or a comment
    else if (!reading.continued.empty() && at > 0)
        config_read_continuation(line, s, at, reading);
    else if (s[at] == '[')
        understood = config_read_section(line, s, at, reading);
    else
        understood = config_read_pair(line, s, at, cut, reading);
    if (!understood && reading.error_line == 0)
        reading.error_line = reading.line_number;
    line.section = reading.section;
}

void config_apply_line(const ConfigLine& line) {
    if (line.section == CONFIG_CLIENT) {
        if (const ConfigRow* row = config_row_find(line.name.c_str()))
            config_row_read(settings_live, *row, line.value.c_str(), true);
    } else if (line.section == CONFIG_CONTROLS) {
        config_apply_control(line.name.c_str(), line.value.c_str());
    }
}

// Reads text (length bytes, need not be terminated) into line_store, applying every name/value line of
// [client] and [controls] in file order. Returns 0, or the number of the first line that could not be read.
int config_parse(const char* text, size_t length) {
    ConfigReading reading;
    for (const char *next = text, *end = text + length; next < end;) {
        ConfigLine line;
        bool cut = false;
        reading.line_number++;
        const std::string_view read = config_take_line(next, end, line, &cut);
        reading.cut_lines += cut;
        config_read_meaning(line, read, cut, reading);
        if (line.entry)
            config_apply_line(line);
        line_store.push_back(std::move(line));
    }
    if (reading.cut_lines > 0)
        log_warn("%s: %d overlong lines were cut", config_file().c_str(), reading.cut_lines);
    return reading.error_line;
}

void config_read_file(void) {
    config_file_refused = false;
    const std::string file = config_file();
    if (!file_accessible(file.c_str()))
        return;
    size_t size = 0;
    // A settings file that exists but cannot be read leaves the built-in settings in force rather than
    // ending start-up.
    char* text = static_cast<char*>(file_load_capped(file.c_str(), CONFIG_FILE_CAP, &size));
    if (!text) {
        config_file_refused = true;
        log_warn("%s was not read: the built-in settings apply, and it is not saved over", file.c_str());
        return;
    }
    const int error_line = config_parse(text, size);
    if (error_line > 0)
        log_warn("%s: line %d and maybe others could not be read", file.c_str(), error_line);
    free(text);
}

// ---- saving ----

// A line as a save adds it: the name, spaces up to the name column, "= " and the value. A line
// without a name is not padded: indented, it would read back as a continuation of the line before it.
std::string config_format_line(const std::string& name, const std::string& value) {
    std::string text = name;
    if (!name.empty() && name.size() < CONFIG_NAME_COLUMN)
        text.append(CONFIG_NAME_COLUMN - name.size(), ' ');
    return text + "= " + value;
}

// What a new line ends with: the first line break the file uses, else CRLF.
std::string config_line_ending(void) {
    for (const ConfigLine& line : line_store)
        if (!line.ending.empty())
            return line.ending;
    return CONFIG_LINE_END;
}

ConfigLine config_new_line(const char* section, const std::string& name, const std::string& value) {
    ConfigLine line;
    line.text = config_format_line(name, value);
    line.ending = config_line_ending();
    line.section = section;
    line.name = name;
    line.value = value;
    line.entry = true;
    line.value_at = line.text.size() - value.size();
    return line;
}

// A line gets a new value: in place, the rest of the line kept, where the line says where its value is.
void config_line_change(ConfigLine& line, const std::string& value) {
    if (line.value_at != std::string::npos) {
        line.text.replace(line.value_at, line.value.size(), value);
    } else {
        line.text = config_format_line(line.name, value);
        line.value_at = line.text.size() - value.size();
    }
    line.value = value;
}

// A missing section goes at the end of the file, after an empty line.
void config_section_add(const char* section, ConfigLine added) {
    if (!line_store.empty() && line_store.back().ending.empty())
        line_store.back().ending = added.ending;
    ConfigLine blank;
    blank.ending = added.ending;
    blank.section = line_store.empty() ? "" : line_store.back().section;
    ConfigLine header;
    header.text = std::string("[") + section + "]";
    header.ending = added.ending;
    header.section = section;
    header.header = true;
    line_store.push_back(std::move(blank));
    line_store.push_back(std::move(header));
    line_store.push_back(std::move(added));
}

// Whether the lines from at on read as they do now once added goes before them. A name/value line makes
// an indented line after it, one that continued nothing before (a section line, a line that cannot be
// read), another value of its own name, up to the next name/value or section line.
bool config_insert_keeps_meaning(size_t at, const ConfigLine& added) {
    ConfigReading reading;
    reading.section = added.section;
    reading.continued = added.name.substr(0, CONFIG_NAME_MAX);
    reading.line_number = 2; // after the first line: a byte-order mark is no mark there
    for (; at < line_store.size(); at++) {
        const ConfigLine& kept = line_store[at];
        const std::string raw = kept.text + kept.ending;
        const char* next = raw.data();
        ConfigLine again;
        bool cut = false;
        config_read_meaning(again, config_take_line(next, raw.data() + raw.size(), again, &cut), cut, reading);
        if (again.entry != kept.entry || again.header != kept.header || again.section != kept.section ||
            again.name != kept.name || again.value != kept.value)
            return false;
        if (kept.entry || kept.header)
            return true; // from here on the lines read as before
    }
    return true;
}

// Gives the key of that section this value. reads_same tells whether the value a line holds already
// reads as the wanted one; such a line is left exactly as it is. Of duplicate lines the last (the
// one reading applies last) is the one changed. A missing key is added after the section's last
// name/value line (or its last section line), unless it would change what the lines after it mean; then,
// as a missing section is, in a block of that section at the end.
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
        if (!reads_same(line_store[found].value))
            config_line_change(line_store[found], value);
        return;
    }
    ConfigLine added = config_new_line(section, name, value);
    if (anchor == std::string::npos || !config_insert_keeps_meaning(anchor + 1, added)) {
        config_section_add(section, std::move(added));
        return;
    }
    if (line_store[anchor].ending.empty())
        line_store[anchor].ending = added.ending;
    line_store.insert(line_store.begin() + static_cast<long>(anchor) + 1, std::move(added));
}

// A [client] key gets the text the live settings give it, unless its line already reads as them.
void config_save_row(const ConfigRow& row) {
    const std::string value = config_row_text(settings_live, row);
    config_line_set(CONFIG_CLIENT, row.key, value, [&](const std::string& held) {
        Settings read = settings_live;
        config_row_read(read, row, held.c_str(), false);
        return config_row_text(read, row) == value;
    });
}

void config_save_bindings(void) {
    for (int i = 0; i < list_count(&key_rows); i++) {
        const ConfigKey* key = static_cast<const ConfigKey*>(list_at(&key_rows, i));
        if (!key->name[0])
            continue;
        const std::string code = config_int_text(key->key);
        config_line_set(CONFIG_CONTROLS, key->name, code, [&code](const std::string& held) {
            return config_int_text(config_parse_int(held.c_str(), 0)) == code;
        });
    }
}

// The lines as they stand into the file; false (with a line saying why) when it could not be written.
bool config_write_file(void) {
    std::string text;
    for (const ConfigLine& line : line_store) {
        text += line.text;
        text += line.ending;
    }
    // Added lines make the file grow; one the next start would refuse to read must not replace one it
    // can read.
    if (text.size() > CONFIG_FILE_CAP) {
        log_warn("%s would grow to %zu bytes, more than the %zu it may have: not saved", config_file().c_str(),
                 text.size(), CONFIG_FILE_CAP);
        return false;
    }
    // The new text goes to a temporary file that replaces the old one only once it is complete, so a
    // crash or a full disk during the save leaves the previous settings intact.
    return file_write_atomic(config_file().c_str(), text.data(), text.size());
}

// ---- the settings screen's rows ----

void config_settings_build(void) {
    list_free(&setting_rows);
    list_init(&setting_rows, sizeof(ConfigSetting));
    std::vector<const ConfigRow*> shown;
    for (const ConfigRow& row : config_rows)
        if (row.screen > 0)
            shown.push_back(&row);
    std::sort(shown.begin(), shown.end(), [](const ConfigRow* a, const ConfigRow* b) { return a->screen < b->screen; });
    for (const ConfigRow* row : shown) {
        const ConfigSetting setting = {config_field<char>(settings_tmp, *row), row->type, row->min, row->max,
                                       row->label, row->help};
        list_add(&setting_rows, &setting);
    }
}

} // namespace

const List& config_settings = setting_rows;
const List& config_keys = key_rows;

const ConfigHooks& config_hooks = installed_hooks;

void config_set_hooks(const ConfigHooks& hooks) { installed_hooks = hooks; }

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
    for (const ConfigRow& row : config_rows)
        config_row_default(*s, row);
}

void config_reload(void) {
    // Reloading starts over: the lines and lists of an earlier load go first.
    line_store.clear();
    config_keys_build();
    config_read_file();
    config_settings_build();
}

std::vector<std::string> config_list(const char* section, const char* name) {
    std::vector<std::string> values;
    for (const ConfigLine& line : line_store)
        if (line.entry && line.section == section && line.name == name)
            values.push_back(line.value);
    return values;
}

void config_set_list(const char* section, const char* name, const std::vector<std::string>& values) {
    // The list's old lines go; the new ones take the first one's place.
    size_t at = std::string::npos;
    for (size_t i = line_store.size(); i-- > 0;) {
        const ConfigLine& line = line_store[i];
        if (line.entry && line.section == section && line.name == name) {
            line_store.erase(line_store.begin() + static_cast<long>(i));
            at = i;
        }
    }
    std::vector<std::string> rest = values;
    if (at == std::string::npos) {
        if (rest.empty())
            return;
        // The first item goes where a missing key goes, and the others after it.
        config_line_set(section, name, rest.front(), [](const std::string&) { return false; });
        for (size_t i = 0; i < line_store.size(); i++)
            if (line_store[i].entry && line_store[i].section == section && line_store[i].name == name)
                at = i;
        rest.erase(rest.begin());
        at++;
    }
    for (const std::string& value : rest)
        line_store.insert(line_store.begin() + static_cast<long>(at++), config_new_line(section, name, value));
}

void config_set_value(const char* name, const char* value) {
    config_line_set(CONFIG_CLIENT, name, value, [value](const std::string& held) { return held == value; });
}

bool config_save(void) {
    // Rebuilt models show a changed point_models even when the file cannot be written.
    if (config_hooks.before_save)
        config_hooks.before_save();
    if (config_file_refused) {
        log_warn("%s was not read at start-up: the settings are not saved over it", config_file().c_str());
        return false;
    }
    for (const ConfigRow& row : config_rows)
        if (row.file == CONFIG_FILE_SAVED || row.file == CONFIG_FILE_NEGATED)
            config_save_row(row);
    config_save_bindings();
    return config_write_file();
}

int config_key_translate(int key, int* out) {
    int count = 0;
    for (int i = 0; i < list_count(&key_rows); i++) {
        const ConfigKey* binding = static_cast<const ConfigKey*>(list_at(&key_rows, i));
        if (binding->key == key) {
            if (out)
                out[count] = binding->def;
            count++;
        }
    }
    return count;
}

ConfigKey* config_key_find(int def) {
    for (int i = 0; i < list_count(&key_rows); i++) {
        ConfigKey* binding = static_cast<ConfigKey*>(list_at(&key_rows, i));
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
    for (int i = 0; i < list_count(&key_rows); i++) {
        const ConfigKey* binding = static_cast<const ConfigKey*>(list_at(&key_rows, i));
        if (binding->toggle && binding->def >= 0 && binding->def < ACTION_COUNT)
            key_states[binding->def] = 0;
    }
}

void config_key_clear_states(void) { memset(key_states, 0, sizeof key_states); }
