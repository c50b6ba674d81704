// The command line answered as Linux programs answer it, before anything starts: --help and -h print
// the usage once on standard output, --version the version, an unknown option or an address that is
// none a short error and the usage on standard error (status 2). None of them opens a window or even
// connects to the X server, makes a folder or writes a file.
#include "support/test_window_x11.h"

#include "app/main.h"
#include "base/version.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double EXIT_TIMEOUT = 20.0;
constexpr int X_TCP_PORT = 6000; // display N listens on 6000 + N

// A listening socket on 127.0.0.1 where an X server of display 127.0.0.1:N would be: a client that
// tried to open a window would connect here.
struct FakeXServer {
    int fd = -1;
    int display = -1;
    FakeXServer() {
        for (int n = 40; n < 100 && display < 0; n++) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            at.sin_port = htons(static_cast<uint16_t>(X_TCP_PORT + n));
            if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(s, 4) == 0) {
                fd = s;
                display = n;
            } else if (s >= 0) {
                close(s);
            }
        }
    }
    ~FakeXServer() {
        if (fd >= 0)
            close(fd);
    }
    std::string name() const { return "127.0.0.1:" + std::to_string(display); }
    // Takes a waiting connection and hangs up on it at once (the client's window system then fails to
    // start); true when there was one.
    bool hang_up() const {
        int client = accept(fd, nullptr, nullptr);
        if (client < 0)
            return false;
        close(client);
        return true;
    }
};

struct Answer {
    int status = -1;
    std::string out, err;
    bool x_connected = false;
    std::vector<std::string> left; // what the program left in its working directory or its home
};

// Runs the program with these arguments from an empty working directory, with an empty home and none
// of the XDG or TARNWICK_HOME variables, and the display pointing at the fake X server.
Answer ask(const std::vector<std::string>& args) {
    Answer a;
    twx::ScratchDir dir;
    EXPECT_FALSE(dir.path.empty());
    fs::create_directories(dir.path / "cwd");
    fs::create_directories(dir.path / "home");
    FakeXServer x;
    EXPECT_GE(x.display, 0) << "no free port for the fake X server";
    std::vector<std::string> env;
    for (const std::string& e : twx::environment_without({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "TARNWICK_HOME"}))
        if (e.rfind("XDG_", 0) != 0)
            env.push_back(e);
    env.push_back("DISPLAY=" + x.name());
    env.push_back("HOME=" + (dir.path / "home").string());
    std::vector<std::string> argv = {std::string(TW_GAME_DIR) + "/tarnwick"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = twx::spawn_with_env(dir.path / "cwd", argv, env, (dir.path / "out.txt").string(),
                                    (dir.path / "err.txt").string());
    EXPECT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    auto start = std::chrono::steady_clock::now();
    while (a.status < 0 && twx::seconds_since(start) < EXIT_TIMEOUT) {
        a.x_connected |= x.hang_up();
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            a.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    guard.pid = a.status < 0 ? pid : -1;
    a.out = dir.read("out.txt");
    a.err = dir.read("err.txt");
    for (const char* place : {"cwd", "home"})
        for (const auto& entry : fs::recursive_directory_iterator(dir.path / place))
            a.left.push_back(entry.path().string());
    return a;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The usage text the program prints, line by line (its own list, tested in tests/app).
const std::string& usage_text() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; const char* line = main_usage_line(i); i++)
            t += std::string(line) + "\n";
        return t;
    }();
    return text;
}

} // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, usage_text()},
        {{"-h"}, usage_text()},
        // Wherever it stands, and before an address or a map is looked at.
        {{"-vxa://127.0.0.1:1", "--help"}, usage_text()},
        {{"--map", "no-such.vxl", "-h"}, usage_text()},
        {{"--version"}, std::string("tarnwick ") + TARNWICK_VERSION_NUMBER + "\n"},
        {{"--home", "/nonexistent/h", "--version"}, std::string("tarnwick ") + TARNWICK_VERSION_NUMBER + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Answer a = ask(c.args);
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(a.out, c.out);
        EXPECT_EQ(a.err, "");
        EXPECT_FALSE(a.x_connected) << "the program connected to the X server";
        EXPECT_TRUE(a.left.empty()) << a.left.front();
    }
    EXPECT_EQ(count(usage_text(), "Usage: "), 1u);
    EXPECT_NE(usage_text().find("--home <folder>"), std::string::npos);
}

TEST(CommandLine, WrongArgumentsAreAShortErrorAndTheUsageOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--bogus"}, "tarnwick: unknown option '--bogus'"},
        {{"-x"}, "tarnwick: unknown option '-x'"},
        {{"-vxa://127.0.0.1:1", "--fullscreen"}, "tarnwick: unknown option '--fullscreen'"},
        {{"127.0.0.1"}, "tarnwick: not a server address: '127.0.0.1' (one looks like -vxa://127.0.0.1:32887)"},
        {{"--lan-port", "0"}, "tarnwick: --lan-port needs a port from 1 to 65526"},
        {{"--home"}, "tarnwick: --home needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        Answer a = ask(c.args);
        EXPECT_EQ(a.status, 2);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.err, c.first_line + "\n" + usage_text());
        EXPECT_FALSE(a.x_connected) << "the program connected to the X server";
        EXPECT_TRUE(a.left.empty()) << a.left.front();
    }
}

// The test's fake X server is one: a run that does open a window connects to it (and fails there,
// having no real server), so the checks above can see a connection.
TEST(CommandLine, ARunThatOpensAWindowIsSeenConnecting) {
    Answer a = ask({"--serverlist-host", "", "--services-host", "", "--lan-broadcast", ""});
    EXPECT_EQ(a.status, 1) << a.err;
    EXPECT_TRUE(a.x_connected);
}
