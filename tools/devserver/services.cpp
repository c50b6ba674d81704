#include "services.h"

#include "base/log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct HttpClient {
    int fd;
    std::string request;
    Clock::time_point started;
};

// A non-blocking loopback socket bound to port (0: any free one); a stream socket also listens.
int open_loopback(int type, int port, int* bound_port) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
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
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound_port = ntohs(a.sin_port);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

} // namespace

struct DevServices {
    DevServiceOptions options;
    DevServiceGame game;
    std::atomic<int> players{0};
    int http_port = -1;
    int http_fd = -1;
    std::vector<int> udp_fds;
    std::vector<int> udp_ports;
    std::vector<HttpClient> http_clients;
    std::thread thread;
    std::atomic<bool> stop{false};

    std::string lan_json() const {
        char text[512];
        snprintf(text, sizeof text,
                 "{\"name\":\"%s\",\"game_mode\":\"%s\",\"map\":\"%s\",\"players_current\":%d,\"players_max\":32}",
                 game.name.c_str(), game.game_mode.c_str(), game.map_name.c_str(), players.load());
        return text;
    }

    std::string list_json() const {
        if (!options.serverlist_json.empty())
            return options.serverlist_json;
        char text[768];
        snprintf(text, sizeof text,
                 "[{\"name\":\"%s\",\"identifier\":\"vxa://127.0.0.1:%d\",\"map\":\"%s\",\"game_mode\":\"%s\","
                 "\"country\":\"DE\",\"players_current\":%d,\"players_max\":32}]",
                 game.name.c_str(), game.port, game.map_name.c_str(), game.game_mode.c_str(), players.load());
        return text;
    }

    void poll_udp() {
        for (int fd : udp_fds) {
            for (int i = 0; i < 16; i++) {
                uint8_t buffer[512];
                sockaddr_in from{};
                socklen_t from_len = sizeof from;
                ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
                if (n < 0)
                    break;
                std::string answer;
                if (n == 5 && memcmp(buffer, "HELLO", 5) == 0)
                    answer = "HI";
                else if (n == 8 && memcmp(buffer, "HELLOLAN", 8) == 0)
                    answer = lan_json();
                else
                    continue;
                sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
            }
        }
    }

    void poll_http() {
        if (http_fd < 0)
            return;
        for (;;) {
            int fd = accept(http_fd, nullptr, nullptr);
            if (fd < 0)
                break;
            fcntl(fd, F_SETFL, O_NONBLOCK);
            http_clients.push_back(HttpClient{fd, {}, Clock::now()});
        }
        for (size_t i = 0; i < http_clients.size();) {
            HttpClient& h = http_clients[i];
            char buffer[1024];
            ssize_t n = recv(h.fd, buffer, sizeof buffer, 0);
            if (n > 0 && h.request.size() < 8192)
                h.request.append(buffer, size_t(n));
            bool complete = h.request.find("\r\n\r\n") != std::string::npos;
            bool expired = Clock::now() - h.started > std::chrono::seconds(5) || n == 0;
            if (!complete && !expired) {
                i++;
                continue;
            }
            if (complete) {
                std::string body, code = "404 Not Found";
                if (h.request.rfind("GET /serverlist.json ", 0) == 0) {
                    body = list_json();
                    code = "200 OK";
                }
                std::string response = "HTTP/1.1 " + code +
                                       "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body;
                size_t sent = 0;
                auto deadline = Clock::now() + std::chrono::seconds(2);
                while (sent < response.size() && Clock::now() < deadline) {
                    ssize_t w = ::send(h.fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                    if (w > 0)
                        sent += size_t(w);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            close(h.fd);
            http_clients.erase(http_clients.begin() + long(i));
        }
    }

    // Sleeps until a socket has something or a short while has passed.
    void wait() {
        std::vector<pollfd> fds;
        for (int fd : udp_fds)
            fds.push_back(pollfd{fd, POLLIN, 0});
        if (http_fd >= 0)
            fds.push_back(pollfd{http_fd, POLLIN, 0});
        for (auto& h : http_clients)
            fds.push_back(pollfd{h.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 2);
    }

    void run() {
        while (!stop) {
            wait();
            poll_udp();
            poll_http();
        }
    }
};

DevServices* devservices_start(const DevServiceOptions& options, const DevServiceGame& game) {
    auto* s = new DevServices;
    s->options = options;
    s->game = game;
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
    }
    s->thread = std::thread([s] { s->run(); });
    return s;
}

void devservices_stop(DevServices* s) {
    if (!s)
        return;
    s->stop = true;
    s->thread.join();
    for (int fd : s->udp_fds)
        close(fd);
    for (auto& h : s->http_clients)
        close(h.fd);
    if (s->http_fd >= 0)
        close(s->http_fd);
    delete s;
}

void devservices_set_players(DevServices* s, int players) { s->players = players; }
int devservices_http_port(const DevServices* s) { return s->http_port; }
std::vector<int> devservices_udp_ports(const DevServices* s) { return s->udp_ports; }
