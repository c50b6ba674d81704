/*
 * Keeps the local player's condition in one record, written by the two packet handlers and the
 * setters here and read elsewhere through const references. Refills at init, spawn and restock
 * share inventory_refill, which ends in weapon_reset. That looks up the weapon in players at that
 * moment, so the weapon has to be stored there before a refill for the magazine to match it.
 */
#include "game/inventory.h"

#include "audio/sound.h"
#include "game/events.h"
#include "net/network_dispatch.h"

namespace {

// Damage types of PacketSetHP.
constexpr uint8_t DAMAGE_BY_PLAYER = 1;

// Indexed by the weapon code, so the order of the rows matters.
const WeaponInfo WEAPONS[WEAPON_COUNT] = {
    {"Rifle", 10, 50, 0.5f, 1, 0.006f, 50, 0.3f, 0.05f, 0.0001f, 2.5f, false, &sound_semishoot, &sound_semireload},
    {"SMG", 30, 120, 0.1f, 1, 0.012f, 34, 0.125f, 0.0125f, 0.00005f, 2.5f, false, &sound_smgshoot, &sound_smgreload},
    {"Shotgun", 6, 48, 1.0f, 8, 0.024f, 20, 0.75f, 0.1f, 0.0002f, 0.5f, true, &sound_shotgunshoot,
     &sound_shotgunreload},
};
// Returned in place of null, so callers read the fields without a check: weapon_reset then sets 0
// rounds and 0 reserve.
const WeaponInfo NO_WEAPON = {"", 0, 0, 0.0f, 0, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f, false, nullptr, nullptr};

LocalInventory inventory = {};

void play_local(const Sound* sound) { sound_create(nullptr, 1, sound, 0.0f, 0.0f, 0.0f); }

void inventory_on_set_hp(const PacketSetHP* hp) {
    inventory.health = hp->health;
    // Other damage types change the health without the sound or a new hit_time, though the source
    // below is still stored.
    if (hp->type == DAMAGE_BY_PLAYER) {
        inventory.hit_time = events_now();
        play_local(&sound_hitplayer);
    }
    // The health counts even when the source is unusable: only the indicator needs the source.
    if (events_wire_ok3(hp->x, hp->y, hp->z))
        inventory.hit_source = events_wire_position(hp->x, hp->y, hp->z);
    else
        events_refuse(PACKET_SET_HP, "a damage source that is not a position");
}

void inventory_on_restock(const PacketRestock*) {
    // A restock is a full refill: it restores health too and cancels a reload under way.
    inventory_refill();
    play_local(&sound_switch);
}

} // namespace

// These references are bound to the fields of one static object. inventory_init assigns into that
// object rather than replacing it, so they stay valid.
const LocalInventory& local_inventory = inventory;
const int& local_health = inventory.health;
const int& local_blocks = inventory.blocks;
const int& local_grenades = inventory.grenades;
const int& local_ammo = inventory.ammo;
const int& local_ammo_reserved = inventory.ammo_reserved;
const float& local_death_time = inventory.death_time;
const int& local_respawn_time = inventory.respawn_time;
const float& local_hit_time = inventory.hit_time;
const PlayerVec3& local_hit_source = inventory.hit_source;

const WeaponInfo* weapon_info(int weapon) {
    return weapon >= 0 && weapon < WEAPON_COUNT ? &WEAPONS[weapon] : &NO_WEAPON;
}

void inventory_init(void) {
    inventory = LocalInventory{};
    inventory.previous_tool = TOOL_GUN;
    inventory.countdown_announced = INVENTORY_COUNTDOWN_NONE;
    // Has to follow the clearing above, which sets health, blocks and ammunition to zero.
    inventory_refill();
    network_on(inventory_on_set_hp);
    network_on(inventory_on_restock);
}

void weapon_reset(void) {
    const WeaponInfo* w = weapon_info(players[local_player_id].weapon);
    inventory.ammo = w->magazine;
    inventory.ammo_reserved = w->reserve;
    inventory.reloading = 0;
}

void inventory_refill(void) {
    inventory.health = INVENTORY_HEALTH;
    inventory.blocks = INVENTORY_BLOCKS;
    inventory.grenades = INVENTORY_GRENADES;
    weapon_reset();
}

void inventory_spawn(void) {
    inventory_refill();
    inventory.previous_tool = TOOL_GUN;
}

void inventory_local_death(int respawn_seconds, const PlayerVec3* killer_position) {
    inventory.death_time = events_now();
    inventory.respawn_time = respawn_seconds;
    inventory.countdown_announced = INVENTORY_COUNTDOWN_NONE;
    play_local(&sound_death);
    // Without a killer, hit_time and hit_source keep the values of the last hit.
    if (killer_position) {
        inventory.hit_time = inventory.death_time;
        inventory.hit_source = *killer_position;
    }
}

// Both counts are stored as given, with no limit from the weapon table.
void inventory_set_ammo(int magazine, int reserve) {
    inventory.ammo = magazine;
    inventory.ammo_reserved = reserve;
}

void inventory_set_reloading(int reloading, float start) {
    inventory.reloading = reloading;
    inventory.reload_start = start;
}

void inventory_set_last_shot(float now) { inventory.last_shot = now; }

void inventory_set_blocks(int blocks) { inventory.blocks = blocks; }

void inventory_set_grenades(int grenades) { inventory.grenades = grenades; }

void inventory_set_previous_tool(int tool) { inventory.previous_tool = tool; }

void inventory_countdown_announce(int number) { inventory.countdown_announced = number; }

BodyGun inventory_local_gun(void) {
    const WeaponInfo* w = weapon_info(players[local_player_id].weapon);
    return {inventory.last_shot, w->fire_delay, w->kick, inventory.ammo};
}
