#include "net/network.h"

#include "base/log.h"
#include "net/demo.h"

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
        log_info("Server does not support extensions");
    } else {
        log_info("Server supports the following extensions:");
        for (int i = 0; i < list->count; i++) {
            if (list->ids[i] >= 0xC0)
                log_info("Extension 0x%02X of version %i (which is packetless)", list->ids[i], list->versions[i]);
            else
                log_info("Extension 0x%02X of version %i", list->ids[i], list->versions[i]);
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

// Only the server's own reason for the disconnect that follows concerns the session; the chat lines
// are the chat's.
void network_on_chat(const PacketChatMessage* chat) {
    if (chat->chat_type != CHAT_TYPE_REASON || chat->player_id != SERVER_PLAYER_ID)
        return;
    size_t n = strnlen(chat->text, sizeof session.custom_reason - 1);
    memcpy(session.custom_reason, chat->text, n);
    session.custom_reason[n] = 0;
}

void network_on_short_player_data(const ShortPlayerDataPacket*) { log_warn("Unexpected ShortPlayerDataPacket"); }

void clear_session_records() {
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

// One connection attempt with the given protocol version.
bool connect_attempt(const ENetAddress& address, const char* host_text, int version) {
    session.logged_in = 0;
    session.protocol_version = version;
    clear_session_records();
    network_dispatch_new_session();
    // Until the server verifies the connection, ENet takes a disconnect for this peer slot from any
    // session: a late retransmission of the previous session's disconnect (the refusal of the first
    // protocol version, when its acknowledgement was slow) ends the attempt at once. Such an attempt
    // is made again within the same time limit; only silence until then means no response.
    const double deadline = now_seconds() + CONNECT_TIMEOUT_MS / 1000.0;
    bool connected = false;
    for (int tries = 0; !connected && tries < CONNECT_TRIES; tries++) {
        peer = enet_host_connect(host, &address, 1, uint32_t(version));
        if (!peer)
            return false;
        for (;;) {
            const double left = deadline - now_seconds();
            ENetEvent event{};
            if (left <= 0 || enet_host_service(host, &event, uint32_t(left * 1000.0) + 1) <= 0)
                break;
            if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == peer) {
                connected = true;
                break;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer)
                break; // the slot is reset already; connect again
        }
        if (!connected && now_seconds() >= deadline)
            break;
    }
    if (!connected) {
        log_warn("No response from %s at port %i (protocol %i)", host_text, address.port, version);
        if (network_hooks().no_response)
            network_hooks().no_response();
        drop_peer();
        return false;
    }
    session.received_packets = 0;
    session.connected = 1;
    start_recording(version);
    double start = now_seconds();
    while (now_seconds() - start < SETTLE_SECONDS) {
        if (!network_update()) {
            drop_peer();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

float distance2(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The local player's changes, each kind at its own rate.
void send_local_player() {
    NetworkLocalPlayer me{};
    if (!network_hooks().local_player || !network_hooks().local_player(&me))
        return;
    if (me.keys != sent.keys) {
        sent.keys = me.keys;
        network_send_record(PacketInputData{me.id, me.keys});
    }
    uint8_t buttons = me.buttons & 3;
    if (buttons != sent.buttons) {
        sent.buttons = buttons;
        network_send_record(PacketWeaponInput{me.id, buttons});
    }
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

void on_server_disconnect(uint32_t data) {
    const char* reason = session.custom_reason[0] ? session.custom_reason : network_reason_text(data);
    // The session is marked ended first: the screen the hook enters may end any session itself,
    // and the peer is already gone.
    peer = nullptr;
    end_session();
    log_error("server disconnected! reason: %s", reason);
    if (network_hooks().session_ended)
        network_hooks().session_ended(reason);
}

void register_handlers() {
    network_on(network_on_handshake_init);
    network_on(network_on_version_get);
    network_on(network_on_ext_info);
    network_on(network_on_chat);
    network_on(network_on_short_player_data);
    network_map_init();
    network_state_init();
}

} // namespace

const NetworkSession& network_session(void) { return session; }
const int& network_connected = session.connected;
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

int network_connect_string(const char* text) {
    char host_text[NETWORK_MAP_HOST_SIZE];
    int port;
    if (!host || !network_identifier_split(text, host_text, sizeof host_text, &port))
        return 0;
    log_info("Connecting to %s at port %i", host_text, port);
    if (session.connected)
        network_disconnect();
    // Resolved once for every protocol version tried.
    ENetAddress address;
    if (enet_address_set_host(&address, host_text) < 0) {
        log_error("Could not resolve %s", host_text);
        return 0;
    }
    address.port = uint16_t(port);
    // The cache keeps maps under the address that delivered them, not under a name that may move.
    if (enet_address_get_host_ip(&address, session.host, sizeof session.host) < 0)
        snprintf(session.host, sizeof session.host, "%s", host_text);
    session.port = port;
    network_map_set_server(session.host, session.port);
    for (int version : {NETWORK_PROTOCOL_FIRST, NETWORK_PROTOCOL_SECOND})
        if (connect_attempt(address, host_text, version))
            return 1;
    session.connected = 0;
    return 0;
}

void network_disconnect(void) {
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
    if (!session.connected || !host)
        return 1;
    double now = now_seconds();
    if (now - last_stats_shift >= STATS_INTERVAL) {
        last_stats_shift = now;
        shift_stats();
    }
    ENetEvent event;
    while (session.connected && enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_DISCONNECT: on_server_disconnect(event.data); return 0;
        case ENET_EVENT_TYPE_RECEIVE:
            session.stats[0].ingoing += int(event.packet->dataLength);
            demo_record_packet(event.packet->data, int(event.packet->dataLength));
            network_dispatch(event.packet->data, int(event.packet->dataLength));
            session.received_packets++;
            enet_packet_destroy(event.packet);
            break;
        default: break;
        }
    }
    if (session.connected && session.logged_in)
        send_local_player();
    demo_record_poll();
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
    if (enet_peer_send(peer, 0, packet) < 0)
        enet_packet_destroy(packet);
}

int network_ping(void) { return session.connected && peer ? int(peer->roundTripTime) : 0; }

void network_set_logged_in(int logged_in) { session.logged_in = logged_in ? 1 : 0; }
