// Where the program finds its data and keeps the user's files: the data beside the executable (as
// installed or in the build tree), the user's files in the XDG folders or in one home folder.
#include "base/paths.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// The environment a case runs with.
std::map<std::string, std::string> environment;
// Answers as getenv does: null for a name that isn't set, but "" for one set to nothing, a
// difference the cases use. The pointer leads into the map and holds only until that entry
// changes.
const char* fake_env(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

class Paths : public ::testing::Test {
protected:
    TempWorkDir dir;
    std::string root;
    void SetUp() override {
        root = dir.path();
        environment.clear();
        // An install under prefix/ and a build tree under build/, each with its data folder.
        fs::create_directories(root + "/prefix/bin");
        // The folder kv6 is what marks a data folder, so it can stay empty here.
        fs::create_directories(root + "/prefix/share/tarnwick/kv6");
        fs::create_directories(root + "/build/game/kv6");
    }
    // The roots are shared by the whole process. These are the values that stand before paths_set
    // is called, in the order assets, config, cache, data, and FilesAreNamedInTheirFolders expects
    // to start from them.
    void TearDown() override { paths_set(PathsRoots{{".", ".", "cache", "."}}); }

    // PathsSource keeps bare pointers, so the executable's name is stored in the fixture to
    // outlive the call. A second call overwrites that string, so a source made earlier must not be
    // used after it. "/work/here" is the working folder that a relative home starts from, and the
    // last null says that the account has no home.
    PathsSource source(const std::string& executable, const char* home = nullptr) {
        executable_ = executable;
        return PathsSource{executable_.c_str(), home, "/work/here", fake_env, nullptr};
    }

private:
    std::string executable_;
};

TEST_F(Paths, DataLiesBesideTheExecutable) {
    struct Case {
        std::string executable;
        std::string assets;
    } cases[] = {
        {root + "/prefix/bin/tarnwick", root + "/prefix/share/tarnwick"},
        {root + "/build/game/tarnwick", root + "/build/game"},
    };
    // The user's folders are resolved in the same call, which fails when no home is known, even if
    // only the data folder is of interest.
    environment["HOME"] = "/home/player";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        PathsRoots roots;
        std::string error;
        ASSERT_TRUE(paths_resolve(source(c.executable), &roots, &error)) << error;
        EXPECT_EQ(roots.folder[PATHS_ASSETS], c.assets);
    }
    // An install wins over data in the program's own folder.
    fs::create_directories(root + "/prefix/bin/kv6");
    PathsRoots roots;
    std::string error;
    ASSERT_TRUE(paths_resolve(source(root + "/prefix/bin/tarnwick"), &roots, &error)) << error;
    EXPECT_EQ(roots.folder[PATHS_ASSETS], root + "/prefix/share/tarnwick");
}

TEST_F(Paths, NoDataAnywhereSaysWhereItLooked) {
    fs::create_directories(root + "/empty/bin");
    environment["HOME"] = "/home/player";
    PathsRoots roots;
    // A mark to show that a failed call leaves the caller's roots as they were.
    roots.folder[PATHS_ASSETS] = "untouched";
    std::string error;
    EXPECT_FALSE(paths_resolve(source(root + "/empty/bin/tarnwick"), &roots, &error));
    // Both places are worked out from the executable's folder: share/tarnwick beside bin first,
    // then bin itself.
    EXPECT_EQ(error, "the game's data is missing: neither '" + root + "/empty/share/tarnwick' nor '" + root +
                         "/empty/bin' holds its folder 'kv6'");
    EXPECT_EQ(roots.folder[PATHS_ASSETS], "untouched");
}

TEST_F(Paths, UserFilesInTheXdgFolders) {
    // Each XDG folder gets "/tarnwick" added, and a slash at its end isn't doubled: "/k/" gives
    // "/k/tarnwick". The variables count one by one, so a case may mix given folders with defaults
    // under HOME.
    struct Case {
        std::map<std::string, std::string> env;
        std::string config, cache, data;
    } cases[] = {
        {{{"HOME", "/home/player"}},
         "/home/player/.config/tarnwick",
         "/home/player/.cache/tarnwick",
         "/home/player/.local/share/tarnwick"},
        {{{"HOME", "/home/player/"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k/"}, {"XDG_DATA_HOME", "/d/x"}},
         "/c/tarnwick",
         "/k/tarnwick",
         "/d/x/tarnwick"},
        // Relative or empty values are no folders, as the XDG rules say: the defaults apply.
        {{{"HOME", "/home/player"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_CACHE_HOME", ""}},
         "/home/player/.config/tarnwick",
         "/home/player/.cache/tarnwick",
         "/home/player/.local/share/tarnwick"},
        // An empty TARNWICK_HOME names no folder.
        {{{"HOME", "/h"}, {"TARNWICK_HOME", ""}},
         "/h/.config/tarnwick",
         "/h/.cache/tarnwick",
         "/h/.local/share/tarnwick"},
    };
    for (const Case& c : cases) {
        // Replaces the whole environment, so no variable of the previous case lives on.
        environment = c.env;
        SCOPED_TRACE(c.config);
        PathsRoots roots;
        std::string error;
        ASSERT_TRUE(paths_resolve(source(root + "/build/game/tarnwick"), &roots, &error)) << error;
        EXPECT_EQ(roots.folder[PATHS_CONFIG], c.config);
        EXPECT_EQ(roots.folder[PATHS_CACHE], c.cache);
        EXPECT_EQ(roots.folder[PATHS_DATA], c.data);
    }
}

TEST_F(Paths, WithoutHomeTheAccountsFolderOrAnError) {
    PathsSource s = source(root + "/build/game/tarnwick");
    // SetUp left the environment empty, so without HOME the account's folder takes its place and
    // the usual defaults are built under it.
    s.account_home = "/var/lib/player";
    PathsRoots roots;
    std::string error;
    ASSERT_TRUE(paths_resolve(s, &roots, &error)) << error;
    EXPECT_EQ(roots.folder[PATHS_CONFIG], "/var/lib/player/.config/tarnwick");

    // Set XDG folders need no home at all; one missing does.
    s.account_home = nullptr;
    environment = {{"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_DATA_HOME", "/d"}};
    ASSERT_TRUE(paths_resolve(s, &roots, &error)) << error;
    EXPECT_EQ(roots.folder[PATHS_DATA], "/d/tarnwick");
    environment.erase("XDG_DATA_HOME");
    // Config and cache are still given, but one folder that needs a home is enough to fail the
    // call, and the message names the variable that would have made it unnecessary.
    EXPECT_FALSE(paths_resolve(s, &roots, &error));
    EXPECT_EQ(error, "no home folder is known (HOME is not set) for XDG_DATA_HOME: give one with --home DIR");
}

TEST_F(Paths, OneHomeFolderHoldsEveryUserFile) {
    // A relative option is joined to the working folder and tidied as text: "../up/./h" from
    // "/work/here" becomes "/work/up/h". The option wins over the variable when both are given.
    struct Case {
        const char* option;
        const char* variable;
        std::string home;
    } cases[] = {
        {"/games/tw", nullptr, "/games/tw"},
        {"/games/tw/", nullptr, "/games/tw"},
        {"build/home", nullptr, "/work/here/build/home"},
        {"../up/./h", nullptr, "/work/up/h"},
        {nullptr, "/from/env", "/from/env"},
        {"/option/wins", "/from/env", "/option/wins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        // HOME and an XDG folder are set in every case to show that a single home folder overrides
        // them both.
        environment = {{"HOME", "/home/player"}, {"XDG_CONFIG_HOME", "/c"}};
        if (c.variable)
            environment[PATHS_HOME_VARIABLE] = c.variable;
        PathsRoots roots;
        std::string error;
        ASSERT_TRUE(paths_resolve(source(root + "/build/game/tarnwick", c.option), &roots, &error)) << error;
        EXPECT_EQ(roots.folder[PATHS_CONFIG], c.home);
        // Config and data share the home folder itself; only the cache gets a folder of its own
        // inside it.
        EXPECT_EQ(roots.folder[PATHS_CACHE], c.home + "/cache");
        EXPECT_EQ(roots.folder[PATHS_DATA], c.home);
        EXPECT_EQ(roots.folder[PATHS_ASSETS], root + "/build/game");
    }
    PathsRoots roots;
    std::string error;
    // An empty option isn't the same as none. The variable of the last case is still set, yet the
    // call fails instead of falling back to it, whereas an empty TARNWICK_HOME is simply passed
    // over.
    EXPECT_FALSE(paths_resolve(source(root + "/build/game/tarnwick", ""), &roots, &error));
    EXPECT_EQ(error, "--home needs a folder");
}

TEST_F(Paths, FilesAreNamedInTheirFolders) {
    // Unset: a home folder "." with the data beside it, names as they are.
    EXPECT_EQ(paths_file(PATHS_CONFIG, "config.ini"), "config.ini");
    EXPECT_EQ(paths_file(PATHS_CACHE, "a/1.vxl"), "cache/a/1.vxl");
    EXPECT_EQ(paths_asset("kv6/playerhead.kv6"), "kv6/playerhead.kv6");
    EXPECT_STREQ(paths_folder(PATHS_DATA), ".");

    // Given in the order assets, config, cache, data; the checks below would tell if two were
    // swapped.
    paths_set(PathsRoots{{"/usr/share/tarnwick", "/c/tarnwick", "/k/tarnwick", "/d/tarnwick"}});
    EXPECT_EQ(paths_asset("kv6/playerhead.kv6"), "/usr/share/tarnwick/kv6/playerhead.kv6");
    EXPECT_EQ(paths_file(PATHS_CONFIG, "config.ini"), "/c/tarnwick/config.ini");
    EXPECT_EQ(paths_file(PATHS_CACHE, "a/1.vxl"), "/k/tarnwick/a/1.vxl");
    EXPECT_EQ(paths_file(PATHS_DATA, "logs"), "/d/tarnwick/logs");
    // A name that is a whole path already stays as it is.
    EXPECT_EQ(paths_file(PATHS_DATA, "/tmp/x.demo"), "/tmp/x.demo");
    EXPECT_STREQ(paths_folder(PATHS_CACHE), "/k/tarnwick");
}

TEST_F(Paths, MakingAFolderMakesTheFoldersAboveIt) {
    const std::string deep = root + "/home/.local/share/tarnwick";
    EXPECT_TRUE(paths_make(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    struct stat state;
    ASSERT_EQ(stat((root + "/home/.local").c_str(), &state), 0);
    // Looks at a folder made on the way and not at the last one: those above are kept to the user
    // alone as well. The mask drops the bits that hold the file type.
    EXPECT_EQ(state.st_mode & 0777, 0700u);
    EXPECT_TRUE(paths_make(deep)) << "a folder that is there is fine";

    // A file where a folder belongs: said, and false.
    write_whole_file(root + "/blocked", "x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(paths_make(root + "/blocked/tarnwick"));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Could not create the folder '" + root + "/blocked/tarnwick'"), std::string::npos) << logged;
}

} // namespace
