// The block cursor: which cells it outlines for whom, which of them are red, and how it looks.
#include "render/block_cursor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/camera.h"
#include "game/inventory.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "support/effects_fixture.h"
#include "support/gl_fixture.h"

namespace {

constexpr uint32_t STONE = 0x3366AA;
constexpr float T0 = 10.0f;

// The camera at (105.5, 5.5, 100.5) with a wall of stone at x = 110 in front of it (z 90..110).
void aim(float tx, float ty, float tz) {
    const float x = 105.5f, y = 5.5f, z = 100.5f;
    const float dx = tx - x, dy = ty - y, dz = tz - z;
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    camera_set_position(x, y, z);
    camera_set_angles(std::atan2(dx, dz), std::acos(dy / l));
    Player& p = players[local_player_id];
    p.eye = {x, y - player_height(&p), z};
}

// The cell in front of wall cell (110, 5, z).
void aim_at_wall(int z) { aim(110.0f, 5.5f, z + 0.5f); }

void local_player_with_blocks(int blocks) {
    player_set_local_id(0);
    Player& p = players[0];
    player_reset(&p);
    p.connected = p.alive = 1;
    p.held_item = TOOL_BLOCK;
    p.item_lowered_time = p.item_raise_time = p.tool_use_time = 0.0f; // the block long since up
    inventory_set_blocks(blocks);
    camera_set_mode(CAMERA_FIRST_PERSON);
}

// Starts a line at wall cell z0 and points at wall cell z1 with the secondary button held.
void drag(int z0, int z1) {
    aim_at_wall(z0);
    players[local_player_id].buttons = PLAYER_BUTTON_SECONDARY;
    weapon_secondary_press();
    aim_at_wall(z1);
}

int reds(const BlockCursorPlan& plan) {
    int n = 0;
    for (int i = 0; i < plan.count; i++)
        n += plan.cubes[i].red;
    return n;
}

class BlockCursor : public EffectsWorld {
  protected:
    void SetUp() override {
        EffectsWorld::SetUp();
        effects_test_time = T0;
        tool_set_clock(effects_test_clock);
        inventory_init();
        tool_reset();
        camera_set_follow(0);
        fill(110, 2, 90, 110, 9, 110, STONE);
        local_player_with_blocks(50);
    }
    void TearDown() override {
        tool_set_clock(nullptr);
        EffectsWorld::TearDown();
    }
};

TEST(BlockCursorSplit, CubesBeyondTheBlocksInHandAreRedFromTheBuildCellBack) {
    struct Case {
        int count, limit;
        int first_red; // index of the first red cube; count when none
    };
    const Case cases[] = {{8, 5, 5}, {1, 0, 0}, {1, 1, 1}, {3, 50, 3}, {64, 0, 0}, {64, 63, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " cubes, limit " << c.limit);
        BlockCursorPlan plan{};
        plan.count = c.count;
        block_cursor_split(&plan, c.limit);
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(plan.cubes[i].red, i >= c.first_red) << "cube " << i;
    }
}

TEST_F(BlockCursor, FirstPersonShowsTheBuildCellRedOnlyWithoutBlocks) {
    aim_at_wall(100);
    BlockCursorPlan plan;
    ASSERT_TRUE(block_cursor_plan(&plan));
    ASSERT_EQ(plan.count, 1);
    EXPECT_EQ(plan.cubes[0].x, 109);
    EXPECT_EQ(plan.cubes[0].y, 5);
    EXPECT_EQ(plan.cubes[0].z, 100);
    EXPECT_FALSE(plan.cubes[0].red);
    inventory_set_blocks(0);
    ASSERT_TRUE(block_cursor_plan(&plan));
    EXPECT_TRUE(plan.cubes[0].red);
}

// After a switch the block tool ignores the button through the switch window and its pause: its
// cursor shows only once a block can be built, 0.8 s after the switch.
TEST_F(BlockCursor, AfterASwitchTheCursorShowsOnceTheBlockCanBeBuilt) {
    aim_at_wall(100);
    BlockCursorPlan plan;
    ASSERT_TRUE(block_cursor_plan(&plan)) << "long since up";
    tool_select(TOOL_SPADE);
    tool_select(TOOL_BLOCK);
    for (float since : {0.0f, 0.3f, 0.79f}) {
        effects_test_time = T0 + since;
        EXPECT_FALSE(block_cursor_plan(&plan)) << since << " s after the switch";
    }
    effects_test_time = T0 + 0.81f;
    EXPECT_TRUE(block_cursor_plan(&plan));
    // A watched player other than the local one has no times of his to wait for.
    players[3] = players[0];
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(1);
    camera_set_follow_id(3);
    effects_test_time = T0;
    players[3].item_lowered_time = T0;
    players[3].orientation_smooth = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(block_cursor_plan(&plan));
}

TEST_F(BlockCursor, NothingIsShownOutOfReachWhileSprintingWithAnotherToolOrUnfollowed) {
    BlockCursorPlan plan;
    // Six blocks to the side along the wall: squared distance 12.25 + 0 + 30.25.
    aim_at_wall(106);
    EXPECT_FALSE(block_cursor_plan(&plan));
    aim_at_wall(100);
    players[0].keys = PLAYER_KEY_SPRINT;
    EXPECT_FALSE(block_cursor_plan(&plan));
    players[0].keys = 0;
    players[0].held_item = TOOL_SPADE;
    EXPECT_FALSE(block_cursor_plan(&plan));
    players[0].held_item = TOOL_BLOCK;
    camera_set_mode(CAMERA_SPECTATOR);
    EXPECT_FALSE(block_cursor_plan(&plan)) << "a free spectator camera shows no cursor";
    camera_set_mode(CAMERA_OVERVIEW);
    EXPECT_FALSE(block_cursor_plan(&plan));
    camera_set_mode(CAMERA_DEATH);
    EXPECT_FALSE(block_cursor_plan(&plan));
}

TEST_F(BlockCursor, AFollowedPlayersCursorFollowsHisViewWithFiftyBlocks) {
    Player& other = players[9];
    player_reset(&other);
    other.connected = other.alive = 1;
    other.team = 1;
    other.held_item = TOOL_BLOCK;
    other.orientation_smooth = {1.0f, 0.0f, 0.0f};
    aim_at_wall(95); // the camera's own angles do not count for him
    inventory_set_blocks(0);
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(1);
    camera_set_follow_id(9);
    BlockCursorPlan plan;
    ASSERT_TRUE(block_cursor_plan(&plan));
    ASSERT_EQ(plan.count, 1);
    EXPECT_EQ(plan.cubes[0].z, 100);
    EXPECT_FALSE(plan.cubes[0].red);
    // A line the local player may have going is not his.
    camera_set_mode(CAMERA_BODY_VIEW);
    ASSERT_TRUE(block_cursor_plan(&plan));
    EXPECT_EQ(plan.count, 1);
}

TEST_F(BlockCursor, ALineOfEightCubesWithFiveBlocksShowsThreeRedNearestTheBuildCell) {
    inventory_set_blocks(5);
    drag(97, 104);
    ASSERT_EQ(tool_state.block_line_active, 1);
    BlockCursorPlan plan;
    ASSERT_TRUE(block_cursor_plan(&plan));
    ASSERT_EQ(plan.count, 8);
    EXPECT_EQ(plan.cubes[0].z, 97);
    EXPECT_EQ(plan.cubes[7].z, 104);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(plan.cubes[i].x, 109);
        EXPECT_EQ(plan.cubes[i].y, 5);
        EXPECT_EQ(plan.cubes[i].red, plan.cubes[i].z >= 102) << "cube at z " << plan.cubes[i].z;
    }
    EXPECT_EQ(reds(plan), 3);
    // Letting go of the button shows the single cell again.
    players[0].buttons = 0;
    ASSERT_TRUE(block_cursor_plan(&plan));
    EXPECT_EQ(plan.count, 1);
}

// ---- drawn ----

class BlockCursorDrawn : public GlFixture {
  protected:
    static void SetUpTestSuite() { map_init(); }
    void SetUp() override {
        GlFixture::SetUp();
        effects_test_time = T0;
        tool_set_clock(effects_test_clock);
        inventory_init();
        tool_reset();
        for (int y = 2; y <= 9; y++)
            for (int z = 90; z <= 110; z++)
                map_set(110, y, z, STONE);
        local_player_with_blocks(5);
    }
    void TearDown() override {
        tool_set_clock(nullptr);
        GlFixture::TearDown();
    }

    // The cursor alone over black, from the camera.
    void draw_cursor() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        matrix_use(projection_matrix);
        matrix_set_identity();
        matrix_perspective_fov(70.0f, static_cast<float>(WIDTH) / HEIGHT, 0.1f, 200.0f);
        matrix_send_projection();
        matrix_use(view_matrix);
        matrix_set_identity();
        camera_apply();
        matrix_use(model_matrix);
        matrix_set_identity();
        block_cursor_render();
        read_back();
    }

    // Columns of the pixels near c: the leftmost and the rightmost, and how many there are.
    void extent(Rgba c, int* left, int* right, size_t* count) {
        *left = WIDTH;
        *right = -1;
        *count = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                if (near_color(at(x, y), c, 8)) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                    ++*count;
                }
    }
};

TEST_F(BlockCursorDrawn, TheLineIsWhiteWhereTheBlocksReachAndRedBeyond) {
    drag(97, 104);
    draw_cursor();
    save_png("block_cursor_line");
    int red_left, red_right, white_left, white_right;
    size_t red_count, white_count;
    extent({255, 0, 0, 255}, &red_left, &red_right, &red_count);
    extent({255, 255, 255, 255}, &white_left, &white_right, &white_count);
    ASSERT_GT(red_count, 100u);
    ASSERT_GT(white_count, 100u);
    // Looking along +x, +z is to the right: the red cubes (z 102..104) lie right of the white ones.
    EXPECT_LT(white_left, red_left);
    EXPECT_LT(white_right, red_right);
    // The line shows through the wall: nothing of the world hides it.
    EXPECT_EQ(count_near({0, 0, 0, 255}, 0) + red_count + white_count, size_t(WIDTH) * HEIGHT);
    // Depth test and depth writes are back on for what follows.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
}

TEST_F(BlockCursorDrawn, WithoutBlocksTheSingleCellIsRed) {
    inventory_set_blocks(0);
    aim_at_wall(100);
    draw_cursor();
    int left, right;
    size_t red, white;
    extent({255, 0, 0, 255}, &left, &right, &red);
    extent({255, 255, 255, 255}, &left, &right, &white);
    EXPECT_GT(red, 100u);
    EXPECT_EQ(white, 0u);
}

} // namespace
