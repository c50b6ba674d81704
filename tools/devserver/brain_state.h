#pragma once
// What a bot's brain keeps between steps, shared by its two halves: brain.cpp (the objective, the
// way there, the keys) and brain_fight.cpp (what it sees, its aim, its gun and grenades). Server
// thread only.
#include "paths.h"
#include "play.h"

#include <random>
#include <vector>

struct Player;
struct DevBrainHooks; // brain.h

// How a bot of each skill fights.
struct DevBrainSkill {
    float reaction;     // seconds from first seeing a target to the first shot
    float turn;         // radians a second the view turns at most
    float aim_error;    // radians the aim is off, drawn anew now and then
    float spread;       // times the weapon's own spread
    float sight;        // blocks it sees players at
    float grenades;     // the chance it throws one at a group it sees
    int cover_health;   // below this it falls back to restock
};

enum DevBrainEdit { DEVBRAIN_NO_EDIT = 0, DEVBRAIN_DIGGING, DEVBRAIN_BRIDGING, DEVBRAIN_PILLARING, DEVBRAIN_THROWING };

// What the step is given to look at and to act on.
struct DevBrainWorld {
    const DevBrainHooks& match; // what it asks of the match and does through it
    DevPlay* play;
    const DevPlayer* players;
    const Player* body; // its movement record (airborne, velocity)
    double now;
};

// What the brain wants of the body this step: a way to move and how, where to look without a fight.
struct DevBrainMove {
    bool moving = false;
    float direction[2] = {0.0f, 0.0f}; // across, a unit vector
    bool jump = false;
    bool sprint = false;
    bool secondary = false; // the tool's second button held (the spade's dig)
    float look[3] = {1.0f, 0.0f, 0.0f};
    int tool = -1;          // the tool it needs in hand, -1: the gun
};

struct DevBrain {
    int id;
    DevBrainSkill skill;
    bool defends;
    std::mt19937 random;
    bool alive = false;
    long steps = 0;
    // The objective.
    float goal[3] = {0, 0, 0};
    float goal_reach = 1.5f;
    double goal_chosen_at = -1e9;
    float patrol[3] = {0, 0, 0};
    double patrol_at = -1e9;
    // The way there.
    std::vector<DevPathStep> path;
    size_t next = 0;
    int serial = 0;
    bool asked = false;
    double asked_at = -1e9;
    float planned_goal[3] = {0, 0, 0};
    double planned_at = -1e9;
    bool replan = false;
    bool may_dig = true, may_build = true;
    double no_way_until = -1e9;
    // Progress, to notice when it is stuck.
    float last_position[3] = {0, 0, 0};
    double progress_at = 0.0;
    int stuck = 0;
    // A change of the map under way (or a throw).
    int edit = DEVBRAIN_NO_EDIT;
    double edit_since = 0.0;
    int edit_cell[3] = {0, 0, 0};
    int edit_tries = 0;
    bool jumped = false;
    // The view.
    float yaw = 0.0f, pitch = 0.0f;
    // The fight.
    int target = -1;
    double target_since = 0.0;
    double target_seen_at = -1e9;
    float aim_offset[2] = {0.0f, 0.0f};
    double aim_offset_at = -1e9;
    int attacker = -1;
    double hurt_at = -1e9;
    double last_shot = -1e9;
    double reload_until = -1e9;
    double grenade_at = -1e9;
    float throw_velocity[3] = {0, 0, 0};
    float throw_fuse = 0.0f;
    // What it holds, and since when.
    int tool = 2;
    double tool_at = 0.0;
    bool trigger = false;              // the gun's button held (the fight's wish)
    uint8_t keys = 0, buttons = 0;     // what the server was last told
};

constexpr float DEVBRAIN_STEP = 1.0f / 60.0f;
// Seconds a fresh tool takes before it can be used, as a player's.
constexpr double DEVBRAIN_TOOL_RAISE = 0.5;

// brain_fight.cpp: looking for enemies (now and then), and the fight of this step: the view turned
// (to the target, else where move.look points) and the gun fired, reloaded, or a grenade thrown.
void devbrain_perceive(DevBrain* b, const DevBrainWorld& w);
void devbrain_fight(DevBrain* b, const DevBrainWorld& w, DevBrainMove* move);
// Whether it sees a target now.
bool devbrain_has_target(const DevBrain* b, double now);
// The view from yaw and pitch (wire: z down, so a positive pitch looks down).
void devbrain_view(const DevBrain* b, float out[3]);
// Turns the view towards a direction, as fast as its skill lets it.
void devbrain_turn_to(DevBrain* b, const float direction[3]);
bool devbrain_tool_ready(const DevBrain* b, int tool, double now);
