// The tools without a server: switching, where blocks may be built, block lines and the spade, on
// the flat map with blocks the tests place. Packets go nowhere here (no session); what the tools
// decide shows in the inventory, the timers, the damage and the effects.
#include "game/tool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/camera.h"
#include "game/inventory.h"
#include "game/weapon.h"
#include "support/effects_fixture.h"
#include "world/map.h"

namespace {

constexpr uint32_t STONE = 0x3366AA;
constexpr float HALF_PI = 1.5707964f;
constexpr float T0 = 10.0f;

class ToolWorld : public EffectsWorld {
  protected:
    void SetUp() override {
        EffectsWorld::SetUp();
        Player& p = effects_hand_ready(T0, TOOL_BLOCK);
        p.spade_time = 0.0f;
        p.spade_action = 0;
        p.spade_swinging = 0;
        weapon_reset();
        camera_set_mode(CAMERA_FIRST_PERSON);
    }

    void TearDown() override {
        tool_set_clock(nullptr);
        EffectsWorld::TearDown();
    }

    static Player& me() { return players[local_player_id]; }

    static void at(float t) { effects_test_time = t; }

    // The camera (and the local player's eyes under it) at (x, y, z), looking along yaw and polar.
    static void look_from(float x, float y, float z, float yaw, float polar) {
        camera_set_position(x, y, z);
        camera_set_angles(yaw, polar);
        Player& p = me();
        p.eye = {x, y - player_height(&p), z};
        p.position = p.eye;
    }

    // Looking at the point (tx, ty, tz) from (x, y, z).
    static void look_at(float x, float y, float z, float tx, float ty, float tz) {
        const float dx = tx - x, dy = ty - y, dz = tz - z;
        const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
        look_from(x, y, z, std::atan2(dx, dz), std::acos(dy / l));
    }

    static void inventory(int blocks, int ammo, int reserve, int grenades) {
        inventory_set_blocks(blocks);
        inventory_set_ammo(ammo, reserve);
        inventory_set_grenades(grenades);
    }
};

// ---- switching ----

struct CycleCase {
    int held;
    int blocks, ammo, grenades;
    int direction;
    int expected;
};

TEST_F(ToolWorld, TheWheelStepsThroughTheToolsSkippingEmptyOnes) {
    const CycleCase cases[] = {
        // Down (forward): spade, block, gun, grenade, past what is empty.
        {TOOL_SPADE, 50, 10, 3, -1, TOOL_BLOCK},
        {TOOL_SPADE, 0, 10, 3, -1, TOOL_GUN},
        {TOOL_SPADE, 0, 0, 3, -1, TOOL_GRENADE},
        {TOOL_SPADE, 0, 0, 0, -1, TOOL_SPADE},
        {TOOL_BLOCK, 50, 10, 3, -1, TOOL_GUN},
        {TOOL_BLOCK, 50, 0, 3, -1, TOOL_GRENADE},
        {TOOL_BLOCK, 50, 0, 0, -1, TOOL_SPADE},
        {TOOL_GUN, 50, 10, 3, -1, TOOL_GRENADE},
        {TOOL_GUN, 50, 10, 0, -1, TOOL_SPADE},
        {TOOL_GRENADE, 50, 10, 3, -1, TOOL_SPADE},
        // Up (back).
        {TOOL_SPADE, 50, 10, 3, 1, TOOL_GRENADE},
        {TOOL_SPADE, 50, 0, 0, 1, TOOL_GUN}, // an empty gun all the same: the empty switch moves on
        {TOOL_BLOCK, 0, 0, 0, 1, TOOL_SPADE},
        {TOOL_GUN, 50, 10, 3, 1, TOOL_BLOCK},
        {TOOL_GUN, 0, 10, 3, 1, TOOL_SPADE},
        {TOOL_GRENADE, 50, 10, 3, 1, TOOL_GUN},
        {TOOL_GRENADE, 0, 0, 3, 1, TOOL_BLOCK},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "held " << c.held << " blocks " << c.blocks << " ammo " << c.ammo
                                          << " grenades " << c.grenades << " direction " << c.direction);
        inventory(c.blocks, c.ammo, 0, c.grenades);
        me().held_item = static_cast<uint8_t>(c.held);
        me().item_raising = 0;
        at(T0 + 1.0f);
        tool_cycle(c.direction);
        EXPECT_EQ(me().held_item, c.expected);
        EXPECT_EQ(local_inventory.previous_tool, c.held);
        EXPECT_EQ(me().item_raising, 1);
        EXPECT_EQ(me().item_lowered_time, T0 + 1.0f);
        EXPECT_EQ(me().item_raise_time, T0 + 1.0f);
    }
}

TEST_F(ToolWorld, TheReserveCountsAsAmmunitionForTheWheel) {
    inventory(0, 0, 5, 0);
    me().held_item = TOOL_SPADE;
    tool_cycle(-1);
    EXPECT_EQ(me().held_item, TOOL_GUN);
}

TEST_F(ToolWorld, TurningTheWheelAgainWhileTheItemRisesKeepsThePreviousTool) {
    inventory(50, 10, 0, 3);
    me().held_item = TOOL_SPADE;
    tool_cycle(-1); // spade -> block, previous spade, rising
    ASSERT_EQ(me().held_item, TOOL_BLOCK);
    tool_cycle(-1); // block -> gun while still rising
    EXPECT_EQ(me().held_item, TOOL_GUN);
    EXPECT_EQ(local_inventory.previous_tool, TOOL_SPADE);
    // No offset is no turn.
    tool_cycle(0);
    EXPECT_EQ(me().held_item, TOOL_GUN);
}

struct EmptyCase {
    int held;
    int blocks, ammo, grenades;
    int expected;
    int previous; // -1: unchanged
};

TEST_F(ToolWorld, TheEmptyToolSwitchRunsItsChainInOneCall) {
    const EmptyCase cases[] = {
        {TOOL_GRENADE, 50, 10, 0, TOOL_GUN, TOOL_GRENADE},
        {TOOL_GRENADE, 50, 0, 0, TOOL_BLOCK, TOOL_GUN},
        {TOOL_GRENADE, 0, 0, 0, TOOL_SPADE, TOOL_BLOCK},
        {TOOL_GUN, 0, 0, 3, TOOL_SPADE, TOOL_BLOCK},
        {TOOL_GUN, 5, 0, 3, TOOL_BLOCK, TOOL_GUN},
        {TOOL_BLOCK, 0, 10, 3, TOOL_SPADE, TOOL_BLOCK},
        {TOOL_GUN, 0, 1, 0, TOOL_GUN, -1},
        {TOOL_GRENADE, 0, 0, 1, TOOL_GRENADE, -1},
        {TOOL_SPADE, 0, 0, 0, TOOL_SPADE, -1},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "held " << c.held << " blocks " << c.blocks << " ammo " << c.ammo
                                          << " grenades " << c.grenades);
        inventory(c.blocks, c.ammo, 0, c.grenades);
        inventory_set_previous_tool(TOOL_SPADE);
        me().held_item = static_cast<uint8_t>(c.held);
        me().item_raising = 0;
        tool_check_empty();
        EXPECT_EQ(me().held_item, c.expected);
        EXPECT_EQ(local_inventory.previous_tool, c.previous < 0 ? TOOL_SPADE : c.previous);
        // A switch raises the new item; no switch leaves the item as it was.
        EXPECT_EQ(me().item_raising, c.previous < 0 ? 0 : 1);
    }
}

TEST_F(ToolWorld, SelectingTakesAnotherToolAndLastSwapsBack) {
    me().held_item = TOOL_GUN;
    inventory_set_previous_tool(TOOL_SPADE);
    tool_select(TOOL_GUN); // already held: nothing at all
    EXPECT_EQ(local_inventory.previous_tool, TOOL_SPADE);
    EXPECT_EQ(me().item_raising, 0);

    at(T0 + 2.0f);
    tool_select(TOOL_BLOCK);
    EXPECT_EQ(me().held_item, TOOL_BLOCK);
    EXPECT_EQ(local_inventory.previous_tool, TOOL_GUN);
    EXPECT_EQ(me().item_raising, 1);
    EXPECT_EQ(me().item_lowered_time, T0 + 2.0f);

    me().item_raising = 0;
    at(T0 + 3.0f);
    tool_last();
    EXPECT_EQ(me().held_item, TOOL_GUN);
    EXPECT_EQ(local_inventory.previous_tool, TOOL_BLOCK);
    EXPECT_EQ(me().item_raising, 1);
    EXPECT_EQ(me().item_raise_time, T0 + 3.0f);
    tool_last();
    EXPECT_EQ(me().held_item, TOOL_BLOCK);
}

// ---- where a block may go ----

struct CellCase {
    int x, y, z;
    float cx, cy, cz;
    bool ok;
};

TEST_F(ToolWorld, BlocksGoWithinReachAboveTheBottomLayersAndNeverIntoTheBuildersColumn) {
    const CellCase cases[] = {
        {10, 5, 10, 10.5f, 5.5f, 10.5f, false}, // the camera's own cell
        {10, 4, 10, 10.5f, 5.5f, 10.5f, false}, // the cell below it
        {10, 3, 10, 10.5f, 5.5f, 10.5f, true},  // two below: free
        {10, 6, 10, 10.5f, 5.5f, 10.5f, true},  // above the head
        {11, 5, 10, 10.5f, 5.5f, 10.5f, true},  // beside
        {11, 1, 10, 10.5f, 3.5f, 10.5f, false}, // a bottom layer
        {11, 2, 10, 10.5f, 3.5f, 10.5f, true},
        {5, 10, 0, 0.5f, 10.0f, 0.5f, true},    // 20.5: within
        {5, 10, 2, 0.5f, 10.0f, 0.5f, true},    // 22.5
        {5, 10, 3, 0.5f, 10.0f, 0.5f, false},   // 26.5
        {5, 10, 0, 0.0f, 10.0f, 0.0f, false},   // exactly 25 is not below 25
        {6, 10, 0, 0.5f, 10.0f, 0.5f, false},   // 30.5
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cell " << c.x << "," << c.y << "," << c.z << " camera " << c.cx << ","
                                          << c.cy << "," << c.cz);
        EXPECT_EQ(tool_build_cell_ok(c.x, c.y, c.z, c.cx, c.cy, c.cz), c.ok);
    }
}

TEST_F(ToolWorld, LinesCountTheirCubesInTheServersFrame) {
    struct LineCase {
        int start[3], end[3];
        int cubes;
    };
    const LineCase cases[] = {
        {{10, 10, 10}, {10, 10, 10}, 1},
        {{10, 5, 10}, {17, 5, 10}, 8},     // along x
        {{10, 5, 10}, {10, 9, 10}, 5},     // straight up
        {{10, 5, 10}, {12, 5, 12}, 5},     // a diagonal steps one axis at a time: 2 + 2 + the start
        {{0, 5, 0}, {100, 5, 0}, 64},      // at most 64
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "to " << c.end[0] << "," << c.end[1] << "," << c.end[2]);
        EXPECT_EQ(tool_line_count(c.start, c.end), c.cubes);
    }
}

// ---- building with the primary button ----

class ToolBuilding : public ToolWorld {
  protected:
    void SetUp() override {
        ToolWorld::SetUp();
        // A floor of stone at y = 2 around column (100, 100).
        fill(96, 2, 96, 104, 2, 104, STONE);
        me().buttons = PLAYER_BUTTON_PRIMARY;
    }
};

TEST_F(ToolBuilding, HoldingThePrimaryButtonBuildsEveryHalfSecond) {
    // From 3.5 blocks above the floor, straight down: the cell on the floor, at y = 3.
    look_from(100.5f, 6.5f, 100.5f, 0.0f, 3.14f);
    inventory_set_blocks(50);
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 49);
    EXPECT_EQ(me().tool_use_time, T0);
    // The block itself comes with the server's echo.
    EXPECT_TRUE(map_isair(100, 3, 100));
    at(T0 + 0.25f);
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 49);
    at(T0 + 0.5f);
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 48);
    me().buttons = 0;
    at(T0 + 2.0f);
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 48);
}

TEST_F(ToolBuilding, NoBlockIsBuiltWithoutBlocksOrAnotherToolOrIntoTheBuildersOwnColumn) {
    look_from(100.5f, 6.5f, 100.5f, 0.0f, 3.14f);
    inventory_set_blocks(0);
    tool_update(tool_now());
    EXPECT_EQ(me().tool_use_time, 0.0f);

    inventory_set_blocks(5);
    me().held_item = TOOL_SPADE;
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 5);

    // Standing on the floor the build cell is the one under the camera's.
    me().held_item = TOOL_BLOCK;
    look_from(100.5f, 4.6f, 100.5f, 0.0f, 3.14f);
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 5);
    EXPECT_EQ(me().tool_use_time, 0.0f);

    // Out of reach: the floor six blocks down.
    look_from(100.5f, 9.5f, 100.5f, 0.0f, 3.14f);
    tool_update(tool_now());
    EXPECT_EQ(local_blocks, 5);
}

// ---- block lines with the secondary button ----

class ToolLines : public ToolWorld {
  protected:
    void SetUp() override {
        ToolWorld::SetUp();
        // A wall at x = 110 in front of the camera at (105.5, 5.5, 100.5), which looks along +x.
        fill(110, 2, 95, 110, 9, 106, STONE);
        me().buttons = PLAYER_BUTTON_SECONDARY;
    }
    // The cell in front of wall cell (110, 5, z).
    static void aim_at_wall(int z) { look_at(105.5f, 5.5f, 100.5f, 110.0f, 5.5f, z + 0.5f); }
};

TEST_F(ToolLines, AReleaseWithinReachSendsTheLineAndDeductsItsCubes) {
    inventory_set_blocks(10);
    aim_at_wall(100);
    weapon_secondary_press();
    ASSERT_EQ(tool_state.block_line_active, 1);
    EXPECT_EQ(tool_state.block_line_start[0], 109);
    EXPECT_EQ(tool_state.block_line_start[1], 5);
    EXPECT_EQ(tool_state.block_line_start[2], 100);
    aim_at_wall(103);
    at(T0 + 0.7f);
    weapon_secondary_release();
    EXPECT_EQ(tool_state.block_line_active, 0);
    EXPECT_EQ(local_blocks, 6); // (109, 5, 100) to (109, 5, 103)
    EXPECT_EQ(me().tool_use_time, T0 + 0.7f);
}

TEST_F(ToolLines, ALineLongerThanTheBlocksIsNotSentButThePauseStarts) {
    inventory_set_blocks(3);
    aim_at_wall(100);
    weapon_secondary_press();
    aim_at_wall(103);
    at(T0 + 1.0f);
    weapon_secondary_release();
    EXPECT_EQ(local_blocks, 3);
    EXPECT_EQ(me().tool_use_time, T0 + 1.0f);
    EXPECT_EQ(tool_state.block_line_active, 0);
    // Within the pause no new line starts.
    at(T0 + 1.3f);
    weapon_secondary_press();
    EXPECT_EQ(tool_state.block_line_active, 0);
    at(T0 + 1.5f);
    weapon_secondary_press();
    EXPECT_EQ(tool_state.block_line_active, 1);
}

TEST_F(ToolLines, AnyPressEndsTheLineAndOnlyTheBlockToolStartsOne) {
    inventory_set_blocks(10);
    aim_at_wall(100);
    weapon_secondary_press();
    ASSERT_EQ(tool_state.block_line_active, 1);
    me().held_item = TOOL_GUN;
    weapon_secondary_press();
    EXPECT_EQ(tool_state.block_line_active, 0);
    // A release with another tool in hand sends nothing.
    me().held_item = TOOL_BLOCK;
    weapon_secondary_press();
    me().held_item = TOOL_SPADE;
    weapon_secondary_release();
    EXPECT_EQ(local_blocks, 10);
    // Not from a spectator's free camera either.
    me().held_item = TOOL_BLOCK;
    camera_set_mode(CAMERA_SPECTATOR);
    weapon_secondary_press();
    EXPECT_EQ(tool_state.block_line_active, 0);
}

TEST_F(ToolLines, ALineNeedsBothEndsWithinReach) {
    inventory_set_blocks(10);
    // The wall cell straight ahead is 3.5 blocks away; 5 to the side it is beyond reach.
    aim_at_wall(100);
    weapon_secondary_press();
    aim_at_wall(105);
    weapon_secondary_release();
    EXPECT_EQ(local_blocks, 10);
    EXPECT_EQ(me().tool_use_time, 0.0f);
}

// ---- the spade ----

class ToolSpade : public ToolWorld {
  protected:
    void SetUp() override {
        ToolWorld::SetUp();
        start_log();
        me().held_item = TOOL_SPADE;
        // A pillar at (100, 2..5, 100); the player looks at its block at y = 4 from 2.5 blocks away.
        fill(100, 2, 100, 100, 5, 100, STONE);
        look_at(97.5f, 4.5f, 100.5f, 100.0f, 4.5f, 100.5f);
    }
    void swing(float t, uint8_t buttons) {
        at(t);
        me().buttons = buttons;
        spade_update(&me(), local_player_id, tool_now());
    }
};

TEST_F(ToolSpade, TwoHitsBreakABlockAndGiveItBackNeverAboveFifty) {
    const int before[] = {10, 49, 50};
    const int after[] = {11, 50, 50};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(before[i]);
        ASSERT_EQ(map_damage_get(100, 4, 100), 0); // an undamaged block each round
        inventory_set_blocks(before[i]);
        const float t = T0 + 20.0f * static_cast<float>(i);
        const int particles = particles_count();
        swing(t, PLAYER_BUTTON_PRIMARY);
        EXPECT_EQ(map_damage_get(100, 4, 100), 50);
        EXPECT_EQ(particles_count(), particles + 4); // debris of the first hit
        swing(t + 0.1f, PLAYER_BUTTON_PRIMARY);      // too soon for a second hit
        EXPECT_EQ(map_damage_get(100, 4, 100), 50);
        swing(t + 0.25f, PLAYER_BUTTON_PRIMARY);
        EXPECT_EQ(map_damage_get(100, 4, 100), 100);
        EXPECT_EQ(local_blocks, after[i]);
        EXPECT_EQ(particles_count(), particles + 4); // the broken block throws none itself
        swing(t + 0.3f, 0);
        EXPECT_EQ(me().spade_action, SPADE_NONE);
        // Let the damage slot expire before the next round.
        map_damage_expire(t + 15.0f);
    }
    EXPECT_EQ(logged("Spade sound hitground at 100.50,4.50,100.50").size(), 6u);
}

TEST_F(ToolSpade, TheBottomLayerCannotBeHitAndTheOneAboveItNotBroken) {
    // Straight down at the floor of the flat map (y = 0).
    look_from(90.5f, 2.5f, 90.5f, 0.0f, 3.14f);
    inventory_set_blocks(20);
    swing(T0, PLAYER_BUTTON_PRIMARY);
    EXPECT_EQ(map_damage_get(90, 0, 90), 0);
    EXPECT_EQ(logged("Spade sound woosh").size(), 1u);
    EXPECT_EQ(me().spade_action, SPADE_HIT);

    // A block at y = 1 is hit and damaged but stays: it only throws debris.
    put(80, 1, 80, STONE);
    look_from(80.5f, 3.5f, 80.5f, 0.0f, 3.14f);
    const int particles = particles_count();
    swing(T0 + 1.0f, PLAYER_BUTTON_PRIMARY);
    swing(T0 + 1.5f, PLAYER_BUTTON_PRIMARY);
    EXPECT_EQ(map_damage_get(80, 1, 80), 100);
    EXPECT_EQ(local_blocks, 20);
    EXPECT_EQ(particles_count(), particles + 8);
}

TEST_F(ToolSpade, DiggingStrikesOnlyAfterTheButtonWasHeldForASecond) {
    swing(T0, PLAYER_BUTTON_SECONDARY);
    EXPECT_EQ(me().spade_action, SPADE_DIG);
    EXPECT_EQ(me().spade_swinging, 1);
    EXPECT_EQ(me().spade_time, T0);
    EXPECT_TRUE(logged("Spade sound").empty()); // raising the spade is silent
    swing(T0 + 0.9f, PLAYER_BUTTON_SECONDARY);
    EXPECT_TRUE(logged("Spade sound").empty());
    swing(T0 + 1.05f, PLAYER_BUTTON_SECONDARY);
    EXPECT_EQ(logged("Spade sound hitground at 100.50,4.50,100.50").size(), 1u);
    EXPECT_EQ(me().spade_time, T0 + 1.05f);
    // The dig itself is the server's: no damage, no block taken here.
    EXPECT_EQ(map_damage_get(100, 4, 100), 0);
    EXPECT_FALSE(map_isair(100, 4, 100));
    // Letting go forgets the dig's time, so the next press starts over.
    swing(T0 + 1.2f, 0);
    EXPECT_EQ(me().spade_swinging, 0);
    EXPECT_EQ(me().spade_time, 0.0f);
    swing(T0 + 1.3f, PLAYER_BUTTON_SECONDARY);
    EXPECT_EQ(logged("Spade sound").size(), 1u);
}

TEST_F(ToolSpade, ASpadeIsIdleWhileDeadAfterASwitchOrWithAnotherTool) {
    me().alive = 0;
    swing(T0, PLAYER_BUTTON_PRIMARY);
    me().alive = 1;
    me().tool_use_time = T0 + 0.8f; // a switch moments ago
    swing(T0 + 1.0f, PLAYER_BUTTON_PRIMARY);
    me().tool_use_time = 0.0f;
    me().held_item = TOOL_BLOCK;
    swing(T0 + 2.0f, PLAYER_BUTTON_PRIMARY);
    EXPECT_TRUE(logged("Spade sound").empty());
    EXPECT_EQ(map_damage_get(100, 4, 100), 0);
}

TEST_F(ToolSpade, ARemotePlayersSpadeThrowsDebrisButDamagesNothing) {
    Player& other = players[7];
    player_reset(&other);
    other.connected = other.alive = 1;
    other.held_item = TOOL_SPADE;
    other.eye = {97.5f, 4.5f - player_height(&other), 100.5f};
    other.position = other.eye;
    other.orientation = {1.0f, 0.0f, 0.0f};
    inventory_set_blocks(10);
    const int particles = particles_count();
    for (float t : {T0, T0 + 0.3f, T0 + 0.6f}) {
        at(t);
        other.buttons = PLAYER_BUTTON_PRIMARY;
        spade_update(&other, 7, tool_now());
    }
    EXPECT_EQ(particles_count(), particles + 12);
    EXPECT_EQ(map_damage_get(100, 4, 100), 0);
    EXPECT_EQ(local_blocks, 10);
    EXPECT_EQ(logged("Spade sound hitground").size(), 3u);
}

} // namespace
