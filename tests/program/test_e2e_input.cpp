// No press is lost, end to end: the real client program on a private X server joins the development
// server on loopback and is played with real X input (xdotool) as a person's quickest fingers give
// it. A click (press and release within milliseconds) fires exactly one rifle shot, builds exactly
// one block, swings the spade once; the SMG held for two seconds fires as many shots at 30 frames a
// second as at 300; quick taps of the jump key while walking leave the server's own physics within
// half a block of every position the client reports. The shots are counted by the magazine the
// client reports with R (the reload sends the counts before it).
#include "support/e2e_game.h"

#include "game/player.h"

#include <algorithm>
#include <cmath>

using namespace net_test;
using namespace e2e;

namespace {

constexpr const char* KEYCODE_W = "25";
constexpr const char* KEYCODE_SPACE = "65";
constexpr int RIFLE_MAGAZINE = 10, SMG_MAGAZINE = 30;
constexpr uint8_t HIT_SPADE = 4;

class E2EInputThread : public GameFixture {
  protected:
    // One bot, which joins and waits where a test places it.
    DevServerOptions input_options() {
        DevServerOptions o = game_options(1);
        o.respawn_seconds = 100;
        return o;
    }

    // The client in the game at the frame rate the vsync setting caps (0: none).
    void join_capped(const char* weapon_key, int frame_cap, const std::string& more_config = "") {
        join_game(weapon_key, "vsync = " + std::to_string(frame_cap) + "\n" + more_config);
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
    ASSERT_NO_FATAL_FAILURE(join_capped(KEYCODE_1, 0));
    ASSERT_TRUE(x.xdotool("click 1"));
    wait_ms(800);
    EXPECT_EQ(shots_fired(RIFLE_MAGAZINE), 1) << client.text();
}

TEST_F(E2EInputThread, AClickBuildsExactlyOneBlock) {
    start(input_options());
    ASSERT_NO_FATAL_FAILURE(join_capped(KEYCODE_1, 0));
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
    ASSERT_NO_FATAL_FAILURE(join_capped(KEYCODE_1, 0));
    ASSERT_NO_FATAL_FAILURE(place_bot(2.0f));
    ASSERT_TRUE(key(KEYCODE_1));
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).tool == TOOL_SPADE; }, 5000));
    wait_ms(1200);
    ASSERT_TRUE(x.xdotool("click 1"));
    wait_ms(1200);
    int swings = 0;
    for (const DevServerPacket& p : received(PACKET_HIT))
        swings += p.payload.size() >= 2 && p.payload[0] == GAME_BOT && p.payload[1] == HIT_SPADE;
    EXPECT_EQ(swings, 1) << client.text();
}

TEST_F(E2EInputThread, TheSmgHeldTwoSecondsFiresAsOftenAtThirtyAsAtThreeHundredFramesASecond) {
    start(input_options());
    int shots[2] = {0, 0};
    const int caps[2] = {30, 300};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(caps[i]);
        // A small window, so that software rendering keeps up with 300 frames a second.
        ASSERT_NO_FATAL_FAILURE(join_capped(KEYCODE_2, caps[i], "xres = 320\nyres = 240\n"));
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
    ASSERT_NO_FATAL_FAILURE(join_capped(KEYCODE_1, 30));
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
