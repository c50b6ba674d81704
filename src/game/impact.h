#pragma once
// What hits leave behind, whatever made them (a bullet, a spade): debris of a block, blood where a
// player was hit. Main thread only.

struct HitResult;

// Debris of a block hit: four cubes of the block's colour from the air cell in front of the hit face.
void impact_block_debris(const HitResult* hit);
// Blood where a player was hit: eight red cubes at his eye, raised by the height of the body part.
void impact_blood(int victim_id, int part);
// Height of the blood above the eye for a body part code (0 torso, 1 head, 2 arms, 3 legs).
float impact_part_offset(int part);
