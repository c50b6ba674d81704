// The server list, news and version documents: their readers on hand-made bodies, the orders, and
// the whole refresh-and-poll cycle against the development server on loopback.
#include "support/services_fixture.h"
#include "support/test_png_craft.h"
#include "support/test_network_fixture.h"

#include "base/config.h"
#include "net/ping.h"
#include "net/serverlist.h"

#include <lodepng.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace services_test;

namespace {

// Returns whatever entries the reader left, even when it refuses the body, so tests can check
// both. The flag is written only if the caller asks for it.
std::vector<ServerEntry> parse_list(const std::string& body, bool* ok = nullptr) {
    std::vector<ServerEntry> entries;
    bool parsed = serverlist_parse(body.data(), body.size(), &entries);
    if (ok)
        *ok = parsed;
    return entries;
}

std::vector<NewsItem> parse_news(const std::string& body, bool* ok = nullptr) {
    std::vector<NewsItem> items;
    bool parsed = serverlist_parse_news(body.data(), body.size(), &items);
    if (ok)
        *ok = parsed;
    return items;
}

// Makes a picture whose byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. PNG loses
// nothing, so a test can work out every decoded byte with the same formula.
std::string png_base64(unsigned w, unsigned h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i++)
        rgba[i] = uint8_t(i * 7);
    unsigned char* png = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_encode32(&png, &size, rgba.data(), w, h), 0u);
    std::string text = devservices_base64(std::vector<uint8_t>(png, png + size));
    // lodepng hands over a buffer from its own allocator, malloc by default, and the caller has to
    // free it.
    free(png);
    return text;
}

// Starts from a zeroed entry, so the map, mode and identifier are empty unless a test fills them.
// The country defaults to something other than "LAN", which the default order treats specially.
ServerEntry entry(const char* name, int players, int ping, const char* country = "DE") {
    ServerEntry e{};
    snprintf(e.name, sizeof e.name, "%s", name);
    e.players_current = players;
    e.players_max = 32;
    e.ping = ping;
    snprintf(e.country, sizeof e.country, "%s", country);
    return e;
}

} // namespace

// Space around the array is allowed, but any text after it makes the whole body invalid, and an
// array that is not closed gives no entries at all, not those read so far. An empty object still
// counts as an entry.
TEST(ServerlistParse, OnlyAnArrayIsAList) {
    struct Case {
        const char* body;
        bool ok;
        size_t entries;
    } cases[] = {
        {"[]", true, 0},
        {"[{}]", true, 1},
        {"  [ {\"name\":\"a\"}, {\"name\":\"b\"} ]\n", true, 2},
        {"{\"name\":\"a\"}", false, 0},
        {"\"[]\"", false, 0},
        {"42", false, 0},
        {"null", false, 0},
        {"", false, 0},
        {"[{\"name\":\"a\"}", false, 0},
        {"[{\"name\":\"a\"}] trailing", false, 0},
        {"<html>Service Unavailable</html>", false, 0},
    };
    for (const Case& c : cases) {
        bool ok = false;
        std::vector<ServerEntry> e = parse_list(c.body, &ok);
        EXPECT_EQ(ok, c.ok) << c.body;
        EXPECT_EQ(e.size(), c.entries) << c.body;
    }
}

TEST(ServerlistParse, FieldsAreCutAndNumbersHeldInTheIntRange) {
    std::string body = R"([{
        "name": "A server with a name that is far too long for the list",
        "map": "a map name of thirty characters",
        "game_mode": "capture the flag",
        "identifier": "vxa://127.0.0.1:32887/and/a/long/tail",
        "country": "GERMANY",
        "players_current": 12,
        "players_max": 32
    }])";
    std::vector<ServerEntry> e = parse_list(body);
    ASSERT_EQ(e.size(), 1u);
    // Each text keeps one byte of its field for the terminator. What remains is 31 characters for
    // the name and identifier, 20 for the map, 7 for the mode and 3 for the country.
    EXPECT_STREQ(e[0].name, "A server with a name that is fa");
    EXPECT_EQ(strlen(e[0].name), 31u);
    EXPECT_STREQ(e[0].map, "a map name of thirty");
    EXPECT_STREQ(e[0].game_mode, "capture");
    EXPECT_STREQ(e[0].identifier, "vxa://127.0.0.1:32887/and/a/lon");
    EXPECT_STREQ(e[0].country, "GER");
    EXPECT_EQ(e[0].players_current, 12);
    EXPECT_EQ(e[0].players_max, 32);
    // A ping of -1 means not measured yet. The reader sets it for each entry, and a ping result
    // replaces it later.
    EXPECT_EQ(e[0].ping, -1);

    // Fractions are cut toward zero, so -3.9 gives -3. Values outside the range stop at its ends:
    // 2147483648 is one more than INT_MAX and gives INT_MAX. Anything that is not a number,
    // including a number inside quotes, gives 0.
    struct Number {
        const char* json;
        int32_t value;
    } numbers[] = {
        {"7", 7},
        {"-1", -1},
        {"3.9", 3},
        {"-3.9", -3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"1e20", INT_MAX},
        {"-1e20", INT_MIN},
        {"18446744073709551615", INT_MAX},
        {"-9223372036854775808", INT_MIN},
        {"\"12\"", 0},
        {"true", 0},
        {"null", 0},
        {"[5]", 0},
        {"{\"a\":5}", 0},
    };
    for (const Number& n : numbers) {
        std::vector<ServerEntry> parsed = parse_list(std::string("[{\"players_current\":") + n.json + "}]");
        ASSERT_EQ(parsed.size(), 1u) << n.json;
        EXPECT_EQ(parsed[0].players_current, n.value) << n.json;
    }
}

TEST(ServerlistParse, ANumberBeyondDoublesMakesTheBodyInvalid) {
    // Starts as true, so the check below passes only if the reader really reports failure. 1e400
    // is past the largest double, about 1.8e308, and fails the whole body, whereas 1e20 above was
    // merely held at INT_MAX.
    bool ok = true;
    EXPECT_TRUE(parse_list("[{\"players_current\":1e400}]", &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(ServerlistParse, ElementsThatAreNotObjectsGiveEmptyEntries) {
    // Four elements that are no objects and one object whose fields have the wrong types. All five
    // keep their place in the list, unlike in the news, where elements that are no objects are
    // skipped.
    std::vector<ServerEntry> e = parse_list(R"([1, "text", null, [], {"name": 5, "map": ["x"], "country": {}}])");
    ASSERT_EQ(e.size(), 5u);
    for (const ServerEntry& s : e) {
        EXPECT_STREQ(s.name, "");
        EXPECT_STREQ(s.map, "");
        EXPECT_STREQ(s.identifier, "");
        EXPECT_STREQ(s.country, "");
        EXPECT_EQ(s.players_current, 0);
        EXPECT_EQ(s.ping, -1);
    }
}

// The surplus of ten entries is dropped and the rest is kept; too long a list is not an error.
TEST(ServerlistParse, AHugeListIsCut) {
    std::string body = "[";
    for (int i = 0; i < SERVERLIST_MAX_ENTRIES + 10; i++)
        body += i ? ",{}" : "{}";
    body += "]";
    EXPECT_EQ(parse_list(body).size(), size_t(SERVERLIST_MAX_ENTRIES));
}

TEST(ServerlistParse, DeepNestingIsSurvived) {
    // An array nested 200000 levels deep. A reader that called itself once per level could run out
    // of stack here.
    std::string body(200000, '[');
    bool ok = true;
    parse_list(body, &ok);
    EXPECT_FALSE(ok);
    // With the closing brackets the text is valid: one outer array whose only element is another
    // array. That element is no object, so it gives one empty entry.
    body += std::string(200000, ']');
    std::vector<ServerEntry> e = parse_list(body, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(e.size(), 1u);
}

TEST(ServerlistVersion, OnlyTheExactTextIsThisVersion) {
    // The comparison takes length and bytes together, so a trailing newline, a longer number or a
    // shortened one all differ. The last body has an explicit length of 8, which keeps its zero
    // byte and the x after it; a comparison that stopped at the zero would call it equal.
    struct Case {
        std::string body;
        bool differs;
    } cases[] = {
        {"v0.1.4", false},
        {"v0.1.4\n", true},
        {"v0.1.3", true},
        {"v0.1.40", true},
        {"v0.1.", true},
        {"", true},
        {std::string("v0.1.4\0x", 8), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverlist_version_differs(c.body.data(), c.body.size()), c.differs) << c.body;
}

TEST(ServerlistNews, Base64DecodesTheStandardAlphabet) {
    // Line breaks inside the text are skipped, while characters outside the alphabet fail the
    // whole text, even after a complete group. "TWFu" is 19 22 5 46, or 010011 010110 000101
    // 101110, which regroups into the bytes of "Man".
    struct Case {
        const char* text;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"TWFu", "Man", true},
        {"TWE=", "Ma", true},
        {"TQ==", "M", true},
        {"TW\nFu", "Man", true},
        {"", "", true},
        {"+/+/", "\xfb\xff\xbf", true}, // 62 63 62 63: 111110 111111 111110 111111
        {"TW-u", "", false},
        {"TWFu!", "", false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        bool ok = serverlist_base64_decode(c.text, strlen(c.text), &out);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The bytes are compared only on success; what a refused text leaves in the output is not
        // part of the contract.
        if (ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
    // The encoder the development server uses and this decoder agree on every length.
    for (size_t n = 0; n < 40; n++) {
        // Lengths 0 to 39 take in every remainder modulo 3, so texts with no, one and two padding
        // characters all occur.
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; i++)
            bytes[i] = uint8_t(i * 37 + 11);
        std::string text = devservices_base64(bytes);
        std::vector<uint8_t> back;
        ASSERT_TRUE(serverlist_base64_decode(text.data(), text.size(), &back));
        EXPECT_EQ(back, bytes) << n;
    }
}

TEST(ServerlistNews, ItemsWithTheirPictures) {
    // The first item is complete. After it come a number and a text, which are no items, and then
    // an item with an overlong caption, an overlong link and a colour below zero.
    std::string body = "[{\"caption\":\"Tile\",\"url\":\"vxa://127.0.0.1:32887\",\"tilesize\":1.5,\"color\":" +
                       std::to_string(0x123456) + ",\"image\":\"" + png_base64(20, 10) + "\"}, 7, \"x\"," +
                       "{\"caption\":\"" + std::string(80, 'c') + "\",\"url\":\"" + std::string(200, 'u') +
                       "\",\"color\":-1}]";
    bool ok = false;
    std::vector<NewsItem> items = parse_news(body, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(items.size(), 2u); // the number and the text are skipped
    EXPECT_STREQ(items[0].caption, "Tile");
    EXPECT_STREQ(items[0].url, "vxa://127.0.0.1:32887");
    EXPECT_FLOAT_EQ(items[0].tile_size, 1.5f);
    EXPECT_EQ(items[0].color, 0x123456);
    ASSERT_EQ(items[0].width, 20u);
    ASSERT_EQ(items[0].height, 10u);
    ASSERT_EQ(items[0].rgba.size(), 20u * 10u * 4u);
    // The same formula as in png_base64, so this also proves that rows and channels keep their
    // order.
    for (size_t i = 0; i < items[0].rgba.size(); i++)
        ASSERT_EQ(items[0].rgba[i], uint8_t(i * 7)) << i;
    // The caption is only shown, so cutting it to 64 characters does no harm. The link below is
    // treated differently because a shortened one would lead somewhere else.
    EXPECT_EQ(strlen(items[1].caption), 64u);
    EXPECT_STREQ(items[1].url, "") << "a link too long for its item is refused, never cut and followed";
    // A colour of -1 falls back to white.
    EXPECT_EQ(items[1].color, 0xFFFFFF);
    EXPECT_TRUE(items[1].rgba.empty());
    EXPECT_FLOAT_EQ(items[1].tile_size, 1.0f); // no width and no picture: a square
}

// Widths above zero are held between 0.1 and 8, so 0.01 becomes 0.1 and 1e300 becomes 8. Zero,
// negative values and anything that is not a number count as missing.
TEST(ServerlistNews, TileSizesAreUsable) {
    // A 40 x 10 picture: a missing or unusable width takes its proportions, 4.
    struct Case {
        const char* tilesize;
        float expected;
    } cases[] = {
        {nullptr, 4.0f}, {"-1", 4.0f},    {"0", 4.0f}, {"\"2\"", 4.0f}, {"null", 4.0f},
        {"1e300", 8.0f}, {"0.01", 0.1f}, {"3", 3.0f}, {"2.5", 2.5f},
    };
    std::string image = png_base64(40, 10);
    for (const Case& c : cases) {
        std::string body = "[{\"image\":\"" + image + "\"";
        if (c.tilesize)
            body += std::string(",\"tilesize\":") + c.tilesize;
        body += "}]";
        std::vector<NewsItem> items = parse_news(body);
        ASSERT_EQ(items.size(), 1u) << (c.tilesize ? c.tilesize : "missing");
        EXPECT_FLOAT_EQ(items[0].tile_size, c.expected) << (c.tilesize ? c.tilesize : "missing");
    }
}

TEST(ServerlistNews, BadPicturesLeaveTheItemWithoutOne) {
    // One pixel wider than allowed, so the side limit alone decides, while the data itself is a
    // proper PNG.
    std::string big = png_base64(NEWS_IMAGE_MAX_SIDE + 1, 2);
    std::string good = png_base64(4, 4);
    std::string cut = good.substr(0, good.size() / 2);
    // In turn: text that is not base64, base64 for three zero bytes that are no PNG, a picture
    // that is too wide, the first half of a good one, and no text. None of them may cost the item
    // its caption.
    for (const std::string& image : {std::string("not base64!"), std::string("AAAA"), big, cut, std::string("")}) {
        std::vector<NewsItem> items = parse_news("[{\"caption\":\"c\",\"image\":\"" + image + "\"}]");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0].rgba.empty());
        EXPECT_EQ(items[0].width, 0u);
        EXPECT_STREQ(items[0].caption, "c");
    }
    // A header naming huge sides is refused before anything is decoded.
    std::vector<uint8_t> png;
    ASSERT_TRUE(serverlist_base64_decode(good.data(), good.size(), &png));
    // The signature takes 8 bytes, the chunk's length and type 4 each, so the width starts at byte
    // 16. Its highest byte turns 4 into 0x7F000004, over two thousand million pixels.
    png[16] = 0x7F; // width, big-endian, in the header chunk
    NewsItem item{};
    EXPECT_FALSE(serverlist_decode_image(png, &item));
    EXPECT_TRUE(item.rgba.empty());
}

// A link is followed as the document gives it or not at all: one holding a control character, which
// could end or bend the address the browser is given, or one longer than an item keeps, is refused
// with a warning and the item keeps no link.
TEST(ServerlistNews, LinksWithControlCharactersOrTooLongAreRefused) {
    // The part before the padding is 20 characters, so this link is 128 long, the most an item
    // keeps. One more character, in the case after next, is refused.
    const std::string longest = "https://example.org/" + std::string(128 - 20, 'p');
    struct Case {
        // The backslashes are doubled so that the document holds a JSON escape, which the reader
        // turns into the real character. The check therefore has to look at the decoded text.
        std::string json; // the link as written in the document
        std::string kept;
    } cases[] = {
        {"https://example.org/news", "https://example.org/news"},
        {longest, longest},
        {longest + "q", ""},
        {"https://example.org/" + std::string(280, 'p'), ""},
        {"https://example.org/\\nX-Injected: 1", ""},
        {"https://example.org/a\\rb", ""},
        {"https://example.org/\\u0000tail", ""},
        {"https://example.org/\\u001b[2J", ""},
        {"https://example.org/\\u007f", ""},
        {"https://example.org/\\u009b2J", ""},
        {"https://example.org/caf\\u00e9", "https://example.org/caf\xc3\xa9"},
        {"vxa://127.0.0.1:32887", "vxa://127.0.0.1:32887"},
    };
    // The controls between U+0080 and U+009F are refused as well, so U+009B goes while U+00E9
    // stays and is kept as its two UTF-8 bytes, c3 a9. A zero character counts as a control too;
    // otherwise the link would silently end there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<NewsItem> items = parse_news("[{\"caption\":\"c\",\"url\":\"" + c.json + "\"}]");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(std::string(items[0].url), c.kept);
    }
    EXPECT_FALSE(serverlist_link_usable("raw \x85 byte", 12));
    // The bytes 80 and 9c would be control codes by their value alone, but here they continue the
    // sequence e2 80 9c, which is the single character U+201C.
    EXPECT_TRUE(serverlist_link_usable("letters \xe2\x80\x9c", 11)) << "continuations of longer sequences stay";
}

// News pictures are decoded under the image loader's limits: data that inflates far beyond the picture's
// rows is stopped where the rows end, not inflated whole.
TEST(ServerlistNews, APictureWhoseDataInflatesBeyondItsRowsIsRefused) {
    // 32 << 20 is 32 MiB of data for a picture whose decoded pixels take 4 * 4 * 4 = 64 bytes.
    const std::string bomb = crafted_png(4, 4, 32u << 20);
    // Confirms that the test picture is small as a file, so a limit on the size of the input would
    // not be what stops it.
    ASSERT_LT(bomb.size(), 64u * 1024);
    NewsItem item{};
    EXPECT_FALSE(serverlist_decode_image(std::vector<uint8_t>(bomb.begin(), bomb.end()), &item));
    EXPECT_TRUE(item.rgba.empty());
    // The same generator without the surplus gives a picture that decodes, so the refusal above is
    // due to the surplus and not to the way the file is built.
    const std::string fine = crafted_png(4, 4);
    EXPECT_TRUE(serverlist_decode_image(std::vector<uint8_t>(fine.begin(), fine.end()), &item));
    EXPECT_EQ(item.width, 4u);
    EXPECT_EQ(item.rgba.size(), 4u * 4u * 4u);
}

TEST(ServerlistNews, OnlyAnArrayIsNews) {
    // Each body is either valid JSON of another type, empty or cut off. ok starts as true so that
    // the reader has to clear it.
    for (const char* body : {"{}", "\"news\"", "", "[{\"caption\":", "1"}) {
        bool ok = true;
        parse_news(body, &ok);
        EXPECT_FALSE(ok) << body;
    }
    // An empty array is valid news with no items, which is different from a refused body.
    bool ok = false;
    EXPECT_TRUE(parse_news("[]", &ok).empty());
    EXPECT_TRUE(ok);
    std::string many = "[";
    for (int i = 0; i < NEWS_MAX_ITEMS + 5; i++)
        many += i ? ",{}" : "{}";
    // As with the server list, five items too many are dropped without failing the document.
    EXPECT_EQ(parse_news(many + "]").size(), size_t(NEWS_MAX_ITEMS));
}

TEST(ServerlistOrder, DefaultAndColumnOrders) {
    std::vector<ServerEntry> e = {
        entry("b", 5, 80),  entry("a", 5, 80),         entry("c", 5, -1), entry("d", 9, 300),
        entry("e", 0, 20),  entry("lan", 0, 3, "LAN"), entry("f", -1, 10),
    };
    // Sorts a copy, so every order starts from the same sequence. The sort is stable, so rows the
    // comparison calls equal stay in the sequence given above, and the expected texts rely on it.
    auto order = [&](int o) {
        std::vector<ServerEntry> sorted = e;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [o](const ServerEntry& a, const ServerEntry& b) { return serverlist_compare(o, a, b) < 0; });
        std::string names;
        for (const ServerEntry& s : sorted)
            names += std::string(s.name) + " ";
        return names;
    };
    // LAN first, then more players, then lower ping (unmeasured first), then the name.
    EXPECT_EQ(order(SERVERLIST_ORDER_DEFAULT), "lan d c a b e f ");
    // The column orders look at their own column only. b, a and c all have 5 players and stay in
    // the order given, not the order of their names, and the LAN row gets no preference over e,
    // which also has 0.
    EXPECT_EQ(order(SERVERLIST_ORDER_PLAYERS), "d b a c e lan f ");
    EXPECT_EQ(order(SERVERLIST_ORDER_NAME), "a b c d e f lan ");
    // The unmeasured ping of -1 sorts as the lowest number and comes first. b and a tie at 80 and
    // keep their order.
    EXPECT_EQ(order(SERVERLIST_ORDER_PING), "c lan f e b a d ");
    // Byte order: capitals before small letters.
    ServerEntry z = entry("z", 0, 0), a = entry("a", 0, 0);
    // 'Z' is 0x5A and 'a' is 0x61, so Zeta sorts before alpha by its bytes, although a dictionary
    // would have it the other way round.
    snprintf(z.map, sizeof z.map, "Zeta");
    snprintf(a.map, sizeof a.map, "alpha");
    EXPECT_LT(serverlist_compare(SERVERLIST_ORDER_MAP, z, a), 0);
    EXPECT_GT(serverlist_compare(SERVERLIST_ORDER_NAME, z, a), 0);
    ServerEntry x = entry("x", 0, 0), y = entry("y", 0, 0);
    snprintf(x.game_mode, sizeof x.game_mode, "tc");
    snprintf(y.game_mode, sizeof y.game_mode, "ctf");
    EXPECT_GT(serverlist_compare(SERVERLIST_ORDER_MODE, x, y), 0);
}

namespace {

std::vector<std::string> opened;
// Stands in for opening a browser. The text is copied into a std::string, so it stays valid after
// the call.
void record_open(const char* url) { opened.push_back(url); }

} // namespace

TEST(ServerlistNewsPage, TheExitHookOpensTheNewsPageInForce) {
    // The settings are global to the process, so they are saved here and put back before the test
    // ends.
    Settings saved = settings;
    config_settings_reset();
    opened.clear();
    serverlist_set_url_opener(record_open);
    // Null drops any page given for this run, so the page from the settings is in force for the
    // first two openings.
    serverlist_set_news_page(nullptr);
    serverlist_show_news();
    Settings page = settings;
    snprintf(page.news_page, sizeof page.news_page, "http://127.0.0.1:9/news");
    config_settings_set(&page);
    serverlist_show_news();
    // The settings still name port 9 at this point. The page given for the run has to win over
    // them.
    serverlist_set_news_page("http://127.0.0.1:10/given");
    serverlist_show_news();
    serverlist_set_news_page("");
    page.news_page[0] = 0;
    config_settings_set(&page);
    serverlist_show_news(); // no page: nothing opens
    // The opener and the settings are restored before the first ASSERT, because a failing ASSERT
    // returns from the test at once and would leave them changed for the tests that follow.
    serverlist_set_url_opener(nullptr);
    config_settings_set(&saved);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "https://tarnwick.net/news");
    EXPECT_EQ(opened[1], "http://127.0.0.1:9/news");
    EXPECT_EQ(opened[2], "http://127.0.0.1:10/given");
}

TEST(ServerlistHosts, GivenAddressesReplaceTheSettingsForThisRun) {
    Settings saved = settings;
    config_settings_reset();
    // The four addresses share one behaviour, so the table holds a setter and getter for each
    // together with its default from the settings.
    struct Case {
        void (*set)(const char*);
        const char* (*get)(void);
        const char* setting;
    } cases[] = {
        {serverlist_set_list_host, serverlist_list_host, "https://list.tarnwick.net"},
        {serverlist_set_services_host, serverlist_services_host, "https://services.tarnwick.net"},
        {serverlist_set_news_page, serverlist_news_page, "https://tarnwick.net/news"},
        {serverlist_set_download_page, serverlist_download_page, "https://tarnwick.net/download"},
    };
    // Each address goes through three states: the one from the settings, the one given for the
    // run, and the one from the settings again after null. The settings themselves are never
    // written by the setters.
    for (const Case& c : cases) {
        EXPECT_STREQ(c.get(), c.setting);
        c.set("http://127.0.0.1:8080");
        EXPECT_STREQ(c.get(), "http://127.0.0.1:8080");
        c.set(nullptr);
        EXPECT_STREQ(c.get(), c.setting);
    }
    config_settings_set(&saved);
}

namespace {

// The documents from the development server, with its game on loopback so that the listed
// identifier is pinged on the game's own port.
class ServerlistThread : public net_test::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        config_settings_reset();
        ping_init();
        // Tests never broadcast; the one about LAN answers points the query at its own server.
        ping_set_lan("", 0);
        // News are fetched once per run, and all these tests share one process. Without this,
        // later tests would find the news already loaded and never ask their own server for them.
        serverlist_forget_news();
    }

    void TearDown() override {
        {
            // The ping thread writes its results into serverlist under this lock. The lock is
            // released before ping_deinit waits for the thread; if it were still held, a callback
            // waiting for it could never finish and neither would the wait.
            std::lock_guard<std::mutex> guard(serverlist_lock);
            ping_stop();
        }
        ping_deinit();
        ping_set_lan(nullptr, 0);
        // The servers of this test go away, so later code must not keep their addresses.
        serverlist_set_list_host(nullptr);
        serverlist_set_services_host(nullptr);
        SessionFixture::TearDown();
    }

    int devservices_requests_of(DevServer* s, const char* path) {
        return devservices_requests(devserver_services(s), path);
    }

    void start_services(DevServerOptions o) {
        // Port 0 lets the system choose a free port, which is why the address is put together only
        // after the server runs. The list, news and version then all come from this one server.
        o.http_port = 0;
        start(o);
        std::string base = "http://127.0.0.1:" + std::to_string(devserver_http_port(server));
        serverlist_set_list_host(base.c_str());
        serverlist_set_services_host(base.c_str());
    }

    int list_size() {
        std::lock_guard<std::mutex> guard(serverlist_lock);
        return int(serverlist.size());
    }

    // Returns a copy made under the lock, since the ping thread may change the list as soon as the
    // lock is released.
    ServerEntry first() {
        std::lock_guard<std::mutex> guard(serverlist_lock);
        return serverlist.empty() ? ServerEntry{} : serverlist[0];
    }

    // Calls serverlist_poll while it waits, as the frame loop would. Answers are taken only in
    // that call, so a plain poll_until would wait for documents that never get installed.
    static bool poll_for(const std::function<bool()>& done, double timeout_s = 10.0) {
        return poll_until(done, timeout_s, [] { serverlist_poll(); });
    }
};

} // namespace

TEST_F(ServerlistThread, ListNewsAndVersionArriveAndTheListedServerIsPinged) {
    DevServerOptions o = options();
    o.ping_delay_ms = 40;
    start_services(o);
    // The answer leaves 40 ms after the request and the thread wakes when it arrives: 40 to 42 ms
    // once rounded up. A busy machine can wake either side late, so the best of a few visits counts;
    // none may read early.
    std::vector<int> pings;
    for (int visit = 0; visit < 5; visit++) {
        // Every visit asks for a new list, whose entry starts without a ping, so the value read
        // below belongs to this visit.
        serverlist_refresh();
        EXPECT_TRUE(serverlist_pending());
        // Three things finish independently: the requests, the reading of the news on its own
        // thread, and the ping. The checks below need all of them.
        ASSERT_TRUE(poll_for([&] { return !serverlist_pending() && news_loaded && first().ping >= 0; }));
        pings.push_back(first().ping);
        if (pings.back() <= 42)
            break;
    }
    EXPECT_GE(*std::min_element(pings.begin(), pings.end()), 40);
    EXPECT_LE(*std::min_element(pings.begin(), pings.end()), 42);
    ServerEntry e = first();
    EXPECT_EQ(list_size(), 1);
    EXPECT_STREQ(e.name, "Tarnwick development server");
    // The identifier in the list is the game's own address, which is what makes the ping reach
    // this server and come back.
    EXPECT_EQ(std::string(e.identifier), address());
    EXPECT_STREQ(e.map, "served");
    EXPECT_STREQ(e.game_mode, "ctf");
    EXPECT_STREQ(e.country, "DE");
    EXPECT_EQ(e.players_max, 32);
    EXPECT_FALSE(version_outdated);
    ASSERT_EQ(news_items.size(), 1u);
    EXPECT_EQ(std::string(news_items[0].url), address());
    EXPECT_EQ(std::string(news_items[0].caption), "Play on Tarnwick development server");
    EXPECT_FLOAT_EQ(news_items[0].tile_size, 2.0f);
    EXPECT_EQ(news_items[0].color, 0x40D0FF);
    ASSERT_EQ(news_items[0].width, 128u);
    ASSERT_EQ(news_items[0].height, 64u);
    // The picture's light frame at its first pixel.
    EXPECT_EQ(news_items[0].rgba[0], 240);
    EXPECT_EQ(news_items[0].rgba[3], 255);
    std::string log = log_text();
    EXPECT_NE(log.find("newest game version: v0.1.4"), std::string::npos);
    EXPECT_NE(log.find("current game version: v0.1.4"), std::string::npos);
}

TEST_F(ServerlistThread, TheNewsAreFetchedOncePerRun) {
    start_services(options());
    serverlist_refresh();
    ASSERT_TRUE(poll_for([] { return news_loaded && !serverlist_pending(); }));
    // The generation must stay the same through the second visit, which shows that no news were
    // installed again, whatever was requested.
    int generation = news_generation;
    serverlist_refresh();
    // Waits for the second version request, the one sign that the second visit has really
    // happened; serverlist_pending alone would not tell the two visits apart.
    ASSERT_TRUE(poll_for([&] {
        return !serverlist_pending() && devservices_requests_of(server, "/tw/version/") == 2 && !version_outdated;
    }));
    // Once more, a while later: the version is asked for on every visit, the news only once.
    poll_for([] { return false; }, 0.2);
    EXPECT_EQ(devservices_requests_of(server, "/tw/news/"), 1);
    EXPECT_EQ(devservices_requests_of(server, "/serverlist.json"), 2);
    EXPECT_EQ(devservices_requests_of(server, "/tw/version/"), 2);
    EXPECT_EQ(news_generation, generation);
}

// The news are read off the frame: the poll that receives them hands them to a thread of its own
// (their pictures take their time to decode) and returns; a later poll takes the news once read.
TEST_F(ServerlistThread, TheNewsAreReadOffTheFrame) {
    // One flat colour compresses to a small file yet decodes to 1024 * 1024 * 4 bytes, 4 MiB per
    // picture. With the full number of items, decoding takes long enough to be caught in progress.
    std::vector<uint8_t> flat(1024u * 1024u * 4u, 200);
    unsigned char* png = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode32(&png, &size, flat.data(), 1024, 1024), 0u);
    const std::string picture = devservices_base64(std::vector<uint8_t>(png, png + size));
    free(png);
    std::string news = "[";
    for (int i = 0; i < NEWS_MAX_ITEMS; i++)
        news += std::string(i ? "," : "") + "{\"caption\":\"n" + std::to_string(i) + "\",\"image\":\"" + picture + "\"}";
    news += "]";
    DevServerOptions o = options();
    o.news_json = news;
    start_services(o);
    serverlist_refresh();
    // Ends on whichever comes first. If the poll that received the news had also decoded them,
    // news_loaded would already be true and the next check would fail.
    ASSERT_TRUE(poll_for([] { return serverlist_news_reading() || news_loaded; }));
    EXPECT_FALSE(news_loaded) << "the poll that received the news did not wait for their pictures";
    ASSERT_TRUE(poll_for([] { return news_loaded; }));
    // Once the news are taken, the reading is over, so the two flags are not both set at the end.
    EXPECT_FALSE(serverlist_news_reading());
    ASSERT_EQ(news_items.size(), size_t(NEWS_MAX_ITEMS));
    for (const NewsItem& item : news_items) {
        ASSERT_EQ(item.width, 1024u);
        EXPECT_EQ(item.rgba[0], 200);
    }
}

TEST_F(ServerlistThread, AnotherVersionShowsTheNotice) {
    // The second version differs from this one only by a trailing newline, which is enough since
    // the text is compared exactly.
    for (const char* version : {"v0.1.5", "v0.1.4\n"}) {
        DevServerOptions o = options();
        o.version = version;
        start_services(o);
        serverlist_refresh();
        // Asking alone must not raise the notice; it takes an answer that differs.
        EXPECT_FALSE(version_outdated);
        ASSERT_TRUE(poll_for([] { return version_outdated; })) << version;
        // A new visit clears it until the version arrives again.
        serverlist_refresh();
        EXPECT_FALSE(version_outdated);
        ASSERT_TRUE(poll_for([] { return version_outdated; })) << version;
        // Stopped and cleared so that the next pass starts its own server with the other version.
        devserver_stop(server);
        server = nullptr;
    }
}

TEST_F(ServerlistThread, AFailingListIsAskedForAgainAfterAPause) {
    // Two kinds of failure: an HTTP error status, and a body that arrives well but holds an object
    // where an array is needed. Both must lead to the same pause.
    for (const char* mode : {"status", "not an array"}) {
        DevServerOptions o = options();
        if (std::string(mode) == "status")
            o.http_status = 503;
        else
            o.serverlist_json = "{\"servers\":[]}";
        start_services(o);
        serverlist_refresh();
        // A failure ends the pending state too, so this wait does not depend on a list arriving.
        ASSERT_TRUE(poll_for([] { return !serverlist_pending(); })) << mode;
        EXPECT_EQ(list_size(), 0) << mode;
        // No request while the pause lasts, then one.
        auto failed = Clock::now();
        // The condition is never true, so this keeps polling until one second before the pause
        // ends. A retry that came too early would be sent during these polls and counted below.
        poll_for([] { return false; }, SERVERLIST_RETRY_SECONDS - 1.0);
        EXPECT_EQ(devservices_requests_of(server, "/serverlist.json"), 1) << mode;
        ASSERT_TRUE(poll_for([&] { return devservices_requests_of(server, "/serverlist.json") == 2; })) << mode;
        // The clock starts when the test notices the failure, slightly after the pause itself has
        // begun, so the measured time may fall a little short.
        EXPECT_GE(seconds_since(failed), SERVERLIST_RETRY_SECONDS - 0.1) << mode;
        EXPECT_LT(seconds_since(failed), SERVERLIST_RETRY_SECONDS + 2.0) << mode;
        devserver_stop(server);
        server = nullptr;
    }
    // Only the second mode logs this, as in the first the status is refused before any body is
    // read as a list.
    EXPECT_NE(log_text().find("The server list is not a JSON array"), std::string::npos);
}

TEST_F(ServerlistThread, ListedIdentifiersThatAreNoAddressAreNotPinged) {
    DevServerOptions o = options();
    o.port = 0;
    // The game port is known only once the server runs; the list names it through a second start.
    start(o);
    // The first server runs only to obtain a free port. The second is started on the same port, so
    // the list can name it before the server exists.
    int port = devserver_port(server);
    devserver_stop(server);
    server = nullptr;
    o.port = port;
    o.serverlist_json = "[{\"name\":\"pinged\",\"identifier\":\"vxa://127.0.0.1:" + std::to_string(port) +
                        "\",\"players_current\":3},"
                        "{\"name\":\"no scheme\",\"identifier\":\"127.0.0.1:" + std::to_string(port) +
                        "\",\"players_current\":2},"
                        "{\"name\":\"negative\",\"identifier\":\"\",\"players_current\":-5}]";
    start_services(o);
    serverlist_refresh();
    // Also waits for the ping thread to end. Until then a ping of -1 could just mean that the
    // answer is still on its way.
    ASSERT_TRUE(poll_for([&] { return list_size() == 3 && first().ping >= 0 && !ping_running(); }));
    std::lock_guard<std::mutex> guard(serverlist_lock);
    EXPECT_STREQ(serverlist[0].name, "pinged");
    EXPECT_GE(serverlist[0].ping, 0);
    EXPECT_STREQ(serverlist[1].name, "no scheme");
    EXPECT_EQ(serverlist[1].ping, -1);
    EXPECT_EQ(serverlist[2].ping, -1);
    // Unknown counts do not take players away from the total.
    EXPECT_EQ(serverlist_players, 5);
}

TEST_F(ServerlistThread, ALanAnswerAfterAColumnSortBringsTheDefaultOrderBack) {
    DevServerOptions o = options();
    // The LAN answer is held back for 300 ms, which leaves time to install the list, sort it by a
    // column and check both before the LAN row comes in.
    o.ping_delay_ms = 300;
    o.serverlist_json = R"([{"name":"a","players_current":1},{"name":"b","players_current":9}])";
    start_services(o);
    // The LAN query reaches the game port, which answers like a server on the local network.
    ping_set_lan("127.0.0.1", devserver_port(server));
    serverlist_refresh();
    ASSERT_TRUE(poll_for([&] { return list_size() == 2; }));
    EXPECT_STREQ(first().name, "b");
    // Sorts the rows in place at once. The order lasts until the next row is added, which is what
    // the rest of the test shows.
    serverlist_sort(SERVERLIST_ORDER_NAME);
    EXPECT_STREQ(first().name, "a");
    // The LAN answer's address, which ENet gives as a number, as a dotted quad.
    std::string lan = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
    auto has_lan = [&] {
        std::lock_guard<std::mutex> guard(serverlist_lock);
        for (const ServerEntry& e : serverlist)
            if (lan == e.identifier && strcmp(e.country, "LAN") == 0)
                return true;
        return false;
    };
    // The lock is taken inside has_lan and released after each try. Holding it across the wait
    // would keep the ping thread from ever adding the row.
    ASSERT_TRUE(poll_for(has_lan));
    std::lock_guard<std::mutex> guard(serverlist_lock);
    // At least three and not exactly three, because other servers on loopback may answer the LAN
    // query as well. For the same reason the public rows are looked up from the end below.
    ASSERT_GE(serverlist.size(), 3u);
    EXPECT_STREQ(serverlist[0].country, "LAN");
    for (const ServerEntry& e : serverlist) {
        if (lan != e.identifier || strcmp(e.country, "LAN") != 0)
            continue;
        EXPECT_STREQ(e.name, "Tarnwick development server");
        EXPECT_STREQ(e.map, "served");
        // No answer can take less than the server's delay of 300 ms; the upper bound only rules
        // out nonsense.
        EXPECT_GE(e.ping, 300);
        EXPECT_LT(e.ping, 2000);
    }
    // The public rows follow in the default order again; LAN rows do not count as players.
    EXPECT_STREQ(serverlist[serverlist.size() - 2].name, "b");
    EXPECT_STREQ(serverlist[serverlist.size() - 1].name, "a");
    // Only the public rows are added up, 9 + 1.
    EXPECT_EQ(serverlist_players, 10);
}

TEST_F(ServerlistThread, NewListsWhileLanRowsArriveKeepOneRowPerServer) {
    // Every installed list starts a LAN query that the game port answers at once, so the ping
    // thread appends its row while the main thread replaces the list: both under serverlist_lock.
    start_services(options());
    ping_set_lan("127.0.0.1", devserver_port(server));
    std::string lan = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
    for (int visit = 0; visit < 30; visit++) {
        serverlist_refresh();
        // Waits for the documents but not for the ping thread, so the next visit replaces the list
        // while LAN answers to this one may still be coming in.
        ASSERT_TRUE(poll_for([] { return !serverlist_pending(); })) << visit;
        for (int frame = 0; frame < 3; frame++) {
            std::lock_guard<std::mutex> guard(serverlist_lock);
            // Walks the whole list under the lock. A row caught half written could have a name
            // without its terminator, which would make strlen reach the size of the field.
            for (const ServerEntry& e : serverlist)
                ASSERT_LT(strlen(e.name), sizeof e.name);
        }
    }
    // The LAN row of the last list may still be missing when the loop ends; after the thread has
    // stopped the list no longer changes.
    ASSERT_TRUE(poll_for([] { return !ping_running(); }));
    std::lock_guard<std::mutex> guard(serverlist_lock);
    int lan_rows = 0, public_rows = 0;
    for (const ServerEntry& e : serverlist) {
        // The list and the LAN answer name the same server, now the same way; the country tells them.
        const bool found_on_lan = strcmp(e.country, "LAN") == 0;
        // The conditions are added as 0 or 1. Rows from other servers on loopback match neither
        // and are left out of both counts.
        lan_rows += found_on_lan && lan == e.identifier;
        public_rows += !found_on_lan && address() == e.identifier;
    }
    // Thirty lists each brought a LAN query, yet one row is left: a new list drops the LAN rows of
    // the old one, and they do not pile up.
    EXPECT_EQ(lan_rows, 1);
    EXPECT_EQ(public_rows, 1);
    EXPECT_STREQ(serverlist[0].country, "LAN");
}

TEST_F(ServerlistThread, ListsReplacedWhilePingsComeBack) {
    // Answers arrive a millisecond after each request while new lists keep replacing the old one:
    // the ping thread writes pings and LAN rows under serverlist_lock as the list is swapped.
    DevServerOptions o = options();
    o.ping_delay_ms = 1;
    start_services(o);
    ping_set_lan("127.0.0.1", devserver_port(server));
    // Twenty rows with different names but the same address, so every installed list sends many
    // pings that come back at nearly the same time.
    std::string list = "[";
    for (int i = 0; i < 20; i++)
        list += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"identifier\":\"" + address() +
                "\",\"players_current\":" + std::to_string(i) + "}";
    list += "]";
    for (int round = 0; round < 200; round++) {
        // Installs the body directly, without any request, which allows 200 replacements in a
        // short time.
        ASSERT_TRUE(serverlist_take(list.data(), list.size()));
        // The pause runs from 0 to 9 * 200 = 1800 microseconds. With answers due after 1 ms, some
        // lists are replaced before their pings return, some at about that moment and some after.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 10)));
    }
    // Here poll_until needs no serverlist_poll, since no documents were requested and the ping
    // thread writes its results itself.
    ASSERT_TRUE(poll_until([] { return !ping_running(); }, 10.0));
    std::lock_guard<std::mutex> guard(serverlist_lock);
    // Tests running beside this one have servers on loopback too, and one of them may sit on a port
    // the LAN query reaches: only this server's rows count.
    const std::string lan = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
    size_t listed = 0, lan_rows = 0;
    for (const ServerEntry& e : serverlist) {
        const bool found_on_lan = strcmp(e.country, "LAN") == 0;
        // Every row that is not from the LAN came from the last list, so exactly its twenty must
        // be there: none lost in a swap and none left over from an earlier list.
        listed += !found_on_lan;
        lan_rows += found_on_lan && lan == e.identifier;
    }
    EXPECT_EQ(listed, 20u);
    EXPECT_LE(lan_rows, 1u); // at most one LAN row
    // 0 + 1 + ... + 19 = 190, the last list's players alone. A total that grew with each
    // replacement or counted LAN rows would differ.
    EXPECT_EQ(serverlist_players, 190);
}
