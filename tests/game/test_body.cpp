// The body placement on its own, with the models the program loads: where the gun ejects its cases,
// worked out by hand from the placing transforms; the raise of a fresh item lasting until it can
// act; and that placing and hit testing leave the record as they found it.
#include <gtest/gtest.h>

#include <cstring>

#include "game/body.h"
#include "game/box.h"
#include "game/camera.h"
#include "game/player.h"
#include "support/player_scene.h"
#include "support/test_file_workdir.h"

namespace {

constexpr int ID = 5;
constexpr float EX = 200.5f, EY = 30.0f, EZ = 200.5f;

class BodyPlacing : public ::testing::Test {
  protected:
    TempWorkDir dir;

    void SetUp() override {
        player_scene::begin(CAMERA_FIRST_PERSON);
    }
    void TearDown() override { player_scene::end(); }

    static const BodyPart* part_of(const BodyPlacement& placed, int model) {
        for (int i = 0; i < placed.count; i++)
            if (placed.parts[i].model == model)
                return &placed.parts[i];
        return nullptr;
    }
    // Where a part's model-space point lies in the world.
    static PlayerVec3 world_of(const BodyPart& part, float x, float y, float z) {
        float v[4] = {x, y, z, 1.0f};
        const float* m = part.matrix;
        return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12], m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
    }
};

} // namespace

// The cases leave 0.24 to the right of the arms' line and 0.7 ahead of the arms (0.2 below the
// body's anchor), thrown to the right: for a body facing -z, right is +x.
TEST_F(BodyPlacing, TheCasesLeaveFromTheGunAsPlaced) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
    BodyPlacement placed;
    body_place(p, camera_body_view(p, ID), &placed);
    ASSERT_TRUE(placed.has_casing);
    EXPECT_NEAR(placed.casing_origin.x, EX + 0.24f, 1e-4f);
    EXPECT_NEAR(placed.casing_origin.y, EY + 0.85f - 0.2f, 1e-4f);
    EXPECT_NEAR(placed.casing_origin.z, EZ - 0.7f, 1e-4f);
    EXPECT_NEAR(placed.casing_direction.x, 1.0f, 1e-4f);
    EXPECT_NEAR(placed.casing_direction.y, 0.0f, 1e-4f);
    EXPECT_NEAR(placed.casing_direction.z, 0.0f, 1e-4f);
    // With another item in hand there is no case to leave.
    p.held_item = TOOL_SPADE;
    body_place(p, camera_body_view(p, ID), &placed);
    EXPECT_FALSE(placed.has_casing);
}

// Placing and hit testing read the record and nothing else.
TEST_F(BodyPlacing, PlacingAndHitTestingChangeNothing) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
    p.velocity = {0.1f, 0.0f, 0.05f};
    p.held_item = TOOL_SPADE;
    p.spade_action = SPADE_HIT;
    p.spade_time = 99.9f;
    Player before;
    std::memcpy(&before, &p, sizeof before);
    BodyPlacement placed;
    body_place(p, camera_body_view(p, ID), &placed);
    PlayerBodyHit hit = {};
    const Ray ray = {EX, 31.2f, 190.0f, 0, 0, 1};
    body_hit(p, camera_body_view(p, ID), ray, &hit);
    EXPECT_EQ(hit.parts, PLAYER_PART_BIT_HEAD);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof before), 0);
}

// After a switch the item comes up until it can act: the gun half a second after the switch, the
// block only once its pause after the switch window is over (0.8 s).
TEST_F(BodyPlacing, AFreshItemRisesUntilItCanAct) {
    Player& me = player_scene::join(0, 0, EX, EY, EZ, {1, 0, 0});
    struct Case {
        int tool;
        float since; // seconds since the switch
        bool rising;
    } cases[] = {
        {TOOL_GUN, 0.4f, true},   {TOOL_GUN, 0.55f, false},   {TOOL_BLOCK, 0.4f, true},
        {TOOL_BLOCK, 0.7f, true}, {TOOL_BLOCK, 0.85f, false}, {TOOL_SPADE, 0.75f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tool " << c.tool << " at " << c.since << " s");
        me.held_item = static_cast<uint8_t>(c.tool);
        const float switched = static_cast<float>(player_scene::held_time) - c.since;
        me.item_lowered_time = me.item_raise_time = switched;
        // The switch window stamps the tool's use until it is over.
        me.tool_use_time = switched + PLAYER_SWITCH_WINDOW;
        BodyPlacement placed;
        body_place(me, camera_body_view(me, 0), &placed);
        const int item = c.tool == TOOL_GUN ? BODY_SEMI : c.tool == TOOL_BLOCK ? BODY_BLOCK : BODY_SPADE;
        const BodyPart* part = part_of(placed, item);
        ASSERT_NE(part, nullptr);
        // The item's depth points along the view once it is up: its far end level with its pivot.
        const PlayerVec3 pivot = world_of(*part, 0, 0, 0), ahead = world_of(*part, 0, 0, 1);
        const float drop = pivot.y - ahead.y;
        if (c.rising)
            EXPECT_GT(drop, 0.01f) << "tilted down, coming up";
        else
            EXPECT_NEAR(drop, 0.0f, 1e-3f) << "up";
    }
}
