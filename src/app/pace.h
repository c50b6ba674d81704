#pragma once
// The pace of the main loop: how long a frame lasts at least, so that the program draws no more than
// what is seen needs. A game follows the vsync setting; the menus draw often while they are used and
// seldom while they rest.

// Frames per second of the menus: while input arrives, awake without input (the background drifts),
// and resting (still drawn, so that what the services and pings bring shows within a quarter second).
constexpr int PACE_MENU_INPUT_FPS = 60;
constexpr int PACE_MENU_AWAKE_FPS = 30;
constexpr int PACE_MENU_RESTING_FPS = 4;
// Input this recent counts as arriving.
constexpr double PACE_INPUT_SECONDS = 0.5;
// The refresh rate of a display that does not say its own.
constexpr int PACE_DEFAULT_REFRESH_RATE = 60;

struct PaceState {
    bool world;         // the screen draws the world: a game, a map, a demo
    int vsync;          // the setting: 0 flat out, 1 synchronised to the display, N > 1 at most N a second
    int refresh_rate;   // of the display; 0 when unknown
    double since_input; // seconds since the last input or window event
    bool menus_awake;   // hud_menu_awake
};

// The seconds a frame lasts at least (0: as fast as it goes). In a game: 1 / vsync for a cap, for
// vsync 1 one refresh of the display (the swap waits for it where the driver synchronises; where it
// does not, as under software OpenGL, the loop sleeps the rest), nothing for vsync 0. In the menus:
// the menus' own rate of the moment, never faster than a game would be drawn.
double pace_budget(const PaceState& state);
// The same for the screen, the settings and the window as they are now.
double pace_frame_budget(void);
// As for a screen with the world, whatever the screen is: the vsync setting's pace alone.
double pace_game_budget(void);
