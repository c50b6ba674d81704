// The online-service settings: their defaults, reading them from [client], and saving, which never
// adds them to the file.
#include "base/config.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

// The values are checked on a local Settings filled by config_defaults, not on the global settings
// that the other tests load.
TEST(ConfigServices, DefaultsPointAtThePublicServices) {
    Settings s;
    config_defaults(&s);
    EXPECT_STREQ(s.serverlist_host, "https://list.tarnwick.net");
    EXPECT_STREQ(s.services_host, "https://services.tarnwick.net");
    EXPECT_STREQ(s.news_page, "https://tarnwick.net/news");
    EXPECT_STREQ(s.download_page, "https://tarnwick.net/download");
    EXPECT_STREQ(s.lan_broadcast, "255.255.255.255");
    EXPECT_EQ(s.lan_port, 32880);
}

TEST(ConfigServices, ReadFromTheClientSectionOnly) {
    TempWorkDir dir;
    // 7 + 200 = 207 characters, more than download_page can hold, so the check below sees a cut
    // value.
    std::string long_host = "http://" + std::string(200, 'h');
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before config_reload opens it. The [server] section comes last: if sections were
    // ignored, its host and its port 1 would replace the values above.
    std::ofstream("config.ini") << "[client]\nserverlist_host = http://127.0.0.1:8080\n"
                                << "services_host = http://127.0.0.1:8081/\n"
                                << "news_page =\n"
                                << "lan_broadcast = 127.0.0.1\n"
                                << "lan_port = 40000\n"
                                << "download_page = " << long_host << "\n"
                                << "[server]\nserverlist_host = http://elsewhere\nlan_port = 1\n";
    config_settings_reset();
    config_reload();
    EXPECT_STREQ(settings.serverlist_host, "http://127.0.0.1:8080");
    EXPECT_STREQ(settings.services_host, "http://127.0.0.1:8081/");
    // A key with nothing after the equals sign gives an empty string; it does not count as
    // missing, which would leave the default.
    EXPECT_STREQ(settings.news_page, "");
    EXPECT_STREQ(settings.lan_broadcast, "127.0.0.1");
    EXPECT_EQ(settings.lan_port, 40000);
    // A value too long for its field is cut, never written past it (the reader's lines end at 200).
    EXPECT_LT(strlen(settings.download_page), sizeof settings.download_page);
    EXPECT_EQ(std::string(settings.download_page), long_host.substr(0, sizeof settings.download_page - 1));
    config_settings_reset();
}

TEST(ConfigServices, ASaveDoesNotAddThem) {
    TempWorkDir dir;
    config_settings_reset();
    config_reload();
    config_save();
    std::ifstream in("config.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows that the save wrote real content; on an empty file the searches below would pass
    // without meaning.
    ASSERT_NE(text.find("[client]"), std::string::npos);
    for (const char* key : {"serverlist_host", "services_host", "news_page", "download_page", "lan_broadcast", "lan_port"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
}

// Written in the file, they survive a save as they were written, and read back the same.
TEST(ConfigServices, ASaveKeepsThemAsWritten) {
    TempWorkDir dir;
    // Covers a trailing comment, an empty value, and a colon in place of the equals sign.
    const std::string lines = "[client]\nserverlist_host = http://127.0.0.1:8080 ; the list\n"
                              "lan_broadcast =\nlan_port = 40000\nservices_host:http://127.0.0.1:8081\n";
    std::ofstream("config.ini") << lines;
    config_settings_reset();
    config_reload();
    config_save();
    std::ifstream in("config.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the start has to match, since a save may add other settings after these lines.
    EXPECT_EQ(text.rfind(lines, 0), 0u) << text;
    // The values in memory are reset first, so those checked next come from the saved file.
    config_settings_reset();
    config_reload();
    EXPECT_STREQ(settings.serverlist_host, "http://127.0.0.1:8080");
    EXPECT_STREQ(settings.services_host, "http://127.0.0.1:8081");
    EXPECT_STREQ(settings.lan_broadcast, "");
    EXPECT_EQ(settings.lan_port, 40000);
    config_settings_reset();
}
