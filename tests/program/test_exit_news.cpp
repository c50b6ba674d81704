// The exit hook opens the news page when show_news is set, and only after a window was shown. The
// page opener is the desktop's "xdg-open"; here a stand-in of that name, first on the PATH, records
// the address instead.
#include "support/test_window_x11.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr double START_TIMEOUT = 30.0;
constexpr double RUN_TIMEOUT = 50.0;

std::string program_path() { return std::string(TW_GAME_DIR) + "/tarnwick"; }

struct ProgramRun {
    std::string opened; // what the stand-in was given; "" when it was never called
    std::string output;
    int status = -2;
};

// How a run goes: the stand-in opener on the PATH or no opener at all; a window to close, or an answer
// on the command line (no window: the test takes no turn at the X input, and waits only until the
// program has ended).
enum class Opener { STAND_IN, NONE };
enum class Ends { WINDOW_CLOSED, BY_ITSELF };

// Runs the program with the config (nullptr: none, a first start) and args.
ProgramRun run(const char* config, const std::vector<std::string>& args = {}, Opener opener_kind = Opener::STAND_IN,
               Ends ends = Ends::WINDOW_CLOSED) {
    const bool without_opener = opener_kind == Opener::NONE;
    ProgramRun result;
    twx::ScratchDir dir;
    EXPECT_FALSE(dir.path.empty());
    if (config)
        dir.write("config.ini", config);
    std::filesystem::create_directory(dir.path / "bin");
    std::string opened = (dir.path / "opened.txt").string();
    if (!without_opener) {
        const std::string part = opened + ".part";
        dir.write("bin/xdg-open",
                  "#!/bin/sh\nprintf '%s' \"$1\" > '" + part + "' && mv '" + part + "' '" + opened + "'\n");
        chmod((dir.path / "bin/xdg-open").c_str(), 0755);
    }
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // Without the opener the PATH holds nothing else either: no xdg-open of the machine's can answer.
    setenv("PATH", without_opener ? (dir.path / "bin").c_str() : ((dir.path / "bin").string() + ":" + old_path).c_str(),
           1);
    std::optional<twx::XInputLock> lock;
    if (ends == Ends::WINDOW_CLOSED)
        lock.emplace();
    // The news page comes from the settings here (a loopback address); every other address is none.
    std::vector<std::string> all = {"--serverlist-host", "", "--services-host", "", "--download-page", "",
                                    "--lan-broadcast", ""};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = twx::spawn_in(dir.path, program_path(), all, {}, false);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    if (unsigned long window = ends == Ends::WINDOW_CLOSED ? twx::wait_for_window(pid, START_TIMEOUT) : 0) {
        EXPECT_TRUE(twx::request_close(window));
    }
    result.status = twx::wait_exit(pid, RUN_TIMEOUT);
    // The opener runs detached from the program; give it a moment to write.
    auto start = std::chrono::steady_clock::now();
    while (twx::seconds_since(start) < 2.0 && !std::filesystem::exists(opened))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    result.opened = dir.read("opened.txt");
    result.output = dir.read("output.txt");
    return result;
}

} // namespace

TEST(ExitHookX11, OpensTheNewsPageOfTheSettings) {
    ProgramRun r = run("[client]\nvsync = 0\nshow_news = 1\nnews_page = http://127.0.0.1:9/tarnwick-news\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.opened, "http://127.0.0.1:9/tarnwick-news");
}

TEST(ExitHookX11, OpensNothingWithoutShowNewsOrWithoutAPage) {
    EXPECT_EQ(run("[client]\nvsync = 0\nshow_news = 0\nnews_page = http://127.0.0.1:9/n\n").opened, "");
    EXPECT_EQ(run("[client]\nvsync = 0\nshow_news = 1\nnews_page =\n").opened, "");
    // A settings file without the line, and a first start: show_news is off unless asked for.
    EXPECT_EQ(run("[client]\nvsync = 0\nnews_page = http://127.0.0.1:9/n\n").opened, "");
    ProgramRun first = run(nullptr, {"--news-page", "http://127.0.0.1:9/n"});
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.opened, "");
}

// Answers on the command line show no window, so they open no page either, whatever the settings say.
TEST(ExitHookX11, CommandLineAnswersOpenNothing) {
    const char* config = "[client]\nshow_news = 1\nnews_page = http://127.0.0.1:9/n\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--version"}, {"--no-such-option"}, {"not-an-address"}}) {
        SCOPED_TRACE(args[0]);
        ProgramRun r = run(config, args, Opener::STAND_IN, Ends::BY_ITSELF);
        EXPECT_EQ(r.status, args[0].rfind("--no", 0) == 0 || args[0][0] != '-' ? 2 : 0) << r.output;
        EXPECT_EQ(r.opened, "");
    }
}

// Without xdg-open the page is not opened: one line says so, and the program ends as always.
TEST(ExitHookX11, WithoutAnOpenerOneLineSaysSo) {
    ProgramRun r = run("[client]\nvsync = 0\nshow_news = 1\nnews_page = http://127.0.0.1:9/n\n", {}, Opener::NONE);
    EXPECT_EQ(r.status, 0) << r.output;
    size_t lines = 0;
    for (size_t at = r.output.find("xdg-open"); at != std::string::npos; at = r.output.find("xdg-open", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << r.output;
    EXPECT_NE(r.output.find("Could not open 'http://127.0.0.1:9/n': xdg-open is not installed (it comes with the "
                            "package xdg-utils)"),
              std::string::npos)
        << r.output;
}
