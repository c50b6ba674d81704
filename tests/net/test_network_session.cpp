// Real ENet sessions on loopback between the client's network module and the development server,
// which runs on a thread of its own.
#include "support/test_network_fixture.h"

#include "ui/hud.h"
#include "game/player.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace net_test;

namespace {
class NetworkSessionThread : public SessionFixture {
protected:
    int packets_from_client(int id) {
        int n = 0;
        for (auto& p : devserver_received(server))
            n += p.id == id;
        return n;
    }
};
} // namespace

TEST_F(NetworkSessionThread, JoinsWithVersion3AndAnswersTheProtocol) {
    start(options());
    ASSERT_TRUE(join());
    EXPECT_EQ(network_connected, 1);
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_EXT_INFO, 3000));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_VERSION_SEND, 3000));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_HANDSHAKE_RETURN, 3000));
    DevServerStatus st = devserver_status(server);
    EXPECT_EQ(st.last_version, 3);
    EXPECT_EQ(st.connects, 1);
    EXPECT_TRUE(st.handshake_ok);
    EXPECT_TRUE(st.version_ok);
    EXPECT_TRUE(st.extensions_ok);
    EXPECT_EQ(st.client_os.rfind("Tarnwick (Windows) ", 0), 0u);
    EXPECT_EQ(st.client_os.size(), strlen("Tarnwick (Windows) ") + 7);
    // Protocol 3 brings the short map start: no cache answer, but the map is cached all the same.
    EXPECT_EQ(st.map_cached, -1);
    EXPECT_EQ(read_file(served_cache_name()), map);
    EXPECT_TRUE(world_is(map));
    std::string log = log_text();
    EXPECT_EQ(count(log, "Connecting to 127.0.0.1 at port " + std::to_string(devserver_port(server))), 1);
    EXPECT_EQ(count(log, "Server supports the following extensions:"), 1);
    EXPECT_EQ(count(log, "Extension 0xC0 of version 1 (which is packetless)"), 1);
    EXPECT_EQ(count(log, "Extension 0x10 of version 1"), 1);
    EXPECT_EQ(count(log, "map data was " + std::to_string(devserver_compressed_size(server)) + " bytes"), 1);
    EXPECT_GT(network_received_packets, 4);
    EXPECT_GT(network_stats[0].ingoing + network_stats[1].ingoing, 0);
}

TEST_F(NetworkSessionThread, RefusedVersion3FallsBackTo4) {
    DevServerOptions o = options();
    o.accept_version_3 = false;
    start(o);
    ASSERT_TRUE(join());
    DevServerStatus st = devserver_status(server);
    EXPECT_EQ(st.refused, 1);
    EXPECT_EQ(st.last_version, 4);
    EXPECT_EQ(network_connected, 1);
    EXPECT_EQ(count(log_text(), "server disconnected! reason: Wrong protocol"), 1);
    // Protocol 4: the long map start, and the client says it had no copy.
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_MAP_CACHED, 3000));
    EXPECT_EQ(devserver_status(server).map_cached, 0);
    EXPECT_EQ(read_file(served_cache_name()), map);
}

namespace {

// A loopback relay between the client and the development server that answers the client's very
// first datagram (its connect) with a bare ENet disconnect for peer 0 instead of passing it on: what
// a late retransmission of an earlier session's disconnect looks like to a peer still connecting.
// Everything after that is passed on both ways. Bounded: it ends with the test.
class StaleDisconnectRelay {
public:
    explicit StaleDisconnectRelay(int server_port) {
        client_side = socket(AF_INET, SOCK_DGRAM, 0);
        server_side = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(client_side, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return;
        socklen_t len = sizeof a;
        getsockname(client_side, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        server = a;
        server.sin_port = htons(uint16_t(server_port));
        thread = std::thread([this] { run(); });
    }
    ~StaleDisconnectRelay() {
        stop = true;
        if (thread.joinable())
            thread.join();
        close(client_side);
        close(server_side);
    }
    int port = 0;
    std::atomic<int> injected{0};

private:
    void run() {
        sockaddr_in client{};
        bool know_client = false;
        uint8_t buffer[4096];
        while (!stop) {
            pollfd fds[2] = {{client_side, POLLIN, 0}, {server_side, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                socklen_t len = sizeof client;
                ssize_t n = recvfrom(client_side, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &len);
                know_client = n >= 0;
                if (n > 0 && injected == 0) {
                    // Protocol header: peer id 0, no flags, no sent time. Command: disconnect (4) on
                    // channel 0xFF, sequence 0, data 0; all big-endian.
                    const uint8_t disconnect[] = {0, 0, 4, 0xFF, 0, 0, 0, 0, 0, 0};
                    sendto(client_side, disconnect, sizeof disconnect, 0, reinterpret_cast<sockaddr*>(&client),
                           sizeof client);
                    injected++;
                } else if (n > 0) {
                    sendto(server_side, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
                }
            }
            if (fds[1].revents & POLLIN) {
                ssize_t n = recv(server_side, buffer, sizeof buffer, 0);
                if (n > 0 && know_client)
                    sendto(client_side, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
            }
        }
    }
    int client_side = -1;
    int server_side = -1;
    sockaddr_in server{};
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace

// A disconnect that reaches the client while it is still connecting belongs to no session of this
// attempt: the client connects again with the same protocol version instead of giving up on it.
TEST_F(NetworkSessionThread, StaleDisconnectWhileConnectingIsNotARefusal) {
    start(options());
    StaleDisconnectRelay relay(devserver_port(server));
    ASSERT_GT(relay.port, 0);
    network_state_reset();
    std::string addr = "vxa://127.0.0.1:" + std::to_string(relay.port);
    ASSERT_EQ(network_connect_string(addr.c_str()), 1);
    ASSERT_TRUE(pump([] { return !network_map_transfer && std::string(gamestate.team_1.name) == "Blue"; }));
    EXPECT_EQ(relay.injected, 1);
    DevServerStatus st = devserver_status(server);
    EXPECT_EQ(st.connects, 1);
    EXPECT_EQ(st.last_version, 3);
    EXPECT_EQ(count(log_text(), "No response"), 0);
    EXPECT_TRUE(world_is(map));
    network_disconnect(); // while the relay still passes the goodbye on
}

TEST_F(NetworkSessionThread, SecondJoinLoadsFromTheCache) {
    DevServerOptions o = options();
    o.map_start_form = 8;
    start(o);
    ASSERT_TRUE(join());
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_MAP_CACHED, 3000));
    EXPECT_EQ(devserver_status(server).map_cached, 0);
    ASSERT_TRUE(exists(served_cache_name()));
    network_disconnect();
    EXPECT_EQ(network_connected, 0);

    map_load_vxl(nullptr, 0); // a flat world: the cache must bring the map back
    ASSERT_FALSE(world_is(map));
    ASSERT_TRUE(join());
    EXPECT_EQ(network_map_cached, 1);
    EXPECT_TRUE(world_is(map));
    auto got = [&] { return devserver_status(server).map_cached == 1; };
    EXPECT_TRUE(pump(got, 3000));
    EXPECT_EQ(devserver_status(server).connects, 2);
}

TEST_F(NetworkSessionThread, CorruptCacheFileIsNotUsed) {
    DevServerOptions o = options();
    o.map_start_form = 8;
    start(o);
    write_entry(served_cache_name(), make_vxl(77));
    ASSERT_TRUE(join());
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_TRUE(pump([&] { return devserver_status(server).map_cached == 0; }, 3000));
    EXPECT_EQ(read_file(served_cache_name()), map);
}

TEST_F(NetworkSessionThread, ImitatedRealServers) {
    // Only protocol 3, the whole map in one chunk, the version request just before the state data,
    // an announced size unrelated to the map, 20 bytes after the state data, rewritten colour bytes,
    // territorial control.
    DevServerOptions o = options();
    o.accept_version_4 = false;
    o.chunk_size = 0;
    o.version_before_state = true;
    o.announce_wrong_size = true;
    o.state_extra_bytes = 20;
    o.rewrite_color_byte = true;
    o.gamemode = 1;
    start(o);
    ASSERT_TRUE(join());
    EXPECT_EQ(gamestate.gamemode, GAMEMODE_TC);
    EXPECT_EQ(gamestate.tc.territory_count, 4);
    EXPECT_FLOAT_EQ(gamestate.tc.territory[3].x, 64 + 128 * 3);
    EXPECT_STREQ(gamestate.team_2.name, "Green");
    EXPECT_FLOAT_EQ(fog_color[0], 0x80 / 255.0f);
    const Bytes& served = devserver_map(server);
    EXPECT_NE(served, map); // the colours' fourth bytes differ
    EXPECT_EQ(read_file(cache_name(devserver_map_crc(server), devserver_port(server))), served);
    EXPECT_TRUE(devserver_wait_packet(server, PACKET_VERSION_SEND, 3000));
    EXPECT_FLOAT_EQ(network_map_progress(), 1.0f * network_map_received / 123456789.0f);
}

TEST_F(NetworkSessionThread, CorruptMapKeepsThePreviousOne) {
    Bytes previous = make_vxl(42);
    map_load_vxl(previous.data(), previous.size());
    DevServerOptions o = options();
    o.corrupt_map = true;
    start(o);
    ASSERT_TRUE(join());
    EXPECT_FALSE(exists(served_cache_name()));
    EXPECT_TRUE(world_is(previous));
    EXPECT_EQ(count(log_text(), "could not be decompressed"), 1);
    EXPECT_EQ(network_connected, 1);
}

TEST_F(NetworkSessionThread, ShortPayloadIsIgnoredWithOneWarning) {
    start(options());
    ASSERT_TRUE(join());
    devserver_send(server, PACKET_SET_HP, {100, 1, 0});
    devserver_send(server, PACKET_SET_HP, {100, 1, 0, 0});
    devserver_send(server, PACKET_EXT_INFO, {3, 0xC0, 1});
    devserver_send(server, PACKET_FOG_COLOR, {0, 0x20, 0x40, 0x60});
    devserver_send(server, 77, {1, 2});
    devserver_send(server, PACKET_CHAT_MESSAGE, {255, 2, 'o', 'k'});
    // The chat packet comes last: once the reason is set, the others have been handled.
    ASSERT_TRUE(pump([] { return std::string(network_custom_reason) == "ok"; }, 3000));
    std::string log = log_text();
    EXPECT_EQ(count(log, "Ignoring packet id 5: 3 bytes are shorter than its layout"), 1);
    EXPECT_EQ(count(log, "Ignoring packet id 5: 4 bytes are shorter than its layout"), 0); // once per id
    EXPECT_FLOAT_EQ(fog_color[0], 0x60 / 255.0f);
    EXPECT_FLOAT_EQ(fog_color[2], 0x20 / 255.0f);
    EXPECT_EQ(count(log, "Ignoring packet id 60: 3 bytes"), 1);
    EXPECT_EQ(count(log, "Invalid packet id 77, length: 2"), 1);
    EXPECT_EQ(network_connected, 1);
}

TEST_F(NetworkSessionThread, KickShowsTheReason) {
    start(options());
    ASSERT_TRUE(join());
    hud_set_active(&hud_ingame);
    devserver_kick(server, 10);
    ASSERT_TRUE(pump([] { return network_connected == 0; }, 5000));
    EXPECT_EQ(count(log_text(), "server disconnected! reason: Kicked"), 1);
    EXPECT_EQ(network_logged_in, 0);
    EXPECT_EQ(hud_active, &hud_serverlist);
}

TEST_F(NetworkSessionThread, CustomReasonWinsAndIsCut) {
    DevServerOptions o = options();
    o.custom_reason = "Go away, you are far too slow";
    start(o);
    ASSERT_TRUE(join());
    devserver_kick(server, 7);
    ASSERT_TRUE(pump([] { return network_connected == 0; }, 5000));
    EXPECT_EQ(count(log_text(), "server disconnected! reason: Go away, you are"), 1);
    EXPECT_STREQ(network_custom_reason, "Go away, you are");
}

TEST_F(NetworkSessionThread, NoServerMeansNoConnection) {
    start(options());
    int port = devserver_port(server);
    devserver_stop(server);
    server = nullptr;
    std::string addr = "vxa://127.0.0.1:" + std::to_string(port);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(network_connect_string(addr.c_str()), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(seconds, 4.5); // two attempts of 2.5 s
    EXPECT_EQ(network_connected, 0);
    std::string log = log_text();
    EXPECT_EQ(count(log, "No response from"), 2);
    EXPECT_EQ(count(log, "Connection to " + addr + " failed: No response"), 1);
    // Each line names the address; the name was resolved once for both attempts.
    EXPECT_EQ(count(log, "No response from 127.0.0.1 at port " + std::to_string(port) + " (protocol 3)"), 1);
    EXPECT_EQ(count(log, "No response from 127.0.0.1 at port " + std::to_string(port) + " (protocol 4)"), 1);
    EXPECT_EQ(network_connect_string("127.0.0.1"), 0);
}

TEST_F(NetworkSessionThread, LocalPlayerUpdatesAreRateLimited) {
    start(options());
    ASSERT_TRUE(join());
    Player& me = players[local_player_id];
    me.team = 0;
    me.connected = 1;
    me.alive = 1;
    me.connected = 1;
    me.held_item = 2;
    me.position = {100, 40, 200};
    me.orientation = {1, 0, 0};
    network_set_logged_in(1);
    network_update();
    // The keys and buttons go as the game's step tells them; the tool with the frame's update.
    network_send_keys(local_player_id, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP);
    network_send_buttons(local_player_id, PLAYER_BUTTON_PRIMARY | 0x80);
    me.held_item = 1;
    network_update();
    // Moving less than 0.1 sends no position; turning less than half a degree no orientation.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1200; i++) {
        me.position.x = 100 + 0.05f * std::sin(i * 0.1f);
        me.orientation = {std::cos(0.004f), 0, std::sin(0.004f)};
        network_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_GT(elapsed, 1.2);
    pump([] { return false; }, 300);
    EXPECT_EQ(packets_from_client(PACKET_POSITION_DATA), 1); // the first send only
    EXPECT_EQ(packets_from_client(PACKET_ORIENTATION_DATA), 1);
    // Moving further sends at most one position per second.
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2500; i++) {
        me.position.x += 0.01f;
        network_update();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    pump([] { return false; }, 300);
    // The pump keeps updating, so its 0.3 s belong to the window in which positions may be sent.
    double moving = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    int positions = packets_from_client(PACKET_POSITION_DATA) - 1;
    EXPECT_GE(positions, 1);
    EXPECT_LE(positions, int(moving) + 1);

    bool saw_input = false, saw_weapon = false, saw_tool = false, saw_position = false;
    for (auto& p : devserver_received(server)) {
        if (p.id == PACKET_INPUT_DATA && p.payload.size() == 2 && p.payload[1] == (PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP))
            saw_input = true;
        if (p.id == PACKET_WEAPON_INPUT && p.payload.size() == 2 && p.payload[1] == PLAYER_BUTTON_PRIMARY)
            saw_weapon = true;
        if (p.id == PACKET_SET_TOOL && p.payload.size() == 2 && p.payload[1] == 1)
            saw_tool = true;
        if (p.id == PACKET_POSITION_DATA && !saw_position) {
            PacketPositionData d;
            ASSERT_TRUE(read_PacketPositionData(p.payload.data(), int(p.payload.size()), &d));
            EXPECT_FLOAT_EQ(d.y, 200);     // game z
            EXPECT_FLOAT_EQ(d.z, 63 - 40); // 63 - game y
            saw_position = true;
        }
    }
    EXPECT_TRUE(saw_input);
    EXPECT_TRUE(saw_weapon);
    EXPECT_TRUE(saw_tool);
    EXPECT_EQ(packets_from_client(PACKET_INPUT_DATA), 1);

    // Spectators and the dead send nothing.
    int before = int(devserver_received(server).size());
    me.alive = 0;
    me.keys = 0;
    me.position.x += 10;
    pump([] { return false; }, 1300);
    EXPECT_EQ(int(devserver_received(server).size()), before);
}

TEST_F(NetworkSessionThread, DisconnectIsGraceful) {
    start(options());
    ASSERT_TRUE(join());
    EXPECT_EQ(devserver_status(server).connects, 1);
    network_disconnect();
    EXPECT_EQ(network_connected, 0);
    EXPECT_EQ(network_update(), 1);
    network_send(PACKET_CHAT_MESSAGE, "x", 1); // not connected: nothing happens
    EXPECT_EQ(network_ping(), 0);
    // A new connection works after it.
    ASSERT_TRUE(join());
    EXPECT_EQ(devserver_status(server).connects, 2);
}

namespace {

std::string http_get(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, request.data(), request.size(), 0);
        char buffer[1024];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            response.append(buffer, size_t(n));
    }
    close(fd);
    return response;
}

} // namespace

TEST_F(NetworkSessionThread, ServerAnswersPingsAndTheServerList) {
    DevServerOptions o = options();
    o.udp_ports = {0, 0};
    o.http_port = 0;
    start(o);
    std::vector<int> ports = devserver_udp_ports(server);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(udp_ask(ports[0], "HELLO"), "HI");
    EXPECT_EQ(udp_ask(ports[1], "HELLO"), "HI");
    EXPECT_EQ(udp_ask(ports[0], "HELLO!"), "");
    auto lan = nlohmann::json::parse(udp_ask(ports[1], "HELLOLAN"), nullptr, false);
    ASSERT_TRUE(lan.is_object());
    EXPECT_EQ(lan.value("map", ""), "served");
    EXPECT_EQ(lan.value("game_mode", ""), "ctf");
    EXPECT_EQ(lan.value("players_max", 0), 32);
    EXPECT_TRUE(lan["players_current"].is_number());

    std::string list = http_get(devserver_http_port(server), "/serverlist.json");
    ASSERT_EQ(list.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << list;
    auto body = nlohmann::json::parse(list.substr(list.find("\r\n\r\n") + 4), nullptr, false);
    ASSERT_TRUE(body.is_array());
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].value("identifier", ""), "vxa://127.0.0.1:" + std::to_string(devserver_port(server)));
    // The listed identifier is one the client can join.
    char host[64];
    int port = 0;
    ASSERT_EQ(network_identifier_split(body[0].value("identifier", "").c_str(), host, sizeof host, &port), 1);
    EXPECT_EQ(port, devserver_port(server));
    EXPECT_EQ(http_get(devserver_http_port(server), "/other").rfind("HTTP/1.1 404", 0), 0u);
}
