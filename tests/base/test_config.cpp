/*
 * Pins down how config.ini is read, applied, saved and read again, and how key codes turn into
 * actions. Most tests write a file into a scratch working directory, put the settings back to
 * their defaults, call config_reload and then inspect shared globals: settings, config_lines,
 * config_keys, config_settings and key_state. Save tests go on to config_save and compare the
 * file's bytes, because lines the player wrote must survive. Those globals outlive a test, so the
 * fixture resets them first. The reset has to come before the reload, since a reload that reads
 * nothing leaves the settings as they stand. Other tests compare the reader with the INI library
 * itself.
 */
#include "base/config.h"
#include "base/log.h"
#include "support/ini_reference.h"
#include "support/test_file_workdir.h"
#include "support/settings_edit.h"

#include <gtest/gtest.h>
#include <ini.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <csignal>
#include <tuple>
#include <vector>

namespace {

using Entry = std::tuple<std::string, std::string, std::string>;

// The name/value lines the reader reported, in file order.
std::vector<Entry> entries() {
    std::vector<Entry> out;
    // config_lines also holds lines that carry no name/value pair, such as comments and section
    // headers, so that a save can write them back. The 18 lines loaded by
    // RoundTripKeepsUnknownLinesInPlace yield 12 entries here.
    for (const ConfigLine& line : config_lines)
        if (line.entry)
            out.emplace_back(line.section, line.name, line.value);
    return out;
}

int entry_count() { return static_cast<int>(entries().size()); }

// Lists the bindings in the order of config_keys, leaving out the hidden ones, whose name is
// empty. Of the 47 bindings, 36 have a name.
std::vector<std::string> named_binding_order() {
    std::vector<std::string> out;
    for (int i = 0; i < list_count(&config_keys); i++) {
        const ConfigKey* k = static_cast<const ConfigKey*>(list_at(&config_keys, i));
        if (k->name[0])
            out.push_back(k->name);
    }
    return out;
}

std::vector<int> translate(int key) {
    // The first call passes no buffer and yields just the count, which sizes the buffer for the
    // second call. The extra slot holds -1 as a guard: key 340 has two actions, so three slots are
    // allotted and the third must still be -1 afterwards. A key without actions still gets one
    // slot, so the second call has a real buffer to overrun.
    int count = config_key_translate(key, nullptr);
    std::vector<int> ids(static_cast<size_t>(count) + 1, -1);
    EXPECT_EQ(config_key_translate(key, ids.data()), count);
    EXPECT_EQ(ids[static_cast<size_t>(count)], -1) << "wrote past the count it returned";
    ids.resize(static_cast<size_t>(count));
    return ids;
}

// Returns the key code of the first binding with this name. An unknown name fails the test through
// ADD_FAILURE, because the ASSERT macros need a function that returns void; the -1 then just lets
// the caller carry on.
int binding_key(const char* name) {
    for (int i = 0; i < list_count(&config_keys); i++) {
        const ConfigKey* k = static_cast<const ConfigKey*>(list_at(&config_keys, i));
        if (strcmp(k->name, name) == 0)
            return k->key;
    }
    ADD_FAILURE() << "no binding named " << name;
    return -1;
}

// Fixture that gives a test default settings, cleared key states and a working directory of its
// own, so that the relative path config.ini refers to that test's file.
class Config : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings and key states are globals of the process, so what an earlier test changed
        // would otherwise leak into this one.
        config_settings_reset();
        config_key_clear_states();
    }
    // Writes config.ini, puts the settings back to their defaults and loads them as at start-up.
    void load(const std::string& text) {
        // The reset sits between the write and the reload so that a key absent from the text shows
        // its default rather than the value of the previous load. The table-driven tests call this
        // once per case and depend on that.
        write_whole_file("config.ini", text);
        config_settings_reset();
        config_reload();
    }
    // Built with the fixture, before SetUp runs, and destroyed after the test body, so the
    // directory is in place for the whole test.
    TempWorkDir dir;
};

} // namespace

TEST_F(Config, MissingFileKeepsDefaultsAndBuildsTables) {
    config_reload();
    Settings defaults;
    config_defaults(&defaults);
    // The comparison is bytewise over the whole struct, so config_defaults and
    // config_settings_reset have to agree on every byte, not just on the fields a test names.
    EXPECT_EQ(memcmp(&settings, &defaults, sizeof defaults), 0);
    EXPECT_EQ(config_lines.size(), 0u);
    // The 47 bindings are 36 named ones plus 11 hidden ones. The tables must be built even without
    // a file, since key translation and the settings screen work from them.
    EXPECT_EQ(list_count(&config_keys), 47);
    EXPECT_EQ(named_binding_order().size(), 36u);
    EXPECT_EQ(list_count(&config_settings), 23);
    EXPECT_FALSE(std::filesystem::exists("config.ini")) << "loading must not create the file";
}

TEST_F(Config, UnreadableFileKeepsDefaults) {
    // A directory of that name exists but cannot be read as a file, which is a different case from
    // a missing file.
    std::filesystem::create_directory("config.ini");
    // 3 differs from the default of 10, so the check below can tell settings left alone from
    // settings put back to their defaults.
    test_settings_set(&Settings::vol, 3);
    config_reload();
    EXPECT_EQ(settings.vol, 3) << "nothing was read, so nothing changed";
    EXPECT_EQ(config_lines.size(), 0u);
    EXPECT_EQ(list_count(&config_keys), 47);
    EXPECT_EQ(list_count(&config_settings), 23);
}

TEST_F(Config, FreshSaveLayout) {
    config_reload();
    config_save();
    // The exact bytes matter: CRLF line ends, a blank line before each section, names padded so
    // that the equals signs line up, and floats with six decimals. The setting held as fullscreen
    // = 0 is written inverted as windowed = 1. The [controls] lines follow the order of
    // config_keys, and hidden bindings are not written, so there are 36 of them.
    const std::string expected =
        "\r\n[client]\r\n"
        "name                           = DEV_CLIENT\r\n"
        "xres                           = 800\r\n"
        "yres                           = 600\r\n"
        "windowed                       = 1\r\n"
        "multisamples                   = 0\r\n"
        "greedy_meshing                 = 1\r\n"
        "vsync                          = 1\r\n"
        "mouse_sensitivity              = 5.000000\r\n"
        "show_news                      = 0\r\n"
        "vol                            = 10\r\n"
        "show_fps                       = 0\r\n"
        "point_models                   = 0\r\n"
        "force_displaylist              = 0\r\n"
        "inverty                        = 0\r\n"
        "smooth_fog                     = 0\r\n"
        "ambient_occlusion              = 0\r\n"
        "camera_fov                     = 70.000000\r\n"
        "hold_down_sights               = 0\r\n"
        "record_demos                   = 0\r\n"
        "hud_scale                      = 1.000000\r\n"
        "crosshair_style                = 0\r\n"
        "crosshair_color                = 0\r\n"
        "crosshair_size                 = 16\r\n"
        "\r\n[controls]\r\n"
        "cube_color_down                = 264\r\n"
        "cube_color_left                = 263\r\n"
        "cube_color_right               = 262\r\n"
        "cube_color_up                  = 265\r\n"
        "cube_color_sample              = 69\r\n"
        "demo_faster                    = 93\r\n"
        "demo_pause                     = 80\r\n"
        "demo_skip                      = 92\r\n"
        "demo_slower                    = 91\r\n"
        "chat_global                    = 84\r\n"
        "chat_command                   = 47\r\n"
        "fullscreen                     = 300\r\n"
        "hide_hud                       = 295\r\n"
        "quit_game                      = 256\r\n"
        "screenshot                     = 294\r\n"
        "change_team                    = 44\r\n"
        "volume_down                    = 333\r\n"
        "volume_up                      = 334\r\n"
        "view_map                       = 77\r\n"
        "network_stats                  = 301\r\n"
        "view_score                     = 258\r\n"
        "move_backward                  = 83\r\n"
        "crouch                         = 341\r\n"
        "move_forward                   = 87\r\n"
        "jump                           = 32\r\n"
        "move_left                      = 65\r\n"
        "move_right                     = 68\r\n"
        "sneak                          = 86\r\n"
        "sprint                         = 340\r\n"
        "change_weapon                  = 46\r\n"
        "last_tool                      = 81\r\n"
        "reload                         = 82\r\n"
        "tool_block                     = 50\r\n"
        "tool_grenade                   = 52\r\n"
        "tool_gun                       = 51\r\n"
        "tool_spade                     = 49\r\n"        ;
    EXPECT_EQ(read_whole_file("config.ini"), expected);
}

TEST_F(Config, RoundTripKeepsUnknownLinesInPlace) {
    // The text mixes what a save must preserve: a byte order mark, comments, a key before the
    // first section, a duplicate, an indented continuation, a section header without its bracket,
    // and keys nobody knows. The inline comment after Alice has white space before the semicolon
    // and is dropped from the value, while a;b has none and stays whole.
    load("\xEF\xBB\xBF; settings written by hand\r\n"
         "top = 1\r\n"
         "[client]\r\n"
         "name = Alice ; the player\r\n"
         "vol = 4\r\n"
         "future_key = keep me\r\n"
         "   and me\r\n"
         "vol = 7\r\n"
         "[mods]\r\n"
         "# a comment\r\n"
         "speed: 5\r\n"
         "greeting = a;b\r\n"
         "[broken\r\n"
         "after_broken = 1\r\n"
         "[controls]\r\n"
         "crouch = 0x20\r\n"
         "sneak = 040\r\n"
         "nonexistent = 5\r\n");
    // The continuation line is reported as a second entry under the name above it, so future_key
    // appears twice. "[broken" opens no section, which leaves after_broken in mods.
    std::vector<Entry> expected_entries = {
        {"", "top", "1"},
        {"client", "name", "Alice"},
        {"client", "vol", "4"},
        {"client", "future_key", "keep me"},
        {"client", "future_key", "and me"},
        {"client", "vol", "7"},
        {"mods", "speed", "5"},
        {"mods", "greeting", "a;b"},
        {"mods", "after_broken", "1"},
        {"controls", "crouch", "0x20"},
        {"controls", "sneak", "040"},
        {"controls", "nonexistent", "5"},
    };
    EXPECT_EQ(entries(), expected_entries);
    EXPECT_STREQ(settings.name, "Alice");
    EXPECT_EQ(settings.vol, 7) << "every duplicate is applied in file order";
    // Key codes accept C-style prefixes: 0x20 is 2 * 16 = 32 and 040 is octal, 4 * 8 = 32. Values
    // in [client] do not; there 0x10 reads as 0.
    EXPECT_EQ(binding_key("crouch"), 32);
    EXPECT_EQ(binding_key("sneak"), 32);

    // vol already has a line in the file and so is changed in place, while windowed has none and
    // must be added. Setting fullscreen to 1 makes that added line read windowed = 0.
    test_settings_set(&Settings::vol, 3);
    test_settings_set(&Settings::fullscreen, 1);
    config_save();
    // Every line is written back as it was, comments and the broken section line included. Of the two
    // vol lines the last (the one reading applies) takes the new value, in place; the missing keys
    // join their own sections after the last line of each; crouch = 0x20 and sneak = 040 already read
    // as the bound 32 and stay as written.
    const std::string expected =
        "\xEF\xBB\xBF; settings written by hand\r\n"
        "top = 1\r\n"
        "[client]\r\n"
        "name = Alice ; the player\r\n"
        "vol = 4\r\n"
        "future_key = keep me\r\n"
        "   and me\r\n"
        "vol = 3\r\n"
        "xres                           = 800\r\n"
        "yres                           = 600\r\n"
        "windowed                       = 0\r\n"
        "multisamples                   = 0\r\n"
        "greedy_meshing                 = 1\r\n"
        "vsync                          = 1\r\n"
        "mouse_sensitivity              = 5.000000\r\n"
        "show_news                      = 0\r\n"
        "show_fps                       = 0\r\n"
        "point_models                   = 0\r\n"
        "force_displaylist              = 0\r\n"
        "inverty                        = 0\r\n"
        "smooth_fog                     = 0\r\n"
        "ambient_occlusion              = 0\r\n"
        "camera_fov                     = 70.000000\r\n"
        "hold_down_sights               = 0\r\n"
        "record_demos                   = 0\r\n"
        "hud_scale                      = 1.000000\r\n"
        "crosshair_style                = 0\r\n"
        "crosshair_color                = 0\r\n"
        "crosshair_size                 = 16\r\n"
        "[mods]\r\n"
        "# a comment\r\n"
        "speed: 5\r\n"
        "greeting = a;b\r\n"
        "[broken\r\n"
        "after_broken = 1\r\n"
        "[controls]\r\n"
        "crouch = 0x20\r\n"
        "sneak = 040\r\n"
        "nonexistent = 5\r\n"
        "cube_color_down                = 264\r\n"
        "cube_color_left                = 263\r\n"
        "cube_color_right               = 262\r\n"
        "cube_color_up                  = 265\r\n"
        "cube_color_sample              = 69\r\n"
        "demo_faster                    = 93\r\n"
        "demo_pause                     = 80\r\n"
        "demo_skip                      = 92\r\n"
        "demo_slower                    = 91\r\n"
        "chat_global                    = 84\r\n"
        "chat_command                   = 47\r\n"
        "fullscreen                     = 300\r\n"
        "hide_hud                       = 295\r\n"
        "quit_game                      = 256\r\n"
        "screenshot                     = 294\r\n"
        "change_team                    = 44\r\n"
        "volume_down                    = 333\r\n"
        "volume_up                      = 334\r\n"
        "view_map                       = 77\r\n"
        "network_stats                  = 301\r\n"
        "view_score                     = 258\r\n"
        "move_backward                  = 83\r\n"
        "move_forward                   = 87\r\n"
        "jump                           = 32\r\n"
        "move_left                      = 65\r\n"
        "move_right                     = 68\r\n"
        "sprint                         = 340\r\n"
        "change_weapon                  = 46\r\n"
        "last_tool                      = 81\r\n"
        "reload                         = 82\r\n"
        "tool_block                     = 50\r\n"
        "tool_grenade                   = 52\r\n"
        "tool_gun                       = 51\r\n"
        "tool_spade                     = 49\r\n";
    const std::string saved = read_whole_file("config.ini");
    EXPECT_EQ(saved, expected);

    // Read back, the saved settings are in force: the changed vol line is the later duplicate.
    config_settings_reset();
    // This reload starts from defaults, so the values checked below can only have come from the
    // saved file.
    config_reload();
    EXPECT_STREQ(settings.name, "Alice");
    EXPECT_EQ(settings.vol, 3);
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_EQ(binding_key("crouch"), 32);
    // 12 entries were in the text. The save added the 21 client keys it lacked (23 less name and
    // vol) and the 34 named bindings it lacked (36 less crouch and sneak). A new setting or named
    // binding changes these numbers.
    EXPECT_EQ(entry_count(), 12 + 21 + 34);
    // No key is missing now and no value differs, so there is nothing to append or rewrite, and
    // the bytes must come out the same.
    config_save();
    EXPECT_EQ(read_whole_file("config.ini"), saved) << "a second save changed the file";
}

TEST_F(Config, SavedFileReadsBackToTheSameSettings) {
    // The reload has to come first because it builds config_keys anew; a key code changed before
    // it would be lost.
    config_reload();
    Settings named = settings;
    strcpy(named.name, "Zed");
    config_settings_set(&named);
    test_settings_set(&Settings::xres, 1920);
    test_settings_set(&Settings::fullscreen, 1);
    // 0.25 and 90.5 are exact in binary and need fewer than the six decimals written, so they come
    // back from text bit for bit, as the memcmp below demands.
    test_settings_set(&Settings::mouse_sensitivity, 0.25f);
    test_settings_set(&Settings::camera_fov, 90.5f);
    test_settings_set(&Settings::vol, 4);
    test_settings_set(&Settings::ambient_occlusion, 1);
    // The last binding in list order is tool_spade, whose default is 49. It is changed in place
    // through the list, as a rebinding would be, and checked by name after the reload.
    static_cast<ConfigKey*>(list_at(&config_keys, list_count(&config_keys) - 1))->key = 123;
    // Copied before the reset below wipes the globals, to have something to compare the reloaded
    // settings with.
    const Settings chosen = settings;
    config_save();
    const std::string saved = read_whole_file("config.ini");

    config_settings_reset();
    config_reload();
    EXPECT_EQ(memcmp(&settings, &chosen, sizeof chosen), 0);
    EXPECT_EQ(binding_key("tool_spade"), 123);
    config_save();
    EXPECT_EQ(read_whole_file("config.ini"), saved) << "saving an unchanged file changed it";
}

TEST_F(Config, ClientValuesAndClamps) {
    // One [client] line and the field it should set. Exactly one of the two member pointers is
    // non-null and says which type to compare; expected is a double so that it can hold either,
    // INT_MAX included.
    struct Case {
        const char* line;
        int Settings::*int_field;
        float Settings::*float_field;
        double expected;
    };
    // Numbers are read from their leading digits: 1024px gives 1024, loud gives 0, and 0x10 gives
    // 0 because reading stops at the x. Out-of-range values are clamped, so vol = 25 becomes 10
    // and camera_fov = 150 becomes 100. Non-finite angles do not go to the nearest bound: inf
    // gives 70, not 100. windowed sets fullscreen inverted, and a nonzero value such as 7 counts
    // as windowed.
    const Case cases[] = {
        {"vol = -3", &Settings::vol, nullptr, 0},
        {"vol = 25", &Settings::vol, nullptr, 10},
        {"vol = 10", &Settings::vol, nullptr, 10},
        {"vol = 0", &Settings::vol, nullptr, 0},
        {"vol = 6", &Settings::vol, nullptr, 6},
        {"vol = loud", &Settings::vol, nullptr, 0},
        {"camera_fov = 30", nullptr, &Settings::camera_fov, 70},
        {"camera_fov = 150", nullptr, &Settings::camera_fov, 100},
        {"camera_fov = 85.5", nullptr, &Settings::camera_fov, 85.5},
        {"camera_fov = wide", nullptr, &Settings::camera_fov, 70},
        {"camera_fov = nan", nullptr, &Settings::camera_fov, 70},
        {"camera_fov = inf", nullptr, &Settings::camera_fov, 70},
        {"mouse_sensitivity = 0.5", nullptr, &Settings::mouse_sensitivity, 0.5},
        {"mouse_sensitivity = fast", nullptr, &Settings::mouse_sensitivity, 0},
        {"windowed = 0", &Settings::fullscreen, nullptr, 1},
        {"windowed = 1", &Settings::fullscreen, nullptr, 0},
        {"windowed = 7", &Settings::fullscreen, nullptr, 0},
        {"xres = 1024px", &Settings::xres, nullptr, 1024},
        {"yres = 99999999999", &Settings::yres, nullptr, INT_MAX},
        {"vsync = 0x10", &Settings::vsync, nullptr, 0},
        {"multisamples = 4", &Settings::multisamples, nullptr, 4},
        {"greedy_meshing = 1", &Settings::greedy_meshing, nullptr, 1},
        {"show_news = 1", &Settings::show_news, nullptr, 1},
        {"show_fps = 1", &Settings::show_fps, nullptr, 1},
        {"point_models = 1", &Settings::point_models, nullptr, 1},
        {"force_displaylist = 1", &Settings::force_displaylist, nullptr, 1},
        {"inverty = 1", &Settings::inverty, nullptr, 1},
        {"smooth_fog = 1", &Settings::smooth_fog, nullptr, 1},
        {"ambient_occlusion = 1", &Settings::ambient_occlusion, nullptr, 1},
        {"hold_down_sights = 1", &Settings::hold_down_sights, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case is loaded on top of fresh defaults, so a value clamped or set by one line
        // cannot make the next case pass.
        load(std::string("[client]\n") + c.line + "\n");
        if (c.int_field)
            EXPECT_EQ(settings.*c.int_field, static_cast<int>(c.expected));
        else
            EXPECT_FLOAT_EQ(settings.*c.float_field, static_cast<float>(c.expected));
    }
}

// A window size the window system cannot open (zero, negative, not a number) or too small to play in
// falls back to the default, with a warning; the smallest allowed size is kept.
TEST_F(Config, UnusableWindowSizeFallsBackToTheDefault) {
    // The text of a [client] section, the window size that must result, and whether the load must
    // log a warning.
    struct Case {
        const char* text;
        int xres, yres;
        bool warns;
    };
    // Width and height are judged separately: -20 by 480 becomes 800 by 480, keeping the good
    // height. The pairs 159 by 119 and 160 by 120 sit on either side of the limit, so moving it by
    // one pixel fails a case.
    const Case cases[] = {
        {"xres = -20\nyres = 480\n", 800, 480, true},
        {"xres = 0\nyres = 0\n", 800, 600, true},
        {"xres = wide\nyres = tall\n", 800, 600, true},
        {"xres = 1024\nyres = -1\n", 1024, 600, true},
        {"xres = 159\nyres = 119\n", 800, 600, true},
        {"xres = 160\nyres = 120\n", 160, 120, false},
        {"xres = 1920\nyres = 1080\n", 1920, 1080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FILE* log = tmpfile();
        ASSERT_NE(log, nullptr);
        // The log goes to a temporary file for the length of the load, so that the warning can be
        // looked for in its text.
        log_file_set(log);
        load(std::string("[client]\n") + c.text);
        log_flush();
        // The logger must let go of the stream before it is closed further down, or a later
        // message would be written to a closed file.
        log_file_set(nullptr);
        // After the flush the stream stands at the end of what was logged, so ftell gives the
        // length of the text.
        std::string text(static_cast<size_t>(ftell(log)), '\0');
        // Besides going back to the start, this is the repositioning C requires between writing to
        // and reading from the same stream.
        rewind(log);
        ASSERT_EQ(fread(text.data(), 1, text.size(), log), text.size());
        fclose(log);
        EXPECT_EQ(settings.xres, c.xres);
        EXPECT_EQ(settings.yres, c.yres);
        EXPECT_EQ(text.find("WARN") != std::string::npos, c.warns) << text;
        // What is saved is the size in use, so the file mends itself on the next save (in place).
        config_save();
        const std::string saved = read_whole_file("config.ini");
        // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
        // with". A rewritten line keeps its own spacing and LF ending: xres = 159 becomes xres =
        // 800, without the padding used for added lines.
        EXPECT_EQ(saved.rfind("[client]\nxres = " + std::to_string(c.xres) + "\nyres = " + std::to_string(c.yres) + "\n", 0),
                  0u)
            << saved;
    }
}

TEST_F(Config, KeysOutsideTheClientSectionChangeNothing) {
    // Section and key names are matched with their case, so neither [Client] nor Vol applies. Each
    // of the values differs from the default of its setting, so one applied by mistake would show
    // in the memcmp.
    load("vol = 2\n[Client]\nvol = 3\n[other]\nvol = 4\nxres = 1\n[client]\nVol = 5\n");
    Settings defaults;
    config_defaults(&defaults);
    EXPECT_EQ(memcmp(&settings, &defaults, sizeof defaults), 0);
    // The ignored lines are still kept as entries: three vol lines, xres and Vol. A save needs
    // them to write the file back.
    EXPECT_EQ(entry_count(), 5);
}

TEST_F(Config, LongNameIsCutToFifteenBytes) {
    // The field after the name must stay untouched.
    load("[client]\nname = ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\n");
    // Fifteen letters, A to O, plus the terminating zero.
    EXPECT_STREQ(settings.name, "ABCDEFGHIJKLMNO");
    // 0 is the default, so a nonzero value here would mean the long name ran over into this field.
    EXPECT_EQ(settings.ambient_occlusion, 0);
    // The line still reads as the name in use, so a save leaves what the player wrote.
    config_save();
    // A save compares what the line reads as with the name in use, not the raw text. Both are the
    // cut name, so the long line is left alone. Comparing raw text would shorten what the player
    // wrote.
    EXPECT_EQ(read_whole_file("config.ini").rfind("[client]\nname = ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\n", 0), 0u);
    Settings renamed = settings;
    strcpy(renamed.name, "Shorter");
    config_settings_set(&renamed);
    config_save();
    // Once the name really differs, the same line is rewritten in place.
    EXPECT_EQ(read_whole_file("config.ini").rfind("[client]\nname = Shorter\n", 0), 0u);
    // Exactly fifteen characters is the longest name that fits uncut.
    load("[client]\nname = ABCDEFGHIJKLMNO\n");
    EXPECT_STREQ(settings.name, "ABCDEFGHIJKLMNO");
}

TEST_F(Config, LongLinesAreKeptWhole) {
    // The reader keeps section names to 49 characters; names and values arrive whole.
    const std::string long_section(60, 's'), long_name(60, 'n'), long_value(100, 'v');
    // The entry line is 60 + 3 + 100 = 163 characters, below the 199 that the reader takes from a
    // line, so the limit on section names is the one limit at work here.
    const std::string text = "[" + long_section + "]\n" + long_name + " = " + long_value + "\n";
    load(text);
    std::vector<Entry> expected = {{std::string(49, 's'), long_name, long_value}};
    EXPECT_EQ(entries(), expected);
    // The header must come back with its 60 characters although the entry knows 49 of them, so a
    // save has to write the original line and not rebuild it from the entry.
    config_save();
    EXPECT_EQ(read_whole_file("config.ini").rfind(text, 0), 0u) << "the long lines were not written back as they were";
}

TEST_F(Config, FormatDirectivesInTextAreWrittenLiterally) {
    // Directives appear in a value, a section name, a key and a control. If one of these strings
    // were used as a format, %s and %n would read or write through arguments that do not exist.
    load("[client]\nname = %n%s%s%x\n[%s%n]\n%s%n = %p%s%n\n[controls]\njump = %n%s\n");
    EXPECT_STREQ(settings.name, "%n%s%s%x");
    Settings renamed = settings;
    strcpy(renamed.name, "%s%n");
    config_settings_set(&renamed);
    config_save();
    // The name line is rewritten from the settings, while the lines checked after it are copied
    // from the file, so both ways of writing text are covered.
    const std::string saved = read_whole_file("config.ini");
    EXPECT_EQ(saved.rfind("[client]\nname = %s%n\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\n[%s%n]\n%s%n = %p%s%n\n[controls]\njump = %n%s\n"), std::string::npos) << saved;
    // An override that is not a number reads as key code 0.
    EXPECT_EQ(binding_key("jump"), 0);
}

TEST_F(Config, ReaderRules) {
    // Inline comments need white space before the ';'; the 199 characters that fit the reader's line
    // buffer are read whole; an overlong line is cut there and its tail is not read as another line.
    const std::string fits = "name = Bob" + std::string(150, ' ') + "; " + std::string(37, 'c');
    // 10 for "name = Bob", 150 spaces, 2 for the semicolon and space, and 37 more make 199. The
    // assertion guards that sum, since a shorter line would no longer test the limit.
    ASSERT_EQ(fits.size(), 199u);
    // "future = " is 9 characters and 190 more reach 199, so the cut falls right before "vol = 3".
    // A reader that took the rest as a new line would set vol to 3 instead of leaving it at 10.
    const std::string overlong = "future = " + std::string(190, 'x') + "vol = 3";
    load("[client]\r\n" + fits + "\r\n" + overlong + "\r\n" + "xres = 1000\r\n");
    EXPECT_STREQ(settings.name, "Bob");
    EXPECT_EQ(settings.vol, 10) << "the tail of an overlong line was read as a line";
    EXPECT_EQ(settings.xres, 1000);
    std::vector<Entry> expected = {
        {"client", "name", "Bob"},
        {"client", "future", std::string(190, 'x')},
        {"client", "xres", "1000"},
    };
    EXPECT_EQ(entries(), expected);
}

TEST_F(Config, LineWithoutANameReadsBackUnchanged) {
    load("[controls]\njump = 40\n= 300\n");
    ASSERT_EQ(binding_key("jump"), 40);
    // The line must be written back without leading white space. An indented line continues the
    // key above it, so " = 300" would be read as part of jump on the next load.
    config_save();
    EXPECT_EQ(read_whole_file("config.ini").rfind("[controls]\njump = 40\n= 300\n", 0), 0u);
    load(read_whole_file("config.ini"));
    EXPECT_EQ(binding_key("jump"), 40) << "the name-less line was read as a continuation of jump";
    // Entry 0 is jump, so entry 1 is the line without a name, which is still reported with its
    // value.
    EXPECT_EQ(std::get<2>(entries()[1]), "300");
}

TEST_F(Config, ReaderSurvivesBrokenLines) {
    // Each broken line stands before a good one. "[broken" does not end the client section, so
    // xres still applies, and after the empty section name a second [client] header brings yres
    // back into effect.
    load("[client]\ngarbage without delimiter\n[broken\nxres = 640\n= 5\n[]\n[client]\nyres = 480\n\n\n;x\n#y\n  \n");
    EXPECT_EQ(settings.xres, 640);
    EXPECT_EQ(settings.yres, 480);
}

// Calls the library directly, without config.ini or the fixture, so a failure here points to the
// installed library rather than to the settings code.
TEST(IniReader, LimitsOfTheInstalledLibrary) {
    // The Debian build of the reader decides these at its own compile time; the settings file relies on them.
    std::vector<Entry> got;
    // The library takes a plain function pointer, so the lambda captures nothing and gets its
    // vector through the user pointer. Returning 1 tells the library that the line was accepted; 0
    // would count as an error on that line.
    auto record = [](void* user, const char* section, const char* name, const char* value) {
        static_cast<std::vector<Entry>*>(user)->emplace_back(section, name, value);
        return 1;
    };
    const std::string section(60, 'S'), name(60, 'N');
    // The byte order mark is a separate literal because a hex escape takes in as many hex digits
    // as follow, and the "a" would otherwise become part of \xBF.
    const std::string text = "\xEF\xBB\xBF" "a = 1 ; comment\n"
                             "b = 2;no comment\n"
                             "c : 3\n"
                             "  continued\n"
                             "[" + section + "]\n" + name + " = 4\n"
                             "  5\n";
    // A result of 0 means that no line was rejected; otherwise it would be the number of the first
    // bad line.
    EXPECT_EQ(ini_parse_string(text.c_str(), record, &got), 0);
    std::vector<Entry> expected = {
        {"", "a", "1"},
        {"", "b", "2;no comment"},
        {"", "c", "3"},
        {"", "c", "continued"},
        // Section names are cut to 49 characters; the name of a continuation line too, while an ordinary
        // line passes its name whole (entries keep 31 characters of either).
        {std::string(49, 'S'), std::string(60, 'N'), "4"},
        {std::string(49, 'S'), std::string(49, 'N'), "5"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(Config, SetValueChangesTheClientSectionOnly) {
    load("[other]\nvol = 1\n[client]\nvol = 2\n[more]\nx = 1\n");
    // The vol line in [other] comes first in the file, so a search that ignored the section would
    // change the wrong one.
    config_set_value("vol", "9");
    // A key without a line is added at the end of its own section, ahead of [more], and not at the
    // end of the file.
    config_set_value("brand_new", "x");
    std::vector<Entry> expected = {
        {"other", "vol", "1"},
        {"client", "vol", "9"},
        {"client", "brand_new", "x"},
        {"more", "x", "1"},
    };
    EXPECT_EQ(entries(), expected);
    // Setting the same key again must reuse its entry, which is why the value is looked for at
    // index 2, where the first call put it.
    config_set_value("brand_new", std::string(40, 'y').c_str());
    EXPECT_EQ(std::get<2>(entries()[2]), std::string(40, 'y')) << "values are kept whole";
}

TEST_F(Config, SaveFailureKeepsTheOldFile) {
    // The long comment keeps the file well above the 256 bytes allowed further down, so that the
    // save is sure to hit the limit.
    const std::string old_text = "[client]\r\nname = Keep\r\n" + std::string(4000, ';') + "\r\n";
    load(old_text);
    ASSERT_STREQ(settings.name, "Keep");
    Settings changed = settings;
    strcpy(changed.name, "Changed");
    config_settings_set(&changed);

    // A file-size limit below the new file's size makes the write fail part-way, as a full disk would.
    bool saved = true;
    {
        // The inner block ends this object's lifetime before the checks and before the second
        // save, which needs the limit gone.
        FileSizeLimit full_disk(256);
        ASSERT_TRUE(full_disk.ok());
        saved = config_save();
    }

    EXPECT_FALSE(saved) << "the caller hears of the failure";
    // The old bytes must be intact, so a save may not truncate or overwrite config.ini before the
    // new text has been written in full.
    EXPECT_EQ(read_whole_file("config.ini"), old_text);
    int files = 0;
    // The new text may be written under another name first, but after a failure config.ini has to
    // be the one file left in the directory.
    for (const auto& item : std::filesystem::directory_iterator(".")) {
        files++;
        EXPECT_EQ(item.path().filename(), "config.ini");
    }
    EXPECT_EQ(files, 1) << "a temporary file was left behind";

    // The failed save must not have dropped the changed name from memory either: a plain second
    // attempt, with nothing set again, succeeds and stores it.
    EXPECT_TRUE(config_save());
    load(read_whole_file("config.ini"));
    EXPECT_STREQ(settings.name, "Changed");
}

TEST_F(Config, SettingsScreenTable) {
    config_reload();
    // What one line of the settings screen must hold: the address it edits, its type, its range
    // and its two texts.
    struct Row {
        void* value;
        int type;
        double min, max;
        const char* name;
        const char* help;
    };
    // The table points into settings_tmp, a separate copy, so editing a value on the screen does
    // not touch the settings in force.
    Settings& t = settings_tmp;
    // The order here is that of the screen and differs from the order in the file. An upper bound
    // of 2147483647 is the largest int, in effect no limit, and the 15 for the name matches the
    // fifteen bytes it can hold. The lower bound of 0 for the window size is looser than what
    // loading accepts, which is 160 by 120.
    const Row rows[] = {
        {t.name, CONFIG_TYPE_TEXT, 0, 15, "Name", "Ingame player name"},
        {&t.mouse_sensitivity, CONFIG_TYPE_FLOAT, 0, 2147483647, "Mouse sensitivity", ""},
        {&t.camera_fov, CONFIG_TYPE_FLOAT, 70, 100, "Camera FOV", "Field of View in degrees"},
        {&t.vol, CONFIG_TYPE_INT, 0, 10, "Volume", ""},
        {&t.xres, CONFIG_TYPE_INT, 0, 2147483647, "Game width", "Default: 800"},
        {&t.yres, CONFIG_TYPE_INT, 0, 2147483647, "Game height", "Default: 600"},
        {&t.vsync, CONFIG_TYPE_INT, 0, 2147483647, "V-Sync", "Limits your game's fps"},
        {&t.fullscreen, CONFIG_TYPE_INT, 0, 1, "Fullscreen", ""},
        {&t.multisamples, CONFIG_TYPE_INT, 0, 16, "Multisamples", "Smooth out block edges"},
        {&t.point_models, CONFIG_TYPE_INT, 0, 1, "Point models", "Draw models as round points"},
        {&t.hold_down_sights, CONFIG_TYPE_INT, 0, 1, "Hold down sights", "Only aim while pressing RMB"},
        {&t.greedy_meshing, CONFIG_TYPE_INT, 0, 1, "Greedy meshing", "Join similar mesh faces"},
        {&t.force_displaylist, CONFIG_TYPE_INT, 0, 1, "Force Displaylist", "Enable this on buggy drivers"},
        {&t.smooth_fog, CONFIG_TYPE_INT, 0, 1, "Smooth fog", "Enable this on buggy drivers"},
        {&t.ambient_occlusion, CONFIG_TYPE_INT, 0, 1, "Ambient occlusion", "(won't work with greedy mesh)"},
        {&t.show_fps, CONFIG_TYPE_INT, 0, 1, "Show fps", "Show current fps and ping ingame"},
        {&t.inverty, CONFIG_TYPE_INT, 0, 1, "Invert y", "Invert vertical mouse movement"},
        {&t.show_news, CONFIG_TYPE_INT, 0, 1, "Show news", "Open the kel news on exit"},
        {&t.record_demos, CONFIG_TYPE_INT, 0, 1, "Record demos", "Keep every game in demos/"},
        {&t.hud_scale, CONFIG_TYPE_FLOAT, 0.5, 2, "HUD text size", "Texts over the game, 1 is normal"},
        {&t.crosshair_style, CONFIG_TYPE_INT, 0, 2, "Crosshair", "Image, dot or cross"},
        {&t.crosshair_color, CONFIG_TYPE_INT, 0, 7, "Crosshair colour", ""},
        {&t.crosshair_size, CONFIG_TYPE_INT, 4, 64, "Crosshair size", "Side in pixels"},
    };
    // An assertion rather than an expectation, because the loop below indexes both the list and
    // rows up to 22.
    ASSERT_EQ(list_count(&config_settings), 23);
    for (int i = 0; i < 23; i++) {
        const ConfigSetting* s = static_cast<const ConfigSetting*>(list_at(&config_settings, i));
        SCOPED_TRACE(rows[i].name);
        // Compares addresses, not contents: two settings with equal values would look alike, but
        // an entry tied to the wrong field fails here.
        EXPECT_EQ(s->value, rows[i].value);
        EXPECT_EQ(s->type, rows[i].type);
        EXPECT_EQ(s->min, rows[i].min);
        EXPECT_EQ(s->max, rows[i].max);
        EXPECT_STREQ(s->name, rows[i].name);
        EXPECT_STREQ(s->help, rows[i].help);
    }
}

TEST_F(Config, BindingsSortedByCategoryThenDisplay) {
    config_reload();
    // Saved files list [controls] in this same order, so a change here also changes
    // FreshSaveLayout. The names themselves are not sorted (crouch stands between the two move_
    // lines), so the order does not come from the name field.
    const std::vector<std::string> expected = {
        "cube_color_down", "cube_color_left", "cube_color_right", "cube_color_up", "cube_color_sample",
        "demo_faster",     "demo_pause",      "demo_skip",        "demo_slower",
        "chat_global",     "chat_command",    "fullscreen",       "hide_hud",      "quit_game",
        "screenshot",      "change_team",     "volume_down",      "volume_up",     "view_map",
        "network_stats",   "view_score",      "move_backward",    "crouch",        "move_forward",
        "jump",            "move_left",       "move_right",       "sneak",         "sprint",
        "change_weapon",   "last_tool",       "reload",           "tool_block",    "tool_grenade",
        "tool_gun",        "tool_spade",
    };
    EXPECT_EQ(named_binding_order(), expected);
    // The eleven hidden bindings sort first.
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(static_cast<const ConfigKey*>(list_at(&config_keys, i))->name[0], 0) << i;
}

TEST_F(Config, TranslateFindsEveryActionOfAKey) {
    config_reload();
    struct Case {
        int key;
        std::vector<int> ids;
    };
    // A key may drive several actions, returned in list order, and an action may hang on several
    // keys, as ACTION_YES does on 89 and 90. Codes without a binding, a negative one included,
    // give an empty result and not an error.
    const Case cases[] = {
        {340, {ACTION_UI_SHIFT, ACTION_SPRINT}}, // left shift: hidden binding first in list order
        {86, {ACTION_PASTE, ACTION_SNEAK}},       // V
        {89, {ACTION_YES}},                       // Y
        {90, {ACTION_YES}},                       // Z
        {87, {ACTION_MOVE_FORWARD}},
        {77, {ACTION_VIEW_MAP}},
        {999, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(translate(c.key), c.ids);
    }
}

TEST_F(Config, ControlsOverridesAndRebinding) {
    // Three actions end up on key 32, written in decimal, hex and octal. The indented " = 300"
    // continues not_a_binding and so reaches no binding, and view_map stands in [client], where
    // key bindings are not looked for.
    load("[controls]\n"
         "move_forward = 32\n" // onto the jump key: that key now drives both
         "jump = 0x20\n"
         "volume_up = 040\n"
         "not_a_binding = 77\n"
         " = 300\n"
         "[client]\nview_map = 1\n");
    // List order: the Game category sorts before Movement.
    EXPECT_EQ(translate(32), (std::vector<int>{ACTION_VOLUME_UP, ACTION_MOVE_FORWARD, ACTION_JUMP}));
    // A rebinding moves the action and does not add a second key: 87 was move_forward and 334 was
    // volume_up, and both now do nothing.
    EXPECT_EQ(translate(87), std::vector<int>{});
    EXPECT_EQ(binding_key("view_map"), 77);
    EXPECT_EQ(translate(300), std::vector<int>{ACTION_FULLSCREEN});
    EXPECT_EQ(translate(334), std::vector<int>{});
    config_save();
    // Every line read as its binding is now, so all of them stay as written.
    const std::string saved = read_whole_file("config.ini");
    // Comparing numbers and not text keeps 0x20 and 040 from being rewritten as 32.
    EXPECT_EQ(saved.rfind("[controls]\nmove_forward = 32\njump = 0x20\nvolume_up = 040\nnot_a_binding = 77\n = 300\n", 0),
              0u)
        << saved;
}

TEST_F(Config, FindAndResetToggleStates) {
    config_reload();
    const ConfigKey* jump = config_key_find(ACTION_JUMP);
    ASSERT_NE(jump, nullptr);
    EXPECT_STREQ(jump->name, "jump");
    EXPECT_EQ(jump->key, 32);
    const ConfigKey* yes = config_key_find(ACTION_YES);
    ASSERT_NE(yes, nullptr);
    // ACTION_YES has two bindings, on 89 and 90. Which of them is found first is left open here.
    EXPECT_TRUE(yes->key == 89 || yes->key == 90);
    // ACTION_NONE and ACTION_COUNT mark the ends of the range of actions, and no binding may carry
    // them. The hidden and named bindings are searched alike, since ACTION_YES is found too.
    EXPECT_EQ(config_key_find(ACTION_NONE), nullptr);
    EXPECT_EQ(config_key_find(ACTION_COUNT), nullptr);

    // Every action on (ACTION_NONE has no state of its own and stays off).
    for (int id = ACTION_NONE + 1; id < ACTION_COUNT; id++)
        config_key_event(id, ACTION_PRESS);
    int before[ACTION_COUNT];
    // A copy is needed because the reset below changes key_state in place.
    memcpy(before, key_state, sizeof before);
    // A single press leaves the toggles at 1 because SetUp cleared the states; starting from 1,
    // the press would have flipped them to 0.
    for (int id = ACTION_NONE + 1; id < ACTION_COUNT; id++)
        ASSERT_EQ(before[id], 1) << "action " << id;
    config_key_reset_togglestates();
    for (int id = 0; id < ACTION_COUNT; id++) {
        // These three flip on a press, so the reset turns them off, while the other actions must
        // keep the state their keys gave them. An action that becomes a toggle has to be added
        // here.
        bool toggle = id == ACTION_VIEW_MAP || id == ACTION_HIDE_HUD || id == ACTION_NETWORK_STATS;
        EXPECT_EQ(key_state[id], toggle ? 0 : before[id]) << "action " << id;
    }
    config_key_clear_states();
    for (int id = 0; id < ACTION_COUNT; id++)
        EXPECT_EQ(key_state[id], 0) << "action " << id;
}

// Held toggles (the chat line is open): presses leave the map view as it is, other actions still
// follow their keys; released, the toggle flips again.
TEST_F(Config, HeldTogglesKeepTheirStateOthersFollowTheirKeys) {
    config_reload();
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    ASSERT_EQ(key_state[ACTION_VIEW_MAP], 1);
    // The map view is already on, so the checks that follow show that a held toggle keeps its 1,
    // not just that it stays at 0. ACTION_HIDE_HUD covers the 0 side.
    config_key_hold_toggles(1);
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    config_key_event(ACTION_VIEW_MAP, ACTION_RELEASE);
    config_key_event(ACTION_HIDE_HUD, ACTION_PRESS);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 1);
    EXPECT_EQ(key_state[ACTION_HIDE_HUD], 0);
    config_key_event(ACTION_JUMP, ACTION_PRESS);
    EXPECT_EQ(key_state[ACTION_JUMP], 1);
    config_key_event(ACTION_JUMP, ACTION_RELEASE);
    EXPECT_EQ(key_state[ACTION_JUMP], 0);
    config_key_hold_toggles(0);
    // One press after the hold takes the map from 1 to 0. Had the press made during the hold been
    // stored and applied late, two flips would leave it at 1.
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    config_key_clear_states();
}

TEST_F(Config, ReloadStartsOver) {
    load("[client]\nfoo = 1\n[controls]\njump = 5\n");
    ASSERT_EQ(entry_count(), 2);
    // With the file gone, whatever is still found after the reload must be left over from the
    // first load.
    std::filesystem::remove("config.ini");
    config_reload();
    EXPECT_EQ(config_lines.size(), 0u);
    // A reload that appended to the tables instead of rebuilding them would give 94 bindings here.
    EXPECT_EQ(list_count(&config_keys), 47);
    EXPECT_EQ(list_count(&config_settings), 23);
    // No settings reset is called in between, so the reload itself must drop the override of 5 and
    // return to the default key.
    EXPECT_EQ(binding_key("jump"), 32);
}

namespace {

// Runs the action with the log sent to a temporary file and returns what was logged. The
// redirection ends before the stream is closed, so the logger is not left holding a dead one.
std::string logged_while(const std::function<void()>& action) {
    FILE* capture = tmpfile();
    log_file_set(capture);
    action();
    log_file_set(nullptr);
    fflush(capture);
    rewind(capture);
    std::string out;
    // c is an int because fgetc returns EOF outside the range of a byte; stored in a char, EOF
    // could be mistaken for the byte 0xFF.
    for (int c; (c = fgetc(capture)) != EOF;)
        out += static_cast<char>(c);
    fclose(capture);
    return out;
}

// Lines of unknown keys with long values, to fill bytes with few entries: a settings file nobody could
// have written by hand.
std::string filler_lines(size_t bytes) {
    // vol and name hold values other than the defaults, 10 and DEV_CLIENT, so a test can tell
    // whether the file was applied.
    std::string text = "[client]\nvol = 3\nname = Big\n";
    const std::string value(150, 'v');
    for (int i = 0; text.size() < bytes; i++)
        text += "key" + std::to_string(i) + " = " + value + "\n";
    // The loop stops at or past the target, so this cuts the last line short and makes the size
    // exact. The tests at the limit depend on that: 4u << 20 must give 4194304 bytes and not a few
    // more.
    text.resize(bytes);
    return text;
}

} // namespace

// The settings reader reads every line as the INI library does (the library's own limits are pinned
// above): the same name/value lines in the same sections, and the same first line it cannot read.
TEST_F(Config, ReadsEveryLineAsTheIniLibrary) {
    const std::string name60(60, 'N'), section60(60, 'S');
    // Covers byte order marks at and away from the start, continuations after comments and
    // headers, delimiters in odd places, bare carriage returns and zero bytes. The text with zero
    // bytes is given its length, 26, since it would otherwise end at the first of them. The long
    // lines have 198, 199 and 200 characters, around the 199 that fit.
    const std::string texts[] = {
        "\xEF\xBB\xBF[client]\nvol = 3\n",
        "\xEF\xBB\xBF  vol = 3\n",
        "a = 1\n\xEF\xBB\xBF b = 2\n",
        "[client]\nvol = 3\n  # an indented comment\n\n  4\n\t5 ; five\n[x]\n  6\n",
        "a = 1\n  [not a section]\n[s]\nb = 2\n",
        "a = 1\nbroken line\n  continued\n[open\n  again\n",
        "[a ;b]\nx = 1\n[a;b]\ny = 2\n[]\nz = 3\n[t]tail\nw = 4\n  [u]\n",
        "a ; = b\nc = d ; e\nf = g;h\ni =; j\nk = l\t;m\nn:o=p\nq=r:s\n=\n:\n= x\n  y\n",
        "a\t=\tb\t\r\n\v\fc = d \f\r\n e\r\n",
        std::string("a = b\0c\nd\0 = e\n[s\0]\nf = g\n", 26),
        "a = 1\rb = 2\r\nc = 3",
        "  lead = 1\n\n; c\n# d\n",
        "[" + section60 + "]\n" + name60 + " = 4\n  5\n",
        "a = " + std::string(195, 'x') + "\n" + "b = " + std::string(194, 'y') + "\n" + "c = " + std::string(196, 'z') +
            "\r\n",
        "name = " + std::string(192, 'v') + "\n" + std::string(199, ' ') + "x\nafter = 1\n",
        "a = 1\n" + std::string(250, ' ') + "b = 2\n  c\n",
        "\n\n\nbad\nworse\n",
        "",
    };
    for (const std::string& text : texts) {
        // A label for failure messages: the first 80 bytes, with zero bytes spelled out so that
        // they cannot end the text early.
        std::string shown;
        for (char c : text.substr(0, 80))
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        SCOPED_TRACE(shown);
        write_whole_file("config.ini", text);
        // The settings are not reset between texts, so nothing but the entries and the log may be
        // compared here.
        const std::string log = logged_while(config_reload);
        const ini_reference::Result library = ini_reference::read(text);
        EXPECT_EQ(entries(), library.entries);
        const std::string unreadable = "and maybe others could not be read";
        // A positive number is the first line the library could not read, and the log must name
        // that same line: 4 for the text with three blank lines before "bad". Otherwise the log
        // must not contain the message.
        if (library.error_line > 0)
            EXPECT_NE(log.find("config.ini: line " + std::to_string(library.error_line) + " " + unreadable),
                      std::string::npos)
                << log;
        else
            EXPECT_EQ(log.find(unreadable), std::string::npos) << log;
    }
}

TEST_F(Config, FileLargerThanFourMebibytesIsRefusedAndNeverSavedOver) {
    // 20 MB of lines once took seconds to read and was saved as 188 MB.
    const std::string big = filler_lines(20u << 20);
    write_whole_file("config.ini", big);
    config_settings_reset();
    const std::string log = logged_while(config_reload);
    // The file says vol = 3 near its start, so 10 shows that not even its first lines were
    // applied.
    EXPECT_EQ(settings.vol, 10) << "the built-in settings apply";
    EXPECT_STREQ(settings.name, "DEV_CLIENT");
    EXPECT_EQ(config_lines.size(), 0u);
    EXPECT_EQ(list_count(&config_settings), 23);
    // 20 << 20 is 20971520 bytes, and the limit is 4 << 20 = 4194304. The exact wording is part of
    // the check.
    EXPECT_NE(log.find("Could not read 'config.ini': 20971520 bytes, more than the 4194304 allowed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("config.ini was not read: the built-in settings apply, and it is not saved over"),
              std::string::npos)
        << log;

    // A changed setting gives the save something to write. It must still refuse, because the file
    // holds content that was not loaded and would be lost.
    test_settings_set(&Settings::vol, 5);
    bool saved = true;
    const std::string save_log = logged_while([&saved] { saved = config_save(); });
    EXPECT_FALSE(saved);
    EXPECT_NE(save_log.find("config.ini was not read at start-up: the settings are not saved over it"),
              std::string::npos)
        << save_log;
    EXPECT_EQ(std::filesystem::file_size("config.ini"), big.size());

    // A file near the limit is read and saved as any other.
    load(filler_lines((4u << 20) - 4096));
    // A successful load also lifts the ban on saving left by the refused file. The 4096 bytes of
    // slack leave room for the 21 client and 36 control lines that the save adds, at roughly 40
    // bytes each.
    EXPECT_EQ(settings.vol, 3);
    EXPECT_STREQ(settings.name, "Big");
    test_settings_set(&Settings::vol, 4);
    config_save();
    load(read_whole_file("config.ini"));
    EXPECT_EQ(settings.vol, 4);
}

TEST_F(Config, SaveThatWouldGrowPastTheLimitKeepsTheFileTheNextStartCanRead) {
    // A file at the limit that lacks keys would grow past it with them.
    const std::string text = filler_lines(4u << 20);
    load(text);
    // A file of exactly 4194304 bytes is still read; just a larger one is refused.
    ASSERT_EQ(settings.vol, 3);
    test_settings_set(&Settings::vol, 4);
    bool saved = true;
    const std::string log = logged_while([&saved] { saved = config_save(); });
    EXPECT_FALSE(saved);
    EXPECT_NE(log.find("config.ini would grow to "), std::string::npos) << log;
    EXPECT_NE(log.find("more than the 4194304 it may have: not saved"), std::string::npos) << log;
    // A save past the limit would leave a file that the next start refuses, losing the player's
    // settings altogether. Keeping the old text loses just this change.
    EXPECT_EQ(read_whole_file("config.ini"), text);
}

TEST_F(Config, SparseFileOfAHundredMegabytesIsRefusedAtOnce) {
    FILE* f = fopen("config.ini", "wb");
    ASSERT_NE(f, nullptr);
    fputs("[client]\nvol = 2\n", f);
    // Extends the file without writing data. The text before it may still sit in the stream's
    // buffer; fclose then writes it at the start, and the size stays at 100 << 20 = 104857600
    // bytes.
    ASSERT_EQ(ftruncate(fileno(f), 100 << 20), 0);
    fclose(f);
    test_settings_set(&Settings::vol, 7);
    config_reload();
    // 7 was set beforehand and the file says 2, so the readable text at its start was not applied
    // either.
    EXPECT_EQ(settings.vol, 7);
    EXPECT_EQ(config_lines.size(), 0u);
}

TEST_F(Config, LinkToADeviceIsRefusedAndLeftInPlace) {
    // The device yields zero bytes without end and reports a size of 0, so a check of the file
    // size alone would let it through and the read would not finish.
    std::filesystem::create_symlink("/dev/zero", "config.ini");
    config_reload();
    EXPECT_EQ(settings.vol, 10);
    config_save();
    EXPECT_TRUE(std::filesystem::is_symlink("config.ini")) << "a file that was not read is not saved over";
}

// The same fixture under a suite name of its own, so that a gtest filter can pick out the test
// that starts a thread.
class ConfigFileThread : public Config {};

TEST_F(ConfigFileThread, FifoInPlaceOfTheFileNeverBlocksStartUp) {
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the start-up.
    ASSERT_EQ(mkfifo("config.ini", 0600), 0);
    // Written by the reader thread and polled by this one, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread reader([&done] {
        config_reload();
        done = true;
    });
    // The load runs in its own thread so that a hang becomes a failed test after ten seconds
    // instead of stopping the whole run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before the rescue below, which would let a stuck reader finish and set done, hiding
    // the failure.
    const bool finished = done;
    if (!finished) {
        // Let a reader stuck in open() go: a writer that closes at once gives it the end of the file.
        int fd = open("config.ini", O_WRONLY | O_NONBLOCK);
        // O_NONBLOCK makes the open fail rather than wait if there is no reader on the other end,
        // so fd can be negative.
        if (fd >= 0)
            close(fd);
    }
    // Must come before the checks: it makes the reader's writes to the globals visible here, and
    // destroying a thread that was not joined would end the program.
    reader.join();
    EXPECT_TRUE(finished) << "reading the settings blocked on the FIFO";
    EXPECT_EQ(settings.vol, 10);
    EXPECT_EQ(list_count(&config_settings), 23);
}
