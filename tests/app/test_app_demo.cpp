// A game recorded against the development server, its bots walking, building, digging and chatting,
// and played back headless as fast as the simulation goes: the world, every player's place and the
// chat lists come out as the live client had them when the recording ended.
#include "app/app_demo.h"

#include "app/simulation.h"
#include "bots.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/player.h"
#include "net/demo_record.h"
#include "net/demo_play.h"
#include "platform/window.h"
#include "support/demo_craft.h"
#include "support/test_network_fixture.h"
#include "world/map_physics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace net_test;

namespace {

constexpr double STEP = SIMULATION_FIXED_STEP;

// The live client's simulation clock: fixed steps run, and the time gathered towards the next.
uint64_t live_steps = 0;
double live_accumulator = 0.0;
DemoClock live_clock(void) { return DemoClock{live_steps, live_accumulator}; }

struct PlayerSeen {
    int id;
    uint8_t alive;
    uint8_t team;
    PlayerVec3 position;
};

struct ChatSeen {
    int list;
    std::string text;
    uint32_t color;
};

// What a test compares: the world's bytes, the players in the game and the chat lists.
struct GameSeen {
    uint32_t map_crc = 0;
    std::vector<PlayerSeen> players;
    std::vector<ChatSeen> chat;
};

GameSeen seen_now(int leave_out) {
    EXPECT_TRUE(map_physics_wait_idle(5000));
    GameSeen g;
    uint8_t* bytes = nullptr;
    size_t length = 0;
    EXPECT_TRUE(map_encode_vxl(&bytes, &length));
    g.map_crc = libdeflate_crc32(0, bytes, length);
    free(bytes);
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (players[id].connected && id != leave_out)
            g.players.push_back({id, players[id].alive, players[id].team, players[id].position});
    for (int list = 0; list < CHAT_LISTS; list++)
        for (const ChatLine& line : chat_store.lines[list])
            if (line.text[0])
                g.chat.push_back({list, line.text, line.color});
    return g;
}

class DemoReplayThread : public SessionFixture {
protected:
    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }

    void SetUp() override {
        SessionFixture::SetUp();
        event_handlers_init();
        players_reset();
        chat_clear();
        live_steps = 0;
        live_accumulator = 0.0;
        demo_record_set_clock(live_clock);
        demo_record_force(1);
    }

    void TearDown() override {
        app_demo_stop();
        demo_record_force(0);
        demo_record_set_clock(nullptr);
        SessionFixture::TearDown();
        players_reset();
        chat_clear();
    }

    // Bots that walk, build, dig and chat in turn, again and again.
    DevServerOptions busy(int bots) {
        DevServerOptions o = options();
        o.bots = bots;
        std::string error;
        EXPECT_TRUE(devbots_parse_script("join,walk,build,chat,jump,dig,build,crouch,chat,walk", &o.bot_script, &error))
            << error;
        o.bot_loop = true;
        o.bot_step_ms = 200;
        o.bot_start_ms = 300;
        o.walk_blocks = 4.0f;
        return o;
    }

    // The session and the fixed steps as the main loop runs them (the network, then the steps the time
    // allows), for the given seconds of the game; the step count when the recording began is kept.
    void play_live(double seconds) {
        const auto start = std::chrono::steady_clock::now();
        recording_began = -1;
        for (;;) {
            network_update();
            if (recording_began < 0 && demo_recording().active)
                recording_began = int64_t(live_steps);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= seconds)
                return;
            live_accumulator = elapsed - double(live_steps) * STEP;
            while (live_accumulator >= STEP) {
                simulation_fixed_step(float(STEP), float(window_time()));
                live_steps++;
                live_accumulator -= STEP;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int64_t recording_began = -1;
};

void expect_same(const GameSeen& replay, const GameSeen& live) {
    EXPECT_EQ(replay.map_crc, live.map_crc) << "the world differs";
    ASSERT_EQ(replay.players.size(), live.players.size());
    for (size_t i = 0; i < live.players.size(); i++) {
        const PlayerSeen& a = replay.players[i];
        const PlayerSeen& b = live.players[i];
        SCOPED_TRACE("player " + std::to_string(b.id));
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.alive, b.alive);
        EXPECT_EQ(a.team, b.team);
        // The same steps from the same packets: the same floats, not merely close ones.
        EXPECT_EQ(a.position.x, b.position.x);
        EXPECT_EQ(a.position.y, b.position.y);
        EXPECT_EQ(a.position.z, b.position.z);
    }
    ASSERT_EQ(replay.chat.size(), live.chat.size());
    for (size_t i = 0; i < live.chat.size(); i++) {
        EXPECT_EQ(replay.chat[i].list, live.chat[i].list);
        EXPECT_EQ(replay.chat[i].text, live.chat[i].text);
        EXPECT_EQ(replay.chat[i].color, live.chat[i].color);
    }
}

} // namespace

TEST_F(DemoReplayThread, HeadlessReplayEndsAsTheLiveGameDid) {
    start(busy(4));
    ASSERT_TRUE(map_load_vxl(map.data(), map.size()));
    const GameSeen before = seen_now(-1);
    ASSERT_TRUE(network_connect_string(address().c_str()));
    play_live(6.0);
    ASSERT_GE(recording_began, 0) << "the recording never began";
    ASSERT_TRUE(demo_recording().file_open);
    const std::string path = demo_recording().path;
    const uint64_t steps = live_steps - uint64_t(recording_began);
    const int live_id = local_player_id;
    const GameSeen live = seen_now(live_id);
    network_disconnect();
    ASSERT_FALSE(demo_recording().active);

    // What the session left is no help to the playback: the world the bots changed, the players and
    // the chat all start over.
    ASSERT_GE(live.players.size(), 4u) << "the bots are in the game";
    ASSERT_NE(live.map_crc, before.map_crc) << "the bots built and dug";
    int chat_lines = 0;
    for (const ChatSeen& c : live.chat)
        chat_lines += c.text.find("Bot ") == 0 && c.list == CHAT_LIST_CHAT;
    ASSERT_GE(chat_lines, 2) << "the bots chatted";
    ASSERT_TRUE(map_load_vxl(map.data(), map.size()));
    players_reset();
    chat_clear();
    ASSERT_EQ(seen_now(-1).map_crc, before.map_crc);

    const char* reason = nullptr;
    ASSERT_TRUE(app_demo_open(path.c_str(), &reason)) << (reason ? reason : "");
    EXPECT_EQ(demo_playback().records, uint32_t(network_received_packets));
    app_demo_replay_to_end();
    EXPECT_TRUE(demo_playback().ended);
    EXPECT_EQ(demo_playback().delivered, demo_playback().records);
    ASSERT_LE(demo_playback().steps, steps) << "the last packet came within the live steps";
    app_demo_replay_steps(steps);
    EXPECT_EQ(demo_playback().steps, steps);
    EXPECT_EQ(local_player_id, APP_DEMO_VIEWER_ID) << "the viewer is none of the recorded players";
    expect_same(seen_now(APP_DEMO_VIEWER_ID), live);
}

namespace {

// A demo made on the spot: maps at its start, all stamped 0 ms, then one fog colour at 5 s.
class DemoSkip : public NetworkMap {
protected:
    void TearDown() override {
        app_demo_stop();
        NetworkMap::TearDown();
    }
};

} // namespace

// Skipping plays the steps in the frame, but no more of the demo's packets than a frame takes: what
// the budget leaves of the skip is played in the frames after, so the skip still goes its whole way.
TEST_F(DemoSkip, ASkipThroughMoreMapsThanAFrameTakesGoesOnInTheNextFrames) {
    constexpr int MAPS = 3;
    const Bytes tiny = zlib(devserver_tiny_map());
    PacketMapStart start{};
    start.map_size = uint32_t(tiny.size());
    PacketStateData state{};
    Bytes file = demo_test::header();
    for (int m = 0; m < MAPS; m++) {
        demo_test::record(&file, 0, demo_test::packet_of(start));
        demo_test::record(&file, 0, demo_test::packet(PACKET_MAP_CHUNK, tiny));
        demo_test::record(&file, 0, demo_test::packet_of(state));
    }
    demo_test::record(&file, 5000, demo_test::packet(PACKET_FOG_COLOR, {0, 0, 0, 99}));
    write_file("skip.demo", file);
    ASSERT_TRUE(app_demo_start("skip.demo"));
    demo_play_skip(10.0);
    int frames = 0;
    for (; frames < 20 && !demo_playback().ended; frames++) {
        network_dispatch_new_frame();
        app_demo_frame();
        EXPECT_LE(network_map_state().starts, uint32_t(frames + 1)) << "one map a frame";
    }
    EXPECT_TRUE(demo_playback().ended) << "the fog at 5 s came within the skip";
    EXPECT_EQ(demo_playback().delivered, demo_playback().records);
    EXPECT_EQ(frames, MAPS) << "the skip went on in each frame the maps held it";
    EXPECT_EQ(int(std::lround(fog_color[0] * 255.0f)), 99);
}

// The recording player's own tool, colour and buttons, which the server tells only the others, come
// back in the playback from what he sent: he digs with the spade he took, not with the gun he joined
// with.
TEST_F(DemoReplayThread, TheRecordingPlayerHoldsInThePlaybackWhatHeHeld) {
    start(busy(0));
    ASSERT_TRUE(network_connect_string(address().c_str()));
    play_live(1.0);
    const int me = local_player_id;
    PacketExistingPlayer join{};
    join.player_id = uint8_t(me);
    join.team = 0;
    join.weapon = WEAPON_SMG;
    join.tool = TOOL_GUN;
    snprintf(join.name, sizeof join.name, "%s", "Recorder");
    network_send_record(join);
    play_live(1.0);
    ASSERT_TRUE(players[me].connected) << "the server took the join";
    network_send_record(PacketSetTool{uint8_t(me), TOOL_SPADE});
    network_send_record(PacketWeaponInput{uint8_t(me), PLAYER_BUTTON_PRIMARY});
    play_live(0.5);
    const std::string path = demo_recording().path;
    network_disconnect();

    players_reset();
    const char* reason = nullptr;
    ASSERT_TRUE(app_demo_open(path.c_str(), &reason)) << (reason ? reason : "");
    app_demo_replay_to_end();
    ASSERT_NE(me, APP_DEMO_VIEWER_ID);
    const Player& recorder = players[me];
    EXPECT_TRUE(recorder.connected);
    EXPECT_EQ(recorder.weapon, WEAPON_SMG);
    EXPECT_EQ(recorder.held_item, TOOL_SPADE) << "the spade he dug with";
    EXPECT_TRUE(recorder.buttons & PLAYER_BUTTON_PRIMARY) << "and his swing";
}
