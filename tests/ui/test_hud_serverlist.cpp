// The browser's rules without a window: which rows the address field lets through, how rows and pings
// are coloured, how a typed number becomes an integer setting, and what server_join makes of files and
// addresses (a map opens only when it is a regular file that decodes completely).
#include "base/paths.h"
#include "net/demo_file.h"
#include "ui/favourites.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"

#include "base/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "ui/hud.h"
#include "world/map.h"

#include "support/test_file_workdir.h"
#include "support/test_network_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Builds a row for the rule tests without a network or a parsed list. The struct is zeroed first,
// so a field not set here reads as zero or empty, and snprintf cuts a text too long for its array
// and still ends it. The default of 3 players of 32 is neither empty nor full, so a row is dim
// only when a test passes other counts.
ServerEntry entry(const char* name, const char* map, const char* mode, const char* identifier, int current = 3,
                  int max = 32) {
    ServerEntry e{};
    snprintf(e.name, sizeof e.name, "%s", name);
    snprintf(e.map, sizeof e.map, "%s", map);
    snprintf(e.game_mode, sizeof e.game_mode, "%s", mode);
    snprintf(e.identifier, sizeof e.identifier, "%s", identifier);
    e.players_current = current;
    e.players_max = max;
    e.ping = -1;
    return e;
}

} // namespace

// The whole filter has to occur as one piece inside a field: "tf" is found in "ctf" while "tc" is
// not, and "Friday Night Fights!" fails by its last character. An empty filter occurs in
// everything and so hides no row.
TEST(HudServerlistRules, TheFilterLooksIntoNameIdentifierMapAndModeCaseSensitively) {
    const ServerEntry e = entry("Friday Night Fights", "hallway", "ctf", "vxa://10.0.0.7:32887");
    struct Case {
        const char* filter;
        bool shown;
    } cases[] = {
        {"", true},           {"Night", true},     {"night", false}, {"hall", true},      {"Hallway", false},
        {"ctf", true},        {"tf", true},  {"tc", false},        {"10.0.0.7", true}, {"vxa://", true},   {":32887", true},
        {"Friday Night Fights!", false}, {"island", false}, {"fights hallway", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(hud_serverlist_matches(e, c.filter), c.shown);
    }
    // A null filter counts as no filter, just as the empty string does.
    EXPECT_TRUE(hud_serverlist_matches(e, nullptr));
}

// A row is dim at exactly 0 players or at the maximum and beyond, so 40 of 32 is dim but -1 of 32
// is not: the lower check may not become "less than one". Pings below 110 are green, from 110 to
// 199 yellow and from 200 red, which is why the table holds both sides of each step. -1 takes the
// green of a short ping.
TEST(HudServerlistRules, EmptyAndFullServersAreDimAndPingsTakeTheirColour) {
    struct Dim {
        int current, max;
        bool dim;
    } dims[] = {{0, 32, true}, {32, 32, true}, {40, 32, true}, {1, 32, false}, {31, 32, false}, {-1, 32, false}};
    for (const Dim& d : dims) {
        SCOPED_TRACE(testing::Message() << d.current << "/" << d.max);
        EXPECT_EQ(hud_serverlist_dim(entry("a", "b", "c", "d", d.current, d.max)), d.dim);
    }
    struct Ping {
        int ping;
        bool dim;
        int r, g, b;
    } pings[] = {
        {-1, false, 0, 255, 0},   {0, false, 0, 255, 0},     {109, false, 0, 255, 0},  {110, false, 255, 255, 0},
        {199, false, 255, 255, 0}, {200, false, 255, 0, 0},  {9999, false, 255, 0, 0}, {-1, true, 0, 127, 0},
        {109, true, 0, 127, 0},   {110, true, 127, 127, 0},  {200, true, 127, 0, 0},
    };
    for (const Ping& p : pings) {
        SCOPED_TRACE(testing::Message() << p.ping << (p.dim ? " dim" : ""));
        mu_Color c = hud_serverlist_ping_color(p.ping, p.dim);
        // The channels are bytes; as int a failing check prints them as numbers and not as
        // characters. Dimming halves a channel downwards, 255 to 127, and leaves the alpha at 255.
        EXPECT_EQ(int(c.r), p.r);
        EXPECT_EQ(int(c.g), p.g);
        EXPECT_EQ(int(c.b), p.b);
        EXPECT_EQ(int(c.a), 255);
    }
}

// Rounding a float copy into an integer outside the int range is undefined: the value is kept within
// the setting's range first.
TEST(HudServerlistRules, AnEmptyDemosListNamesTheFolderTheRecorderWritesTo) {
    // The four roots differ from one another, so the expected text proves which one is used: the
    // fourth, with "/demos" added.
    paths_set(PathsRoots{{"/usr/share/tarnwick", "/c/tarnwick", "/k/tarnwick", "/d/tarnwick"}});
    const std::string installed = hud_serverlist_no_demos_text();
    // The text is already copied, so the roots can change before the check. They would otherwise
    // stay at these absolute folders for the tests that run later in the same process.
    paths_set(PathsRoots{{".", ".", "cache", "."}});
    EXPECT_EQ(installed, "No demos in /d/tarnwick/demos");
}

// Halves go up, and 2.5 is the row that shows it: rounding to the even neighbour would give 2,
// whereas 3.5 becomes 4 either way. NaN compares false with both bounds, so clamping by
// comparisons alone need not catch it; here it has to end at 0.
TEST(HudSettingsRules, TypedNumbersBecomeIntegersWithinTheRange) {
    struct Case {
        float value;
        // INT_MAX has no exact float: converted, it becomes 2147483648, one more than an int
        // holds. The row with that value is therefore equal to the converted bound, not above it,
        // and a clamp done in float would still pass it on to a cast that is undefined.
        int min, max, expected;
    } cases[] = {
        {1e20f, 0, INT_MAX, INT_MAX}, {-1e20f, 0, INT_MAX, 0}, {-5.0f, 0, INT_MAX, 0},
        {2.5f, 0, INT_MAX, 3},        {2.49f, 0, INT_MAX, 2},  {1920.0f, 0, INT_MAX, 1920},
        {3.5f, 0, 10, 4},             {10.4f, 0, 10, 10},      {1e20f, 0, 10, 10},
        {-0.5f, 0, 10, 0},            {NAN, 0, 10, 0},         {INFINITY, 0, 16, 16},
        {-INFINITY, 0, 16, 0},        {2147483648.0f, 0, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.min << ".." << c.max);
        EXPECT_EQ(hud_settings_round(c.value, c.min, c.max), c.expected);
    }
}

namespace {

// Runs server_join from the browser with no notice showing. The working directory is a member, so
// it is set up before SetUp runs and outlives the test's body, and the tests can name their files
// by relative paths.
class ServerJoin : public ::testing::Test {
protected:
    TempWorkDir dir;

    void SetUp() override {
        config_settings_reset();
        // Static because the test framework makes a new fixture object for each test, while the
        // map is to be set up once in the process.
        static bool map_ready = false;
        if (!map_ready) {
            map_init();
            map_ready = true;
        }
        hud_set_active(&hud_serverlist);
        hud_serverlist_notice("", "", 0.0f);
    }

    // Returned as std::string so that EXPECT_EQ compares the characters with the table's const
    // char* and not two addresses.
    std::string notice_title() { return hud_serverlist_current_notice().title; }
    std::string notice_reason() { return hud_serverlist_current_notice().reason; }
};

} // namespace

TEST_F(ServerJoin, WhatIsNoCompleteMapFileStaysInTheBrowserWithANotice) {
    const net_test::Bytes map = net_test::make_vxl(3);
    mkdir("folder", 0755);
    write_whole_file("empty.vxl", "");
    write_whole_file("notes.txt", "these are no columns\n");
    // The first half of a good map: its data starts out right and only ends too early, so looking
    // at the beginning of the file is not enough to refuse it.
    net_test::write_file("half.vxl", net_test::Bytes(map.begin(), map.begin() + long(map.size() / 2)));
    // Nothing ever writes to this pipe. A plain open for reading would wait for a writer and hang
    // the test, so the kind of file has to be checked before it is opened.
    ASSERT_EQ(mkfifo("pipe.vxl", 0600), 0);
    struct Case {
        const char* address;
        int what;
        const char* title;
        const char* reason;
    } cases[] = {
        {"folder", SERVER_JOIN_SERVER_OR_FILE, "Could not open the map", "folder is a folder, not a map file"},
        {"pipe.vxl", SERVER_JOIN_SERVER_OR_FILE, "Could not open the map", "pipe.vxl cannot be read as a map file"},
        {"empty.vxl", SERVER_JOIN_SERVER_OR_FILE, "Could not open the map", "empty.vxl is no complete VXL map"},
        {"notes.txt", SERVER_JOIN_SERVER_OR_FILE, "Could not open the map", "notes.txt is no complete VXL map"},
        {"half.vxl", SERVER_JOIN_SERVER_OR_FILE, "Could not open the map", "half.vxl is no complete VXL map"},
        {"missing.vxl", SERVER_JOIN_SERVER_OR_FILE, "Could not join", "missing.vxl is neither a server address nor a file"},
        {"isl", SERVER_JOIN_SERVER_OR_FILE, "Could not join", "isl is neither a server address nor a file"},
        {"vxa://", SERVER_JOIN_SERVER_OR_FILE, "Could not join", "vxa:// is neither a server address nor a file"},
        {"", SERVER_JOIN_SERVER_OR_FILE, "Could not join", "Type a server address (vxa://host:port) or a map file"},
        // What the network lists may only name servers, never a file of this machine.
        {"half.vxl", SERVER_JOIN_SERVER, "Could not join", "half.vxl is no server address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Neighbouring cases expect the same title, so a notice left from the case before could
        // hide that this call set none.
        hud_serverlist_notice("", "", 0.0f);
        EXPECT_FALSE(server_join(c.address, nullptr, c.what));
        EXPECT_EQ(hud_active, &hud_serverlist);
        EXPECT_EQ(notice_title(), c.title);
        EXPECT_EQ(notice_reason(), c.reason);
    }
}

TEST_F(ServerJoin, ACompleteMapOpensOfflineAboveItsCentreInFirstPerson) {
    const net_test::Bytes map = net_test::make_vxl(4);
    // Three bytes after the last column do not make a map incomplete: both files must open and
    // give the same world.
    net_test::Bytes trailing = map;
    trailing.insert(trailing.end(), {1, 2, 3});
    for (const char* name : {"island.vxl", "trailing.vxl"}) {
        SCOPED_TRACE(name);
        net_test::write_file(name, strcmp(name, "island.vxl") == 0 ? map : trailing);
        // The first round leaves the game screen active and the camera in first person. Both are
        // put back, or the checks of the second round would hold without server_join doing
        // anything.
        hud_set_active(&hud_serverlist);
        camera_set_mode(CAMERA_SPECTATOR);
        ASSERT_TRUE(server_join(name, nullptr, SERVER_JOIN_SERVER_OR_FILE));
        EXPECT_EQ(hud_active, &hud_ingame);
        EXPECT_TRUE(net_test::world_is(map));
        EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
        const Player& p = players[local_player_id];
        // 256 is the middle of the 512 columns a VXL map has along x and z; y is the height.
        EXPECT_FLOAT_EQ(p.position.x, 256.0f);
        EXPECT_FLOAT_EQ(p.position.y, 63.0f);
        EXPECT_FLOAT_EQ(p.position.z, 256.0f);
        EXPECT_STREQ(hud_serverlist_current_notice().title, "");
    }
}

#include "render/texture.h"

// The browser's icons: Join and Refresh drawn square, the kit's own three, news pictures only for
// items that exist and have one, nothing for any other id.
TEST(HudServerlistRules, IconIdsGiveTheirTexturesAndNothingElse) {
    // Without this, news kept from an earlier test could give the HUD_ICON_NEWS ids a picture, and
    // the rows expecting none would depend on the order of the tests.
    serverlist_forget_news();
    struct Case {
        int id;
        const Texture* texture;
        bool square;
    } cases[] = {
        {HUD_ICON_JOIN, &texture_ui_join, true},     {HUD_ICON_WAIT, &texture_ui_wait, true},
        {HUD_ICON_STAR, &texture_ui_star, true},
        {MU_ICON_CHECK, &texture_ui_box_check, false}, {MU_ICON_COLLAPSED, &texture_ui_collapsed, false},
        {MU_ICON_EXPANDED, &texture_ui_expanded, false}, {MU_ICON_CLOSE, nullptr, false},
        {0, nullptr, false},                          {5, nullptr, false},
        {31, nullptr, false},                         {HUD_ICON_NEWS, nullptr, false},
        {HUD_ICON_NEWS + 3, nullptr, false},          {-1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts as the opposite of the expected value, so the check passes only if ui_images
        // writes the flag itself, also for ids that have no texture.
        bool square = !c.square;
        EXPECT_EQ(hud_serverlist.ui_images(c.id, &square), c.texture);
        EXPECT_EQ(square, c.square);
    }
}

namespace {

// Each test starts with the favourites and recent servers of a fresh working directory.
// config_reload has to come before favourites_load, which takes its lists from the settings just
// read.
class ServerRows : public ::testing::Test {
protected:
    TempWorkDir dir;
    void SetUp() override {
        config_settings_reset();
        config_reload();
        favourites_load();
    }
    void TearDown() override {
        config_reload();
        favourites_load();
    }
    // Rows are indexes into the list, which itself keeps its order; this joins the names they
    // point to with spaces, so one string comparison checks both the choice and the order of the
    // rows.
    static std::string names(const std::vector<ServerEntry>& list, const std::vector<int>& rows) {
        std::string out;
        for (int i : rows)
            out += std::string(out.empty() ? "" : " ") + list[size_t(i)].name;
        return out;
    }
};

} // namespace

// The table's rows: one a server (the LAN entry, which the list has first, where a server was found
// both ways), the favourites first, then the servers joined lately (newest first), then the others;
// within each the column's order, turned round by a second click.
TEST_F(ServerRows, OneRowAServerFavouritesAndRecentFirstInTheColumnsOrder) {
    // "lan copy" and "listed" share an address, so the later one gives no row in any order below,
    // and the six entries count as five servers.
    std::vector<ServerEntry> list = {
        entry("lan copy", "m", "ctf", "vxa://10.0.0.1:32887", 1), entry("alpha", "m", "ctf", "vxa://10.0.0.2:32887", 5),
        entry("bravo", "m", "tc", "vxa://10.0.0.3:32887", 2),     entry("listed", "m", "ctf", "vxa://10.0.0.1:32887", 9),
        entry("charlie", "m", "ctf", "vxa://10.0.0.4:32887", 7),  entry("delta", "m", "ctf", "vxa://10.0.0.5:32887", 0),
    };
    std::vector<int> rows;
    hud_serverlist_rows(list, "", SERVERLIST_ORDER_DEFAULT, false, &rows);
    EXPECT_EQ(names(list, rows), "lan copy alpha bravo charlie delta") << "in the list's order, each server once";
    EXPECT_EQ(hud_serverlist_count(list), 5);
    hud_serverlist_rows(list, "", SERVERLIST_ORDER_NAME, false, &rows);
    EXPECT_EQ(names(list, rows), "alpha bravo charlie delta lan copy");
    hud_serverlist_rows(list, "", SERVERLIST_ORDER_NAME, true, &rows);
    EXPECT_EQ(names(list, rows), "lan copy delta charlie bravo alpha");
    // By players the plain order has the fullest first, so turning it round gives 0, 1, 2, 5 and 7
    // players. The 9 of "listed" do not show, as its row is the LAN entry's with 1.
    hud_serverlist_rows(list, "", SERVERLIST_ORDER_PLAYERS, true, &rows);
    EXPECT_EQ(names(list, rows), "delta lan copy bravo alpha charlie") << "fewer players first";

    favourites_toggle("vxa://10.0.0.4"); // charlie, written without the port
    favourites_joined("vxa://10.0.0.3:32887"); // bravo, then delta later
    favourites_joined("vxa://10.0.0.5:32887");
    hud_serverlist_rows(list, "", SERVERLIST_ORDER_DEFAULT, false, &rows);
    EXPECT_EQ(names(list, rows), "charlie delta bravo lan copy alpha");
    // A chosen column also sorts inside the groups: bravo now stands before delta by name,
    // although delta was joined later. Only the default order keeps the recent servers newest
    // first.
    hud_serverlist_rows(list, "", SERVERLIST_ORDER_NAME, false, &rows);
    EXPECT_EQ(names(list, rows), "charlie bravo delta alpha lan copy");
    hud_serverlist_rows(list, "a", SERVERLIST_ORDER_NAME, false, &rows);
    EXPECT_EQ(names(list, rows), "charlie bravo delta alpha lan copy") << "the filter still applies";
    // "ha" occurs in charlie and alpha only; the favourite still leads, though alpha comes first
    // by name.
    hud_serverlist_rows(list, "ha", SERVERLIST_ORDER_NAME, false, &rows);
    EXPECT_EQ(names(list, rows), "charlie alpha");
}

// Favourites and the last ten servers joined are kept in the settings file and come back after a
// restart; joining again moves a server to the front, the eleventh oldest falls out.
TEST_F(ServerRows, FavouritesAndRecentServersSurviveARestart) {
    favourites_toggle("vxa://10.0.0.9:1000");
    // 16777343 is 0x0100007F; read from its lowest byte up it gives 127, 0, 0, 1.
    favourites_toggle("vxa://16777343:2000"); // a packed address, kept as the dotted quad
    favourites_toggle("vxa://10.0.0.9:1000"); // and the first taken away again
    // Twelve joins leave 11 down to 2 in the list of ten. Joining 5 again moves it to the front
    // without pushing another out, so the order is 5, 11, 10, 9, 8, 7, 6, 4, 3, 2 and server 2 has
    // rank 9.
    for (int i = 0; i < 12; i++)
        favourites_joined(("vxa://10.0.1." + std::to_string(i) + ":32887").c_str());
    favourites_joined("vxa://10.0.1.5:32887");
    // Stands for the restart. Nothing here asks for a save, so toggling and joining must have
    // written the file by themselves.
    config_reload();
    favourites_load();
    EXPECT_EQ(favourites_list(), std::vector<std::string>{"vxa://127.0.0.1:2000"});
    // An ASSERT, as the elements read next exist only if the list has been filled.
    ASSERT_EQ(favourites_recent().size(), 10u);
    EXPECT_EQ(favourites_recent()[0], "vxa://10.0.1.5:32887");
    EXPECT_EQ(favourites_recent()[1], "vxa://10.0.1.11:32887");
    EXPECT_EQ(favourites_recent_rank("vxa://10.0.1.2:32887"), 9);
    EXPECT_EQ(favourites_recent_rank("vxa://10.0.1.1:32887"), -1) << "the oldest fell out";
    const std::string saved = read_whole_file("config.ini");
    EXPECT_NE(saved.find("[favourites]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[recent]"), std::string::npos) << saved;
    // What a hand edited in stays out unless it is an address, and each once.
    write_whole_file("config.ini", "[favourites]\nserver = vxa://1.2.3.4\nserver = not an address\nserver = vxa://1.2.3.4:32887\n");
    // The first line gets the default port and so equals the third, which is dropped as a repeat;
    // the second is no address. One favourite remains, written with its port.
    config_reload();
    favourites_load();
    EXPECT_EQ(favourites_list(), std::vector<std::string>{"vxa://1.2.3.4:32887"});
}
