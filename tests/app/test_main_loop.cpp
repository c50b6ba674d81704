// Timing rules of the main loop, driven by a scripted clock instead of the window system's.
#include "base/config.h"
#include "app/main.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "platform/window.h"
#include "world/map.h"
#include "support/settings_edit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A clock that only moves when the test (or the fake sleep) moves it. Readings are rounded to single
// precision exactly as the window clock rounds them.
double fake_now = 0.0;
double fake_clock(void) { return static_cast<double>(static_cast<float>(fake_now)); }

std::vector<float> fixed_steps;
std::vector<double> fixed_step_times;
std::vector<float> variable_steps;
std::vector<double> sleeps;
double frame_cost = 0.0; // seconds the frame itself takes
int frames = 0;
int steps_before_first_frame_fixed = -1;
int steps_before_first_frame_variable = -1;

void record_fixed(float dt, double now) {
    fixed_steps.push_back(dt);
    fixed_step_times.push_back(now);
}
void record_variable(float dt) { variable_steps.push_back(dt); }
void fake_frame(void) {
    if (frames++ == 0) {
        steps_before_first_frame_fixed = static_cast<int>(fixed_steps.size());
        steps_before_first_frame_variable = static_cast<int>(variable_steps.size());
    }
    fake_now += frame_cost;
}
void fake_sleep(double seconds) {
    sleeps.push_back(seconds);
    fake_now += seconds;
}

class MainLoopTiming : public ::testing::Test {
protected:
    MainLoop loop;
    void SetUp() override {
        config_settings_reset();
        test_settings_set(&Settings::vsync, 0); // flat out: the steps alone, no wait between frames
        fake_now = 0.0;
        fixed_steps.clear();
        fixed_step_times.clear();
        variable_steps.clear();
        sleeps.clear();
        frame_cost = 0.0;
        frames = 0;
        steps_before_first_frame_fixed = steps_before_first_frame_variable = -1;
        window_set_frames_per_second(-1);
        loop.clock = fake_clock;
        loop.sleep = fake_sleep;
        loop.fixed_step = record_fixed;
        loop.variable_step = record_variable;
        loop.frame = fake_frame;
    }
};

TEST_F(MainLoopTiming, FirstFrameAfterTwoSecondsCatchesUpBeforeDrawing) {
    fake_now = 2.0;
    double dt = main_loop_iterate(&loop);
    EXPECT_DOUBLE_EQ(dt, 2.0);
    // 2 s of 1/60 s steps, give or take the rounding of the last one.
    EXPECT_GE(steps_before_first_frame_fixed, 119);
    EXPECT_LE(steps_before_first_frame_fixed, 120);
    EXPECT_GE(steps_before_first_frame_variable, 119);
    EXPECT_LE(steps_before_first_frame_variable, 120);
    for (float s : fixed_steps)
        EXPECT_FLOAT_EQ(s, 0.016666668f);
    for (float s : variable_steps)
        EXPECT_FLOAT_EQ(s, static_cast<float>(1.0 / 60.0));
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(frames_per_second, 0); // 1 / 2 s, truncated
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(MainLoopTiming, SteadyFiveMillisecondFrames) {
    fake_now = 2.0;
    main_loop_iterate(&loop);
    // One 5 ms frame to absorb what the catch-up frame left over.
    fake_now += 0.005;
    main_loop_iterate(&loop);
    size_t fixed_before = fixed_steps.size();
    std::vector<int> fixed_frames;
    for (int frame = 0; frame < 60; frame++) {
        size_t fixed = fixed_steps.size();
        size_t variable = variable_steps.size();
        fake_now += 0.005;
        main_loop_iterate(&loop);
        ASSERT_EQ(variable_steps.size(), variable + 1) << "frame " << frame;
        EXPECT_NEAR(variable_steps.back(), 0.005f, 1e-6f);
        size_t ran = fixed_steps.size() - fixed;
        ASSERT_LE(ran, 1u) << "frame " << frame;
        if (ran)
            fixed_frames.push_back(frame);
        EXPECT_GE(frames_per_second, 199);
        EXPECT_LE(frames_per_second, 200);
    }
    // 60 frames of 5 ms are 0.3 s: 18 fixed steps, on every third or fourth frame.
    size_t total = fixed_steps.size() - fixed_before;
    EXPECT_GE(total, 17u);
    EXPECT_LE(total, 19u);
    for (size_t i = 1; i < fixed_frames.size(); i++) {
        int gap = fixed_frames[i] - fixed_frames[i - 1];
        EXPECT_TRUE(gap == 3 || gap == 4) << "gap " << gap;
    }
}

TEST_F(MainLoopTiming, ZeroLengthFrameRunsNoSubStep) {
    fake_now = 0.010;
    main_loop_iterate(&loop);
    size_t variable = variable_steps.size();
    size_t fixed = fixed_steps.size();
    int fps = frames_per_second;
    // Same clock reading again: dt is exactly 0.
    double dt = main_loop_iterate(&loop);
    EXPECT_EQ(dt, 0.0);
    EXPECT_EQ(variable_steps.size(), variable);
    EXPECT_EQ(fixed_steps.size(), fixed);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(frames_per_second, fps);
    // Time not yet simulated is kept for the next frame.
    fake_now += 0.004;
    main_loop_iterate(&loop);
    EXPECT_EQ(variable_steps.size(), variable + 1);
}

TEST_F(MainLoopTiming, SlowFrameIsReplayedInShortSteps) {
    fake_now = 0.010;
    main_loop_iterate(&loop);
    size_t variable = variable_steps.size();
    fake_now += 0.050;
    main_loop_iterate(&loop);
    // 50 ms in steps of at most 1/60 s.
    ASSERT_GE(variable_steps.size() - variable, 2u);
    double covered = 0.0;
    for (size_t i = variable; i < variable_steps.size(); i++) {
        EXPECT_LE(variable_steps[i], static_cast<float>(1.0 / 60.0));
        covered += variable_steps[i];
    }
    EXPECT_NEAR(covered, 0.050, 1.0 / 60.0);
    EXPECT_EQ(frames_per_second, 20);
}

struct CapCase {
    int vsync;
    int swap_interval;
    int fps; // the frame rate the loop sleeps to; 0 when it never sleeps
};

class MainLoopCap : public MainLoopTiming, public ::testing::WithParamInterface<CapCase> {};

// vsync 1 sleeps to the display's refresh rate (60 where there is no window to ask), for the swaps
// that do not wait for it.
TEST_P(MainLoopCap, SleepsToTheCapOfTheSetting) {
    const CapCase& c = GetParam();
    test_settings_set(&Settings::vsync, c.vsync);
    EXPECT_EQ(window_swap_interval_for(c.vsync), c.swap_interval);
    frame_cost = 0.010;
    fake_now = 1.0;
    main_loop_iterate(&loop); // start-up frame
    double start = fake_clock();
    for (int i = 0; i < 4; i++)
        main_loop_iterate(&loop);
    double elapsed = fake_clock() - start;
    if (c.fps) {
        ASSERT_EQ(sleeps.size(), 5u);
        // Each frame is stretched to 1/fps: the 10 ms of drawing plus the sleep.
        for (double s : sleeps)
            EXPECT_NEAR(s, 1.0 / c.fps - 0.010, 1e-5);
        EXPECT_NEAR(elapsed, 4.0 / c.fps, 1e-4);
        EXPECT_NEAR(frames_per_second, c.fps, 1);
    } else {
        EXPECT_TRUE(sleeps.empty());
        EXPECT_NEAR(elapsed, 0.040, 1e-4);
        EXPECT_EQ(frames_per_second, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Vsync, MainLoopCap,
                         ::testing::Values(CapCase{0, 0, 0}, CapCase{1, 1, 60}, CapCase{2, 0, 2}, CapCase{30, 0, 30}),
                         [](const ::testing::TestParamInfo<CapCase>& info) {
                             return "vsync" + std::to_string(info.param.vsync);
                         });

// The loop asks for the budget again after each wait: a wait cut short by an event (here: the first
// one, at a third of its length) goes on for the rest, and a budget that shrinks meanwhile (input that
// wakes the menus) ends the frame sooner.
double budget_now = 0.0;
int budget_asked = 0;
double scripted_budget(void) {
    budget_asked++;
    return budget_now;
}
void short_sleep(double seconds) {
    sleeps.push_back(seconds);
    fake_now += sleeps.size() == 1 ? seconds / 3.0 : seconds;
}

TEST_F(MainLoopTiming, WaitsAreAskedAgainAfterAnEvent) {
    loop.budget = scripted_budget;
    loop.sleep = short_sleep;
    budget_now = 0.25;
    fake_now = 1.0;
    main_loop_iterate(&loop);
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_NEAR(sleeps[0], 0.25, 1e-6);
    EXPECT_NEAR(sleeps[1], 0.25 * 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(fake_clock() - 1.0, 0.25, 1e-6);
    EXPECT_EQ(budget_asked, 3);

    sleeps.clear();
    const double start = fake_clock();
    budget_now = 0.0; // nothing to wait for: no wait at all
    main_loop_iterate(&loop);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_NEAR(fake_clock() - start, 0.0, 1e-6);
}

TEST_F(MainLoopTiming, FrameLongerThanTheCapDoesNotSleep) {
    test_settings_set(&Settings::vsync, 50); // 20 ms budget
    frame_cost = 0.030;
    fake_now = 1.0;
    main_loop_iterate(&loop);
    main_loop_iterate(&loop);
    EXPECT_TRUE(sleeps.empty());
}

double steady_seconds(void) {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now();
    return duration<double>(steady_clock::now() - origin).count();
}

TEST(MainLoopSleep, RealSleepHoldsTheCap) {
    config_settings_reset();
    test_settings_set(&Settings::vsync, 20); // 50 ms a frame
    MainLoop loop;
    loop.clock = steady_seconds;
    loop.last_frame_start = steady_seconds();
    double start = steady_seconds();
    for (int i = 0; i < 4; i++)
        main_loop_iterate(&loop);
    double elapsed = steady_seconds() - start;
    // The sleep may overshoot, never undershoot by more than the clock's resolution.
    EXPECT_GE(elapsed, 4 * 0.050 - 0.002);
}

// The loop's own steps: grenades in the fixed step, tracers and particles in the variable sub-steps,
// each exactly once for a frame of 1/60 s.
TEST(MainLoopSteps, EffectsAdvanceInTheirSteps) {
    config_settings_reset();
    map_init();
    fake_now = 0.0;
    effects_set_clock(fake_clock);
    particle_init();
    tracer_init();
    grenade_init();
    ASSERT_TRUE(grenade_throw(0, 10.0f, {100.5f, 40.5f, 100.5f}, {0.2f, 0.0f, 0.0f}));
    particle_create(0xFF, 200.5f, 40.5f, 200.5f, 0.0f, 1.0f, 1, 0.2f, 0.2f);
    ASSERT_TRUE(tracer_add(WEAPON_RIFLE, 300.0f, 50.0f, 300.0f, 8.0f, 0.0f, 0.0f));
    Grenade grenade = grenades[0];
    Particle particle = particles[0];
    const float tracer_x = tracers[0].position.x;

    MainLoop loop;
    main_loop_init(&loop);
    loop.clock = fake_clock;
    loop.sleep = fake_sleep;
    loop.frame = nullptr;
    fake_now = 1.0 / 60.0;
    main_loop_iterate(&loop);
    effects_set_clock(nullptr);

    grenade_move(&grenade, 0.016666668f);
    EXPECT_EQ(grenades[0].position.x, grenade.position.x);
    EXPECT_EQ(grenades[0].position.y, grenade.position.y);
    particle_step(&particle, static_cast<float>(1.0 / 60.0));
    EXPECT_EQ(particles[0].position.y, particle.position.y);
    EXPECT_EQ(particles[0].velocity.y, particle.velocity.y);
    EXPECT_FLOAT_EQ(tracers[0].position.x, tracer_x + 8.0f * 32.0f / 60.0f);
}

} // namespace

// Each fixed step gets the time it ends at: the frame's start less the time still to simulate. The
// steps of one frame, however many, lie a 60th of a second apart, and the times go on evenly from
// frame to frame at any frame rate; a demo played twice as fast runs them twice as close on the real
// clock.
double time_scale_two(void) { return 2.0; }

TEST_F(MainLoopTiming, FixedStepsEndAStepApartAtAnyFrameRate) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        loop = MainLoop{};
        SetUp();
        loop.time_scale = scale == 2.0 ? time_scale_two : nullptr;
        fake_now = 0.0;
        main_loop_iterate(&loop);
        for (double frame : {1.0 / 7.0, 1.0 / 300.0, 1.0 / 45.0, 0.25}) {
            for (int i = 0; i < 10; i++) {
                fake_now += frame;
                main_loop_iterate(&loop);
            }
        }
        ASSERT_GT(fixed_step_times.size(), 100u);
        for (size_t i = 1; i < fixed_step_times.size(); i++)
            ASSERT_NEAR(fixed_step_times[i] - fixed_step_times[i - 1], 1.0 / 60.0 / scale, 1e-6) << "step " << i;
        // The last step ends no later than the frame began, and less than a step before.
        EXPECT_LE(fixed_step_times.back(), loop.last_frame_start + 1e-9);
        EXPECT_GT(fixed_step_times.back(), loop.last_frame_start - 1.0 / 60.0 / scale - 1e-9);
    }
}
