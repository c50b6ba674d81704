// Block colours: the arrow keys' steps through the palette and the colour E samples.
#include "ui/palette.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool.h"
#include "net/network.h"
#include "render/texture.h"
#include "support/effects_fixture.h"
#include "world/map.h"

namespace {

// Checks the block colour palette in two halves. The plain tests pass colours through palette_step
// and palette_find and compare with texture_block_color, which turns a shade and a hue into a
// packed colour with red in the low byte. The PaletteSample tests build a small world with a local
// player looking along +x, take a hit from the camera and check the colour palette_sample reads
// from it. The last one runs the local player's whole path, from sampling through his stored block
// colour to a palette step.
TEST(PaletteStep, ArrowKeysMoveThroughShadesAndHuesAndWrapAround) {
    struct Case {
        int shade, hue;
        int action;
        int to_shade, to_hue;
    };
    const Case cases[] = {
        {3, 2, ACTION_CUBE_COLOR_LEFT, 2, 2},  {3, 2, ACTION_CUBE_COLOR_RIGHT, 4, 2},
        {3, 2, ACTION_CUBE_COLOR_UP, 3, 1},    {3, 2, ACTION_CUBE_COLOR_DOWN, 3, 3},
        {0, 5, ACTION_CUBE_COLOR_LEFT, 7, 5},  {7, 5, ACTION_CUBE_COLOR_RIGHT, 0, 5},
        {4, 0, ACTION_CUBE_COLOR_UP, 4, 7},    {4, 7, ACTION_CUBE_COLOR_DOWN, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shade " << c.shade << " hue " << c.hue << " action " << c.action);
        EXPECT_EQ(palette_step(texture_block_color(c.shade, c.hue), c.action),
                  texture_block_color(c.to_shade, c.to_hue));
    }
}

TEST(PaletteStep, AColourOnNoCellJumpsToShadeThreeOfHueZero) {
    const uint32_t grey3 = texture_block_color(3, 0);
    EXPECT_EQ(grey3, 0x6F6F6Fu); // 15 + 16 * 2 * 3 in each channel
    PaletteCell cell;
    // One less than the cell's colour in each channel is already no match: the lookup is exact,
    // not nearest.
    EXPECT_FALSE(palette_find(0x6E6E6E, &cell));
    for (int action : {ACTION_CUBE_COLOR_LEFT, ACTION_CUBE_COLOR_RIGHT, ACTION_CUBE_COLOR_UP, ACTION_CUBE_COLOR_DOWN})
        EXPECT_EQ(palette_step(0x6E6E6E, action), grey3) << action;
    // The default block colour (111, 111, 111) is that very cell: the first key steps away from it.
    ASSERT_TRUE(palette_find(0x6F6F6F, &cell));
    EXPECT_EQ(cell.shade, 3);
    EXPECT_EQ(cell.hue, 0);
    EXPECT_EQ(palette_step(0x6F6F6F, ACTION_CUBE_COLOR_RIGHT), texture_block_color(4, 0));
}

TEST(PaletteStep, TheCellsAreFoundByTheirColourAlone) {
    PaletteCell cell;
    ASSERT_TRUE(palette_find(0x0000001F, &cell)); // hue 1 (red), shade 0
    EXPECT_EQ(cell.shade, 0);
    EXPECT_EQ(cell.hue, 1);
    ASSERT_TRUE(palette_find(0x001FFF1F, &cell));
    EXPECT_EQ(cell.shade, 4);
    EXPECT_EQ(cell.hue, 4);
}

// ---- sampling ----

class PaletteSample : public EffectsWorld {
  protected:
    void SetUp() override {
        // The base set-up comes first, since the lines below change the players, the camera and
        // the clock on top of it.
        EffectsWorld::SetUp();
        tool_set_clock(effects_test_clock);
        effects_test_time = 20.0;
        player_set_local_id(0);
        Player& p = players[0];
        p.connected = p.alive = 1;
        p.held_item = TOOL_BLOCK;
        camera_set_mode(CAMERA_FIRST_PERSON);
        // From (100.5, 5.5, 100.5) along +x.
        camera_set_position(100.5f, 5.5f, 100.5f);
        camera_set_angles(1.5707964f, 1.5707964f);
        // Adding player_height back to this eye gives 5.5, so the player's view and the camera's
        // position agree.
        p.eye = {100.5f, 5.5f - player_height(&p), 100.5f};
    }
    void TearDown() override {
        tool_set_clock(nullptr);
        // Drops the fog colour a test may have set, so that it doesn't reach the next one.
        network_state_reset();
        EffectsWorld::TearDown();
    }
};

TEST_F(PaletteSample, ABlockGivesItsColourDarkenedByItsDamage) {
    // The view ray runs at height 5.5 and z 100.5, through the middle of this cell's near face.
    put(104, 5, 100, 0x80C840); // red 0x40, green 0xC8, blue 0x80
    HitResult hit;
    camera_hit_from_player(&hit, 0, 128.0f);
    ASSERT_EQ(hit.type, HIT_BLOCK);
    EXPECT_EQ(palette_sample(&hit), 0x80C840u);
    // 40 damage: f = 0.6 * 0.75 + 0.25 = 0.7 per channel, truncated.
    map_damage(104, 5, 100, 40, 20.0f);
    // Blue 128 * 0.7 = 89.6 gives 89, green 200 * 0.7 = 140, red 64 * 0.7 = 44.8 gives 44. The hit
    // was taken before the damage, so the sample must look the damage up in the map itself.
    EXPECT_EQ(palette_sample(&hit), (89u << 16) | (140u << 8) | 44u);
    // Fully damaged: a quarter.
    map_damage(104, 5, 100, 60, 20.0f);
    // The damage adds up, 40 + 60 = 100, which leaves f = 0.25.
    EXPECT_EQ(palette_sample(&hit), (32u << 16) | (50u << 8) | 16u);
}

TEST_F(PaletteSample, APlayerGivesHisBlockColourAndNothingTheFog) {
    Player& other = players[5];
    other.block_color[0] = 10;
    other.block_color[1] = 20;
    other.block_color[2] = 30;
    // Type and player number are all that this case fills in; the rest stays zero.
    HitResult hit{};
    hit.type = HIT_PLAYER;
    hit.player = 5;
    EXPECT_EQ(palette_sample(&hit), 10u | 20u << 8 | 30u << 16);
    // Nothing in the way: the fog's colour (as the state data set it) times 255.
    network_state_set_fog(0xC0 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f, 1.0f);
    camera_set_angles(1.5707964f, 0.5f);                // up into the sky
    camera_hit_from_player(&hit, 0, 128.0f);
    ASSERT_EQ(hit.type, HIT_NONE);
    EXPECT_EQ(palette_sample(&hit), 0xC0u | 0x80u << 8 | 0x40u << 16);
}

TEST_F(PaletteSample, SamplingTakesTheColourAndRaisesTheItem) {
    put(104, 5, 100, 0x123456);
    palette_sample_local();
    EXPECT_EQ(players[0].block_color[0], 0x56);
    EXPECT_EQ(players[0].block_color[1], 0x34);
    EXPECT_EQ(players[0].block_color[2], 0x12);
    EXPECT_EQ(players[0].item_raising, 1);
    // The time of the test clock set in SetUp.
    EXPECT_EQ(players[0].item_lowered_time, 20.0f);
    palette_step_local(ACTION_CUBE_COLOR_UP); // off the palette: shade 3 of hue 0
    EXPECT_EQ(palette_local_color(), 0x6F6F6Fu);
}

} // namespace
