#include "net/network.h"

#include "base/log.h"
#include "net/demo_record.h"

#include <enet/enet.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

const uint8_t network_extensions[3][2] = {{0xC0, 1}, {0xC1, 1}, {0xC2, 1}};
const char network_build_id[8] = "tw0104a";

namespace {

constexpr uint32_t CONNECT_TIMEOUT_MS = 2500;
constexpr int CONNECT_TRIES = 3;
constexpr uint32_t DISCONNECT_TIMEOUT_MS = 3000;
constexpr double SETTLE_SECONDS = 1.0;
constexpr double STATS_INTERVAL = 1.0;
constexpr double POSITION_INTERVAL = 1.0;
constexpr float POSITION_MIN_DISTANCE2 = 0.01f;
constexpr double ORIENTATION_INTERVAL = 0.05;
constexpr float ORIENTATION_MIN_ANGLE = 0.008726389f; // half a degree
constexpr uint8_t CHAT_TYPE_REASON = 2;
constexpr uint8_t SERVER_PLAYER_ID = 255;

NetworkSession session = {};
ENetHost* host = nullptr;
ENetPeer* peer = nullptr;
double last_stats_shift = 0;

// What the server last heard about the local player.
struct SentState {
    uint8_t keys, buttons, tool;
    float position[3];
    double position_time;
    float orientation[3];
    double orientation_time;
} sent;

// A received packet the frame had no room for, kept for the next frames in its place.
ENetPacket* waiting_packet = nullptr;

void drop_waiting_packet() {
    if (waiting_packet)
        enet_packet_destroy(waiting_packet);
    waiting_packet = nullptr;
}

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- protocol answers ----

void network_on_handshake_init(const PacketHandshakeInit* challenge) {
    if (!session.connected)
        return;
    network_send(PACKET_HANDSHAKE_RETURN, challenge->challenge, challenge->length);
}

void network_on_version_get(const PacketVersionGet*) {
    if (!session.connected)
        return;
    PacketVersionSend answer{};
    answer.client = NETWORK_CLIENT_ID;
    answer.major = 0;
    answer.minor = 1;
    answer.revision = 4;
    snprintf(answer.os, sizeof answer.os, "Tarnwick (Windows) %s", network_build_id);
    network_send_record(answer);
}

void network_on_ext_info(const PacketExtInfo* list) {
    if (list->count == 0) {
        log_info_limited("Server does not support extensions");
    } else {
        log_info_limited("Server supports the following extensions:");
        for (int i = 0; i < list->count; i++) {
            if (list->ids[i] >= 0xC0)
                log_info_limited("Extension 0x%02X of version %i (which is packetless)", list->ids[i],
                                 list->versions[i]);
            else
                log_info_limited("Extension 0x%02X of version %i", list->ids[i], list->versions[i]);
        }
    }
    if (!session.connected)
        return;
    PacketExtInfo answer{};
    answer.count = 3;
    for (int i = 0; i < 3; i++) {
        answer.ids[i] = network_extensions[i][0];
        answer.versions[i] = network_extensions[i][1];
    }
    network_send_record(answer);
}

// A new map logs the local player out. A map start that names its map is answered with whether the
// map transfer found it in the cache; a demo must hold the map itself, so while recording the server
// is asked to send it all the same.
void network_on_map_start(const PacketMapStart* start) {
    session.logged_in = 0;
    if (!start->long_form || !session.connected)
        return;
    int cached = network_map_state().cached;
    if (cached && demo_recording().active) {
        log_info_limited("Map found in the cache, but asked for again: the demo records it");
        cached = 0;
    }
    network_send_record(PacketMapCached{uint8_t(cached)});
}

// Only the server's own reason for the disconnect that follows concerns the session; the chat lines
// are the chat's.
void network_on_chat(const PacketChatMessage* chat) {
    if (chat->chat_type != CHAT_TYPE_REASON || chat->player_id != SERVER_PLAYER_ID)
        return;
    size_t n = strnlen(chat->text, sizeof session.custom_reason - 1);
    memcpy(session.custom_reason, chat->text, n);
    session.custom_reason[n] = 0;
}

void network_on_short_player_data(const ShortPlayerDataPacket*) {
    log_warn_limited("Unexpected ShortPlayerDataPacket");
}

void clear_session_records() {
    drop_waiting_packet();
    memset(session.stats, 0, sizeof session.stats);
    session.custom_reason[0] = 0;
    last_stats_shift = now_seconds();
    sent = SentState{};
}

void shift_stats() {
    memmove(session.stats + 1, session.stats, sizeof(NetworkStat) * (NETWORK_STATS_COUNT - 1));
    session.stats[0] = NetworkStat{0, 0, network_ping()};
}

void end_session() {
    drop_waiting_packet();
    session.connected = 0;
    session.logged_in = 0;
    network_map_reset();
    demo_record_stop();
}

// From the connect on, every packet the server sends goes into the demo, when demos are wanted.
void start_recording(int version) {
    if (!demo_record_wanted())
        return;
    char address[NETWORK_MAP_HOST_SIZE + 16];
    snprintf(address, sizeof address, "vxa://%s:%d", session.host, session.port);
    demo_record_start(address, version);
}

void drop_peer() {
    if (peer)
        enet_peer_reset(peer);
    peer = nullptr;
}

// Where the connection procedure stands. It is stepped by network_update, so the window goes on
// drawing (and answering a close request) while the server is asked.
struct Connecting {
    ENetAddress address;
    char host_text[NETWORK_MAP_HOST_SIZE];
    int version_index; // into NETWORK_PROTOCOLS
    int tries;         // connect calls of this attempt
    double deadline;   // of the answer to this attempt
    double settle_start;
    uint32_t map_starts; // network_map_state().starts when the procedure began
    char reason[NETWORK_REASON_SIZE]; // why the last attempt failed
} connecting;

constexpr int NETWORK_PROTOCOLS[] = {NETWORK_PROTOCOL_FIRST, NETWORK_PROTOCOL_SECOND};
constexpr int NETWORK_PROTOCOL_COUNT = int(sizeof NETWORK_PROTOCOLS / sizeof NETWORK_PROTOCOLS[0]);

void set_reason(const char* text) { snprintf(connecting.reason, sizeof connecting.reason, "%s", text); }

// Asks the server for a session with this attempt's protocol version; false when ENet has no peer.
bool connect_call() {
    const int version = NETWORK_PROTOCOLS[connecting.version_index];
    peer = enet_host_connect(host, &connecting.address, 1, uint32_t(version));
    connecting.tries++;
    return peer != nullptr;
}

// The procedure is over: the hook hears how it ended.
void finish_connecting(bool connected) {
    session.connecting = NETWORK_CONNECT_IDLE;
    if (!connected)
        session.connected = 0;
    if (network_hooks().connect_finished)
        network_hooks().connect_finished(connected ? 1 : 0, connected ? "" : connecting.reason);
}

// Begins the attempt with the current protocol version.
void begin_attempt() {
    const int version = NETWORK_PROTOCOLS[connecting.version_index];
    session.logged_in = 0;
    session.connected = 0;
    session.protocol_version = version;
    session.connecting = NETWORK_CONNECT_WAITING;
    clear_session_records();
    network_dispatch_new_session();
    connecting.tries = 0;
    connecting.deadline = now_seconds() + CONNECT_TIMEOUT_MS / 1000.0;
    if (!connect_call()) {
        log_error("No free connection for %s at port %i", connecting.host_text, connecting.address.port);
        set_reason("No connection");
        finish_connecting(false);
    }
}

// This attempt failed: the next protocol version, or the end of the procedure.
void attempt_failed() {
    drop_peer();
    session.connected = 0;
    if (++connecting.version_index < NETWORK_PROTOCOL_COUNT)
        begin_attempt();
    else
        finish_connecting(false);
}

// A server that refuses the protocol version does so within the first second; one that has sent the
// whole world has accepted it.
bool settled() {
    const bool world_arrived = network_map_state().starts != connecting.map_starts && !network_map_transfer;
    return world_arrived || now_seconds() - connecting.settle_start >= SETTLE_SECONDS;
}

// Waiting for the server's answer to the connect.
void step_waiting() {
    ENetEvent event{};
    while (session.connecting == NETWORK_CONNECT_WAITING && enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == peer) {
            session.received_packets = 0;
            session.connected = 1;
            session.connecting = NETWORK_CONNECT_SETTLING;
            connecting.settle_start = now_seconds();
            start_recording(session.protocol_version);
            return;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        // Until the server verifies the connection, ENet takes a disconnect for this peer slot from any
        // session: a late retransmission of the previous session's disconnect (the refusal of the first
        // protocol version, when its acknowledgement was slow) ends the attempt at once. Such an attempt
        // is made again within the same time limit; only silence until then means no response.
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer) {
            peer = nullptr; // the slot is reset already
            if (connecting.tries < CONNECT_TRIES && now_seconds() < connecting.deadline && connect_call())
                continue;
            break;
        }
    }
    if (session.connecting == NETWORK_CONNECT_WAITING && (!peer || now_seconds() >= connecting.deadline)) {
        log_warn("No response from %s at port %i (protocol %i)", connecting.host_text, connecting.address.port,
                 session.protocol_version);
        set_reason("No response");
        if (network_hooks().no_response)
            network_hooks().no_response();
        attempt_failed();
    }
}

float distance2(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The local player's tool, position and orientation, each at its own rate; his keys and buttons go
// as the game's steps use them (network_send_keys, network_send_buttons).
void send_local_player() {
    NetworkLocalPlayer me{};
    if (!network_hooks().local_player || !network_hooks().local_player(&me))
        return;
    if (me.held_item != sent.tool) {
        sent.tool = me.held_item;
        network_send_record(PacketSetTool{me.id, me.held_item});
    }
    double now = now_seconds();
    if (now - sent.position_time > POSITION_INTERVAL && distance2(me.position, sent.position) > POSITION_MIN_DISTANCE2) {
        memcpy(sent.position, me.position, sizeof sent.position);
        sent.position_time = now;
        // Wire positions: (x, z, 63 - y) of the game position.
        network_send_record(PacketPositionData{me.position[0], me.position[2], 63.0f - me.position[1]});
    }
    const float* o = me.orientation;
    float dot = o[0] * sent.orientation[0] + o[1] * sent.orientation[1] + o[2] * sent.orientation[2];
    float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)));
    if (now - sent.orientation_time > ORIENTATION_INTERVAL && angle > ORIENTATION_MIN_ANGLE) {
        memcpy(sent.orientation, o, sizeof sent.orientation);
        sent.orientation_time = now;
        // Wire directions: (x, z, -y).
        network_send_record(PacketOrientationData{o[0], o[2], -o[1]});
    }
}

} // namespace

void network_send_keys(uint8_t player_id, uint8_t keys) {
    if (keys == sent.keys)
        return;
    sent.keys = keys;
    network_send_record(PacketInputData{player_id, keys});
}

void network_send_buttons(uint8_t player_id, uint8_t buttons) {
    buttons &= 3;
    if (buttons == sent.buttons)
        return;
    sent.buttons = buttons;
    network_send_record(PacketWeaponInput{player_id, buttons});
}

namespace {

void on_server_disconnect(uint32_t data) {
    const char* reason = session.custom_reason[0] ? session.custom_reason : network_reason_text(data);
    // The session is marked ended first: the screen the hook enters may end any session itself,
    // and the peer is already gone.
    peer = nullptr;
    end_session();
    log_error("server disconnected! reason: %s", reason);
    // Within the first second the server refuses the attempt (for example its protocol version): the
    // procedure goes on with the next version instead of ending a session.
    if (session.connecting == NETWORK_CONNECT_SETTLING) {
        set_reason(reason);
        attempt_failed();
        return;
    }
    if (network_hooks().session_ended)
        network_hooks().session_ended(reason);
}

// Hands a received packet to the handlers, unless the frame does not take it: then it waits.
void deliver(ENetPacket* packet) {
    const int length = int(packet->dataLength);
    if (!network_dispatch_takes(packet->data, length)) {
        waiting_packet = packet;
        return;
    }
    session.stats[0].ingoing += length;
    demo_record_packet(packet->data, length);
    network_dispatch(packet->data, length);
    session.received_packets++;
    enet_packet_destroy(packet);
}

// The events waiting, as many as the frame has room for; false when the server disconnected. The
// rest stay queued in order for the next frames, while the transport goes on receiving and
// acknowledging, so that a server never times out a client that is only busy.
bool receive_events() {
    if (ENetPacket* packet = waiting_packet) {
        waiting_packet = nullptr;
        deliver(packet);
    }
    ENetEvent event;
    while (session.connected && !waiting_packet && network_dispatch_has_room() &&
           enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_DISCONNECT: on_server_disconnect(event.data); return false;
        case ENET_EVENT_TYPE_RECEIVE: deliver(event.packet); break;
        default: break;
        }
    }
    if (session.connected && (waiting_packet || !network_dispatch_has_room()))
        enet_host_service(host, nullptr, 0);
    return true;
}

void register_handlers() {
    network_on(network_on_handshake_init);
    network_on(network_on_version_get);
    network_on(network_on_ext_info);
    network_on(network_on_chat);
    network_on(network_on_short_player_data);
    network_map_init();
    network_on(network_on_map_start); // after the map transfer's own handler, which looks into the cache
    network_state_init();
}

} // namespace

const NetworkSession& network_session(void) { return session; }
const int& network_connected = session.connected;
const int& network_connecting = session.connecting;
const int& network_logged_in = session.logged_in;
const char (&network_custom_reason)[NETWORK_CUSTOM_REASON_SIZE] = session.custom_reason;
const NetworkStat (&network_stats)[NETWORK_STATS_COUNT] = session.stats;
const int& network_received_packets = session.received_packets;

int network_init(void) {
    register_handlers();
    if (host)
        return 1;
    if (enet_initialize() != 0) {
        log_error("Could not initialise ENet");
        return 0;
    }
    host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host) {
        log_error("Could not create the network host");
        return 0;
    }
    enet_host_compress_with_range_coder(host);
    return 1;
}

const char* network_reason_text(uint32_t reason) {
    switch (reason) {
    case 1: return "Banned";
    case 2: return "Connection limit";
    case 3: return "Wrong protocol";
    case 4: return "Server full";
    case 5: return "Server shutdown";
    case 10: return "Kicked";
    case 20: return "Invalid name";
    default: return "Unknown";
    }
}

int network_connect_start(const char* text) {
    char host_text[NETWORK_MAP_HOST_SIZE];
    int port;
    if (!host || !text || !network_identifier_split(text, host_text, sizeof host_text, &port))
        return 0;
    log_info("Connecting to %s at port %i", host_text, port);
    network_disconnect();
    // Resolved once for every protocol version tried.
    ENetAddress address;
    if (enet_address_set_host(&address, host_text) < 0) {
        log_error("Could not resolve %s", host_text);
        return 0;
    }
    address.port = uint16_t(port);
    connecting = Connecting{};
    connecting.address = address;
    snprintf(connecting.host_text, sizeof connecting.host_text, "%s", host_text);
    connecting.map_starts = network_map_state().starts;
    set_reason("No response");
    snprintf(session.address, sizeof session.address, "%s", text);
    // The cache keeps maps under the address that delivered them, not under a name that may move.
    if (enet_address_get_host_ip(&address, session.host, sizeof session.host) < 0)
        snprintf(session.host, sizeof session.host, "%s", host_text);
    session.port = port;
    network_map_set_server(session.host, session.port);
    begin_attempt();
    return 1;
}

int network_connect_string(const char* text) {
    if (!network_connect_start(text))
        return 0;
    while (session.connecting != NETWORK_CONNECT_IDLE) {
        network_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return session.connected;
}

bool network_world_pending(void) {
    if (network_map_transfer)
        return true;
    // Connecting, and no map start since the procedure began.
    return session.connecting != NETWORK_CONNECT_IDLE && network_map_state().starts == connecting.map_starts;
}

const char* network_connect_reason(void) { return connecting.reason; }

void network_disconnect(void) {
    // An attempt still waiting for its answer is simply given up.
    if (session.connecting == NETWORK_CONNECT_WAITING) {
        drop_peer();
        session.connecting = NETWORK_CONNECT_IDLE;
        session.connected = 0;
        return;
    }
    session.connecting = NETWORK_CONNECT_IDLE;
    if (!session.connected || !peer)
        return;
    enet_peer_disconnect(peer, 0);
    end_session();
    ENetEvent event;
    while (enet_host_service(host, &event, DISCONNECT_TIMEOUT_MS) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            peer = nullptr;
            return;
        }
    }
    drop_peer();
}

int network_update(void) {
    network_dispatch_new_frame();
    if (!host)
        return 1;
    if (session.connecting == NETWORK_CONNECT_WAITING) {
        step_waiting();
        return 1;
    }
    if (!session.connected)
        return 1;
    double now = now_seconds();
    if (now - last_stats_shift >= STATS_INTERVAL) {
        last_stats_shift = now;
        shift_stats();
    }
    if (!receive_events())
        return 0;
    if (session.connected && session.logged_in)
        send_local_player();
    demo_record_poll();
    if (session.connecting == NETWORK_CONNECT_SETTLING && settled())
        finish_connecting(true);
    return 1;
}

void network_send(int id, const void* payload, int length) {
    if (!session.connected || !peer || length < 0)
        return;
    session.stats[0].outgoing += length + 1;
    ENetPacket* packet = enet_packet_create(nullptr, size_t(length) + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        LOG_OUT_OF_MEMORY();
    packet->data[0] = uint8_t(id);
    if (length > 0)
        memcpy(packet->data + 1, payload, size_t(length));
    demo_record_sent(packet->data, length + 1);
    if (enet_peer_send(peer, 0, packet) < 0)
        enet_packet_destroy(packet);
}

int network_ping(void) { return session.connected && peer ? int(peer->roundTripTime) : 0; }

void network_set_logged_in(int logged_in) { session.logged_in = logged_in ? 1 : 0; }
