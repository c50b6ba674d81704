#pragma once
// The match's bots: each a player without a client whose brain gives it, step by step, exactly what
// a client gives the server (input keys, a view, mouse buttons, the tool in hand, block actions, a
// grenade, a reload), so it moves by the same physics and can do nothing a player cannot. A brain
// plays its team's objective (capture the flag: take the enemy intel home, escort or hunt the
// carrier, defend its own; territorial control: go to the territories its team does not hold), finds
// its way there by the path worker's searches (paths.h), digging through and building over what
// blocks the way, and fights like a person of its skill: it sees only what a line of sight reaches,
// turns no faster than its skill lets it, reacts after a delay, spreads its shots, takes cover when
// hurt, reloads, throws grenades at groups. Server thread only, from the match's step.
#include <cstdint>

struct DevBrain;
struct DevPlay;
struct DevPhysics;
struct DevPathAnswer;
struct DevPathQuery;
struct DevObjectives;
struct PlayerMap;

// What a bot asks of the match it plays in, and does through it: the match wires these (context: the
// match). It asks for the objectives, the map as the physics asks it and its grenades left; it
// shoots its gun along its view (the server finds what it hits), throws a grenade along a velocity
// with a fuse, builds or digs a block (false: refused), reloads, each checked and applied as a
// client's would be; and it asks the path worker for a way (the answer comes to devbrain_path).
struct DevBrainHooks {
    void* context;
    const DevObjectives& (*objectives)(void* context);
    const PlayerMap& (*map)(void* context);
    int (*grenades)(void* context, int bot);
    void (*shoot)(void* context, int bot, float spread_factor);
    void (*throw_grenade)(void* context, int bot, const float velocity[3], float fuse);
    bool (*block)(void* context, int bot, int action, int x, int y, int z);
    void (*reload)(void* context, int bot);
    void (*request_path)(void* context, int bot, int serial, const DevPathQuery& query);
};

// A bot of skill 0 (slow, wild) to 3 (sharp); a defender keeps to its own intel in capture the flag.
DevBrain* devbrain_create(int id, int skill, bool defends, uint32_t seed);
void devbrain_destroy(DevBrain* brain);

// One step's decisions, before the step moves everybody (now: the step's server time).
void devbrain_think(DevBrain* brain, const DevBrainHooks& match, DevPlay* play, const DevPhysics* physics, double now);
// A way the path worker found for it.
void devbrain_path(DevBrain* brain, DevPathAnswer&& answer);
void devbrain_spawned(DevBrain* brain, double now);
void devbrain_died(DevBrain* brain);
// Somebody hurt it: it turns to him.
void devbrain_hurt(DevBrain* brain, int attacker, double now);
// A block changed: a way through it is looked for again.
void devbrain_map_changed(DevBrain* brain, int x, int y, int z);
