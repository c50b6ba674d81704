#pragma once
// The playback: a demo file's packets handed to the dispatcher between the simulation steps they
// arrived between, at half to four times the speed, paused or skipped ahead. Main thread only; this
// module is the only writer of its record.
#include <cstdint>

#include "net/demo_file.h"

enum { DEMO_SPEED_COUNT = 4, DEMO_SPEED_NORMAL = 1 };
// Half, normal, double and quadruple speed.
extern const float DEMO_SPEEDS[DEMO_SPEED_COUNT];

struct DemoPlayback {
    int active; // a demo is open
    int paused;
    int ended;  // every record was delivered
    int speed;  // index into DEMO_SPEEDS
    uint64_t steps;   // simulation steps played since the start
    uint64_t skip_steps; // a skip forward asked for and not yet run
    uint32_t delivered;
    uint32_t records;
    uint32_t length_ms; // time of the last record
    DemoHeader header;
    char path[DEMO_PATH_SIZE];
};

const DemoPlayback& demo_playback(void);

// Opens a demo for playback: the session layer is set up as for a fresh server that is never
// answered (no cache: the demo holds its own map). False, with an ERROR line, when it cannot be
// played; *reason (optional) receives the text to show.
bool demo_play_open(const char* path, const char** reason = nullptr);
void demo_play_close(void);
// Dispatches every record that arrived before the simulation's next step (demo_play_steps steps run),
// as far as the frame's budget for received packets goes (network_dispatch.h, the same as a live
// session's); returns how many. The last one marks the playback ended.
int demo_play_deliver(void);
// Records are due that the frame had no room for: the demo's clock waits for them.
bool demo_play_held(void);
// One fixed simulation step was played; the demo's clock follows unless records are held.
void demo_play_step_done(void);
// Seconds of the recording played: the steps run at the recording's step rate.
double demo_play_seconds(void);
// The factor the simulation clock runs at: 0 while paused or after the end, else the speed.
float demo_play_time_scale(void);
void demo_play_toggle_pause(void);
void demo_play_faster(void);
void demo_play_slower(void);
// Asks to skip forward so many seconds (run by the game loop without drawing).
void demo_play_skip(double seconds);
// The skip asked for, in steps, and forgets it.
uint64_t demo_play_take_skip(void);
// Steps of a skip that a frame could not run: asked for again, before any new skip.
void demo_play_keep_skip(uint64_t steps);
