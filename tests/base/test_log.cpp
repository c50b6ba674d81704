/*
 * Logs lines and compares what reaches log.txt and standard error with the text, order and count
 * expected. The fixture points the logger at a fresh log.txt. Tests read that file back through a
 * helper that flushes first, and see the console by capturing standard error or through a
 * pseudo-terminal. The threshold, the colour choice, the file and its size limit are state of the
 * whole process, so the fixture sets what a test starts from and puts it back afterwards. Tests
 * that log in bulk silence standard error and check the file alone.
 */
#include "base/log.h"
#include "support/test_file_workdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>
#include <unistd.h>
#include <vector>

namespace {

// Splits as getline does: a newline at the end adds no empty line, and a last line without one
// still counts. "a\nb\n" gives two lines and "" gives none, which the line counts in the tests
// rely on.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sends the logger's file output to log.txt in a temporary directory for the length of a test. The
// console is coloured as on a terminal.
class Log : public ::testing::Test {
protected:
    // The member dir is built before SetUp runs, so the relative name log.txt already falls in the
    // temporary folder. Level and colours are set outright, so a test doesn't depend on what ran
    // before it or on where standard error leads.
    void SetUp() override {
        log_threshold_set(LOG_INFO);
        log_colours_set(1);
        file = fopen("log.txt", "w");
        ASSERT_NE(file, nullptr);
        log_file_set(file);
    }
    // The logger has to let go of the stream before fclose, or the next line logged would go to a
    // closed FILE. This also runs when the assertion in SetUp failed, hence the check for null.
    void TearDown() override {
        log_file_limit_set(LOG_FILE_LIMIT_DEFAULT);
        log_file_set(nullptr);
        if (file)
            fclose(file);
        log_threshold_set(LOG_INFO);
        log_colours_set(LOG_COLOURS_AUTO);
    }
    // Flushes first, since lines may still sit in a buffer while the file is read by name. The
    // result is the whole file from its start, so a test that calls this twice sees the earlier
    // lines again.
    std::string written() {
        log_flush();
        return read_whole_file("log.txt");
    }
    TempWorkDir dir;
    FILE* file = nullptr;
};

// Keeps the console quiet while many lines are logged; standard error comes back afterwards.
class StderrSilenced {
public:
    // Redirects the descriptor and not the stream, so text written to standard error by any route
    // goes to /dev/null. The flush comes first so that text buffered earlier still reaches the
    // real standard error.
    StderrSilenced() {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // Descriptor 2 now holds /dev/null open by itself, so the first descriptor isn't needed
        // any more.
        close(null);
    }
    // Flushed before the switch back, or text buffered during the silence would come out on the
    // real standard error after all.
    ~StderrSilenced() {
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    // A duplicate of the real standard error, the only way back to it while descriptor 2 points
    // elsewhere. The destructor closes it.
    int saved_;
};

} // namespace

TEST_F(Log, FileLineFormat) {
    // Stamps have whole seconds, as time() does, so the range from before to after holds at both
    // ends even if the clock moves on between the calls.
    time_t before = time(nullptr);
    log_info("Game started!");
    log_warn("value %d of %s", 5, "six");
    log_error("%s", "error text");
    time_t after = time(nullptr);
    std::vector<std::string> lines = lines_of(written());
    ASSERT_EQ(lines.size(), 3u);

    // The groups are stamp, level, source file, line and message. The level fills five columns, so
    // the padding space of "INFO " and "WARN " belongs to the second group and a separating space
    // follows it.
    const std::regex shape(R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) (\w+ *) (.*):(\d+): (.*))");
    const char* levels[] = {"INFO ", "WARN ", "ERROR"};
    const char* texts[] = {"Game started!", "value 5 of six", "error text"};
    for (size_t i = 0; i < lines.size(); i++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << lines[i];
        EXPECT_EQ(m[2].str(), levels[i]);
        EXPECT_EQ(m[3].str(), __FILE__);
        EXPECT_GT(std::stoi(m[4].str()), 0);
        EXPECT_EQ(m[5].str(), texts[i]);
        // The stamp is local time, taken while the line was logged.
        struct tm stamp = {};
        ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &stamp), nullptr);
        // Lets mktime find out whether summer time applied. With the 0 of the cleared struct, a
        // stamp taken in summer time would come out an hour off and miss the range.
        stamp.tm_isdst = -1;
        time_t when = mktime(&stamp);
        EXPECT_GE(when, before);
        EXPECT_LE(when, after);
    }
    // Lines follow each other in source order: the three calls sit on consecutive lines.
    std::smatch a, b;
    // Both lines matched this pattern in the loop above, so the groups are read without checking
    // the result again.
    std::regex_match(lines[0], a, shape);
    std::regex_match(lines[1], b, shape);
    EXPECT_EQ(std::stoi(b[4].str()), std::stoi(a[4].str()) + 1);
}

TEST_F(Log, ThresholdDropsTraceAndDebug) {
    log_trace("trace line");
    log_debug("debug line");
    log_info("info line");
    std::string text = written();
    EXPECT_EQ(text.find("trace line"), std::string::npos);
    EXPECT_EQ(text.find("debug line"), std::string::npos);
    EXPECT_NE(text.find(" INFO  "), std::string::npos);
    EXPECT_EQ(lines_of(text).size(), 1u);

    // Lines below the threshold are dropped for good when they are logged, not held back. Lowering
    // it brings none of them out: the file then holds three lines, the earlier INFO and the two
    // new ones.
    log_threshold_set(LOG_TRACE);
    EXPECT_EQ(log_threshold_get(), LOG_TRACE);
    log_trace("trace line");
    log_debug("debug line");
    text = written();
    EXPECT_NE(text.find(" TRACE "), std::string::npos);
    EXPECT_NE(text.find(" DEBUG "), std::string::npos);
    EXPECT_EQ(lines_of(text).size(), 3u);

    // The fatal line is written and the call returns: log_fatal doesn't end the process by itself.
    log_threshold_set(LOG_ERROR);
    log_warn("warn line");
    log_fatal("fatal line");
    text = written();
    EXPECT_EQ(text.find("warn line"), std::string::npos);
    EXPECT_NE(text.find(" FATAL "), std::string::npos);
}

TEST_F(Log, ConsoleLine) {
    testing::internal::CaptureStderr();
    log_warn("console %s", "text");
    log_info("second");
    std::string console = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = lines_of(console);
    ASSERT_EQ(lines.size(), 2u);
    // White clock, the level in its colour padded to six columns, the grey source position, then the
    // message after the colours are reset.
    const std::regex warn("\x1b\\[37m\\d{2}:\\d{2}:\\d{2} \x1b\\[33mWARN  \x1b\\[90m.*test_log\\.cpp:\\d+: \x1b\\[0mconsole text");
    EXPECT_TRUE(std::regex_match(lines[0], warn)) << lines[0];
    // Only the level's colour differs from the line above: code 92 for INFO where WARN has 33.
    EXPECT_NE(lines[1].find("\x1b[92mINFO  \x1b[90m"), std::string::npos) << lines[1];
}

TEST_F(Log, ConsoleLineWithoutColoursIsPlain) {
    log_colours_set(0);
    testing::internal::CaptureStderr();
    log_warn("console %s", "text");
    std::string console = testing::internal::GetCapturedStderr();
    // The pattern has to cover the whole capture, its newline included, so nothing may stand
    // before the clock or follow the message.
    const std::regex warn("\\d{2}:\\d{2}:\\d{2} WARN  .*test_log\\.cpp:\\d+: console text\n");
    EXPECT_TRUE(std::regex_match(console, warn)) << console;
}

// What a terminal shows up to the end of the first line: a pseudo-terminal hands its text on in
// pieces, so one read may return only part of it.
namespace {
// Collects pieces until a newline is among them. A terminal usually turns "\n" into "\r\n", which
// still ends the loop.
std::string read_line_from(int master) {
    std::string text;
    char buffer[512];
    while (text.find('\n') == std::string::npos) {
        struct pollfd ready = {master, POLLIN, 0};
        // Waits up to two seconds for each piece, so a line that fails to come ends in a failed
        // check with the text so far and not in a test that hangs.
        if (poll(&ready, 1, 2000) <= 0)
            break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        // The caller has closed the other end by now, so once the waiting text is used up, read
        // reports an error or the end instead of blocking.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}
} // namespace

// Left to decide, the logger colours a terminal only: a file (as the capture is) or NO_COLOR gets none.
TEST_F(Log, ColoursOnlyOnATerminal) {
    // An empty NO_COLOR counts as not set: the last case is coloured, while "1" turns the colours
    // off on the same kind of terminal.
    struct Case {
        bool terminal;
        const char* no_color;
        bool coloured;
    } cases[] = {{false, nullptr, false}, {true, nullptr, true}, {true, "1", false}, {true, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal ? "terminal" : "file") + ", NO_COLOR " +
                     (c.no_color ? c.no_color : "unset"));
        // Set or removed in every round, so neither the previous case nor the environment the
        // tests were started in decides the result.
        if (c.no_color)
            setenv("NO_COLOR", c.no_color, 1);
        else
            unsetenv("NO_COLOR");
        // Takes back the colours SetUp forced on, which would otherwise hide the decision under
        // test.
        log_colours_set(LOG_COLOURS_AUTO);
        std::string console;
        if (c.terminal) {
            int master = -1, slave = -1;
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            // The first flush keeps earlier text out of the terminal, and the one after log_info
            // gets the line into it before descriptor 2 is put back. The single short line waits
            // in the terminal's buffer, so it can be read after the slave is closed.
            fflush(stderr);
            const int saved = dup(STDERR_FILENO);
            dup2(slave, STDERR_FILENO);
            log_info("on a terminal");
            fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
            close(slave);
            console = read_line_from(master);
            close(master);
        } else {
            testing::internal::CaptureStderr();
            log_info("in a file");
            console = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(console.find('\x1b') != std::string::npos, c.coloured) << console;
        EXPECT_NE(console.find(c.terminal ? "on a terminal" : "in a file"), std::string::npos) << console;
    }
    // The environment belongs to the process, so the last case's value would reach the tests that
    // follow.
    unsetenv("NO_COLOR");
}

TEST_F(Log, NoFileMeansConsoleOnly) {
    // Detaching leaves the stream open: log.txt stays there, empty, to be read below, and TearDown
    // still closes it.
    log_file_set(nullptr);
    testing::internal::CaptureStderr();
    log_info("only on the console");
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("only on the console"), std::string::npos);
    EXPECT_EQ(written(), "");
}

// EXPECT_EXIT runs the call in a child process, so its exit with code 1 doesn't end the test run.
// The pattern is searched in the child's standard error, where the name and number passed in show
// up as "(list_add:42)".
TEST(LogDeath, MemoryFailureIsFatal) {
    EXPECT_EXIT(log_memory_failure("list_add", 42), testing::ExitedWithCode(1),
                "Critical error: memory allocation failed \\(list_add:42\\)");
}

// Gives the threaded test a suite name of its own with the same set-up and tear-down.
class LogThread : public Log {};

// Eight threads log 400 lines each, 3200 in all. The filler makes the lines long, so that pieces
// of two lines mixed together would break the pattern or the count of 180 marks.
TEST_F(LogThread, ConcurrentLinesStayWhole) {
    constexpr int THREADS = 8, LINES = 400;
    const std::string filler(180, '#');
    {
        StderrSilenced quiet;
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; t++)
            threads.emplace_back([t, &filler] {
                for (int i = 0; i < LINES; i++)
                    log_info("thread %d line %d %s end", t, i, filler.c_str());
            });
        for (auto& th : threads)
            th.join();
    }
    std::vector<std::string> lines = lines_of(written());
    ASSERT_EQ(lines.size(), static_cast<size_t>(THREADS * LINES));
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} INFO  .*:\d+: thread (\d+) line (\d+) (#+) end)");
    // Together with the line count, 3200 different pairs of thread and line show that no line was
    // lost and none written twice.
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(m[3].length(), 180);
        seen.insert({std::stoi(m[1].str()), std::stoi(m[2].str())});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(THREADS * LINES));
}

TEST_F(Log, ControlCharactersOfMessagesAreEscapedOnBothOutputs) {
    // A byte is judged by whether it belongs to a valid UTF-8 sequence. In "\xe2\x82 end" the
    // third byte is missing, so E2 stays as a Latin-1 letter would, and 82, now a raw C1 byte, is
    // escaped. In "\xed\xa0\x80" A0 may not follow ED, so the sequence is void: ED and A0 stay,
    // being outside 80 to 9F, and 80 is escaped.
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text stays", "plain text stays"},
        {"red \x1b[31mtext\x1b[0m", "red \\x1B[31mtext\\x1B[0m"},
        {"clear \x1b[2J\x1b[H", "clear \\x1B[2J\\x1B[H"},
        {"forged\n2021-03-02 14:03:09 ERROR src/x.cpp:1: fake", "forged\\x0A2021-03-02 14:03:09 ERROR src/x.cpp:1: fake"},
        {"cr\rback", "cr\\x0Dback"},
        {"bell\a tab\t del\x7f", "bell\\x07 tab\\x09 del\\x7F"},
        {"\x01\x1f", "\\x01\\x1F"},
        {"C1 in UTF-8: \xc2\x9b" "2J and \xc2\x85 end", "C1 in UTF-8: \\u009B2J and \\u0085 end"},
        {"UTF-8 letters stay: caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac", "UTF-8 letters stay: caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac"},
        {"lone lead byte at the end \xc2", "lone lead byte at the end \xc2"},
        // Raw C1 bytes, which 8-bit terminals obey, outside any UTF-8 sequence; inside one they stay.
        {"raw C1: \x9b" "2J, \x85 and \x80\x9f", "raw C1: \\x9B2J, \\x85 and \\x80\\x9F"},
        {"continuations stay: \xc4\x81 \xe2\x82\xac \xf0\x9d\x84\x9e", "continuations stay: \xc4\x81 \xe2\x82\xac \xf0\x9d\x84\x9e"},
        {"cut sequence \xe2\x82 end", "cut sequence \xe2\\x82 end"},
        {"overlong \xe0\x80\x9b and surrogate \xed\xa0\x80", "overlong \xe0\\x80\\x9B and surrogate \xed\xa0\\x80"},
        {"Latin-1 letters stay: caf\xe9 \xa0", "Latin-1 letters stay: caf\xe9 \xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The file grows with every case, so its length so far is used to cut out what this case
        // added.
        const std::string before = written();
        testing::internal::CaptureStderr();
        // The text goes in as an argument and not as the format, so a percent sign in a case would
        // not be read as a conversion.
        log_info("%s", c.text.c_str());
        const std::string console = testing::internal::GetCapturedStderr();
        const std::string added = written().substr(before.size());
        std::vector<std::string> lines = lines_of(added);
        ASSERT_EQ(lines.size(), 1u) << added;
        // Some messages contain ": " themselves, so the search starts at the source file's name.
        // The first ": " after it ends the line number, and the message begins two characters
        // further on.
        EXPECT_EQ(lines[0].substr(lines[0].find(": ", lines[0].find("test_log.cpp")) + 2), c.shown);
        // The console line keeps the logger's own colours and then shows the escaped message.
        ASSERT_EQ(lines_of(console).size(), 1u) << console;
        const std::string tail = "\x1b[0m" + c.shown + "\n";
        ASSERT_GE(console.size(), tail.size());
        EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the line begins with the clock's colour.
        EXPECT_EQ(console.rfind("\x1b[37m", 0), 0u);
    }
}

TEST_F(Log, LongMessagesAreWrittenWholeAndEscaped) {
    std::string text;
    // Every 97th character from the first on is a newline, 52 of the 5000. Each grows to the four
    // characters \x0A, so the expected text is 5000 + 52 * 3 = 5156 long.
    for (int i = 0; i < 5000; i++)
        text += static_cast<char>(i % 97 == 0 ? '\n' : 'a' + i % 26);
    std::string shown;
    for (char c : text)
        shown += c == '\n' ? std::string("\\x0A") : std::string(1, c);
    {
        StderrSilenced quiet;
        log_warn("start %s end", text.c_str());
    }
    std::vector<std::string> lines = lines_of(written());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("start " + shown + " end"), std::string::npos);
    // The 6 is the length of "start " and the 4 that of " end": the line must stop right there,
    // with nothing cut or added.
    EXPECT_EQ(lines[0].size(), lines[0].find("start ") + 6 + shown.size() + 4);
}

namespace {

// Each function holds a single call, so whichever loop uses it, the logger sees the same source
// line and the same format: one kind.
void log_same_kind(int i) { log_warn_limited("refused packet %d", i); }
void log_other_kind(int i) { log_warn_limited("other refusal %d", i); }

} // namespace

// Of 1000 calls the first ten are written and 990 only counted. The other kind has its own
// allowance, so its three lines come through whole. The counts rest on the calls of a kind falling
// within one second.
TEST_F(Log, RepeatedLinesOfAKindShowTheirFirstFewThenACount) {
    {
        StderrSilenced quiet;
        for (int i = 0; i < 1000; i++)
            log_same_kind(i);
        for (int i = 0; i < 3; i++)
            log_other_kind(i);
    }
    // The flush in written() is what brings out the pending count here, so it stands last, after
    // the other kind.
    std::vector<std::string> lines = lines_of(written());
    ASSERT_EQ(lines.size(), LOG_LIMIT_BURST + 3 + 1) << "the burst, the other kind whole, one count";
    for (unsigned i = 0; i < LOG_LIMIT_BURST; i++)
        EXPECT_NE(lines[i].find("refused packet " + std::to_string(i)), std::string::npos) << lines[i];
    EXPECT_NE(lines.back().find("990 more like it left out"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(" WARN "), std::string::npos) << "the count comes as a line of its kind";
    EXPECT_EQ(lines.back().find("refused packet"), std::string::npos);
    // Nothing left out since: flushing again adds nothing.
    EXPECT_EQ(lines_of(written()).size(), lines.size());
}

// Of the first 50 calls ten are written and 40 counted. After the pause the next line of another
// kind brings the count out ahead of itself, and packet 50 starts a new allowance, so indexes 10,
// 11 and 12 hold the count, the unlimited line and packet 50.
TEST_F(Log, AKindWritesAgainOnceItsSecondIsOver) {
    {
        StderrSilenced quiet;
        for (int i = 0; i < 50; i++)
            log_same_kind(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        log_info("an unlimited line after the second");
        log_same_kind(50);
    }
    std::vector<std::string> lines = lines_of(written());
    ASSERT_EQ(lines.size(), LOG_LIMIT_BURST + 3);
    EXPECT_NE(lines[LOG_LIMIT_BURST].find("40 more like it left out"), std::string::npos)
        << "reported with the next line of any kind";
    EXPECT_NE(lines[LOG_LIMIT_BURST + 1].find("an unlimited line"), std::string::npos);
    EXPECT_NE(lines[LOG_LIMIT_BURST + 2].find("refused packet 50"), std::string::npos);
}

TEST_F(Log, TheFileStopsAtItsLimitWithOneLineSayingSo) {
    constexpr uint64_t LIMIT = 4000;
    log_file_limit_set(LIMIT);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200; i++)
        log_info("line %03d of a long run of lines", i);
    const std::string console = testing::internal::GetCapturedStderr();
    const std::string text = written();
    EXPECT_EQ(lines_of(console).size(), 201u) << "the console keeps every line and hears the notice";
    std::vector<std::string> lines = lines_of(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines.back().find("The log file has reached its limit of 4000 bytes"), std::string::npos);
    // The notice and its newline are taken off, since only the lines before it have to keep within
    // the limit; the notice itself may go past it.
    const size_t before_notice = text.size() - lines.back().size() - 1;
    EXPECT_LE(before_notice, LIMIT);
    // The lines are equally long, as the number is padded to three digits and they come from one
    // source line. One more as long as the first would therefore have gone over the limit.
    EXPECT_GT(before_notice + lines[0].size() + 1, LIMIT) << "filled up to the limit";
    // Rebuilds the padding of %03d, 7 as "007" and 42 as "042", to show that the file holds the
    // run from its start without a gap.
    for (size_t i = 0; i + 1 < lines.size(); i++)
        EXPECT_NE(lines[i].find("line " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i)),
                  std::string::npos);
    {
        StderrSilenced quiet;
        log_warn("after the notice");
    }
    EXPECT_EQ(written(), text) << "nothing more reaches the file";
}

TEST_F(Log, ALimitCountsWhatTheFileHeldWhenItWasSet) {
    // Swaps the fixture's stream for one on a file that already has content. The logger lets go
    // before the close, and the member is set again below so that TearDown closes the new stream.
    log_file_set(nullptr);
    fclose(file);
    {
        FILE* old = fopen("log.txt", "w");
        ASSERT_NE(old, nullptr);
        fputs(std::string(3000, 'x').c_str(), old);
        fputc('\n', old);
        fclose(old);
    }
    file = fopen("log.txt", "a");
    ASSERT_NE(file, nullptr);
    log_file_set(file);
    // Set once the file is attached, when it holds 3000 characters and a newline. That leaves 3200
    // - 3001 = 199 bytes for new lines.
    log_file_limit_set(3200);
    {
        StderrSilenced quiet;
        for (int i = 0; i < 20; i++)
            log_info("appended line %d", i);
    }
    std::vector<std::string> lines = lines_of(written());
    ASSERT_GE(lines.size(), 3u);
    // Fewer than six means the old line, the notice and at most three of the twenty new lines.
    EXPECT_LT(lines.size(), 6u) << "only what fits beside the earlier 3001 bytes";
    EXPECT_NE(lines.back().find("reached its limit"), std::string::npos);
}
