#pragma once
// The session with one game server over ENet: connecting with the protocol-version fallback, the
// graceful disconnect, the per-frame service that hands received packets to the dispatcher, the
// protocol answers (handshake, version, extensions), the local player's updates and the traffic
// statistics. Main thread only; this module is the only writer of the session record.
//
// The network layer's other modules: network_address (server addresses), network_packets and
// packet_table (the packets), network_dispatch (handlers by id), network_map (the map transfer),
// network_cache (the map cache), network_state (gamestate, fog_color), network_hooks (what the layers
// above are told).
#include "net/network_address.h"
#include "net/network_dispatch.h"
#include "net/network_hooks.h"
#include "net/network_map.h"
#include "net/network_packets.h"
#include "net/network_state.h"

#include <cstdint>

enum { NETWORK_STATS_COUNT = 40, NETWORK_CUSTOM_REASON_SIZE = 17, NETWORK_REASON_SIZE = 64 };

// Where a connection procedure stands (NetworkSession::connecting).
enum {
    NETWORK_CONNECT_IDLE = 0,     // none under way
    NETWORK_CONNECT_WAITING = 1,  // the server has not answered the connect yet
    NETWORK_CONNECT_SETTLING = 2, // connected; within the first second it may still refuse the version
};

struct NetworkStat {
    int outgoing; // bytes
    int ingoing;  // bytes
    int avg_ping; // ms
};

struct NetworkSession {
    int connected;  // the ENet session is up
    int connecting; // NETWORK_CONNECT_*: a connection procedure is under way
    int logged_in; // the server created the local player
    // A disconnect reason the server sent ahead (chat type 2 from player 255), at most 16 characters;
    // cleared before each connection attempt.
    char custom_reason[NETWORK_CUSTOM_REASON_SIZE];
    NetworkStat stats[NETWORK_STATS_COUNT]; // newest first
    int received_packets;                   // since the connect, known or not
    int protocol_version;                   // of the session or the attempt under way
    // The server's resolved address, as a dotted quad, and its port.
    char host[NETWORK_MAP_HOST_SIZE];
    int port;
    char address[NETWORK_MAP_HOST_SIZE]; // as it was given ("vxa://...")
};

const NetworkSession& network_session(void);
// Read-only views of the session's fields, under the names the rest of the game uses.
extern const int& network_connected;
extern const int& network_connecting;
extern const int& network_logged_in;
extern const char (&network_custom_reason)[NETWORK_CUSTOM_REASON_SIZE];
extern const NetworkStat (&network_stats)[NETWORK_STATS_COUNT];
extern const int& network_received_packets;

// Creates the ENet host and registers the network layer's handlers. 1 on success.
int network_init(void);
// Starts connecting to a "vxa://" address: 0 at once for an address that does not parse or resolve,
// else 1 and the procedure runs inside network_update (which the main loop calls every frame), trying
// protocol version 3, then 4. The connect_finished hook tells how it ended. Ends any session first.
int network_connect_start(const char* text);
// The same, waiting until connected (1) or failed (0).
int network_connect_string(const char* text);
// Why the last procedure failed ("No response", the server's reason for a refusal, ...).
const char* network_connect_reason(void);
// No world of this session yet: connecting without a map start since, or the map still downloading.
bool network_world_pending(void);
// Ends the session, or gives up a connection procedure under way.
void network_disconnect(void);
// Services the host; 0 when the server ended the session during this call, else 1.
int network_update(void);
void network_send(int id, const void* payload, int length);
// The local player's input keys as PacketInputData, and his fire and aim buttons (bits 0 and 1) as
// PacketWeaponInput, each only when it differs from what the server last heard: the game tells them
// step after step, as its physics and weapons used them.
void network_send_keys(uint8_t player_id, uint8_t keys);
void network_send_buttons(uint8_t player_id, uint8_t buttons);
int network_ping(void);
// The create-player event logs the local player in; a new map logs it out.
void network_set_logged_in(int logged_in);
// The text shown for a disconnect's data value ("Kicked", "Unknown", ...).
const char* network_reason_text(uint32_t reason);

// Lays a record out and sends it with its id.
template <typename T>
void network_send_record(const T& record) {
    static_assert(PacketTraits<T>::direction & PACKET_TO_SERVER, "the client sends only what the server receives");
    uint8_t buffer[PACKET_MAX_PAYLOAD];
    int length = packet_write(&record, buffer, int(sizeof buffer));
    if (length > 0)
        network_send(PacketTraits<T>::id, buffer, length);
}

// Protocol versions tried in this order.
enum { NETWORK_PROTOCOL_FIRST = 3, NETWORK_PROTOCOL_SECOND = 4 };

// The client's extension list, answered to the server's.
extern const uint8_t network_extensions[3][2];
// Identifier byte and build text of PacketVersionSend.
enum { NETWORK_CLIENT_ID = 'T' };
extern const char network_build_id[8];
