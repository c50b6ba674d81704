#pragma once
// The session with one game server over ENet: connecting with the protocol-version fallback,
// the per-frame service that dispatches received packets by id, the local player's updates, the
// map transfer with its cache, and the world state (teams, fog, game mode) the server sends.
// Everything here runs on the main thread.
#include "net/network_packets.h"

#include <cstdint>

// ---- session ----

enum { NETWORK_DEFAULT_PORT = 32887, NETWORK_STATS_COUNT = 40, NETWORK_CUSTOM_REASON_SIZE = 17 };

struct NetworkStat {
    int outgoing; // bytes
    int ingoing;  // bytes
    int avg_ping; // ms
};

extern int network_connected;
extern int network_logged_in;
extern char network_custom_reason[NETWORK_CUSTOM_REASON_SIZE];
extern NetworkStat network_stats[NETWORK_STATS_COUNT]; // newest first
extern int network_received_packets;

typedef void (*NetworkHandler)(const uint8_t* payload, int length);
extern NetworkHandler packets[256];

// Creates the ENet host and fills the handler table. 1 on success.
int network_init(void);
// "vxa://a.b.c.d:port", "vxa://name:port", "vxa://name" (default port) or "vxa://<packed IPv4>[:port]".
// 1 on success; host receives at most host_size - 1 characters.
int network_identifier_split(const char* text, char* host, int host_size, int* port);
// Blocks until connected (1) or failed (0), trying protocol version 3, then 4.
int network_connect_string(const char* text);
void network_disconnect(void);
// Services the host; 0 when the server ended the session during this call, else 1.
int network_update(void);
void network_send(int id, const void* payload, int length);
// Hands one received packet (id byte, then payload) to its handler; what the service loop does
// with every packet.
void network_dispatch(const uint8_t* data, int length);
int network_ping(void);
// The text shown for a disconnect's data value ("Kicked", "Unknown", ...).
const char* network_reason_text(uint32_t reason);

// Protocol versions tried in this order.
enum { NETWORK_PROTOCOL_FIRST = 3, NETWORK_PROTOCOL_SECOND = 4 };

// The client's extension list, answered to the server's.
extern const uint8_t network_extensions[3][2];
// Identifier byte and build text of PacketVersionSend.
enum { NETWORK_CLIENT_ID = 'T' };
extern const char network_build_id[8];

// ---- map transfer and world state ----

enum { GAMEMODE_CTF = 0, GAMEMODE_TC = 1 };

// The largest VXL stream a 512 x 512 x 64 world can have: per column one span header per air run
// plus one colour per solid cell never exceeds 65 words.
constexpr uint32_t NETWORK_MAP_MAX_BYTES = 512u * 512u * 65u * 4u;
// Received compressed bytes beyond this cannot belong to a valid map (deflate's stored blocks add
// a few bytes per 64 KiB).
constexpr uint32_t NETWORK_MAP_STEP = 0x100000;
constexpr uint32_t NETWORK_MAP_MAX_COMPRESSED = NETWORK_MAP_MAX_BYTES + NETWORK_MAP_STEP;

extern int network_map_transfer;
extern uint32_t network_map_total;
extern int network_map_received;
extern int network_map_cached;
// Received bytes against the announced size, for the loading bar: always within 0..1.
float network_map_progress(void);

struct Team {
    char name[PACKET_TEAM_NAME_SIZE];
    uint8_t red, green, blue;
};

struct GameStateTCProgress {
    uint8_t territory, team;
    float rate, progress, update_time;
};

struct GameStateTC {
    uint8_t territory_count;
    PacketTerritory territory[PACKET_TERRITORY_MAX];
    GameStateTCProgress progress;
};

struct GameState {
    Team team_1, team_2;
    uint8_t gamemode;
    PacketCTFState ctf; // positions stay in wire orientation
    GameStateTC tc;
};

extern GameState gamestate;
extern float fog_color[4];

// Handlers of the transfer (ids 18, 19, 15).
void read_PacketMapStart(const uint8_t* payload, int length);
void read_PacketMapChunk(const uint8_t* payload, int length);
void read_PacketStateData(const uint8_t* payload, int length);
// Drops any transfer in progress (on disconnect).
void network_map_reset(void);
