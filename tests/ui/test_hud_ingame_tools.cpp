// The in-game input's tool rows on the real map: keys 1 to 4, Q, the wheel, the arrow keys and E
// reach the tools and the palette only in the views and with the items where they act, and every
// change of tool or colour sampling raises the item.
#include "ui/hud_ingame.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/tool.h"
#include "net/network_state.h"
#include "support/effects_fixture.h"
#include "platform/window.h"
#include "ui/hud.h"
#include "ui/palette.h"

namespace {

constexpr int RELEASE = 0, PRESS = 1;
constexpr int ME = 5;
constexpr float NOW = 40.0f;
constexpr uint32_t START_COLOR = 0x123456; // on no palette cell
constexpr uint32_t SHADE_3_HUE_0 = 0x6F6F6F;

class HudIngameTools : public EffectsWorld {
  protected:
    void SetUp() override {
        EffectsWorld::SetUp();
        config_settings_reset();
        effects_test_time = NOW;
        tool_set_clock(effects_test_clock);
        hud_ingame_set_clock(effects_test_clock);
        player_set_local_id(ME);
        inventory_init();
        Player& p = me();
        player_reset(&p);
        p.connected = 1;
        p.alive = 1;
        p.team = 0;
        p.weapon = WEAPON_RIFLE;
        p.held_item = TOOL_GUN;
        weapon_reset();
        tool_reset();
        // Up into the open sky.
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_position(100.5f, 5.5f, 100.5f);
        camera_set_angles(1.5707964f, 0.5f);
        p.eye = {100.5f, 5.5f - player_height(&p), 100.5f};
        hud_ingame.init(&hud_ingame);
        hud_ingame_select(HUD_SELECTION_NONE);
    }
    void TearDown() override {
        hud_ingame_set_clock(nullptr);
        tool_set_clock(nullptr);
        network_state_reset();
        EffectsWorld::TearDown();
    }

    static Player& me() { return players[ME]; }
    static void tap(int action) {
        hud_ingame.input_keyboard(action, PRESS, 0, 0);
        hud_ingame.input_keyboard(action, RELEASE, 0, 0);
    }
    // Whether the last input raised the item anew (at NOW).
    static bool raised() { return me().item_raising == 1 && me().item_raise_time == NOW; }
    static void lower_nothing() {
        me().item_raising = 0;
        me().item_raise_time = me().item_lowered_time = 0.0f;
    }
};

// Keys 1 to 4 and the wheel: what the local player holds afterwards, by view and menu.
struct ToolCase {
    const char* what;
    int camera_mode;
    int selection;
    uint8_t held;
    int action;   // a key, or ACTION_NONE for the wheel
    double wheel; // the wheel's offset
    uint8_t held_after;
};

const ToolCase TOOL_CASES[] = {
    {"1 takes the spade", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_GUN, ACTION_TOOL_SPADE, 0, TOOL_SPADE},
    {"2 takes the block", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_SPADE, ACTION_TOOL_BLOCK, 0, TOOL_BLOCK},
    {"3 takes the gun", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_BLOCK, ACTION_TOOL_GUN, 0, TOOL_GUN},
    {"4 takes the grenade", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_GUN, ACTION_TOOL_GRENADE, 0, TOOL_GRENADE},
    {"2 while spectating", CAMERA_SPECTATOR, HUD_SELECTION_NONE, TOOL_GUN, ACTION_TOOL_BLOCK, 0, TOOL_GUN},
    {"2 in the body view", CAMERA_BODY_VIEW, HUD_SELECTION_NONE, TOOL_GUN, ACTION_TOOL_BLOCK, 0, TOOL_GUN},
    {"2 while dead", CAMERA_DEATH, HUD_SELECTION_NONE, TOOL_GUN, ACTION_TOOL_BLOCK, 0, TOOL_GUN},
    {"2 chooses in the open menu", CAMERA_FIRST_PERSON, HUD_SELECTION_WEAPON, TOOL_GUN, ACTION_TOOL_BLOCK, 0, TOOL_GUN},
    {"wheel down steps forward", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_SPADE, ACTION_NONE, -1.0, TOOL_BLOCK},
    {"wheel up steps back", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_BLOCK, ACTION_NONE, 1.0, TOOL_SPADE},
    {"wheel up from the spade wraps", CAMERA_FIRST_PERSON, HUD_SELECTION_NONE, TOOL_SPADE, ACTION_NONE, 2.0, TOOL_GRENADE},
    {"wheel while spectating", CAMERA_SPECTATOR, HUD_SELECTION_NONE, TOOL_SPADE, ACTION_NONE, -1.0, TOOL_SPADE},
    {"wheel in the overview", CAMERA_OVERVIEW, HUD_SELECTION_NONE, TOOL_SPADE, ACTION_NONE, -1.0, TOOL_SPADE},
};

TEST_F(HudIngameTools, NumberKeysAndTheWheelSwitchToolsInFirstPersonOnly) {
    for (const ToolCase& c : TOOL_CASES) {
        SCOPED_TRACE(c.what);
        camera_set_mode(c.camera_mode);
        hud_ingame_select(c.selection);
        me().held_item = c.held;
        inventory_set_previous_tool(TOOL_GUN);
        lower_nothing();
        if (c.action != ACTION_NONE)
            tap(c.action);
        else
            hud_ingame.input_mousescroll(c.wheel);
        EXPECT_EQ(me().held_item, c.held_after);
        const bool switched = c.held_after != c.held;
        EXPECT_EQ(raised(), switched);
        if (switched) {
            EXPECT_EQ(local_inventory.previous_tool, c.held);
        }
        hud_ingame_select(HUD_SELECTION_NONE);
    }
}

TEST_F(HudIngameTools, TheKeyOfTheToolHeldChangesNothingButTheWheelRaisesTheItemEvenWhenItStays) {
    me().held_item = TOOL_BLOCK;
    lower_nothing();
    tap(ACTION_TOOL_BLOCK);
    EXPECT_EQ(me().held_item, TOOL_BLOCK);
    EXPECT_FALSE(raised());
    // Nothing else to step to: no blocks, no ammunition, no grenades.
    inventory_set_blocks(0);
    inventory_set_ammo(0, 0);
    inventory_set_grenades(0);
    me().held_item = TOOL_SPADE;
    hud_ingame.input_mousescroll(-1.0);
    EXPECT_EQ(me().held_item, TOOL_SPADE);
    EXPECT_TRUE(raised());
}

TEST_F(HudIngameTools, QSwapsWithThePreviousToolInEveryView) {
    tap(ACTION_TOOL_SPADE);
    ASSERT_EQ(me().held_item, TOOL_SPADE);
    for (int mode : {CAMERA_FIRST_PERSON, CAMERA_SPECTATOR, CAMERA_DEATH}) {
        SCOPED_TRACE(mode);
        camera_set_mode(mode);
        const uint8_t before = me().held_item;
        lower_nothing();
        tap(ACTION_LAST_TOOL);
        EXPECT_EQ(me().held_item, before == TOOL_SPADE ? TOOL_GUN : TOOL_SPADE);
        EXPECT_TRUE(raised());
    }
}

// The arrow keys step through the palette in first person with the block held; E samples with the
// block held in any view (here the open sky: the fog colour).
struct ColourCase {
    const char* what;
    int camera_mode;
    uint8_t held;
    int action;
    bool changes;
};

const ColourCase COLOUR_CASES[] = {
    {"right with the block", CAMERA_FIRST_PERSON, TOOL_BLOCK, ACTION_CUBE_COLOR_RIGHT, true},
    {"up with the block", CAMERA_FIRST_PERSON, TOOL_BLOCK, ACTION_CUBE_COLOR_UP, true},
    {"right with the gun", CAMERA_FIRST_PERSON, TOOL_GUN, ACTION_CUBE_COLOR_RIGHT, false},
    {"right while spectating", CAMERA_SPECTATOR, TOOL_BLOCK, ACTION_CUBE_COLOR_RIGHT, false},
    {"E with the block", CAMERA_FIRST_PERSON, TOOL_BLOCK, ACTION_CUBE_COLOR_SAMPLE, true},
    {"E with the block while dead", CAMERA_DEATH, TOOL_BLOCK, ACTION_CUBE_COLOR_SAMPLE, true},
    {"E with the spade", CAMERA_FIRST_PERSON, TOOL_SPADE, ACTION_CUBE_COLOR_SAMPLE, false},
};

TEST_F(HudIngameTools, ArrowKeysAndSamplingChangeTheColourOnlyWithTheBlock) {
    network_state_set_fog(0x80 / 255.0f, 0x40 / 255.0f, 0xFF / 255.0f, 1.0f);
    const uint32_t fog = 0xFF4080; // red in the low byte
    for (const ColourCase& c : COLOUR_CASES) {
        SCOPED_TRACE(c.what);
        camera_set_mode(c.camera_mode);
        me().held_item = c.held;
        palette_set_local_color(START_COLOR);
        lower_nothing();
        tap(c.action);
        const uint32_t expected =
            !c.changes ? START_COLOR : c.action == ACTION_CUBE_COLOR_SAMPLE ? fog : palette_step(START_COLOR, c.action);
        EXPECT_EQ(palette_local_color(), expected);
        // Sampling raises the item; a palette step does not.
        EXPECT_EQ(raised(), c.changes && c.action == ACTION_CUBE_COLOR_SAMPLE);
    }
    // From a colour on no cell the first step lands on shade 3 of hue 0, whichever arrow it was.
    EXPECT_EQ(palette_step(START_COLOR, ACTION_CUBE_COLOR_RIGHT), SHADE_3_HUE_0);
    EXPECT_EQ(palette_step(START_COLOR, ACTION_CUBE_COLOR_UP), SHADE_3_HUE_0);
}

// The buttons reach the block tool's halves: in first person a right press starts a line at the
// cell before the wall and the release sends it (a line of one cube costs one block); in the death
// view the press reaches the tool but no line starts from there; watching, the right button
// follows the next player instead.
TEST_F(HudIngameTools, TheRightButtonDrawsLinesFromTheFirstPersonViewAlone) {
    fill(103, 2, 98, 103, 8, 102, 0x3366AA);
    camera_set_angles(1.5707964f, 1.5707964f); // along +x
    me().held_item = TOOL_BLOCK;
    auto click = [](int button, int action) { hud_ingame.input_mouseclick(400, 300, button, action, 0); };
    click(MOUSE_BUTTON_RIGHT, ACTION_PRESS);
    ASSERT_EQ(tool_state.block_line_active, 1);
    EXPECT_EQ(tool_state.block_line_start[0], 102);
    EXPECT_EQ(tool_state.block_line_start[1], 5);
    EXPECT_EQ(tool_state.block_line_start[2], 100);
    click(MOUSE_BUTTON_RIGHT, ACTION_RELEASE);
    EXPECT_EQ(tool_state.block_line_active, 0);
    EXPECT_EQ(local_blocks, 49);
    // The left button builds while held, through the tools' own update; its press alone builds nothing.
    click(MOUSE_BUTTON_LEFT, ACTION_PRESS);
    click(MOUSE_BUTTON_LEFT, ACTION_RELEASE);
    EXPECT_EQ(local_blocks, 49);

    effects_test_time = NOW + 1.0; // past the pause of the line
    camera_set_mode(CAMERA_DEATH);
    click(MOUSE_BUTTON_RIGHT, ACTION_PRESS);
    EXPECT_EQ(tool_state.block_line_active, 0);
    click(MOUSE_BUTTON_RIGHT, ACTION_RELEASE);
    EXPECT_EQ(local_blocks, 49);

    players[9].connected = players[9].alive = 1;
    players[9].team = 0;
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow_id(ME);
    click(MOUSE_BUTTON_RIGHT, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 9);
    EXPECT_EQ(tool_state.block_line_active, 0);
    click(MOUSE_BUTTON_RIGHT, ACTION_RELEASE);
    EXPECT_EQ(local_blocks, 49);
}

} // namespace
