#pragma once
// The local player's mouse buttons as the held item understands them, the guns and the grenade in
// the hand; the held items of every player each step. The in-game input calls the press and release entries in first
// person (the secondary ones in every view); each hands the button to the half of the held item: the
// block tool's lines and the spade's pauses in game/tool.h, the gun (firing with spread and recoil,
// aiming, reloading) and the grenade (arming, cooking, throwing) here. Remote players' shots are
// simulated here too, for their sound, tracers and effects; the server alone decides damage.
// Main thread only.
#include <cstdint>

#include "game/player.h"

// Reaches of the gun.
constexpr float WEAPON_RANGE = 128.0f;
// A grenade leaves the hand by itself this long after the pin was pulled.
constexpr float WEAPON_GRENADE_FUSE = 3.0f;
// Hit type of PacketHit for each body part code is the code itself (0 torso, 1 head, 2 arms, 3 legs).

// What the weapons ask of the layers above them; app wires it at start-up.
struct WeaponHooks {
    // A team or weapon selection menu is open: the gun does not fire. Null: never.
    bool (*menu_open)(void);
};
void weapon_set_hooks(const WeaponHooks& hooks);
// The hooks installed.
extern const WeaponHooks& weapon_hooks;

// Each fixed step in first person, before the tools (game/controller): reload progress and automatic
// fire of the gun, paced by the steps' game time now.
void weapon_update(float now);
// One shot of the local player at now: every pellet with its spread, hit test, packets, effects and
// tracer, then the recoil, the shot's sound and a cartridge case. weapon_update calls it when the
// gun may fire.
void weapon_fire(float now);
// The reload key with the gun in first person.
void weapon_reload(void);

// Primary button pressed and released (first person), after the in-game input stamped the press in
// the local player's primary_time.
void weapon_trigger_press(void);
void weapon_trigger_release(void);
// Secondary button pressed and released (any view). A press first ends a block line under way; with
// the gun it flips the aim unless the sights are held down.
void weapon_secondary_press(void);
void weapon_secondary_release(void);

// Each fixed step in first person: a grenade held with the pin out for more than
// WEAPON_GRENADE_FUSE leaves the hand at the player's feet with no fuse left.
void weapon_grenade_cook_off(float now);

// Adds the spread of the player's weapon to a direction with the program's random generator: two
// draws per component, x then y then z; halved when aiming, halved again when crouching with a gun
// other than the shotgun. Not normalised afterwards.
void weapon_spread(const Player* p, float d[3]);
// The recoil of one shot of the local player at the clock's reading now (seconds): the view kicks up
// by the weapon's vertical recoil and sideways by a step of the clock's milliseconds. out[0] is the
// change of the yaw, out[1] the change of the polar angle (negative: up).
void weapon_recoil(const Player* p, double now, float out[2]);

// A connected player other than the local one, each fixed step: the shots of a remote gun whose fire
// button the server reported held, simulated for sound, tracer, casing and effects, at its delay in
// game time.
void remote_fire_update(Player* p, int id, float now);

// Each fixed step, every connected player's held item: his spade (the local player's too) and the
// simulated shots of remote guns.
void weapon_players_update(float now);
