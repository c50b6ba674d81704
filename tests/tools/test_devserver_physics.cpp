// The development server's movement of its players: the client's own physics on the inputs the
// server hears, each step worked out here by hand from the movement's formulas; a jump heard between
// two steps still jumps; a crouch lowers the body; the position a client reports is kept beside the
// server's own, logged, and taken over; the world updates carry where the steps left the player.
#include "build.h"
#include "physics.h"
#include "play.h"

#include "base/log.h"
#include "net/network_packets.h"
#include "support/test_network_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int SURFACE = 62; // the first solid layer of net_test::make_vxl's map
constexpr float REST_Z = SURFACE - 2.255f;
constexpr float DT = float(1.0 / 60.0);
constexpr int MOVER = 4;
constexpr uint8_t FORWARD = 0x01, JUMP = 0x10, CROUCH = 0x20;
const float ALONG_X[3] = {1.0f, 0.0f, 0.0f};

// A standing player walking forward on flat ground from rest, by hand: the ground acceleration
// (dt times the factor of his keys and buttons), then the ground friction 4 dt + 1, then the move of
// 32 dt a velocity unit; nothing vertical.
float walked_x(float x, int steps, float factor = 1.0f) {
    float vx = 0.0f;
    for (int i = 0; i < steps; i++) {
        vx = vx + factor * DT;
        vx = vx / (4.0f * DT + 1.0f);
        x = x + vx * (32.0f * DT);
    }
    return x;
}

// The height of a jump from rest, by hand: vz from -0.36, each step vz = (vz + dt) / (dt + 1), then
// the body's middle (0.9 below the eye level z) moves by vz * 32 dt; the top where vz turns.
float jump_top(float z) {
    float vz = -0.36f, top = z;
    for (int i = 0; i < 200 && vz < 0.0f; i++) {
        vz = (vz + DT) / (DT + 1.0f);
        const float middle = (z + 0.9f) + vz * (32.0f * DT);
        z = middle - 0.9f;
        top = std::min(top, z);
    }
    return top;
}

class DevPhysicsTest : public ::testing::Test {
  protected:
    DevBuild* build = nullptr;
    DevPhysics* physics = nullptr;
    double now = 0.0;

    void SetUp() override {
        build = devbuild_create(net_test::make_vxl(3));
        physics = devphysics_create(build);
    }
    void TearDown() override {
        devphysics_destroy(physics);
        devbuild_destroy(build);
    }

    void start(float x, float y, const float orientation[3] = ALONG_X) {
        const float at[3] = {x, y, REST_Z};
        devphysics_start(physics, MOVER, at, orientation, 2);
    }
    // One step each call, as the server's clock passes each 60th.
    void steps(int n) {
        for (int i = 0; i < n; i++) {
            devphysics_run(physics, now);
            now += 1.0 / 60.0;
        }
    }
    std::vector<float> where() {
        float at[3] = {-1, -1, -1};
        EXPECT_TRUE(devphysics_position(physics, MOVER, at));
        return {at[0], at[1], at[2]};
    }
};

} // namespace

TEST_F(DevPhysicsTest, WalkingForwardGoesAsTheFormulasGo) {
    start(100.5f, 200.5f);
    steps(1);
    EXPECT_FLOAT_EQ(where()[0], 100.5f) << "nothing held: the body rests";
    EXPECT_FLOAT_EQ(where()[2], REST_Z);
    devphysics_set_keys(physics, MOVER, FORWARD);
    steps(30);
    EXPECT_EQ(where()[0], walked_x(100.5f, 30)) << "exactly the server's arithmetic";
    EXPECT_GT(where()[0], 102.5f);
    EXPECT_EQ(where()[1], 200.5f);
    EXPECT_EQ(where()[2], REST_Z);
    EXPECT_EQ(devphysics_steps(physics), 31);
}

TEST_F(DevPhysicsTest, KeysButtonsAndTheToolHeldSetThePace) {
    struct Case {
        const char* what;
        uint8_t keys, buttons;
        int tool;
        float factor;
    } cases[] = {
        {"walking", FORWARD, 0, 2, 1.0f},
        {"sprinting", FORWARD | 0x80, 0, 2, 1.3f},
        {"sneaking", FORWARD | 0x40, 0, 2, 0.5f},
        {"aiming the gun", FORWARD, 0x02, 2, 0.5f},
        {"the spade's secondary button", FORWARD, 0x02, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(100.5f, 200.5f);
        devphysics_set_tool(physics, MOVER, c.tool);
        devphysics_set_buttons(physics, MOVER, c.buttons);
        devphysics_set_keys(physics, MOVER, c.keys);
        steps(20);
        EXPECT_EQ(where()[0], walked_x(100.5f, 20, c.factor));
    }
}

TEST_F(DevPhysicsTest, TheOrientationSteersAndTheClockPacesTheSteps) {
    const float along_y[3] = {0.0f, 1.0f, 0.0f};
    start(100.5f, 200.5f, along_y);
    devphysics_set_keys(physics, MOVER, FORWARD);
    // A late clock is caught up step by step; one far behind starts again from now.
    devphysics_run(physics, 0.0);
    devphysics_run(physics, 10.0 / 60.0 + 1e-6);
    EXPECT_EQ(devphysics_steps(physics), 11);
    EXPECT_EQ(where()[0], 100.5f);
    EXPECT_EQ(where()[1], walked_x(200.5f, 11));
    devphysics_run(physics, 100.0);
    EXPECT_EQ(devphysics_steps(physics), 12);
}

TEST_F(DevPhysicsTest, AJumpHeardBetweenTwoStepsStillJumps) {
    struct Case {
        const char* what;
        std::vector<uint8_t> heard; // key bits heard between two steps, in order
        bool jumps;
    } cases[] = {
        {"a tap: pressed and released", {JUMP, 0}, true},
        {"held", {JUMP}, true},
        {"other keys only", {FORWARD, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(100.5f, 200.5f);
        steps(2);
        for (uint8_t keys : c.heard)
            devphysics_set_keys(physics, MOVER, keys);
        // The first jump rises for 19 steps (a held key jumps again on landing, from where the
        // landing left the body).
        float top = REST_Z;
        for (int i = 0; i < 30; i++) {
            steps(1);
            top = std::min(top, where()[2]);
        }
        if (c.jumps)
            EXPECT_EQ(top, jump_top(REST_Z));
        else
            EXPECT_EQ(top, REST_Z);
    }
}

TEST_F(DevPhysicsTest, AHeldJumpTakesOffAgainOnLandingAndNeverInTheAir) {
    start(100.5f, 200.5f);
    steps(1);
    devphysics_set_keys(physics, MOVER, JUMP);
    std::vector<int> takeoffs;
    float last = where()[2];
    bool rising = false;
    for (int i = 0; i < 150; i++) {
        steps(1);
        const float z = where()[2];
        if (z < last && !rising)
            takeoffs.push_back(i);
        rising = z < last;
        last = z;
        // Heard again in mid-air (another key changed): no second jump before the landing.
        if (i == 10)
            devphysics_set_keys(physics, MOVER, JUMP | FORWARD);
    }
    ASSERT_GE(takeoffs.size(), 3u);
    EXPECT_EQ(takeoffs[0], 0);
    // Up for 19 steps and about as long down: never a new jump before the body is back.
    for (size_t i = 1; i < takeoffs.size(); i++)
        EXPECT_GE(takeoffs[i] - takeoffs[i - 1], 35) << i;
}

TEST_F(DevPhysicsTest, CrouchingLowersTheBodyAndStandingRaisesIt) {
    start(100.5f, 200.5f);
    steps(1);
    devphysics_set_keys(physics, MOVER, CROUCH);
    EXPECT_NEAR(where()[2], REST_Z + 0.9f, 1e-4f);
    steps(10);
    EXPECT_NEAR(where()[2], REST_Z + 0.9f, 1e-4f) << "resting crouched";
    devphysics_set_keys(physics, MOVER, 0);
    EXPECT_NEAR(where()[2], REST_Z, 1e-4f) << "open sky: room to stand";
}

TEST_F(DevPhysicsTest, AReportedPositionIsTakenOverAndStoppedPlayersStay) {
    start(100.5f, 200.5f);
    const float reported[3] = {150.5f, 150.5f, REST_Z};
    devphysics_place(physics, MOVER, reported);
    steps(3);
    EXPECT_EQ(where(), (std::vector<float>{150.5f, 150.5f, REST_Z}));
    devphysics_stop(physics, MOVER);
    float out[3] = {7, 7, 7};
    EXPECT_FALSE(devphysics_position(physics, MOVER, out));
    EXPECT_EQ(out[0], 7.0f);
    devphysics_set_keys(physics, MOVER, FORWARD); // ignored
    EXPECT_FALSE(devphysics_moving(physics, MOVER));
}

namespace {

class DevPlayPhysicsTest : public ::testing::Test {
  protected:
    DevPlay* play = nullptr;
    std::vector<std::pair<int, Bytes>> sent;
    double now = 0.0;
    FILE* log = nullptr;

    void SetUp() override {
        log = tmpfile();
        ASSERT_NE(log, nullptr);
        log_file_set(log);
        DevPlayOptions o;
        o.spawn_spread = 0.0f;
        static const Bytes map = net_test::make_vxl(3);
        play = devplay_create(o, map, 0, [this](int, int, int id, const uint8_t* p, int n) {
            sent.push_back({id, Bytes(p, p + n)});
        });
        devplay_client_ready(play, MOVER);
        PacketExistingPlayer e{};
        e.player_id = MOVER;
        e.tool = 2;
        snprintf(e.name, sizeof e.name, "Walker");
        send(e);
    }
    void TearDown() override {
        devplay_destroy(play);
        log_file_set(nullptr);
        fclose(log);
    }

    template <typename T>
    void send(const T& record) {
        uint8_t buffer[PACKET_MAX_PAYLOAD + 1];
        buffer[0] = uint8_t(PacketTraits<T>::id);
        const int n = packet_write(&record, buffer + 1, int(sizeof buffer) - 1);
        devplay_client_packet(play, MOVER, buffer, n + 1);
    }
    void run(int ticks) {
        for (int i = 0; i < ticks; i++) {
            now += 1.0 / 60.0;
            devplay_tick(play, now);
        }
    }
    std::string log_text() {
        fflush(log);
        std::string text;
        rewind(log);
        char buffer[512];
        while (fgets(buffer, sizeof buffer, log))
            text += buffer;
        return text;
    }
};

} // namespace

TEST_F(DevPlayPhysicsTest, TheClientsInputsMoveHisPlayerOnTheServer) {
    const DevPlayer spawned = devplay_player(play, MOVER);
    ASSERT_TRUE(spawned.alive);
    EXPECT_FLOAT_EQ(spawned.position[2], REST_Z);
    send(PacketInputData{MOVER, FORWARD});
    run(30);
    const DevPlayer walked = devplay_player(play, MOVER);
    EXPECT_GT(walked.position[0], spawned.position[0] + 2.0f) << "team 0 looks along +x";
    EXPECT_FLOAT_EQ(walked.position[1], spawned.position[1]);
    // The world update carries where the steps left him.
    PacketWorldUpdateRecord last{};
    for (const auto& s : sent) {
        if (s.first == PACKET_WORLD_UPDATE && s.second.size() >= size_t(MOVER + 1) * 24) {
            ASSERT_TRUE(read_PacketWorldUpdateRecord(s.second.data() + MOVER * 24, 24, &last));
        }
    }
    EXPECT_GT(last.x, spawned.position[0] + 1.0f);
}

TEST_F(DevPlayPhysicsTest, AReportIsKeptAndLoggedBesideTheServersOwnPosition) {
    send(PacketInputData{MOVER, FORWARD});
    run(20);
    const DevPlayer before = devplay_player(play, MOVER);
    const float reported[3] = {before.position[0] + 0.5f, before.position[1], before.position[2]};
    send(PacketPositionData{reported[0], reported[1], reported[2]});
    const std::vector<DevPositionReport> reports = devplay_positions(play, MOVER);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].server_known);
    for (int a = 0; a < 3; a++) {
        EXPECT_FLOAT_EQ(reports[0].position[a], reported[a]);
        EXPECT_FLOAT_EQ(reports[0].server_position[a], before.position[a]);
    }
    // The line tests parse: the report, the server's own, and how far apart they are.
    char line[256];
    snprintf(line, sizeof line, "devserver: player %i reports %.3f %.3f %.3f, server physics %.3f %.3f %.3f, apart 0.500",
             MOVER, reported[0], reported[1], reported[2], before.position[0], before.position[1], before.position[2]);
    EXPECT_NE(log_text().find(line), std::string::npos) << log_text();
    // From here the server goes on from the client's position.
    EXPECT_FLOAT_EQ(devplay_player(play, MOVER).position[0], reported[0]);
    send(PacketInputData{MOVER, 0});
    run(120);
    EXPECT_GT(devplay_player(play, MOVER).position[0], reported[0]);
}

TEST_F(DevPlayPhysicsTest, DeadAndSpectatingPlayersAreNotMoved) {
    devplay_kill(play, MOVER, MOVER, 4, 100);
    send(PacketPositionData{10.0f, 10.0f, REST_Z});
    const std::vector<DevPositionReport> reports = devplay_positions(play, MOVER);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].server_known);
    EXPECT_EQ(log_text().find("server physics"), std::string::npos);
}
