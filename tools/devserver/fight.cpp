/*
 * Holds each player's ammunition counts, the recorded hits and the running bot duels in one
 * DevFight, and answers damage, kill and fire delay questions from fixed tables. A spawn fills the
 * counts, which shots and reloads then change. devfight_due turns duels into shots but spends no
 * rounds; that is left to devfight_spend. The caller passes the time in, so nothing here reads a
 * clock.
 */
#include "fight.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int PLAYERS = 256;
// By hit type: torso, head, arms, legs, spade.
constexpr int HIT_DAMAGE[] = {50, 100, 35, 35, 70};
constexpr int HIT_TYPES = int(sizeof HIT_DAMAGE / sizeof HIT_DAMAGE[0]);

struct WeaponRow {
    int magazine, reserve;
    float fire_delay;
};
// Indexed by weapon number. The delay is added to the caller's time, so both are in seconds.
constexpr WeaponRow WEAPONS[DEVFIGHT_WEAPONS] = {{10, 50, 0.5f}, {30, 120, 0.1f}, {6, 48, 1.0f}};

struct Duel {
    int bot, target;
    double until;
    double next_shot;
};

} // namespace

struct DevFight {
    DevAmmo ammo[PLAYERS] = {};
    std::vector<DevHit> hits;
    std::vector<Duel> duels;
};

DevFight* devfight_create(void) { return new DevFight; }

void devfight_destroy(DevFight* fight) { delete fight; }

int devfight_damage(int hit_type) { return hit_type >= 0 && hit_type < HIT_TYPES ? HIT_DAMAGE[hit_type] : -1; }

int devfight_kill_type(int hit_type) {
    if (hit_type == DEVFIGHT_HIT_HEAD)
        return DEVFIGHT_KILL_HEADSHOT;
    if (hit_type == DEVFIGHT_HIT_SPADE)
        return DEVFIGHT_KILL_SPADE;
    return DEVFIGHT_KILL_WEAPON;
}

// An unknown weapon gets one second, so a duel with it still has a pause between shots.
float devfight_fire_delay(int weapon) {
    return weapon >= 0 && weapon < DEVFIGHT_WEAPONS ? WEAPONS[weapon].fire_delay : 1.0f;
}

void devfight_spawn(DevFight* fight, int id, int weapon) {
    if (id < 0 || id >= PLAYERS)
        return;
    const bool known = weapon >= 0 && weapon < DEVFIGHT_WEAPONS;
    fight->ammo[id] = known ? DevAmmo{WEAPONS[weapon].magazine, WEAPONS[weapon].reserve} : DevAmmo{0, 0};
}

DevAmmo devfight_ammo(const DevFight* fight, int id) { return id >= 0 && id < PLAYERS ? fight->ammo[id] : DevAmmo{}; }

DevAmmo devfight_reload(DevFight* fight, int id, int weapon, int magazine) {
    if (id < 0 || id >= PLAYERS || weapon < 0 || weapon >= DEVFIGHT_WEAPONS)
        return DevAmmo{};
    DevAmmo& a = fight->ammo[id];
    const int size = WEAPONS[weapon].magazine;
    // Weapon 1 holds 30: a report of 12 with 120 in reserve moves 18 rounds and leaves 30 and 102;
    // with 5 in reserve it leaves 17 and 0.
    a.magazine = std::clamp(magazine, 0, size);
    const int n = std::min(size - a.magazine, a.reserve);
    a.magazine += n;
    a.reserve -= n;
    return a;
}

bool devfight_spend(DevFight* fight, int id) {
    if (id < 0 || id >= PLAYERS || fight->ammo[id].magazine < 1)
        return false;
    fight->ammo[id].magazine--;
    return true;
}

void devfight_record_hit(DevFight* fight, const DevHit& hit) { fight->hits.push_back(hit); }

std::vector<DevHit> devfight_hits(const DevFight* fight) { return fight->hits; }

void devfight_duel(DevFight* fight, int bot, int target, double until) {
    fight->duels.erase(std::remove_if(fight->duels.begin(), fight->duels.end(),
                                      [bot](const Duel& d) { return d.bot == bot; }),
                       fight->duels.end());
    // A next shot at time 0 makes the first shot due at the next devfight_due.
    fight->duels.push_back({bot, target, until, 0.0});
}

std::vector<DevShot> devfight_due(DevFight* fight, double now, const int* weapons, std::vector<int>* ended) {
    std::vector<DevShot> shots;
    for (auto d = fight->duels.begin(); d != fight->duels.end();) {
        // The end is tested before the shot, so a duel whose time is up fires no last round.
        if (now >= d->until) {
            ended->push_back(d->bot);
            d = fight->duels.erase(d);
            continue;
        }
        if (now >= d->next_shot) {
            // Counted from now and not from the missed due time, so a late call yields one shot
            // and no burst.
            d->next_shot = now + devfight_fire_delay(weapons[d->bot]);
            shots.push_back({d->bot, d->target});
        }
        ++d;
    }
    return shots;
}

bool devfight_dueling(const DevFight* fight, int bot) {
    return std::any_of(fight->duels.begin(), fight->duels.end(), [bot](const Duel& d) { return d.bot == bot; });
}

void devfight_forget(DevFight* fight, int id, std::vector<int>* ended) {
    for (auto d = fight->duels.begin(); d != fight->duels.end();) {
        // Duels aimed at the player end too, so ended may name several bots.
        if (d->bot == id || d->target == id) {
            ended->push_back(d->bot);
            d = fight->duels.erase(d);
        } else {
            ++d;
        }
    }
}

void devfight_aim(const float from[3], const float to[3], float orientation[3]) {
    const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN length also takes the fallback along +x, as two equal
    // positions do.
    if (!(l > 0.0f)) {
        orientation[0] = 1.0f;
        orientation[1] = orientation[2] = 0.0f;
        return;
    }
    orientation[0] = dx / l;
    orientation[1] = dy / l;
    orientation[2] = dz / l;
}
