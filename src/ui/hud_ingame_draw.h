#pragma once
// The in-game screen's drawing: the 2-D overlay over the world (the loading screen, network
// statistics, selection prompts, scoreboard, spectator prompts and the respawn countdown, scope or
// crosshair, hit direction, health, ammunition and blocks with the palette, chat or the controls
// help, the capture bar, the maps, the target's name, the exit prompt, the centre message and the
// frame counter, in that order) and the 3-D items in front of the world (tool bar, selection
// models, the carried intel or the nearby command post). It reads game state and changes none of
// it.
#include "ui/hud.h"
#include "ui/hud_layout.h"

// The Hud callbacks of the in-game screen.
void hud_ingame_render_2D(mu_Context* ctx, float scale_x, float scale_y);
void hud_ingame_render_3D(void);

// The bar heights of one network statistics sample, in units of s: out + in and in against the
// largest out + in of all samples (no bars when every sample is empty), and the ping.
struct HudNetworkBar {
    float total, in, ping;
};
HudNetworkBar hud_network_bar(int outgoing, int ingoing, int avg_ping, int largest_total);

// The scope picture of a weapon: zoom after a shot, and its rectangle (top-left, y up) for a window
// of width x height. False when the picture has no size (it did not decode): the crosshair instead.
struct HudScope {
    float zoom;
    float x, y, w, h;
};
bool hud_scope(float since_shot, float fire_delay, int image_width, int image_height, float width, float height,
               HudScope* out);

// The connected players in scoreboard order: by score, highest first, equal scores by id. Returns
// their number; ids receives them.
int hud_scoreboard_order(int ids[256]);
// The "%i-%i" of a team's score line for the game mode, or an empty text for a mode without one.
void hud_team_score(int team, char* out, int size);

// Progress of the territory capture bar at that time, or a negative value when none is drawn (no
// capture under way near the local player, a territory its capturing team owns, or complete).
float hud_capture_progress(float now);

// The number the respawn countdown shows at now, or -1 when it does not run.
int hud_countdown_number(float now, float death_time, int respawn_time);

// The line a demo's viewer sees at the top: the time played of the demo's length (minutes and
// seconds), then the speed ("x0.5" ... "x4"), or "PAUSED", or "END" once every packet was played.
void hud_demo_line(double played, double length, float speed, int paused, int ended, char* out, int size);
