// Saving never loses what the player wrote: a setting is changed in its own section only (the last of
// duplicate lines, in place), a missing key joins its own section, and every other line is written back
// byte for byte, whatever its length.
#include "base/config.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The lines a save adds for keys the file lacks, at their defaults, in the order they are written.
const std::vector<std::pair<std::string, std::string>> CLIENT_DEFAULTS = {
    {"name", "DEV_CLIENT"},   {"xres", "800"},          {"yres", "600"},
    {"windowed", "1"},        {"multisamples", "0"},    {"greedy_meshing", "1"},
    {"vsync", "1"},           {"mouse_sensitivity", "5.000000"}, {"show_news", "0"},
    {"vol", "10"},            {"show_fps", "0"},        {"point_models", "0"},
    {"force_displaylist", "0"}, {"inverty", "0"},      {"smooth_fog", "0"},
    {"ambient_occlusion", "0"}, {"camera_fov", "70.000000"}, {"hold_down_sights", "0"},
    {"record_demos", "0"},    {"hud_scale", "1.000000"}, {"crosshair_style", "0"},
    {"crosshair_color", "0"}, {"crosshair_size", "16"},
};
// The order counts as much as the values: added() joins the entries as they stand here and the
// result is compared with the saved file as one text. No name occurs in both this table and
// CLIENT_DEFAULTS, which is why one set of present keys can serve both sections.
const std::vector<std::pair<std::string, std::string>> CONTROLS_DEFAULTS = {
    {"cube_color_down", "264"}, {"cube_color_left", "263"}, {"cube_color_right", "262"}, {"cube_color_up", "265"},
    {"cube_color_sample", "69"}, {"demo_faster", "93"},     {"demo_pause", "80"},        {"demo_skip", "92"},
    {"demo_slower", "91"},      {"chat_global", "84"},     {"chat_command", "47"},      {"fullscreen", "300"},
    {"hide_hud", "295"},        {"quit_game", "256"},       {"screenshot", "294"},       {"change_team", "44"},
    {"volume_down", "333"},     {"volume_up", "334"},       {"view_map", "77"},          {"network_stats", "301"},
    {"view_score", "258"},      {"move_backward", "83"},    {"crouch", "341"},           {"move_forward", "87"},
    {"jump", "32"},             {"move_left", "65"},        {"move_right", "68"},        {"sneak", "86"},
    {"sprint", "340"},          {"change_weapon", "46"},    {"last_tool", "81"},         {"reload", "82"},
    {"tool_block", "50"},       {"tool_grenade", "52"},     {"tool_gun", "51"},          {"tool_spade", "49"},
};

// Builds a line as a save writes it for a new key: the name is filled up with spaces to 31
// characters, then comes "= ". For "vol" that is 3 letters and 28 spaces. A name must not be
// longer than 31 characters, since the unsigned subtraction would wrap around to a huge count; the
// longest in the tables has 17.
std::string padded(const std::string& name, const std::string& value, const std::string& ending) {
    return name + std::string(31 - name.size(), ' ') + "= " + value + ending;
}

// The added lines of a section, leaving out the keys the file already has.
std::string added(const std::vector<std::pair<std::string, std::string>>& keys, const std::set<std::string>& present,
                  const std::string& ending, const std::map<std::string, std::string>& values) {
    std::string text;
    // Skipping a present key leaves the order of the others unchanged: with only "vol" present,
    // the 19 client entries give 18 lines. An entry in values replaces the default for a key that
    // the case changed although its file has no line for it.
    for (const auto& [name, value] : keys)
        if (!present.count(name))
            text += padded(name, values.count(name) ? values.at(name) : value, ending);
    return text;
}

// "{client}" and "{controls}" in an expected text stand for the added lines of that section.
std::string expand(std::string text, const std::set<std::string>& present, const std::string& ending,
                   const std::map<std::string, std::string>& values) {
    // The pairs hold pointers, so the tables are not copied for each call. Only the first
    // occurrence of a mark is replaced, so an expected text may name each section's added lines
    // once.
    for (const auto& [mark, keys] : {std::pair{std::string("{client}"), &CLIENT_DEFAULTS},
                                     std::pair{std::string("{controls}"), &CONTROLS_DEFAULTS}}) {
        size_t at = text.find(mark);
        // Without this check a text that lacks the mark would make replace() throw, as npos lies
        // beyond its end.
        if (at != std::string::npos)
            text.replace(at, mark.size(), added(*keys, present, ending, values));
    }
    return text;
}

// Starts from a copy of the current settings, so every field but the name goes back through
// config_settings_set as it was.
void set_name(const char* name) {
    Settings s = settings;
    strncpy(s.name, name, sizeof s.name - 1);
    // strncpy writes no terminator when the name fills the space it is given, so the last byte is
    // set by hand.
    s.name[sizeof s.name - 1] = 0;
    config_settings_set(&s);
}

// Changes the entries of config_keys in place, each one with this name; the file stays as it is
// until config_save. A name that isn't in the list changes nothing and reports nothing.
void rebind(const char* name, int key) {
    for (int i = 0; i < list_count(&config_keys); i++) {
        ConfigKey* k = static_cast<ConfigKey*>(list_at(&config_keys, i));
        if (strcmp(k->name, name) == 0)
            k->key = key;
    }
}

// One row of the table below. The last two fields have defaults so that most rows can leave them
// out, but the fields are filled in order: a row that needs values must also spell out ending, as
// the jump row does.
struct SaveCase {
    const char* what;
    std::string file;
    // Runs between the reload and the save, so it works on what was read from the file.
    std::function<void()> change;
    std::set<std::string> present; // keys of [client] and [controls] the file holds
    std::string expected;          // with {client} and {controls} for the added lines
    std::string ending = "\r\n";   // of the added lines
    std::map<std::string, std::string> values = {}; // added lines whose value is not the default
};

} // namespace

// Each case makes two round trips: load, change and save against the expected text, then load and
// save again without a change.
TEST(ConfigSave, EveryLineKeptAndEveryKeyInItsOwnSection) {
    // With its key in front this makes a line of 313 characters; the comment below is 252 long.
    const std::string long_value(300, 'L');
    const std::string long_comment = "; " + std::string(250, 'c');
    const SaveCase cases[] = {
        {"a name in another section before [client] stays; the client's name changes",
         "[server]\r\nname = Server name\r\n[client]\r\nname = Alice\r\n",
         [] { set_name("Bob"); },
         {"name"},
         "[server]\r\nname = Server name\r\n[client]\r\nname = Bob\r\n{client}\r\n[controls]\r\n{controls}"},
        {"a jump line of another section is no binding; [controls] gets its own jump",
         "[macros]\r\njump = say hello; jump\r\n[controls]\r\nreload = 82\r\n",
         [] { rebind("jump", 74); },
         {"reload"},
         "[macros]\r\njump = say hello; jump\r\n[controls]\r\nreload = 82\r\n{controls}\r\n[client]\r\n{client}",
         "\r\n",
         {{"jump", "74"}}},
        {"unknown lines of any length, comments and odd spacing are written back byte for byte",
         "; my settings\r\n\r\n[client]\r\n  # indented comment\r\nfuture_key = " + long_value + "\r\n" + long_comment +
             "\r\nodd   :   spacing   \r\n[mods]\r\nx=1\r\n",
         [] {},
         {},
         "; my settings\r\n\r\n[client]\r\n  # indented comment\r\nfuture_key = " + long_value + "\r\n" + long_comment +
             "\r\nodd   :   spacing   \r\n{client}[mods]\r\nx=1\r\n\r\n[controls]\r\n{controls}"},
        {"missing keys join the section's last block, after its last line, not the end of the file",
         "[client]\r\nvol = 3\r\n\r\n; keys below\r\n[controls]\r\njump = 32\r\n[other]\r\na = b\r\n",
         [] {},
         {"vol", "jump"},
         "[client]\r\nvol = 3\r\n{client}\r\n; keys below\r\n[controls]\r\njump = 32\r\n{controls}[other]\r\na = b\r\n"},
        {"a section of only its header gets the keys right under it",
         "[client]\r\n[controls]\r\n",
         [] {},
         {},
         "[client]\r\n{client}[controls]\r\n{controls}"},
        {"the last of duplicate lines (the one reading applies) takes the value, in place with its comment",
         "[client]\r\nvol = 4 ; quiet\r\nvol = 6 ; loud\r\n",
         [] { test_settings_set(&Settings::vol, 7); },
         {"vol"},
         "[client]\r\nvol = 4 ; quiet\r\nvol = 7 ; loud\r\n{client}\r\n[controls]\r\n{controls}"},
        {"a line that already reads as the setting stays as written",
         "[client]\r\nvol = 007\r\nmouse_sensitivity = 0.0020000001\r\nwindowed = 5\r\n[controls]\r\njump = 0x20\r\n",
         [] {},
         {"vol", "mouse_sensitivity", "windowed", "jump"},
         "[client]\r\nvol = 007\r\nmouse_sensitivity = 0.0020000001\r\nwindowed = 5\r\n{client}[controls]\r\njump = 0x20\r\n"
         "{controls}"},
        {"a changed value keeps the line's own delimiter and spacing",
         "[client]\r\n   yres   =   768   \r\nxres:1024\r\n",
         [] {
             // The two lines differ in form on purpose: "yres   =   768" keeps its indent and its
             // three trailing spaces around 720, and "xres:1024" keeps the bare colon before 1280.
             // They also stay in the file's order, yres first.
             test_settings_set(&Settings::xres, 1280);
             test_settings_set(&Settings::yres, 720);
         },
         {"xres", "yres"},
         "[client]\r\n   yres   =   720   \r\nxres:1280\r\n{client}\r\n[controls]\r\n{controls}"},
        {"a file of plain line feeds gets plain line feeds, and a last line without one gets one",
         "[client]\nvol = 2",
         [] {},
         {"vol"},
         "[client]\nvol = 2\n{client}\n[controls]\n{controls}",
         "\n"},
        {"a continuation line of a setting is written anew as a line of its own",
         "[client]\r\nvol = 3\r\n  5\r\n",
         [] { test_settings_set(&Settings::vol, 8); },
         {"vol"},
         "[client]\r\nvol = 3\r\n" + padded("vol", "8", "\r\n") + "{client}\r\n[controls]\r\n{controls}"},
        {"control characters in a text setting cannot start a line of their own",
         "[client]\r\nname = x\r\n",
         [] { set_name("a\n[controls]\r"); },
         {"name"},
         "[client]\r\nname = a?[controls]?\r\n{client}\r\n[controls]\r\n{controls}"},
        {"a file without any of the sections gets both, each after an empty line",
         "; nothing yet\r\n",
         [] {},
         {},
         "; nothing yet\r\n\r\n[client]\r\n{client}\r\n[controls]\r\n{controls}"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and before the first use of "config.ini", because the write, the
        // reload and the save all go by that relative name.
        TempWorkDir dir;
        write_whole_file("config.ini", c.file);
        // The settings and key bindings are global and outlive a case. The jump row leaves jump at
        // 74, for example, while the next row expects the default 32 among its added lines.
        config_settings_reset();
        config_reload();
        c.change();
        config_save();
        const std::string saved = read_whole_file("config.ini");
        EXPECT_EQ(saved, expand(c.expected, c.present, c.ending, c.values));

        // What was saved reads back as the settings it was saved from, and saving it again changes nothing.
        Settings before = settings;
        // The settings in memory still hold the raw control characters, but the file has a
        // question mark for each, so the copy is brought to the same form: "a\n[controls]\r"
        // becomes "a?[controls]?". Zero bytes are left alone to keep the terminator. The cast
        // matters where char is signed, since bytes from 0x80 up would otherwise be negative and
        // count as below a space.
        for (char& ch : before.name)
            if (ch && static_cast<unsigned char>(ch) < ' ')
                ch = '?';
        // Clears the values in memory first, so that the comparisons below show what the file
        // gave.
        config_settings_reset();
        config_reload();
        EXPECT_STREQ(settings.name, before.name);
        EXPECT_EQ(settings.vol, before.vol);
        EXPECT_EQ(settings.xres, before.xres);
        EXPECT_EQ(settings.yres, before.yres);
        // By now the file has a line for every key, so this save has nothing to add and must
        // reproduce the text exactly.
        config_save();
        EXPECT_EQ(read_whole_file("config.ini"), saved);
    }
    // Keeps the last case's values from reaching tests that run later in the same process.
    config_settings_reset();
}

// The file has a jump line in two sections, and only the one under [controls] may follow the
// rebind from 32 to 74.
TEST(ConfigSave, ARebindReadsBackFromItsOwnSection) {
    TempWorkDir dir;
    write_whole_file("config.ini", "[macros]\njump = 1\n[controls]\njump = 32\n");
    config_settings_reset();
    config_reload();
    rebind("jump", 74);
    config_save();
    config_reload();
    const ConfigKey* jump = config_key_find(ACTION_JUMP);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->key, 74);
    const std::string saved = read_whole_file("config.ini");
    // rfind with position 0 can match only at the very start, so this tests a prefix: both jump
    // lines are compared in place, while the lines the save adds after them are left out.
    EXPECT_EQ(saved.rfind("[macros]\njump = 1\n[controls]\njump = 74\n", 0), 0u) << saved;
}

// An added line is a name/value line, and an indented line after one continues it. Where an indented line
// follows the place a key would go and continues nothing there (a section line, a line that cannot be
// read), the key goes into a block of its section at the end instead: every line keeps what it means.
TEST(ConfigSave, AnAddedKeyNeverTurnsTheNextLineIntoAValue) {
    const SaveCase cases[] = {
        {"an indented section line after [client] stays a section line",
         "[client]\r\n  [controls]\r\njump = 74\r\n",
         [] {},
         {"jump"},
         "[client]\r\n  [controls]\r\njump = 74\r\n{controls}\r\n[client]\r\n{client}"},
        {"an indented line that cannot be read stays unread",
         "[client]\r\nvol = 3\r\n= 4\r\n  stray words\r\n[controls]\r\n",
         [] {},
         {"vol"},
         "[client]\r\nvol = 3\r\n= 4\r\n  stray words\r\n[controls]\r\n{controls}\r\n[client]\r\n{client}"},
        {"an indented comment is no value: the keys go after the section's last line as ever",
         "[client]\r\n  ; a note\r\n[controls]\r\n",
         [] {},
         {},
         "[client]\r\n{client}  ; a note\r\n[controls]\r\n{controls}"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        write_whole_file("config.ini", c.file);
        config_settings_reset();
        config_reload();
        const std::vector<int> keys = [] {
            std::vector<int> codes;
            for (int i = 0; i < list_count(&config_keys); i++)
                codes.push_back(static_cast<const ConfigKey*>(list_at(&config_keys, i))->key);
            return codes;
        }();
        const Settings before = settings;
        config_save();
        const std::string saved = read_whole_file("config.ini");
        EXPECT_EQ(saved, expand(c.expected, c.present, c.ending, c.values));

        config_settings_reset();
        config_reload();
        EXPECT_EQ(memcmp(&settings, &before, sizeof before), 0) << "the saved file reads as what was saved";
        for (int i = 0; i < list_count(&config_keys); i++)
            EXPECT_EQ(static_cast<const ConfigKey*>(list_at(&config_keys, i))->key, keys[static_cast<size_t>(i)]) << i;
        config_save();
        EXPECT_EQ(read_whole_file("config.ini"), saved) << "a save of what a save wrote changed it";
    }
    config_settings_reset();
}

// A list in a section of its own: its lines replaced in the place of the first, the section's other
// lines and every other section kept as written; a list the file lacks gets its section at the end,
// and an empty list takes its lines away. Read back, the values come in their order.
TEST(ConfigSave, AListKeepsItsPlaceAndEveryOtherLine) {
    TempWorkDir dir;
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> values;
        std::string part; // what the saved file holds
        bool at_start;    // at its beginning
    } cases[] = {
        {"replaced in place", "[favourites]\nserver = a\n; mine\nserver = b\nother = 1\n[controls]\njump = 32\n",
         {"x", "y", "z"},
         "[favourites]\nserver                         = x\nserver                         = y\nserver                         = z\n"
         "; mine\nother = 1\n[controls]\njump = 32\n", true},
        {"emptied", "[favourites]\nserver = a\nother = 1\n", {}, "[favourites]\nother = 1\n", true},
        // After the keys a save adds to [client].
        {"a new section", "[client]\nname = Ann\n", {"x", "y"},
         "\n\n[favourites]\nserver                         = x\nserver                         = y\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_whole_file("config.ini", c.file);
        config_settings_reset();
        config_reload();
        config_set_list("favourites", "server", c.values);
        config_save();
        const std::string saved = read_whole_file("config.ini");
        if (c.at_start)
            EXPECT_EQ(saved.rfind(c.part, 0), 0u) << saved;
        else
            EXPECT_NE(saved.find(c.part), std::string::npos) << saved;
        config_reload();
        EXPECT_EQ(config_list("favourites", "server"), c.values);
    }
}
