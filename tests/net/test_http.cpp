// The HTTP client against the development server's services on loopback: real sockets, real
// transfers, every answer shape the services can give.
#include "support/services_fixture.h"

#include "net/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace services_test;

namespace {

class Http : public ServicesFixture {};

// The body /bytes/N, /slow/N and /truncated/N carry.
std::string filler(size_t n) {
    // Letter i is 'a' + i % 26, so offset 25 holds 'z' and offset 26 starts again at 'a'. A lost
    // or repeated stretch shifts what follows unless its length is a multiple of 26. A dropped
    // block of 65536 bytes, for example, moves the pattern by 16 letters and the comparison fails.
    std::string s(n, 'a');
    for (size_t i = 0; i < n; i++)
        s[i] = char('a' + i % 26);
    return s;
}

// A loopback port on which nothing listens: bound once, then closed.
// A port bound but never listened on refuses connections; the socket stays open for the test's
// life so no other test's server can be handed the port meanwhile.
struct RefusedPort {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    RefusedPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still zero from the initialiser, which asks the kernel for a free port.
        // getsockname then reads back the number it picked.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // The port stays reserved until here, so the object has to outlive the request aimed at it.
    ~RefusedPort() { close(fd); }
};

} // namespace

// The rows sit on both sides of each limit: a host of 255 letters passes and 256 does not, port
// 65535 passes and 65536 does not. The zero-padded ports both have the value 80, so what decides
// between 15 and 17 digits is the length of the text, not the number.
TEST(HttpUrl, OnlyWellFormedHttpAndHttpsUrlsGiveARequest) {
    // Requests are created and released without a single poll: nothing is sent, nothing looked up.
    struct Case {
        std::string url;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1/list.json", true},
        {"http://127.0.0.1:8080", true},
        {"https://127.0.0.1:8443/tw/news/", true},
        {"http://127.0.0.1:65535/", true},
        {"http://127.0.0.1:" + std::string(15, '0') + "80/", false}, // 17 digits
        {"http://127.0.0.1:" + std::string(13, '0') + "80/", true},  // 15 digits
        {"http://" + std::string(255, 'h') + "/", true},
        {"http://" + std::string(256, 'h') + "/", false},
        {"http://127.0.0.1:0/", false},
        {"http://127.0.0.1:65536/", false},
        {"http://127.0.0.1:80x/", false},
        {"http://127.0.0.1:/", false},
        {"http:///path", false},
        {"http://", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/serverlist.json", false},
        {"http://127.0.0.1/a b", false},
        {"http://127.0.0.1/\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        HttpRequest* r = http_get(c.url.c_str(), 7);
        // Refusal is a null pointer given at once by http_get, so a caller has to check for it
        // before the first poll.
        EXPECT_EQ(r != nullptr, c.accepted) << c.url;
        if (r) {
            EXPECT_EQ(r->state, HTTP_PENDING);
            EXPECT_EQ(r->user_data, 7);
            // Content is an empty string from the start, not null, so it can be read in the
            // pending state too.
            EXPECT_STREQ(r->content, "");
        }
        // Runs for the refused rows as well, where r is null.
        http_release(r);
    }
    EXPECT_EQ(http_get(nullptr, 0), nullptr);
    http_release(nullptr);
}

TEST_F(Http, TheThreeDocumentsArrive) {
    start();
    struct Case {
        const char* path;
        const char* type;
        const char* starts;
    } cases[] = {
        {"/serverlist.json", "application/json", "[{"},
        {"/tw/version/", "text/plain", "v0.1.4"},
        {"/tw/news/", "application/json", "[{"},
    };
    for (const Case& c : cases) {
        HttpRequest* r = http_get(url(c.path).c_str(), 0);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(run(r), HTTP_DONE) << c.path;
        EXPECT_EQ(r->status_code, 200);
        EXPECT_STREQ(r->status_text, "OK");
        EXPECT_STREQ(r->content_type, c.type);
        // rfind with start position 0 can only match at offset 0, which makes this a prefix test
        // that does not scan the whole body.
        EXPECT_EQ(std::string(r->content).rfind(c.starts, 0), 0u) << c.path;
        // strlen stops at the first zero byte, so equality shows both that the length is right and
        // that the text is terminated exactly there.
        EXPECT_EQ(size_t(r->content_length), strlen(r->content));
        // Polling a finished request changes nothing.
        EXPECT_EQ(http_process(r), HTTP_DONE);
        http_release(r);
    }
}

// 299 and 300 mark the edge between done and failed. A 300 is a failure here because it ends the
// exchange without a 2xx answer.
TEST_F(Http, OnlyA2xxAnswerIsDone) {
    start();
    struct Case {
        int status;
        int state;
        const char* text;
    } cases[] = {
        {200, HTTP_DONE, "OK"},
        {201, HTTP_DONE, "Status"},
        {299, HTTP_DONE, "Status"},
        {300, HTTP_FAILED, "Status"},
        {404, HTTP_FAILED, "Not Found"},
        {500, HTTP_FAILED, "Internal Server Error"},
        {503, HTTP_FAILED, "Service Unavailable"},
    };
    for (const Case& c : cases) {
        HttpRequest* r = http_get(url("/status/" + std::to_string(c.status)).c_str(), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(run(r), c.state) << c.status;
        // The code is kept for failed answers too, so a caller can tell a 404 from a 503 although
        // both end as HTTP_FAILED.
        EXPECT_EQ(r->status_code, c.status);
        EXPECT_STREQ(r->status_text, c.text);
        // A failed answer's body is not offered.
        if (c.state == HTTP_FAILED) {
            EXPECT_STREQ(r->content, "");
            EXPECT_EQ(r->content_length, 0);
        } else {
            EXPECT_EQ(std::string(r->content), "status " + std::to_string(c.status) + "\n");
        }
        http_release(r);
    }
    EXPECT_NE(log_text().find("status 404 Not Found"), std::string::npos);
}

TEST_F(Http, ARefusedConnectionFailsAtOnce) {
    RefusedPort refused;
    ASSERT_GT(refused.port, 0);
    // Kept in a variable because the log line is expected to quote the address exactly as it was
    // requested.
    std::string u = "http://127.0.0.1:" + std::to_string(refused.port) + "/serverlist.json";
    HttpRequest* r = http_get(u.c_str(), 0);
    ASSERT_NE(r, nullptr);
    auto begin = Clock::now();
    EXPECT_EQ(run(r, 10.0), HTTP_FAILED);
    // Well within the connect time-out: loopback refuses immediately.
    EXPECT_LT(seconds_since(begin), double(HTTP_LIMITS_DEFAULT.connect_timeout_ms) / 1000.0);
    // Zero means that no status line was ever read, as opposed to a server that answered with an
    // error.
    EXPECT_EQ(r->status_code, 0);
    http_release(r);
    EXPECT_NE(log_text().find("HTTP request for " + u + " failed"), std::string::npos);
}

// An "https://" address is spoken over TLS, never quietly as plain HTTP: against the plain service the
// handshake never completes and the request fails at its time-out, while the same document over
// "http://" arrives.
TEST_F(Http, AnHttpsAddressSpeaksTlsAndFailsAgainstAPlainServer) {
    start();
    const std::string plain = url("/tw/version/");
    const std::string secure = "https://" + plain.substr(strlen("http://"));
    HttpLimits limits = HTTP_LIMITS_DEFAULT;
    // Shortened so that the stalled handshake ends after 1.5 seconds, well inside the 10.0 given
    // to run below.
    limits.total_timeout_ms = 1500;
    HttpRequest* r = http_get_limited(secure.c_str(), 0, limits);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(run(r, 10.0), HTTP_FAILED);
    EXPECT_EQ(r->status_code, 0) << "no HTTP answer was read";
    EXPECT_STREQ(r->content, "");
    http_release(r);
    EXPECT_NE(log_text().find("HTTP request for " + secure + " failed"), std::string::npos);

    // The second request shows that the service was up and had the document all along, so the
    // failure above comes from the scheme alone.
    r = http_get(plain.c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(run(r), HTTP_DONE);
    EXPECT_STREQ(r->content, "v0.1.4");
    http_release(r);
}

TEST_F(Http, ASilentServerFailsAtTheTotalTimeout) {
    start();
    HttpLimits limits = HTTP_LIMITS_DEFAULT;
    // limits is a copy of the defaults, so the short time-out applies to this request only.
    limits.total_timeout_ms = 400;
    HttpRequest* r = http_get_limited(url("/silent").c_str(), 0, limits);
    ASSERT_NE(r, nullptr);
    auto begin = Clock::now();
    EXPECT_EQ(run(r, 10.0), HTTP_FAILED);
    double took = seconds_since(begin);
    // The lower bound leaves 50 ms of tolerance under the 400 ms limit and proves that the request
    // really waited. The upper bound is loose for busy machines but still well short of the 10.0
    // passed to run.
    EXPECT_GE(took, 0.35);
    EXPECT_LT(took, 3.0);
    http_release(r);
    EXPECT_NE(log_text().find("timed out"), std::string::npos);
}

TEST_F(Http, ASlowBodyArrivesWholeWithoutBlockingThePolls) {
    DevServiceOptions o;
    o.http_slow_ms = 5;
    start(o);
    const size_t size = 20 * DEV_HTTP_SLOW_PIECE; // 20 pieces, about 100 ms
    HttpRequest* r = http_get(url("/slow/" + std::to_string(size)).c_str(), 0);
    ASSERT_NE(r, nullptr);
    int pending_polls = 0;
    // Polled by hand instead of through run so that the pending polls can be counted. The cap of
    // 20000 polls, each followed by a sleep of at least 1 ms, ends the loop after 20 seconds or
    // more if the body never completes.
    while (http_process(r) == HTTP_PENDING && pending_polls < 20000) {
        pending_polls++;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(r->state, HTTP_DONE);
    // The body trickled in over many frames: each poll returned while it was still on its way.
    EXPECT_GT(pending_polls, 20);
    EXPECT_EQ(std::string(r->content, size_t(r->content_length)), filler(size));
    http_release(r);
}

TEST_F(Http, BodiesOfAnySizeUpToTheCapArriveComplete) {
    start();
    // 65535, 65536 and 65537 straddle a power of two where a growing buffer is likely to be
    // resized, and HTTP_BODY_MAX itself must still pass because the cap is inclusive.
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(1000000),
                        HTTP_BODY_MAX}) {
        HttpRequest* r = http_get(url("/bytes/" + std::to_string(size)).c_str(), 0);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(run(r), HTTP_DONE) << size;
        ASSERT_EQ(size_t(r->content_length), size);
        // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a mismatch from printing megabytes
        // of text.
        EXPECT_TRUE(std::string(r->content, size) == filler(size)) << size;
        // The terminator lies one past the body, so the buffer holds size + 1 bytes even for a
        // body exactly at the cap.
        EXPECT_EQ(r->content[size], 0) << size;
        http_release(r);
    }
}

TEST_F(Http, ABodyBeyondTheCapFails) {
    start();
    // One byte too many, announced up front; and a body without end, announced nowhere.
    for (const char* path : {"/bytes/4194305", "/endless"}) {
        HttpRequest* r = http_get(url(path).c_str(), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(run(r, 20.0), HTTP_FAILED) << path;
        // What was received before the cap was hit is not handed out: length and content are both
        // reset.
        EXPECT_EQ(r->content_length, 0);
        EXPECT_STREQ(r->content, "");
        http_release(r);
    }
    EXPECT_NE(log_text().find("the body is larger than 4194304 bytes"), std::string::npos);
}

TEST_F(Http, ACapOfItsOwnHoldsForOneRequest) {
    start();
    HttpLimits limits = HTTP_LIMITS_DEFAULT;
    // The cap counts body bytes and is inclusive: 1000 arrive, 1001 fail. The endless body has to
    // be stopped by counting what comes in.
    limits.body_max = 1000;
    struct Case {
        const char* path;
        int state;
    } cases[] = {{"/bytes/1000", HTTP_DONE}, {"/bytes/1001", HTTP_FAILED}, {"/endless", HTTP_FAILED}};
    for (const Case& c : cases) {
        HttpRequest* r = http_get_limited(url(c.path).c_str(), 0, limits);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(run(r), c.state) << c.path;
        http_release(r);
    }
}

TEST_F(Http, ATruncatedBodyFails) {
    start();
    HttpRequest* r = http_get(url("/truncated/10000").c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(run(r), HTTP_FAILED);
    // The status line came through before the body broke off, so 200 stands next to HTTP_FAILED.
    // Callers must judge by the state, not by the status code.
    EXPECT_EQ(r->status_code, 200);
    EXPECT_STREQ(r->content, "");
    http_release(r);
}

TEST_F(Http, RedirectsAreFollowedUpToFive) {
    start();
    // /redirect/N gives N + 1 answers with a Location, so 4 makes five hops, the most that are
    // followed, and then the document.
    HttpRequest* r = http_get(url("/redirect/4").c_str(), 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(run(r), HTTP_DONE);
    EXPECT_STREQ(r->content, "v0.1.4");
    // Status code and text belong to the last answer of the chain, not to the redirects before it.
    EXPECT_EQ(r->status_code, 200);
    EXPECT_STREQ(r->status_text, "OK");
    http_release(r);

    r = http_get(url("/redirect/5").c_str(), 0); // six answers with a Location
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(run(r), HTTP_FAILED);
    http_release(r);
}

namespace {

// A one-shot TCP peer on loopback that reads the request, sends these bytes and closes.
struct RawPeer {
    int fd = -1;
    int port = 0;
    std::thread thread;
    explicit RawPeer(std::string answer) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Listening starts before the constructor returns, so a client can connect even if the
        // thread has not reached accept yet; the kernel queues the connection.
        listen(fd, 1);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // answer is captured by value because the parameter is gone once the constructor returns,
        // while the thread may still be waiting.
        thread = std::thread([this, answer] {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            std::string request;
            char buffer[1024];
            ssize_t n;
            // The request may come in several pieces, so the blank line that ends its headers is
            // searched for in everything gathered so far.
            while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, size_t(n));
            (void)send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Closing only the sending side signals the end of the stream, which is what ends a
            // body without a Content-Length.
            shutdown(c, SHUT_WR);
            // Reads until the client closes. Closing a socket with unread input can reset the
            // connection and cost the client the answer it has not read yet.
            while (recv(c, buffer, sizeof buffer, 0) > 0) {
            }
            close(c);
        });
    }
    ~RawPeer() {
        // Waits until the client has connected and closed its side, so the request must be
        // released before the peer goes out of scope. The listening socket is closed afterwards
        // because the thread still uses it.
        thread.join();
        close(fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/doc"; }
};

} // namespace

TEST_F(Http, AnswersOfOtherServersAreReadByTheirStatusLine) {
    struct Case {
        // Converted to std::string up to the first zero byte, so an answer in this table cannot
        // contain one.
        const char* answer;
        int state;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        // No Content-Type, and a body that ends where the connection does.
        {"HTTP/1.0 200 OK\r\n\r\nbody", HTTP_DONE, 200, "", "body"},
        {"HTTP/1.1 200 Fine\r\nContent-Type: text/x-test\r\nContent-Length: 2\r\n\r\nab", HTTP_DONE, 200,
         "text/x-test", "ab"},
        {"HTTP/1.1 204 No Content\r\n\r\n", HTTP_DONE, 204, "", ""},
        {"HTTP/1.1 abc OK\r\n\r\nbody", HTTP_FAILED, 0, "", ""},
        {"HTTP/1.1 404 Gone\r\nContent-Length: 4\r\n\r\nbody", HTTP_FAILED, 404, "", ""},
        {"SSH-2.0-not-http\r\n\r\n", HTTP_FAILED, 0, "", ""},
        {"", HTTP_FAILED, 0, "", ""},
    };
    for (const Case& c : cases) {
        // No start() in this test: the peer is the server, and it serves one connection, hence a
        // new one for each row.
        RawPeer peer(c.answer);
        HttpRequest* r = http_get(peer.url().c_str(), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(run(r), c.state) << c.answer;
        EXPECT_EQ(r->status_code, c.status) << c.answer;
        if (c.state == HTTP_DONE) {
            // A missing Content-Type reads as an empty string, not as null.
            EXPECT_STREQ(r->content_type, c.type) << c.answer;
        }
        EXPECT_STREQ(r->content, c.body) << c.answer;
        http_release(r);
    }
}

TEST_F(Http, ARequestReleasedWhilePendingLeavesNothingBehind) {
    start();
    for (const char* path : {"/silent", "/slow/100000"}) {
        HttpRequest* r = http_get(url(path).c_str(), 0);
        ASSERT_NE(r, nullptr);
        // Twenty polls with sleeps between them let the exchange get under way, so the release
        // hits a live transfer and not one that has yet to begin.
        for (int i = 0; i < 20; i++) {
            EXPECT_EQ(http_process(r), HTTP_PENDING) << path;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        http_release(r);
    }
}
