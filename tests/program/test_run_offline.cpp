// "./run" without arguments: the development server is the game, a match against 7 bots named
// "Local match (bots)", and every service; the client opens its browser pointed at it on loopback,
// lists the local server twice (from the list and from LAN discovery, their pings drawn in the bright
// green of servers with players: the bots), joins it with one click, and when the window closes the
// server goes too.
#include "support/test_network_fixture.h"
#include "support/test_window_x11.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

namespace {

constexpr double BUILD_TIMEOUT = 300.0; // ./run builds what is missing first; normally nothing is

// A UDP port nothing on loopback listens on right now.
int free_udp_port() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) == 0)
        port = ntohs(at.sin_port);
    close(s);
    return port;
}

// A child of a process whose command line starts with this program.
pid_t child_running(pid_t parent, const std::string& program) {
    std::string out = twx::capture("timeout 5 pgrep -P " + std::to_string(parent) + " -f '^" + program + " '");
    return static_cast<pid_t>(strtol(out.c_str(), nullptr, 10));
}

bool runs(pid_t pid, const std::string& program) {
    std::string command = twx::capture("timeout 5 ps -o args= -p " + std::to_string(pid));
    return pid > 0 && command.rfind(program, 0) == 0;
}

// What the script started ends with the test, also when a check fails half-way: the client first (the
// script then stops the server itself), the server if it is still there.
struct ScriptChildren {
    pid_t client = 0, server = 0;
    ~ScriptChildren() {
        for (auto [pid, program] : {std::pair{client, "./tarnwick"}, std::pair{server, "build/tarnwick-devserver"}}) {
            if (!runs(pid, program))
                continue;
            kill(pid, SIGTERM);
            for (int i = 0; i < 50 && runs(pid, program); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

bool wait_for_text(const twx::ScratchDir& dir, const std::string& text, double timeout) {
    auto start = std::chrono::steady_clock::now();
    while (twx::seconds_since(start) < timeout) {
        if (dir.read("output.txt").find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Text rows of the table's ping column: runs of lines with pixels of the green (0, 255, 0) of a fast
// ping to a server that has players.
std::vector<int> ping_rows(const twx::WindowShot& shot) {
    std::vector<int> rows;
    int last = -10;
    for (int y = 0; y < shot.height; y++) {
        bool green = false;
        for (int x = shot.width * 3 / 4; x < shot.width * 7 / 8 && !green; x++) {
            const unsigned char* p = shot.at(x, y);
            green = p[0] < 30 && p[1] > 225 && p[2] < 30;
        }
        if (!green)
            continue;
        if (y - last > 4)
            rows.push_back(y);
        last = y;
    }
    return rows;
}

} // namespace

TEST(RunScriptX11, OfflineRunServesTheBrowserFromTheLocalServerAndJoinsIt) {
    if (std::string(TW_BINARY_DIR) != std::string(TW_SOURCE_DIR) + "/build")
        GTEST_SKIP() << "./run builds and starts build/, which is not this build";
    twx::XInputLock lock;
    twx::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const int port = free_udp_port();
    ASSERT_GT(port, 0);
    setenv("TW_DEV_PORT", std::to_string(port).c_str(), 1);
    setenv("TW_JOBS", "2", 1);
    pid_t script = twx::spawn_in(dir.path, std::string(TW_SOURCE_DIR) + "/run", {});
    unsetenv("TW_DEV_PORT");
    unsetenv("TW_JOBS");
    ASSERT_GT(script, 0);
    twx::ChildGuard guard{script};
    ScriptChildren children;

    const std::string serving = "Development server on 127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(wait_for_text(dir, serving, BUILD_TIMEOUT)) << dir.read("output.txt");
    pid_t& client = children.client;
    pid_t& server = children.server;
    for (int i = 0; i < 100 && (!client || !server); i++) {
        client = child_running(script, "./tarnwick");
        server = child_running(script, "build/tarnwick-devserver");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(client, 0) << dir.read("output.txt");
    ASSERT_GT(server, 0);
    // The server runs the match: its LAN answer names it and counts the bots.
    nlohmann::json lan;
    for (int i = 0; i < 100 && !lan.is_object(); i++) {
        lan = nlohmann::json::parse(net_test::udp_ask(port, "HELLOLAN"), nullptr, false);
        if (!lan.is_object() || lan.value("players_current", 0) < 7)
            lan = nlohmann::json();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(lan.is_object()) << dir.read("output.txt");
    EXPECT_EQ(lan.value("name", ""), "Local match (bots)");
    EXPECT_EQ(lan.value("players_current", 0), 7);
    // The client's command line names the local services, and nothing of the public ones.
    const std::string command = twx::capture("timeout 5 ps -o args= -p " + std::to_string(client));
    EXPECT_NE(command.find("--serverlist-host http://127.0.0.1:"), std::string::npos) << command;
    EXPECT_NE(command.find("--services-host http://127.0.0.1:"), std::string::npos) << command;
    EXPECT_NE(command.find("--lan-broadcast 127.0.0.1"), std::string::npos) << command;
    // Its user files stay in the build tree.
    EXPECT_NE(command.find("--home " + std::string(TW_SOURCE_DIR) + "/build/home"), std::string::npos) << command;

    unsigned long window = twx::wait_for_window(client, 30.0);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    ASSERT_TRUE(wait_for_text(dir, "Server list: 1 servers", 20.0)) << dir.read("output.txt");
    EXPECT_TRUE(wait_for_text(dir, "newest game version: v0.1.4", 10.0));

    // The local server has one row, with a measured ping: the list names it and LAN discovery finds
    // it, at the same address.
    std::vector<int> rows;
    auto start = std::chrono::steady_clock::now();
    while (twx::seconds_since(start) < 20.0) {
        rows = ping_rows(twx::capture_window(window, 800, 600));
        if (rows.size() >= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the LAN answer too, had it made a row
    rows = ping_rows(twx::capture_window(window, 800, 600));
    ASSERT_EQ(rows.size(), 1u) << "the listed server, which LAN discovery found as well";

    // A click on the row joins. On a busy machine the table can still move (a late news row)
    // between the picture and the click: the rows are found again and the click repeated then.
    const std::string joined = "Connection to vxa://127.0.0.1:" + std::to_string(port) + " successful";
    bool connected = false;
    for (int attempt = 0; attempt < 3 && !connected; attempt++) {
        if (attempt > 0) {
            rows = ping_rows(twx::capture_window(window, 800, 600));
            ASSERT_EQ(rows.size(), 1u) << "the browser is still there when no join began";
        }
        ASSERT_EQ(system(("timeout 5 xdotool mousemove --window " + std::to_string(window) + " 400 " +
                          std::to_string(rows[0] + 4))
                             .c_str()),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(system("timeout 5 xdotool click 1"), 0);
        connected = wait_for_text(dir, joined, 8.0);
        // A join that began is waited for, not clicked again.
        if (!connected && dir.read("output.txt").find("Connecting to 127.0.0.1") != std::string::npos)
            connected = wait_for_text(dir, joined, 20.0);
    }
    EXPECT_TRUE(connected) << dir.read("output.txt");

    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(script, 30.0), 0) << dir.read("output.txt");
    // The script took the server with it.
    for (int i = 0; i < 50 && runs(server, "build/tarnwick-devserver"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(runs(server, "build/tarnwick-devserver")) << "the development server outlived ./run";
    EXPECT_EQ(dir.read("output.txt").find("tarnwick.net"), std::string::npos);
}
