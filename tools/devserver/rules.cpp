/*
 * Prices hits, blasts and landings in health points and decides from their timing which hits
 * count. The damage functions keep no state. Only devrules_take_hit writes anything, the caller's
 * DevShotPace, and it neither looks up damage nor is consulted by the damage functions, so the
 * caller has to combine the two.
 */
#include "rules.h"

#include "game/inventory.h"

#include <cmath>
#include <initializer_list>

namespace {

// By weapon: torso, head, arms, legs (the shotgun's per pellet).
constexpr int PART_DAMAGE[WEAPON_COUNT][4] = {
    {49, 100, 33, 33},
    {29, 75, 18, 18},
    {27, 37, 16, 16},
};

// Compared as a float first, since a blast at a tiny distance gives a force too large for an int.
// Fractions are dropped: 81.92 costs 81.
int capped(float damage) { return damage >= float(DEVRULES_HEALTH) ? DEVRULES_HEALTH : int(damage); }

} // namespace

int devrules_hit_damage(int weapon, int hit_type) {
    if (weapon < 0 || weapon >= WEAPON_COUNT || hit_type < 0 || hit_type > DEVRULES_HIT_SPADE)
        return -1;
    return hit_type == DEVRULES_HIT_SPADE ? DEVRULES_SPADE_DAMAGE : PART_DAMAGE[weapon][hit_type];
}

int devrules_kill_type(int hit_type) {
    if (hit_type == DEVRULES_HIT_HEAD)
        return DEVRULES_KILL_HEADSHOT;
    if (hit_type == DEVRULES_HIT_SPADE)
        return DEVRULES_KILL_SPADE;
    return DEVRULES_KILL_WEAPON;
}

int devrules_grenade_damage(float dx, float dy, float dz) {
    // Written so that a NaN offset falls outside.
    for (float d : {dx, dy, dz})
        if (!(std::fabs(d) <= DEVRULES_GRENADE_REACH))
            return 0;
    const float squared = dx * dx + dy * dy + dz * dz;
    // At the explosion itself the force has no distance to spread over: full damage.
    return squared > 0.0f ? capped(DEVRULES_GRENADE_FORCE / squared) : DEVRULES_HEALTH;
}

int devrules_fall_damage(float fall_speed) {
    if (!(fall_speed > DEVRULES_HURT_SPEED))
        return 0;
    // Landing at 0.68 is 0.1 over: 0.01 * 4096 = 40.96, so 40 damage.
    const float over = fall_speed - DEVRULES_HURT_SPEED;
    return capped(over * over * DEVRULES_FALL_FORCE);
}

bool devrules_take_hit(DevShotPace* pace, int weapon, int hit_type, double now) {
    const WeaponInfo* w = weapon_info(weapon);
    const bool spade = hit_type == DEVRULES_HIT_SPADE;
    const int per_shot = spade ? 1 : w->pellets;
    const double delay = spade ? DEVRULES_SPADE_DELAY : double(w->fire_delay);
    if (per_shot < 1)
        return false;
    // The window runs from the shot's first hit, as later pellets leave shot_at alone.
    if (now - pace->shot_at <= DEVRULES_SAME_SHOT && pace->hits < per_shot) {
        pace->hits++;
        return true;
    }
    // A refused hit leaves the pace untouched, so early blows don't postpone the next one: the
    // spade's counts again after 0.18 s.
    if (now - pace->shot_at < delay - DEVRULES_SHOT_SLACK)
        return false;
    pace->shot_at = now;
    pace->hits = 1;
    return true;
}
