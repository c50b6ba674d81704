#include "game/weapon.h"

#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "base/config.h"
#include "base/lcg.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/events.h"
#include "game/grenade.h"
#include "game/impact.h"
#include "game/inventory.h"
#include "game/particle.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "game/world_events.h"
#include "net/network.h"
#include "world/map.h"

namespace {

WeaponHooks installed_hooks = {};

// Wire blocks and positions are (x, z, WIRE_TOP - y) of game ones, directions (x, z, -y).
constexpr int WIRE_TOP = 63;

// A pellet's tracer flies at this many times its direction, plus the shooter's own velocity.
constexpr float TRACER_SPEED = 8.0f;
// Spread: the difference of two 15-bit draws over this is in -2 .. 2.
constexpr float SPREAD_DIVISOR = 16383.0f;
// The sideways recoil: the clock's milliseconds, 9 bits of them around their middle, and the next
// bit for the side.
constexpr double RECOIL_CLOCK_UNITS = 1000.0;
constexpr long long RECOIL_STEP_BITS = 511;
constexpr float RECOIL_STEP_MIDDLE = 255.5f;
constexpr long long RECOIL_SIDE_BIT = 512;
constexpr uint8_t MOVEMENT_KEYS = PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT;

constexpr float POPUP_RELOAD_SECONDS = 0.4f;
// The steps' times are float readings a 60th of a second apart: a fire delay of whole steps must not
// come out a rounding short of its last step.
constexpr float STEP_TIME_SLACK = 0.001f;

Player& local_player(void) { return players[local_player_id]; }

bool aiming(const Player* p) { return (p->buttons & PLAYER_BUTTON_SECONDARY) != 0; }
bool crouching(const Player* p) { return (p->keys & PLAYER_KEY_CROUCH) != 0; }

// The local player's own sounds: heard without position, following him. Their names go to the
// trace log.
void play_own(const Sound* sound, const char* name) {
    log_trace("Weapon sound %s", name);
    const Player& p = local_player();
    sound_follow(sound_create(nullptr, 1, sound, p.position.x, p.position.y, p.position.z), local_player_id);
}

void play_at_player(const Sound* sound, const char* name, int id) {
    log_trace("Weapon sound %s at player %d", name, id);
    const Player& p = players[id];
    sound_follow(sound_create(nullptr, 0, sound, p.position.x, p.position.y, p.position.z), id);
}

// Where a player's shots start: his eyes.
void eye_of(const Player* p, float out[3]) {
    out[0] = p->eye.x;
    out[1] = p->eye.y + player_height(p);
    out[2] = p->eye.z;
}

void direction_with_spread(const Player* p, float d[3]) {
    d[0] = p->orientation.x;
    d[1] = p->orientation.y;
    d[2] = p->orientation.z;
    weapon_spread(p, d);
}

// The tracer of one pellet, which computes its own hit from where it starts.
void pellet_tracer(const Player* p, const float eye[3], const float d[3]) {
    tracer_add(p->weapon, eye[0], eye[1], eye[2], d[0] * TRACER_SPEED + p->velocity.x,
               d[1] * TRACER_SPEED + p->velocity.y, d[2] * TRACER_SPEED + p->velocity.z);
}

// A cartridge case from where the gun is now, for a shooter the camera sees (the local player
// always): one out of sight ejects nothing.
void eject_casing(Player* p, int id) {
    const bool own = id == local_player_id;
    if (!own && !camera_sees_player(*p))
        return;
    BodyPlacement placement;
    body_place(*p, camera_body_view(*p, id, own ? inventory_local_gun() : BodyGun{}), &placement);
    if (!placement.has_casing)
        return;
    p->casing_origin = placement.casing_origin;
    p->casing_direction = placement.casing_direction;
    particle_create_casing(p);
}

bool bottom_layer(const HitResult& hit) { return hit.type == HIT_BLOCK && static_cast<int>(hit.y) == 0; }

void hit_player_effects(const HitResult& hit) {
    if (hit.part == 1)
        play_at_player(&sound_whack, "whack", hit.player);
    else
        play_at_player(&sound_hitplayer, "hitplayer", hit.player);
    impact_blood(hit.player, hit.part);
}

// A bullet of the local player into a block: damage, and the block gone when the server agrees.
void local_block_hit(const HitResult& hit, const WeaponInfo* w, float now) {
    const int x = static_cast<int>(hit.x), y = static_cast<int>(hit.y), z = static_cast<int>(hit.z);
    if (map_damage(x, y, z, w->block_damage, now) == MAP_DAMAGE_MAX && y >= TOOL_LOWEST_EDITABLE) {
        network_send_record(PacketBlockAction{local_player_id, BLOCK_DESTROY, x, z, WIRE_TOP - y});
        return;
    }
    impact_block_debris(&hit);
}

void local_pellet(Player* p, const WeaponInfo* w, float now) {
    float d[3], eye[3];
    direction_with_spread(p, d);
    eye_of(p, eye);
    HitResult hit;
    camera_hit(&hit, local_player_id, eye[0], eye[1], eye[2], d[0], d[1], d[2], WEAPON_RANGE);

    // The server checks the hit against what it last heard of the aim: both go with every pellet.
    network_send_buttons(local_player_id, p->buttons);
    network_send_record(PacketOrientationData{p->orientation.x, p->orientation.z, -p->orientation.y});

    if (hit.type == HIT_BLOCK && !bottom_layer(hit)) {
        local_block_hit(hit, w, now);
    } else if (hit.type == HIT_PLAYER) {
        hit_player_effects(hit);
        network_send_record(PacketHit{hit.player, hit.part});
    }
    pellet_tracer(p, eye, d);
}

// The camera turns with the recoil.
void kick_view(const Player* p, double now) {
    float r[2];
    weapon_recoil(p, now, r);
    camera_set_angles(camera.yaw + r[0], camera.polar + r[1]);
    camera_clamp_angles();
}

bool menu_open(void) { return weapon_hooks.menu_open && weapon_hooks.menu_open(); }

int reload_count(const WeaponInfo* w) {
    return std::max(0, std::min({w->magazine, local_ammo_reserved, w->magazine - local_ammo}));
}

// One shell into the shotgun, while the reserve has one and the magazine room for it: the server's
// count of a reload may have changed both meanwhile.
void shell_step(const WeaponInfo* w, float now) {
    if (local_ammo_reserved > 0 && local_ammo < w->magazine)
        inventory_set_ammo(local_ammo + 1, local_ammo_reserved - 1);
    if (local_ammo < w->magazine && local_ammo_reserved > 0) {
        inventory_set_reloading(1, now);
        play_own(&sound_shotgunreload, "shotgunreload");
    } else {
        inventory_set_reloading(0, local_inventory.reload_start);
        play_own(&sound_cock, "cock");
    }
}

void reload_progress(Player* p, const WeaponInfo* w, float now) {
    const float since = now - local_inventory.reload_start;
    if (w->reload_by_shell) {
        if (since >= w->reload_seconds)
            shell_step(w, now);
    } else if (since >= w->reload_seconds) {
        inventory_set_reloading(0, local_inventory.reload_start);
        const int n = reload_count(w);
        inventory_set_ammo(local_ammo + n, local_ammo_reserved - n);
    }
    // The gun stays lowered while reloading and comes up half a second after.
    if (p->held_item == TOOL_GUN) {
        p->item_lowered_time = now;
        p->item_raise_time = now;
        p->item_raising = 1;
    }
}

bool may_fire(const Player* p, const WeaponInfo* w, float now) {
    return !menu_open() && now - p->item_lowered_time >= TOOL_PAUSE && (p->buttons & PLAYER_BUTTON_PRIMARY) &&
           p->held_item == TOOL_GUN && local_ammo > 0 && w->pellets > 0 &&
           now - local_inventory.last_shot >= w->fire_delay - STEP_TIME_SLACK;
}

// The local player's grenade leaves the hand: to the server, and into the local simulation through
// the same handler that takes everybody else's.
void throw_grenade(const Player* p, float fuse, float vx, float vy, float vz) {
    inventory_set_grenades(std::max(0, local_grenades - 1));
    const PacketGrenade g{local_player_id, fuse,      p->position.x, p->position.z, WIRE_TOP - p->position.y,
                          vx,              vz,        -vy};
    network_send_record(g);
    grenade_on_packet(&g);
}

} // namespace

const WeaponHooks& weapon_hooks = installed_hooks;

void weapon_set_hooks(const WeaponHooks& hooks) { installed_hooks = hooks; }

// ---- the gun ----

void weapon_spread(const Player* p, float d[3]) {
    const float s = weapon_info(p->weapon)->spread;
    for (int i = 0; i < 3; i++) {
        const int a = lcg_rand();
        const int b = lcg_rand();
        float r = static_cast<float>(a - b) / SPREAD_DIVISOR * s;
        if (aiming(p))
            r *= 0.5f;
        if (crouching(p) && p->weapon != WEAPON_SHOTGUN)
            r *= 0.5f;
        d[i] += r;
    }
}

void weapon_recoil(const Player* p, double now, float out[2]) {
    const WeaponInfo* w = weapon_info(p->weapon);
    float v = w->recoil_vertical;
    const long long m1 = static_cast<long long>(now * RECOIL_CLOCK_UNITS);
    float h = (static_cast<float>(m1 & RECOIL_STEP_BITS) - RECOIL_STEP_MIDDLE) * w->recoil_horizontal;
    const long long m2 = static_cast<long long>(now * RECOIL_CLOCK_UNITS);
    if (!(m2 & RECOIL_SIDE_BIT))
        h = -h;
    if ((p->keys & MOVEMENT_KEYS) && !aiming(p)) {
        v *= 2.0f;
        h *= 2.0f;
    }
    if (p->airborne) {
        v *= 2.0f;
        h *= 2.0f;
    } else if (crouching(p)) {
        v *= 0.5f;
        h *= 0.5f;
    }
    const float oy = p->orientation.y;
    out[0] = std::sqrt(1.0f - oy * oy * oy * oy) * h;
    out[1] = -v;
}

void weapon_fire(float now) {
    Player& p = local_player();
    const WeaponInfo* w = weapon_info(p.weapon);
    for (int i = 0; i < w->pellets; i++)
        local_pellet(&p, w, now);
    kick_view(&p, now);
    play_own(w->shoot_sound, "shoot");
    eject_casing(&p, local_player_id);
}

void weapon_update(float now) {
    Player& p = local_player();
    const WeaponInfo* w = weapon_info(p.weapon);
    if (local_inventory.reloading) {
        reload_progress(&p, w, now);
        return;
    }
    if (!may_fire(&p, w, now))
        return;
    weapon_fire(now);
    inventory_set_ammo(std::max(0, local_ammo - 1), local_ammo_reserved);
    inventory_set_last_shot(now);
    p.last_shot_time = now;
}

void weapon_reload(void) {
    const Player& p = local_player();
    const WeaponInfo* w = weapon_info(p.weapon);
    if (local_ammo_reserved <= 0 || local_inventory.reloading || reload_count(w) < 1)
        return;
    inventory_set_reloading(1, tool_now());
    play_own(w->reload_sound, "reload");
    // The counts before the reload: the server answers with its own after it.
    network_send_record(PacketWeaponReload{local_player_id, static_cast<uint8_t>(local_ammo),
                                           static_cast<uint8_t>(local_ammo_reserved)});
}

void remote_fire_update(Player* p, int id, float now) {
    if (id == local_player_id || !p->alive || p->held_item != TOOL_GUN || !(p->buttons & PLAYER_BUTTON_PRIMARY))
        return;
    // A weapon the table does not know has no fire delay: it would fire every step.
    if (p->weapon > WEAPON_SHOTGUN)
        return;
    const WeaponInfo* w = weapon_info(p->weapon);
    if (!(now - p->last_shot_time > w->fire_delay) || p->ammo <= 0)
        return;
    p->ammo--;
    play_at_player(w->shoot_sound, "shoot", id);
    // One pellet stands for the shot, also the shotgun's: the sight and sound of it, no damage.
    float d[3], eye[3];
    direction_with_spread(p, d);
    eye_of(p, eye);
    HitResult hit;
    camera_hit(&hit, id, eye[0], eye[1], eye[2], d[0], d[1], d[2], WEAPON_RANGE);
    pellet_tracer(p, eye, d);
    eject_casing(p, id);
    if (hit.type == HIT_BLOCK)
        impact_block_debris(&hit);
    else if (hit.type == HIT_PLAYER)
        hit_player_effects(hit);
    p->last_shot_time = now;
}

// ---- the buttons ----

void weapon_trigger_press(void) {
    Player& p = local_player();
    const float now = tool_now();
    if (p.held_item == TOOL_GRENADE) {
        if (now - p.tool_use_time >= TOOL_PAUSE && local_grenades > 0)
            play_own(&sound_pin, "pin");
        return;
    }
    if (p.held_item != TOOL_GUN)
        return;
    // Fire stops a shotgun's reload, and the gun is ready at once.
    if (local_inventory.reloading && weapon_info(p.weapon)->reload_by_shell) {
        inventory_set_reloading(0, local_inventory.reload_start);
        p.tool_use_time = 0.0f;
        p.item_lowered_time = 0.0f;
        p.item_raising = 0;
    }
    if (local_ammo == 0 && now - p.tool_use_time >= TOOL_PAUSE) {
        play_own(&sound_empty, "empty");
        chat_showpopup("RELOAD", POPUP_RELOAD_SECONDS, EVENTS_RED);
    }
}

void weapon_trigger_release(void) {
    Player& p = local_player();
    const float now = tool_now();
    if (p.held_item != TOOL_GRENADE || now - p.tool_use_time < TOOL_PAUSE || local_grenades <= 0)
        return;
    const float fuse = WEAPON_GRENADE_FUSE - (now - p.primary_time);
    if (fuse > 0.0f)
        throw_grenade(&p, fuse, p.orientation.x + p.velocity.x, p.orientation.y + p.velocity.y,
                      p.orientation.z + p.velocity.z);
    else
        throw_grenade(&p, 0.0f, 0.0f, 0.0f, 0.0f);
    p.tool_use_time = now;
}

void weapon_grenade_cook_off(float now) {
    Player& p = local_player();
    // Without a grenade left there is nothing in the hand to go off.
    if (p.held_item != TOOL_GRENADE || !(p.buttons & PLAYER_BUTTON_PRIMARY) || local_grenades <= 0 ||
        !(now - p.primary_time > WEAPON_GRENADE_FUSE))
        return;
    throw_grenade(&p, 0.0f, 0.0f, 0.0f, 0.0f);
    p.primary_time = now;
}

void weapon_secondary_press(void) {
    tool_block_line_cancel();
    Player& p = local_player();
    if (p.held_item == TOOL_BLOCK)
        tool_block_line_press();
    else if (p.held_item == TOOL_GUN && !settings.hold_down_sights && !p.item_raising)
        p.buttons ^= PLAYER_BUTTON_SECONDARY;
}

void weapon_secondary_release(void) {
    if (local_player().held_item == TOOL_BLOCK)
        tool_block_line_release();
}

// ---- every player ----

void weapon_players_update(float now) {
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player* p = &players[id];
        if (!p->connected)
            continue;
        spade_update(p, id, now);
        remote_fire_update(p, id, now);
    }
}
