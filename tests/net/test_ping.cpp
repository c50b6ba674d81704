// The ping thread against real UDP sockets on loopback: the development server's services, and
// plain sockets standing in for servers that answer oddly.
#include "support/services_fixture.h"

#include "base/config.h"
#include "net/ping.h"
#include "net/serverlist.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace services_test;

namespace {

// Holds a copy of one callback's arguments, so it stays readable after the callback has returned.
// lan records whether an entry was passed: LAN answers bring an entry, answers to ping_check bring
// only the time and the identifier.
struct Result {
    bool lan;
    ServerEntry entry;
    float seconds;
    std::string identifier;
};

// What the callbacks saw; they run on the ping thread.
std::mutex results_lock;
std::vector<Result> results;
// Counted on the ping thread and read by the test body without results_lock, hence atomic.
std::atomic<int> done_calls{0};

void on_result(const ServerEntry* entry, float seconds, const char* identifier) {
    std::lock_guard<std::mutex> guard(results_lock);
    // Both pointers may be null. A null identifier becomes empty text, because a std::string must
    // not be built from a null pointer.
    results.push_back(Result{entry != nullptr, entry ? *entry : ServerEntry{}, seconds, identifier ? identifier : ""});
}

void on_done() { done_calls++; }

// Returns a copy taken under the lock, so a test can walk the results while the ping thread is
// still adding to them.
std::vector<Result> seen() {
    std::lock_guard<std::mutex> guard(results_lock);
    return results;
}

// A UDP socket on loopback that plays a server by hand.
struct FakeServer {
    int fd = -1;
    int port = 0;
    FakeServer() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, so bind picks a free one. getsockname then reads it back into the same
        // structure, and tests pass it to ping_check or ping_set_lan.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~FakeServer() { close(fd); }
    // The next datagram within the time, and where it came from.
    std::string receive(sockaddr_in* from, int timeout_ms = 3000) {
        pollfd p{fd, POLLIN, 0};
        // A timeout gives empty text, so a test comparing the result with "HELLO" fails instead of
        // hanging when nothing is sent.
        if (poll(&p, 1, timeout_ms) != 1)
            return "";
        char buffer[600];
        socklen_t len = sizeof *from;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), &len);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }
    void send_to(const sockaddr_in& to, const std::string& text) {
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

class PingThread : public ServicesFixture {
protected:
    // The results and the counter are globals shared by all tests here, so they are emptied before
    // ping_init allows a new thread to report.
    void SetUp() override {
        ServicesFixture::SetUp();
        config_settings_reset();
        {
            std::lock_guard<std::mutex> guard(results_lock);
            results.clear();
        }
        done_calls = 0;
        ping_init();
        ping_set_lan("", 0); // no test broadcasts; the LAN tests aim at loopback
    }

    void TearDown() override {
        // This waits for the ping thread to end, so no callback or request is still under way when
        // the LAN target changes and the base fixture takes its services down.
        ping_deinit();
        ping_set_lan(nullptr, 0);
        ServicesFixture::TearDown();
    }

    // Gives false if the thread still runs when the time is up. The thread ends by itself once
    // nothing is left to wait for, so this also means that every ping was answered or dropped.
    static bool wait_stopped(double timeout_s = 15.0) {
        return poll_until([] { return !ping_running(); }, timeout_s);
    }

    int count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
};

} // namespace

TEST_F(PingThread, AnAnswerAfter40msReads40To42) {
    DevServiceOptions o;
    o.ping_delay_ms = 40;
    start(o, 1);
    // The best of a few rounds: a busy machine may wake either side late, but never early.
    std::vector<int> ms;
    for (int round = 0; round < 5; round++) {
        // Results of earlier rounds stay in the list, so each round waits for one more than it
        // found at its start.
        size_t before = seen().size();
        ping_check("127.0.0.1", udp_port(), "vxa://127.0.0.1:1234");
        ping_start(on_done, on_result);
        ASSERT_TRUE(poll_until([&] { return seen().size() > before; }, 5.0));
        ASSERT_TRUE(wait_stopped());
        Result r = seen().back();
        EXPECT_FALSE(r.lan);
        EXPECT_EQ(r.identifier, "vxa://127.0.0.1:1234");
        // Rounded up to whole milliseconds: 0.0403 s is 40.3 ms and reads 41.
        ms.push_back(int(std::ceil(double(r.seconds) * 1000.0)));
        if (ms.back() <= 42)
            break;
    }
    // The lower bound on the smallest value holds for every round, while the upper bound needs
    // only one round to meet it.
    EXPECT_GE(*std::min_element(ms.begin(), ms.end()), 40);
    EXPECT_LE(*std::min_element(ms.begin(), ms.end()), 42);
    EXPECT_EQ(ping_pending(), 0);
    EXPECT_GE(done_calls.load(), 1);
    EXPECT_NE(log_text().find("Ping thread stopped"), std::string::npos);
}

TEST_F(PingThread, AnythingButHiEndsThePingWithoutATime) {
    // Each answer misses "HI" in a different way: another word, one character too many, the wrong
    // case, one character too few.
    for (const char* answer : {"HELLO", "HI!", "hi", "I"}) {
        DevServiceOptions o;
        o.ping_answer = answer;
        start(o, 1);
        ping_check("127.0.0.1", udp_port(), "odd");
        ping_start(on_done, on_result);
        ASSERT_TRUE(wait_stopped(3.0)) << answer; // well before the first resend
        EXPECT_EQ(ping_pending(), 0) << answer;
        // A single request shows that the odd answer ended the ping, with no resend to the same
        // server.
        EXPECT_EQ(devservices_pings(services), 1) << answer;
        devservices_stop(services);
        services = nullptr;
    }
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(count(log_text(), "Ping timeout"), 0);
}

TEST_F(PingThread, HiFollowedByAZeroByteStillCounts) {
    FakeServer server;
    ping_check("127.0.0.1", server.port, "zero");
    ping_start(on_done, on_result);
    sockaddr_in client{};
    ASSERT_EQ(server.receive(&client), "HELLO");
    // The length is given because the literal alone would stop at the zero byte: 2 letters, the
    // zero and 4 more letters make 7 bytes.
    server.send_to(client, std::string("HI\0junk", 7));
    ASSERT_TRUE(wait_stopped(3.0));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].identifier, "zero");
}

TEST_F(PingThread, ASilentServerIsAskedFourTimesThenDropped) {
    DevServiceOptions o;
    o.ping_silent = true;
    start(o, 1);
    auto begin = Clock::now();
    ping_check("127.0.0.1", udp_port(), "silent");
    ping_start(on_done, on_result);
    EXPECT_EQ(ping_pending(), 1);
    ASSERT_TRUE(wait_stopped(15.0));
    double took = seconds_since(begin);
    // Three resends, two seconds apart, then dropped two seconds after the last.
    EXPECT_GE(took, 4 * PING_TIMEOUT_SECONDS);
    // With two seconds per wait the drop comes at 8 s, and the thread has until 11 s to be seen as
    // ended.
    EXPECT_LT(took, 4 * PING_TIMEOUT_SECONDS + 3.0);
    // One line is logged per resend. The final drop must not log the retry line again, or the
    // count would be one higher.
    EXPECT_EQ(count(log_text(), "Ping timeout on some server(s), retrying"), PING_RESENDS);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(done_calls.load(), 1);
}

TEST_F(PingThread, AnAnswerFromAnotherAddressChangesNothing) {
    FakeServer server, stranger;
    ping_check("127.0.0.1", server.port, "real");
    ping_start(on_done, on_result);
    sockaddr_in client{};
    ASSERT_EQ(server.receive(&client), "HELLO");
    stranger.send_to(client, "HI");
    // The condition is never true, so this is a plain wait of 0.1 s that gives the stranger's
    // answer time to arrive and be handled.
    poll_until([] { return false; }, 0.1);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(ping_pending(), 1);
    server.send_to(client, "HI");
    ASSERT_TRUE(wait_stopped(3.0));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].identifier, "real");
}

TEST_F(PingThread, ANameIsLookedUpOnThePingThread) {
    DevServiceOptions o;
    start(o, 1);
    ping_check("localhost", udp_port(), "by name");
    ping_start(on_done, on_result);
    ASSERT_TRUE(wait_stopped(5.0));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].identifier, "by name");
}

TEST_F(PingThread, BadTargetsAreNotQueued) {
    // A null address, then the two ports just outside the valid range of 1 to 65535. The queue is
    // checked without starting the thread, so nothing could have emptied it in between.
    ping_check(nullptr, 32887, "x");
    ping_check("127.0.0.1", 0, "x");
    ping_check("127.0.0.1", 65536, "x");
    EXPECT_EQ(ping_pending(), 0);
}

TEST_F(PingThread, LanDiscoveryFindsTheServerAndReadsItsAnswer) {
    // Only the full form fills the fields. The empty and malformed answers must still produce a
    // row, with empty texts and zero counts.
    struct Case {
        int form;
        const char* name;
        const char* map;
        int players_max;
    } cases[] = {
        {DEV_LAN_FULL, "Loopback test server", "island", 32},
        {DEV_LAN_EMPTY, "", "", 0},
        {DEV_LAN_MALFORMED, "", "", 0},
    };
    for (const Case& c : cases) {
        DevServiceOptions o;
        o.lan_answer = c.form;
        start(o, 1);
        devservices_set_players(services, 3);
        {
            // Rows from the previous form would satisfy the search below at once if the new server
            // got the same port.
            std::lock_guard<std::mutex> guard(results_lock);
            results.clear();
        }
        // The server listens on the third of the ten ports.
        ping_set_lan("127.0.0.1", udp_port() - 2);
        ping_start(on_done, on_result); // no public server: the LAN window alone keeps the thread
        // ENet gives the answer's address as a number; the row has it as a dotted quad.
        std::string identifier = "vxa://127.0.0.1:" + std::to_string(udp_port());
        auto found = [&] {
            // Other servers on loopback may answer the query as well, so rows are matched by
            // identifier and not by position or number.
            for (const Result& r : seen())
                if (r.lan && r.entry.identifier == identifier)
                    return true;
            return false;
        };
        ASSERT_TRUE(poll_until(found, 5.0)) << c.form;
        for (const Result& r : seen()) {
            if (!r.lan || r.entry.identifier != identifier)
                continue;
            EXPECT_STREQ(r.entry.country, "LAN");
            EXPECT_STREQ(r.entry.name, c.name) << c.form;
            EXPECT_STREQ(r.entry.map, c.map) << c.form;
            EXPECT_EQ(r.entry.players_max, c.players_max) << c.form;
            EXPECT_EQ(r.entry.players_current, c.form == DEV_LAN_FULL ? 3 : 0) << c.form;
            EXPECT_GE(r.entry.ping, 0);
            // The row's ping is the callback's time rounded up to whole milliseconds, so 0.0012 s
            // has to read 2.
            EXPECT_EQ(r.entry.ping, int(std::ceil(double(r.seconds) * 1000.0)));
        }
        EXPECT_EQ(devservices_lan_queries(services), 1) << c.form;
        ASSERT_TRUE(wait_stopped(5.0));
        devservices_stop(services);
        services = nullptr;
    }
}

TEST_F(PingThread, LanAnswersAreReadSafely) {
    // Texts are cut to their fields, 31 characters for the name and 7 for the mode. Numbers are
    // cut toward zero, -7.5 giving -7, and held in the int range, 1e12 giving INT32_MAX. Wrong
    // types and broken JSON read as empty or 0.
    struct Case {
        std::string text;
        const char* name;
        const char* mode;
        int players;
    } cases[] = {
        {R"({"name":"n","game_mode":"ctf","map":"m","players_current":4,"players_max":8})", "n", "ctf", 4},
        {R"({"name":"a name far longer than thirty-one characters","game_mode":"arena mode"})",
         "a name far longer than thirty-o", "arena m", 0},
        {R"({"players_current":1e12})", "", "", INT32_MAX},
        {R"({"players_current":-7.5})", "", "", -7},
        {R"({"name":7,"game_mode":null})", "", "", 0},
        {R"(["name","n"])", "", "", 0},
        {"", "", "", 0},
        {"{\"name\":\"n", "", "", 0},
        {std::string(511, '{'), "", "", 0},
    };
    for (const Case& c : cases) {
        ServerEntry e;
        // The entry starts full of 0x55 bytes, so a field the parser forgets to write shows up as
        // rubbish instead of passing as empty.
        memset(&e, 0x55, sizeof e);
        ping_parse_lan_answer(c.text.data(), c.text.size(), &e);
        EXPECT_STREQ(e.name, c.name) << c.text;
        EXPECT_STREQ(e.game_mode, c.mode) << c.text;
        EXPECT_EQ(e.players_current, c.players) << c.text;
        // The answer does not supply these two. The parser leaves them empty, and the rows handed
        // to on_result have them filled in.
        EXPECT_STREQ(e.identifier, "");
        EXPECT_STREQ(e.country, "");
    }
}

TEST_F(PingThread, AnOverlongLanAnswerIsSkipped) {
    FakeServer server;
    ping_set_lan("127.0.0.1", server.port);
    ping_start(on_done, on_result);
    sockaddr_in client{};
    ASSERT_EQ(server.receive(&client), "HELLOLAN");
    // Well-formed JSON of 9 + 600 + 2 = 611 bytes, so its length is the only reason to skip it.
    server.send_to(client, "{\"name\":\"" + std::string(600, 'x') + "\"}");
    // The second answer comes from the same socket, which shows that skipping one does not end the
    // listening.
    server.send_to(client, "{\"name\":\"short\"}");
    ASSERT_TRUE(poll_until([] { return !seen().empty(); }, 3.0));
    ASSERT_TRUE(wait_stopped(5.0));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_STREQ(seen()[0].entry.name, "short");
}

TEST_F(PingThread, StopEndsTheThreadAndDeinitWaitsForIt) {
    DevServiceOptions o;
    o.ping_silent = true;
    start(o, 1);
    ping_check("127.0.0.1", udp_port(), "a");
    ping_start(on_done, on_result);
    EXPECT_TRUE(ping_running());
    ping_stop();
    // The queue is empty as soon as ping_stop returns, while the thread itself may need a moment
    // more, hence the wait that follows.
    EXPECT_EQ(ping_pending(), 0);
    ASSERT_TRUE(wait_stopped(1.0));
    EXPECT_EQ(done_calls.load(), 1);

    ping_check("127.0.0.1", udp_port(), "b");
    ping_start(on_done, on_result);
    auto begin = Clock::now();
    // Unlike ping_stop, this returns only after the thread has ended, so the next check of
    // ping_running needs no polling.
    ping_deinit();
    EXPECT_LT(seconds_since(begin), 1.0);
    EXPECT_FALSE(ping_running());
    // Closed: nothing more is queued or started until the next init.
    ping_check("127.0.0.1", udp_port(), "c");
    ping_start(on_done, on_result);
    EXPECT_EQ(ping_pending(), 0);
    EXPECT_FALSE(ping_running());
    // Opened again so that the ping_deinit in TearDown has an init to match.
    ping_init();
}

TEST_F(PingThread, AStartWhileRunningReusesTheThreadAndAsksTheLanAgain) {
    FakeServer lan, slow;
    ping_set_lan("127.0.0.1", lan.port);
    ping_check("127.0.0.1", slow.port, "slow");
    ping_start(on_done, on_result);
    sockaddr_in client{};
    ASSERT_EQ(lan.receive(&client), "HELLOLAN");
    // The first run is still waiting for the slow server, so this call finds a live thread and
    // must only send the LAN query again.
    ping_start(on_done, on_result);
    EXPECT_EQ(lan.receive(&client), "HELLOLAN");
    // The slow server never answers. Without this stop the thread would go through all its resends
    // and outlast the wait below.
    ping_stop();
    ASSERT_TRUE(wait_stopped(2.0));
    EXPECT_EQ(done_calls.load(), 1); // one thread did both
}
