#include "app/app_demo.h"

#include "app/simulation.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/session.h"
#include "net/demo_play.h"
#include "net/network.h"
#include "platform/window.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_menu.h"
#include "world/map.h"

static_assert(SIMULATION_FIXED_STEP * DEMO_STEPS_PER_SECOND > 0.999999 && SIMULATION_FIXED_STEP * DEMO_STEPS_PER_SECOND < 1.000001,
              "demos count the main loop's fixed steps");

namespace {

constexpr float STEP = static_cast<float>(SIMULATION_FIXED_STEP);
// Where the viewer starts: above the middle of the map, looking a little down.
constexpr float VIEW_HEIGHT_ABOVE_MAP = 16.0f;
constexpr float VIEW_POLAR = 2.2f;

// The viewer has been placed in this playback's world.
bool placed = false;

// One step of the simulation as the main loop runs it, without the camera; what a skip runs.
void skipped_step(void) {
    app_demo_before_step();
    simulation_fixed_step(STEP, static_cast<float>(window_time()));
    simulation_world_step(STEP);
    app_demo_after_step();
}

} // namespace

bool app_demo_open(const char* path, const char** reason) {
    if (!demo_play_open(path, reason))
        return false;
    placed = false;
    players_reset();
    chat_clear();
    camera_set_mode(CAMERA_OVERVIEW);
    hud_ingame_select(HUD_SELECTION_NONE);
    return true;
}

bool app_demo_start(const char* path, const char** reason) {
    if (!app_demo_open(path, reason))
        return false;
    // Switched only after a successful open, and needed: app_demo_frame ends a playback whose
    // active screen is not the in-game one.
    hud_change(&hud_ingame);
    return true;
}

void app_demo_stop(void) {
    if (!demo_playback().active)
        return;
    log_info("Demo playback of %s ended", demo_playback().path);
    demo_play_close();
    placed = false;
}

bool app_demo_playing(void) { return demo_playback().active != 0; }

double app_demo_time_scale(void) { return app_demo_playing() ? demo_play_time_scale() : 1.0; }

void app_demo_before_step(void) { demo_play_deliver(); }

void app_demo_after_step(void) { demo_play_step_done(); }

void app_demo_frame(void) {
    if (!app_demo_playing())
        return;
    // The settings and controls opened from the game menu are still the game.
    if (hud_active != &hud_ingame && !hud_menu_from_game()) {
        app_demo_stop();
        return;
    }
    demo_play_deliver();
    // Skipping plays the steps at once and draws only the frame after them; the steps the frame's
    // budget for packets has no room for are played in the frames after.
    uint64_t n = demo_play_take_skip();
    for (; n > 0 && app_demo_playing() && !demo_playback().ended && !demo_play_held(); n--)
        skipped_step();
    if (n > 0 && app_demo_playing() && !demo_playback().ended)
        demo_play_keep_skip(n);
}

void app_demo_state_received(const PacketStateData*) {
    session_watch(APP_DEMO_VIEWER_ID);
    camera_set_mode(CAMERA_SPECTATOR);
    if (!placed) {
        camera_set_follow(0);
        camera_set_position(map_size_x * 0.5f, static_cast<float>(map_size_y) + VIEW_HEIGHT_ABOVE_MAP,
                            map_size_z * 0.5f);
        camera_set_angles(0.0f, VIEW_POLAR);
        placed = true;
    }
    chat_hidepopup();
    hud_ingame_select(HUD_SELECTION_NONE);
}

// A replay runs no frames: each of its steps has a frame's budget for the packets.
uint64_t app_demo_replay_steps(uint64_t steps) {
    uint64_t run = 0;
    while (app_demo_playing() && demo_playback().steps < steps) {
        network_dispatch_new_frame();
        app_demo_before_step();
        simulation_fixed_step(STEP, static_cast<float>(window_time()));
        app_demo_after_step();
        run++;
    }
    if (app_demo_playing()) {
        network_dispatch_new_frame();
        demo_play_deliver();
    }
    return run;
}

uint64_t app_demo_replay_to_end(void) {
    uint64_t run = 0;
    for (;;) {
        network_dispatch_new_frame();
        app_demo_before_step();
        if (!app_demo_playing() || demo_playback().ended)
            return run;
        simulation_fixed_step(STEP, static_cast<float>(window_time()));
        app_demo_after_step();
        run++;
    }
}
