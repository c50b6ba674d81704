#pragma once
// Round-trip times to the listed servers and discovery of servers on the local network, on a
// thread of its own. A ping is "HELLO" to a server's game port, answered by "HI"; the LAN query is
// "HELLOLAN" to ten ports from the broadcast address of the settings, answered by a JSON object.
// Results go back through two callbacks, which run on the ping thread without ping_lock held.
#include <cstddef>

#include "net/server_entry.h"

constexpr const char* PING_REQUEST = "HELLO";
constexpr const char* PING_ANSWER = "HI";
constexpr const char* PING_LAN_QUERY = "HELLOLAN";
constexpr int PING_LAN_PORTS = 10;
constexpr double PING_TIMEOUT_SECONDS = 2.0; // a request unanswered this long is sent again
constexpr int PING_RESENDS = 3;              // then the server is dropped
// After the LAN query the thread keeps listening this long, even when no ping is pending.
constexpr double PING_LAN_WINDOW_SECONDS = 2.0;
constexpr size_t PING_DATAGRAM_MAX = 511; // bytes of one received datagram that are read

// entry is a LAN server that answered (ping and identifier filled in), or null with the seconds a
// listed server took and its identifier.
typedef void (*PingResult)(const ServerEntry* entry, float seconds, const char* identifier);
typedef void (*PingDone)(void);

// Creates the two sockets. Start-up; again after ping_deinit.
void ping_init(void);
// Queues a ping for a listed server and sends it. A host that is not a dotted address is looked up
// on the ping thread, never here.
void ping_check(const char* host, int port, const char* identifier);
// Sends the LAN query and starts the ping thread, or hands both to the one still running.
void ping_start(PingDone done, PingResult result);
// Forgets every pending ping and closes the LAN window: the thread ends after its current round.
void ping_stop(void);
// Stops the thread, waits briefly for it, and closes the sockets. Exit hook.
void ping_deinit(void);
// True while a ping thread runs.
bool ping_running(void);
// Pings still waiting for an answer.
int ping_pending(void);

// Where the LAN query goes for the rest of this run (nullptr: the broadcast address of the settings;
// first_port 0: the lan_port of the settings). An empty address, given or set, sends no LAN query.
void ping_set_lan(const char* broadcast, int first_port);

// A LAN answer (at most PING_DATAGRAM_MAX bytes) into an entry: name, game_mode, map and the two
// player counts; anything missing or malformed stays empty or 0. Safe for any bytes.
void ping_parse_lan_answer(const char* text, size_t length, ServerEntry* entry);
