// Which body part a ray hits, through the camera's pointing test and the body placement, with the
// models the program loads. The expected boxes are worked out by hand from the drawing transforms and the
// models' sizes and pivots: a player with his eye at E facing +x hangs his body from A = E + (0,
// 0.85, 0) (0.8 crouched); model depth turns to +x, model width to -z.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "game/box.h"
#include "game/camera.h"
#include "game/player.h"
#include "render/kv6.h"
#include "game/body.h"
#include "support/player_scene.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "world/map.h"

namespace {

constexpr int ID = 5;
constexpr float EX = 200.5f, EY = 30.0f, EZ = 200.5f;
constexpr float TOLERANCE = 1e-3f;

class PlayerHit : public ::testing::Test {
  protected:
    TempWorkDir dir;

    static void SetUpTestSuite() { map_init(); }

    void SetUp() override {
        config_settings_reset();
        player_scene::begin(CAMERA_OVERVIEW);
    }
    void TearDown() override { player_scene::end(); }

    static HitResult shoot(float ox, float oy, float oz, float dx, float dy, float dz, float range = 128.0f) {
        HitResult r;
        camera_hit(&r, -1, ox, oy, oz, dx, dy, dz, range);
        return r;
    }
    // Along +z from z = 190, at (x, y).
    static HitResult shoot_z(float x, float y) { return shoot(x, y, 190.0f, 0.0f, 0.0f, 1.0f); }
};

struct RayCase {
    const char* what;
    float x, y;     // where a ray along +z from z = 190 passes
    int part;       // PLAYER_PART_NONE for a miss
    float distance; // to the part that counts
};

void expect_cases(const std::function<HitResult(float, float)>& shoot, const RayCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const RayCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const HitResult r = shoot(c.x, c.y);
        if (c.part == PLAYER_PART_NONE) {
            EXPECT_EQ(r.type, HIT_NONE);
            continue;
        }
        ASSERT_EQ(r.type, HIT_PLAYER);
        EXPECT_EQ(r.player, ID);
        EXPECT_EQ(r.part, c.part);
        EXPECT_NEAR(r.distance, c.distance, TOLERANCE);
        EXPECT_FLOAT_EQ(r.x, players[ID].position.x);
        EXPECT_FLOAT_EQ(r.y, players[ID].position.y);
        EXPECT_FLOAT_EQ(r.z, players[ID].position.z);
    }
}

} // namespace

// Standing, A = (200.5, 30.85, 200.5): head x, z 200.2..200.8, y 30.85..31.45; torso x 200.3..200.7,
// y 29.95..30.85, z 200.09..200.89; legs y 28.75..29.95, x 200.35..200.75, z 200.10..200.40 (first)
// and 200.60..200.90 (second); arms y 30.30..30.90, x 200.35..201.85, z 199.8..201.2.
TEST_F(PlayerHit, EachPartOfAStandingBody) {
    player_scene::join(ID, 0, EX, EY, EZ);
    const RayCase cases[] = {
        {"head", 200.5f, 31.2f, PLAYER_PART_HEAD, 10.2f},
        {"torso alone", 200.5f, 30.1f, PLAYER_PART_TORSO, 10.09f},
        {"torso before the arms behind it", 200.5f, 30.5f, PLAYER_PART_TORSO, 10.09f},
        {"both legs: the second one's distance", 200.5f, 29.0f, PLAYER_PART_LEGS, 10.6f},
        {"the arms held out in front", 201.5f, 30.6f, PLAYER_PART_ARMS, 9.8f},
        {"over the head", 200.5f, 31.6f, PLAYER_PART_NONE, 0},
        {"past the hands", 202.0f, 30.6f, PLAYER_PART_NONE, 0},
        {"under the feet", 200.5f, 28.6f, PLAYER_PART_NONE, 0},
    };
    expect_cases(shoot_z, cases, std::size(cases));
}

// Crouched at the same eye, A = (200.5, 30.8, 200.5): head y 30.8..31.4; crouched torso x
// 199.9..200.8, y 30.0..30.8; kneeling legs 0.48 down and 0.6 back: x 199.75..200.65, y
// 29.62..30.32; arms 0.1 higher.
TEST_F(PlayerHit, CrouchedBoxesAreLower) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ);
    p.keys |= PLAYER_KEY_CROUCH;
    const RayCase cases[] = {
        {"the standing head's top is above the crouched one", 200.5f, 31.42f, PLAYER_PART_NONE, 0},
        {"head", 200.5f, 31.2f, PLAYER_PART_HEAD, 10.2f},
        {"the torso leans back", 200.0f, 30.1f, PLAYER_PART_TORSO, 10.09f},
        {"kneeling legs behind the body", 199.8f, 29.8f, PLAYER_PART_LEGS, 10.6f},
        {"where standing legs would be", 200.5f, 29.0f, PLAYER_PART_NONE, 0},
    };
    expect_cases(shoot_z, cases, std::size(cases));

    // The way the game crouches, the eye 0.9 lower: the head where the torso was.
    p.keys = 0;
    EXPECT_EQ(shoot_z(200.5f, 30.2f).part, PLAYER_PART_TORSO);
    player_scene::crouch(p);
    EXPECT_EQ(shoot_z(200.5f, 31.2f).type, HIT_NONE);
    HitResult r = shoot_z(200.5f, 30.2f);
    ASSERT_EQ(r.type, HIT_PLAYER);
    EXPECT_EQ(r.part, PLAYER_PART_HEAD);
}

// Looking straight up (smoothed): the head's height runs along -x (199.9..200.5), its depth along
// y (30.55..31.15); the arms point up (x 200.25..200.85, y 30.5..32.0). Torso and legs keep facing
// the way they faced.
TEST_F(PlayerHit, HeadBoxFollowsTheSmoothedView) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ);
    EXPECT_EQ(shoot_z(199.95f, 30.9f).type, HIT_NONE);
    EXPECT_EQ(shoot_z(200.5f, 31.3f).part, PLAYER_PART_HEAD);
    p.orientation_smooth = {0.0f, 2.5f, 0.0f}; // not unit length: only its direction counts
    const RayCase cases[] = {
        {"the head tipped back", 199.95f, 30.9f, PLAYER_PART_HEAD, 10.2f},
        {"the arms raised where the head was", 200.5f, 31.3f, PLAYER_PART_ARMS, 9.8f},
        {"torso as before", 200.5f, 30.1f, PLAYER_PART_TORSO, 10.09f},
    };
    expect_cases(shoot_z, cases, std::size(cases));
}

// Facing +z the first leg hangs at x 200.75, the second at 200.25, each 0.15 across. At the start of
// a stride (phase 1) a sideways speed vx swings them by -180 vx degrees about z; walking forward at
// vz by 180 vz degrees about x. The old formula divided by the facing's x, which is 0 here.
TEST_F(PlayerHit, LegsSwingWithTheMovement) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0, 0, 1});
    p.stride_phase = 0;
    auto along_z = [](float x, float y) { return shoot(x, y, 190.0f, 0, 0, 1); };
    auto along_x = [](float z, float y) { return shoot(190.0f, y, z, 1, 0, 0); };

    // Still: straight legs.
    EXPECT_EQ(along_z(200.75f, 29.2f).part, PLAYER_PART_LEGS);
    EXPECT_EQ(along_z(201.3f, 29.2f).type, HIT_NONE);

    // Sideways at 1/6 a block per 1/32 s: 30 degrees, the first foot out to x 201.48.
    p.velocity = {-1.0f / 6.0f, 0.0f, 0.0f};
    HitResult r = along_z(201.3f, 29.2f);
    ASSERT_EQ(r.type, HIT_PLAYER) << "the swung leg";
    EXPECT_EQ(r.part, PLAYER_PART_LEGS);
    EXPECT_NEAR(r.distance, 10.35f, TOLERANCE);
    EXPECT_EQ(along_z(201.55f, 29.2f).type, HIT_NONE);
    // The second leg swings the other way, out to x 199.52.
    EXPECT_EQ(along_z(199.7f, 29.2f).part, PLAYER_PART_LEGS);

    // Half a stride later the phase is 0: straight again.
    player_scene::held_time = 100.25;
    EXPECT_EQ(along_z(201.3f, 29.2f).type, HIT_NONE);
    // Long after the last stride change (no movement key) the legs stay at the stride's end,
    // phase -1, rather than swinging round: the second leg's foot out to x 200.98.
    player_scene::held_time = 105.0;
    EXPECT_EQ(along_z(200.95f, 29.2f).part, PLAYER_PART_LEGS);
    EXPECT_EQ(along_z(201.3f, 29.2f).type, HIT_NONE);
    player_scene::held_time = 100.0;

    // Forward at 1/12: 15 degrees about x; the first foot back to z 200.045, the second forward.
    p.velocity = {0.0f, 0.0f, 1.0f / 12.0f};
    r = along_x(200.1f, 29.0f);
    ASSERT_EQ(r.type, HIT_PLAYER);
    EXPECT_EQ(r.part, PLAYER_PART_LEGS);
    EXPECT_NEAR(r.distance, 10.6f, TOLERANCE);
    p.velocity = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(along_x(200.1f, 29.0f).type, HIT_NONE);

    // Looking straight up leaves no horizontal facing: no swing, and no NaN that would lose the legs.
    p.orientation = {0.0f, 1.0f, 0.0f};
    p.velocity = {-1.0f / 6.0f, 0.0f, 0.2f};
    EXPECT_EQ(along_z(200.75f, 29.2f).part, PLAYER_PART_LEGS);
    EXPECT_EQ(along_z(201.3f, 29.2f).type, HIT_NONE);
}

TEST_F(PlayerHit, OnlyLivingTeamPlayersInRangeAndInTheCone) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ);
    ASSERT_EQ(shoot_z(200.5f, 31.2f).part, PLAYER_PART_HEAD);

    // Just beyond the range horizontally (10.5 away).
    EXPECT_EQ(shoot(200.5f, 31.2f, 190.0f, 0, 0, 1, 10.4f).type, HIT_NONE);
    EXPECT_EQ(shoot(200.5f, 31.2f, 190.0f, 0, 0, 1, 10.6f).type, HIT_PLAYER);

    // Close beside the head the player lies 61 degrees off the ray: outside the 45-degree cone, so he
    // is not tested although the ray enters his head 0.35 ahead.
    const Ray beside = {200.5f, 31.2f, 199.85f, 0, 0, 1};
    float d = 0;
    EXPECT_EQ(body_ray_part(p, camera_body_view(p, ID), beside, &d), PLAYER_PART_HEAD);
    EXPECT_NEAR(d, 0.35f, TOLERANCE);
    EXPECT_EQ(shoot(200.5f, 31.2f, 199.85f, 0, 0, 1).type, HIT_NONE);

    // Excluded, dead, gone, or a spectator: nobody to hit.
    HitResult r;
    camera_hit(&r, ID, 200.5f, 31.2f, 190.0f, 0, 0, 1, 128.0f);
    EXPECT_EQ(r.type, HIT_NONE);
    p.alive = 0;
    EXPECT_EQ(shoot_z(200.5f, 31.2f).type, HIT_NONE);
    p.alive = 1;
    p.team = TEAM_SPECTATOR;
    EXPECT_EQ(shoot_z(200.5f, 31.2f).type, HIT_NONE);
    p.team = 1;
    p.connected = 0;
    EXPECT_EQ(shoot_z(200.5f, 31.2f).type, HIT_NONE);

    // Before the models load (or when they do not) the body has no boxes: players are never hit.
    p.connected = 1;
    for (int m = 0; m < BODY_MODEL_COUNT; m++)
        body_set_shape(m, BodyShape{});
    EXPECT_EQ(shoot_z(200.5f, 31.2f).type, HIT_NONE);
}

// Spread leaves a shot's direction 1 +- 0.04 long. Aimed dead at the player, the cosine of the
// angle is then 1.04; unclamped its arc cosine is NaN and the shot misses.
TEST_F(PlayerHit, DeadCentreShotWithALongDirectionHits) {
    player_scene::join(ID, 0, EX, EY, EZ);
    for (float length : {0.96f, 1.0f, 1.04f}) {
        SCOPED_TRACE(length);
        const HitResult r = shoot(EX, EY, 190.0f, 0, 0, length);
        ASSERT_EQ(r.type, HIT_PLAYER);
        EXPECT_EQ(r.part, PLAYER_PART_TORSO);
        EXPECT_NEAR(r.distance, 10.09f, TOLERANCE);
    }
}

TEST_F(PlayerHit, NearerOfBlockAndPlayer) {
    player_scene::join(ID, 0, EX, EY, EZ);
    map_set(200, 31, 195, 0x808080);
    HitResult r = shoot_z(200.5f, 31.2f);
    EXPECT_EQ(r.type, HIT_BLOCK);
    EXPECT_NEAR(r.distance, 5.0f, TOLERANCE);
    map_set(200, 31, 195, MAP_COLOR_AIR);
    map_set(200, 31, 205, 0x808080);
    r = shoot_z(200.5f, 31.2f);
    EXPECT_EQ(r.type, HIT_PLAYER);
    EXPECT_EQ(r.part, PLAYER_PART_HEAD);
    map_set(200, 31, 205, MAP_COLOR_AIR);

    // Of two players in line the nearer one.
    player_scene::join(7, 1, EX, EY, EZ - 3.0f);
    r = shoot_z(200.5f, 31.2f);
    ASSERT_EQ(r.type, HIT_PLAYER);
    EXPECT_EQ(r.player, 7);
    EXPECT_NEAR(r.distance, 7.2f, TOLERANCE);
}

TEST_F(PlayerHit, PartOrderOfAHitRecord) {
    struct Case {
        uint8_t parts;
        int code;
        int distance_of; // bit index whose distance counts
    };
    const Case cases[] = {
        {0, PLAYER_PART_NONE, -1},
        {PLAYER_PART_BIT_ARMS, PLAYER_PART_ARMS, 4},
        {PLAYER_PART_BIT_ARMS | PLAYER_PART_BIT_LEG_1, PLAYER_PART_LEGS, 2},
        {PLAYER_PART_BIT_LEG_1 | PLAYER_PART_BIT_LEG_2, PLAYER_PART_LEGS, 3},
        {PLAYER_PART_BIT_TORSO | PLAYER_PART_BIT_LEG_2 | PLAYER_PART_BIT_ARMS, PLAYER_PART_TORSO, 1},
        {0x1F, PLAYER_PART_HEAD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.parts));
        PlayerBodyHit hit = {c.parts, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}};
        float d = -7.0f;
        EXPECT_EQ(body_hit_part(&hit, &d), c.code);
        EXPECT_FLOAT_EQ(d, c.distance_of < 0 ? -7.0f : hit.distance[c.distance_of]);
    }
}

// ---- the first-person animation ----

namespace {

BodyGun test_gun = {};

} // namespace

class PlayerAnimation : public PlayerHit {
  protected:
    void SetUp() override {
        PlayerHit::SetUp();
        camera_set_mode(CAMERA_FIRST_PERSON);
    }
    // The view model's offset as the camera sees the player, the local gun being the test's.
    static void view_offset(const Player& p, int id, float out[3]) {
        body_view_offset(p, camera_body_view(p, id, test_gun), out);
    }
};

TEST_F(PlayerAnimation, ViewOffsetOfEachItem) {
    Player& me = player_scene::join(0, 0, EX, EY, EZ);
    struct Case {
        const char* what;
        std::function<void(Player&)> set;
        float x, y, z;
    };
    const Case cases[] = {
        {"gun 0.05 s after a shot: 0.9 of the kick",
         [](Player&) { test_gun = {99.95f, 0.5f, 0.3f, 5}; }, 0, 0, -0.27f},
        {"gun after its fire delay", [](Player&) { test_gun = {99.4f, 0.5f, 0.3f, 5}; }, 0, 0, 0},
        {"gun with an empty magazine", [](Player&) { test_gun = {99.95f, 0.5f, 0.3f, 0}; }, 0, 0, 0},
        {"gun just after a tool use",
         [](Player& p) {
             test_gun = {99.95f, 0.5f, 0.3f, 5};
             p.tool_use_time = 99.8f;
         },
         0, 0, 0},
        {"spade digging, 0.55 s in", [](Player& p) {
             p.held_item = TOOL_SPADE;
             p.spade_action = 2;
             p.spade_time = 99.45f;
         }, 0, 0, 0.4f},
        {"spade digging, 0.85 s in: coming back", [](Player& p) {
             p.held_item = TOOL_SPADE;
             p.spade_action = 2;
             p.spade_time = 99.15f;
         }, 0, 0, 0.4f},
        {"spade digging, 0.3 s in: not yet", [](Player& p) {
             p.held_item = TOOL_SPADE;
             p.spade_action = 2;
             p.spade_time = 99.7f;
         }, 0, 0, 0},
        {"spade hitting", [](Player& p) {
             p.held_item = TOOL_SPADE;
             p.spade_action = 1;
             p.spade_time = 99.45f;
         }, 0, 0, 0},
        {"grenade with the pin out for 1 s", [](Player& p) {
             p.held_item = TOOL_GRENADE;
             p.buttons = PLAYER_BUTTON_PRIMARY;
             p.primary_time = 99.0f;
         }, -1.3f, 1.3f, 0},
        {"grenade in the hand", [](Player& p) { p.held_item = TOOL_GRENADE; }, 0, 0, 0},
        {"block", [](Player& p) { p.held_item = TOOL_BLOCK; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player_scene::join(0, 0, EX, EY, EZ);
        c.set(me);
        float o[3] = {9, 9, 9};
        view_offset(me, 0, o);
        EXPECT_NEAR(o[0], c.x, 1e-3f);
        EXPECT_NEAR(o[1], c.y, 1e-3f);
        EXPECT_NEAR(o[2], c.z, 1e-3f);
    }
    // Only the local player in first person moves his item.
    test_gun = {99.95f, 0.5f, 0.3f, 5};
    player_scene::join(0, 0, EX, EY, EZ);
    camera_set_mode(CAMERA_SPECTATOR);
    float o[3];
    view_offset(me, 0, o);
    EXPECT_EQ(o[2], 0.0f);
    camera_set_mode(CAMERA_FIRST_PERSON);
    Player& other = player_scene::join(3, 0, EX, EY, EZ);
    view_offset(other, 3, o);
    EXPECT_EQ(o[2], 0.0f);
    // Without a gun to read the view does not kick.
    body_view_offset(me, camera_body_view(me, 0), o);
    EXPECT_EQ(o[2], 0.0f);
}

TEST_F(PlayerAnimation, SpadeSwingAngles) {
    struct Case {
        const char* what;
        int id; // 0 is the local player, in first person
        uint8_t action, buttons;
        float since; // seconds since spade_time
        float ax, ay;
    };
    const Case cases[] = {
        {"own hit, 0.1 s", 0, 1, 1, 0.1f, 45.0f, 0},
        {"own hit over after 0.2 s", 0, 1, 1, 0.25f, 0, 0},
        {"own dig going in", 0, 2, 2, 0.2f, 30.0f, -11.25f},
        {"own dig held", 0, 2, 2, 0.5f, 60.0f, -22.5f},
        {"own dig coming out", 0, 2, 2, 0.85f, 30.0f, -14.0625f},
        {"own dig over after 1 s", 0, 2, 2, 1.1f, 0, 0},
        {"other's hit", 3, 1, 1, 0.1f, 30.0f, 0},
        {"other's hit over", 3, 1, 1, 0.3f, 0, 0},
        {"other's dig", 3, 2, 2, 0.9f, 54.0f, 0},
        {"other's dig, both buttons: the hit's pace", 3, 2, 3, 0.2f, 60.0f, 0},
        {"other without a button", 3, 2, 0, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player& p = player_scene::join(c.id, 0, EX, EY, EZ);
        p.held_item = TOOL_SPADE;
        p.spade_action = c.action;
        p.buttons = c.buttons;
        p.spade_time = static_cast<float>(player_scene::held_time - c.since);
        float a[2] = {9, 9};
        body_spade_angles(p, camera_body_view(p, c.id), a);
        EXPECT_NEAR(a[0], c.ax, 0.01f);
        EXPECT_NEAR(a[1], c.ay, 0.01f);
    }
}
