/*
 * Drives the camera through its modes and checks the resulting position, angles, field of view and
 * view matrix, along with the frustum and block hit tests. The camera, players, key states and map
 * are globals, so the fixture resets the first three before a test and takes its blocks off the
 * map afterwards. A typical test picks a mode, fills a player slot, steps the camera with small
 * time steps and reads the global camera. Where keys matter, their state has to be set before the
 * step that reads it. View checks select and clear a matrix first, then apply the camera to it and
 * transform a known point.
 */
#include "game/camera.h"
#include "game/controller.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "game/box.h"
#include "base/config.h"
#include "world/map.h"
#include "base/matrix.h"
#include "game/player.h"
#include "support/settings_edit.h"

namespace {

constexpr uint32_t GREY = 0x808080;
constexpr uint32_t AIR = 0xFFFFFFFFu;

struct CameraWorld : ::testing::Test {
    // Runs once per suite, so the tests of a suite share one map and a block left behind would
    // still stand in the next test.
    static void SetUpTestSuite() { map_init(); }
    std::vector<std::array<int, 3>> placed;
    // Blocks must be placed through here: TearDown clears just the cells recorded in placed, and a
    // bare map_set would outlive the test.
    void put(int x, int y, int z) {
        map_set(x, y, z, GREY);
        placed.push_back({x, y, z});
    }
    void SetUp() override {
        config_settings_reset();
        config_key_clear_states();
        controller_reset();
        players_reset();
        player_set_local_id(0);
        camera_set_follow(0);
        camera_set_follow_id(0);
        camera_set_distance(0);
        camera_stop();
    }
    void TearDown() override {
        for (auto& p : placed)
            map_set(p[0], p[1], p[2], AIR);
        config_key_clear_states();
    }
    // Takes whole steps until the summed time reaches seconds. The last step is not shortened, so
    // the time simulated can run over by up to one dt.
    static void run(float seconds, float dt = 1.0f / 60.0f) {
        for (float t = 0; t < seconds; t += dt)
            camera_update(dt);
    }
    // Fills the slot with a living player whose eye is at his position and who faces +x. The
    // reference points into the global players array, so later changes to it are seen by the next
    // camera call. Id 0 is the local player, as SetUp chose.
    Player& join(int id, uint8_t team, float x, float y, float z) {
        Player& p = players[id];
        player_reset(&p);
        p.connected = 1;
        p.alive = 1;
        p.team = team;
        p.position = {x, y, z};
        p.eye = p.position;
        p.orientation = {1, 0, 0};
        p.orientation_smooth = {1, 0, 0};
        return p;
    }
};

} // namespace

TEST(Camera, AnglesStayInRange) {
    struct Case {
        float yaw, polar, yaw_out, polar_out;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f},   {7.0f, -1.0f, 7.0f - 6.283f, 0.005f}, {-0.5f, 4.0f, -0.5f + 6.283f, 3.14f},
        {0.0f, 0.0f, 0.0f, 0.005f}, {6.283f, 3.14f, 6.283f, 3.14f},
    };
    // Yaw is brought back by one turn of 6.283: 7.0 becomes 0.717 and -0.5 becomes 5.783, while
    // 6.283 itself stays. Polar is cut off, not wrapped: -1.0 becomes 0.005 and 4.0 becomes 3.14.
    for (const Case& c : cases) {
        camera_set_angles(c.yaw, c.polar);
        camera_clamp_angles();
        EXPECT_FLOAT_EQ(camera.yaw, c.yaw_out) << c.yaw;
        EXPECT_FLOAT_EQ(camera.polar, c.polar_out) << c.polar;
        float dx, dy, dz;
        camera_direction(&dx, &dy, &dz);
        // The polar limits stop just short of straight up and straight down. A vertical view would
        // be parallel to the up vector (0, 1, 0), and a look-at matrix cannot be built from two
        // parallel vectors.
        EXPECT_LT(std::fabs(dy), 1.0f) << "never exactly vertical";
    }
}

TEST(Camera, FrustumClassifiesBoxes) {
    // The matrix calls work on the matrix selected last, so each one is selected before it is
    // cleared or filled. All three have to be ready before frustum_update, which gets no
    // arguments.
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(70.0f, 4.0f / 3.0f, 0.1f, 200.0f);
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_use(view_matrix);
    matrix_set_identity();
    // At (100, 10, 100) looking along +x.
    matrix_look_at(100, 10, 100, 101, 10, 100, 0, 1, 0);
    frustum_update();
    // The plane normals have length 1, so putting a point into a plane gives a distance in blocks
    // that can be compared with a box's size.
    for (const auto& p : camera.frustum)
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-4);
    // The result is 2 for a box wholly inside, 1 for one that is cut by the frustum's edge and 0
    // for one outside.
    EXPECT_EQ(frustum_box_test(130, 10, 100, 2, 2), 2);   // ahead
    EXPECT_EQ(frustum_box_test(70, 10, 100, 2, 2), 0);    // behind
    EXPECT_EQ(frustum_box_test(130, 10, 200, 2, 2), 0);   // far off to the side
    EXPECT_EQ(frustum_box_test(100, 10, 100, 8, 64), 1);  // around the camera
    EXPECT_EQ(frustum_box_test(400, 10, 100, 2, 2), 0);   // beyond the far plane
    // The far plane lies at x = 100 + 200 = 300, and this box spans 297.5 to 301.5.
    EXPECT_EQ(frustum_box_test(299.5f, 10, 100, 2, 2), 1); // across the far plane
    // The box reaches from y - w to y + height.
    EXPECT_EQ(frustum_box_test(130, 60, 100, 2, 2), 0);
    // With a w of 60 the box starts at y 0 and takes in the camera's height of 10; with 2, as
    // before, it starts at 58.
    EXPECT_EQ(frustum_box_test(130, 60, 100, 60, 2), 1);
}

// Changes one condition at a time: the narrow view needs the gun in hand, the secondary button
// down, no sprint and a view through that player's eyes.
TEST_F(CameraWorld, FovNarrowsOnlyForAnAimingWatchedPlayer) {
    test_settings_set(&Settings::camera_fov, 80.0f);
    Player& me = join(0, 0, 100, 5, 100);
    camera_set_mode(CAMERA_FIRST_PERSON);
    EXPECT_FLOAT_EQ(camera_fov(), 80.0f);
    me.held_item = TOOL_GUN;
    me.buttons = PLAYER_BUTTON_SECONDARY;
    EXPECT_FLOAT_EQ(camera_fov(), 47.145744f);
    me.keys = PLAYER_KEY_SPRINT;
    EXPECT_FLOAT_EQ(camera_fov(), 80.0f);
    me.keys = 0;
    me.held_item = TOOL_SPADE;
    EXPECT_FLOAT_EQ(camera_fov(), 80.0f);
    me.held_item = TOOL_GUN;
    // The local player still aims here, but the overview does not look through his eyes.
    camera_set_mode(CAMERA_OVERVIEW);
    EXPECT_FLOAT_EQ(camera_fov(), 80.0f);
    // A followed player who aims narrows the spectator's view.
    Player& other = join(5, 1, 50, 5, 50);
    other.held_item = TOOL_GUN;
    other.buttons = PLAYER_BUTTON_SECONDARY;
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow_id(5);
    // Naming a player to follow is not enough: the view stays wide until following is switched on,
    // and widens again when he dies.
    EXPECT_FLOAT_EQ(camera_fov(), 80.0f);
    camera_set_follow(1);
    EXPECT_FLOAT_EQ(camera_fov(), 47.145744f);
    other.alive = 0;
    EXPECT_FLOAT_EQ(camera_fov(), 80.0f);
}

TEST_F(CameraWorld, OverviewHangsAboveTheCentreLookingDown) {
    camera_set_mode(CAMERA_OVERVIEW);
    camera_update(0.016f);
    EXPECT_FLOAT_EQ(camera.x, 256);
    EXPECT_FLOAT_EQ(camera.y, 79);
    EXPECT_FLOAT_EQ(camera.z, 256);
    matrix_use(view_matrix);
    // camera_apply builds on what the selected matrix holds, so it must start as the identity.
    matrix_set_identity();
    camera_apply();
    // The point lies on the floor 79 blocks under the camera. Eye space looks along -z, so it
    // comes out at (0, 0, -79).
    float below[4] = {256, 0, 256, 1};
    matrix_transform_point(below);
    EXPECT_NEAR(below[0], 0, 1e-4);
    EXPECT_NEAR(below[1], 0, 1e-4);
    EXPECT_NEAR(below[2], -79, 1e-4); // straight ahead in eye space
}

TEST_F(CameraWorld, SpectatorStaysInsideTheSidesAndFloorButRisesFreely) {
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_position(3, 30, 200);
    camera_set_angles(4.71225f, 1.57075f); // facing -x
    config_key_event(ACTION_MOVE_FORWARD, ACTION_PRESS);
    // The start is 3 blocks from the side at x = 0, so a second of forward flight has to be
    // stopped there.
    run(1.0f);
    EXPECT_GE(camera.x, 0.0f);
    EXPECT_LT(camera.x, 3.0f);
    config_key_event(ACTION_MOVE_FORWARD, ACTION_RELEASE);
    config_key_event(ACTION_CROUCH, ACTION_PRESS); // down
    run(2.0f);
    // The floor holds the camera's lower edge, half its height below camera.y, at the top of the
    // ground layer, y = 1. The small tolerance is for rounding.
    EXPECT_GE(camera.y - camera.height / 2, 1.0f - 1e-3f) << "stopped by the floor";
    EXPECT_LT(camera.y, 3.0f);
    config_key_event(ACTION_CROUCH, ACTION_RELEASE);
    config_key_event(ACTION_JUMP, ACTION_PRESS);
    run(4.0f);
    EXPECT_GT(camera.y, 100.0f) << "no ceiling";
    config_key_event(ACTION_JUMP, ACTION_RELEASE);
    // Released keys: the camera comes to a stop quickly.
    run(1.0f);
    // Compares two moments half a second apart, since leftover drift would show as a change of
    // height and not in one reading.
    float y = camera.y;
    run(0.5f);
    EXPECT_NEAR(camera.y, y, 0.05f);
}

TEST_F(CameraWorld, SpectatorFollowsAndGivesUpWhenNobodyCanBeWatched) {
    camera_set_mode(CAMERA_SPECTATOR);
    players[0].team = TEAM_SPECTATOR;
    players[0].connected = 1;
    camera_set_follow(1);
    camera_set_follow_id(10);
    camera_set_position(100, 30, 100);
    camera_update(1.0f / 60.0f);
    // The search begins with id 10 itself, so full rounds of the ids end on 9. With nobody found
    // the camera keeps its place.
    EXPECT_EQ(camera.follow_id, 9) << "512 tries from 10 end on the id before it";
    EXPECT_FLOAT_EQ(camera.x, 100);
    Player& p = join(42, 1, 300, 10, 310);
    p.velocity = {0.1f, 0, 0};
    camera_update(1.0f / 60.0f);
    // The search goes on from where it stopped and reaches 42 within one update; the camera then
    // takes over his place, raised by his height, and his velocity.
    EXPECT_EQ(camera.follow_id, 42);
    EXPECT_FLOAT_EQ(camera.x, 300);
    EXPECT_FLOAT_EQ(camera.y, 10 + player_height(&p));
    EXPECT_FLOAT_EQ(camera.z, 310);
    EXPECT_FLOAT_EQ(camera.velocity_x, 0.1f);
}

TEST_F(CameraWorld, BodyViewWithAWallBehindLooksFromTheFront) {
    camera_set_mode(CAMERA_BODY_VIEW);
    players[0].team = 1;
    players[0].connected = 1;
    Player& b = join(3, 1, 101.15f, 5.5f, 100.5f);
    camera_set_follow_id(3);
    camera_set_angles(1.57075f, 1.57075f); // looking along +x
    // Open field: the camera backs off to 5 blocks behind, at most 8 blocks per second.
    camera_update(0.1f);
    // 0.1 s at 8 blocks per second gives 0.8. A further second would give 8.8, which the limit
    // cuts to 5, so x becomes 101.15 - 5 = 96.15.
    EXPECT_NEAR(camera.distance, 0.8f, 1e-4);
    run(1.0f);
    EXPECT_NEAR(camera.distance, 5.0f, 1e-4);
    EXPECT_NEAR(camera.x, 96.15f, 0.01f);
    // A wall right behind him: the camera moves to his front at once, as far as the open space
    // there allows (all of the 5 blocks here), and looks back at him.
    for (int y = 1; y < 10; y++)
        for (int z = 95; z < 106; z++)
            put(100, y, z);
    camera_update(1.0f / 60.0f);
    // A negative distance means the camera stands in front of the body: x = 101.15 + 5 = 106.15.
    // The wall fills x 100 to 101, just 0.15 behind him.
    EXPECT_NEAR(camera.distance, -5.0f, 1e-4);
    EXPECT_NEAR(camera.x, 106.15f, 0.01f);
    // Something in front too: the camera comes back short of it.
    for (int y = 1; y < 10; y++)
        for (int z = 95; z < 106; z++)
            put(104, y, z);
    run(0.5f);
    EXPECT_LT(camera.distance, 0.0f);
    EXPECT_GT(camera.distance, -2.75f);
    // The front wall's face is 104 - 101.15 = 2.85 from the body. The camera must keep more than
    // 0.2 clear of it, so it stays within 2.65 of him.
    EXPECT_LT(camera.x + 0.2f, 104.0f);
    matrix_use(view_matrix);
    matrix_set_identity();
    camera_apply();
    float body[4] = {b.position.x, b.position.y, b.position.z, 1};
    matrix_transform_point(body);
    EXPECT_NEAR(body[0], 0, 1e-3);
    EXPECT_LT(body[2], 0.0f) << "the body is in front of the camera";
    EXPECT_GT(camera.x, b.position.x);
}

// Repeats the fall for several step lengths, because the bounce and the coming to rest are worked
// out step by step and could depend on dt.
struct CameraDeath : CameraWorld, ::testing::WithParamInterface<float> {
    float GetParamDt() const { return GetParam(); }
};

TEST_P(CameraDeath, BouncesThenBecomesTheBodyView) {
    camera_set_position(200, 10, 200);
    // The killer stands at z 197 and the camera at z 200 with equal x, so the push is along +z
    // alone.
    camera_death_start(0, 200, 10, 197); // killed from the north: flies off south
    EXPECT_EQ(camera.mode, CAMERA_DEATH);
    EXPECT_NEAR(camera.fall_velocity_z, 3.0f, 1e-5);
    EXPECT_NEAR(camera.fall_velocity_x, 0.0f, 1e-5);
    bool bounced = false;
    float previous_vy = 0;
    // At ordinary step lengths too: a bounce that one step of gravity cancels is a rest.
    const float dt = GetParamDt();
    // The limit is 20 seconds of game time whatever the step: 600 updates at 1/30, 4800 at 1/240.
    // It ends a fall that never comes to rest.
    for (int i = 0; i < 20.0f / dt && camera.mode == CAMERA_DEATH; i++) {
        previous_vy = camera.fall_velocity_y;
        camera_update(dt);
        // A bounce is a change from falling to rising within one update, so the velocity is saved
        // before the step.
        if (previous_vy < 0 && camera.fall_velocity_y > 0)
            bounced = true;
        EXPECT_GE(camera.y, 1.0f) << "never sinks into the floor";
    }
    EXPECT_TRUE(bounced);
    EXPECT_EQ(camera.mode, CAMERA_BODY_VIEW);
    EXPECT_LT(camera.y, 1.5f) << "came to rest on the floor";
    EXPECT_GT(camera.z, 200.0f);
    // Killed where the camera stands: no direction, no NaN.
    camera_death_start(0, camera.x, camera.y, camera.z);
    // The offset from the killer is zero here, and dividing by its length would give NaN.
    EXPECT_FALSE(std::isnan(camera.fall_velocity_x));
    EXPECT_FLOAT_EQ(camera.fall_velocity_y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(StepLengths, CameraDeath, ::testing::Values(1.0f / 30, 1.0f / 60, 1.0f / 61, 1.0f / 75,
                                                                    1.0f / 120, 1.0f / 144, 1.0f / 240));

TEST_F(CameraWorld, HitTestHonoursTheHorizontalRange) {
    put(110, 5, 100);
    HitResult r;
    // From x 100.5 the block's near face at 110 is 9.5 away: a range of 20 reaches it, the 9
    // further down does not.
    camera_hit(&r, -1, 100.5f, 5.5f, 100.5f, 1, 0, 0, 20);
    ASSERT_EQ(r.type, HIT_BLOCK);
    EXPECT_FLOAT_EQ(r.x, 110);
    EXPECT_FLOAT_EQ(r.y, 5);
    EXPECT_FLOAT_EQ(r.z, 100);
    EXPECT_NEAR(r.distance, 9.5f, 1e-4);
    // The cell is the empty one in front of the face that was hit, not the block's own.
    EXPECT_EQ(r.cell_x, 109);
    EXPECT_EQ(r.cell_y, 5);
    camera_hit(&r, -1, 100.5f, 5.5f, 100.5f, 1, 0, 0, 9);
    EXPECT_EQ(r.type, HIT_NONE);
    // The result is reused from the hit above, so a miss has to overwrite it. FLT_MAX makes a miss
    // farther than any real hit.
    EXPECT_EQ(r.distance, FLT_MAX);
}

// The first-person model's height trails the eye by 0.4 of the vertical velocity and goes down and
// up with a crouch in the step's update.
TEST_F(CameraWorld, ViewModelHeightTrailsTheEye) {
    camera_set_mode(CAMERA_FIRST_PERSON);
    Player& me = join(0, 0, 100.5f, 20.0f, 100.5f);
    me.velocity = {0.0f, -0.5f, 0.0f};
    me.airborne = 1;
    camera_update(1.0f / 60.0f);
    // Falling at -0.5 puts the model 0.4 * 0.5 = 0.2 above the eye; rising at 0.25 puts it 0.1
    // below.
    EXPECT_FLOAT_EQ(camera.view_model_y, 20.0f + 0.2f);
    me.velocity = {0.0f, 0.25f, 0.0f};
    camera_update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(camera.view_model_y, 20.0f - 0.1f);
    // On the ground a crouch drops eye and model by 0.9: the step's input, then the camera.
    me.velocity = {0.0f, 0.0f, 0.0f};
    me.airborne = 0;
    config_key_event(ACTION_CROUCH, ACTION_PRESS);
    // The argument is a point in game time, not a step length. The step moves the body by the key
    // state, and camera_update must follow to pick up the new height.
    controller_step(1.0f);
    camera_update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(camera.view_model_y, 20.0f - 0.9f);
    config_key_event(ACTION_CROUCH, ACTION_RELEASE);
    controller_step(1.0f);
    camera_update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(camera.view_model_y, 20.0f);
}
