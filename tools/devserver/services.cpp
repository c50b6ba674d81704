/*
 * Answers pings, LAN queries and HTTP requests on the loopback address, with slow, cut off,
 * endless and silent HTTP answers among them. One thread runs a loop: it waits on the sockets,
 * queues answers to datagrams until their delay has passed, sends those due, then accepts and
 * serves HTTP clients. Datagrams from a socket of the game's enter by devservices_datagram, which
 * leaves the answer in a locked list and wakes the loop. Options and game description are set
 * before the thread starts and only read afterwards; what changes later is atomic, locked or the
 * thread's own.
 */
#include "services.h"

#include "base/log.h"

#include <lodepng.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// Counted from accept: a client whose request is still incomplete by then is closed without an
// answer.
constexpr auto DEV_REQUEST_TIMEOUT = std::chrono::seconds(5);
constexpr auto DEV_SILENT_HOLD = std::chrono::seconds(60);
// Checked only between two pieces of filler, so a client that stops reading in the middle of one
// is not measured against it.
constexpr auto DEV_ENDLESS_HOLD = std::chrono::seconds(120);
// Bounds how late the loop sees the stop flag and the HTTP timeouts, neither of which wakes it. It
// must stay below one second, because wait() fills only the nanoseconds of its timeout.
constexpr auto DEV_LONGEST_WAIT = std::chrono::milliseconds(20);
// The pause between pieces for /slow/ when the options set none.
constexpr int DEV_DEFAULT_SLOW_MS = 10;
constexpr size_t DEV_ENDLESS_PIECE = 64 * 1024;
constexpr int DEV_MAX_REDIRECTS = 100;
// Taken from one socket in one pass, so that a flood of datagrams cannot keep the loop from HTTP
// and from answers that are due.
constexpr int DEV_DATAGRAMS_PER_WAKE = 64;
constexpr unsigned DEV_NEWS_WIDTH = 128;
constexpr unsigned DEV_NEWS_HEIGHT = 64;

// One connection, first reading (answering false), then answering in the way send says. started is
// the time of the accept while reading and the time the answer began afterwards, so each timeout
// counts from its own phase.
struct HttpClient {
    int fd = -1;
    std::string request;
    Clock::time_point started;
    bool answering = false;
    int send = DEV_SEND_WHOLE;
    std::string out;
    // Bytes of out already sent. An endless answer sets it back to 0 with each new piece.
    size_t sent = 0;
    size_t stop_at = std::string::npos; // a truncated answer closes here
    int slow_ms = 0;
    Clock::time_point next_at;
};

// A datagram's answer waiting for its time. fd is the socket the question came to, so the reply
// leaves from the address the client asked; it may belong to the game and is not closed through
// this record.
struct DueAnswer {
    int fd;
    sockaddr_in to;
    Clock::time_point due;
    std::string text;
};

// A non-blocking loopback socket bound to port (0: any free one); a stream socket also listens.
int open_loopback(int type, int port, int* bound_port) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || (type == SOCK_STREAM && listen(fd, 8) < 0)) {
        close(fd);
        return -1;
    }
    // With port 0 the kernel chose the port, so it is read back. On failure above, bound_port
    // keeps the caller's value.
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound_port = ntohs(a.sin_port);
    // The loop reads each socket until it has no more; a blocking socket would stop the whole
    // thread there.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// /status/ may ask for any code from 200 to 599; one without an entry here, such as 418, gets the
// plain word of the default.
const char* reason_phrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A path's number after its prefix: digits only, at most nine of them.
bool path_number(const std::string& path, const char* prefix, long* value) {
    size_t n = strlen(prefix);
    if (path.compare(0, n, prefix) != 0)
        return false;
    std::string digits = path.substr(n);
    // Nine digits give at most 999999999, which fits a 32-bit long, so strtol cannot overflow.
    // Signs and spaces, which strtol would take, are refused here, so the value is not negative.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = strtol(digits.c_str(), nullptr, 10);
    return true;
}

// "abc...z" repeated to n bytes, by doubling copies: a large body costs the server little time.
std::string filler(size_t n) {
    std::string s = "abcdefghijklmnopqrstuvwxyz";
    // For n = 60 the length goes 26, 52, 104 and is then cut to 60. Every length before the cut is
    // a multiple of 26, so the alphabet runs on across the joins.
    while (s.size() < n)
        s += s;
    s.resize(n);
    return s;
}

// Compact JSON. Bytes that are not valid UTF-8, as a server name may hold, become the replacement
// character; the library's default handler would throw.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The answer for the documents a game client fetches. The status and slowness from the options
// apply only to these; the numbered test paths set their own.
DevHttpAnswer document(const DevServiceOptions& o, const char* type, std::string body) {
    return DevHttpAnswer{o.http_status, type, "", std::move(body), o.http_slow_ms > 0 ? DEV_SEND_SLOW : DEV_SEND_WHOLE};
}

std::string list_json(const DevServiceOptions& o, const DevServiceGame& g, int players) {
    // A list given in the options goes out as it is, without a check, so it can also be malformed
    // JSON.
    if (!o.serverlist_json.empty())
        return o.serverlist_json;
    json entry = {{"name", g.name},
                  {"identifier", "vxa://127.0.0.1:" + std::to_string(g.port)},
                  {"map", g.map_name},
                  {"game_mode", g.game_mode},
                  {"country", "DE"},
                  {"players_current", players},
                  {"players_max", 32}};
    return dump(json::array({entry}));
}

} // namespace

// Takes the path from a complete GET request of HTTP/1.0 or 1.1. "GET /tw/news/?x=1 HTTP/1.1"
// gives "/tw/news/". The path may have been written even when the result is false, so callers must
// look at the result first.
bool devservices_parse_request(const std::string& request, std::string* path) {
    size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    size_t line_end = request.find("\r\n");
    std::string line = request.substr(0, line_end);
    if (line.compare(0, 4, "GET ") != 0)
        return false;
    size_t space = line.find(' ', 4);
    if (space == std::string::npos || space == 4)
        return false;
    // Everything after the second space has to be the version exactly, so a further space in the
    // line makes the request invalid.
    std::string version = line.substr(space + 1);
    if (version != "HTTP/1.0" && version != "HTTP/1.1")
        return false;
    *path = line.substr(4, space - 4);
    if ((*path)[0] != '/')
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control characters.
    for (char c : *path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    // The query does not choose a document.
    *path = path->substr(0, path->find('?'));
    return true;
}

// Chooses the answer by path alone and touches no connection; begin_answer turns the result into
// bytes and timing. A numbered path with a value out of range falls through its own test to the
// 400 further down.
DevHttpAnswer devservices_answer(const DevServiceOptions& o, const DevServiceGame& g, int players,
                                 const std::string& path) {
    long n = 0;
    if (path == "/serverlist.json")
        return document(o, "application/json", list_json(o, g, players));
    if (path == "/tw/version/")
        return document(o, "text/plain", o.version);
    if (path == "/tw/news/")
        return document(o, "application/json", o.news_json.empty() ? devservices_news(g) : o.news_json);
    if (path_number(path, "/status/", &n) && n >= 200 && n <= 599)
        return DevHttpAnswer{int(n), "text/plain", "", "status " + std::to_string(n) + "\n", DEV_SEND_WHOLE};
    if (path_number(path, "/bytes/", &n) && size_t(n) <= DEV_HTTP_BYTES_MAX)
        return DevHttpAnswer{200, "application/octet-stream", "", filler(size_t(n)), DEV_SEND_WHOLE};
    if (path_number(path, "/slow/", &n) && size_t(n) <= DEV_HTTP_BYTES_MAX)
        return DevHttpAnswer{200, "application/octet-stream", "", filler(size_t(n)), DEV_SEND_SLOW};
    if (path_number(path, "/truncated/", &n) && size_t(n) <= DEV_HTTP_BYTES_MAX)
        return DevHttpAnswer{200, "application/octet-stream", "", filler(size_t(n)), DEV_SEND_TRUNCATED};
    if (path == "/endless")
        return DevHttpAnswer{200, "application/octet-stream", "", "", DEV_SEND_ENDLESS};
    if (path == "/silent")
        return DevHttpAnswer{200, "text/plain", "", "", DEV_SEND_SILENT};
    if (path_number(path, "/redirect/", &n) && n <= DEV_MAX_REDIRECTS) {
        // The number counts down to the version document: /redirect/2 leads to /redirect/1,
        // /redirect/0 and then /tw/version/, which makes three redirects in all.
        std::string to = n > 0 ? "/redirect/" + std::to_string(n - 1) : "/tw/version/";
        return DevHttpAnswer{302, "text/plain", to, "moved\n", DEV_SEND_WHOLE};
    }
    // Reached only when the number was missing, not made of digits or out of range, as in
    // /status/700 or /bytes/x. These tests must stay after the ones above, or they would catch the
    // good numbers too.
    if (path.compare(0, 8, "/status/") == 0 || path.compare(0, 7, "/bytes/") == 0 ||
        path.compare(0, 6, "/slow/") == 0 || path.compare(0, 11, "/truncated/") == 0 ||
        path.compare(0, 10, "/redirect/") == 0)
        return DevHttpAnswer{400, "text/plain", "", "bad number\n", DEV_SEND_WHOLE};
    return DevHttpAnswer{404, "text/plain", "", "not found\n", DEV_SEND_WHOLE};
}

// Builds the status line and headers up to the blank line. The length is that of the whole body
// even for a truncated answer, which is how the client can tell that bytes are missing.
std::string devservices_head(const DevHttpAnswer& a) {
    std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_phrase(a.status) +
                       "\r\nContent-Type: " + a.content_type + "\r\nConnection: close\r\n";
    if (!a.location.empty())
        head += "Location: " + a.location + "\r\n";
    // An endless answer has no length to state; the client can only read until the connection
    // closes.
    if (a.send != DEV_SEND_ENDLESS)
        head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    return head + "\r\n";
}

// Returns 1 for a ping, 2 for a LAN query and 0 for anything else. The length must match exactly,
// since the ping's text is also the beginning of the query's.
int devservices_classify_datagram(const uint8_t* data, size_t length) {
    if (length == 5 && memcmp(data, "HELLO", 5) == 0)
        return 1;
    if (length == 8 && memcmp(data, "HELLOLAN", 8) == 0)
        return 2;
    return 0;
}

std::string devservices_lan_answer(const DevServiceOptions& o, const DevServiceGame& g, int players) {
    switch (o.lan_answer) {
    case DEV_LAN_EMPTY: return "{}";
    // Stops after the colon of a key, so a parser meets the end of the text where a value has to
    // be.
    case DEV_LAN_MALFORMED: return "{\"name\":\"" + g.name.substr(0, 8) + "\",\"players_current\":";
    case DEV_LAN_NONE: return "";
    default:
        return dump(json{{"name", g.name},
                         {"game_mode", g.game_mode},
                         {"map", g.map_name},
                         {"players_current", players},
                         {"players_max", 32}});
    }
}

// Three bytes become four characters, and '=' fills the places of missing bytes. The single byte
// 0x4D gives the six-bit groups 19 and 16, so the result is "TQ==".
std::string devservices_base64(const std::vector<uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// One tile: a diagonal blue-to-orange ramp with a light frame, so a drawn tile is easy to find.
std::string devservices_news(const DevServiceGame& g) {
    std::vector<uint8_t> rgba(size_t(DEV_NEWS_WIDTH) * DEV_NEWS_HEIGHT * 4);
    for (unsigned y = 0; y < DEV_NEWS_HEIGHT; y++) {
        for (unsigned x = 0; x < DEV_NEWS_WIDTH; x++) {
            uint8_t* p = &rgba[(size_t(y) * DEV_NEWS_WIDTH + x) * 4];
            bool frame = x < 3 || y < 3 || x >= DEV_NEWS_WIDTH - 3 || y >= DEV_NEWS_HEIGHT - 3;
            // Runs from 0 at the top left to 252 at the bottom right (253 * 255 / 256). In the
            // middle, x 64 and y 32, t is 127 and the colour is 139, 109, 121. As t stays below
            // 255, every channel fits its byte.
            unsigned t = (x + 2 * y) * 255 / (DEV_NEWS_WIDTH + 2 * DEV_NEWS_HEIGHT);
            p[0] = frame ? 240 : uint8_t(40 + t * 200 / 255);
            p[1] = frame ? 240 : uint8_t(90 + t * 40 / 255);
            p[2] = frame ? 240 : uint8_t(220 - t * 200 / 255);
            p[3] = 255;
        }
    }
    unsigned char* png = nullptr;
    size_t png_size = 0;
    std::string image;
    // If encoding fails the image stays empty and the news item is still sent with its caption and
    // link.
    if (lodepng_encode32(&png, &png_size, rgba.data(), DEV_NEWS_WIDTH, DEV_NEWS_HEIGHT) == 0)
        image = devservices_base64(std::vector<uint8_t>(png, png + png_size));
    // lodepng allocates the result with malloc and leaves it to the caller; freeing a null pointer
    // does nothing.
    free(png);
    json item = {{"caption", "Play on " + g.name},
                 {"url", "vxa://127.0.0.1:" + std::to_string(g.port)},
                 {"tilesize", 2.0},
                 {"color", 0x40D0FF},
                 {"image", image}};
    return dump(json::array({item}));
}

// Everything the service thread works on. The HTTP clients and due_answers belong to that thread
// alone and have no lock; other threads reach it through the atomics, foreign and requests.
struct DevServices {
    DevServiceOptions options;
    DevServiceGame game;
    std::atomic<int> players{0};
    std::atomic<int> pings{0};
    std::atomic<int> lan_queries{0};
    int http_port = -1;
    int http_fd = -1;
    std::vector<int> udp_fds;
    std::vector<int> udp_ports;
    std::vector<HttpClient> http_clients;
    std::vector<DueAnswer> due_answers;
    std::mutex foreign_lock; // guards foreign, filled by the game's thread
    std::vector<DueAnswer> foreign;
    int wake_fd = -1;
    std::mutex requests_lock;
    std::map<std::string, int> requests; // complete requests by path
    std::thread thread;
    std::atomic<bool> stop{false};

    // Moves waiting datagrams and the answers handed over by the game into due_answers. Datagrams
    // that ask for nothing known are dropped.
    void poll_udp(Clock::time_point now) {
        for (int fd : udp_fds) {
            for (int i = 0; i < DEV_DATAGRAMS_PER_WAKE; i++) {
                // A longer datagram is cut to 512 bytes, which is still longer than any known
                // question, so it cannot pass for one.
                uint8_t buffer[512];
                sockaddr_in from{};
                socklen_t from_len = sizeof from;
                ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
                // No datagram is left, as the socket does not block. After a full count of 64 the
                // rest stay in the kernel and make the next poll return at once.
                if (n < 0)
                    break;
                std::string answer;
                if (answer_for(buffer, size_t(n), &answer))
                    due_answers.push_back(
                        DueAnswer{fd, from, now + std::chrono::milliseconds(options.ping_delay_ms), answer});
            }
        }
        // The game adds its answer and writes to wake_fd under this same lock. So each wake-up
        // drained below belongs to an answer taken here, and none is left behind without one.
        std::lock_guard<std::mutex> guard(foreign_lock);
        due_answers.insert(due_answers.end(), foreign.begin(), foreign.end());
        foreign.clear();
        uint64_t count;
        // A read sets the event counter back to zero, and the next one fails because the
        // descriptor does not block, which ends the loop.
        while (read(wake_fd, &count, sizeof count) > 0) {
        }
    }

    // The answer a datagram asks for, when it asks for one that is given.
    bool answer_for(const uint8_t* data, size_t n, std::string* answer) {
        switch (devservices_classify_datagram(data, n)) {
        case 1:
            // A silent server does not count the ping either: pings holds only those given an
            // answer. It is atomic because this runs on the service thread and on the caller of
            // devservices_datagram.
            if (options.ping_silent)
                return false;
            *answer = options.ping_answer;
            pings++;
            return true;
        case 2:
            if (options.lan_answer == DEV_LAN_NONE)
                return false;
            *answer = devservices_lan_answer(options, game, players);
            lan_queries++;
            return true;
        default: return false;
        }
    }

    void send_due_answers(Clock::time_point now) {
        for (size_t i = 0; i < due_answers.size();) {
            DueAnswer& a = due_answers[i];
            if (a.due > now) {
                i++;
                continue;
            }
            sendto(a.fd, a.text.data(), a.text.size(), 0, reinterpret_cast<sockaddr*>(&a.to), sizeof a.to);
            // The next entry moves to index i, so i stays. The reference a is no longer valid
            // after this.
            due_answers.erase(due_answers.begin() + long(i));
        }
    }

    void accept_http() {
        if (http_fd < 0)
            return;
        for (;;) {
            int fd = accept(http_fd, nullptr, nullptr);
            if (fd < 0)
                break;
            // On Linux an accepted socket does not inherit the listener's non-blocking flag.
            fcntl(fd, F_SETFL, O_NONBLOCK);
            HttpClient h;
            h.fd = fd;
            h.started = Clock::now();
            http_clients.push_back(h);
        }
    }

    // Turns the collected request into an answer and moves the client to the answering phase; the
    // first bytes go out in a later pass of the loop. An oversized request without its end fails
    // to parse and gets the 400.
    void begin_answer(HttpClient& h) {
        std::string path;
        bool valid = devservices_parse_request(h.request, &path);
        DevHttpAnswer a = valid ? devservices_answer(options, game, players, path)
                                : DevHttpAnswer{400, "text/plain", "", "bad request\n", DEV_SEND_WHOLE};
        if (valid) {
            // Counted before any byte is sent, so a test that has its answer finds the request in
            // the count. Unknown paths count as well, under the path without its query.
            std::lock_guard<std::mutex> guard(requests_lock);
            requests[path]++;
        }
        h.answering = true;
        h.send = a.send;
        h.slow_ms = options.http_slow_ms > 0 ? options.http_slow_ms : DEV_DEFAULT_SLOW_MS;
        h.next_at = Clock::now();
        h.started = Clock::now();
        if (a.send == DEV_SEND_SILENT)
            return;
        h.out = devservices_head(a) + a.body;
        // The head and half of the body: for /truncated/10 the head announces 10 bytes and 5 are
        // sent.
        if (a.send == DEV_SEND_TRUNCATED)
            h.stop_at = h.out.size() - a.body.size() + a.body.size() / 2;
    }

    // false once the client is done with (closed, failed or finished).
    bool read_request(HttpClient& h, Clock::time_point now) {
        char buffer[1024];
        ssize_t n = recv(h.fd, buffer, sizeof buffer, 0);
        // 0 means the client closed its side. EAGAIN only means nothing has come yet, and then the
        // timeout below decides.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (n > 0)
            h.request.append(buffer, size_t(n));
        if (h.request.find("\r\n\r\n") != std::string::npos || h.request.size() > DEV_HTTP_REQUEST_MAX) {
            begin_answer(h);
            return true;
        }
        return now - h.started < DEV_REQUEST_TIMEOUT;
    }

    // A silent answer only waits for the client to give up.
    bool hold_silent(HttpClient& h, Clock::time_point now) {
        char buffer[1024];
        // What the client sends is read and thrown away, to notice when it closes and to keep poll
        // from reporting the same bytes again.
        ssize_t n = recv(h.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        return now - h.started < DEV_SILENT_HOLD;
    }

    // Sends what the socket takes now and leaves the rest to the next pass. The result is false
    // once the connection is to be closed.
    bool write_answer(HttpClient& h, Clock::time_point now) {
        if (h.send == DEV_SEND_SLOW && now < h.next_at)
            return true;
        // stop_at is npos except for a truncated answer, so normally the end is the whole text.
        size_t end = std::min(h.out.size(), h.stop_at);
        // The first text is the head alone, as the body is empty. Once it is out, and after each
        // piece, out is replaced by new filler, so memory stays at one piece.
        if (h.send == DEV_SEND_ENDLESS && h.sent == end) {
            if (now - h.started > DEV_ENDLESS_HOLD)
                return false;
            h.out = filler(DEV_ENDLESS_PIECE);
            h.sent = 0;
            end = h.out.size();
        }
        size_t n = end - h.sent;
        if (h.send == DEV_SEND_SLOW)
            n = std::min(n, DEV_HTTP_SLOW_PIECE);
        // Without MSG_NOSIGNAL a client that has closed would end the whole process with SIGPIPE;
        // with it the call just fails and the client is dropped.
        ssize_t w = ::send(h.fd, h.out.data() + h.sent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        h.sent += size_t(w);
        if (h.send == DEV_SEND_SLOW)
            h.next_at = now + std::chrono::milliseconds(h.slow_ms);
        if (h.send != DEV_SEND_ENDLESS && h.sent >= end) {
            shutdown(h.fd, SHUT_WR);
            return false;
        }
        return true;
    }

    // Gives each client one step, whether or not poll reported it, because timeouts must also be
    // noticed on connections where nothing happens.
    void serve_http(Clock::time_point now) {
        for (size_t i = 0; i < http_clients.size();) {
            HttpClient& h = http_clients[i];
            bool keep = !h.answering              ? read_request(h, now)
                        : h.send == DEV_SEND_SILENT ? hold_silent(h, now)
                                                    : write_answer(h, now);
            if (keep) {
                i++;
                continue;
            }
            close(h.fd);
            http_clients.erase(http_clients.begin() + long(i));
        }
    }

    // Sleeps until a socket has something, an answer is due, or a short while has passed.
    void wait() {
        std::vector<pollfd> fds;
        for (int fd : udp_fds)
            fds.push_back(pollfd{fd, POLLIN, 0});
        if (wake_fd >= 0)
            fds.push_back(pollfd{wake_fd, POLLIN, 0});
        if (http_fd >= 0)
            fds.push_back(pollfd{http_fd, POLLIN, 0});
        auto now = Clock::now();
        auto until = now + DEV_LONGEST_WAIT;
        for (auto& a : due_answers)
            until = std::min(until, a.due);
        for (auto& h : http_clients) {
            bool sending = h.answering && h.send != DEV_SEND_SILENT;
            // A slow client between two pieces is left out of the poll: its socket is nearly
            // always writable and would wake the loop without pause. Its next time shortens the
            // sleep instead.
            if (sending && h.send == DEV_SEND_SLOW && h.next_at > now) {
                until = std::min(until, h.next_at);
                continue;
            }
            fds.push_back(pollfd{h.fd, short(sending ? POLLOUT : POLLIN), 0});
        }
        // An answer already overdue would give a negative time, which ppoll refuses.
        auto wait = std::max(until - now, Clock::duration::zero());
        timespec timeout{};
        timeout.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count());
        ppoll(fds.data(), fds.size(), &timeout, nullptr);
    }

    void run() {
        while (!stop) {
            wait();
            auto now = Clock::now();
            // Questions are read before due answers are sent, so with a delay of 0 the reply
            // leaves in the same pass.
            poll_udp(now);
            send_due_answers(now);
            accept_http();
            serve_http(now);
        }
    }
};

// A port that cannot be opened gives only a warning, and the rest still runs. udp_ports then has
// fewer entries than the options, and http_port stays -1.
DevServices* devservices_start(const DevServiceOptions& options, const DevServiceGame& game) {
    auto* s = new DevServices;
    s->options = options;
    s->game = game;
    s->wake_fd = eventfd(0, EFD_NONBLOCK);
    for (int p : options.udp_ports) {
        int bound = 0;
        int fd = open_loopback(SOCK_DGRAM, p, &bound);
        if (fd < 0) {
            log_warn("devserver: cannot listen for pings on UDP port %d", p);
        } else {
            s->udp_fds.push_back(fd);
            s->udp_ports.push_back(bound);
        }
    }
    if (options.http_port >= 0) {
        s->http_fd = open_loopback(SOCK_STREAM, options.http_port, &s->http_port);
        if (s->http_fd < 0)
            log_warn("devserver: cannot serve HTTP on port %d", options.http_port);
        else
            log_info("devserver: HTTP on 127.0.0.1:%d", s->http_port);
    }
    // Started last: the thread reads the descriptors and options without a lock, so they must be
    // complete by now.
    s->thread = std::thread([s] { s->run(); });
    return s;
}

// Answers still waiting are dropped. No other call may use the pointer during or after this one;
// null is accepted.
void devservices_stop(DevServices* s) {
    if (!s)
        return;
    s->stop = true;
    // The sockets are closed only after the thread has ended, or it could poll or write to a
    // descriptor that is gone.
    s->thread.join();
    for (int fd : s->udp_fds)
        close(fd);
    for (auto& h : s->http_clients)
        close(h.fd);
    if (s->http_fd >= 0)
        close(s->http_fd);
    if (s->wake_fd >= 0)
        close(s->wake_fd);
    delete s;
}

// For a datagram that came to a socket of the caller's. True means an answer is queued and will be
// sent through fd, which must stay open until then; false covers a null s, an unknown datagram and
// a service set to stay silent.
bool devservices_datagram(DevServices* s, int fd, uint32_t from_host, uint16_t from_port, const uint8_t* data,
                          size_t length) {
    if (!s)
        return false;
    std::string answer;
    if (!s->answer_for(data, length, &answer))
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address is taken in network byte order as it is, while the port comes in host order and
    // is converted.
    to.sin_addr.s_addr = from_host;
    to.sin_port = htons(from_port);
    std::lock_guard<std::mutex> guard(s->foreign_lock);
    s->foreign.push_back(DueAnswer{fd, to, Clock::now() + std::chrono::milliseconds(s->options.ping_delay_ms), answer});
    // Without this the answer would wait until the loop's sleep ends by itself, up to 20 ms later.
    uint64_t one = 1;
    if (write(s->wake_fd, &one, sizeof one) < 0)
        log_warn("devserver: cannot wake the services");
    return true;
}

// The number shows in server lists and LAN answers made from now on; those already queued keep the
// old one.
void devservices_set_players(DevServices* s, int players) { s->players = players; }
int devservices_http_port(const DevServices* s) { return s->http_port; }
std::vector<int> devservices_udp_ports(const DevServices* s) { return s->udp_ports; }
int devservices_pings(const DevServices* s) { return s->pings; }
int devservices_lan_queries(const DevServices* s) { return s->lan_queries; }

// The path must be given without a query, as it was stored. One never requested gives 0 and adds
// no entry.
int devservices_requests(DevServices* s, const std::string& path) {
    std::lock_guard<std::mutex> guard(s->requests_lock);
    auto it = s->requests.find(path);
    return it == s->requests.end() ? 0 : it->second;
}
