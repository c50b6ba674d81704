// The main loop moves the players in its fixed steps and smooths their drawn views in its sub-steps;
// its fixed steps run the game without a frame drawn.
#include "app/main.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "game/camera.h"
#include "game/controller.h"
#include "game/inventory.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "world/map.h"

namespace {

double fake_now = 0.0;
double fake_clock(void) { return static_cast<double>(static_cast<float>(fake_now)); }

Player& place(int id, float x, float y, float z) {
    Player& p = players[id];
    p = Player{};
    player_reset(&p);
    p.connected = 1;
    p.alive = 1;
    p.position = p.eye = {x, y, z};
    p.orientation = {0.0f, 0.0f, 1.0f};
    p.orientation_smooth = {1.0f, 0.0f, 0.0f};
    return p;
}

} // namespace

TEST(MainLoopPlayers, FixedStepsMoveAndSubStepsSmooth) {
    map_init();
    config_settings_reset();
    players_reset();
    player_set_local_id(0);
    camera_set_mode(CAMERA_OVERVIEW);
    player_set_clock(fake_clock);

    // A remote player in the air and the local one beside him.
    Player& remote = place(5, 300.5f, 40.0f, 300.5f);
    Player& local = place(0, 310.5f, 40.0f, 300.5f);
    Player expected = remote;

    MainLoop loop;
    main_loop_init(&loop);
    loop.clock = fake_clock;
    loop.frame = nullptr;
    // The steps alone: no wait between the frames (the scripted clock would never see one end).
    loop.budget = [] { return 0.0; };
    fake_now = 0.0;
    main_loop_iterate(&loop); // a zero-length first frame: nothing runs
    EXPECT_EQ(remote.position.y, 40.0f);

    // 2.5 steps' worth of time: two fixed steps, two sub-steps of 1/60 s.
    fake_now = 2.5 / 60.0;
    main_loop_iterate(&loop);
    const float dt = static_cast<float>(1.0 / 60.0);
    player_move(&expected, dt, 5);
    player_move(&expected, dt, 5);
    EXPECT_EQ(remote.position.y, expected.position.y);
    EXPECT_EQ(remote.velocity.y, expected.velocity.y);
    EXPECT_LT(remote.position.y, 40.0f);
    EXPECT_EQ(local.position.y, remote.position.y) << "the local player is moved by the same steps";

    // Two sub-steps with k = 1: (1, 0, 0)·0.9 + (0, 0, 1)·0.1, twice.
    EXPECT_NEAR(remote.orientation_smooth.x, 0.81f, 1e-5f);
    EXPECT_NEAR(remote.orientation_smooth.z, 0.19f, 1e-5f);
    EXPECT_EQ(local.orientation_smooth.x, 1.0f) << "the camera smooths the local view";
    player_set_clock(nullptr);
}

// The fixed steps run the game whether frames are drawn or not: with no frame step at all, a held
// SMG trigger fires ten shots a second of game time, at 7 frames a second as at 300.
TEST(MainLoopPlayers, WithNoFrameDrawnAHeldTriggerFiresAtTheWeaponsRate) {
    map_init();
    config_settings_reset();
    particle_init();
    tracer_init();
    for (double frame_seconds : {1.0 / 7.0, 1.0 / 300.0}) {
        SCOPED_TRACE(frame_seconds);
        players_reset();
        controller_reset();
        player_set_local_id(0);
        Player& me = place(0, 300.5f, 40.0f, 300.5f);
        me.team = 0;
        me.weapon = WEAPON_SMG;
        me.held_item = TOOL_GUN;
        me.item_lowered_time = me.item_raise_time = me.tool_use_time = -10.0f;
        inventory_init();
        camera_set_mode(CAMERA_FIRST_PERSON);

        MainLoop loop;
        main_loop_init(&loop);
        loop.clock = fake_clock;
        loop.frame = nullptr; // nothing drawn
        // The steps alone: no wait between the frames (the scripted clock would never see one end).
        loop.budget = [] { return 0.0; };
        fake_now = 0.0;
        main_loop_iterate(&loop);
        controller_button(0, ACTION_PRESS, 0.0f);
        while (fake_now < 2.0 - 1e-9) {
            fake_now += frame_seconds;
            main_loop_iterate(&loop);
        }
        EXPECT_EQ(local_ammo, 30 - 20) << "twenty shots in two seconds";
        EXPECT_GE(loop.fixed_steps, 119u);
    }
}
