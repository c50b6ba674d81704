// The program as a packager installs it and a new user starts it: `cmake --install` into a prefix of
// its own, and the Debian package `cpack -G DEB` makes, unpacked. Started from an empty working
// directory with a fresh home, it finds its data beside itself, keeps the user's files in the XDG
// folders (or the folders the variables or --home name), writes nothing anywhere else and opens no
// page.
#include "support/test_window_x11.h"

#include "base/version.h"
#include "platform/window.h"

#include <lodepng.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double START_TIMEOUT = 30.0;
constexpr double EXIT_TIMEOUT = 20.0;
constexpr int TOOL_TIMEOUT = 300; // seconds an install or the package build may take

// Runs a command under a time limit, its output into log; true when it succeeded.
bool run_tool(const std::string& command, const fs::path& log) {
    const std::string line =
        "timeout " + std::to_string(TOOL_TIMEOUT) + " " + command + " >'" + log.string() + "' 2>&1";
    return system(line.c_str()) == 0;
}

// Every entry below a folder with its size and time of change: what a run must leave as it was.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat state;
        if (lstat(e.path().c_str(), &state) == 0)
            entries[e.path().string()] = std::to_string(state.st_size) + " " + std::to_string(state.st_mtim.tv_sec) +
                                         "." + std::to_string(state.st_mtim.tv_nsec);
    }
    return entries;
}

// Write permission off for everyone, the folders and files below it too. (Root may write anyway: the
// snapshots show that nothing was.)
void make_read_only(const fs::path& root) {
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_symlink())
            fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

void make_writable(const fs::path& root) {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add, ignored);
    for (const auto& e : fs::recursive_directory_iterator(root, ignored))
        if (!e.is_symlink())
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
}

// A scratch root with an empty working directory, a fresh home and a stand-in xdg-open that records
// any call.
struct Machine {
    twx::ScratchDir dir;
    fs::path cwd, home, bin;
    Machine() {
        cwd = dir.path / "cwd";
        home = dir.path / "home";
        bin = dir.path / "bin";
        for (const fs::path& p : {cwd, home, bin})
            fs::create_directories(p);
        dir.write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + (dir.path / "opened.txt").string() + "'\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }
    ~Machine() { make_writable(dir.path); }

    // The environment of a new user: this home, the stand-in first on the PATH, no XDG_ or
    // TARNWICK_HOME variable but those given.
    std::vector<std::string> environment(const std::vector<std::string>& extra) const {
        std::vector<std::string> env;
        for (const std::string& e : twx::environment_without({"HOME", "PATH", "TARNWICK_HOME"}))
            if (e.rfind("XDG_", 0) != 0)
                env.push_back(e);
        const char* path = getenv("PATH");
        env.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
        env.push_back("HOME=" + home.string());
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts the program from the working directory, waits for its window and closes it; the exit
    // status, or -1 when no window came.
    int run(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> argv = {program.string()};
        const std::vector<std::string> offline = twx::client_offline_args();
        argv.insert(argv.end(), offline.begin(), offline.end());
        argv.insert(argv.end(), args.begin(), args.end());
        twx::XInputLock lock;
        pid_t pid = twx::spawn_with_env(cwd, argv, environment(env), (dir.path / "output.txt").string());
        if (pid <= 0)
            return -1;
        twx::ChildGuard guard{pid};
        unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
        if (!window)
            return -1;
        // Some frames, so that the window is seen drawing before it closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        twx::request_close(window);
        return twx::wait_exit(pid, EXIT_TIMEOUT);
    }
    std::string output() const { return dir.read("output.txt"); }
};

// The user's files a run left, and the checks of where they are.
void expect_user_files(const fs::path& config, const fs::path& cache, const fs::path& data) {
    EXPECT_TRUE(fs::is_regular_file(config / "config.ini")) << config;
    EXPECT_TRUE(fs::is_directory(cache)) << cache;
    const fs::path log = data / "logs" / twx::day_log_name();
    EXPECT_TRUE(fs::is_regular_file(log)) << log;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Game started!"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_directory(data / "screenshots")) << data;
    // A new settings file opens no page at exit.
    std::ifstream settings(config / "config.ini");
    std::string written((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("show_news                      = 0"), std::string::npos) << written;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path install_prefix(const fs::path& where) {
    const fs::path prefix = where / "prefix";
    const std::string command = "cmake --install '" TW_BINARY_DIR "' --prefix '" + prefix.string() + "'";
    EXPECT_TRUE(run_tool(command, where / "install.log")) << read_text(where / "install.log");
    return prefix;
}

} // namespace

// Installed into a prefix made read-only, run by a new user from an empty read-only working directory:
// with the XDG defaults, with the XDG variables, with TARNWICK_HOME and with --home. The install is
// moved between the runs, as a relocatable one may be.
TEST(InstallX11, InstalledProgramKeepsTheUsersFilesWhereTheySay) {
    Machine m;
    const fs::path first = install_prefix(m.dir.path);
    ASSERT_TRUE(fs::is_regular_file(first / "bin/tarnwick")) << read_text(m.dir.path / "install.log");
    const fs::path prefix = m.dir.path / "moved";
    fs::rename(first, prefix);
    make_read_only(prefix);
    make_read_only(m.cwd);
    const auto installed = snapshot(prefix);

    const fs::path x = m.dir.path / "xdg", h = m.dir.path / "h", t = m.dir.path / "t";
    struct Case {
        const char* what;
        std::vector<std::string> env, args;
        fs::path config, cache, data;
    } cases[] = {
        {"XDG defaults",
         {},
         {},
         m.home / ".config/tarnwick",
         m.home / ".cache/tarnwick",
         m.home / ".local/share/tarnwick"},
        {"XDG variables",
         {"XDG_CONFIG_HOME=" + (x / "config").string(), "XDG_CACHE_HOME=" + (x / "cache").string(),
          "XDG_DATA_HOME=" + (x / "data").string()},
         {},
         x / "config/tarnwick",
         x / "cache/tarnwick",
         x / "data/tarnwick"},
        {"TARNWICK_HOME",
         {"TARNWICK_HOME=" + t.string(), "XDG_CONFIG_HOME=" + (x / "unused").string()},
         {},
         t,
         t / "cache",
         t},
        {"--home", {"TARNWICK_HOME=" + t.string()}, {"--home", h.string()}, h, h / "cache", h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m.home);
        fs::create_directories(m.home);
        const int status = m.run(prefix / "bin/tarnwick", c.args, c.env);
        const std::string output = m.output();
        EXPECT_EQ(status, 0) << output;
        expect_user_files(c.config, c.cache, c.data);
        EXPECT_NE(output.find("Data in " + (prefix / "share/tarnwick").string()), std::string::npos) << output;
        EXPECT_TRUE(fs::is_empty(m.cwd)) << "the working directory got files";
        EXPECT_EQ(snapshot(prefix), installed) << "the install was written to";
        EXPECT_FALSE(fs::exists(m.dir.path / "opened.txt")) << read_text(m.dir.path / "opened.txt");
        // Nothing but the XDG folders of the home was made in it.
        if (c.config.string().rfind(m.home.string(), 0) != 0) {
            EXPECT_TRUE(fs::is_empty(m.home)) << fs::begin(fs::directory_iterator(m.home))->path();
        }
        // Colour escapes only on a terminal: the output here is a file.
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    }
    EXPECT_TRUE(fs::is_regular_file(t / "config.ini"));
    // An XDG variable is no place for the files while a home folder is given.
    EXPECT_FALSE(fs::exists(x / "unused"));
}

// What an install holds besides the program: its data, a desktop entry and AppStream metadata that
// their validators accept, the icon at every size the window shows, the licences.
TEST(Install, InstallsTheDesktopFilesIconsAndLicences) {
    twx::ScratchDir dir;
    const fs::path prefix = install_prefix(dir.path);
    for (const char* file : {"bin/tarnwick", "share/tarnwick/kv6/playerhead.kv6", "share/tarnwick/png/splash.png",
                             "share/tarnwick/wav/jump.wav", "share/tarnwick/fonts/Fixedsys.ttf",
                             "share/tarnwick/maps/default.vxl", "share/applications/tarnwick.desktop",
                             "share/metainfo/net.tarnwick.tarnwick.metainfo.xml", "share/doc/tarnwick/LICENSE",
                             "share/doc/tarnwick/fonts-proggy.copyright",
                             "share/doc/tarnwick/fonts-dejavu-core.copyright"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    EXPECT_TRUE(run_tool("desktop-file-validate '" + (prefix / "share/applications/tarnwick.desktop").string() + "'",
                         dir.path / "desktop.log"))
        << dir.read("desktop.log");
    EXPECT_TRUE(run_tool("appstreamcli validate --no-net '" +
                             (prefix / "share/metainfo/net.tarnwick.tarnwick.metainfo.xml").string() + "'",
                         dir.path / "appstream.log"))
        << dir.read("appstream.log");
    const std::string desktop = read_text(prefix / "share/applications/tarnwick.desktop");
    EXPECT_NE(desktop.find("\nStartupWMClass=" + std::string(WINDOW_CLASS) + "\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=tarnwick\n"), std::string::npos) << desktop;
    const std::string metainfo = read_text(prefix / "share/metainfo/net.tarnwick.tarnwick.metainfo.xml");
    EXPECT_NE(metainfo.find(std::string("<release version=\"") + TARNWICK_VERSION_NUMBER + "\""), std::string::npos);
    for (int size : WINDOW_ICON_SIZES) {
        SCOPED_TRACE(size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::vector<unsigned char> pixels;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(pixels, w, h, (prefix / "share/icons/hicolor" / name / "apps/tarnwick.png").string()),
                  0u);
        EXPECT_EQ(w, unsigned(size));
        EXPECT_EQ(h, unsigned(size));
        // Transparent in the rounded corners, opaque in the middle.
        EXPECT_EQ(pixels[3], 0);
        EXPECT_EQ(pixels[(size_t(size / 2) * w + w / 2) * 4 + 3], 255);
    }
    EXPECT_NE(read_text(prefix / "share/doc/tarnwick/LICENSE").find("MIT License"), std::string::npos);
    const std::string proggy = read_text(prefix / "share/doc/tarnwick/fonts-proggy.copyright");
    EXPECT_NE(proggy.find("Tristan Grimmer"), std::string::npos);
}

// The Debian package: its dependencies come from the libraries the program links, plus xdg-utils;
// unpacked into a root of its own, the program started from there finds its data.
TEST(InstallX11, DebianPackageUnpackedRunsWithItsData) {
    Machine m;
    const fs::path packages = m.dir.path / "packages";
    ASSERT_TRUE(run_tool("cpack -G DEB --config '" TW_BINARY_DIR "/CPackConfig.cmake' -B '" + packages.string() + "'",
                         m.dir.path / "cpack.log"))
        << read_text(m.dir.path / "cpack.log");
    fs::path deb;
    for (const auto& e : fs::directory_iterator(packages))
        if (e.path().extension() == ".deb")
            deb = e.path();
    ASSERT_FALSE(deb.empty()) << read_text(m.dir.path / "cpack.log");
    EXPECT_EQ(deb.filename().string(), std::string("tarnwick_") + TARNWICK_VERSION_NUMBER + "_amd64.deb");
    ASSERT_TRUE(run_tool("dpkg-deb -f '" + deb.string() + "' Depends", m.dir.path / "depends.txt"));
    const std::string depends = read_text(m.dir.path / "depends.txt");
    for (const char* package : {"xdg-utils", "libglfw3", "libopenal1", "libenet7", "libcurl4", "libgl1"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;

    const fs::path root = m.dir.path / "root";
    ASSERT_TRUE(run_tool("dpkg-deb -x '" + deb.string() + "' '" + root.string() + "'", m.dir.path / "unpack.log"));
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/applications/tarnwick.desktop"));
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/doc/tarnwick/LICENSE"));
    make_read_only(root);
    make_read_only(m.cwd);
    EXPECT_EQ(m.run(root / "usr/bin/tarnwick", {}, {}), 0) << m.output();
    EXPECT_NE(m.output().find("Data in " + (root / "usr/share/tarnwick").string()), std::string::npos) << m.output();
    expect_user_files(m.home / ".config/tarnwick", m.home / ".cache/tarnwick", m.home / ".local/share/tarnwick");
    EXPECT_TRUE(fs::is_empty(m.cwd));
}
