#pragma once
// The local player's inventory and condition as the server reports them: health, blocks, grenades,
// the gun's magazine and reserve, when he was last hit and from where, when he died and how long the
// respawn takes. With them the weapon table that fills magazines, and the handlers of the events that
// change them: health (5) and restock (26). Main thread only; this module is the only writer of its
// state, which others read here and change through the functions below.
#include <cstdint>

#include "game/body.h"
#include "game/player.h"

struct Sound;

enum { WEAPON_COUNT = 3 };

// One row of the weapon table.
struct WeaponInfo {
    const char* name;        // as the kill messages give it
    int magazine;            // rounds a full magazine holds
    int reserve;             // reserve rounds at spawn
    float fire_delay;        // seconds between two shots
    int pellets;             // per shot
    float spread;            // added to each component of a pellet's direction, at most
    int block_damage;        // per hit
    float kick;              // how far the first-person gun moves back at a shot
    float recoil_vertical;   // radians the view kicks up per shot
    float recoil_horizontal; // radians of sideways kick per millisecond step of the clock
    float reload_seconds;    // the whole magazine, or one shell
    bool reload_by_shell;    // the shotgun reloads a shell at a time
    const Sound* shoot_sound;
    const Sound* reload_sound;
};

// The row of a weapon; a weapon above the shotgun has an empty name, no rounds, no fire delay, no
// pellets and no sound: nothing may fire, draw or eject with it.
const WeaponInfo* weapon_info(int weapon);

enum {
    INVENTORY_HEALTH = 100,
    INVENTORY_BLOCKS = 50,
    INVENTORY_GRENADES = 3,
    // The respawn countdown has announced no number yet.
    INVENTORY_COUNTDOWN_NONE = -1,
};

struct LocalInventory {
    int health;
    int blocks;
    int grenades;
    int ammo;          // rounds in the magazine
    int ammo_reserved; // reserve rounds
    int reloading;     // a reload is under way
    float reload_start; // when the reload (or the current shell) began
    float last_shot;   // when the local gun last fired
    int previous_tool; // held before the last switch
    float death_time;  // when the server reported the local player's death
    int respawn_time;  // seconds from death_time to the respawn
    float hit_time;    // when a player last hurt the local player
    PlayerVec3 hit_source; // where that came from, game coordinates
    // The last number of the respawn countdown that the HUD announced; a new death resets it, so
    // each number of the new countdown is announced once.
    int countdown_announced;
};

extern const LocalInventory& local_inventory;
// Read-only views of the fields, under the names the rest of the game uses.
extern const int& local_health;
extern const int& local_blocks;
extern const int& local_grenades;
extern const int& local_ammo;
extern const int& local_ammo_reserved;
extern const float& local_death_time;
extern const int& local_respawn_time;
extern const float& local_hit_time;
extern const PlayerVec3& local_hit_source;

// Clears the inventory and registers the handlers of health and restock.
void inventory_init(void);

// Magazine and reserve of the local player's weapon, full; no reload under way.
void weapon_reset(void);
// Health, blocks and grenades of a fresh spawn, and weapon_reset.
void inventory_refill(void);
// The local player was created: a refill, with the gun as the tool held before.
void inventory_spawn(void);
// The server killed the local player: the respawn countdown starts now. killer_position is null when
// no other player did it.
void inventory_local_death(int respawn_seconds, const PlayerVec3* killer_position);
// The server's count of the local magazine and reserve (its answer to a reload).
void inventory_set_ammo(int magazine, int reserve);
// The local gun's reload: started (now) or ended, and a shotgun shell's fresh start.
void inventory_set_reloading(int reloading, float start);
// The local gun fired now.
void inventory_set_last_shot(float now);
void inventory_set_blocks(int blocks);
void inventory_set_grenades(int grenades);
void inventory_set_previous_tool(int tool);
// The HUD announced this countdown number.
void inventory_countdown_announce(int number);
// The local gun as its first-person view kicks back: the last shot, the weapon's delay and kick,
// the rounds left.
BodyGun inventory_local_gun(void);
