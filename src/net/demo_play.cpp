// Playback: the recorded packets through the session's own dispatcher, each one between the two
// simulation steps it arrived between, with no server and nothing sent. The game loop runs the
// steps (at the speed asked for) and calls in here; the in-game keys change speed, pause and skip.
#include "net/demo_play.h"

#include "base/log.h"
#include "net/network.h"

#include <cmath>
#include <cstring>

const float DEMO_SPEEDS[DEMO_SPEED_COUNT] = {0.5f, 1.0f, 2.0f, 4.0f};

namespace {

DemoPlayback state = {};
DemoReader* reader = nullptr;
// The record read ahead and not yet delivered.
DemoRecord next = {};
bool has_next = false;
// The last delivery stopped at the frame's budget with records still due.
bool held = false;

void read_ahead() { has_next = demo_reader_next(reader, &next); }

// The next record arrived before the simulation's next step.
bool due() { return has_next && demo_steps_at(next.time_ms, state.header.steps_per_second) <= state.steps; }

void mark_ended() {
    if (state.ended)
        return;
    state.ended = 1;
    const double seconds = demo_play_seconds();
    log_info("Demo ended at %d:%06.3f (%u packets)", int(seconds / 60.0), std::fmod(seconds, 60.0), state.delivered);
}

} // namespace

const DemoPlayback& demo_playback(void) { return state; }

bool demo_play_open(const char* path, const char** reason) {
    demo_play_close();
    DemoHeader header{};
    DemoReader* opened = path ? demo_reader_open(path, &header) : nullptr;
    if (!opened) {
        if (reason)
            *reason = header.version > 0 && header.version != DEMO_FORMAT_VERSION ? "Demo of another version"
                                                                                   : "Not a demo file";
        return false;
    }
    // No server: nothing is answered, and the map comes from the demo alone, never from the cache.
    network_disconnect();
    network_map_reset();
    network_map_set_server("", 0);
    network_dispatch_new_session();
    network_state_reset();
    reader = opened;
    state = DemoPlayback{};
    state.active = 1;
    state.speed = DEMO_SPEED_NORMAL;
    state.header = header;
    state.records = demo_reader_records(reader);
    state.length_ms = demo_reader_length_ms(reader);
    snprintf(state.path, sizeof state.path, "%s", path);
    log_info("Playing demo %s: %s, protocol %d, %u packets, %.1f s", path, header.address, header.protocol,
             state.records, state.length_ms / 1000.0);
    read_ahead();
    if (!has_next)
        mark_ended();
    return true;
}

void demo_play_close(void) {
    if (reader)
        demo_reader_close(reader);
    reader = nullptr;
    has_next = false;
    held = false;
    if (state.active)
        network_map_reset();
    state = DemoPlayback{};
}

int demo_play_deliver(void) {
    if (!state.active)
        return 0;
    int delivered = 0;
    while (due() && network_dispatch_takes(next.data, int(next.length))) {
        network_dispatch(next.data, int(next.length));
        // A handler may have closed the playback (leaving the game).
        if (!state.active)
            return delivered + 1;
        state.delivered++;
        delivered++;
        read_ahead();
    }
    held = due();
    if (!has_next)
        mark_ended();
    return delivered;
}

bool demo_play_held(void) { return state.active && held; }

void demo_play_step_done(void) {
    if (state.active && !held)
        state.steps++;
}

double demo_play_seconds(void) {
    return state.header.steps_per_second > 0 ? double(state.steps) / state.header.steps_per_second : 0.0;
}

float demo_play_time_scale(void) {
    if (!state.active || state.paused || state.ended)
        return 0.0f;
    return DEMO_SPEEDS[state.speed];
}

void demo_play_toggle_pause(void) {
    if (!state.active)
        return;
    state.paused = !state.paused;
    log_info("Demo %s at %.3f s", state.paused ? "paused" : "resumed", demo_play_seconds());
}

void demo_play_faster(void) {
    if (state.active && state.speed + 1 < DEMO_SPEED_COUNT)
        state.speed++;
}

void demo_play_slower(void) {
    if (state.active && state.speed > 0)
        state.speed--;
}

void demo_play_skip(double seconds) {
    if (!state.active || state.ended || !(seconds > 0.0))
        return;
    state.skip_steps += uint64_t(std::llround(seconds * state.header.steps_per_second));
}

uint64_t demo_play_take_skip(void) {
    const uint64_t steps = state.skip_steps;
    state.skip_steps = 0;
    return steps;
}

void demo_play_keep_skip(uint64_t steps) { state.skip_steps += steps; }
