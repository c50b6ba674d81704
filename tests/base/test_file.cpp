/*
 * Exercises the file helpers on a real file system and checks return values together with what is
 * left on disk. The tests share one fixture whose temporary folder is the working directory, so
 * they use relative paths and can count the entries in it. Refusals and failures are checked
 * through the logged text, caught either from stderr or from a temporary log stream. PATH, the
 * file-size limit and the log stream belong to the whole process, so tests that change them put
 * them back after the calls under test.
 */
#include "base/file.h"
#include "base/log.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees another's files. The
// working folder has to start empty: some tests count the entries of "." and expect an exact
// number.
class File : public ::testing::Test {
protected:
    TempWorkDir dir;
};

} // namespace

TEST_F(File, LoadAppendsAZeroByte) {
    // The explicit length keeps the embedded zero: built from the literal alone, the string would
    // end after "ab". The zero and 0xff show that the content is treated as binary.
    const std::string bytes("ab\0cd\xff", 6);
    write_whole_file("data.bin", bytes);
    size_t size = 0;
    char* data = static_cast<char*>(file_load("data.bin", &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(data, size), bytes);
    // Index 6 lies one past the reported size, so the buffer holds size + 1 bytes and the
    // terminator is not counted in size.
    EXPECT_EQ(data[6], 0);
    free(data);

    write_whole_file("empty.txt", "");
    // An empty file is a success: the buffer is non-null, holds just the terminator and still has
    // to be freed.
    data = static_cast<char*>(file_load("empty.txt", &size));
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(data, "");
    free(data);

    // Larger than the first read buffer, so the growth path runs.
    std::string big(200000, 'x');
    // One differing byte marks a position. In a run of identical bytes, a block copied to the
    // wrong place while the buffer grows would go unnoticed.
    big[123456] = 'y';
    write_whole_file("big.txt", big);
    data = static_cast<char*>(file_load("big.txt", &size));
    EXPECT_EQ(std::string(data, size), big);
    EXPECT_EQ(data[size], 0);
    free(data);
}

TEST_F(File, LoadOfAMissingFileEndsTheProcess) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
    // text is a pattern matched against the child's stderr.
    EXPECT_EXIT(file_load("no such file.bin"), testing::ExitedWithCode(1),
                "ERROR: failed to open 'no such file.bin', exiting");
}

TEST_F(File, OptionalLoadOfAMissingFileReturnsNothing) {
    size_t size = 99;
    EXPECT_EQ(file_load_optional("missing.bin", &size), nullptr);
    write_whole_file("present.bin", "hi");
    char* data = static_cast<char*>(file_load_optional("present.bin", &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(data, "hi");
    free(data);
}

TEST_F(File, LoadOfSomethingThatDoesNotReadIsNoSuccess) {
    // A directory opens for reading but every read of it fails.
    ASSERT_EQ(mkdir("folder", 0755), 0);
    size_t size = 99;
    // A failed read counts as a failed load: the result is null, not an empty buffer that a caller
    // could take for an empty file.
    EXPECT_EQ(file_load_optional("folder", &size), nullptr);
    EXPECT_EXIT(file_load("folder"), testing::ExitedWithCode(1), "ERROR: failed to open 'folder', exiting");
}

TEST_F(File, Queries) {
    write_whole_file("five.txt", "12345");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_TRUE(file_accessible("five.txt"));
    // Accessible is true for folders as well; directory_exists is what tells the two apart.
    EXPECT_TRUE(file_accessible("folder"));
    EXPECT_FALSE(file_accessible("nothing"));
    EXPECT_EQ(file_byte_size("five.txt"), 5);
    // A missing file and an empty one both give 0, so the size alone does not prove that a file
    // exists.
    EXPECT_EQ(file_byte_size("nothing"), 0);
    EXPECT_TRUE(directory_exists("folder"));
    EXPECT_FALSE(directory_exists("five.txt"));
    EXPECT_FALSE(directory_exists("nothing"));

    EXPECT_EQ(directory_create("made"), 1);
    EXPECT_TRUE(directory_exists("made"));
    EXPECT_EQ(directory_create("made"), 1) << "an existing directory is no error";
    // A result of 1 does not prove that the folder is there. Below a regular file nothing can be
    // made, yet the call returns 1, and directory_exists gives the real answer.
    EXPECT_EQ(directory_create("five.txt/inner"), 1);
    EXPECT_FALSE(directory_exists("five.txt/inner"));
}

TEST_F(File, ByteSizeBeyond32BitsStopsAtTheLargestValue) {
    // A sparse file takes no room on the disk; cut to 32 bits its size would read as 5.
    FILE* f = fopen("huge.bin", "wb");
    ASSERT_NE(f, nullptr);
    // The cast comes before the shift because shifting a 32-bit int by 32 is undefined. The sum is
    // 4294967301, well above INT32_MAX, which is 2147483647.
    const off_t huge = (static_cast<off_t>(1) << 32) + 5;
    // The result is kept until the stream is closed, so the skip below does not leak it.
    const int truncated = ftruncate(fileno(f), huge);
    fclose(f);
    if (truncated != 0)
        GTEST_SKIP() << "this file system takes no file of 4 GiB";
    EXPECT_EQ(file_byte_size("huge.bin"), INT32_MAX);
}

TEST_F(File, WriteAtomicReplacesTheWholeFile) {
    // The old content is far longer than the new three bytes, so writing over it in place without
    // truncation would leave a visible tail of 'o'.
    write_whole_file("target.txt", std::string(1000, 'o'));
    ASSERT_TRUE(file_write_atomic("target.txt", "new", 3));
    EXPECT_EQ(read_whole_file("target.txt"), "new");
    // Length 0 is a valid write that creates an empty file, and a file with no predecessor gets
    // mode 0644.
    ASSERT_TRUE(file_write_atomic("fresh.txt", "", 0));
    EXPECT_TRUE(file_accessible("fresh.txt"));
    EXPECT_EQ(file_byte_size("fresh.txt"), 0);
    struct stat st;
    ASSERT_EQ(stat("fresh.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A replaced file keeps its permissions.
    ASSERT_EQ(chmod("target.txt", 0600), 0);
    ASSERT_TRUE(file_write_atomic("target.txt", "newer", 5));
    ASSERT_EQ(stat("target.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_whole_file("target.txt"), "newer");
    int entries = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator("."))
        entries++;
    // The two entries are target.txt and fresh.txt; a third would be a temporary that was not
    // renamed or removed.
    EXPECT_EQ(entries, 2);
}

TEST_F(File, WriteAtomicFailureLeavesTheOldFile) {
    write_whole_file("target.txt", "old contents");
    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    // Just the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // may raise the soft one again afterwards.
    struct rlimit small = saved_limit;
    small.rlim_cur = 100;
    // Writing past the limit raises SIGXFSZ, which kills the process by default. With the signal
    // ignored, the write fails with EFBIG instead, the cause expected in the log below.
    auto previous_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(5000, 'n');
    FILE* log_capture = tmpfile();
    ASSERT_NE(log_capture, nullptr);
    log_file_set(log_capture);
    bool ok = file_write_atomic("target.txt", big.data(), big.size());
    bool ok_new = file_write_atomic("new.txt", big.data(), big.size());
    // The limit goes back before the captured log is flushed and read, because it applies to that
    // stream's file as well.
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    signal(SIGXFSZ, previous_handler);
    log_file_set(nullptr);
    fflush(log_capture);
    rewind(log_capture);
    std::string logged;
    for (int c; (c = fgetc(log_capture)) != EOF;)
        logged += static_cast<char>(c);
    fclose(log_capture);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(ok_new);
    EXPECT_EQ(read_whole_file("target.txt"), "old contents");
    EXPECT_FALSE(file_accessible("new.txt"));
    int entries = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator("."))
        entries++;
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";
    // Both lines name the write's own cause, also for a file that did not exist before.
    const std::string cause = strerror(EFBIG);
    // The cause has to be the errno of the failed write. Cleaning up the temporary makes further
    // system calls that could replace errno before the message is built.
    EXPECT_NE(logged.find("Could not write 'target.txt': " + cause), std::string::npos) << logged;
    EXPECT_NE(logged.find("Could not write 'new.txt': " + cause), std::string::npos) << logged;

    EXPECT_FALSE(file_write_atomic("no_such_dir/target.txt", "x", 1));
    ASSERT_EQ(mkdir("a_directory", 0755), 0);
    // A folder holding the target name is an error, and the folder stays in place.
    EXPECT_FALSE(file_write_atomic("a_directory", "x", 1));
    EXPECT_TRUE(directory_exists("a_directory"));
}

TEST_F(File, OpenUrlPassesTheUrlAsOneArgument) {
    // A stand-in for the desktop's URL opener records what it was given.
    const std::string bin = dir.path() + "/bin";
    const std::string record = dir.path() + "/args.txt";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // The script writes the argument count and the first argument to a .part file, then renames
    // it. The polling loop below waits for the final name, so it cannot read a half-written
    // record.
    write_whole_file(bin + "/xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + ".part'\nmv '" + record + ".part' '" +
                         record + "'\n");
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* old_path = getenv("PATH");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved_path = old_path ? old_path : "";
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);

    // If this went through a shell unquoted, '&' and ';' would split the command and the touch
    // calls would create the injected files in the working directory.
    const std::string url = "http://127.0.0.1:1/news?a=1&b=2; touch injected $(touch injected2) `touch injected3`";
    open_url(url.c_str());
    setenv("PATH", saved_path.c_str(), 1);

    // The opener may still be running when open_url returns, so its record is polled for, with a
    // 10-second bound to keep a failure from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!file_accessible(record.c_str()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(file_accessible(record.c_str())) << "the opener never ran";
    // The leading 1 is the argument count: the spaces in the URL did not split it.
    EXPECT_EQ(read_whole_file(record), "1\n" + url + "\n");
    EXPECT_FALSE(file_accessible("injected"));
    EXPECT_FALSE(file_accessible("injected2"));
    EXPECT_FALSE(file_accessible("injected3"));
}

// Without the opener on the PATH (here: a folder with a non-executable file of its name, and one that
// has nothing) one line says what is missing, and nothing is started.
TEST_F(File, OpenUrlWithoutAnOpenerSaysSoOnce) {
    const std::string bin = dir.path() + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    write_whole_file(bin + "/xdg-open", "#!/bin/sh\ntouch '" + dir.path() + "/ran'\n");
    // Without an execute bit the entry has the right name but cannot be run, so finding the name
    // alone must not count as finding an opener.
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0644), 0);
    const char* old_path = getenv("PATH");
    const std::string saved_path = old_path ? old_path : "";
    // The old PATH is left out here, so an xdg-open installed on the machine cannot be found.
    setenv("PATH", (bin + ":" + dir.path() + "/empty").c_str(), 1);
    testing::internal::CaptureStderr();
    open_url("http://127.0.0.1:1/news");
    const std::string logged = testing::internal::GetCapturedStderr();
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("Could not open 'http://127.0.0.1:1/news': xdg-open is not installed"), std::string::npos)
        << logged;
    // A script started by mistake would run alongside the test; the pause gives it time to create
    // its mark before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(file_accessible((dir.path() + "/ran").c_str()));
}

TEST_F(File, CappedLoadReadsOnlyRegularFilesWithinTheCap) {
    write_whole_file("small.bin", std::string("abcdef"));
    size_t size = 0;
    // The cap is inclusive and leaves out the terminator: 6 bytes load under a cap of 6, and the
    // same file is refused under 5.
    char* data = static_cast<char*>(file_load_capped("small.bin", 6, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), "abcdef");
    EXPECT_EQ(data[6], 0);
    free(data);

    // One byte over the cap, a directory, a FIFO (must not block), a link to a device, a missing file.
    EXPECT_EQ(file_load_capped("small.bin", 5, &size), nullptr);
    std::filesystem::create_directory("folder");
    EXPECT_EQ(file_load_capped("folder", 1 << 20, &size), nullptr);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(file_load_capped("pipe", 1 << 20, &size), nullptr);
    std::filesystem::create_symlink("/dev/zero", "zeros");
    EXPECT_EQ(file_load_capped("zeros", 1 << 20, &size), nullptr);
    EXPECT_EQ(file_load_capped("missing.bin", 1 << 20, &size), nullptr);

    // A link to a regular file is read like the file.
    std::filesystem::create_symlink("small.bin", "link.bin");
    data = static_cast<char*>(file_load_capped("link.bin", 64, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 6u);
    free(data);

    write_whole_file("empty.bin", "");
    // A cap of 0 still admits an empty file and gives a non-null buffer, so null keeps meaning
    // refusal.
    data = static_cast<char*>(file_load_capped("empty.bin", 0, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    free(data);
}

namespace {

// Captures what the logger writes to its file for the length of a scope.
class LoggedLines {
public:
    // The log file is one setting for the whole process and the destructor resets it to null, not
    // to a former stream, so two of these objects must not overlap.
    LoggedLines() : file_(tmpfile()) { log_file_set(file_); }
    ~LoggedLines() {
        // The logger lets go of the stream before it is closed; in the other order it would hold a
        // closed FILE.
        log_file_set(nullptr);
        fclose(file_);
    }
    std::string text() {
        // Returns everything logged since construction, so it can be called repeatedly. The flush
        // brings in buffered lines, and reading up to EOF leaves the position at the end, where
        // the logger can go on writing.
        log_flush();
        std::string out;
        rewind(file_);
        for (int c; (c = fgetc(file_)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

private:
    FILE* file_;
};

mode_t mode_of(const char* path) {
    struct stat state;
    // lstat describes a link itself, not its target, so S_ISREG on the result proves that a link
    // was replaced. A missing entry gives 0, which is no file type.
    return lstat(path, &state) == 0 ? state.st_mode : 0;
}

} // namespace

TEST_F(File, WriteAtomicGivesPlainReadWriteModesNeverTakenThroughALink) {
    // The new mode is the old one masked with 0666: 02775 becomes 0664 and 04755 becomes 0644.
    // Execute, setuid, setgid and sticky bits are dropped, while the read and write bits survive.
    struct Case {
        mode_t old_mode;
        mode_t new_mode;
    } cases[] = {
        {0600, 0600}, {0644, 0644}, {0640, 0640}, {0755, 0644},
        {04755, 0644}, {06755, 0644}, {02775, 0664}, {01666, 0666},
    };
    for (const Case& c : cases) {
        // The trace prints the mode in decimal, so a failure for 0755 shows as 493.
        SCOPED_TRACE(std::to_string(c.old_mode));
        write_whole_file("plain.txt", "old");
        // The mode is set explicitly because the umask filters the mode a file is created with.
        ASSERT_EQ(chmod("plain.txt", c.old_mode), 0);
        ASSERT_TRUE(file_write_atomic("plain.txt", "new", 3));
        // The mask 07777 takes in the setuid, setgid and sticky bits, which 0777 would hide.
        EXPECT_EQ(mode_of("plain.txt") & 07777, c.new_mode);
        EXPECT_TRUE(S_ISREG(mode_of("plain.txt")));
        EXPECT_EQ(read_whole_file("plain.txt"), "new");
    }

    // A link to a setuid and setgid program: the link is replaced by a plain file, the program untouched.
    write_whole_file("program", "#!/bin/sh\n");
    ASSERT_EQ(chmod("program", 06755), 0);
    std::filesystem::create_symlink("program", "linked.txt");
    ASSERT_TRUE(file_write_atomic("linked.txt", "data", 4));
    EXPECT_TRUE(S_ISREG(mode_of("linked.txt")));
    EXPECT_EQ(mode_of("linked.txt") & 07777, 0644u);
    EXPECT_EQ(read_whole_file("linked.txt"), "data");
    EXPECT_EQ(mode_of("program") & 07777, 06755u);
    EXPECT_EQ(read_whole_file("program"), "#!/bin/sh\n");
    // A dangling link is replaced the same way.
    std::filesystem::create_symlink("nowhere", "dangling.txt");
    ASSERT_TRUE(file_write_atomic("dangling.txt", "x", 1));
    EXPECT_EQ(mode_of("dangling.txt") & 07777, 0644u);
    // Had the write followed the link, it would have created "nowhere".
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST_F(File, EveryLoaderReadsOnlyRegularFilesAndNeverBlocks) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    std::filesystem::create_symlink("/dev/zero", "zeros");
    std::filesystem::create_symlink("pipe", "link-to-pipe");
    for (const char* path : {"pipe", "zeros", "link-to-pipe"}) {
        SCOPED_TRACE(path);
        // A new capture for each path starts the count of refusal lines at zero.
        LoggedLines log;
        size_t size = 99;
        EXPECT_EQ(file_load_optional(path, &size), nullptr);
        EXPECT_EQ(file_load_capped(path, 1 << 20, &size), nullptr);
        EXPECT_EQ(file_load_asset(path, 1 << 20, &size), nullptr);
        // 99 is a marker set before the three calls; it survives because a refused load leaves the
        // caller's size alone.
        EXPECT_EQ(size, 99u) << "a refused file reports no size";
        const std::string line = std::string("Could not read '") + path + "': not a regular file\n";
        size_t count = 0;
        const std::string text = log.text();
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            count++;
        // One line from each of the three loaders that return null; the message is the same
        // whichever loader refuses.
        EXPECT_EQ(count, 3u) << text;
        // The loader that may not fail ends the process instead of waiting on the pipe.
        EXPECT_EXIT(file_load(path), testing::ExitedWithCode(1), "ERROR: failed to open '.*', exiting");
    }
}

TEST_F(File, AssetLoadEndsTheProcessOnlyForAFileThatIsNotThere) {
    EXPECT_EXIT(file_load_asset("fonts/missing.ttf", 1 << 20), testing::ExitedWithCode(1),
                "ERROR: failed to open 'fonts/missing.ttf', exiting");
    write_whole_file("big.png", std::string(1001, 'x'));
    LoggedLines log;
    size_t size = 0;
    // A file that exists but is too large gives null and a log line, and the process goes on.
    // Unlike a missing asset, the caller has to handle this case.
    EXPECT_EQ(file_load_asset("big.png", 1000, &size), nullptr);
    EXPECT_NE(log.text().find("Could not read 'big.png': 1001 bytes, more than the 1000 allowed"), std::string::npos)
        << log.text();
    char* data = static_cast<char*>(file_load_asset("big.png", 1001, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 1001u);
    EXPECT_EQ(data[1001], 0);
    free(data);
}

TEST_F(File, EnsureDirectorySaysWhyAFolderCannotBeMade) {
    EXPECT_TRUE(directory_ensure("made"));
    EXPECT_TRUE(directory_exists("made"));
    EXPECT_TRUE(directory_ensure("made")) << "an existing folder is fine";
    write_whole_file("taken", "a file");
    std::filesystem::create_symlink("nowhere", "dangling");
    // A dangling link occupies its name, so it is reported like a file in the way. The last two
    // fail in the parent: one level is made at a time, and a file cannot hold a folder. Storing
    // std::string copies each strerror text before the next call can overwrite it.
    struct Case {
        const char* path;
        std::string reason;
    } cases[] = {
        {"taken", "a file of that name is in the way"},
        {"dangling", "a file of that name is in the way"},
        {"missing/inner", strerror(ENOENT)},
        {"taken/inner", strerror(ENOTDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(directory_ensure(c.path));
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_NE(console.find(std::string("Could not create the folder '") + c.path + "': " + c.reason),
                  std::string::npos)
            << console;
    }
    EXPECT_EQ(read_whole_file("taken"), "a file");
}

TEST_F(File, LeftoverTemporariesAreRemovedAndNothingElse) {
    namespace fs = std::filesystem;
    fs::create_directories("cache/127.0.0.1_32887/deeper");
    fs::create_directories("outside");
    // The accepted shape is a name, ".tmp." and six letters or digits. The last three entries sit
    // at different depths below "cache" to test the recursion.
    const std::vector<std::string> leftovers = {
        "config.ini.tmp.a1B2c3",
        "cache/0A1B2C3D.vxl.tmp.XyZ123",
        "cache/127.0.0.1_32887/0A1B2C3D.vxl.tmp.000000",
        "cache/127.0.0.1_32887/deeper/index.tmp.qwerty",
    };
    const std::vector<std::string> kept = {
        "config.ini",
        "config.ini.tmp",          // no random part
        "config.ini.tmp.abc",      // too short a random part
        "config.ini.tmp.abc-de",   // not the random alphabet
        "other.ini.tmp.a1B2c3",    // another file's temporary in the working directory
        "cache/0A1B2C3D.vxl",
        "cache/tmp.a1B2c3",        // no name before the mark
        "outside/x.tmp.a1B2c3",    // reached only through a link
    };
    for (const auto& name : leftovers)
        write_whole_file(name, "partial");
    for (const auto& name : kept)
        write_whole_file(name, "keep");
    fs::create_directory("cache/dir.tmp.a1B2c3");          // a folder of that shape stays
    fs::create_directory_symlink("../outside", "cache/link");
    fs::create_symlink("../outside/x.tmp.a1B2c3", "cache/y.tmp.a1B2c3"); // a link is no file of ours

    LoggedLines log;
    // A given name limits the removal to that file's temporaries, which is why
    // other.ini.tmp.a1B2c3 stays. The flag false keeps the search out of subfolders.
    EXPECT_EQ(file_remove_temporaries(".", "config.ini", false), 1);
    // With a null name any file of the right shape goes, and true descends into real subfolders:
    // one file at each of three levels.
    EXPECT_EQ(file_remove_temporaries("cache", nullptr, true), 3);
    EXPECT_EQ(file_remove_temporaries("cache", nullptr, true), 0) << "nothing is left to remove";
    EXPECT_EQ(file_remove_temporaries("no-such-folder", nullptr, true), 0);
    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(read_whole_file(name), "keep") << name;
    EXPECT_TRUE(fs::is_directory("cache/dir.tmp.a1B2c3"));
    // is_symlink looks at the entry itself, so this shows that the link was not removed, whatever
    // became of its target.
    EXPECT_TRUE(fs::is_symlink("cache/y.tmp.a1B2c3"));
    const std::string text = log.text();
    EXPECT_NE(text.find("Removed 1 leftover temporary file in '.'"), std::string::npos) << text;
    EXPECT_NE(text.find("Removed 3 leftover temporary files in 'cache'"), std::string::npos) << text;
}

namespace {

// A folder "outside" with one file of each kind the program writes or removes, to be reached through
// links from the working folders; what it holds must never change.
struct Outside {
    // The names match what the helpers look for, so a call that followed a link would find
    // something to remove or overwrite. Paths are relative, so the object must be built inside the
    // test's folder.
    std::vector<std::pair<std::string, std::string>> files = {
        {"outside/x.vxl.tmp.a1B2c3", "a temporary shape"},
        {"outside/0A1B2C3D.vxl", "a cache entry shape"},
        {"outside/target.log", "someone else's file\n"},
    };
    Outside() {
        std::filesystem::create_directory("outside");
        for (const auto& [path, text] : files)
            write_whole_file(path, text);
    }
    void expect_untouched() const {
        for (const auto& [path, text] : files)
            EXPECT_EQ(read_whole_file(path), text) << path;
        // Comparing contents catches changed or removed files; the count catches added ones, such
        // as a file created through a dangling link.
        int entries = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator("outside"))
            entries++;
        EXPECT_EQ(entries, static_cast<int>(files.size())) << "nothing was added to the linked folder";
    }
};

} // namespace

TEST_F(File, TemporariesOfALinkedFolderAreLeftAlone) {
    namespace fs = std::filesystem;
    Outside outside;
    fs::create_directory_symlink("outside", "cache");
    LoggedLines log;
    // In a real folder the same arguments would remove x.vxl.tmp.a1B2c3, so the 0 comes from
    // refusing the link at the starting folder itself.
    EXPECT_EQ(file_remove_temporaries("cache", nullptr, true), 0);
    outside.expect_untouched();
    EXPECT_NE(log.text().find("'cache' is a link: the temporary files there are left alone"), std::string::npos)
        << log.text();
}

TEST_F(File, AppendingReachesOnlyARegularFileOutsideAnyLink) {
    namespace fs = std::filesystem;
    Outside outside;
    fs::create_directory("logs");
    // A link target is resolved from the folder that holds the link, hence "../outside" here but
    // plain "outside" for links made in the working directory.
    fs::create_symlink("../outside/target.log", "logs/linked.log");
    fs::create_symlink("../outside/new.log", "logs/dangling.log");
    fs::create_directory_symlink("outside", "linked-logs");
    ASSERT_EQ(mkfifo("logs/pipe.log", 0600), 0);
    // An error of 0 means errno is not checked for that path. ELOOP is expected whether the link
    // is the last part of the path or the folder before it.
    struct Case {
        const char* path;
        int error;
    } refused[] = {
        {"logs/linked.log", ELOOP},
        {"logs/dangling.log", ELOOP},
        {"linked-logs/target.log", ELOOP},
        {"linked-logs/fresh.log", ELOOP},
        {"logs/pipe.log", 0}, // must not block waiting for a reader either
        {"no-folder/a.log", ENOENT},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        // Cleared first so that a value left over from the previous case cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(file_open_append(c.path), nullptr);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
    }
    outside.expect_untouched();
    // The first open creates the file and the second adds to it; truncation would lose "first".
    FILE* log = file_open_append("logs/day.log");
    ASSERT_NE(log, nullptr);
    fputs("first\n", log);
    fclose(log);
    log = file_open_append("logs/day.log");
    ASSERT_NE(log, nullptr);
    fputs("second\n", log);
    fclose(log);
    EXPECT_EQ(read_whole_file("logs/day.log"), "first\nsecond\n");
}

TEST_F(File, NewFilesAreNeverWrittenThroughALinkOrOverAnything) {
    namespace fs = std::filesystem;
    Outside outside;
    fs::create_directory("screenshots");
    fs::create_symlink("../outside/shot.png", "screenshots/dangling.png");
    fs::create_symlink("../outside/target.log", "screenshots/linked.png");
    fs::create_directory_symlink("outside", "linked-shots");
    write_whole_file("screenshots/taken.png", "an older picture");
    LoggedLines log;
    // The four paths cover a dangling link, a link to a file, a linked folder and an ordinary
    // existing file. Each message names its own path, so lines from earlier rounds cannot satisfy
    // a later check.
    for (const char* path : {"screenshots/dangling.png", "screenshots/linked.png", "linked-shots/shot.png",
                             "screenshots/taken.png"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(file_write_new(path, "png", 3));
        EXPECT_NE(log.text().find(std::string("Could not create '") + path + "'"), std::string::npos);
    }
    outside.expect_untouched();
    EXPECT_EQ(read_whole_file("screenshots/taken.png"), "an older picture");
    // The entry itself is tested, not what it points to. A caller looking for a free name
    // therefore skips this one, which file_write_new would refuse.
    EXPECT_TRUE(file_entry_exists("screenshots/dangling.png")) << "a dangling link holds its name";
    EXPECT_FALSE(file_entry_exists("screenshots/free.png"));
    ASSERT_TRUE(file_write_new("screenshots/free.png", "png", 3));
    EXPECT_EQ(read_whole_file("screenshots/free.png"), "png");
    EXPECT_EQ(mode_of("screenshots/free.png") & 0777, 0644u);
}

TEST_F(File, AtomicWritesAndRemovalsStayOutOfLinkedFolders) {
    namespace fs = std::filesystem;
    Outside outside;
    fs::create_directory_symlink("outside", "cache");
    fs::create_directory("own");
    fs::create_symlink("../outside/0A1B2C3D.vxl", "own/0A1B2C3D.vxl");
    LoggedLines log;
    // One name exists behind the link and the next does not; both are refused, since the linked
    // folder is the reason and not the file.
    EXPECT_FALSE(file_write_atomic("cache/0A1B2C3D.vxl", "map", 3));
    EXPECT_FALSE(file_write_atomic("cache/11111111.vxl", "map", 3));
    EXPECT_NE(log.text().find("Could not write 'cache/11111111.vxl': its folder is a link"), std::string::npos)
        << log.text();
    errno = 0;
    EXPECT_FALSE(file_remove_regular("cache/0A1B2C3D.vxl"));
    EXPECT_EQ(errno, ELOOP);
    // Here the folder is real and the last part is the link. It is neither removed nor followed,
    // so the link and its target both stay.
    EXPECT_FALSE(file_remove_regular("own/0A1B2C3D.vxl")) << "a link is no file to remove";
    EXPECT_TRUE(fs::is_symlink("own/0A1B2C3D.vxl"));
    outside.expect_untouched();
    write_whole_file("own/entry.vxl", "map");
    EXPECT_TRUE(file_remove_regular("own/entry.vxl"));
    EXPECT_FALSE(file_entry_exists("own/entry.vxl"));
    EXPECT_FALSE(file_remove_regular("own")) << "nor is a folder";
    EXPECT_TRUE(fs::is_directory("own"));
}
