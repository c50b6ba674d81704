#pragma once
// A demo watched in the game: opening it (from the command line or the browser's list), the viewer's
// place in it (a spectator of his own, never one of the recorded players), and the main loop's
// clocks while it plays: the simulation runs at the demo's speed, stops while paused, and a skip
// plays its steps at once without drawing, while the free camera keeps the real clock. The demo's
// packets reach the dispatcher between the fixed steps they arrived between (net/demo_play.h).

#include <cstdint>

struct PacketStateData;

// The player id the viewer takes: the recorded client's own player becomes one of the others, shown
// as the server saw him.
constexpr uint8_t APP_DEMO_VIEWER_ID = 255;

// Opens the demo and enters the in-game screen. False (logged, with the reason to show in *reason)
// when it cannot be played.
bool app_demo_start(const char* path, const char** reason = nullptr);
// The same without a screen (headless replays): the game's records start afresh for the demo.
bool app_demo_open(const char* path, const char** reason = nullptr);
// Ends the playback (leaving the in-game screen ends it too).
void app_demo_stop(void);
bool app_demo_playing(void);

// The main loop's calls while a demo plays; each does nothing otherwise.
// The factor for the simulation's clock: 1 without a demo.
double app_demo_time_scale(void);
// Around every fixed step: what arrived before it, then the step counted.
void app_demo_before_step(void);
void app_demo_after_step(void);
// Once per frame after the network update: what arrived after the frame's last step, a skip asked
// for, and the end of the playback when the in-game screen was left.
void app_demo_frame(void);

// The world state of the demo: the viewer's id, a spectator camera, no join menu.
void app_demo_state_received(const PacketStateData* state);

// Headless replay of the open demo, as fast as the simulation goes: steps until `steps` fixed steps
// have run in all (records on the way delivered between them); returns the steps run.
uint64_t app_demo_replay_steps(uint64_t steps);
// The same up to the last record.
uint64_t app_demo_replay_to_end(void);
