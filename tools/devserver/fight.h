#pragma once
// The development server's fights: what a reported hit costs by body part and which kill it makes,
// every player's magazine and reserve as the server counts them (a reload is answered with the
// counts after it), the hits received (for tests to read), and bots that shoot back: a duel turns a
// bot to a target and makes it fire at the fire delay of its weapon, one torso hit a shot. The game
// (play.cpp) applies what this decides. Server thread only, under the game's lock.
#include <vector>

enum {
    DEVFIGHT_WEAPONS = 3,
    DEVFIGHT_HIT_TORSO = 0,
    DEVFIGHT_HIT_HEAD = 1,
    DEVFIGHT_HIT_ARMS = 2,
    DEVFIGHT_HIT_LEGS = 3,
    DEVFIGHT_HIT_SPADE = 4,
    DEVFIGHT_KILL_WEAPON = 0,
    DEVFIGHT_KILL_HEADSHOT = 1,
    DEVFIGHT_KILL_SPADE = 2,
};

// A hit a player reported (or a bot scored), with the time it came (seconds since the start).
struct DevHit {
    int shooter;
    int victim;
    int type; // DEVFIGHT_HIT_*
    double time;
};

struct DevAmmo {
    int magazine;
    int reserve;
};

// Who shoots whom: a bot at a target, until a time.
struct DevShot {
    int bot;
    int target;
};

struct DevFight;

DevFight* devfight_create(void);
void devfight_destroy(DevFight* fight);

// Damage of a hit type, -1 for a type players do not send; the kill it makes at no health left.
int devfight_damage(int hit_type);
int devfight_kill_type(int hit_type);
float devfight_fire_delay(int weapon);

// A player spawned with the weapon: full magazine and reserve. Unknown weapons get nothing.
void devfight_spawn(DevFight* fight, int id, int weapon);
DevAmmo devfight_ammo(const DevFight* fight, int id);
// A shot of the player's own (a bot's): a round from the magazine; false when it is empty.
bool devfight_spend(DevFight* fight, int id);
// A reload: the magazine the client reports (never more than the weapon holds) is filled from the
// server's reserve; the counts after it, which the server sends back.
DevAmmo devfight_reload(DevFight* fight, int id, int weapon, int magazine);

void devfight_record_hit(DevFight* fight, const DevHit& hit);
std::vector<DevHit> devfight_hits(const DevFight* fight);

// The bot shoots at the target until `until`; a duel of the same bot is replaced.
void devfight_duel(DevFight* fight, int bot, int target, double until);
// The duels' shots due at now, each bot at its weapon's fire delay (weapons by player id); duels
// that are over leave, and their bots are listed in ended.
std::vector<DevShot> devfight_due(DevFight* fight, double now, const int* weapons, std::vector<int>* ended);
// Whether the bot is in a duel.
bool devfight_dueling(const DevFight* fight, int bot);
// Ends every duel of a player, as shooter or target (a death, a leave); the bots are listed in ended.
void devfight_forget(DevFight* fight, int id, std::vector<int>* ended);

// The unit direction from one wire position to another (z down), for a bot's aim.
void devfight_aim(const float from[3], const float to[3], float orientation[3]);
