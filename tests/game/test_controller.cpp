// The local player's controller without a server: what a fixed step takes from the keys and
// buttons held, and from the presses since the last step (a press released before the step acts for
// that one step); the crouch, the jump request, the chat line; the switch window and the raise; the
// gun and the block tool acting in the step's game time; the orientation following the view.
#include "game/controller.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "support/effects_fixture.h"
#include "support/test_file_workdir.h"
#include "world/map.h"

namespace {

constexpr uint32_t GREY = 0x808080;
constexpr float HALF_PI = 1.5707964f;
constexpr float STEP = 1.0f / 60.0f;
constexpr int LEFT = 0, RIGHT = 2;

class Controller : public EffectsWorld {
  protected:
    TempWorkDir dir; // the settings file read is the defaults' own
    std::vector<std::array<int, 3>> placed;
    float now = 20.0f;

    void SetUp() override {
        EffectsWorld::SetUp();
        config_settings_reset();
        config_key_clear_states();
        controller_reset();
        players_reset();
        effects_hand_ready(now, TOOL_GUN);
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_angles(HALF_PI, HALF_PI);
        Player& p = me();
        p.position = p.eye = {100.5f, 2.0f, 100.5f};
        p.orientation = p.orientation_smooth = {1, 0, 0};
        inventory_refill();
        inventory_set_last_shot(0.0f);
    }
    void TearDown() override {
        for (auto& c : placed)
            map_set(c[0], c[1], c[2], MAP_COLOR_AIR);
        config_key_clear_states();
        controller_reset();
        EffectsWorld::TearDown();
    }
    void put(int x, int y, int z) {
        map_set(x, y, z, GREY);
        placed.push_back({x, y, z});
    }
    static Player& me() { return players[local_player_id]; }
    // One fixed step at the game time now, as the main loop runs it (without the physics), then
    // the camera.
    void step() {
        now += STEP;
        effects_test_time = now;
        controller_step(now);
        controller_use_items(now);
        camera_update(STEP);
    }
    // A key pressed and released between two steps, as a quick tap gives it.
    static void tap(int action) {
        config_key_event(action, ACTION_PRESS);
        controller_key(action, ACTION_PRESS);
        config_key_event(action, ACTION_RELEASE);
        controller_key(action, ACTION_RELEASE);
    }
    void click(int button) {
        controller_button(button, ACTION_PRESS, now);
        controller_button(button, ACTION_RELEASE, now);
    }
    static void hold(int action) {
        config_key_event(action, ACTION_PRESS);
        controller_key(action, ACTION_PRESS);
    }
};

} // namespace

TEST_F(Controller, FirstPersonStepSamplesInputIntoTheLocalPlayer) {
    me().alive = 0;
    hold(ACTION_MOVE_FORWARD);
    hold(ACTION_MOVE_LEFT);
    hold(ACTION_JUMP);
    controller_button(LEFT, ACTION_PRESS, now);
    step();
    EXPECT_EQ(me().alive, 1);
    EXPECT_EQ(me().keys, PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT | PLAYER_KEY_JUMP);
    EXPECT_EQ(me().jump_request, 1);
    EXPECT_EQ(me().buttons & PLAYER_BUTTON_PRIMARY, PLAYER_BUTTON_PRIMARY);
    EXPECT_FLOAT_EQ(camera.y, 2.0f + 1.1f);
    // Crouching on the ground drops the body by 0.9 and the eye height to 1.05.
    hold(ACTION_CROUCH);
    step();
    EXPECT_TRUE(me().keys & PLAYER_KEY_CROUCH);
    EXPECT_FLOAT_EQ(me().position.y, 1.1f);
    EXPECT_FLOAT_EQ(camera.y, 1.1f + 1.05f);
    // Released under a low ceiling: stays crouched; with room: stands up again.
    put(100, 3, 100);
    config_key_event(ACTION_CROUCH, ACTION_RELEASE);
    step();
    EXPECT_TRUE(me().keys & PLAYER_KEY_CROUCH);
    map_set(100, 3, 100, MAP_COLOR_AIR);
    step();
    EXPECT_FALSE(me().keys & PLAYER_KEY_CROUCH);
    EXPECT_FLOAT_EQ(me().position.y, 2.0f);
    // Chat open: nothing reaches the player.
    controller_set_chat_open(1);
    step();
    EXPECT_EQ(me().keys, 0);
    EXPECT_EQ(me().buttons, 0);
    // The smoothed orientation turns toward the view direction.
    controller_set_chat_open(0);
    camera_set_angles(0, 1.57075f); // +z
    for (int i = 0; i < 60; i++)
        controller_update(STEP);
    EXPECT_NEAR(me().orientation.z, 1.0f, 1e-3);
}

// A press and its release before the next step count for that one step, whatever else the frame
// did: the key's bit is in the step's input, and gone from the next one's.
TEST_F(Controller, APressReleasedBeforeTheStepActsForThatStep) {
    struct Case {
        int action;
        uint8_t bit;
    } cases[] = {{ACTION_JUMP, PLAYER_KEY_JUMP},
                 {ACTION_MOVE_FORWARD, PLAYER_KEY_FORWARD},
                 {ACTION_SPRINT, PLAYER_KEY_SPRINT},
                 {ACTION_SNEAK, PLAYER_KEY_SNEAK},
                 {ACTION_CROUCH, PLAYER_KEY_CROUCH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        step();
        ASSERT_EQ(me().keys, 0);
        tap(c.action);
        EXPECT_EQ(key_state[c.action], 0) << "released before the step";
        step();
        EXPECT_EQ(me().keys, c.bit) << "the step used the press";
        me().jump_request = 0;
        step();
        EXPECT_EQ(me().keys, 0) << "and only that step";
        EXPECT_EQ(me().jump_request, 0);
    }
    // A quick jump on the ground is a jump of the physics.
    tap(ACTION_JUMP);
    step();
    EXPECT_EQ(me().jump_request, 1);
    // In the air it is none.
    me().jump_request = 0;
    me().airborne = 1;
    tap(ACTION_JUMP);
    step();
    EXPECT_EQ(me().jump_request, 0);
    // Presses made in another view are used up there, not kept for first person.
    camera_set_mode(CAMERA_SPECTATOR);
    tap(ACTION_MOVE_FORWARD);
    click(LEFT);
    step();
    camera_set_mode(CAMERA_FIRST_PERSON);
    step();
    EXPECT_EQ(me().keys & PLAYER_KEY_FORWARD, 0);
    EXPECT_EQ(me().buttons & PLAYER_BUTTON_PRIMARY, 0);
}

// A click between two steps fires exactly one shot, builds exactly one block.
TEST_F(Controller, AClickActsOnceInItsStep) {
    click(LEFT);
    EXPECT_EQ(controller_state.held[LEFT], 0);
    step();
    EXPECT_EQ(local_ammo, 9) << "one shot";
    for (int i = 0; i < 120; i++)
        step();
    EXPECT_EQ(local_ammo, 9) << "and no more";
    // The block tool, long since up, pointed at a block two and a half ahead: its near face is built on.
    put(103, 2, 100);
    me().held_item = TOOL_BLOCK;
    camera_set_angles(HALF_PI, 1.75f); // a little down, at the block
    step();
    ASSERT_EQ(me().held_item, TOOL_BLOCK);
    click(LEFT);
    step();
    EXPECT_EQ(local_blocks, 49) << "one block";
    for (int i = 0; i < 120; i++)
        step();
    EXPECT_EQ(local_blocks, 49);
}

// Held down, the trigger fires at the weapon's rate in game time: the SMG ten shots a second.
TEST_F(Controller, AHeldTriggerFiresAtTheWeaponsRate) {
    me().weapon = WEAPON_SMG;
    weapon_reset();
    controller_button(LEFT, ACTION_PRESS, now);
    for (int i = 0; i < 120; i++)
        step();
    EXPECT_EQ(local_ammo, 30 - 20);
}

// The switch window (0.3 s) keeps a fresh item from acting and aiming and holds a grenade's fuse;
// the raise ends half a second after it began, the aim cannot be taken meanwhile.
TEST_F(Controller, TheSwitchWindowAndTheRaise) {
    me().buttons = PLAYER_BUTTON_SECONDARY;
    controller_button(LEFT, ACTION_PRESS, now);
    tool_select(TOOL_SPADE);
    const float switched = me().item_lowered_time;
    ASSERT_EQ(me().item_raising, 1);
    step();
    EXPECT_EQ(me().buttons & PLAYER_BUTTON_SECONDARY, 0) << "no aim";
    EXPECT_FLOAT_EQ(me().tool_use_time, now);
    EXPECT_FLOAT_EQ(me().primary_time, now) << "the primary button is held";
    while (now - switched < 0.45f)
        step();
    EXPECT_EQ(me().item_raising, 1);
    EXPECT_LT(me().tool_use_time, switched + PLAYER_SWITCH_WINDOW + STEP) << "stamped only in the window";
    while (now - switched < 0.55f)
        step();
    EXPECT_EQ(me().item_raising, 0);
}

TEST_F(Controller, ButtonsStampTheirPressesAndToggleBindingsAreTheirState) {
    controller_button(LEFT, ACTION_PRESS, 31.0f);
    EXPECT_FLOAT_EQ(me().primary_time, 31.0f);
    controller_button(RIGHT, ACTION_PRESS, 32.0f);
    EXPECT_FLOAT_EQ(me().secondary_time, 32.0f);
    EXPECT_FLOAT_EQ(me().primary_time, 31.0f);
    controller_button(RIGHT, ACTION_RELEASE, 33.0f);
    EXPECT_FLOAT_EQ(me().secondary_time, 32.0f) << "releases stamp nothing";
    // Buttons beyond the three, and actions that are none, are no input.
    controller_button(7, ACTION_PRESS, 34.0f);
    controller_key(ACTION_COUNT, ACTION_PRESS);
    controller_key(-1, ACTION_PRESS);
    EXPECT_EQ(controller_state.pressed_actions, 0u);
    // A toggled binding is what its state says: pressing it off is no press of the step.
    config_reload();
    ASSERT_NE(config_key_find(ACTION_VIEW_MAP), nullptr);
    ASSERT_TRUE(config_key_find(ACTION_VIEW_MAP)->toggle);
    controller_key(ACTION_VIEW_MAP, ACTION_PRESS);
    EXPECT_EQ(controller_state.pressed_actions, 0u);
    controller_key(ACTION_JUMP, ACTION_REPEAT);
    EXPECT_EQ(controller_state.pressed_actions, 0u);
    controller_key(ACTION_JUMP, ACTION_PRESS);
    EXPECT_NE(controller_state.pressed_actions, 0u);
}

// Just after a switch the step holds the timers: the tool's last use and the pin's time follow the
// clock, and aiming is dropped; long after it nothing is touched.
TEST_F(Controller, ToolSwitchWindowHoldsTheLocalPlayersTimers) {
    Player& p = me();
    p.item_lowered_time = now;
    p.tool_use_time = now - 5.0f;
    p.primary_time = now - 5.0f;
    p.buttons = PLAYER_BUTTON_SECONDARY; // aiming, by the toggle
    controller_button(LEFT, ACTION_PRESS, now - 5.0f);
    step();
    EXPECT_GE(p.tool_use_time, now - STEP);
    EXPECT_GE(p.primary_time, now - STEP);
    EXPECT_EQ(p.buttons, PLAYER_BUTTON_PRIMARY);

    controller_button(LEFT, ACTION_RELEASE, now);
    p.item_lowered_time = now - 1.0f;
    p.item_raising = 0; // long over
    p.tool_use_time = now - 5.0f;
    p.buttons = PLAYER_BUTTON_SECONDARY;
    const float used = p.tool_use_time;
    step();
    EXPECT_FLOAT_EQ(p.tool_use_time, used);
    EXPECT_EQ(p.buttons, PLAYER_BUTTON_SECONDARY);
}

// The raise ends half a second after it began, in every view.
TEST_F(Controller, RaisingEndsHalfASecondAfterItStarted) {
    for (int mode : {CAMERA_FIRST_PERSON, CAMERA_SPECTATOR}) {
        SCOPED_TRACE(mode);
        camera_set_mode(mode);
        Player& p = me();
        p.item_lowered_time = now - 10.0f;
        p.item_raising = 1;
        p.item_raise_time = now - 0.2f;
        step();
        EXPECT_EQ(p.item_raising, 1);
        p.item_raise_time = now - 0.6f;
        step();
        EXPECT_EQ(p.item_raising, 0);
    }
}
