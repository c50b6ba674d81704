// The command line as the entry point reads it, and the usage text of "--help".
#include "app/main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

MainCommand parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::vector<std::string> kept;
    kept = std::move(args);
    for (std::string& a : kept)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return main_parse_command_line(static_cast<int>(kept.size()), argv.data());
}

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
        // Any other first argument loses its first character, whatever it is, and is an address.
        {{"tarnwick", "-vxa://127.0.0.1:32887"}, MAIN_CONNECT, "vxa://127.0.0.1:32887"},
        {{"tarnwick", "xvxa://host", "ignored"}, MAIN_CONNECT, "vxa://host"},
        {{"tarnwick", "--Help"}, MAIN_CONNECT, "-Help"},
        {{"tarnwick", ""}, MAIN_CONNECT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
        MainCommand command = parse(c.args);
        EXPECT_EQ(command.kind, c.kind);
        if (c.argument)
            EXPECT_STREQ(command.argument, c.argument);
        else
            EXPECT_EQ(command.argument, nullptr);
    }
}

TEST(MainCommandLine, RecordComesFirstAndKeepsTheRest) {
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
        // Only first: later it is just an address that lost its first character.
        {{"tarnwick", "-vxa://1.2.3.4", "--record"}, MAIN_CONNECT, "vxa://1.2.3.4", 0},
        {{"tarnwick", "--record", "--record"}, MAIN_CONNECT, "-record", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        MainCommand command = parse(c.args);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.record, c.record);
        if (c.argument)
            EXPECT_STREQ(command.argument, c.argument);
        else
            EXPECT_EQ(command.argument, nullptr);
    }
}

TEST(MainCommandLine, UsageListsEveryOptionUnderTheProgramsName) {
    const std::vector<std::string> expected = {
        "Usage: tarnwick                     [server browser]",
        "       tarnwick -vxa://<ip>:<port>  [custom address]",
        "       tarnwick --map <file.vxl>    [a map file, without a server]",
        "       tarnwick --demo <file.demo>  [watch a recorded game]",
        "       tarnwick --record ...        [record every game into demos/]",
        "       tarnwick --help              [this text]",
    };
    std::vector<std::string> lines;
    for (int i = 0; const char* line = main_usage_line(i); i++)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(main_usage_line(-1), nullptr);
}

} // namespace
