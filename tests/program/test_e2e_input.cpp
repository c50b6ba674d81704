// No press is lost, end to end: the real client program on a private X server joins the development
// server on loopback and is played with real X input (xdotool) as a person's quickest fingers give
// it. A click (press and release within milliseconds) fires exactly one rifle shot, builds exactly
// one block, swings the spade once; the SMG held for two seconds fires as many shots at 30 frames a
// second as at 300; quick taps of the jump key while walking leave the server's own physics within
// half a block of every position the client reports. The shots are counted by the magazine the
// client reports with R (the reload sends the counts before it).
#include "support/test_client_process.h"
#include "support/test_network_fixture.h"

#include "game/events.h"
#include "game/player.h"
#include "world/map_store.h"
#include "world/vxl_encode.h"

#include <algorithm>
#include <cmath>

using namespace net_test;
using namespace e2e;

namespace {

// Key codes of the test X server (xdotool takes numbers of two digits as key codes).
constexpr const char* KEYCODE_1 = "10";
constexpr const char* KEYCODE_2 = "11";
constexpr const char* KEYCODE_W = "25";
constexpr const char* KEYCODE_R = "27";
constexpr const char* KEYCODE_SPACE = "65";
constexpr int BOT = DEVPLAY_FIRST_BOT_ID;
// The spawn of the first team: the middle of column (96, 256) (no spread), looking along +x.
constexpr float SPAWN_X = 96.5f, SPAWN_Y = 256.5f;
constexpr int RIFLE_MAGAZINE = 10, SMG_MAGAZINE = 30;
constexpr uint8_t HIT_SPADE = 4;

// Flat ground in the two bottom layers (wire z 62 and 63, game y 1 and 0).
Bytes flat_map() {
    MapStore store{};
    map_store_create(&store, 512, 512, 64, nullptr, 0);
    for (int x = 0; x < 512; x++)
        for (int y = 0; y < 512; y++)
            for (int z = 62; z <= 63; z++)
                map_store_set_block(&store, x, y, z, 0x644632);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    vxl_encode(&store, &bytes, &length);
    Bytes out(bytes, bytes + length);
    free(bytes);
    map_store_free(&store);
    return out;
}

class E2EInputThread : public SessionFixture {
  protected:
    PrivateX x;
    ClientProcess client;
    int id = -1;

    void SetUp() override {
        SessionFixture::SetUp();
        events_init();
        ASSERT_TRUE(exists(std::string(TW_GAME_DIR) + "/tarnwick"));
        ASSERT_TRUE(x.start());
    }
    void TearDown() override {
        client.stop();
        SessionFixture::TearDown();
    }

    // One bot, which joins and waits; it is placed where a test wants it.
    DevServerOptions input_options() {
        map = flat_map();
        write_file("served.vxl", map);
        DevServerOptions o;
        o.port = 0;
        o.map_path = "served.vxl";
        o.spawn_spread = 0.0f;
        o.bots = 1;
        o.bot_script = {DEVBOT_JOIN, DEVBOT_WAIT};
        o.bot_step_ms = 1000000;
        o.bot_start_ms = 0;
        o.respawn_seconds = 100;
        return o;
    }

    std::string argument() const { return "-vxa://127.0.0.1:" + std::to_string(devserver_port(server)); }
    DevPlay* play() { return devserver_play(server); }
    bool key(const char* code) { return x.xdotool(std::string("key ") + code); }
    static void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The client in the game at the frame rate the vsync setting caps (0: none): the first team,
    // the weapon of the key given (1 rifle, 2 SMG), the gun up.
    void join_game(const char* weapon_key, int frame_cap = 0, const std::string& more_config = "") {
        const std::string config = "vsync = " + std::to_string(frame_cap) + "\n" + more_config;
        ASSERT_TRUE(client.start(x.display, argument(), config));
        ASSERT_TRUE(client.wait_for(" successful")) << client.text();
        std::string window = x.xdotool_output("search --sync --onlyvisible --pid " + std::to_string(client.pid));
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(x.xdotool("windowfocus --sync " + window.substr(0, window.find('\n'))));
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

    // The bot on the ground this far ahead of the spawn, facing the client; the world updates
    // tell the client.
    void place_bot(float ahead) {
        const float bx = SPAWN_X + ahead, by = SPAWN_Y;
        devserver_command(server, [bx, by](DevPlay* p) {
            const float at[3] = {bx, by, devplay_ground(p, bx, by)};
            const float facing[3] = {-1.0f, 0.0f, 0.0f};
            devplay_move(p, BOT, at, facing);
        });
        wait_ms(500);
    }

    std::vector<DevServerPacket> received(int packet_id) {
        std::vector<DevServerPacket> out;
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == packet_id)
                out.push_back(p);
        return out;
    }

    // R reloads, and the reload carries the magazine as it was: the shots fired from a full one.
    int shots_fired(int magazine) {
        const size_t before = received(PACKET_WEAPON_RELOAD).size();
        EXPECT_TRUE(key(KEYCODE_R));
        if (!pump([&] { return received(PACKET_WEAPON_RELOAD).size() > before; }, 3000))
            return 0; // a full magazine sends no reload: nothing was fired
        const std::vector<uint8_t> r = received(PACKET_WEAPON_RELOAD).back().payload;
        return r.size() >= 2 ? magazine - r[1] : -1;
    }

    // Turns the view down by about `pixels` of mouse movement (0.002 rad each at the default
    // sensitivity), in steps the pointer's way back to the middle of the window can follow.
    void look_down(int pixels) {
        while (pixels > 0) {
            const int step = std::min(pixels, 100);
            ASSERT_TRUE(x.xdotool("mousemove_relative -- 0 " + std::to_string(step)));
            wait_ms(150);
            pixels -= step;
        }
        wait_ms(300);
    }

    // The largest distance between a position the client reported and where the server's own
    // physics had him at that moment, among the reports from the index given on.
    float largest_disagreement(size_t from) {
        float largest = 0.0f;
        const std::vector<DevPositionReport> r = devserver_positions(server, id);
        for (size_t i = from; i < r.size(); i++) {
            EXPECT_TRUE(r[i].server_known);
            float d2 = 0.0f;
            for (int a = 0; a < 3; a++)
                d2 += (r[i].position[a] - r[i].server_position[a]) * (r[i].position[a] - r[i].server_position[a]);
            largest = std::max(largest, std::sqrt(d2));
        }
        return largest;
    }
};

} // namespace

TEST_F(E2EInputThread, AClickFiresExactlyOneRifleShot) {
    start(input_options());
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1));
    ASSERT_TRUE(x.xdotool("click 1"));
    wait_ms(800);
    EXPECT_EQ(shots_fired(RIFLE_MAGAZINE), 1) << client.text();
}

TEST_F(E2EInputThread, AClickBuildsExactlyOneBlock) {
    start(input_options());
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1));
    ASSERT_NO_FATAL_FAILURE(look_down(390)); // about 45 degrees: the ground ahead, within reach
    ASSERT_TRUE(key(KEYCODE_2));
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).tool == TOOL_BLOCK; }, 5000));
    wait_ms(1200); // the switch window and the tool's pause
    ASSERT_TRUE(x.xdotool("click 1"));
    wait_ms(1200);
    EXPECT_EQ(received(PACKET_BLOCK_ACTION).size(), 1u) << client.text();
    EXPECT_EQ(devplay_blocks(play(), id), 49);
}

TEST_F(E2EInputThread, AClickSwingsTheSpadeOnce) {
    start(input_options());
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1));
    ASSERT_NO_FATAL_FAILURE(place_bot(2.0f));
    ASSERT_TRUE(key(KEYCODE_1));
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).tool == TOOL_SPADE; }, 5000));
    wait_ms(1200);
    ASSERT_TRUE(x.xdotool("click 1"));
    wait_ms(1200);
    int swings = 0;
    for (const DevServerPacket& p : received(PACKET_HIT))
        swings += p.payload.size() >= 2 && p.payload[0] == BOT && p.payload[1] == HIT_SPADE;
    EXPECT_EQ(swings, 1) << client.text();
}

TEST_F(E2EInputThread, TheSmgHeldTwoSecondsFiresAsOftenAtThirtyAsAtThreeHundredFramesASecond) {
    start(input_options());
    int shots[2] = {0, 0};
    const int caps[2] = {30, 300};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(caps[i]);
        // A small window, so that software rendering keeps up with 300 frames a second.
        ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_2, caps[i], "xres = 320\nyres = 240\n"));
        ASSERT_TRUE(x.xdotool("mousedown 1"));
        wait_ms(2000);
        ASSERT_TRUE(x.xdotool("mouseup 1"));
        wait_ms(300);
        shots[i] = shots_fired(SMG_MAGAZINE);
        client.stop(); // the next client joins beside the one whose session times out
    }
    printf("SMG shots in 2 s: %d at 30 frames a second, %d at 300\n", shots[0], shots[1]);
    // One shot every 0.1 s for two seconds.
    EXPECT_NEAR(shots[0], shots[1], 1);
    EXPECT_NEAR(shots[0], 20, 2);
    EXPECT_NEAR(shots[1], 20, 2);
}

TEST_F(E2EInputThread, QuickJumpTapsWhileWalkingKeepTheServersPhysicsWithinHalfABlock) {
    start(input_options());
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1, 30));
    const size_t first = devserver_positions(server, id).size();
    const size_t inputs = received(PACKET_INPUT_DATA).size();
    ASSERT_TRUE(x.xdotool(std::string("keydown ") + KEYCODE_W));
    // A tap a second: each some 0.4 s after the last jump landed, so that no jump of the client
    // meets the server's player still in the air however late a busy machine delivers it.
    for (int tap = 0; tap < 6; tap++) {
        wait_ms(1000);
        // Every other tap is pressed and released at once, far shorter than a frame; the others
        // are held for 40 ms, about a frame at 30 a second.
        const std::string release = tap % 2 ? std::string(" sleep 0.04 keyup ") : std::string(" keyup ");
        ASSERT_TRUE(x.xdotool(std::string("keydown ") + KEYCODE_SPACE + release + KEYCODE_SPACE));
    }
    wait_ms(700);
    ASSERT_TRUE(x.xdotool(std::string("keyup ") + KEYCODE_W));
    wait_ms(2000);
    // Each tap a jump the server heard: the jump bit came on six times.
    int jumps = 0;
    bool was = false;
    const std::vector<DevServerPacket> sent = received(PACKET_INPUT_DATA);
    for (size_t i = inputs; i < sent.size(); i++) {
        const bool jump = sent[i].payload.size() >= 2 && (sent[i].payload[1] & PLAYER_KEY_JUMP);
        jumps += jump && !was;
        was = jump;
    }
    EXPECT_EQ(jumps, 6);
    ASSERT_GE(devserver_positions(server, id).size(), first + 4) << "a report every second while moving";
    const float apart = largest_disagreement(first);
    printf("largest disagreement: %.3f blocks\n", apart);
    EXPECT_LT(apart, 0.5f);
}
