#pragma once
// The local player's mouse buttons as the held item understands them, and what hits leave behind.
// The in-game input calls the press and release entries in first person (the secondary ones in
// every view); each hands the button to the half of the held item: the block tool's lines and the
// spade's pauses here and in game/tool.h, the gun (firing, aiming, reloading) and the grenade
// (arming, throwing) in the guns' half of this module. Main thread only.
#include <cstdint>

struct HitResult;

// Per frame in first person, before tool_update. Reload progress and automatic fire belong to the
// guns' half; with the spade, the block tool or the grenade there is nothing to do here.
void weapon_update(void);

// Primary button pressed and released (first person), after the in-game input stamped the press in
// the local player's primary_time.
void weapon_trigger_press(void);
void weapon_trigger_release(void);
// Secondary button pressed and released (any view). A press first ends a block line under way.
void weapon_secondary_press(void);
void weapon_secondary_release(void);

// Debris of a block hit by a bullet or the spade: four cubes of the block's colour from the air cell
// in front of the hit face.
void weapon_block_debris(const HitResult* hit);
// Blood where a player was hit: eight red cubes at his eye, raised by the height of the body part.
void weapon_blood(int victim_id, int part);
// Height of the blood above the eye for a body part code (0 torso, 1 head, 2 arms, 3 legs).
float weapon_part_offset(int part);
