#pragma once
// The game rules that servers of this protocol commonly apply, as the match (match.h) applies them:
// what a hit costs by weapon and body part, the spade's blow, a grenade by its distance, a fall by the
// speed it lands with, how fast a weapon's hits may come, and the counts of a round (health, stock,
// respawn, captures). The client computes none of this: it hears the results. Pure functions and
// constants; any thread.

// Hit types of PacketHit.
enum {
    DEVRULES_HIT_TORSO = 0,
    DEVRULES_HIT_HEAD = 1,
    DEVRULES_HIT_ARMS = 2,
    DEVRULES_HIT_LEGS = 3,
    DEVRULES_HIT_SPADE = 4,
};

// Kill types of PacketKillAction.
enum {
    DEVRULES_KILL_WEAPON = 0,
    DEVRULES_KILL_HEADSHOT = 1,
    DEVRULES_KILL_SPADE = 2,
    DEVRULES_KILL_GRENADE = 3,
    DEVRULES_KILL_FALL = 4,
};

constexpr int DEVRULES_HEALTH = 100;
constexpr int DEVRULES_BLOCKS = 50;
constexpr int DEVRULES_GRENADES = 3;
constexpr int DEVRULES_RESPAWN_SECONDS = 8;
constexpr int DEVRULES_CAPTURE_LIMIT = 10;
constexpr int DEVRULES_SPADE_DAMAGE = 100;
constexpr float DEVRULES_SPADE_REACH = 3.0f;
constexpr double DEVRULES_SPADE_DELAY = 0.2; // between two blows
constexpr float DEVRULES_GUN_RANGE = 128.0f;
// A grenade reaches a player this near on each axis, with a clear line to him.
constexpr float DEVRULES_GRENADE_REACH = 16.0f;
constexpr float DEVRULES_GRENADE_FORCE = 4096.0f; // damage = force / squared distance, at most full health
// Landing faster than this (blocks per physics step) hurts: (speed - it)^2 times the force.
constexpr float DEVRULES_HURT_SPEED = 0.58f;
constexpr float DEVRULES_FALL_FORCE = 4096.0f;
// A hit may come this much sooner than its weapon's delay after the one before: the two packets may
// have met different delays on their way (a frame of the client's, or of the server's loop).
constexpr double DEVRULES_SHOT_SLACK = 0.02;
// The pellets of one shotgun shot reach the server together, within this time of the first.
constexpr double DEVRULES_SAME_SHOT = 0.02;

// Damage of one hit of a weapon (0 rifle, 1 SMG, 2 shotgun: one pellet) on a body part, or of the
// spade (hit type 4, any weapon); -1 for a weapon or hit type that does not exist.
int devrules_hit_damage(int weapon, int hit_type);
// The kill a fatal hit of this type makes.
int devrules_kill_type(int hit_type);
// Damage of an explosion at this offset from a player (cover is the caller's to test): 0 beyond
// the grenade's reach on any axis.
int devrules_grenade_damage(float dx, float dy, float dz);
// Damage of a landing at this fall speed (blocks per physics step, as the player physics has it).
int devrules_fall_damage(float fall_speed);

// When a player's hits count: a new shot no sooner than its weapon's delay after the last (less the
// slack), and as many hits within one shot as the weapon has pellets; the spade's blows by its own
// delay, one hit a blow. The gun and the spade keep a pace each.
struct DevShotPace {
    double shot_at = -1e9; // when the current shot began
    int hits = 0;          // hits of the current shot
};
// Takes a hit of this type with the weapon at the time now into the pace: false when it comes too soon.
bool devrules_take_hit(DevShotPace* pace, int weapon, int hit_type, double now);
