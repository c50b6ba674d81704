// The exit hook opens the news page when show_news is set. The page opener is the desktop's
// "xdg-open"; here a stand-in of that name, first on the PATH, records the address instead.
#include "support/test_window_x11.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

constexpr double RUN_TIMEOUT = 50.0;

std::string program_path() { return std::string(TW_GAME_DIR) + "/tarnwick"; }

// Runs "tarnwick --help" (which exits through the exit hook) with the stand-in opener; what it
// recorded, or "" when it was never called.
std::string run_and_read_opened(const std::string& config) {
    twx::ScratchDir dir;
    EXPECT_FALSE(dir.path.empty());
    dir.link_game_data(TW_GAME_DIR);
    dir.write("config.ini", config);
    std::filesystem::create_directory(dir.path / "bin");
    std::string opened = (dir.path / "opened.txt").string();
    dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" +
                                  opened + "'\n");
    chmod((dir.path / "bin/xdg-open").c_str(), 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((dir.path / "bin").string() + ":" + old_path).c_str(), 1);
    twx::XInputLock lock;
    // The news page comes from the settings here (a loopback address); every other address is none.
    pid_t pid = twx::spawn_in(dir.path, program_path(),
                              {"--serverlist-host", "", "--services-host", "", "--download-page", "", "--lan-broadcast", "",
                               "--help"},
                              {}, false);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    EXPECT_EQ(twx::wait_exit(pid, RUN_TIMEOUT), 0) << dir.read("output.txt");
    // The opener runs detached from the program; give it a moment to write.
    auto start = std::chrono::steady_clock::now();
    while (twx::seconds_since(start) < 5.0 && !std::filesystem::exists(opened))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return dir.read("opened.txt");
}

} // namespace

TEST(ExitHookX11, OpensTheNewsPageOfTheSettings) {
    EXPECT_EQ(run_and_read_opened("[client]\nvsync = 0\nshow_news = 1\nnews_page = http://127.0.0.1:9/tarnwick-news\n"),
              "http://127.0.0.1:9/tarnwick-news");
}

TEST(ExitHookX11, OpensNothingWithoutShowNewsOrWithoutAPage) {
    EXPECT_EQ(run_and_read_opened("[client]\nvsync = 0\nshow_news = 0\nnews_page = http://127.0.0.1:9/n\n"), "");
    EXPECT_EQ(run_and_read_opened("[client]\nvsync = 0\nshow_news = 1\nnews_page =\n"), "");
}
