// Every row of the settings table: its built-in value, what a value in the file reads as (the range it is
// kept within, a text cut to its field), the sections it is read from, and how a save writes it: which
// keys a save adds and in what form, and which lines it leaves as the player wrote them.
#include "base/config.h"
#include "base/log.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A field as a save writes numbers.
std::string shown(int value) { return std::to_string(value); }
std::string shown(float value) {
    char text[64];
    snprintf(text, sizeof text, "%0.6f", static_cast<double>(value));
    return text;
}
std::string shown(const char* text) { return text; }

#define FIELD(f) [](const Settings& s) { return shown(s.f); }

using Reads = std::vector<std::pair<std::string, std::string>>;

struct Row {
    const char* key;                        // in [client]
    std::string (*field)(const Settings&);  // the field it reads into
    std::string initially;                  // the built-in value
    Reads reads;       // values in the file and what they read as; the first differs from the built-in one
    const char* saved; // what a save writes for the built-in value; nullptr: a save never writes the key
};

const Reads FLAG_READS = {{"1", "1"}, {"0", "0"}, {"2", "1"}, {"-1", "0"}};
const std::string LONG_ADDRESS = "http://" + std::string(150, 'h');

// Every setting a player or a packager may find in the file, and the one the file never holds.
const Row ROWS[] = {
    {"name", FIELD(name), "DEV_CLIENT",
     {{"Alice", "Alice"}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNO"}, {"", ""}}, "DEV_CLIENT"},
    // A window smaller than the smallest one gets the default size.
    {"xres", FIELD(xres), "800",
     {{"1024", "1024"}, {"160", "160"}, {"159", "800"}, {"-20", "800"}, {"99999999999", "2147483647"}}, "800"},
    {"yres", FIELD(yres), "600",
     {{"768", "768"}, {"120", "120"}, {"119", "600"}, {"wide", "600"}, {"99999999999", "2147483647"}}, "600"},
    // Held inverted: the file says whether the window is not fullscreen.
    {"windowed", FIELD(fullscreen), "0", {{"0", "1"}, {"1", "0"}, {"7", "0"}, {"-1", "0"}}, "1"},
    {"multisamples", FIELD(multisamples), "0", {{"4", "4"}, {"16", "16"}, {"17", "16"}, {"-1", "0"}}, "0"},
    {"greedy_meshing", FIELD(greedy_meshing), "1", {{"0", "0"}, {"1", "1"}, {"2", "1"}, {"-1", "0"}}, "1"},
    {"vsync", FIELD(vsync), "1", {{"60", "60"}, {"0", "0"}, {"-5", "0"}, {"99999999999", "2147483647"}}, "1"},
    {"mouse_sensitivity", FIELD(mouse_sensitivity), "5.000000",
     {{"0.5", "0.500000"}, {"-1", "0.000000"}, {"fast", "0.000000"}, {"1e30", "2147483648.000000"}}, "5.000000"},
    {"show_news", FIELD(show_news), "0", FLAG_READS, "0"},
    {"vol", FIELD(vol), "10", {{"6", "6"}, {"0", "0"}, {"-3", "0"}, {"25", "10"}}, "10"},
    {"show_fps", FIELD(show_fps), "0", FLAG_READS, "0"},
    {"point_models", FIELD(point_models), "0", FLAG_READS, "0"},
    {"force_displaylist", FIELD(force_displaylist), "0", FLAG_READS, "0"},
    {"inverty", FIELD(inverty), "0", FLAG_READS, "0"},
    {"smooth_fog", FIELD(smooth_fog), "0", FLAG_READS, "0"},
    {"ambient_occlusion", FIELD(ambient_occlusion), "0", FLAG_READS, "0"},
    {"camera_fov", FIELD(camera_fov), "70.000000",
     {{"85.5", "85.500000"}, {"100", "100.000000"}, {"30", "70.000000"}, {"150", "100.000000"}, {"nan", "70.000000"}},
     "70.000000"},
    {"hold_down_sights", FIELD(hold_down_sights), "0", FLAG_READS, "0"},
    {"record_demos", FIELD(record_demos), "0", FLAG_READS, "0"},
    {"hud_scale", FIELD(hud_scale), "1.000000",
     {{"1.5", "1.500000"}, {"0.2", "0.500000"}, {"3", "2.000000"}, {"big", "0.500000"}}, "1.000000"},
    {"crosshair_style", FIELD(crosshair_style), "0", {{"2", "2"}, {"1", "1"}, {"3", "2"}, {"-1", "0"}}, "0"},
    {"crosshair_color", FIELD(crosshair_color), "0", {{"5", "5"}, {"8", "7"}, {"-2", "0"}}, "0"},
    {"crosshair_size", FIELD(crosshair_size), "16", {{"32", "32"}, {"2", "4"}, {"100", "64"}}, "16"},
    // Read, never written by a save: the settings screen has no place for it.
    {"show_held_item", FIELD(show_held_item), "0", FLAG_READS, nullptr},
    // The online services: a command line may point them elsewhere for one run, so a save never writes them.
    {"serverlist_host", FIELD(serverlist_host), "https://list.tarnwick.net",
     {{"http://127.0.0.1:8080 ; the list", "http://127.0.0.1:8080"},
      {"", ""},
      {LONG_ADDRESS, LONG_ADDRESS.substr(0, 127)}},
     nullptr},
    {"services_host", FIELD(services_host), "https://services.tarnwick.net",
     {{"http://127.0.0.1:8081/", "http://127.0.0.1:8081/"}, {"", ""}, {LONG_ADDRESS, LONG_ADDRESS.substr(0, 127)}},
     nullptr},
    {"news_page", FIELD(news_page), "https://tarnwick.net/news",
     {{"", ""}, {LONG_ADDRESS, LONG_ADDRESS.substr(0, 127)}}, nullptr},
    {"download_page", FIELD(download_page), "https://tarnwick.net/download",
     {{"http://127.0.0.1:9/get", "http://127.0.0.1:9/get"}, {LONG_ADDRESS, LONG_ADDRESS.substr(0, 127)}}, nullptr},
    {"lan_broadcast", FIELD(lan_broadcast), "255.255.255.255",
     {{"127.0.0.1", "127.0.0.1"}, {"", ""}, {LONG_ADDRESS, LONG_ADDRESS.substr(0, 63)}}, nullptr},
    // The server ping tells a port from what is none.
    {"lan_port", FIELD(lan_port), "32880", {{"40000", "40000"}, {"0", "0"}, {"99999", "99999"}}, nullptr},
    {"cache_budget", FIELD(cache_budget), "256", {{"64", "64"}, {"0", "0"}, {"-5", "0"}}, nullptr},
    {"log_budget", FIELD(log_budget), "16", {{"4", "4"}, {"0", "0"}, {"-5", "0"}}, nullptr},
    // Not in the file: a line of that name is some other key.
    {"render_distance", FIELD(render_distance), "128.000000", {{"5", "128.000000"}}, nullptr},
};

// Puts the settings back to their defaults and loads text as at start-up.
void load(const std::string& text) {
    write_whole_file("config.ini", text);
    config_settings_reset();
    config_reload();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines of a key, as a save writes them or as the player did.
std::vector<std::string> lines_named(const std::string& text, const std::string& key) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(text))
        if (line.rfind(key + " ", 0) == 0 || line.rfind(key + "=", 0) == 0)
            found.push_back(line);
    return found;
}

std::string padded(const std::string& key, const std::string& value) {
    return key + std::string(31 - key.size(), ' ') + "= " + value;
}

// What loading text logs.
std::string logged_loading(const std::string& text) {
    FILE* log = tmpfile();
    EXPECT_NE(log, nullptr);
    if (!log)
        return "";
    log_file_set(log);
    load(text);
    log_flush();
    log_file_set(nullptr);
    std::string out(static_cast<size_t>(ftell(log)), '\0');
    rewind(log);
    out.resize(fread(out.data(), 1, out.size(), log));
    fclose(log);
    return out;
}

class ConfigTable : public ::testing::Test {
protected:
    void TearDown() override { config_settings_reset(); }
    TempWorkDir dir;
};

} // namespace

TEST_F(ConfigTable, EveryRowOfTheTableHasACase) {
    ASSERT_EQ(std::size(ROWS), std::size(config_rows)) << "a setting without a case below, or a case without one";
    for (const ConfigRow& row : config_rows) {
        if (!row.key[0])
            continue;
        bool found = false;
        for (const Row& c : ROWS)
            found |= strcmp(c.key, row.key) == 0;
        EXPECT_TRUE(found) << row.key;
    }
}

TEST_F(ConfigTable, BuiltInValues) {
    Settings defaults;
    memset(&defaults, 0x5A, sizeof defaults);
    config_defaults(&defaults);
    config_settings_reset();
    for (const Row& c : ROWS) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.field(defaults), c.initially);
        EXPECT_EQ(c.field(settings), c.initially) << "the live settings after a reset";
    }
}

// What a value of the file reads as: within the range, cut to the field, or not read at all.
TEST_F(ConfigTable, ValuesReadFromTheClientSectionKeptWithinTheirRange) {
    for (const Row& c : ROWS) {
        for (const auto& [value, reads] : c.reads) {
            SCOPED_TRACE(std::string(c.key) + " = " + value);
            load(std::string("[client]\n") + c.key + " = " + value + "\n");
            EXPECT_EQ(c.field(settings), reads);
        }
    }
}

TEST_F(ConfigTable, LinesOfOtherSectionsChangeNothing) {
    for (const Row& c : ROWS) {
        SCOPED_TRACE(c.key);
        const std::string line = std::string(c.key) + " = " + c.reads.front().first + "\n";
        load(line + "[server]\n" + line + "[controls]\n" + line + "[Client]\n" + line);
        EXPECT_EQ(c.field(settings), c.initially);
    }
}

// A save with no file writes the settings a save writes, in their form, in [client]; no other.
TEST_F(ConfigTable, AFreshSaveWritesEachSavedSettingInItsForm) {
    config_settings_reset();
    config_reload();
    config_save();
    const std::string text = read_whole_file("config.ini");
    const size_t client = text.find("[client]\r\n"), controls = text.find("[controls]\r\n");
    ASSERT_NE(client, std::string::npos) << text;
    ASSERT_GT(controls, client) << text;
    for (const Row& c : ROWS) {
        SCOPED_TRACE(c.key);
        const std::vector<std::string> lines = lines_named(text, c.key);
        if (!c.saved) {
            EXPECT_TRUE(lines.empty()) << text;
            continue;
        }
        EXPECT_EQ(lines, std::vector<std::string>{padded(c.key, c.saved)});
        const size_t at = text.find("\r\n" + padded(c.key, c.saved) + "\r\n");
        EXPECT_TRUE(at > client && at < controls) << text;
    }
}

// A line that reads as the setting in force stays as written. Once the setting changes (back to its
// built-in value here) a save writes the new value into that line, in its form; a setting a save never
// writes keeps the player's line whatever it holds.
TEST_F(ConfigTable, ASaveChangesTheLineOfASavedSettingOnlyAndInItsForm) {
    for (const Row& c : ROWS) {
        SCOPED_TRACE(c.key);
        const auto& [value, reads] = c.reads.front();
        if (c.saved) {
            ASSERT_NE(reads, c.initially) << "the first value must read as something else than the built-in one";
        }
        const std::string written = std::string(c.key) + " = " + value;
        load("; mine\n[client]\n" + written + "\nafter = 1\n");
        config_save();
        EXPECT_EQ(read_whole_file("config.ini").rfind("; mine\n[client]\n" + written + "\nafter = 1\n", 0), 0u)
            << read_whole_file("config.ini");

        config_settings_reset();
        config_save();
        const std::string changed = c.saved ? std::string(c.key) + " = " + c.saved : written;
        const std::string text = read_whole_file("config.ini");
        EXPECT_EQ(text.rfind("; mine\n[client]\n" + changed + "\nafter = 1\n", 0), 0u) << text;
        EXPECT_EQ(lines_named(text, c.key).size(), 1u) << text;

        config_reload();
        EXPECT_EQ(c.field(settings), c.saved ? c.initially : reads) << "read back";
    }
}

// A value the file holds outside its range is named in the log with what is used instead; one inside it
// is read without a word.
TEST_F(ConfigTable, AValueOutsideItsRangeIsNamedInTheLog) {
    const std::pair<const char*, const char*> cases[] = {
        {"vol = 25", "config.ini: vol 25 is above 10; using 10"},
        {"vol = -3", "config.ini: vol -3 is below 0; using 0"},
        {"camera_fov = 30", "config.ini: camera_fov 30 is below 70; using 70"},
        {"camera_fov = wide", "config.ini: camera_fov wide is below 70; using 70"},
        {"multisamples = 64", "config.ini: multisamples 64 is above 16; using 16"},
        {"name = ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "config.ini: name 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' is longer than 15 characters; it is cut"},
        {"xres = 100", "config.ini: xres 100 is below 160; using 800"},
        {"vol = 6", nullptr},
        {"camera_fov = 100", nullptr},
        {"name = ABCDEFGHIJKLMNO", nullptr},
    };
    for (const auto& [line, warning] : cases) {
        SCOPED_TRACE(line);
        const std::string log = logged_loading(std::string("[client]\n") + line + "\n");
        if (warning)
            EXPECT_NE(log.find(warning), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
    }
}
