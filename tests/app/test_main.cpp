// The command line as the entry point reads it, and the usage text of "--help".
#include "app/main.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds argc and argv as main() would get them. The strings are static, so pointers into argv
// that the command holds stay good after the return, but only until the next call: check one
// command before parsing another.
MainCommand parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::vector<std::string> kept;
    kept = std::move(args);
    // The pointers are taken after the move, once the strings have their final place; a short
    // string keeps its characters inside the object, so moving it later would leave argv dangling.
    for (std::string& a : kept)
        argv.push_back(a.data());
    // The C standard promises that argv[argc] is null, and a parser may rely on it when it looks
    // for a value after the last argument. The count passed below leaves this entry out.
    argv.push_back(nullptr);
    return main_parse_command_line(static_cast<int>(kept.size()), argv.data());
}

// The first argument picks the command, but help, version and unknown options count wherever they
// stand. Of several such answers the first wins: "--map a.vxl --version --help" gives the version.
// The argument after --map or --demo is optional here, so a lone "--map" is still MAIN_MAP, with a
// null argument.
TEST(MainCommandLine, FirstArgumentDecides) {
    struct Case {
        std::vector<std::string> args;
        int kind;
        const char* argument;
    } cases[] = {
        {{"tarnwick"}, MAIN_BROWSER, nullptr},
        {{"tarnwick", "--help"}, MAIN_HELP, nullptr},
        {{"tarnwick", "--help", "-vxa://1.2.3.4:5"}, MAIN_HELP, nullptr},
        {{"tarnwick", "--map", "maps/a.vxl"}, MAIN_MAP, "maps/a.vxl"},
        {{"tarnwick", "--map"}, MAIN_MAP, nullptr},
        {{"tarnwick", "--demo", "demos/a.demo"}, MAIN_DEMO, "demos/a.demo"},
        {{"tarnwick", "--demo"}, MAIN_DEMO, nullptr},
        // An address, with the dash of the documented form or without it; arguments after it are left.
        {{"tarnwick", "-vxa://127.0.0.1:32887"}, MAIN_CONNECT, "vxa://127.0.0.1:32887"},
        {{"tarnwick", "vxa://host", "ignored"}, MAIN_CONNECT, "vxa://host"},
        // Anything else that stands first is no address.
        {{"tarnwick", "xvxa://host", "ignored"}, MAIN_ERROR, "xvxa://host"},
        {{"tarnwick", ""}, MAIN_ERROR, ""},
        {{"tarnwick", "-"}, MAIN_ERROR, "-"},
        // The usual answers of Linux programs, wherever they stand.
        {{"tarnwick", "-h"}, MAIN_HELP, nullptr},
        {{"tarnwick", "--version"}, MAIN_VERSION, nullptr},
        {{"tarnwick", "-vxa://1.2.3.4:5", "--help"}, MAIN_HELP, nullptr},
        {{"tarnwick", "--map", "a.vxl", "--version", "--help"}, MAIN_VERSION, nullptr},
        // An option the program does not know is an error, not an address.
        {{"tarnwick", "--Help"}, MAIN_ERROR, "--Help"},
        {{"tarnwick", "-v"}, MAIN_ERROR, "-v"},
        {{"tarnwick", "-vxa://1.2.3.4:5", "--full-screen"}, MAIN_ERROR, "--full-screen"},
    };
    for (const Case& c : cases) {
        // The first row has the program's name alone, so there is no args[1] to show for it.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
        MainCommand command = parse(c.args);
        EXPECT_EQ(command.kind, c.kind);
        if (c.argument)
            EXPECT_STREQ(command.argument, c.argument);
        else
            EXPECT_EQ(command.argument, nullptr);
    }
}

// The service options stand anywhere, each with its value, and never count as the first argument.
TEST(MainCommandLine, ServiceAddressesForThisRun) {
    // The values in services go by position: list host, services host, news page, download page,
    // LAN broadcast, LAN port. Null, or 0 for the port, means the option was not given; "" means
    // it was given empty. The highest first port is 65526, because ten ports from there end at
    // 65535, the last one there is.
    struct Case {
        std::vector<std::string> args;
        int kind;
        const char* argument;
        MainServices services;
    } cases[] = {
        {{"tarnwick", "--serverlist-host", "http://127.0.0.1:8080"}, MAIN_BROWSER, nullptr,
         {"http://127.0.0.1:8080", nullptr, nullptr, nullptr, nullptr, 0}},
        {{"tarnwick", "--services-host", "http://127.0.0.1:1", "--lan-broadcast", "127.0.0.1", "--lan-port", "32887",
          "-vxa://127.0.0.1:32887"},
         MAIN_CONNECT, "vxa://127.0.0.1:32887", {nullptr, "http://127.0.0.1:1", nullptr, nullptr, "127.0.0.1", 32887}},
        {{"tarnwick", "-vxa://1.2.3.4:5", "--news-page", "", "--download-page", "http://127.0.0.1:9/d"}, MAIN_CONNECT,
         "vxa://1.2.3.4:5", {nullptr, nullptr, "", "http://127.0.0.1:9/d", nullptr, 0}},
        {{"tarnwick", "--lan-broadcast", "", "--map", "a.vxl", "--lan-port", "1"}, MAIN_MAP, "a.vxl",
         {nullptr, nullptr, nullptr, nullptr, "", 1}},
        {{"tarnwick", "--lan-port", "65526", "--help"}, MAIN_HELP, nullptr, {nullptr, nullptr, nullptr, nullptr, nullptr, 65526}},
        // An option's value is never an address, even when it looks like one.
        {{"tarnwick", "--serverlist-host", "-vxa://1.2.3.4:5"}, MAIN_BROWSER, nullptr,
         {"-vxa://1.2.3.4:5", nullptr, nullptr, nullptr, nullptr, 0}},
        // Without its value, or with a port the ten LAN ports cannot start at, an option is an error.
        {{"tarnwick", "--serverlist-host"}, MAIN_ERROR, "--serverlist-host", {}},
        {{"tarnwick", "-vxa://1.2.3.4:5", "--lan-broadcast"}, MAIN_ERROR, "--lan-broadcast", {}},
        {{"tarnwick", "--lan-port", "65527"}, MAIN_ERROR, "--lan-port", {}},
        {{"tarnwick", "--lan-port", "0"}, MAIN_ERROR, "--lan-port", {}},
        {{"tarnwick", "--lan-port", "80a"}, MAIN_ERROR, "--lan-port", {}},
        {{"tarnwick", "--lan-port", ""}, MAIN_ERROR, "--lan-port", {}},
        {{"tarnwick", "--home"}, MAIN_ERROR, "--home", {}},
        {{"tarnwick", "--home", ""}, MAIN_ERROR, "--home", {}},
    };
    // Keeps null and "" apart: two nulls match and two equal texts match, but null against "" does
    // not. That is how "--lan-broadcast" with an empty value is told from a missing one.
    auto same = [](const char* a, const char* b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); };
    for (const Case& c : cases) {
        // Several rows share their first argument, so the trace shows the whole command line. The
        // brackets make an empty argument visible, as [].
        std::string joined;
        for (const std::string& a : c.args)
            joined += " [" + a + "]";
        SCOPED_TRACE(joined);
        MainCommand command = parse(c.args);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_TRUE(same(command.argument, c.argument)) << (command.argument ? command.argument : "(null)");
        // For an error only the kind and the offending option are checked; the empty services in
        // those rows are placeholders, not expectations.
        if (c.kind == MAIN_ERROR)
            continue;
        EXPECT_TRUE(same(command.services.serverlist_host, c.services.serverlist_host));
        EXPECT_TRUE(same(command.services.services_host, c.services.services_host));
        EXPECT_TRUE(same(command.services.news_page, c.services.news_page));
        EXPECT_TRUE(same(command.services.download_page, c.services.download_page));
        EXPECT_TRUE(same(command.services.lan_broadcast, c.services.lan_broadcast));
        EXPECT_EQ(command.services.lan_port, c.services.lan_port);
    }
}

// --record stands anywhere, like the service options, and never counts as the first argument.
TEST(MainCommandLine, RecordStandsAnywhere) {
    // The flag is 1 or 0, not a count: giving --record twice still yields 1. It is also set beside
    // --help, where the kind is decided by the other option.
    struct Case {
        std::vector<std::string> args;
        int kind;
        const char* argument;
        int record;
    } cases[] = {
        {{"tarnwick", "--record"}, MAIN_BROWSER, nullptr, 1},
        {{"tarnwick", "--record", "-vxa://127.0.0.1:32887"}, MAIN_CONNECT, "vxa://127.0.0.1:32887", 1},
        {{"tarnwick", "--record", "--map", "m.vxl"}, MAIN_MAP, "m.vxl", 1},
        {{"tarnwick", "--record", "--demo", "d.demo"}, MAIN_DEMO, "d.demo", 1},
        {{"tarnwick", "--record", "--help"}, MAIN_HELP, nullptr, 1},
        {{"tarnwick", "-vxa://127.0.0.1:32887"}, MAIN_CONNECT, "vxa://127.0.0.1:32887", 0},
        {{"tarnwick", "-vxa://1.2.3.4", "--record"}, MAIN_CONNECT, "vxa://1.2.3.4", 1},
        {{"tarnwick", "--demo", "d.demo", "--record"}, MAIN_DEMO, "d.demo", 1},
        {{"tarnwick", "--record", "--record"}, MAIN_BROWSER, nullptr, 1},
        {{"tarnwick", "--serverlist-host", "http://127.0.0.1:1", "--record", "--help"}, MAIN_HELP, nullptr, 1},
        // The file after --demo is taken as it is, even when it looks like an option.
        {{"tarnwick", "--demo", "--record"}, MAIN_DEMO, "--record", 0},
        {{"tarnwick", "--demo"}, MAIN_DEMO, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The last argument alone names the row in a failure message, so rows that end alike, such
        // as the two ending in "--help", are told apart only by the values reported.
        SCOPED_TRACE(c.args.back());
        MainCommand command = parse(c.args);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.record, c.record);
        if (c.argument) {
            EXPECT_STREQ(command.argument, c.argument);
        } else {
            EXPECT_EQ(command.argument, nullptr);
        }
    }
}

// --home stands anywhere, like the service options, and keeps its folder as given.
TEST(MainCommandLine, HomeStandsAnywhere) {
    // The last --home wins: "--home a --home b" keeps "b". A relative folder comes back
    // unresolved, and a value such as "--help" is used up by --home before it could ask for the
    // help text.
    struct Case {
        std::vector<std::string> args;
        int kind;
        const char* home;
    } cases[] = {
        {{"tarnwick"}, MAIN_BROWSER, nullptr},
        {{"tarnwick", "--home", "/tmp/h"}, MAIN_BROWSER, "/tmp/h"},
        {{"tarnwick", "-vxa://1.2.3.4:5", "--home", "rel/dir"}, MAIN_CONNECT, "rel/dir"},
        {{"tarnwick", "--home", "a", "--home", "b", "--map", "m.vxl"}, MAIN_MAP, "b"},
        // A folder that looks like an option is still the folder.
        {{"tarnwick", "--home", "--help"}, MAIN_BROWSER, "--help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        MainCommand command = parse(c.args);
        EXPECT_EQ(command.kind, c.kind);
        // Null is the mark of "not given". It cannot be confused with an empty folder, since an
        // empty value for --home is an error.
        if (c.home)
            EXPECT_STREQ(command.home, c.home);
        else
            EXPECT_EQ(command.home, nullptr);
    }
}

// A wrong command line gets one line that says what is wrong, then the usage text.
TEST(MainCommandLine, ErrorsSayWhatIsWrong) {
    // The error code picks the wording, and the line quotes the option or the address from the
    // command. The texts are compared in full, so a change of wording has to be made here too.
    struct Case {
        std::vector<std::string> args;
        int error;
        const char* line;
    } cases[] = {
        {{"tarnwick", "--bogus"}, MAIN_ERROR_UNKNOWN, "tarnwick: unknown option '--bogus'"},
        {{"tarnwick", "--news-page"}, MAIN_ERROR_VALUE, "tarnwick: --news-page needs a value"},
        {{"tarnwick", "--home", ""}, MAIN_ERROR_VALUE, "tarnwick: --home needs a value"},
        {{"tarnwick", "--lan-port", "99999"}, MAIN_ERROR_PORT, "tarnwick: --lan-port needs a port from 1 to 65526"},
        {{"tarnwick", "127.0.0.1"}, MAIN_ERROR_ADDRESS,
         "tarnwick: not a server address: '127.0.0.1' (one looks like -vxa://127.0.0.1:32887)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MainCommand command = parse(c.args);
        // An ASSERT, because the error code and the printed line mean something only for a command
        // of this kind.
        ASSERT_EQ(command.kind, MAIN_ERROR);
        EXPECT_EQ(command.error, c.error);
        // A real stream, since main_print_error writes to a FILE; the temporary file disappears
        // when it is closed.
        FILE* out = tmpfile();
        ASSERT_NE(out, nullptr);
        main_print_error(command, out);
        // Needed between writing and reading on one stream: it flushes what was written and puts
        // the position back at the start.
        rewind(out);
        std::string text;
        // Kept as an int so that EOF stays distinct from every character value.
        for (int ch; (ch = fgetc(out)) != EOF;)
            text += static_cast<char>(ch);
        fclose(out);
        EXPECT_EQ(text.substr(0, text.find('\n')), c.line);
        // Looks at the seven characters after the first line break. Without a line break, find
        // gives npos, npos + 1 wraps to 0, and the check reads the start of the error line and
        // fails instead of throwing.
        EXPECT_EQ(text.substr(text.find('\n') + 1, 7), "Usage: ");
    }
}

// Pins the text line by line, order and column spacing included, so a new or changed option has to
// be entered here as well.
TEST(MainCommandLine, UsageListsEveryOptionUnderTheProgramsName) {
    const std::vector<std::string> expected = {
        "Usage: tarnwick                     [server browser]",
        "       tarnwick -vxa://<ip>:<port>  [custom address]",
        "       tarnwick --map <file.vxl>    [a map file, without a server]",
        "       tarnwick --demo <file.demo>  [watch a recorded game]",
        "       tarnwick --record            [record every game into demos/]",
        "       tarnwick --home <folder>     [every user file in this folder]",
        "       tarnwick --help, -h          [this text]",
        "       tarnwick --version           [the version]",
        "Service addresses for this run (settings of config.ini otherwise):",
        "       --serverlist-host <url>      [serves /serverlist.json]",
        "       --services-host <url>        [serves /tw/version/ and /tw/news/]",
        "       --news-page <url>            [opened at exit while show_news is set]",
        "       --download-page <url>        [where the update notice leads]",
        "       --lan-broadcast <ip>         [where the LAN query goes; \"\" for none]",
        "       --lan-port <port>            [the first of the LAN query's ten ports]",
        "Settings in ~/.config/tarnwick/, maps in ~/.cache/tarnwick/, logs, screenshots and demos in",
        "~/.local/share/tarnwick/ (or where XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME say);",
        "--home or TARNWICK_HOME puts them all in one folder.",
    };
    std::vector<std::string> lines;
    // A null line marks the end of the text and stops the loop, so the number of lines is not
    // needed here.
    for (int i = 0; const char* line = main_usage_line(i); i++)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
    // An index below the first line gets the same null as one past the end.
    EXPECT_EQ(main_usage_line(-1), nullptr);
}

} // namespace

#include "base/config.h"
#include "net/serverlist.h"

// Given addresses replace the settings for this run; the others stay with the settings.
TEST(MainCommandLine, GivenServicesReachTheirModules) {
    // Starts from the default settings, so that the comparisons below do not depend on what an
    // earlier test left in them.
    config_settings_reset();
    // Same field order as in the table above: a list host is given, the news page is given as
    // empty, and the rest is null or 0, which leaves the setting in force.
    MainServices given{"http://127.0.0.1:8080", nullptr, "", nullptr, nullptr, 0};
    main_apply_services(given);
    EXPECT_STREQ(serverlist_list_host(), "http://127.0.0.1:8080");
    // Compared with the setting itself rather than a literal, so the test still holds when a
    // default address changes.
    EXPECT_STREQ(serverlist_services_host(), settings.services_host);
    EXPECT_STREQ(serverlist_download_page(), settings.download_page);
    // An empty page given here means none, whatever the setting: nothing opens at exit.
    EXPECT_STREQ(serverlist_news_page(), "");
    // The module keeps the given host beyond this test, so it is taken back here for the tests
    // that follow in the same process.
    serverlist_set_list_host(nullptr);
}
