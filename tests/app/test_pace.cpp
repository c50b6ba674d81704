// The pace of the main loop: a game follows the vsync setting, the menus draw often while used and
// seldom while they rest.
#include "app/pace.h"

#include <gtest/gtest.h>

#include <string>

TEST(Pace, FramesLastAsTheScreenAndTheSettingsSay) {
    struct Case {
        const char* what;
        PaceState state;
        double fps; // 0: no wait at all
    } cases[] = {
        // A game: the setting alone, whatever the input.
        {"game, vsync 0: flat out", {true, 0, 60, 0.0, true}, 0},
        {"game, vsync 1: the display's rate", {true, 1, 75, 10.0, false}, 75},
        {"game, vsync 1, rate unknown", {true, 1, 0, 0.0, true}, 60},
        {"game, vsync 144", {true, 144, 60, 0.0, true}, 144},
        {"game, vsync 2", {true, 2, 60, 0.0, true}, 2},
        // The menus: 60 while input arrives, 30 awake, 4 resting, whatever vsync 0 or 1 say.
        {"menu, input", {false, 0, 60, 0.1, true}, 60},
        {"menu, input just long enough ago", {false, 0, 60, 0.5, true}, 30},
        {"menu, awake", {false, 1, 60, 1.0, true}, 30},
        {"menu, resting", {false, 0, 60, 5.0, false}, 4},
        {"menu, resting, vsync 1 at 144 Hz", {false, 1, 144, 5.0, false}, 4},
        {"menu, input, vsync 1 at 50 Hz", {false, 1, 50, 0.0, true}, 50},
        // A cap below the menus' rate holds for them too.
        {"menu, input, vsync 20", {false, 20, 60, 0.0, true}, 20},
        {"menu, resting, vsync 20", {false, 20, 60, 5.0, false}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double budget = pace_budget(c.state);
        if (c.fps == 0)
            EXPECT_EQ(budget, 0.0);
        else
            EXPECT_DOUBLE_EQ(budget, 1.0 / c.fps);
    }
}
