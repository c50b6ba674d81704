// The connection procedure runs inside network_update: starting it returns at once, and the frames
// the main loop draws meanwhile step it to its end, which the connect_finished hook reports once.
#include "support/test_network_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

using namespace net_test;

namespace {

struct Finished {
    int calls = 0;
    int connected = -1;
    std::string reason;
};
Finished finished;
int sessions_ended = 0;

void record_finished(int connected, const char* reason) {
    finished.calls++;
    finished.connected = connected;
    finished.reason = reason ? reason : "(null)";
}
void record_session_ended(const char*) { sessions_ended++; }

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class NetworkConnectThread : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        finished = Finished{};
        sessions_ended = 0;
        NetworkHooks hooks = app_network_hooks();
        hooks.connect_finished = record_finished;
        hooks.session_ended = record_session_ended;
        network_hooks_set(hooks);
    }

    // Steps the procedure the way the main loop does, one "frame" a millisecond, until it ends.
    // Returns the longest single step in seconds.
    double step_until_finished(double limit_seconds) {
        double longest = 0;
        auto start = Clock::now();
        while (network_connecting != NETWORK_CONNECT_IDLE && seconds_since(start) < limit_seconds) {
            auto t = Clock::now();
            network_update();
            longest = std::max(longest, seconds_since(t));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return longest;
    }
};

// A bound UDP socket that never answers: nothing else can take its port meanwhile.
struct SilentPort {
    int fd = -1;
    int port = 0;
    SilentPort() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        socklen_t length = sizeof at;
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.sin_port);
    }
    ~SilentPort() { close(fd); }
};

} // namespace

TEST_F(NetworkConnectThread, StartReturnsAtOnceAndTheStepsJoin) {
    start(options());
    auto t0 = Clock::now();
    ASSERT_EQ(network_connect_start(address().c_str()), 1);
    EXPECT_LT(seconds_since(t0), 0.2);
    EXPECT_EQ(network_connecting, NETWORK_CONNECT_WAITING);
    EXPECT_TRUE(network_world_pending());
    EXPECT_EQ(finished.calls, 0);
    EXPECT_STREQ(network_session().address, address().c_str());

    step_until_finished(10);
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(finished.connected, 1);
    EXPECT_EQ(network_connected, 1);
    EXPECT_EQ(network_session().protocol_version, 3);
    // The map came during the first second, or comes now; then the world is there.
    ASSERT_TRUE(pump([] { return !network_world_pending(); }));
    EXPECT_TRUE(world_is(map));
    EXPECT_EQ(sessions_ended, 0);
}

TEST_F(NetworkConnectThread, SilentServerFailsWithNoResponseWhileEveryStepReturns) {
    SilentPort silent;
    ASSERT_GT(silent.port, 0);
    std::string addr = "vxa://127.0.0.1:" + std::to_string(silent.port);
    ASSERT_EQ(network_connect_start(addr.c_str()), 1);
    auto t0 = Clock::now();
    double longest = step_until_finished(10);
    double total = seconds_since(t0);
    // No step waits for the server: each returns well within a frame.
    EXPECT_LT(longest, 0.1);
    EXPECT_GT(total, 4.5); // two attempts of 2.5 s
    EXPECT_LT(total, 7.0);
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(finished.connected, 0);
    EXPECT_EQ(finished.reason, "No response");
    EXPECT_STREQ(network_connect_reason(), "No response");
    EXPECT_EQ(network_connected, 0);
    EXPECT_FALSE(network_world_pending());
    std::string log = log_text();
    EXPECT_EQ(count(log, "(protocol 3)"), 1);
    EXPECT_EQ(count(log, "(protocol 4)"), 1);
}

TEST_F(NetworkConnectThread, RefusalOfTheFirstVersionIsNoSessionEnd) {
    DevServerOptions o = options();
    o.accept_version_3 = false;
    start(o);
    ASSERT_EQ(network_connect_start(address().c_str()), 1);
    step_until_finished(10);
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(finished.connected, 1);
    EXPECT_EQ(network_session().protocol_version, 4);
    // The refusal is logged as the server's disconnect, but the screen is not told of a session end.
    EXPECT_EQ(count(log_text(), "server disconnected! reason: Wrong protocol"), 1);
    EXPECT_EQ(sessions_ended, 0);
}

TEST_F(NetworkConnectThread, RefusalOfBothVersionsFailsWithTheServersReason) {
    DevServerOptions o = options();
    o.accept_version_3 = false;
    o.accept_version_4 = false;
    start(o);
    ASSERT_EQ(network_connect_start(address().c_str()), 1);
    step_until_finished(10);
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(finished.connected, 0);
    EXPECT_EQ(finished.reason, "Wrong protocol");
    EXPECT_EQ(network_connected, 0);
    EXPECT_EQ(devserver_status(server).refused, 2);
    EXPECT_EQ(sessions_ended, 0);
}

TEST_F(NetworkConnectThread, DisconnectGivesUpAWaitingAttemptAndANewOneWorks) {
    SilentPort silent;
    std::string addr = "vxa://127.0.0.1:" + std::to_string(silent.port);
    ASSERT_EQ(network_connect_start(addr.c_str()), 1);
    network_update();
    network_disconnect();
    EXPECT_EQ(network_connecting, NETWORK_CONNECT_IDLE);
    EXPECT_EQ(network_connected, 0);
    EXPECT_FALSE(network_world_pending());
    for (int i = 0; i < 20; i++)
        network_update();
    EXPECT_EQ(finished.calls, 0); // given up by the player: nothing to report

    start(options());
    ASSERT_TRUE(join());
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(finished.connected, 1);
}

TEST_F(NetworkConnectThread, AddressesThatAreNoneFailAtOnce) {
    EXPECT_EQ(network_connect_start("127.0.0.1:32887"), 0); // no scheme
    EXPECT_EQ(network_connect_start(nullptr), 0);
    EXPECT_EQ(network_connecting, NETWORK_CONNECT_IDLE);
    EXPECT_EQ(finished.calls, 0);
}

// The development server can pace its map: the received part then grows over many frames, which is
// what the loading bar shows.
TEST_F(NetworkConnectThread, PacedMapArrivesPieceByPiece) {
    DevServerOptions o = options();
    o.chunk_size = 65536;
    o.chunk_delay_ms = 40;
    start(o);
    const int total = int(devserver_compressed_size(server));
    ASSERT_GT(total, 20 * 65536); // enough chunks to see the growth
    ASSERT_EQ(network_connect_start(address().c_str()), 1);
    std::vector<int> seen;
    auto t0 = Clock::now();
    while (seconds_since(t0) < 20 && (network_world_pending() || seen.empty())) {
        network_update();
        if (network_map_transfer && (seen.empty() || seen.back() != network_map_received))
            seen.push_back(network_map_received);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(network_world_pending());
    EXPECT_GT(seconds_since(t0), 20 * 0.04); // at least the pauses between the chunks
    ASSERT_GE(seen.size(), 10u);
    for (size_t i = 1; i < seen.size(); i++)
        EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_LT(seen[seen.size() / 2], total);
    EXPECT_TRUE(world_is(map));
}
