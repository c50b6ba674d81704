/*
 * Runs a game server for clients on the local machine: it loads and compresses a VXL map, greets
 * each connection, streams the map and the world state, and then passes packets between the
 * clients and the game. Once started, the ENet host, the client list and the game ticks are driven
 * by one thread in DevServer::run. Other threads queue closures for it and read received packets
 * and status as copies under the lock. Options distort the stream (wrong size, damaged map, paced
 * chunks, floods, kicks). devserver_stop joins the thread before it frees anything that thread
 * uses.
 */
#include "devserver.h"
#include "game.h"
#include "poses.h"

#include "base/file.h"
#include "base/log.h"
#include "net/network_packets.h"

#include <enet/enet.h>
#include <libdeflate.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One accepted connection. The peer belongs to the ENet host, so an entry must leave the list when
// its disconnect event arrives, because ENet reuses the slot for a later connection. Refused
// connections never get an entry.
struct Client {
    ENetPeer* peer;
    int player_id; // the id its world state gives it
    int version;
    Clock::time_point connected_at;
    // The random bytes sent in the handshake; the client has to return exactly these.
    uint8_t challenge[DEVSERVER_CHALLENGE_SIZE];
    // Set once a disconnect is under way. The entry stays listed until ENet reports the
    // disconnect, and meanwhile the flag stops game packets and a second kick.
    bool kicked;
    // A paced map transfer: where the next chunk starts and when it is due (npos: the map is sent).
    size_t map_offset;
    Clock::time_point next_chunk_at;
};

// The largest size_t, which no real offset into the compressed map can reach. Offset 0 could not
// serve as the mark, as it means a transfer about to begin.
constexpr size_t MAP_SENT = size_t(-1);
constexpr int FLOOD_PACKET_BYTES = 512; // id byte included
constexpr uint8_t FLOOD_UNKNOWN_ID = 0xFE;
constexpr int FLOOD_KINDS = 3;

// Sizes the buffer for the worst case first, so the compressor cannot run out of room, then
// shrinks it to the bytes actually written.
std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& bytes) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, bytes.size()));
    out.resize(libdeflate_zlib_compress(c, bytes.data(), bytes.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// One of the --packet-flood packets, payload only: kind 0 an extension list of 255 entries, 1 an id no
// packet has, 2 map data outside any transfer.
std::vector<uint8_t> flood_payload(int kind) {
    // One byte less than the packet, since send() puts the id in front. Kind 0 fills it exactly: a
    // count byte and 255 pairs of id and version make 1 + 2 * 255 = 511.
    std::vector<uint8_t> payload(FLOOD_PACKET_BYTES - 1);
    if (kind == 0) {
        payload[0] = 255;
        for (int i = 0; i < 255; i++) {
            payload[size_t(1 + 2 * i)] = uint8_t(i);
            payload[size_t(2 + 2 * i)] = 1;
        }
    } else {
        for (size_t i = 0; i < payload.size(); i++)
            payload[i] = uint8_t(i * 7);
    }
    return payload;
}

// Gives every colour of a VXL stream a fourth byte of its own, walking the spans of every column.
void rewrite_fourth_bytes(std::vector<uint8_t>& vxl) {
    size_t offset = 0;
    uint8_t shade = 0;
    for (int column = 0; column < 512 * 512; column++) {
        for (;;) {
            // Both this check and the one on the whole span come before any access, so a stream
            // cut short ends the walk with the rest left as it was.
            if (offset + 4 > vxl.size())
                return;
            int n = vxl[offset], s = vxl[offset + 1], e = vxl[offset + 2];
            // A span with n above 0 is n words long including its header, so n - 1 colours follow.
            // The last span of a column has n = 0 and tells no length, so its colours are counted
            // from s to e: s = 63, e = 63 gives one colour and a span of 8 bytes.
            int colours = n ? n - 1 : std::max(0, e - s + 1);
            size_t span = n ? size_t(n) * 4 : size_t(colours + 1) * 4;
            if (offset + span > vxl.size())
                return;
            // The high bit is always set and the counter wraps at 256, so the bytes run from 0x80
            // to 0xFF and repeat after 128 colours.
            for (int c = 0; c < colours; c++)
                vxl[offset + 4 + 4 * c + 3] = shade++ | 0x80;
            offset += span;
            if (n == 0)
                break;
        }
    }
}

// The server whose thread is inside enet_host_service; ENet's intercept callback has no user data.
thread_local DevServer* serving = nullptr;
// Declared ahead because devserver_start installs it, while its body needs the complete DevServer
// and so comes after it.
int ENET_CALLBACK intercept_services(ENetHost* host, ENetEvent* event);

} // namespace

// Updates the status from one client packet, id byte first. Packets without a known layout, or
// that do not fit it, only raise the malformed count. The flags hold the verdict on the latest
// packet of their kind, so a later bad handshake turns an earlier good one back to false. The
// caller holds the lock when the status is shared.
void devserver_read_client_packet(DevServerStatus* status, const uint8_t* challenge, const uint8_t* data,
                                  int length) {
    if (!data || length < 1) {
        status->malformed++;
        return;
    }
    const int id = data[0];
    const uint8_t* payload = data + 1;
    const int n = length - 1;
    // What a client sends is checked against its layout, as a real server would before acting on it.
    const PacketInfo* info = packet_info(id, PACKET_TO_SERVER);
    if (!info || !packet_check(*info, payload, n)) {
        status->malformed++;
        log_warn_limited("devserver: malformed client packet id %i, %i bytes", id, n);
        return;
    }
    switch (id) {
    case PACKET_HANDSHAKE_RETURN:
        // Without a challenge (a packet from a peer that has no client entry) the handshake counts
        // as failed. The length is compared before memcmp so that it reads no further than the
        // payload.
        status->handshake_ok = challenge && n == DEVSERVER_CHALLENGE_SIZE &&
                               memcmp(payload, challenge, DEVSERVER_CHALLENGE_SIZE) == 0;
        break;
    case PACKET_VERSION_SEND: {
        PacketVersionSend v;
        status->version_ok = read_PacketVersionSend(payload, n, &v) && v.major == 0 && v.minor == 1 && v.revision == 4;
        // A version other than 0.1.4 also clears the system name, so a name from an earlier good
        // packet does not linger.
        status->client_os = status->version_ok ? v.os : "";
        break;
    }
    case PACKET_EXT_INFO: {
        PacketExtInfo e;
        // Exactly three extensions in exactly this order pass; the same ids in another order do
        // not.
        status->extensions_ok = read_PacketExtInfo(payload, n, &e) && e.count == 3 && e.ids[0] == 0xC0 &&
                                e.ids[1] == 0xC1 && e.ids[2] == 0xC2;
        break;
    }
    case PACKET_MAP_CACHED: {
        // The answer is only noted in the status. The map transfer starts at the connection and
        // goes on whatever the client says here.
        PacketMapCached m;
        if (read_PacketMapCached(payload, n, &m))
            status->map_cached = m.cached;
        break;
    }
    default: break;
    }
}

// All state of one running server. The host, the clients and the random generator are used by the
// server thread without a lock, so other threads must reach them through commands. The map, its
// checksum and its compressed form are finished before the thread starts and do not change
// afterwards, which is why they are read without the lock.
struct DevServer {
    DevServerOptions options;
    std::vector<uint8_t> map;
    std::vector<uint8_t> compressed;
    uint32_t crc = 0;
    std::string map_name;
    ENetHost* host = nullptr;
    int port = 0;
    DevServices* services = nullptr;
    std::vector<Client> clients;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock; // guards received, status and commands
    // Notified after every packet added to received; devserver_wait_packet sleeps on it.
    std::condition_variable changed;
    std::vector<DevServerPacket> received;
    DevServerStatus status;
    std::deque<std::function<void()>> commands;
    // The fixed seed gives the same sequence of challenges in every run.
    std::mt19937 random{12345};
    DevGame* game = nullptr;
    DevPlay* play = nullptr; // the game's
    Clock::time_point started = Clock::now();

    double now() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

    // The game's packets: to one player's client or to all, but one.
    void send_game(int to_id, int except_id, int id, const uint8_t* payload, int length) {
        for (auto& c : clients)
            if ((to_id < 0 || c.player_id == to_id) && c.player_id != except_id && !c.kicked)
                send(c.peer, id, payload, length);
    }

    // Sends one reliable packet on channel 0, the only channel the host opens, so packets arrive
    // in the order of these calls. The map, state and game packets depend on that order.
    void send(ENetPeer* peer, int id, const uint8_t* payload, int length) {
        ENetPacket* packet = enet_packet_create(nullptr, size_t(length) + 1, ENET_PACKET_FLAG_RELIABLE);
        packet->data[0] = uint8_t(id);
        if (length > 0)
            memcpy(packet->data + 1, payload, size_t(length));
        // ENet takes over the packet only when the call succeeds. On failure, as for a peer that
        // is already disconnecting, it still belongs to this code and has to be freed here.
        if (enet_peer_send(peer, 0, packet) < 0)
            enet_packet_destroy(packet);
    }

    void send_version_get(ENetPeer* peer) { send(peer, PACKET_VERSION_GET, nullptr, 0); }

    // Objectives for when the game supplies none of its own. Mode 0 fills the capture the flag
    // part, any other mode the territories, which stand 128 apart along x: index 0 at 64, index 1
    // at 192, index 2 at 320. The first two belong to team 0, the rest to team 1.
    void fixed_objectives(PacketStateData* s) const {
        if (options.gamemode == 0) {
            s->ctf.capture_limit = 10;
            s->ctf.team_1_intel_x = 100;
            s->ctf.team_1_intel_y = 256;
            s->ctf.team_1_intel_z = 40;
            s->ctf.team_2_intel_x = 412;
            s->ctf.team_2_intel_y = 256;
            s->ctf.team_2_intel_z = 40;
            s->ctf.team_1_base_x = 64;
            s->ctf.team_1_base_y = 256;
            s->ctf.team_1_base_z = 40;
            s->ctf.team_2_base_x = 448;
            s->ctf.team_2_base_y = 256;
            s->ctf.team_2_base_z = 40;
        } else {
            s->tc.territory_count = DEVPOSES_TERRITORIES;
            for (int i = 0; i < DEVPOSES_TERRITORIES; i++)
                s->tc.territory[i] = PacketTerritory{float(64 + 128 * i), 256, 40, uint8_t(i < 2 ? 0 : 1)};
        }
    }

    void send_state(ENetPeer* peer, int player_id) {
        PacketStateData s{};
        s.player_id = uint8_t(player_id);
        s.fog_blue = 0xFF;
        s.fog_green = 0xE8;
        s.fog_red = 0x80;
        s.team_1_blue = 0xFF;
        s.team_1_green = 0x20;
        s.team_1_red = 0x10;
        s.team_2_blue = 0x10;
        s.team_2_green = 0xFF;
        s.team_2_red = 0x20;
        snprintf(s.team_1_name, sizeof s.team_1_name, "%s", "Blue");
        snprintf(s.team_2_name, sizeof s.team_2_name, "%s", "Green");
        s.gamemode = uint8_t(options.gamemode);
        // A match tells where its objectives stand now; otherwise they stand where they always do.
        if (!devplay_fill_state(play, &s))
            fixed_objectives(&s);
        uint8_t buffer[PACKET_MAX_PAYLOAD];
        // The writer gets 64 bytes less than the buffer holds, which leaves room for the extra
        // trailing bytes. The loop below stops at the end of the buffer if the option asks for
        // more than fit.
        int n = write_PacketStateData(&s, buffer, sizeof buffer - 64);
        for (int i = 0; i < options.state_extra_bytes && n < int(sizeof buffer); i++)
            buffer[n++] = uint8_t(0xA0 + i);
        send(peer, PACKET_STATE_DATA, buffer, n);
    }

    void send_map(Client& c) {
        // The option can force a form: 8 always gives the long one, 0 follows the protocol version
        // of the client (long for 4), and any other value gives the short one.
        bool long_form = options.map_start_form == 8 || (options.map_start_form == 0 && c.version == 4);
        PacketMapStart start{};
        start.map_size = options.announce_wrong_size ? 123456789u : uint32_t(compressed.size());
        start.long_form = long_form;
        start.crc32 = crc;
        snprintf(start.name, sizeof start.name, "%s", map_name.c_str());
        uint8_t buffer[PACKET_MAX_PAYLOAD];
        send(c.peer, PACKET_MAP_START, buffer, write_PacketMapStart(&start, buffer, sizeof buffer));
        // Rewinds the transfer and makes the first chunk due at once. Without pacing, the call
        // below sends the whole map and the state before it returns.
        c.map_offset = 0;
        c.next_chunk_at = Clock::now();
        send_map_chunks(c);
    }

    // The chunks that are due (all of them unless they are paced), then, after the last, the state.
    void send_map_chunks(Client& c) {
        // Without a chunk size the whole map goes out as one chunk. With 2500 compressed bytes and
        // a size of 1024, the chunks are 1024, 1024 and 452 bytes.
        const size_t step = options.chunk_size > 0 ? size_t(options.chunk_size) : compressed.size();
        const auto delay = std::chrono::milliseconds(std::max(0, options.chunk_delay_ms));
        while (c.map_offset != MAP_SENT && Clock::now() >= c.next_chunk_at) {
            if (c.map_offset < compressed.size()) {
                size_t n = std::min(step, compressed.size() - c.map_offset);
                send(c.peer, PACKET_MAP_CHUNK, compressed.data() + c.map_offset, int(n));
                c.map_offset += n;
                // Pushing the due time into the future ends the loop, and run() calls again each
                // round. Without a delay the due time stays in the past and the loop goes straight
                // on. The state waits one delay after the last chunk as well.
                if (options.chunk_delay_ms > 0)
                    c.next_chunk_at = Clock::now() + delay;
                continue;
            }
            if (options.version_before_state)
                send_version_get(c.peer);
            send_state(c.peer, c.player_id);
            // Marked as sent before the game hears of the client, so that the state, the ready
            // call and the floods happen once per transfer.
            c.map_offset = MAP_SENT;
            devplay_client_ready(play, c.player_id);
            send_floods(c);
        }
    }

    // The hostile rates of the options, queued at once behind the world state.
    void send_floods(Client& c) {
        if (options.map_flood > 0) {
            // Every tiny map is a complete transfer: a start, the whole compressed map in one
            // chunk, and a world state. It is compressed once and reused for all of them.
            const std::vector<uint8_t> tiny = zlib_compress(devserver_tiny_map());
            PacketMapStart start{};
            start.map_size = uint32_t(tiny.size());
            uint8_t buffer[PACKET_MAX_PAYLOAD];
            const int start_length = write_PacketMapStart(&start, buffer, sizeof buffer);
            for (int i = 0; i < options.map_flood; i++) {
                send(c.peer, PACKET_MAP_START, buffer, start_length);
                send(c.peer, PACKET_MAP_CHUNK, tiny.data(), int(tiny.size()));
                send_state(c.peer, c.player_id);
            }
            log_info("devserver: %d tiny maps of %zu bytes queued", options.map_flood, tiny.size());
        }
        // In the order of the kinds of flood_payload, since both are indexed by i % FLOOD_KINDS. A
        // flood of 4 packets sends kinds 0, 1, 2 and 0 again.
        const int ids[FLOOD_KINDS] = {PACKET_EXT_INFO, FLOOD_UNKNOWN_ID, PACKET_MAP_CHUNK};
        for (int i = 0; i < options.packet_flood; i++) {
            const std::vector<uint8_t> payload = flood_payload(i % FLOOD_KINDS);
            send(c.peer, ids[i % FLOOD_KINDS], payload.data(), int(payload.size()));
        }
        if (options.packet_flood > 0)
            log_info("devserver: %d packets of %d bytes queued", options.packet_flood, FLOOD_PACKET_BYTES);
    }

    void on_connect(ENetPeer* peer, uint32_t version) {
        {
            std::lock_guard<std::mutex> g(lock);
            status.connects++;
            status.last_version = int(version);
        }
        log_info("devserver: connection with protocol %u", version);
        // Each protocol version needs its own option, and any other version is refused. A refused
        // peer gets no client entry, so its later disconnect event does not reach the game.
        bool accepted = (version == 3 && options.accept_version_3) || (version == 4 && options.accept_version_4);
        if (!accepted) {
            {
                std::lock_guard<std::mutex> g(lock);
                status.refused++;
            }
            enet_peer_disconnect(peer, 3);
            return;
        }
        // The id comes from ENet's slot for the peer, so a client that takes over a freed slot
        // gets the same id. The map counts as sent until send_map rewinds it.
        Client c{peer, int(peer->incomingPeerID) % DEVPLAY_CLIENT_IDS, int(version), Clock::now(), {}, false,
                 MAP_SENT, Clock::now()};
        for (auto& b : c.challenge)
            b = uint8_t(random());
        send(peer, PACKET_HANDSHAKE_INIT, c.challenge, DEVSERVER_CHALLENGE_SIZE);
        PacketExtInfo ext{};
        ext.count = 2;
        ext.ids[0] = 0xC0;
        ext.versions[0] = 1;
        ext.ids[1] = 0x10;
        ext.versions[1] = 1;
        uint8_t buffer[PACKET_MAX_PAYLOAD];
        send(peer, PACKET_EXT_INFO, buffer, write_PacketExtInfo(&ext, buffer, sizeof buffer));
        if (!options.version_before_state)
            send_version_get(peer);
        // The client is listed before its map goes out: send_map has to change the offset in the
        // stored entry rather than in this local copy, and send_game only finds clients in the
        // list.
        clients.push_back(c);
        send_map(clients.back());
    }

    Client* find(ENetPeer* peer) {
        for (auto& c : clients)
            if (c.peer == peer)
                return &c;
        return nullptr;
    }

    void on_receive(ENetPeer* peer, const uint8_t* data, int length) {
        if (length < 1)
            return;
        log_info_limited("devserver: client packet id %i, %i bytes", data[0], length - 1);
        Client* c = find(peer);
        {
            std::lock_guard<std::mutex> g(lock);
            // Kept even when the packet turns out malformed or its sender has no entry, so waiting
            // threads see everything that arrived. Recording it and updating the status under one
            // lock means that whoever finds the packet also finds its effect on the status.
            received.push_back(DevServerPacket{data[0], std::vector<uint8_t>(data + 1, data + length)});
            devserver_read_client_packet(&status, c ? c->challenge : nullptr, data, length);
            changed.notify_all();
        }
        // Called after the lock is released, so the game's work does not hold up threads reading
        // the status, and only for peers that were accepted.
        if (c)
            devplay_client_packet(play, c->player_id, data, length);
    }

    void kick(Client& c, uint32_t reason) {
        if (!options.custom_reason.empty()) {
            std::vector<uint8_t> chat = {255, 2};
            chat.insert(chat.end(), options.custom_reason.begin(), options.custom_reason.end());
            send(c.peer, PACKET_CHAT_MESSAGE, chat.data(), int(chat.size()));
        }
        // The delayed form lets ENet deliver what is already queued, above all the chat message
        // with the reason, before the connection closes.
        enet_peer_disconnect_later(c.peer, reason);
        c.kicked = true;
    }

    // The server thread. Each round runs the queued commands, handles network events, sends due
    // map chunks, kicks overdue clients, ticks the game and reports the player count.
    void run() {
        serving = this;
        while (!stop) {
            std::deque<std::function<void()>> pending;
            {
                std::lock_guard<std::mutex> g(lock);
                // The queue is emptied under the lock but run without it, because a command may
                // itself queue another, which would deadlock on this non-recursive mutex. Such a
                // command runs in the next round.
                pending.swap(commands);
            }
            for (auto& f : pending)
                f();
            ENetEvent event;
            // Waits at most 2 ms for traffic, which bounds how long commands, paced chunks and the
            // game tick are held up when nothing arrives. Events already queued are then drained
            // below without waiting.
            int got = enet_host_service(host, &event, 2);
            while (got > 0) {
                switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT: on_connect(event.peer, event.data); break;
                case ENET_EVENT_TYPE_RECEIVE:
                    on_receive(event.peer, event.packet->data, int(event.packet->dataLength));
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    log_info("devserver: client left");
                    // The game is told before the entry is erased, since the player id is stored
                    // there.
                    if (Client* c = find(event.peer))
                        devplay_client_left(play, c->player_id);
                    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                                 [&](const Client& c) { return c.peer == event.peer; }),
                                  clients.end());
                    break;
                default: break;
                }
                got = enet_host_check_events(host, &event);
            }
            for (auto& c : clients)
                send_map_chunks(c);
            // Counted from the connection, not from the end of the map transfer; a negative value
            // turns it off.
            if (options.kick_after_ms >= 0)
                for (auto& c : clients)
                    if (!c.kicked && Clock::now() - c.connected_at > std::chrono::milliseconds(options.kick_after_ms))
                        kick(c, options.kick_reason);
            devplay_tick(play, now());
            // The list counts the bots in the game beside the clients, as real servers count theirs.
            devservices_set_players(services, int(clients.size()) + devplay_bots_joined(play));
        }
        // Closes at once without waiting for the clients to acknowledge and without raising
        // disconnect events, so the game is not told that they left.
        for (auto& c : clients)
            enet_peer_disconnect_now(c.peer, 5);
        enet_host_flush(host);
    }
};

// Returns null when the map cannot be read, ENet does not start or the port cannot be opened.
// Order matters throughout: the checksum and compression follow the rewriting of the colours, the
// services need the real port, and the thread starts last because it uses everything set up before
// it.
DevServer* devserver_start(const DevServerOptions& options) {
    auto* s = new DevServer;
    s->options = options;
    size_t size = 0;
    auto* bytes = static_cast<uint8_t*>(file_load_optional(options.map_path.c_str(), &size));
    if (!bytes) {
        delete s;
        return nullptr;
    }
    s->map.assign(bytes, bytes + size);
    free(bytes);
    if (options.rewrite_color_byte)
        rewrite_fourth_bytes(s->map);
    s->crc = libdeflate_crc32(0, s->map.data(), s->map.size());
    // Without a slash, find_last_of gives npos, and npos + 1 is 0, so the whole path is kept. For
    // maps/hill.vxl the base is hill.vxl and the name hill.
    std::string base = options.map_path.substr(options.map_path.find_last_of('/') + 1);
    s->map_name = base.substr(0, base.rfind('.'));
    s->compressed = zlib_compress(s->map);
    // Damages 32 bytes from the middle after the checksum was taken, so the announced checksum
    // still describes the intact map. The size limit keeps the range inside the data: at 65 bytes
    // it covers 32 to 63.
    if (options.corrupt_map && s->compressed.size() > 64)
        for (size_t i = s->compressed.size() / 2; i < s->compressed.size() / 2 + 32; i++)
            s->compressed[i] ^= 0x5A;

    if (enet_initialize() != 0) {
        delete s;
        return nullptr;
    }
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = uint16_t(options.port);
    s->host = enet_host_create(&address, 32, 1, 0, 0);
    if (!s->host) {
        log_error("devserver: cannot listen on port %d", options.port);
        delete s;
        return nullptr;
    }
    // Both ends must use the same compressor, otherwise they cannot read each other's packets.
    enet_host_compress_with_range_coder(s->host);
    s->host->intercept = intercept_services;
    s->game = devgame_create(options, s->map, options.gamemode,
                             [s](int to, int except, int id, const uint8_t* payload, int length) {
                                 s->send_game(to, except, id, payload, length);
                             });
    s->play = s->game->play;
    ENetAddress bound;
    // With port 0 the system picks a free one, so the actual port is read back from the socket.
    s->port = enet_socket_get_address(s->host->socket, &bound) == 0 ? bound.port : options.port;
    s->services = devservices_start(options, DevServiceGame{options.name, s->port, s->map_name,
                                                            options.gamemode ? "tc" : "ctf"});
    log_info("devserver: serving %s (%zu bytes, %zu compressed, crc 0x%08X) on 127.0.0.1:%d", s->map_name.c_str(),
             s->map.size(), s->compressed.size(), s->crc, s->port);
    s->thread = std::thread([s] { s->run(); });
    return s;
}

// Accepts null. The flag is noticed at the next round, and commands still queued by then are
// dropped. The join has to come first, as the thread uses the host, the game and the services
// until it ends.
void devserver_stop(DevServer* s) {
    if (!s)
        return;
    s->stop = true;
    s->thread.join();
    devservices_stop(s->services); // before the game's socket, on which it may still answer
    enet_host_destroy(s->host);
    devgame_destroy(s->game);
    delete s;
}

namespace {
// Pings and LAN queries to the game port, like real servers answer them.
int ENET_CALLBACK intercept_services(ENetHost* host, ENetEvent*) {
    return serving && devservices_datagram(serving->services, host->socket, host->receivedAddress.host,
                                           host->receivedAddress.port, host->receivedData,
                                           host->receivedDataLength)
               ? 1
               : 0;
}
} // namespace

// A flat map with one solid layer at the bottom, 8 bytes for each of the 262144 columns, so 2 MiB
// in all. The columns are identical, so it compresses to a small fraction of that.
std::vector<uint8_t> devserver_tiny_map(void) {
    constexpr int COLUMNS = 512 * 512;
    // Per column: the span header (no further span, the top solid cell at 63, coloured down to 63),
    // then that cell's colour.
    const uint8_t column[8] = {0, 63, 63, 0, 0x70, 0x80, 0x90, 0};
    std::vector<uint8_t> map;
    map.reserve(size_t(COLUMNS) * sizeof column);
    for (int i = 0; i < COLUMNS; i++)
        map.insert(map.end(), column, column + sizeof column);
    return map;
}

int devserver_port(const DevServer* s) { return s->port; }
DevServices* devserver_services(const DevServer* s) { return s->services; }
int devserver_http_port(const DevServer* s) { return devservices_http_port(s->services); }
std::vector<int> devserver_udp_ports(const DevServer* s) { return devservices_udp_ports(s->services); }
const std::vector<uint8_t>& devserver_map(const DevServer* s) { return s->map; }
uint32_t devserver_map_crc(const DevServer* s) { return s->crc; }
size_t devserver_compressed_size(const DevServer* s) { return s->compressed.size(); }

std::vector<DevServerPacket> devserver_received(DevServer* s) {
    std::lock_guard<std::mutex> g(s->lock);
    return s->received;
}

DevServerStatus devserver_status(DevServer* s) {
    std::lock_guard<std::mutex> g(s->lock);
    return s->status;
}

// Looks through everything received since the start, so a packet that came before the call
// satisfies it at once. The mutex is released while waiting; false means that the time ran out.
bool devserver_wait_packet(DevServer* s, int id, int timeout_ms) {
    std::unique_lock<std::mutex> g(s->lock);
    return s->changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] {
        for (auto& p : s->received)
            if (p.id == id)
                return true;
        return false;
    });
}

// The payload is copied into the closure, so the caller may drop its own. It goes to the clients
// connected when the command runs, not when it was queued.
void devserver_send(DevServer* s, int id, const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> g(s->lock);
    s->commands.push_back([s, id, payload] {
        for (auto& c : s->clients)
            s->send(c.peer, id, payload.data(), int(payload.size()));
    });
}

void devserver_kick(DevServer* s, uint32_t reason) {
    std::lock_guard<std::mutex> g(s->lock);
    s->commands.push_back([s, reason] {
        for (auto& c : s->clients)
            if (!c.kicked)
                s->kick(c, reason);
    });
}

// Queues a call that the server thread makes at the start of a later round. It returns before the
// call has run, so a caller that needs the effect has to wait for it, for instance with
// devserver_wait_for.
void devserver_command(DevServer* s, std::function<void(DevPlay* play)> call) {
    std::lock_guard<std::mutex> g(s->lock);
    s->commands.push_back([s, call] { call(s->play); });
}

DevPlay* devserver_play(DevServer* s) { return s->play; }

DevPlayer devserver_player(DevServer* s, int id) { return devplay_player(s->play, id); }

std::vector<DevPositionReport> devserver_positions(DevServer* s, int id) { return devplay_positions(s->play, id); }

// Asks about once per millisecond, on the calling thread. The last question after the deadline
// gives even a timeout of 0 one look, and catches a change during the final sleep.
bool devserver_wait_for(DevServer* s, const std::function<bool(DevPlay* play)>& condition, int timeout_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        if (condition(s->play))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition(s->play);
}

// ---- requests from other threads ----

void devserver_send_kill(DevServer* s, int victim, int killer, int type, int respawn_seconds) {
    // Captured by value, here and in the requests below, because the closure runs after this
    // function has returned.
    devserver_command(s, [=](DevPlay* p) { devplay_kill(p, victim, killer, type, respawn_seconds); });
}

void devserver_send_chat(DevServer* s, int player, int type, const std::string& text) {
    devserver_command(s, [=](DevPlay* p) { devplay_chat(p, player, type, text); });
}

void devserver_send_player_left(DevServer* s, int player) {
    devserver_command(s, [=](DevPlay* p) { devplay_player_left(p, player); });
}

void devserver_send_set_hp(DevServer* s, int to_player, int health, int type, float x, float y, float z) {
    devserver_command(s, [=](DevPlay* p) {
        // The array is built inside the closure so that the pointer handed on is valid while the
        // call runs.
        const float source[3] = {x, y, z};
        devplay_set_hp(p, to_player, health, type, source);
    });
}

void devserver_send_restock(DevServer* s, int to_player) {
    devserver_command(s, [=](DevPlay* p) { devplay_restock(p, to_player); });
}

void devserver_send_intel_pickup(DevServer* s, int player) {
    devserver_command(s, [=](DevPlay* p) { devplay_intel_pickup(p, player); });
}

void devserver_send_intel_drop(DevServer* s, int player, float x, float y, float z) {
    devserver_command(s, [=](DevPlay* p) {
        const float at[3] = {x, y, z};
        devplay_intel_drop(p, player, at);
    });
}

void devserver_send_intel_capture(DevServer* s, int player, bool winning) {
    devserver_command(s, [=](DevPlay* p) { devplay_intel_capture(p, player, winning); });
}

void devserver_send_territory_capture(DevServer* s, int territory, bool winning, int team) {
    devserver_command(s, [=](DevPlay* p) { devplay_territory_capture(p, territory, winning, team); });
}

void devserver_send_progress(DevServer* s, int territory, int team, int rate, float progress) {
    devserver_command(s, [=](DevPlay* p) { devplay_progress(p, territory, team, rate, progress); });
}

void devserver_send_move_object(DevServer* s, int object, int team, float x, float y, float z) {
    devserver_command(s, [=](DevPlay* p) {
        const float at[3] = {x, y, z};
        devplay_move_object(p, object, team, at);
    });
}
