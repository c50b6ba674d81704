// The real program started among hostile local files: a settings file that is a FIFO, a map that is a
// device, leftovers of a killed run, folders it cannot make, a broken font, a huge image. Each run must
// come up (or refuse with a clear line), never hang, crash or fill the memory.
#include "support/kv6_craft.h"
#include "support/test_png_craft.h"
#include "support/test_ttf.h"
#include "support/test_window_x11.h"

#include <sys/stat.h>

#include <ctime>
#include <set>

namespace {

constexpr double START_TIMEOUT = 30.0; // software GL under sanitizers is slow to come up
constexpr double EXIT_TIMEOUT = 20.0;

std::string program_path() { return std::string(TW_GAME_DIR) + "/tarnwick"; }

// A settings file that never opens a browser, in the folder of the user files.
void prepare(const twx::ScratchDir& dir) {
    ASSERT_FALSE(dir.path.empty());
    dir.write("config.ini", std::string("[client]\nshow_news = 0\nvsync = 0\n") + twx::LOOPBACK_SERVICES);
}

struct ProgramRun {
    bool window = false;
    int status = -2;
    std::string output;
};

// Starts the program with args; once its window is up, lets it draw for a while and asks it to close.
ProgramRun run_program(const twx::ScratchDir& dir, const std::vector<std::string>& args = {},
                       const std::string& program = program_path()) {
    ProgramRun run;
    twx::XInputLock lock;
    pid_t pid = twx::spawn_in(dir.path, program, args);
    if (pid <= 0)
        return run;
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    run.window = window != 0;
    if (window) {
        // Text is baked and drawn in the first frames: give them time to come.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        twx::request_close(window);
    }
    run.status = twx::wait_exit(pid, window ? EXIT_TIMEOUT : 1.0);
    run.output = dir.read("output.txt");
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(HostileFilesX11, SettingsFileThatIsAFifoIsRefusedWithoutBlocking) {
    twx::ScratchDir dir;
    prepare(dir);
    std::filesystem::remove(dir.path / "config.ini");
    ASSERT_EQ(mkfifo((dir.path / "config.ini").c_str(), 0600), 0);
    ProgramRun run = run_program(dir);
    EXPECT_TRUE(run.window) << "start-up blocked on the FIFO\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "Could not read '" + (dir.path / "config.ini").string() + "': not a regular file"))
        << run.output;
    struct stat state;
    ASSERT_EQ(lstat((dir.path / "config.ini").c_str(), &state), 0);
    EXPECT_TRUE(S_ISFIFO(state.st_mode)) << "a file that was not read is left as it was";
}

TEST(HostileFilesX11, MapThatIsNoRegularFileOrTooLargeIsRefusedAtOnce) {
    twx::ScratchDir dir;
    prepare(dir);
    ASSERT_EQ(mkfifo((dir.path / "pipe.vxl").c_str(), 0600), 0);
    {
        // Larger than any map can be (512 x 512 columns of 65 four-byte spans), without taking the room.
        std::ofstream(dir.path / "huge.vxl");
        std::filesystem::resize_file(dir.path / "huge.vxl", 512ull * 512 * 65 * 4 + 1);
    }
    struct Case {
        const char* map;
        std::string reason;
    } cases[] = {
        {"/dev/zero", "Could not read '/dev/zero': not a regular file"},
        {"pipe.vxl", "Could not read 'pipe.vxl': not a regular file"},
        {"huge.vxl", "Could not read 'huge.vxl': 68157441 bytes, more than the 68157440 allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        twx::XInputLock lock; // the window opens before the arguments are read
        pid_t pid = twx::spawn_in(dir.path, program_path(), {"--map", c.map});
        ASSERT_GT(pid, 0);
        twx::ChildGuard guard{pid};
        const int status = twx::wait_exit(pid, START_TIMEOUT + EXIT_TIMEOUT);
        const std::string output = dir.read("output.txt");
        EXPECT_EQ(status, 1) << output;
        EXPECT_TRUE(contains(output, c.reason)) << output;
        EXPECT_TRUE(contains(output, "--map needs a readable VXL map file")) << output;
    }
}

TEST(HostileFilesX11, TemporariesOfAKilledRunAreRemovedAtStartUp) {
    namespace fs = std::filesystem;
    twx::ScratchDir dir;
    prepare(dir);
    fs::create_directories(dir.path / "cache" / "127.0.0.1_32887");
    // What a run killed while saving leaves: a settings file half written (sparse, so the test takes no
    // room) and cache files not yet renamed.
    const std::vector<std::string> leftovers = {"config.ini.tmp.Ab12Cd", "cache/0A1B2C3D.vxl.tmp.x9Y8z7",
                                                "cache/127.0.0.1_32887/0A1B2C3D.vxl.tmp.QWErty"};
    for (const std::string& name : leftovers) {
        std::ofstream(dir.path / name) << "partial";
        fs::resize_file(dir.path / name, 119u << 20);
    }
    dir.write("cache/0A1B2C3D.vxl", "a finished cache file");
    ProgramRun run = run_program(dir);
    EXPECT_TRUE(run.window) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(dir.path / name)) << name;
    EXPECT_EQ(dir.read("cache/0A1B2C3D.vxl"), "a finished cache file");
    EXPECT_TRUE(contains(run.output, "Removed 1 leftover temporary file in '" + dir.path.string() + "'")) << run.output;
    EXPECT_TRUE(contains(run.output, "Removed 2 leftover temporary files in '" + (dir.path / "cache").string() + "'"))
        << run.output;
    EXPECT_EQ(dir.read("config.ini"), std::string("[client]\nshow_news = 0\nvsync = 0\n") + twx::LOOPBACK_SERVICES);
}

TEST(HostileFilesX11, LinkedCacheAndLogAreLeftUntouched) {
    namespace fs = std::filesystem;
    twx::ScratchDir dir;
    prepare(dir);
    fs::create_directories(dir.path / "outside" / "127.0.0.1_32887");
    const std::vector<std::string> outside = {"outside/0A1B2C3D.vxl.tmp.x9Y8z7",
                                              "outside/127.0.0.1_32887/0A1B2C3D.vxl.tmp.QWErty",
                                              "outside/target.log"};
    for (const std::string& name : outside)
        dir.write(name, "not the game's");
    fs::create_directory_symlink("outside", dir.path / "cache");
    fs::create_directories(dir.path / "logs");
    fs::create_symlink("../outside/target.log", dir.path / "logs" / twx::day_log_name());
    ProgramRun run = run_program(dir);
    EXPECT_TRUE(run.window) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& name : outside)
        EXPECT_EQ(dir.read(name), "not the game's") << name;
    EXPECT_TRUE(fs::is_symlink(dir.path / "logs" / twx::day_log_name()));
    EXPECT_TRUE(contains(run.output, "'" + (dir.path / "cache").string() +
                                         "' is a link: the temporary files there are left alone"))
        << run.output;
    const std::string log = (dir.path / "logs" / twx::day_log_name()).string();
    EXPECT_TRUE(contains(run.output, "Could not open the log file '" + log + "': " + strerror(ELOOP) +
                                         "; logging to the console only"))
        << run.output;
}

TEST(HostileFilesX11, FoldersThatCannotBeMadeAndALogThatCannotOpenAreSaidOnTheConsole) {
    twx::ScratchDir dir;
    prepare(dir);
    for (const char* name : {"logs", "cache", "screenshots"})
        dir.write(name, "a file where the folder belongs");
    ProgramRun run = run_program(dir);
    EXPECT_TRUE(run.window) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : {"logs", "cache", "screenshots"})
        EXPECT_TRUE(contains(run.output, "Could not create the folder '" + (dir.path / name).string() +
                                             "': a file of that name is in the way"))
            << name << "\n"
            << run.output;
    const std::string log = (dir.path / "logs" / twx::day_log_name()).string();
    EXPECT_TRUE(contains(run.output, "Could not open the log file '" + log + "': " + strerror(ENOTDIR) +
                                         "; logging to the console only"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "Game started!")) << "the console still has the log";

    // The folder is there but the day's file cannot be opened.
    twx::ScratchDir other;
    prepare(other);
    std::filesystem::create_directories(other.path / "logs" / twx::day_log_name());
    ProgramRun second = run_program(other);
    EXPECT_TRUE(second.window) << second.output;
    EXPECT_TRUE(contains(second.output, "Could not open the log file '" +
                                            (other.path / "logs" / twx::day_log_name()).string() + "': " +
                                            strerror(EISDIR) + "; logging to the console only"))
        << second.output;
}

TEST(HostileFilesX11, FontWhoseGlyphsLiePastTheFileDoesNotCrashStartUp) {
    twx::ScratchDir dir;
    prepare(dir);
    const std::string program = dir.copy_program(TW_GAME_DIR, {"fonts"});
    TtfOptions options;
    options.glyph_start = 0x40000000; // a gigabyte past the start of its table
    options.glyph_end = 0x40000100;
    dir.write("fonts/Fixedsys.ttf", ttf_build(options));
    ProgramRun run = run_program(dir, {}, program);
    EXPECT_TRUE(run.window) << run.output;
    EXPECT_EQ(run.status, 0) << "the program did not end cleanly (status " << run.status << ")\n" << run.output;
    EXPECT_TRUE(contains(run.output, "Not a usable TrueType font: " + (dir.path / "fonts/Fixedsys.ttf").string()))
        << run.output;
}

TEST(HostileFilesX11, ModelOfAMillionVoxelsIsRefusedAtStartUp) {
    twx::ScratchDir dir;
    prepare(dir);
    const std::string program = dir.copy_program(TW_GAME_DIR, {"kv6"});
    // 1024 x 1024 x 1, within the file-size cap: far beyond what any model of the game needs.
    const std::vector<uint8_t> plane = kv6_plane(1024);
    dir.write("kv6/playerhead.kv6", std::string(plane.begin(), plane.end()));
    ProgramRun run = run_program(dir, {}, program);
    EXPECT_TRUE(run.window) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "Model '" + (dir.path / "kv6/playerhead.kv6").string() +
                                         "' is not a usable KV6 file (size 1024 x 1024 x 1 outside 1..128): drawn empty"))
        << run.output;
}

TEST(HostileFilesX11, HugeImageIsRefusedFromItsHeader) {
    twx::ScratchDir dir;
    prepare(dir);
    const std::string program = dir.copy_program(TW_GAME_DIR, {"png"});
    // 20000 x 20000 pixels in a file of some 60 KB.
    dir.write("png/splash.png", crafted_png(20000, 20000));
    ASSERT_LT(std::filesystem::file_size(dir.path / "png/splash.png"), 1u << 20);
    ProgramRun run = run_program(dir, {}, program);
    EXPECT_TRUE(run.window) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output,
                         "Could not load texture: 20000 x 20000 pixels, more than 8192 x 8192 (" +
                             (dir.path / "png/splash.png").string() + ")"))
        << run.output;
}
