#include "net/ping.h"

#include "base/config.h"
#include "base/log.h"
#include "net/json_read.h"
#include "net/network_address.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PING_DRAIN_MAX = 256; // datagrams read from the ping socket in one round
constexpr int PING_ROUND_WAIT_MS = 1; // between rounds, cut short by a datagram
constexpr auto PING_DEINIT_WAIT = std::chrono::seconds(1);
constexpr int PING_LAN_PORT_LAST = 65535 - (PING_LAN_PORTS - 1);

struct PendingPing {
    ENetAddress address;
    double sent; // ping_now() of the last request
    char identifier[32];
    int tries;
    bool resolved;    // false while the host name waits for the ping thread to look it up
    std::string host; // the name to look up
    unsigned serial;  // tells a looked-up entry from a newer one of the same name
};

struct PingResultRecord {
    bool lan;
    ServerEntry entry;
    float seconds;
    std::string identifier;
};

// Everything below is guarded by ping_lock.
std::mutex ping_lock;
std::condition_variable ping_thread_ended;
std::vector<PendingPing> pending;
ENetSocket ping_socket = ENET_SOCKET_NULL;
ENetSocket lan_socket = ENET_SOCKET_NULL;
bool closing = false;
bool running = false;  // a thread is running rounds
int threads_alive = 0; // including one that has finished its rounds and is calling done
bool lan_query_due = false;
double lan_t0 = 0.0;
double lan_until = 0.0;
ENetAddress lan_target{};
bool lan_target_valid = false;
PingDone callback_done = nullptr;
PingResult callback_result = nullptr;
unsigned next_serial = 0;
bool lan_broadcast_set = false; // lan_broadcast_given replaces the setting
std::string lan_broadcast_given;
int lan_port_given = 0;

double ping_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ping_send(ENetSocket socket, const ENetAddress& to, const char* text) {
    if (socket == ENET_SOCKET_NULL)
        return;
    ENetBuffer buffer;
    buffer.data = const_cast<char*>(text);
    buffer.dataLength = strlen(text);
    enet_socket_send(socket, &to, &buffer, 1); // a lost request is sent again after the time-out
}

// Receives one datagram into a zeroed buffer of PING_DATAGRAM_MAX + 1 bytes: its length, 0 when none
// is waiting, -1 on an error (a datagram too long for the buffer is one).
int ping_receive(ENetSocket socket, char* text, ENetAddress* from) {
    memset(text, 0, PING_DATAGRAM_MAX + 1);
    if (socket == ENET_SOCKET_NULL)
        return 0;
    ENetBuffer buffer;
    buffer.data = text;
    buffer.dataLength = PING_DATAGRAM_MAX;
    return enet_socket_receive(socket, from, &buffer, 1);
}

void ping_send_lan_query() {
    lan_query_due = false;
    lan_t0 = ping_now();
    lan_until = 0.0;
    if (!lan_target_valid)
        return; // discovery is off: no window to wait through
    lan_until = lan_t0 + PING_LAN_WINDOW_SECONDS;
    for (int i = 0; i < PING_LAN_PORTS; i++) {
        ENetAddress to = lan_target;
        to.port = static_cast<enet_uint16>(lan_target.port + i);
        ping_send(lan_socket, to, PING_LAN_QUERY);
    }
}

// Names are looked up here, without ping_lock, so neither the frame nor ping_stop waits for them.
void ping_resolve_names() {
    std::vector<std::pair<unsigned, std::string>> names;
    {
        std::lock_guard<std::mutex> guard(ping_lock);
        for (const PendingPing& p : pending)
            if (!p.resolved)
                names.emplace_back(p.serial, p.host);
    }
    for (auto& [serial, host] : names) {
        ENetAddress address{};
        bool found = enet_address_set_host(&address, host.c_str()) == 0;
        std::lock_guard<std::mutex> guard(ping_lock);
        for (size_t i = 0; i < pending.size(); i++) {
            PendingPing& p = pending[i];
            if (p.resolved || p.serial != serial)
                continue;
            if (!found) {
                log_warn("Cannot find the address of '%s'", host.c_str());
                pending.erase(pending.begin() + static_cast<long>(i));
                break;
            }
            p.address.host = address.host;
            p.resolved = true;
            p.sent = ping_now();
            ping_send(ping_socket, p.address, PING_REQUEST);
            break;
        }
    }
}

void ping_drain(double now, std::vector<PingResultRecord>& results) {
    char text[PING_DATAGRAM_MAX + 1];
    for (int n = 0; n < PING_DRAIN_MAX; n++) {
        ENetAddress from{};
        int length = ping_receive(ping_socket, text, &from);
        if (length == 0)
            return;
        if (length < 0) {
            log_debug("Ping: a datagram could not be read");
            return;
        }
        for (size_t i = pending.size(); i-- > 0;) {
            PendingPing& p = pending[i];
            if (!p.resolved || p.address.host != from.host || p.address.port != from.port)
                continue;
            if (strcmp(text, PING_ANSWER) == 0)
                results.push_back(PingResultRecord{false, {}, static_cast<float>(now - p.sent), p.identifier});
            // Any datagram from the server ends its ping.
            pending.erase(pending.begin() + static_cast<long>(i));
            break;
        }
    }
}

void ping_timeouts(double now) {
    bool resent = false;
    for (size_t i = pending.size(); i-- > 0;) {
        PendingPing& p = pending[i];
        if (!p.resolved || now - p.sent <= PING_TIMEOUT_SECONDS)
            continue;
        if (p.tries < PING_RESENDS) {
            ping_send(ping_socket, p.address, PING_REQUEST);
            p.sent = now;
            p.tries++;
            resent = true;
        } else {
            pending.erase(pending.begin() + static_cast<long>(i));
        }
    }
    if (resent)
        log_warn("Ping timeout on some server(s), retrying");
}

void ping_receive_lan(double now, std::vector<PingResultRecord>& results) {
    char text[PING_DATAGRAM_MAX + 1];
    ENetAddress from{};
    int length = ping_receive(lan_socket, text, &from);
    if (length == 0)
        return;
    if (length < 0) {
        log_debug("LAN query: an answer could not be read");
        return;
    }
    PingResultRecord r{true, {}, static_cast<float>(now - lan_t0), ""};
    ping_parse_lan_answer(text, static_cast<size_t>(length), &r.entry);
    double ms = std::ceil((now - lan_t0) * 1000.0);
    r.entry.ping = ms < 0.0 ? 0 : ms > 1e9 ? 1000000000 : static_cast<int32_t>(ms);
    // ENet keeps the address as it came, lowest byte first: the number some lists give, which the
    // address reader turns into a dotted quad.
    char packed[sizeof r.entry.identifier];
    snprintf(packed, sizeof packed, "vxa://%u:%u", from.host, static_cast<unsigned>(from.port));
    network_identifier_canonical(packed, r.entry.identifier, int(sizeof r.entry.identifier));
    snprintf(r.entry.country, sizeof r.entry.country, "LAN");
    results.push_back(r);
}

void ping_thread() {
    for (;;) {
        ping_resolve_names();
        std::vector<PingResultRecord> results;
        PingDone done;
        PingResult result;
        bool finished;
        pollfd sockets[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::unique_lock<std::mutex> guard(ping_lock);
            if (closing) {
                running = false;
                threads_alive--;
                ping_thread_ended.notify_all();
                return;
            }
            if (lan_query_due)
                ping_send_lan_query();
            double now = ping_now();
            ping_drain(now, results);
            ping_timeouts(now);
            ping_receive_lan(now, results);
            finished = pending.empty() && !lan_query_due && now >= lan_until;
            if (finished)
                running = false;
            done = callback_done;
            result = callback_result;
            sockets[0].fd = ping_socket;
            sockets[1].fd = lan_socket;
        }
        // The callbacks take serverlist_lock, which the main thread holds while it takes ping_lock.
        if (result)
            for (const PingResultRecord& r : results)
                result(r.lan ? &r.entry : nullptr, r.seconds, r.lan ? nullptr : r.identifier.c_str());
        if (finished) {
            if (done)
                done();
            log_info("Ping thread stopped");
            std::lock_guard<std::mutex> guard(ping_lock);
            threads_alive--;
            ping_thread_ended.notify_all();
            return;
        }
        // An answer wakes the thread at once, so the time it measures is not rounded up to a sleep.
        poll(sockets, 2, PING_ROUND_WAIT_MS);
    }
}

void ping_close_sockets() {
    if (ping_socket != ENET_SOCKET_NULL)
        enet_socket_destroy(ping_socket);
    if (lan_socket != ENET_SOCKET_NULL)
        enet_socket_destroy(lan_socket);
    ping_socket = lan_socket = ENET_SOCKET_NULL;
}

// The broadcast address and first port in force, checked once on the main thread.
void ping_choose_lan_target() {
    const char* broadcast = lan_broadcast_set ? lan_broadcast_given.c_str() : settings.lan_broadcast;
    int port = lan_port_given > 0 ? lan_port_given : settings.lan_port;
    lan_target_valid = false;
    if (!broadcast[0])
        return; // LAN discovery is off
    if (port < 1 || port > PING_LAN_PORT_LAST) {
        log_warn("LAN query: port %d is not within 1..%d; no query is sent", port, PING_LAN_PORT_LAST);
        return;
    }
    if (enet_address_set_host_ip(&lan_target, broadcast) != 0) {
        log_warn("LAN query: '%s' is no IPv4 address; no query is sent", broadcast);
        return;
    }
    lan_target.port = static_cast<enet_uint16>(port);
    lan_target_valid = true;
}

} // namespace

void ping_init(void) {
    enet_initialize();
    std::lock_guard<std::mutex> guard(ping_lock);
    closing = false;
    pending.clear();
    if (ping_socket == ENET_SOCKET_NULL) {
        ping_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (ping_socket != ENET_SOCKET_NULL)
            enet_socket_set_option(ping_socket, ENET_SOCKOPT_NONBLOCK, 1);
    }
    if (lan_socket == ENET_SOCKET_NULL) {
        lan_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (lan_socket != ENET_SOCKET_NULL) {
            enet_socket_set_option(lan_socket, ENET_SOCKOPT_NONBLOCK, 1);
            enet_socket_set_option(lan_socket, ENET_SOCKOPT_BROADCAST, 1);
        }
    }
    if (ping_socket == ENET_SOCKET_NULL || lan_socket == ENET_SOCKET_NULL)
        log_warn("Ping: cannot create the UDP sockets; servers show no ping");
}

void ping_check(const char* host, int port, const char* identifier) {
    if (!host || port < 1 || port > 65535)
        return;
    std::lock_guard<std::mutex> guard(ping_lock);
    if (closing)
        return;
    PendingPing p{};
    snprintf(p.identifier, sizeof p.identifier, "%s", identifier ? identifier : "");
    p.address.port = static_cast<enet_uint16>(port);
    p.sent = ping_now();
    p.serial = next_serial++;
    in_addr numeric;
    p.resolved = inet_pton(AF_INET, host, &numeric) == 1 && enet_address_set_host_ip(&p.address, host) == 0;
    if (!p.resolved)
        p.host = host;
    pending.push_back(p);
    if (p.resolved)
        ping_send(ping_socket, p.address, PING_REQUEST);
}

void ping_start(PingDone done, PingResult result) {
    std::lock_guard<std::mutex> guard(ping_lock);
    if (closing)
        return;
    callback_done = done;
    callback_result = result;
    ping_choose_lan_target();
    lan_query_due = true;
    if (running)
        return; // the running thread sends the new query and delivers to the new callbacks
    running = true;
    threads_alive++;
    std::thread(ping_thread).detach();
}

void ping_stop(void) {
    std::lock_guard<std::mutex> guard(ping_lock);
    pending.clear();
    lan_query_due = false;
    lan_until = 0.0;
}

void ping_deinit(void) {
    std::unique_lock<std::mutex> guard(ping_lock);
    closing = true;
    pending.clear();
    lan_query_due = false;
    lan_until = 0.0;
    // A thread in its last callbacks may need a moment; past that the sockets close regardless, and
    // a late round sees closing before it touches them.
    ping_thread_ended.wait_for(guard, PING_DEINIT_WAIT, [] { return threads_alive == 0; });
    ping_close_sockets();
}

bool ping_running(void) {
    std::lock_guard<std::mutex> guard(ping_lock);
    return threads_alive > 0;
}

int ping_pending(void) {
    std::lock_guard<std::mutex> guard(ping_lock);
    return static_cast<int>(pending.size());
}

void ping_set_lan(const char* broadcast, int first_port) {
    std::lock_guard<std::mutex> guard(ping_lock);
    lan_broadcast_set = broadcast != nullptr;
    lan_broadcast_given = broadcast ? broadcast : "";
    lan_port_given = first_port;
}

void ping_parse_lan_answer(const char* text, size_t length, ServerEntry* entry) {
    *entry = ServerEntry{};
    nlohmann::json doc = nlohmann::json::parse(text, text + length, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return;
    json_read_text(doc, "name", entry->name, sizeof entry->name);
    json_read_text(doc, "game_mode", entry->game_mode, sizeof entry->game_mode);
    json_read_text(doc, "map", entry->map, sizeof entry->map);
    entry->players_current = json_read_int(doc, "players_current");
    entry->players_max = json_read_int(doc, "players_max");
}
