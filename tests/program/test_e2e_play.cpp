// Playing, end to end: the real client program on a private X server joins the development server
// on loopback and is played with real X input (xdotool): the join keys, walking, the exit prompt;
// and a client in this process watches a scripted bot join, walk and leave.
#include "support/e2e_game.h"
#include "support/test_client_process.h"
#include "support/test_network_fixture.h"

#include "game/event_handlers.h"
#include "game/player.h"

#include <cmath>
#include <cstring>

using namespace net_test;
using namespace e2e;

namespace {

// Key codes of the test X server (xdotool takes numbers of two digits as key codes).
constexpr const char* KEYCODE_W = "25";
constexpr const char* KEYCODE_Y = "29";
// Escape by its name: xdotool reads a single digit as that digit's key. Every key map has it, so
// nothing is remapped.
constexpr const char* KEY_ESCAPE = "Escape";

// Walking on flat ground: each 1/60 s step the velocity v (blocks per 1/32 s) becomes
// (v + 1/60) / (4/60 + 1), so it settles where v * 4/60 = 1/60: v = 0.25, which is 0.25 * 32 = 8
// blocks per second. Starting takes as long to reach that speed as stopping takes to lose it, and
// the distance lost on the way up is the distance glided on the way down: a key held for t seconds
// moves the player 8 t blocks in all.
constexpr double WALK_BLOCKS_PER_SECOND = 0.25 * 32.0;

class E2EPlayThread : public e2e::ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        event_handlers_init();
    }

    // The client in the game screen with the map loaded; the keyboard goes to its window.
    void start_client(const std::string& extra_config = "") {
        ASSERT_TRUE(client.start(x.display, argument(), extra_config));
        ASSERT_TRUE(client.wait_for("map data was")) << client.text();
        ASSERT_TRUE(client.wait_for(" successful")) << client.text();
        ASSERT_NO_FATAL_FAILURE(focus_client());
    }

    // Keys 1 and 1: the first team, the first weapon. The id the server gave the client.
    int join_first_team() {
        EXPECT_TRUE(key(KEYCODE_1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(key(KEYCODE_1));
        if (!devserver_wait_packet(server, PACKET_EXISTING_PLAYER, 10000))
            return -1;
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == PACKET_EXISTING_PLAYER)
                return p.payload.empty() ? -1 : p.payload[0];
        return -1;
    }

    // The positions the client reported so far.
    std::vector<DevPositionReport> reports(int id) { return devserver_positions(server, id); }

    // Waits until the client has reported nothing new for quiet_ms; the last report.
    bool settled_position(int id, int quiet_ms, DevPositionReport* out) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t count = 0;
        auto last_change = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            auto r = reports(id);
            if (r.size() != count) {
                count = r.size();
                last_change = std::chrono::steady_clock::now();
            }
            if (count > 0 && twx::seconds_since(last_change) * 1000 >= quiet_ms) {
                *out = r.back();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The share of the screen's top tenth in the browser's pure yellow (its tab label).
    static size_t yellow_top(const Image& img) {
        size_t n = 0;
        for (unsigned y = 0; y < img.height / 10; y++)
            for (unsigned x = 0; x < img.width; x++) {
                const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
                n += p[0] > 240 && p[1] > 240 && p[2] < 16;
            }
        return n;
    }
};

TEST_F(E2EPlayThread, KeysOneAndOneJoinAndWalkingMovesByTheWalkingSpeed) {
    start(options());
    ASSERT_NO_FATAL_FAILURE(start_client());
    const int id = join_first_team();
    ASSERT_GE(id, 0) << client.text();
    // The join the server heard: the first team, the rifle, the gun in hand, no kills, the grey block.
    std::vector<uint8_t> join;
    for (const DevServerPacket& p : devserver_received(server))
        if (p.id == PACKET_EXISTING_PLAYER)
            join = p.payload;
    ASSERT_GE(join.size(), 12u);
    EXPECT_EQ(join[1], 0);
    EXPECT_EQ(join[2], 0);
    EXPECT_EQ(join[3], TOOL_GUN);
    EXPECT_EQ(join[4] | join[5] | join[6] | join[7], 0);
    EXPECT_EQ(join[8], 111);

    // Spawned: the client says so and reports where he stands.
    ASSERT_TRUE(client.wait_for("joined the Blue team")) << client.text();
    DevPositionReport before{};
    ASSERT_TRUE(settled_position(id, 1500, &before)) << "no position from the spawned client\n" << client.text();
    const DevPlayer spawned = devserver_player(server, id);
    EXPECT_TRUE(spawned.joined);
    EXPECT_NEAR(before.position[0], spawned.position[0], 1.0f);
    EXPECT_NEAR(before.position[1], spawned.position[1], 1.0f);

    ASSERT_TRUE(x.xdotool(std::string("keydown ") + KEYCODE_W));
    auto pressed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const double held = twx::seconds_since(pressed);
    ASSERT_TRUE(x.xdotool(std::string("keyup ") + KEYCODE_W));

    DevPositionReport after{};
    ASSERT_TRUE(settled_position(id, 2000, &after));
    const float dx = after.position[0] - before.position[0];
    const float dy = after.position[1] - before.position[1];
    const float dz = after.position[2] - before.position[2];
    const double walked = std::sqrt(double(dx) * dx + double(dy) * dy);
    // The first team looks along +x at its spawn; the ground is flat.
    EXPECT_GT(dx, 0.0f);
    EXPECT_NEAR(dy, 0.0f, 0.5f);
    EXPECT_NEAR(dz, 0.0f, 0.1f);
    EXPECT_NEAR(walked, WALK_BLOCKS_PER_SECOND * held, 1.0) << "held W for " << held << " s";
}

// Connected, the map loaded, the team selection open: Esc asks whether to leave and frees the
// cursor, which stays where the pointer leaves it; Y leaves for the browser.
TEST_F(E2EPlayThread, EscOpensTheExitPromptWithTheCursorFreeAndYLeaves) {
    start(options());
    // Captured: the window system brings the pointer to the middle of the window once it has the
    // focus. (A captured pointer warped away afterwards is not always brought back: with raw mouse
    // motion the window system only keeps it from leaving the window.)
    ASSERT_TRUE(x.xdotool("mousemove 50 60"));
    ASSERT_NO_FATAL_FAILURE(start_client());
    int px = 0, py = 0;
    bool centred = false;
    for (int i = 0; i < 100 && !centred; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        centred = x.pointer(&px, &py) && px == 400 && py == 300;
    }
    EXPECT_TRUE(centred) << "pointer at " << px << "," << py;

    ASSERT_TRUE(key(KEY_ESCAPE));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(x.xdotool("mousemove 50 60"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(x.pointer(&px, &py));
    EXPECT_EQ(px, 50);
    EXPECT_EQ(py, 60);

    Image in_game;
    ASSERT_TRUE(screenshot(x.display, &in_game));
    EXPECT_EQ(yellow_top(in_game), 0u);
    ASSERT_TRUE(key(KEYCODE_Y));
    // The client leaves the server and shows the browser.
    ASSERT_TRUE(pump([&] { return devserver_player(server, 0).present == false; }, 10000));
    Image browser;
    bool shown = false;
    for (int i = 0; i < 50 && !shown; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(screenshot(x.display, &browser));
        shown = yellow_top(browser) > 20;
    }
    EXPECT_TRUE(shown) << "no browser after Y";
    EXPECT_TRUE(client.running());
}

// A bot that joins, walks its square and leaves: the client hears of each, in its log.
TEST_F(E2EPlayThread, ABotsJoinAndLeaveReachTheClientsLog) {
    DevServerOptions o = options();
    o.bots = 1;
    o.bot_script = {DEVBOT_JOIN, DEVBOT_WALK, DEVBOT_LEAVE};
    o.bot_start_ms = 500;
    start(o);
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_TRUE(client.wait_for("Bot 1 joined the Blue team", 10000)) << client.text();
    ASSERT_TRUE(client.wait_for("Bot 1 disconnected", 30000)) << client.text();
    EXPECT_TRUE(client.running());
}

// The same bot seen from a client in this process: its record is made, follows the world updates
// along the walk, and is given up when it leaves.
TEST_F(E2EPlayThread, ABotsWalkMovesItsPlayerRecord) {
    DevServerOptions o = options();
    o.bots = 1;
    o.bot_script = {DEVBOT_JOIN, DEVBOT_WAIT, DEVBOT_WALK, DEVBOT_WAIT, DEVBOT_LEAVE};
    o.bot_step_ms = 500;
    o.walk_blocks = 8.0f;
    start(o);
    ASSERT_TRUE(join());
    const int bot = DEVPLAY_FIRST_BOT_ID;
    ASSERT_TRUE(pump([&] { return players[bot].connected && players[bot].alive; }, 10000)) << log_text();
    EXPECT_STREQ(players[bot].name, "Bot 1");
    EXPECT_EQ(players[bot].team, 0);
    const PlayerVec3 start_at = players[bot].position;
    // Walking a square of 8: it gets up to 8 blocks away along x and z.
    float farthest = 0.0f;
    bool x_moved = false, z_moved = false;
    ASSERT_TRUE(pump(
        [&] {
            const PlayerVec3 at = players[bot].position;
            x_moved |= std::fabs(at.x - start_at.x) > 4.0f;
            z_moved |= std::fabs(at.z - start_at.z) > 4.0f;
            farthest = std::max(farthest, std::hypot(at.x - start_at.x, at.z - start_at.z));
            return !players[bot].connected;
        },
        40000))
        << log_text();
    EXPECT_TRUE(x_moved);
    EXPECT_TRUE(z_moved);
    EXPECT_LT(farthest, 8.0f * std::sqrt(2.0f) + 1.0f);
    EXPECT_GT(farthest, 8.0f);
    const std::string log = log_text();
    EXPECT_EQ(count(log, "Bot 1 joined the Blue team"), 1) << log;
    EXPECT_EQ(count(log, "Bot 1 disconnected"), 1) << log;
}

} // namespace
