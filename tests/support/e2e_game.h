#pragma once
// The real client program in a game of the development server on loopback, played with real X input
// on a private X server: a flat map, one bot that joins and waits where a test places it, the client
// joined to the first team with a weapon, and the packets the server received from it.
#include "support/test_client_process.h"
#include "support/test_map_util.h"
#include "support/test_network_fixture.h"

#include "game/event_handlers.h"
#include "world/map_store.h"

#include <cmath>
#include <string>
#include <vector>

namespace e2e {

// Key codes of the test X server (xdotool takes numbers of two digits as key codes).
constexpr const char* KEYCODE_1 = "10";
constexpr const char* KEYCODE_2 = "11";
constexpr const char* KEYCODE_4 = "13";
constexpr const char* KEYCODE_R = "27";
constexpr int GAME_BOT = DEVPLAY_FIRST_BOT_ID;
// The spawn of the first team: the middle of column (96, 256) (no spread), looking along +x.
constexpr float GAME_SPAWN_X = 96.5f, GAME_SPAWN_Y = 256.5f;

// Flat ground in the two bottom layers (wire z 62 and 63, game y 1 and 0): nothing else in the way.
constexpr uint32_t FLAT_GROUND = 0x644632;
constexpr int FLAT_GROUND_TOP_Z = 62;

inline net_test::Bytes flat_map() {
    MapStore store{};
    map_store_create(&store, 512, 512, 64, nullptr, 0);
    for (int x = 0; x < 512; x++)
        for (int y = 0; y < 512; y++)
            for (int z = FLAT_GROUND_TOP_Z; z <= 63; z++)
                map_store_set_block(&store, x, y, z, FLAT_GROUND);
    return test_map_to_vxl(&store);
}

// The real client program started on a private X server against the fixture's development server.
class ClientFixture : public net_test::SessionFixture {
  protected:
    PrivateX x;
    ClientProcess client;

    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(exists(std::string(TW_GAME_DIR) + "/tarnwick"));
        ASSERT_TRUE(x.start());
    }
    void TearDown() override {
        client.stop();
        SessionFixture::TearDown();
    }

    std::string argument() const { return "-vxa://127.0.0.1:" + std::to_string(devserver_port(server)); }
    DevPlay* play() { return devserver_play(server); }
    bool key(const char* code) { return x.xdotool(std::string("key ") + code); }
    static void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The keyboard to the client's window, as a person's click on it would give it.
    void focus_client() {
        std::string window = x.xdotool_output("search --sync --onlyvisible --pid " + std::to_string(client.pid));
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(x.xdotool("windowfocus --sync " + window.substr(0, window.find('\n'))));
    }
};

class GameFixture : public ClientFixture {
  protected:
    int id = -1;

    void SetUp() override {
        ClientFixture::SetUp();
        event_handlers_init();
    }

    // The flat map served, with bots (teams in turn) that join and wait.
    DevServerOptions game_options(int bots) {
        map = flat_map();
        write_file("served.vxl", map);
        DevServerOptions o;
        o.port = 0;
        o.map_path = "served.vxl";
        o.spawn_spread = 0.0f;
        o.bots = bots;
        o.bot_script = {DEVBOT_JOIN, DEVBOT_WAIT};
        o.bot_step_ms = 1000000;
        o.bot_start_ms = 0;
        return o;
    }

    std::vector<DevServerPacket> received(int packet_id) {
        std::vector<DevServerPacket> out;
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == packet_id)
                out.push_back(p);
        return out;
    }

    // A client in the game: the first team, the weapon of the key given (1 rifle, 2 SMG), the gun
    // up; more lines for its settings. A client that joins after another gets the id of its own.
    void join_game(const char* weapon_key, const std::string& extra_config = "") {
        ASSERT_TRUE(client.start(x.display, argument(), extra_config));
        ASSERT_TRUE(client.wait_for(" successful")) << client.text();
        ASSERT_NO_FATAL_FAILURE(focus_client());
        const size_t joins = received(PACKET_EXISTING_PLAYER).size();
        ASSERT_TRUE(key(KEYCODE_1));
        wait_ms(200);
        ASSERT_TRUE(key(weapon_key));
        ASSERT_TRUE(pump([&] { return received(PACKET_EXISTING_PLAYER).size() > joins; }, 5000)) << client.text();
        const std::vector<uint8_t> join = received(PACKET_EXISTING_PLAYER).back().payload;
        ASSERT_FALSE(join.empty());
        id = join[0];
        ASSERT_TRUE(devserver_wait_for(server, [&](DevPlay* g) { return devplay_player(g, id).alive; }, 5000));
        wait_ms(1000); // the first frames in first person, and the gun up
    }

    // Holds a mouse button (1 left, 3 right) for ms milliseconds.
    void hold(int button, int ms) {
        ASSERT_TRUE(x.xdotool("mousedown " + std::to_string(button)));
        wait_ms(ms);
        ASSERT_TRUE(x.xdotool("mouseup " + std::to_string(button)));
    }

    // Places the bot on the ground this far ahead of the client's spawn, facing it, and waits until
    // the server's world updates have had time to tell the client.
    void place_bot(float ahead) {
        const float bx = GAME_SPAWN_X + ahead, by = GAME_SPAWN_Y;
        devserver_command(server, [bx, by](DevPlay* p) {
            const float at[3] = {bx, by, devplay_ground(p, bx, by)};
            const float facing[3] = {-1.0f, 0.0f, 0.0f};
            devplay_move(p, GAME_BOT, at, facing);
        });
        ASSERT_TRUE(devserver_wait_for(server, [&](DevPlay* g) {
            return std::fabs(devplay_player(g, GAME_BOT).position[0] - bx) < 0.01f;
        }, 5000));
        wait_ms(600);
    }
};

} // namespace e2e
