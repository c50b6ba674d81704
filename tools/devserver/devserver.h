#pragma once
// A small game server for development and tests: it listens on loopback, serves one VXL map the way
// the real servers do (in either map-start form, in chunks, then the world state), speaks the
// handshake, version and extension exchanges and checks the client's answers, logs every packet the
// client sends. Beside it run the services of services.h (pings, LAN answers, the HTTP documents).
// It runs on a thread of its own; tests drive it in-process.
#include "play.h"
#include "services.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DevServerOptions : DevServiceOptions, DevPlayOptions {
    int port = 32887;     // ENet port on 127.0.0.1; 0 lets the system choose (see devserver_port)
    std::string map_path; // the .vxl to serve
    // 0: the long map start for protocol 4 and the short one for 3; 4: always short; 8: always long.
    int map_start_form = 0;
    bool accept_version_3 = true; // false: refuse protocol 3 with reason 3 ("Wrong protocol")
    bool accept_version_4 = true; // false: a server that speaks only protocol 3
    int chunk_size = 8192;        // bytes per map chunk; 0 sends the whole map in one chunk
    int chunk_delay_ms = 0;       // milliseconds between map chunks: a slow transfer
    int gamemode = 0;             // 0 capture the flag, 1 territorial control
    int state_extra_bytes = 0;    // bytes appended to the state data
    bool version_before_state = false; // the version request comes right before the state data
    bool announce_wrong_size = false;  // the map start announces a size unrelated to the real one
    bool rewrite_color_byte = false;   // every map colour gets a different fourth byte
    bool corrupt_map = false;          // the compressed map is damaged in its middle
    int kick_after_ms = -1;            // disconnect the client this long after its connect
    uint32_t kick_reason = 10;
    std::string custom_reason;         // sent as chat type 2 from player 255 before the kick
    // Hostile rates, each after the served map and its world state, all queued at once:
    int map_flood = 0;    // this many tiny complete maps (map start, one chunk, world state)
    int packet_flood = 0; // this many 512-byte packets a client can only log and drop, in turn an
                          // extension list of 255 entries, an unknown id and map data without a start
    std::string name = "Tarnwick development server";
};

struct DevServerPacket {
    int id;
    std::vector<uint8_t> payload;
};

struct DevServerStatus {
    int connects = 0;
    int last_version = 0;  // connect data of the newest connection
    int refused = 0;       // connections refused for their protocol version
    bool handshake_ok = false; // the client returned the challenge unchanged
    bool version_ok = false;   // the client answered the version request
    bool extensions_ok = false; // the client answered with its extension list
    int map_cached = -1;       // value of the last PacketMapCached, -1 when none came
    std::string client_os;     // text of the client's version answer
    int malformed = 0;         // client packets with an id clients never send, or shorter than its layout
};

enum { DEVSERVER_CHALLENGE_SIZE = 4 };

// Reads one packet from a client (id byte, then payload) into the status: the checks of its answers
// to the handshake (challenge: what it was sent, may be null), the version request and the extension
// list, and its cache answer. What the server thread does with every client packet.
void devserver_read_client_packet(DevServerStatus* status, const uint8_t* challenge, const uint8_t* data,
                                  int length);

struct DevServer;

// nullptr when the map cannot be read or the port cannot be bound (logged).
DevServer* devserver_start(const DevServerOptions& options);
void devserver_stop(DevServer* server);
int devserver_port(const DevServer* server);
int devserver_http_port(const DevServer* server);
// The HTTP and UDP services beside the game (services.h).
DevServices* devserver_services(const DevServer* server);
// The UDP ports answering pings, in the order of DevServerOptions::udp_ports (0 there: chosen here).
std::vector<int> devserver_udp_ports(const DevServer* server);
// The map of each --map-flood transfer: one solid cell in every column, 2 MiB that compress to a
// few KiB.
std::vector<uint8_t> devserver_tiny_map(void);
// The served map: decompressed bytes, their CRC-32, and the compressed stream.
const std::vector<uint8_t>& devserver_map(const DevServer* server);
uint32_t devserver_map_crc(const DevServer* server);
size_t devserver_compressed_size(const DevServer* server);

std::vector<DevServerPacket> devserver_received(DevServer* server);
DevServerStatus devserver_status(DevServer* server);
// Waits until the client has sent a packet with this id (true) or the time is up.
bool devserver_wait_packet(DevServer* server, int id, int timeout_ms);
// Sends one packet to every connected client, from the server thread.
void devserver_send(DevServer* server, int id, const std::vector<uint8_t>& payload);
void devserver_kick(DevServer* server, uint32_t reason);
// Runs a call on the server thread, in order with the other requests (the game of play.h lives there).
void devserver_command(DevServer* server, std::function<void(DevPlay* play)> call);
// The game, for the readers of play.h that are safe from any thread.
DevPlay* devserver_play(DevServer* server);

// Events on request, sent from the server thread in the order asked (see devplay_kill and the others
// in play.h). Player ids are the game's; positions wire positions.
void devserver_send_kill(DevServer* server, int victim, int killer, int type, int respawn_seconds);
void devserver_send_chat(DevServer* server, int player, int type, const std::string& text);
void devserver_send_player_left(DevServer* server, int player);
void devserver_send_set_hp(DevServer* server, int to_player, int health, int type, float x, float y, float z);
void devserver_send_restock(DevServer* server, int to_player);
void devserver_send_intel_pickup(DevServer* server, int player);
void devserver_send_intel_drop(DevServer* server, int player, float x, float y, float z);
void devserver_send_intel_capture(DevServer* server, int player, bool winning);
void devserver_send_territory_capture(DevServer* server, int territory, bool winning, int team);
void devserver_send_progress(DevServer* server, int territory, int team, int rate, float progress);
void devserver_send_move_object(DevServer* server, int object, int team, float x, float y, float z);

// What the game knows of a player now, and every position his client reported (time order).
DevPlayer devserver_player(DevServer* server, int id);
std::vector<DevPositionReport> devserver_positions(DevServer* server, int id);
// Waits until the condition on the game holds (true) or the time is up; checked every millisecond.
bool devserver_wait_for(DevServer* server, const std::function<bool(DevPlay* play)>& condition, int timeout_ms);
