// Player movement against figures worked out from the movement rules themselves: a small model below
// repeats the rules for open flat ground step by step in single precision (it shares no code with the
// movement), and closed forms worked out by hand check the model's own figures. A changed constant or
// a changed order of operations moves the bits and fails.
//
// Frames: the tests place players in client coordinates (y up); the rules are stated in the server
// frame, X = x, Y = z, Z = 63 - y, Z pointing down. Velocities are blocks per 1/32 s.
#include "game/player.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/camera.h"
#include "world/map.h"

namespace {

// The step the main loop passes: 1/60 s narrowed to single precision.
const float DT = static_cast<float>(1.0 / 60.0);
constexpr uint32_t GREY = 0x808080;

// The test clock advances 1/64 s per physics step, so every reading and every difference of readings
// is exact in single precision and the timing rules can be counted in whole steps.
long clock_ticks = 0;
double test_clock(void) { return 64.0 + static_cast<double>(clock_ticks) / 64.0; }
float test_now(void) { return static_cast<float>(test_clock()); }

// A floor of game blocks at y = 19 (server layer 44) under x, z in [FLOOR_MIN, FLOOR_MAX).
constexpr int FLOOR_Y = 19;
constexpr float FLOOR_LEVEL = 44.0f; // the first solid server Z below the floor's surface
constexpr int FLOOR_MIN = 96, FLOOR_MAX = 176;
// Eyes where the feet (2.25 below them in the server frame) are 0.05 above the floor's surface.
constexpr float STAND_Y = 21.3f;
// The flat world's water: points in the bottom layer test the layer above, so the first solid level
// is the map's end.
constexpr float WATER_SOLID_LEVEL = 64.0f;

struct Sound {
    std::string file;
    float x, y, z;
    int local, follow;
};

// The movement's sounds, read back from the log they go to.
struct SoundLog {
    FILE* file = nullptr;
    void open() {
        file = tmpfile();
        ASSERT_NE(file, nullptr);
        log_threshold_set(LOG_TRACE);
        log_file_set(file);
    }
    void close() {
        log_file_set(nullptr);
        log_threshold_set(LOG_INFO);
        if (file)
            fclose(file);
        file = nullptr;
    }
    std::vector<Sound> read() const {
        std::vector<Sound> out;
        log_flush();
        fflush(file);
        rewind(file);
        char line[512];
        while (fgets(line, sizeof line, file)) {
            const char* at = strstr(line, "Player sound ");
            if (!at)
                continue;
            char name[128];
            Sound s{};
            if (sscanf(at, "Player sound %127s at %f,%f,%f local %d follows %d", name, &s.x, &s.y, &s.z, &s.local,
                       &s.follow) == 6) {
                s.file = name;
                out.push_back(s);
            }
        }
        fseek(file, 0, SEEK_END);
        return out;
    }
};

// The rules on open flat ground along server X (no walls, nothing overhead), written out from their
// text: acceleration, gravity, friction, the move, the floor, the landing.
struct FlatModel {
    float x, z;      // server frame
    float vx = 0.0f; // X velocity
    float vz = 0.0f;
    bool airborne = false;
    bool wade = false;
    float solid_level; // the first solid Z under the body
    float fall_speed = 0.0f;
    const char* sound = nullptr; // of the last step's landing

    // factor: the acceleration factor on the ground (1 walk, 1.3 sprint, 0.5 sneak, 0.3 crouch);
    // dir +1 forward, -1 backward, 0 no key; crouch picks the crouched body.
    void step(float factor, float dir, bool crouch, bool jump, float diagonal = 1.0f) {
        sound = nullptr;
        if (jump)
            vz = -0.36f;
        float f = airborne ? 0.1f * DT : crouch ? 0.3f * DT : factor * DT;
        f = f * diagonal;
        vx = vx + dir * f;
        vz = (vz + DT) / (DT + 1.0f);
        fall_speed = vz;
        float friction = wade ? 6.0f * DT + 1.0f : !airborne ? 4.0f * DT + 1.0f : DT + 1.0f;
        vx = vx / friction;

        const float step_scale = 32.0f * DT;
        const float centre = crouch ? 0.45f : 0.9f;
        float half = crouch ? 0.9f : 1.35f;
        x = x + vx * step_scale;
        float nz = z + centre;
        if (vz < 0.0f)
            half = -half;
        nz = nz + vz * step_scale;
        airborne = true;
        if (nz + half < solid_level) {
            z = nz - centre;
        } else {
            if (vz >= 0.0f) {
                airborne = false;
                wade = z > 61.0f;
            }
            vz = 0.0f;
        }
        if (vz == 0.0f && fall_speed > 0.24f) {
            vx = vx * 0.5f;
            sound = fall_speed > 0.58f ? "wav/fallhurt.wav" : wade ? "wav/waterland.wav" : "wav/land.wav";
        }
    }
};

struct PlayerPhysics : ::testing::Test {
    static void SetUpTestSuite() {
        map_init();
        for (int x = FLOOR_MIN; x < FLOOR_MAX; x++)
            for (int z = FLOOR_MIN; z < FLOOR_MAX; z++)
                map_set(x, FLOOR_Y, z, GREY);
    }
    static void TearDownTestSuite() {
        for (int x = FLOOR_MIN; x < FLOOR_MAX; x++)
            for (int z = FLOOR_MIN; z < FLOOR_MAX; z++)
                map_set(x, FLOOR_Y, z, MAP_COLOR_AIR);
    }

    std::vector<std::array<int, 3>> placed;
    SoundLog sounds;

    void put(int x, int y, int z) {
        map_set(x, y, z, GREY);
        placed.push_back({x, y, z});
    }
    void SetUp() override {
        players_reset();
        player_set_local_id(0);
        camera_set_mode(CAMERA_FIRST_PERSON);
        clock_ticks = 0;
        player_set_clock(test_clock);
        sounds.open();
    }
    void TearDown() override {
        sounds.close();
        for (auto& b : placed)
            map_set(b[0], b[1], b[2], MAP_COLOR_AIR);
        player_set_clock(nullptr);
    }

    static Player& spawn(int id, float x, float y, float z, PlayerVec3 orientation = {1.0f, 0.0f, 0.0f}) {
        Player& p = players[id];
        p = Player{}; // no timers left over from an earlier test
        player_reset(&p);
        p.connected = 1;
        p.alive = 1;
        p.team = 0;
        p.position = {x, y, z};
        p.eye = p.position;
        p.orientation = orientation;
        p.orientation_smooth = orientation;
        return p;
    }
    static void step() {
        clock_ticks++;
        players_update(DT, 1);
    }
    // Lets a player drop onto what is under him until he stays on the ground. A landing stops the
    // body short of the surface; the small drops that follow end once the feet are within one step of
    // gravity of it.
    static void settle(Player& p) {
        int grounded = 0;
        for (int i = 0; i < 600 && grounded < 30; i++) {
            step();
            grounded = p.airborne ? 0 : grounded + 1;
        }
        ASSERT_EQ(grounded, 30) << "never came to rest";
    }
    // A player standing on the floor at rest, and the model started from his state.
    FlatModel settled_model(Player& p, float solid_level) {
        settle(p);
        FlatModel m{};
        m.x = p.position.x;
        m.z = 63.0f - p.position.y;
        m.vx = p.velocity.x;
        m.vz = -p.velocity.y;
        m.airborne = p.airborne;
        m.wade = p.wade;
        m.solid_level = solid_level;
        return m;
    }
    std::vector<Sound> heard(const char* prefix) const {
        std::vector<Sound> out;
        for (const Sound& s : sounds.read())
            if (s.file.rfind(prefix, 0) == 0)
                out.push_back(s);
        return out;
    }
    // The sounds after the first n.
    std::vector<Sound> since(size_t n) const {
        std::vector<Sound> all = sounds.read();
        return std::vector<Sound>(all.begin() + static_cast<long>(std::min(n, all.size())), all.end());
    }
};

// Walking on flat ground from standing: v(n+1) = (v(n) + a·dt) / (4·dt + 1). At dt = 1/60 the divisor
// is 16/15, so v(n) = a·0.25·(1 − 0.9375^n) and the distance after n steps (v × 32 × dt per step) is
// a·(2/15)·(n − 15·(1 − 0.9375^n)): 8 blocks per second at full walking speed.
TEST_F(PlayerPhysics, SpeedsOnFlatGround) {
    struct Case {
        const char* name;
        uint8_t keys;
        uint8_t buttons;
        uint8_t held_item;
        float factor; // the acceleration factor the rules pick
        float dir;
    } cases[] = {
        {"walk", PLAYER_KEY_FORWARD, 0, TOOL_GUN, 1.0f, 1.0f},
        {"backward", PLAYER_KEY_BACKWARD, 0, TOOL_GUN, 1.0f, -1.0f},
        {"sprint", PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT, 0, TOOL_GUN, 1.3f, 1.0f},
        {"crouch", PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH, 0, TOOL_GUN, 0.3f, 1.0f},
        {"crouch beats sprint", PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH | PLAYER_KEY_SPRINT, 0, TOOL_GUN, 0.3f, 1.0f},
        {"sneak", PLAYER_KEY_FORWARD | PLAYER_KEY_SNEAK, 0, TOOL_GUN, 0.5f, 1.0f},
        {"sneak beats sprint", PLAYER_KEY_FORWARD | PLAYER_KEY_SNEAK | PLAYER_KEY_SPRINT, 0, TOOL_GUN, 0.5f, 1.0f},
        {"aiming the gun", PLAYER_KEY_FORWARD, PLAYER_BUTTON_SECONDARY, TOOL_GUN, 0.5f, 1.0f},
        {"secondary with the spade", PLAYER_KEY_FORWARD, PLAYER_BUTTON_SECONDARY, TOOL_SPADE, 1.0f, 1.0f},
    };
    const int steps = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = spawn(7, 140.5f, STAND_Y, 120.5f);
        p.keys = c.keys & PLAYER_KEY_CROUCH;
        p.held_item = c.held_item;
        FlatModel m = settled_model(p, FLOOR_LEVEL);
        const bool crouch = c.keys & PLAYER_KEY_CROUCH;
        const float x0 = p.position.x, y0 = p.position.y, z0 = p.position.z;
        p.keys = c.keys;
        p.buttons = c.buttons;
        for (int i = 0; i < steps; i++) {
            step();
            m.step(c.factor, c.dir, crouch, false);
            ASSERT_EQ(p.position.x, m.x) << "step " << i;
            ASSERT_EQ(p.velocity.x, m.vx) << "step " << i;
            ASSERT_EQ(p.position.y, y0) << "step " << i;
            ASSERT_EQ(p.position.z, z0);
            ASSERT_EQ(p.velocity.z, 0.0f);
            ASSERT_FALSE(p.airborne);
        }
        const double a = c.factor * c.dir, r = std::pow(0.9375, steps);
        EXPECT_NEAR(p.velocity.x, a * 0.25 * (1.0 - r), 2e-6);
        EXPECT_NEAR(p.position.x - x0, a * (2.0 / 15.0) * (steps - 15.0 * (1.0 - r)), 2e-4);
    }
}

// Many players at once, each from his own height and with his own keys, against the model step for
// step: rounding differs from one start to the next, so an operation done in double precision or in
// another order shows in some of them.
TEST_F(PlayerPhysics, ManyTrajectoriesMatchBitForBit) {
    struct Gait {
        uint8_t keys;
        float factor, dir;
    } gaits[] = {
        {PLAYER_KEY_FORWARD, 1.0f, 1.0f},
        {PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT, 1.3f, 1.0f},
        {PLAYER_KEY_BACKWARD | PLAYER_KEY_SNEAK, 0.5f, -1.0f},
        {PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH, 0.3f, 1.0f},
        {0, 1.0f, 0.0f},
    };
    const int count = 60;
    std::vector<FlatModel> models(count);
    for (int id = 0; id < count; id++) {
        const Gait& g = gaits[id % 5];
        // Feet from just above the floor up to about 14 blocks above it.
        Player& p = spawn(id + 1, 120.5f + 0.173f * id, STAND_Y + 0.2371f * id, 97.5f + id, {1.0f, 0.0f, 0.0f});
        p.keys = g.keys;
        p.airborne = 1;
        FlatModel& m = models[id];
        m.x = p.position.x;
        m.z = 63.0f - p.position.y;
        m.airborne = true;
        m.solid_level = FLOOR_LEVEL;
    }
    for (int i = 0; i < 240; i++) {
        for (int id = 0; id < count; id++)
            if (i % 47 == id % 47 && !players[id + 1].airborne)
                players[id + 1].jump_request = 1;
        bool jumps[count];
        for (int id = 0; id < count; id++)
            jumps[id] = players[id + 1].jump_request;
        step();
        for (int id = 0; id < count; id++) {
            const Gait& g = gaits[id % 5];
            FlatModel& m = models[id];
            m.step(g.factor, g.dir, g.keys & PLAYER_KEY_CROUCH, jumps[id]);
            const Player& p = players[id + 1];
            ASSERT_EQ(p.position.x, m.x) << "player " << id << " step " << i;
            ASSERT_EQ(p.position.y, 63.0f - m.z) << "player " << id << " step " << i;
            ASSERT_EQ(p.velocity.x, m.vx) << "player " << id << " step " << i;
            ASSERT_EQ(p.velocity.y, -m.vz) << "player " << id << " step " << i;
            ASSERT_EQ(bool(p.airborne), m.airborne) << "player " << id << " step " << i;
        }
    }
}

// Forward and right together: each axis gets a·dt·0.70710677, so the speed is 0.25 × 0.70710677 × √2,
// just below the straight 0.25.
TEST_F(PlayerPhysics, DiagonalIsNotFaster) {
    Player& p = spawn(7, 110.5f, STAND_Y, 110.5f);
    FlatModel straight = settled_model(p, FLOOR_LEVEL);
    FlatModel walk = straight; // straight ahead at the same speed, for comparison
    const float z0 = p.position.z;
    p.keys = PLAYER_KEY_FORWARD | PLAYER_KEY_RIGHT;
    FlatModel sideways = straight; // the same recurrence on the other axis
    sideways.x = z0;
    for (int i = 0; i < 120; i++) {
        step();
        straight.step(1.0f, 1.0f, false, false, 0.70710677f);
        sideways.step(1.0f, 1.0f, false, false, 0.70710677f);
        ASSERT_EQ(p.velocity.x, straight.vx) << i;
        ASSERT_EQ(p.velocity.z, sideways.vx) << i; // looking along +x, right is +z
        ASSERT_EQ(p.position.x, straight.x) << i;
        ASSERT_EQ(p.position.z, sideways.x) << i;
    }
    for (int i = 0; i < 120; i++)
        walk.step(1.0f, 1.0f, false, false);
    const float speed = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z);
    EXPECT_LE(speed, walk.vx * (1.0f + 1e-6f)) << "0.70710677 × √2 is just below 1";
    EXPECT_NEAR(speed, walk.vx, 1e-6f);
    EXPECT_NEAR(speed, 0.25 * 0.70710677 * std::sqrt(2.0) * (1.0 - std::pow(0.9375, 120)), 1e-5);
}

// The forward push is the view direction as it stands (looking up walks slower); the strafe direction
// is normalised horizontally. Looking 53° up, (0.6, 0.8, 0): forward adds 0.6·f, left a full f.
TEST_F(PlayerPhysics, ForwardUsesTheViewAsItIsStrafeIsNormalised) {
    Player& p = spawn(7, 110.5f, STAND_Y, 110.5f, {0.6f, 0.8f, 0.0f});
    settle(p);
    p.keys = PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT;
    float vx = 0.0f, vz = 0.0f, x = p.position.x, z = p.position.z;
    // Server (ox, oy) = (0.6, 0); strafe (−oy, ox)/|(ox, oy)| = (−0, 1) up to rounding; left subtracts it.
    const float length = sqrtf(0.6f * 0.6f + 0.0f * 0.0f);
    const float strafe_y = 0.6f / length;
    EXPECT_NEAR(strafe_y, 1.0f, 1e-6f);
    for (int i = 0; i < 60; i++) {
        step();
        const float f = DT * 0.70710677f;
        vx = (vx + 0.6f * f) / (4.0f * DT + 1.0f);
        vz = (vz - strafe_y * f) / (4.0f * DT + 1.0f);
        x = x + vx * (32.0f * DT);
        z = z + vz * (32.0f * DT);
        ASSERT_EQ(p.velocity.x, vx) << i;
        ASSERT_EQ(p.velocity.z, vz) << i;
        ASSERT_EQ(p.position.x, x) << i;
        ASSERT_EQ(p.position.z, z) << i;
    }
}

// Straight up or down the horizontal view has no length to divide by: the strafe is zero and
// everything else (the forward push of a zero vector, gravity, the jump) goes on.
TEST_F(PlayerPhysics, LookingStraightUpOrDownStrafesNowhere) {
    const PlayerVec3 views[] = {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
    const uint8_t keys[] = {PLAYER_KEY_LEFT, PLAYER_KEY_RIGHT, PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT,
                            PLAYER_KEY_BACKWARD | PLAYER_KEY_RIGHT};
    for (const PlayerVec3& view : views)
        for (uint8_t k : keys) {
            SCOPED_TRACE(testing::Message() << "view y " << view.y << " keys " << int(k));
            Player& p = spawn(7, 120.5f, STAND_Y, 120.5f, view);
            FlatModel m = settled_model(p, FLOOR_LEVEL);
            const PlayerVec3 start = p.position;
            p.keys = k;
            p.jump_request = 1;
            for (int i = 0; i < 30; i++) {
                step();
                m.step(0.0f, 0.0f, false, i == 0);
                ASSERT_EQ(p.velocity.x, 0.0f);
                ASSERT_EQ(p.velocity.z, 0.0f);
                ASSERT_EQ(p.position.x, start.x);
                ASSERT_EQ(p.position.z, start.z);
                ASSERT_EQ(p.position.y, 63.0f - m.z) << "the jump is not touched";
            }
        }
}

// Turning to look straight up or down while moving changes nothing but the push: the velocity the
// player had goes on, braked by friction as always.
TEST_F(PlayerPhysics, LookingStraightUpKeepsTheMotion) {
    for (float up : {1.0f, -1.0f}) {
        SCOPED_TRACE(up);
        Player& p = spawn(7, 120.5f, STAND_Y, 120.5f, {0.0f, up, 0.0f});
        settle(p);
        p.velocity.x = 0.1f;
        p.velocity.z = -0.05f;
        p.keys = PLAYER_KEY_LEFT | PLAYER_KEY_FORWARD;
        const float x0 = p.position.x, z0 = p.position.z;
        step();
        const float vx = 0.1f / (4.0f * DT + 1.0f), vz = -0.05f / (4.0f * DT + 1.0f);
        EXPECT_EQ(p.velocity.x, vx);
        EXPECT_EQ(p.velocity.z, vz);
        EXPECT_EQ(p.position.x, x0 + vx * (32.0f * DT));
        EXPECT_EQ(p.position.z, z0 + vz * (32.0f * DT));
    }
}

// A jump from rest: velocity −0.36 then v(n+1) = (v(n) + dt)/(dt + 1), so v(n) = 1 − 1.36·(60/61)^n:
// rising for 18 steps, to 0.5333·(81.6·(1 − (60/61)^18) − 18) ≈ 1.598 blocks; back on the floor after
// 39 steps (0.65 s), at 0.29 blocks per 1/32 s, which is a landing.
TEST_F(PlayerPhysics, JumpApexAndAirTime) {
    Player& p = spawn(7, 120.5f, STAND_Y, 120.5f);
    FlatModel m = settled_model(p, FLOOR_LEVEL);
    const float y0 = p.position.y;
    const PlayerVec3 start = p.position;
    const size_t before = sounds.read().size();
    p.jump_request = 1;
    float apex = y0;
    int air_steps = 0;
    for (int i = 0; i < 200; i++) {
        step();
        m.step(1.0f, 0.0f, false, i == 0);
        air_steps++;
        ASSERT_EQ(p.position.y, 63.0f - m.z) << i;
        ASSERT_EQ(p.velocity.y, -m.vz) << i;
        ASSERT_EQ(bool(p.airborne), m.airborne) << i;
        apex = std::max(apex, p.position.y);
        if (!p.airborne)
            break;
    }
    EXPECT_EQ(p.jump_request, 0);
    EXPECT_NEAR(apex - y0, 1.598, 3e-3);
    EXPECT_EQ(air_steps, 39);
    EXPECT_NEAR(m.fall_speed, 1.0 - 1.36 * std::pow(60.0 / 61.0, 39), 1e-3);

    std::vector<Sound> all = since(before);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].file, "wav/jump.wav");
    EXPECT_NEAR(all[0].x, start.x, 1e-3f);
    EXPECT_NEAR(all[0].y, start.y, 1e-3f);
    EXPECT_NEAR(all[0].z, start.z, 1e-3f);
    EXPECT_EQ(all[0].follow, -1);
    EXPECT_EQ(all[1].file, "wav/land.wav");
    EXPECT_NEAR(all[1].y, p.position.y, 1e-3);
}

// Walking while jumping: the first step still pushes and brakes as on the ground, the air steps push
// with 0.1·dt and brake with dt + 1, the landing halves what is left.
TEST_F(PlayerPhysics, JumpWhileWalking) {
    Player& p = spawn(7, 100.5f, STAND_Y, 120.5f);
    FlatModel m = settled_model(p, FLOOR_LEVEL);
    p.keys = PLAYER_KEY_FORWARD;
    for (int i = 0; i < 30; i++) {
        step();
        m.step(1.0f, 1.0f, false, false);
    }
    p.jump_request = 1;
    bool landed = false;
    for (int i = 0; i < 60; i++) {
        step();
        m.step(1.0f, 1.0f, false, i == 0);
        ASSERT_EQ(p.position.x, m.x) << i;
        ASSERT_EQ(p.velocity.x, m.vx) << i;
        ASSERT_EQ(p.position.y, 63.0f - m.z) << i;
        if (i > 0 && !m.airborne) {
            landed = true;
            EXPECT_STREQ(m.sound, "wav/land.wav");
            break;
        }
    }
    EXPECT_TRUE(landed);
}

// Falls from rest onto the floor, with some sideways drift. The final speed is 1 − (60/61)^n after n
// steps of falling; 0.24 is crossed after 17 steps (about 1.2 blocks), 0.58 after 53 (about 9.6).
TEST_F(PlayerPhysics, FallingAndLanding) {
    struct Case {
        float drop; // feet above the floor's surface
        float speed_min, speed_max; // of the last falling step
        const char* sound;
    } cases[] = {
        {1.0f, 0.22f, 0.24f, nullptr},
        {1.2f, 0.24f, 0.25f, "wav/land.wav"},
        {1.3f, 0.24f, 0.27f, "wav/land.wav"},
        {3.0f, 0.35f, 0.39f, "wav/land.wav"},
        {9.0f, 0.57f, 0.58f, "wav/land.wav"},
        {9.5f, 0.58f, 0.59f, "wav/fallhurt.wav"},
        {12.0f, 0.62f, 0.65f, "wav/fallhurt.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop " << c.drop);
        const size_t before = sounds.read().size();
        // The feet, 2.25 below the eyes, start 0.001 higher than the drop over the floor's surface,
        // Z = 44, which is y = 19 in the client frame.
        Player& p = spawn(7, 130.5f, 19.0f + 2.25f + c.drop + 0.001f, 130.5f);
        p.airborne = 1;
        p.velocity.x = 0.1f;
        FlatModel m{};
        m.x = p.position.x;
        m.z = 63.0f - p.position.y;
        m.vx = 0.1f;
        m.airborne = true;
        m.solid_level = FLOOR_LEVEL;
        int n = 0;
        float vx_before = m.vx;
        do {
            vx_before = m.vx;
            step();
            m.step(1.0f, 0.0f, false, false);
            n++;
            ASSERT_EQ(p.position.y, 63.0f - m.z) << n;
            ASSERT_EQ(p.position.x, m.x) << n;
            ASSERT_EQ(p.velocity.x, m.vx) << n;
        } while (m.airborne && n < 200);
        ASSERT_FALSE(p.airborne);
        EXPECT_EQ(p.velocity.y, 0.0f);
        EXPECT_GT(m.fall_speed, c.speed_min);
        EXPECT_LT(m.fall_speed, c.speed_max);
        std::vector<Sound> heard_now = since(before);
        // The last step braked the drift as in the air; a landing then halved it.
        const float braked = vx_before / (DT + 1.0f);
        if (c.sound) {
            ASSERT_EQ(heard_now.size(), 1u);
            EXPECT_EQ(heard_now[0].file, c.sound);
            EXPECT_EQ(heard_now[0].follow, -1);
            EXPECT_EQ(m.sound, std::string(c.sound));
            EXPECT_EQ(p.velocity.x, braked * 0.5f);
        } else {
            EXPECT_TRUE(heard_now.empty());
            EXPECT_EQ(m.sound, nullptr);
            EXPECT_EQ(p.velocity.x, braked);
        }
    }
}

// In the bottom layer a body sinks to the map's end: it rests deeper than Z = 61 and wades. Ground
// friction is then 6·dt + 1 = 1.1, so walking tops out where v = (v + dt)/1.1, at v = dt/0.1 = 1/6
// block per 1/32 s (5.33 blocks per second), and jumps, landings and steps sound of water.
TEST_F(PlayerPhysics, WadingInTheBottomLayer) {
    Player& p = spawn(7, 300.5f, 3.0f, 300.5f);
    FlatModel m = settled_model(p, WATER_SOLID_LEVEL);
    EXPECT_TRUE(p.wade);
    EXPECT_GT(63.0f - p.position.y, 61.0f);
    EXPECT_LT(63.0f - p.position.y, 61.75f);
    std::vector<Sound> landing = sounds.read();
    ASSERT_FALSE(landing.empty());
    EXPECT_EQ(landing.back().file, "wav/waterland.wav");

    p.keys = PLAYER_KEY_FORWARD;
    for (int i = 0; i < 300; i++) {
        step();
        m.step(1.0f, 1.0f, false, false);
        ASSERT_EQ(p.velocity.x, m.vx) << i;
        ASSERT_EQ(p.position.x, m.x) << i;
    }
    EXPECT_NEAR(p.velocity.x, 1.0 / 6.0, 1e-5);
    std::vector<Sound> steps = heard("wav/wade");
    EXPECT_FALSE(steps.empty());
    EXPECT_TRUE(heard("wav/footstep").empty());

    p.keys = 0;
    p.jump_request = 1;
    for (int i = 0; i < 60; i++) {
        step();
        m.step(1.0f, 0.0f, false, i == 0);
        ASSERT_EQ(p.position.y, 63.0f - m.z) << i;
    }
    EXPECT_EQ(heard("wav/waterjump.wav").size(), 1u);
    EXPECT_TRUE(heard("wav/jump.wav").empty());
    EXPECT_EQ(heard("wav/waterland.wav").size(), 2u);
}

// A block one high in the way, walking level: the step climbs it. The climbing step halves the
// velocity, lifts the body by one block and stamps the time; the view follows over 0.25 s.
TEST_F(PlayerPhysics, ClimbsAOneBlockStep) {
    const int step_x = 140;
    for (int x = step_x; x < 170; x++)
        for (int z = 115; z < 126; z++)
            put(x, FLOOR_Y + 1, z);
    Player& p = spawn(7, 135.5f, STAND_Y, 120.5f);
    FlatModel m = settled_model(p, FLOOR_LEVEL);
    const float y0 = p.position.y;
    p.keys = PLAYER_KEY_FORWARD;
    int climb_step = -1;
    for (int i = 0; i < 120 && climb_step < 0; i++) {
        FlatModel before = m;
        step();
        m.step(1.0f, 1.0f, false, false);
        if (p.position.y > y0 + 0.5f) {
            climb_step = i;
            // The climbing step: pushed and braked as on the ground, moved, then halved; Z goes to
            // (Z + 0.9 − 1.0) − 0.9.
            EXPECT_EQ(p.position.x, m.x);
            EXPECT_EQ(p.velocity.x, m.vx * 0.5f);
            const float z_after = ((before.z + 0.9f) - 1.0f) - 0.9f;
            EXPECT_EQ(p.position.y, 63.0f - z_after);
            EXPECT_EQ(p.climb_time, test_now());
            EXPECT_TRUE(p.airborne);
            // The view stays where it was: eye Z = Z + (0 + 0.25)·4.
            EXPECT_EQ(p.eye.y, 63.0f - (z_after + 1.0f));
            EXPECT_GT(p.position.x + 0.45f, static_cast<float>(step_x));
        } else {
            ASSERT_EQ(p.position.x, m.x) << i;
        }
    }
    ASSERT_GE(climb_step, 0) << "never climbed";
    // Over the next quarter second the view rises by (t + 0.25)·4 less each step.
    for (int i = 1; i <= 20; i++) {
        step();
        const float t = p.climb_time - test_now();
        const float expected_eye_z = t > -0.25f ? (63.0f - p.position.y) + (t + 0.25f) * 4.0f : 63.0f - p.position.y;
        EXPECT_NEAR(63.0f - p.eye.y, expected_eye_z, 2e-5) << i;
        if (i >= 16) // 0.25 s is 16 ticks of the test clock
            EXPECT_EQ(p.eye.y, p.position.y) << i;
        else
            EXPECT_LT(p.eye.y, p.position.y) << i;
    }
    for (int i = 0; i < 60; i++)
        step();
    EXPECT_NEAR(p.position.y, y0 + 1.0f, 0.25f);
    EXPECT_GT(p.position.x, step_x + 0.45f);
}

// Walking diagonally onto a platform: the X move climbs first; the Y move, tested from the X already
// on the step, is blocked too and waits for the next step, keeping its (halved) velocity.
TEST_F(PlayerPhysics, DiagonalClimbHoldsTheOtherAxisForAStep) {
    const int step_x = 140;
    for (int x = step_x; x < 160; x++)
        for (int z = 100; z < 150; z++)
            put(x, FLOOR_Y + 1, z);
    const float d = 0.70710677f;
    Player& p = spawn(7, 136.5f, STAND_Y, 110.5f, {d, 0.0f, d});
    settle(p);
    const float y0 = p.position.y;
    p.keys = PLAYER_KEY_FORWARD;
    bool climbed = false;
    for (int i = 0; i < 120 && !climbed; i++) {
        const PlayerVec3 before = p.position, v = p.velocity;
        step();
        if (p.position.y > y0 + 0.5f) {
            climbed = true;
            EXPECT_GT(p.position.x, before.x);
            EXPECT_EQ(p.position.z, before.z) << "Y waits";
            EXPECT_EQ(p.velocity.x, (v.x + d * DT) / (4.0f * DT + 1.0f) * 0.5f);
            EXPECT_EQ(p.velocity.z, (v.z + d * DT) / (4.0f * DT + 1.0f) * 0.5f) << "kept, halved";
            EXPECT_GT(p.velocity.z, 0.0f);
        }
    }
    EXPECT_TRUE(climbed);
}

// The view lags behind a climb only for a standing body; crouched, the eye is where the body is.
TEST_F(PlayerPhysics, ClimbSmoothingOnlyStanding) {
    for (bool crouch : {false, true}) {
        SCOPED_TRACE(crouch);
        Player& p = spawn(7, 120.5f, STAND_Y, 120.5f);
        p.keys = crouch ? PLAYER_KEY_CROUCH : 0;
        settle(p);
        // As if the coming step had climbed: t = 0 gives the whole block of lag.
        p.climb_time = static_cast<float>(64.0 + (clock_ticks + 1) / 64.0);
        step();
        if (crouch)
            EXPECT_EQ(p.eye.y, p.position.y);
        else
            EXPECT_EQ(p.eye.y, 63.0f - ((63.0f - p.position.y) + 1.0f));
    }
}

// Walking along z (server Y) climbs the same way: the Y move has its own climb.
TEST_F(PlayerPhysics, ClimbsAlongTheOtherAxis) {
    const int step_z = 140;
    for (int x = 115; x < 126; x++)
        put(x, FLOOR_Y + 1, step_z);
    Player& p = spawn(7, 120.5f, STAND_Y, 135.5f, {0.0f, 0.0f, 1.0f});
    settle(p);
    const float y0 = p.position.y;
    p.keys = PLAYER_KEY_FORWARD;
    float v_before_climb = 0.0f;
    for (int i = 0; i < 120; i++) {
        float v = p.velocity.z;
        step();
        if (p.position.y > y0 + 0.5f) {
            v_before_climb = v;
            // Pushed, braked, then halved.
            EXPECT_EQ(p.velocity.z, (v + 1.0f * DT) / (4.0f * DT + 1.0f) * 0.5f);
            break;
        }
    }
    EXPECT_GT(v_before_climb, 0.0f) << "never climbed";
}

// Climbing is for a player walking upright and not looking far down: looking down past 0.5 (server
// Z of the view), sprinting and crouching treat the step as a wall; two blocks are a wall to anyone,
// and so is a step without head room over it. (A standing body fills the three layers above the floor;
// after a climb its head would be in the fourth.)
TEST_F(PlayerPhysics, StepsThatAreNotClimbed) {
    const PlayerVec3 level = {1.0f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        PlayerVec3 view;
        uint8_t keys;
        std::vector<int> layers; // blocks of the obstacle, in blocks above the floor
        bool climbs;
    } cases[] = {
        {"level", level, PLAYER_KEY_FORWARD, {1}, true},
        {"looking down just above the limit", {std::sqrt(1.0f - 0.49f * 0.49f), -0.49f, 0.0f}, PLAYER_KEY_FORWARD,
         {1}, true},
        {"looking down at the limit", {std::sqrt(0.75f), -0.5f, 0.0f}, PLAYER_KEY_FORWARD, {1}, false},
        {"looking steeply down", {0.6f, -0.8f, 0.0f}, PLAYER_KEY_FORWARD, {1}, false},
        {"sprinting", level, PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT, {1}, false},
        {"crouching", level, PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH, {1}, false},
        {"two blocks", level, PLAYER_KEY_FORWARD, {1, 2}, false},
        {"a ceiling where the head would go", level, PLAYER_KEY_FORWARD, {1, 4}, false},
        {"a ceiling one higher", level, PLAYER_KEY_FORWARD, {1, 5}, true},
    };
    const int wall_x = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int h : c.layers)
            for (int x = wall_x; x < wall_x + 20; x++)
                for (int z = 115; z < 126; z++)
                    put(x, FLOOR_Y + h, z);
        Player& p = spawn(7, 147.5f, STAND_Y, 120.5f, c.view);
        p.keys = c.keys & PLAYER_KEY_CROUCH;
        settle(p);
        const float y0 = p.position.y;
        p.keys = c.keys;
        for (int i = 0; i < 120; i++)
            step();
        if (c.climbs) {
            EXPECT_GT(p.position.y, y0 + 0.7f);
            EXPECT_GT(p.position.x, wall_x + 0.45f);
        } else {
            EXPECT_EQ(p.position.y, y0);
            EXPECT_LT(p.position.x + 0.45f, static_cast<float>(wall_x));
            EXPECT_GT(p.position.x + 0.45f, wall_x - 0.2f) << "walked up to the wall";
            EXPECT_EQ(p.velocity.x, 0.0f) << "the velocity into the wall is gone";
        }
        for (auto& b : placed)
            map_set(b[0], b[1], b[2], MAP_COLOR_AIR);
        placed.clear();
    }
}

// Points beyond 0..512 are solid: the body stops 0.45 inside the map's sides.
TEST_F(PlayerPhysics, MapSidesHoldThePlayer) {
    struct Case {
        float x, z;
        PlayerVec3 view;
    } cases[] = {
        {1.5f, 300.5f, {-1.0f, 0.0f, 0.0f}},
        {510.5f, 300.5f, {1.0f, 0.0f, 0.0f}},
        {300.5f, 1.5f, {0.0f, 0.0f, -1.0f}},
        {300.5f, 510.5f, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        Player& p = spawn(7, c.x, 3.0f, c.z, c.view);
        settle(p);
        p.keys = PLAYER_KEY_FORWARD;
        for (int i = 0; i < 120; i++)
            step();
        EXPECT_GE(p.position.x, 0.45f);
        EXPECT_LT(p.position.x, 512.0f - 0.45f);
        EXPECT_GE(p.position.z, 0.45f);
        EXPECT_LT(p.position.z, 512.0f - 0.45f);
        const float towards = c.view.x != 0.0f ? p.velocity.x : p.velocity.z;
        EXPECT_EQ(towards, 0.0f);
        const float gap = c.view.x < 0.0f   ? p.position.x - 0.45f
                          : c.view.x > 0.0f ? 512.0f - 0.45f - p.position.x
                          : c.view.z < 0.0f ? p.position.z - 0.45f
                                            : 512.0f - 0.45f - p.position.z;
        EXPECT_LT(gap, 0.2f) << "walked up to the side";
    }
}

// Standing up needs head room; in the air the feet may come down instead.
TEST_F(PlayerPhysics, UncrouchNeedsRoom) {
    Player& p = spawn(7, 125.5f, STAND_Y, 125.5f);
    p.keys = PLAYER_KEY_CROUCH;
    settle(p);
    const PlayerVec3 crouched = p.position;
    // A ceiling right over the crouched head, where a standing head would be.
    put(125, FLOOR_Y + 3, 125);
    EXPECT_FALSE(player_uncrouch(&p));
    EXPECT_EQ(p.position.y, crouched.y);
    EXPECT_FALSE(player_uncrouch(&p));
    map_set(125, FLOOR_Y + 3, 125, MAP_COLOR_AIR);
    ASSERT_TRUE(player_uncrouch(&p));
    EXPECT_EQ(p.position.y, 63.0f - ((63.0f - crouched.y) - 0.9f));
    EXPECT_EQ(p.eye.y, p.position.y) << "the eye rises with the body";

    // Airborne with room under the feet: stands without moving.
    Player& q = spawn(8, 125.5f, 30.0f, 125.5f);
    q.keys = PLAYER_KEY_CROUCH;
    q.airborne = 1;
    ASSERT_TRUE(player_uncrouch(&q));
    EXPECT_EQ(q.position.y, 30.0f);
}

// Footsteps: with a movement key held, on the ground, upright and faster than 1/8 block per 1/32 s,
// one every 0.5 s (0.3846154 s sprinting). On the test clock (1/64 s a step) "more than 0.5 s" is 33
// steps, "more than 0.3846154 s" 25. Walking passes 1/8 after 11 steps (0.25·(1 − 0.9375^11) =
// 0.127), sprinting after 8 (0.325·(1 − 0.9375^8) = 0.131).
TEST_F(PlayerPhysics, FootstepsAndStrides) {
    struct Case {
        const char* name;
        uint8_t keys;
        uint8_t buttons;
        bool steps;   // footsteps are heard at all
        int period;   // steps between footsteps and between strides
    } cases[] = {
        {"walking", PLAYER_KEY_FORWARD, 0, true, 33},
        {"sprinting", PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT, 0, true, 25},
        {"strafing", PLAYER_KEY_LEFT, 0, true, 33},
        {"walking diagonally", PLAYER_KEY_BACKWARD | PLAYER_KEY_RIGHT, 0, true, 33},
        {"crouching", PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH, 0, false, 33},
        {"sneaking", PLAYER_KEY_FORWARD | PLAYER_KEY_SNEAK, 0, false, 33},
        // Aiming tops out at 0.12499984 blocks per 1/32 s, never above 1/8.
        {"aiming", PLAYER_KEY_FORWARD, PLAYER_BUTTON_SECONDARY, false, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = spawn(7, 130.5f, STAND_Y, 130.5f);
        p.keys = c.keys & PLAYER_KEY_CROUCH;
        settle(p);
        const size_t before = sounds.read().size();
        p.keys = c.keys;
        p.buttons = c.buttons;
        p.footstep_time = p.stride_time = test_now();
        std::vector<int> footstep_steps, stride_steps;
        std::vector<PlayerVec3> footstep_at;
        uint8_t phase = p.stride_phase;
        for (int i = 1; i <= 100; i++) {
            const size_t n = since(before).size();
            step();
            if (since(before).size() > n) {
                footstep_steps.push_back(i);
                footstep_at.push_back(p.position);
            }
            if (p.stride_phase != phase) {
                stride_steps.push_back(i);
                phase = p.stride_phase;
            }
        }
        // Strides flip on time whatever the speed.
        ASSERT_GE(stride_steps.size(), 2u);
        EXPECT_EQ(stride_steps[0], c.period);
        EXPECT_EQ(stride_steps[1] - stride_steps[0], c.period);
        std::vector<Sound> all = since(before);
        if (!c.steps) {
            EXPECT_TRUE(all.empty());
            continue;
        }
        ASSERT_GE(footstep_steps.size(), 2u);
        EXPECT_EQ(footstep_steps[0], c.period);
        EXPECT_EQ(footstep_steps[1] - footstep_steps[0], c.period);
        ASSERT_EQ(all.size(), footstep_steps.size());
        for (size_t k = 0; k < all.size(); k++) {
            const Sound& s = all[k];
            EXPECT_EQ(s.file.rfind("wav/footstep", 0), 0u) << s.file;
            EXPECT_EQ(s.follow, 7);
            EXPECT_EQ(s.local, 0);
            EXPECT_NEAR(s.x, footstep_at[k].x, 1e-3f);
            EXPECT_NEAR(s.y, footstep_at[k].y, 1e-3f);
            EXPECT_NEAR(s.z, footstep_at[k].z, 1e-3f);
        }
    }
}

// Speed alone starts the footsteps when the last one is long past: walking from rest, the first is
// heard on the 11th step, when the speed passes 1/8.
TEST_F(PlayerPhysics, FirstFootstepWaitsForSpeed) {
    Player& p = spawn(7, 100.5f, STAND_Y, 110.5f);
    settle(p);
    p.footstep_time = test_now() - 10.0f;
    p.keys = PLAYER_KEY_FORWARD;
    int first = 0;
    for (int i = 1; i <= 40 && !first; i++) {
        step();
        if (!heard("wav/footstep").empty())
            first = i;
    }
    EXPECT_EQ(first, 11);
    // Walking into a wall: the speed is gone and so are the footsteps.
    for (int z = 100; z < 120; z++)
        for (int h = 1; h <= 2; h++)
            put(110, FLOOR_Y + h, z);
    for (int i = 0; i < 240; i++)
        step();
    const size_t n = heard("wav/footstep").size();
    for (int i = 0; i < 120; i++)
        step();
    EXPECT_EQ(heard("wav/footstep").size(), n);
    EXPECT_EQ(p.velocity.x, 0.0f);
}

// The local player in first person hears his own movement without position; everybody else's is
// placed in the world.
TEST_F(PlayerPhysics, LocalSoundsOnlyInFirstPerson) {
    struct Case {
        int id;
        int camera;
        int local;
    } cases[] = {
        {0, CAMERA_FIRST_PERSON, 1},
        {0, CAMERA_SPECTATOR, 0},
        {0, CAMERA_DEATH, 0},
        {5, CAMERA_FIRST_PERSON, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " camera " << c.camera);
        players_reset();
        camera_set_mode(c.camera);
        Player& p = spawn(c.id, 120.5f, STAND_Y, 115.5f);
        settle(p);
        const size_t before = sounds.read().size();
        p.jump_request = 1;
        step();
        std::vector<Sound> all = since(before);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].file, "wav/jump.wav");
        EXPECT_EQ(all[0].local, c.local);
    }
}

// A body falls in the client frame: vy −= dt, then its 0.7 × 0.15 × 0.7 box at the next position
// (position + v·32·dt) either is clear and the body moves there, or touches a block and the velocity
// turns to (0.36·vx, −0.36·vy, 0.36·vz) with the body left where it is.
TEST_F(PlayerPhysics, DeadBodyFallsAndBounces) {
    Player& p = spawn(7, 120.5f, 25.0f, 120.5f);
    p.alive = 0;
    p.velocity = {0.05f, 0.0f, -0.02f};
    float x = p.position.x, y = p.position.y, z = p.position.z;
    float vx = 0.05f, vy = 0.0f, vz = -0.02f;
    int bounces = 0;
    for (int i = 0; i < 240; i++) {
        step();
        vy = vy - DT;
        const float nx = x + vx * 32.0f * DT, ny = y + vy * 32.0f * DT, nz = z + vz * 32.0f * DT;
        // Only the floor can be touched here: its cells reach up to y = 20, and the box's bottom is
        // 0.075 below its centre (the box touches what it meets, edges included).
        const float box_bottom = ny - 0.15f / 2.0f;
        if (box_bottom > 20.0f) {
            x = nx;
            y = ny;
            z = nz;
        } else {
            vx = 0.36f * vx;
            vy = -0.36f * vy;
            vz = 0.36f * vz;
            bounces++;
        }
        ASSERT_EQ(p.position.x, x) << i;
        ASSERT_EQ(p.position.y, y) << i;
        ASSERT_EQ(p.position.z, z) << i;
        ASSERT_EQ(p.velocity.y, vy) << i;
        ASSERT_EQ(p.velocity.x, vx) << i;
        ASSERT_EQ(p.velocity.z, vz) << i;
    }
    EXPECT_GE(bounces, 2);
    EXPECT_GT(p.position.y, 20.0f);
    EXPECT_LT(p.position.y, 20.2f) << "lying on the floor";
    EXPECT_TRUE(sounds.read().empty()) << "bodies make no sound";
}

// The drawn view of remote players: k = 60·dt, smooth = smooth·0.9^k + orientation·0.1^k.
TEST_F(PlayerPhysics, ViewSmoothing) {
    struct Case {
        float dt;
        float keep, take; // 0.9^k and 0.1^k worked out for k = 60·dt
    } cases[] = {
        {DT, 0.9f, 0.1f},
        {DT / 2.0f, 0.9486833f, 0.3162278f},
        {0.005f, 0.9688862f, 0.5011872f}, // k = 0.3
        {0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        players_reset();
        Player& remote = spawn(3, 120.5f, 30.0f, 120.5f, {0.0f, 0.0f, 1.0f});
        remote.orientation_smooth = {1.0f, 0.0f, 0.5f};
        Player& local = spawn(0, 120.5f, 30.0f, 110.5f, {0.0f, 0.0f, 1.0f});
        local.orientation_smooth = {1.0f, 0.0f, 0.0f};
        Player& gone = spawn(4, 120.5f, 30.0f, 115.5f, {0.0f, 0.0f, 1.0f});
        gone.orientation_smooth = {1.0f, 0.0f, 0.0f};
        gone.connected = 0;
        const PlayerVec3 remote_at = remote.position;

        players_update(c.dt, 0);
        EXPECT_NEAR(remote.orientation_smooth.x, c.keep, 1e-6);
        EXPECT_EQ(remote.orientation_smooth.y, 0.0f);
        EXPECT_NEAR(remote.orientation_smooth.z, 0.5f * c.keep + c.take, 1e-6);
        EXPECT_EQ(local.orientation_smooth.x, 1.0f) << "the camera smooths the local view";
        EXPECT_EQ(local.orientation_smooth.z, 0.0f);
        EXPECT_EQ(gone.orientation_smooth.x, 1.0f);
        EXPECT_EQ(remote.position.y, remote_at.y) << "sub-steps move nobody";
    }
    // Fixed steps move but do not smooth.
    players_reset();
    Player& remote = spawn(3, 120.5f, 30.0f, 120.5f, {0.0f, 0.0f, 1.0f});
    remote.orientation_smooth = {1.0f, 0.0f, 0.0f};
    step();
    EXPECT_EQ(remote.orientation_smooth.x, 1.0f);
    EXPECT_LT(remote.position.y, 30.0f);
}

// Only connected records move, each by his own state; the order of ids does not couple them.
TEST_F(PlayerPhysics, OnlyConnectedPlayersMove) {
    Player& a = spawn(1, 105.5f, 30.0f, 105.5f);
    Player& b = spawn(200, 115.5f, 30.0f, 105.5f);
    Player& idle = spawn(2, 125.5f, 30.0f, 105.5f);
    idle.connected = 0;
    Player& body = spawn(255, 135.5f, 30.0f, 105.5f);
    body.alive = 0;
    step();
    EXPECT_LT(a.position.y, 30.0f);
    EXPECT_EQ(a.position.y, b.position.y) << "the same fall wherever he stands";
    EXPECT_EQ(idle.position.y, 30.0f);
    EXPECT_EQ(idle.velocity.y, 0.0f);
    EXPECT_EQ(body.velocity.y, -DT) << "a body falls by its own rule";
}

// Positions no server should send: the tests of the body against the map stay defined. Outside the
// map every point is solid, so the body stands still; NaN is treated the same way.
TEST_F(PlayerPhysics, NonFinitePositionsAreHeldSafely) {
    const float nan = std::nanf(""), inf = INFINITY;
    const PlayerVec3 positions[] = {
        {nan, 30.0f, 100.0f}, {100.0f, 30.0f, nan}, {nan, nan, nan},    {inf, 30.0f, 100.0f},
        {-inf, 30.0f, 100.0f}, {1e30f, 30.0f, 100.0f}, {100.0f, 30.0f, -3e9f}, {100.0f, 30.0f, 1e20f},
    };
    for (const PlayerVec3& at : positions) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y << "," << at.z);
        Player& p = spawn(7, at.x, at.y, at.z);
        p.keys = PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT | PLAYER_KEY_JUMP;
        p.jump_request = 1;
        for (int i = 0; i < 5; i++)
            step();
        EXPECT_EQ(p.velocity.x, 0.0f);
        EXPECT_EQ(p.velocity.z, 0.0f);
        EXPECT_EQ(p.velocity.y, 0.0f);
        EXPECT_FALSE(p.airborne);
    }
    // Far above the map the body falls freely; far below it stands on solid ground.
    Player& high = spawn(7, 100.5f, 1e20f, 100.5f);
    step();
    EXPECT_TRUE(high.airborne);
    Player& deep = spawn(8, 100.5f, -1e20f, 100.5f);
    step();
    EXPECT_FALSE(deep.airborne);
    // Non-finite velocities and views.
    Player& wild = spawn(9, 120.5f, 22.0f, 120.5f, {nan, nan, nan});
    wild.velocity = {nan, inf, -inf};
    wild.keys = PLAYER_KEY_FORWARD | PLAYER_KEY_RIGHT;
    for (int i = 0; i < 5; i++)
        step();
    EXPECT_EQ(wild.velocity.x, 0.0f);
    EXPECT_EQ(wild.velocity.z, 0.0f);
    EXPECT_EQ(wild.position.x, 120.5f);
    EXPECT_EQ(wild.position.z, 120.5f);
}

} // namespace
