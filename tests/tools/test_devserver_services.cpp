// The development server's own readers and answers, and its --help against the options it reads.
#include "services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The name holds quotes so that the server list has something to escape. The port, map and mode
// come back in the expected documents below.
DevServiceGame game() { return DevServiceGame{"Dev \"quoted\" server", 32887, "island", "tc"}; }

} // namespace

TEST(DevServices, RequestLinesAreReadStrictly) {
    struct Case {
        const char* request;
        const char* path; // nullptr: refused
    } cases[] = {
        {"GET /serverlist.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "/serverlist.json"},
        {"GET /tw/news/?x=1 HTTP/1.0\r\n\r\n", "/tw/news/"},
        {"GET /serverlist.json HTTP/1.1\r\nHost: 127.0.0.1\r\n", nullptr}, // headers not ended
        {"POST /serverlist.json HTTP/1.1\r\n\r\n", nullptr},
        {"GET  HTTP/1.1\r\n\r\n", nullptr},
        {"GET serverlist.json HTTP/1.1\r\n\r\n", nullptr},
        {"GET /a HTTP/2\r\n\r\n", nullptr},
        {"GET /a\r\n\r\n", nullptr},
        {"", nullptr},
        {"\r\n\r\n", nullptr},
    };
    for (const Case& c : cases) {
        std::string path;
        bool ok = devservices_parse_request(c.request, &path);
        EXPECT_EQ(ok, c.path != nullptr) << c.request;
        // A request accepted by mistake has already failed above. Testing c.path as well keeps a
        // null pointer out of the string comparison.
        if (ok && c.path) {
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST(DevServices, PathsChooseTheirAnswers) {
    DevServiceOptions o;
    // For /bytes, /slow and /truncated the body has the length asked for. /truncated/10 still
    // carries all 10 bytes, since cutting it short is left to whoever acts on the send kind.
    // Status 199 and 600 lie just outside what is accepted and give 400, as do a number with a
    // letter behind it and one too large for 32 bits.
    struct Case {
        const char* path;
        int status;
        int send;
        size_t body;
    } cases[] = {
        {"/status/404", 404, DEV_SEND_WHOLE, 11},   {"/status/199", 400, DEV_SEND_WHOLE, 11},
        {"/status/600", 400, DEV_SEND_WHOLE, 11},   {"/bytes/0", 200, DEV_SEND_WHOLE, 0},
        {"/bytes/70000", 200, DEV_SEND_WHOLE, 70000}, {"/bytes/1x", 400, DEV_SEND_WHOLE, 11},
        {"/bytes/9999999999", 400, DEV_SEND_WHOLE, 11}, {"/slow/10", 200, DEV_SEND_SLOW, 10},
        {"/truncated/10", 200, DEV_SEND_TRUNCATED, 10}, {"/endless", 200, DEV_SEND_ENDLESS, 0},
        {"/silent", 200, DEV_SEND_SILENT, 0},       {"/redirect/0", 302, DEV_SEND_WHOLE, 6},
        {"/nothing", 404, DEV_SEND_WHOLE, 10},
    };
    for (const Case& c : cases) {
        DevHttpAnswer a = devservices_answer(o, game(), 0, c.path);
        EXPECT_EQ(a.status, c.status) << c.path;
        EXPECT_EQ(a.send, c.send) << c.path;
        EXPECT_EQ(a.body.size(), c.body) << c.path;
    }
    EXPECT_EQ(devservices_answer(o, game(), 0, "/redirect/0").location, "/tw/version/");
    // Each redirect counts down by one and number 0 leads to a real document, so /redirect/3
    // passes through 2, 1 and 0 before it reaches /tw/version/.
    EXPECT_EQ(devservices_answer(o, game(), 0, "/redirect/3").location, "/redirect/2");
    std::string head = devservices_head(devservices_answer(o, game(), 0, "/bytes/5"));
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                    "Content-Length: 5\r\n\r\n");
    // An endless body has no length to announce, so the header must be left out.
    EXPECT_EQ(devservices_head(devservices_answer(o, game(), 0, "/endless")).find("Content-Length"),
              std::string::npos);
}

TEST(DevServices, DocumentsFollowTheOptions) {
    DevServiceOptions o;
    DevHttpAnswer list = devservices_answer(o, game(), 3, "/serverlist.json");
    EXPECT_EQ(list.status, 200);
    // Quotes in the name are escaped: the list stays JSON.
    EXPECT_NE(list.body.find("\"name\":\"Dev \\\"quoted\\\" server\""), std::string::npos) << list.body;
    EXPECT_NE(list.body.find("\"identifier\":\"vxa://127.0.0.1:32887\""), std::string::npos);
    EXPECT_NE(list.body.find("\"players_current\":3"), std::string::npos);
    // The built-in version has to be checked here, before the options are changed below.
    EXPECT_EQ(devservices_answer(o, game(), 0, "/tw/version/").body, "v0.1.4");
    o.version = "v9";
    o.http_status = 503;
    o.http_slow_ms = 7;
    o.serverlist_json = "[]";
    // The status and the delay apply to all three documents alike: a nonzero http_slow_ms is what
    // turns the send kind to slow.
    for (const char* path : {"/serverlist.json", "/tw/version/", "/tw/news/"}) {
        DevHttpAnswer a = devservices_answer(o, game(), 0, path);
        EXPECT_EQ(a.status, 503) << path;
        EXPECT_EQ(a.send, DEV_SEND_SLOW) << path;
    }
    // A failing status does not replace the body: with 503 set, the configured text is still
    // served.
    EXPECT_EQ(devservices_answer(o, game(), 0, "/tw/version/").body, "v9");
    EXPECT_EQ(devservices_answer(o, game(), 0, "/serverlist.json").body, "[]");
}

TEST(DevServices, DatagramsAndLanAnswers) {
    struct Case {
        // A std::string carries its own length, so the case with a zero byte stays 6 bytes long.
        // As a plain literal it would end at the zero and be the same as HELLO, which is kind 1.
        std::string bytes;
        int kind;
    } cases[] = {{"HELLO", 1}, {"HELLOLAN", 2}, {"HELLO!", 0}, {"HELL", 0}, {std::string("HELLO\0", 6), 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(devservices_classify_datagram(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.kind)
            << c.bytes;
    DevServiceOptions o;
    std::string full = devservices_lan_answer(o, game(), 4);
    EXPECT_NE(full.find("\"map\":\"island\""), std::string::npos);
    EXPECT_NE(full.find("\"game_mode\":\"tc\""), std::string::npos);
    EXPECT_NE(full.find("\"players_current\":4"), std::string::npos);
    o.lan_answer = DEV_LAN_EMPTY;
    EXPECT_EQ(devservices_lan_answer(o, game(), 4), "{}");
    o.lan_answer = DEV_LAN_MALFORMED;
    // The malformed answer stops after a colon, where JSON needs a value.
    EXPECT_EQ(devservices_lan_answer(o, game(), 4).back(), ':');
    o.lan_answer = DEV_LAN_NONE;
    EXPECT_EQ(devservices_lan_answer(o, game(), 4), "");
}

TEST(DevServices, HelpListsEveryOptionTheProgramReads) {
    // The program's own options and those of the game it plays.
    std::stringstream text;
    for (const char* file : {"/tools/devserver/main.cpp", "/tools/devserver/play.cpp"}) {
        std::ifstream source(std::string(TW_SOURCE_DIR) + file);
        text << source.rdbuf();
    }
    std::set<std::string> read;
    // Finds options by the way the sources compare them, a == "--name". An option read in another
    // form is not seen by this test.
    std::regex option("a == \"(--[a-z0-9-]+)\"");
    std::string code = text.str();
    for (std::sregex_iterator it(code.begin(), code.end(), option), end; it != end; ++it)
        read.insert((*it)[1]);
    // If the sources could not be opened or the pattern stopped matching, the set would be empty
    // and the loop at the end would pass without checking anything.
    ASSERT_GT(read.size(), 35u);
    FILE* help = popen((std::string(TW_BINARY_DIR) + "/tarnwick-devserver --help").c_str(), "r");
    ASSERT_NE(help, nullptr);
    std::string shown;
    char buffer[4096];
    size_t n;
    // Reads until the program closes its output, so that it can finish writing before pclose waits
    // for it.
    while ((n = fread(buffer, 1, sizeof buffer, help)) > 0)
        shown.append(buffer, n);
    // pclose gives the wait status, which is 0 just when the program ended normally with exit code
    // 0.
    EXPECT_EQ(pclose(help), 0);
    // The name must stand between a space and a space or line end. Otherwise a longer option that
    // begins with the same letters would count as its entry.
    for (const std::string& name : read)
        EXPECT_TRUE(shown.find(" " + name + " ") != std::string::npos || shown.find(" " + name + "\n") != std::string::npos)
            << name << " is not in --help";
}
