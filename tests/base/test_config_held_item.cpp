// show_held_item: off by default, read from [client] like the other whole-number keys, and never
// added by a save (the settings screen has no place for it).
#include "base/config.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(ConfigHeldItem, OffByDefaultReadFromTheClientSection) {
    Settings s;
    config_defaults(&s);
    EXPECT_EQ(s.show_held_item, 0);
    TempWorkDir dir;
    std::ofstream("config.ini") << "[client]\nshow_held_item = 1\n[controls]\nshow_held_item = 0\n";
    config_settings_reset();
    config_reload();
    EXPECT_EQ(settings.show_held_item, 1);
    config_settings_reset();
}

TEST(ConfigHeldItem, ASaveKeepsItAsTheFileHasIt) {
    TempWorkDir dir;
    config_settings_reset();
    config_reload();
    config_save();
    {
        std::ifstream in("config.ini");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("show_held_item"), std::string::npos);
    }
    std::ofstream("config.ini") << "[client]\nshow_held_item = 1\n";
    config_reload();
    config_save();
    std::ifstream in("config.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("show_held_item");
    ASSERT_NE(at, std::string::npos) << text;
    // The file's lines end in CR LF.
    const std::string line = text.substr(at, text.find_first_of("\r\n", at) - at);
    EXPECT_EQ(line.substr(line.size() - 3), "= 1") << line;
    config_settings_reset();
}
