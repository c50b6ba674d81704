#include "net/network.h"

#include "world/chunk.h"
#include "ui/hud.h"
#include "base/log.h"
#include "game/player.h"

#include <enet/enet.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

int network_connected = 0;
int network_logged_in = 0;
char network_custom_reason[NETWORK_CUSTOM_REASON_SIZE] = {0};
NetworkStat network_stats[NETWORK_STATS_COUNT];
int network_received_packets = 0;
NetworkHandler packets[256];

const uint8_t network_extensions[3][2] = {{0xC0, 1}, {0xC1, 1}, {0xC2, 1}};
const char network_build_id[8] = "tw0104a";

namespace {

constexpr const char* SCHEME = "vxa://";
constexpr uint32_t CONNECT_TIMEOUT_MS = 2500;
constexpr int CONNECT_TRIES = 3;
constexpr uint32_t DISCONNECT_TIMEOUT_MS = 3000;
constexpr double SETTLE_SECONDS = 1.0;
constexpr double STATS_INTERVAL = 1.0;
constexpr double POSITION_INTERVAL = 1.0;
constexpr float POSITION_MIN_DISTANCE2 = 0.01f;
constexpr double ORIENTATION_INTERVAL = 0.05;
constexpr float ORIENTATION_MIN_ANGLE = 0.008726389f; // half a degree

ENetHost* host = nullptr;
ENetPeer* peer = nullptr;
double last_stats_shift = 0;

// What the server last heard about the local player.
struct SentState {
    uint8_t keys, buttons, tool;
    PlayerVec3 position;
    double position_time;
    PlayerVec3 orientation;
    double orientation_time;
} sent;

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void warn_short(int id, int length) {
    log_warn("Ignoring packet id %i: %i bytes are shorter than its layout", id, length);
}

#define DECODE(T, ID)                                     \
    T rec;                                                \
    if (!packet_read_##T(payload, length, &rec)) {        \
        warn_short(ID, length);                           \
        return;                                           \
    }

// ---- protocol answers ----

void read_PacketHandshakeInit(const uint8_t* payload, int length) {
    DECODE(PacketHandshakeInit, PACKET_HANDSHAKE_INIT)
    if (!network_connected)
        return;
    network_send(PACKET_HANDSHAKE_RETURN, rec.challenge, rec.length);
}

void read_PacketVersionGet(const uint8_t* payload, int length) {
    DECODE(PacketVersionGet, PACKET_VERSION_GET)
    if (!network_connected)
        return;
    PacketVersionSend answer{};
    answer.client = NETWORK_CLIENT_ID;
    answer.major = 0;
    answer.minor = 1;
    answer.revision = 4;
    snprintf(answer.os, sizeof answer.os, "Tarnwick (Windows) %s", network_build_id);
    uint8_t buffer[PACKET_MAX_PAYLOAD];
    network_send(PACKET_VERSION_SEND, buffer, packet_write_PacketVersionSend(&answer, buffer, sizeof buffer));
}

void read_PacketExtInfo(const uint8_t* payload, int length) {
    DECODE(PacketExtInfo, PACKET_EXT_INFO)
    if (rec.count == 0) {
        log_info("Server does not support extensions");
    } else {
        log_info("Server supports the following extensions:");
        for (int i = 0; i < rec.count; i++) {
            if (rec.ids[i] >= 0xC0)
                log_info("Extension 0x%02X of version %i (which is packetless)", rec.ids[i], rec.versions[i]);
            else
                log_info("Extension 0x%02X of version %i", rec.ids[i], rec.versions[i]);
        }
    }
    if (!network_connected)
        return;
    PacketExtInfo answer{};
    answer.count = 3;
    for (int i = 0; i < 3; i++) {
        answer.ids[i] = network_extensions[i][0];
        answer.versions[i] = network_extensions[i][1];
    }
    uint8_t buffer[PACKET_MAX_PAYLOAD];
    network_send(PACKET_EXT_INFO, buffer, packet_write_PacketExtInfo(&answer, buffer, sizeof buffer));
}

void read_PacketChatMessage(const uint8_t* payload, int length) {
    DECODE(PacketChatMessage, PACKET_CHAT_MESSAGE)
    if (rec.chat_type == 2 && rec.player_id == 255) {
        // The server's own reason for the disconnect that follows.
        size_t n = strnlen(rec.text, sizeof network_custom_reason - 1);
        memcpy(network_custom_reason, rec.text, n);
        network_custom_reason[n] = 0;
        return;
    }
}

void read_ShortPlayerDataPacket(const uint8_t*, int) { log_warn("Unexpected ShortPlayerDataPacket"); }

// Game events whose effects belong to the player, weapon and HUD modules: the payload is checked
// against its layout here so that nothing short reaches them.
#define CHECKED(T, ID)                                           \
    void read_##T(const uint8_t* payload, int length) {          \
        DECODE(T, ID)                                            \
        (void)rec;                                               \
    }
CHECKED(PacketPositionData, PACKET_POSITION_DATA)
CHECKED(PacketOrientationData, PACKET_ORIENTATION_DATA)
CHECKED(PacketWorldUpdate, PACKET_WORLD_UPDATE)
CHECKED(PacketInputData, PACKET_INPUT_DATA)
CHECKED(PacketWeaponInput, PACKET_WEAPON_INPUT)
CHECKED(PacketSetHP, PACKET_SET_HP)
CHECKED(PacketGrenade, PACKET_GRENADE)
CHECKED(PacketSetTool, PACKET_SET_TOOL)
CHECKED(PacketSetColor, PACKET_SET_COLOR)
CHECKED(PacketExistingPlayer, PACKET_EXISTING_PLAYER)
CHECKED(PacketMoveObject, PACKET_MOVE_OBJECT)
CHECKED(PacketCreatePlayer, PACKET_CREATE_PLAYER)
CHECKED(PacketBlockAction, PACKET_BLOCK_ACTION)
CHECKED(PacketBlockLine, PACKET_BLOCK_LINE)
CHECKED(PacketKillAction, PACKET_KILL_ACTION)
CHECKED(PacketPlayerLeft, PACKET_PLAYER_LEFT)
CHECKED(PacketTerritoryCapture, PACKET_TERRITORY_CAPTURE)
CHECKED(PacketProgressBar, PACKET_PROGRESS_BAR)
CHECKED(PacketIntelCapture, PACKET_INTEL_CAPTURE)
CHECKED(PacketIntelPickup, PACKET_INTEL_PICKUP)
CHECKED(PacketIntelDrop, PACKET_INTEL_DROP)
CHECKED(PacketRestock, PACKET_RESTOCK)
CHECKED(PacketFogColor, PACKET_FOG_COLOR)
CHECKED(PacketWeaponReload, PACKET_WEAPON_RELOAD)
CHECKED(ChangeWeaponPacket, PACKET_CHANGE_WEAPON)

void fill_handlers() {
    for (auto& h : packets)
        h = nullptr;
    packets[PACKET_POSITION_DATA] = read_PacketPositionData;
    packets[PACKET_ORIENTATION_DATA] = read_PacketOrientationData;
    packets[PACKET_WORLD_UPDATE] = read_PacketWorldUpdate;
    packets[PACKET_INPUT_DATA] = read_PacketInputData;
    packets[PACKET_WEAPON_INPUT] = read_PacketWeaponInput;
    packets[PACKET_SET_HP] = read_PacketSetHP;
    packets[PACKET_GRENADE] = read_PacketGrenade;
    packets[PACKET_SET_TOOL] = read_PacketSetTool;
    packets[PACKET_SET_COLOR] = read_PacketSetColor;
    packets[PACKET_EXISTING_PLAYER] = read_PacketExistingPlayer;
    packets[PACKET_SHORT_PLAYER_DATA] = read_ShortPlayerDataPacket;
    packets[PACKET_MOVE_OBJECT] = read_PacketMoveObject;
    packets[PACKET_CREATE_PLAYER] = read_PacketCreatePlayer;
    packets[PACKET_BLOCK_ACTION] = read_PacketBlockAction;
    packets[PACKET_BLOCK_LINE] = read_PacketBlockLine;
    packets[PACKET_STATE_DATA] = read_PacketStateData;
    packets[PACKET_KILL_ACTION] = read_PacketKillAction;
    packets[PACKET_CHAT_MESSAGE] = read_PacketChatMessage;
    packets[PACKET_MAP_START] = read_PacketMapStart;
    packets[PACKET_MAP_CHUNK] = read_PacketMapChunk;
    packets[PACKET_PLAYER_LEFT] = read_PacketPlayerLeft;
    packets[PACKET_TERRITORY_CAPTURE] = read_PacketTerritoryCapture;
    packets[PACKET_PROGRESS_BAR] = read_PacketProgressBar;
    packets[PACKET_INTEL_CAPTURE] = read_PacketIntelCapture;
    packets[PACKET_INTEL_PICKUP] = read_PacketIntelPickup;
    packets[PACKET_INTEL_DROP] = read_PacketIntelDrop;
    packets[PACKET_RESTOCK] = read_PacketRestock;
    packets[PACKET_FOG_COLOR] = read_PacketFogColor;
    packets[PACKET_WEAPON_RELOAD] = read_PacketWeaponReload;
    packets[PACKET_CHANGE_WEAPON] = read_ChangeWeaponPacket;
    packets[PACKET_HANDSHAKE_INIT] = read_PacketHandshakeInit;
    packets[PACKET_VERSION_GET] = read_PacketVersionGet;
    packets[PACKET_EXT_INFO] = read_PacketExtInfo;
}

void clear_session_records() {
    memset(network_stats, 0, sizeof network_stats);
    network_custom_reason[0] = 0;
    last_stats_shift = now_seconds();
    sent = SentState{};
}

void shift_stats() {
    memmove(network_stats + 1, network_stats, sizeof(NetworkStat) * (NETWORK_STATS_COUNT - 1));
    network_stats[0] = NetworkStat{0, 0, network_ping()};
}

} // namespace

void network_dispatch(const uint8_t* data, int length) {
    network_stats[0].ingoing += length;
    if (length < 1) {
        log_error("Invalid packet id %i, length: %i", -1, length - 1);
        return;
    }
    int id = data[0];
    if (packets[id]) {
        log_debug("Packet id %i", id);
        packets[id](data + 1, length - 1);
    } else {
        log_error("Invalid packet id %i, length: %i", id, length - 1);
    }
}

namespace {

// One connection attempt with the given protocol version.
bool connect_attempt(const char* host_text, int port, int version) {
    ENetAddress address;
    if (enet_address_set_host(&address, host_text) < 0) {
        log_error("Could not resolve %s", host_text);
        return false;
    }
    address.port = uint16_t(port);
    network_logged_in = 0;
    clear_session_records();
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
        log_warn("No response");
        if (peer)
            enet_peer_reset(peer);
        peer = nullptr;
        return false;
    }
    network_received_packets = 0;
    network_connected = 1;
    double start = now_seconds();
    while (now_seconds() - start < SETTLE_SECONDS) {
        if (!network_update()) {
            if (peer)
                enet_peer_reset(peer);
            peer = nullptr;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <typename T, int (*W)(const T*, uint8_t*, int)>
void send_record(int id, const T& rec) {
    uint8_t buffer[64];
    network_send(id, buffer, W(&rec, buffer, sizeof buffer));
}

// The local player's changes, each kind at its own rate.
void send_local_player() {
    const Player& p = players[local_player_id];
    if (p.team == TEAM_SPECTATOR || !p.alive)
        return;
    uint8_t id = local_player_id;
    if (p.keys != sent.keys) {
        sent.keys = p.keys;
        send_record<PacketInputData, packet_write_PacketInputData>(PACKET_INPUT_DATA, {id, p.keys});
    }
    uint8_t buttons = p.buttons & 3;
    if (buttons != sent.buttons) {
        sent.buttons = buttons;
        send_record<PacketWeaponInput, packet_write_PacketWeaponInput>(PACKET_WEAPON_INPUT, {id, buttons});
    }
    if (p.held_item != sent.tool) {
        sent.tool = p.held_item;
        send_record<PacketSetTool, packet_write_PacketSetTool>(PACKET_SET_TOOL, {id, p.held_item});
    }
    double now = now_seconds();
    float dx = p.position.x - sent.position.x, dy = p.position.y - sent.position.y,
          dz = p.position.z - sent.position.z;
    if (now - sent.position_time > POSITION_INTERVAL && dx * dx + dy * dy + dz * dz > POSITION_MIN_DISTANCE2) {
        sent.position = p.position;
        sent.position_time = now;
        // Wire positions: (x, z, 63 - y) of the game position.
        send_record<PacketPositionData, packet_write_PacketPositionData>(
            PACKET_POSITION_DATA, {p.position.x, p.position.z, 63.0f - p.position.y});
    }
    const PlayerVec3& o = p.orientation;
    float dot = o.x * sent.orientation.x + o.y * sent.orientation.y + o.z * sent.orientation.z;
    float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)));
    if (now - sent.orientation_time > ORIENTATION_INTERVAL && angle > ORIENTATION_MIN_ANGLE) {
        sent.orientation = o;
        sent.orientation_time = now;
        // Wire directions: (x, z, -y).
        send_record<PacketOrientationData, packet_write_PacketOrientationData>(PACKET_ORIENTATION_DATA,
                                                                                {o.x, o.z, -o.y});
    }
}

} // namespace

int network_init(void) {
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
    fill_handlers();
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

int network_identifier_split(const char* text, char* host_out, int host_size, int* port) {
    const char* marker = text ? strstr(text, SCHEME) : nullptr;
    if (!marker || host_size < 1)
        return 0;
    const char* rest = marker + strlen(SCHEME);
    const char* colon = strchr(rest, ':');
    size_t host_length = colon ? size_t(colon - rest) : strlen(rest);
    int port_value = NETWORK_DEFAULT_PORT;
    if (colon) {
        char* end = nullptr;
        long v = strtol(colon + 1, &end, 10);
        if (end == colon + 1 || v < 1 || v > 65535)
            return 0;
        port_value = int(v);
    }
    if (host_length == 0 || host_length >= size_t(host_size))
        return 0;
    bool dotted = memchr(rest, '.', host_length) != nullptr;
    bool numeric = rest[0] >= '0' && rest[0] <= '9';
    if (dotted || !numeric) {
        memcpy(host_out, rest, host_length);
        host_out[host_length] = 0;
    } else {
        // A packed IPv4 address, lowest byte first.
        uint32_t v = uint32_t(strtoul(rest, nullptr, 10));
        snprintf(host_out, size_t(host_size), "%u.%u.%u.%u", v & 255, v >> 8 & 255, v >> 16 & 255, v >> 24);
    }
    *port = port_value;
    return 1;
}

int network_connect_string(const char* text) {
    char host_text[256];
    int port;
    if (!host || !network_identifier_split(text, host_text, sizeof host_text, &port))
        return 0;
    log_info("Connecting to %s at port %i", host_text, port);
    if (network_connected)
        network_disconnect();
    for (int version : {NETWORK_PROTOCOL_FIRST, NETWORK_PROTOCOL_SECOND})
        if (connect_attempt(host_text, port, version))
            return 1;
    network_connected = 0;
    return 0;
}

void network_disconnect(void) {
    if (!network_connected || !peer)
        return;
    enet_peer_disconnect(peer, 0);
    network_connected = 0;
    network_logged_in = 0;
    network_map_reset();
    ENetEvent event;
    while (enet_host_service(host, &event, DISCONNECT_TIMEOUT_MS) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            peer = nullptr;
            return;
        }
    }
    enet_peer_reset(peer);
    peer = nullptr;
}

int network_update(void) {
    if (network_connected && host) {
        double now = now_seconds();
        if (now - last_stats_shift >= STATS_INTERVAL) {
            last_stats_shift = now;
            shift_stats();
        }
        ENetEvent event;
        while (network_connected && enet_host_service(host, &event, 0) > 0) {
            switch (event.type) {
            case ENET_EVENT_TYPE_DISCONNECT: {
                const char* reason =
                    network_custom_reason[0] ? network_custom_reason : network_reason_text(event.data);
                // The session is marked ended first: entering the browser ends any session
                // itself, and the peer is already gone.
                network_connected = 0;
                network_logged_in = 0;
                peer = nullptr;
                network_map_reset();
                hud_change(&hud_serverlist);
                log_error("server disconnected! reason: %s", reason);
                return 0;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                network_dispatch(event.packet->data, int(event.packet->dataLength));
                network_received_packets++;
                enet_packet_destroy(event.packet);
                break;
            default: break;
            }
        }
        if (network_connected && network_logged_in)
            send_local_player();
    }
    // Block edits of this frame's packets become chunk builds.
    chunk_update_all();
    return 1;
}

void network_send(int id, const void* payload, int length) {
    if (!network_connected || !peer || length < 0)
        return;
    network_stats[0].outgoing += length + 1;
    ENetPacket* packet = enet_packet_create(nullptr, size_t(length) + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        LOG_OUT_OF_MEMORY();
    packet->data[0] = uint8_t(id);
    if (length > 0)
        memcpy(packet->data + 1, payload, size_t(length));
    if (enet_peer_send(peer, 0, packet) < 0)
        enet_packet_destroy(packet);
}

int network_ping(void) { return network_connected && peer ? int(peer->roundTripTime) : 0; }
