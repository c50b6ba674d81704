#pragma once
// Where a player's body is: the models it is made of (head, torso, two legs, arms, the held item,
// the intels he carries, or the corpse of a dead player), each placed in the world by a matrix from
// the player's record and how he is seen. The placement is pure: it reads the record and the view
// it is given and writes nothing else. The same placement serves the hit test (which body part a
// ray enters, and where the gun ejects its cases) and the drawing, so hit boxes follow every
// animation. The placement needs the models' boxes, which the model loader gives it (body_set_shape).
//
// Model space has y up: a voxel (x, y, z) of a model spans scale * (x - xpiv) across, scale * (z -
// zpiv) up and scale * (y - ypiv) along the model's depth, the direction it faces once aimed.
#include <cstdint>

#include "game/player.h"

struct Ray;

// The models a body is made of.
enum {
    BODY_DEAD = 0,
    BODY_HEAD,
    BODY_TORSO,
    BODY_TORSO_CROUCHED,
    BODY_ARMS,
    BODY_LEG,
    BODY_LEG_CROUCHED,
    BODY_INTEL,
    BODY_SEMI, // the guns in weapon order: BODY_SEMI + weapon
    BODY_SMG,
    BODY_SHOTGUN,
    BODY_SPADE,
    BODY_BLOCK,
    BODY_GRENADE,
    BODY_MODEL_COUNT,
};

// A model's box: its size in voxels and its pivot (z from the bottom), and the world size of a voxel.
struct BodyShape {
    uint16_t xsiz, ysiz, zsiz;
    float xpiv, ypiv, zpiv;
    float scale;
};

// The loader tells the placement each model's box; a model without one (or of no size) is neither
// hit nor placed out of its own box.
void body_set_shape(int model, const BodyShape& shape);
const BodyShape& body_shape(int model);
// The eight corners of a box in model space (x, y, z per corner).
void body_shape_corners(const BodyShape& shape, float corners[8][3]);
// Distance along the ray to the axis-aligned box around a model's box placed by the matrix, -1 for
// a miss.
float body_shape_entry(const BodyShape& shape, const float matrix[16], const Ray& ray);

// Parts of a body hit record, each with its own distance.
enum {
    PLAYER_PART_BIT_HEAD = 0x01,
    PLAYER_PART_BIT_TORSO = 0x02,
    PLAYER_PART_BIT_LEG_1 = 0x04,
    PLAYER_PART_BIT_LEG_2 = 0x08,
    PLAYER_PART_BIT_ARMS = 0x10,
};

// The part codes the server and the blood offsets use.
enum {
    PLAYER_PART_NONE = -1,
    PLAYER_PART_TORSO = 0,
    PLAYER_PART_HEAD = 1,
    PLAYER_PART_ARMS = 2,
    PLAYER_PART_LEGS = 3,
};

enum { PLAYER_PART_COUNT = 5 };

// What a ray hit of one body; the caller clears it before the test.
struct PlayerBodyHit {
    uint8_t parts;                     // PLAYER_PART_BIT_* of every part the ray enters
    float distance[PLAYER_PART_COUNT]; // by bit position: head, torso, first leg, second leg, arms
};

// The part the hit counts as (head before torso before either leg before the arms) and, when
// distance is given, that part's distance; PLAYER_PART_NONE without a hit.
int body_hit_part(const PlayerBodyHit* hit, float* distance);

// The local gun as the first-person view kicks it back.
struct BodyGun {
    float last_shot;  // time of the last shot
    float fire_delay; // seconds between shots
    float kick;       // how far the view model moves back at a shot
    int magazine;     // rounds left; an empty gun does not kick
};

// How the player is seen, besides his record (camera_body_view gives the game's view of a player).
struct BodyView {
    bool first_person;   // through his own eyes: the arms and the item only
    bool local;          // the local player seen in first person by the first-person camera
    bool own_record;     // the local player's record: it hangs from his eye height
    bool hide_corpse;    // the local player's body, watched by the death camera
    bool show_held_item; // the setting: the arms in first person too
    float eye_y;         // the height the body hangs from instead of eye.y (the first-person model's)
    float now;           // the animation's time
    float raise_seconds; // after item_lowered_time the held item can act: its raise ends then
    uint8_t intels;      // bit 0: he carries team 0's intel, bit 1 team 1's (capture the flag)
    BodyGun gun;         // the local gun
};

enum { BODY_PARTS_MAX = 8 };

struct BodyPart {
    int model;        // BODY_*
    int hit_bit;      // PLAYER_PART_BIT_* of a part the hit test counts, 0 for the others
    uint8_t team;     // the team colours it is drawn in (a carried intel: its own team's)
    float matrix[16]; // model space to the world
};

struct BodyPlacement {
    BodyPart parts[BODY_PARTS_MAX];
    int count;
    // Where a case leaves the gun and the way it is thrown, when the held item is a gun in hand.
    bool has_casing;
    PlayerVec3 casing_origin, casing_direction;
};

// The placement of every part of the player's body.
void body_place(const Player& p, const BodyView& view, BodyPlacement* out);
// The parts of a placement the ray enters (hit record cleared by the caller).
void body_ray_hits(const BodyPlacement& placement, const Ray& ray, PlayerBodyHit* hit);
// The whole hit test of one player seen so: every part the ray enters (dead players have none).
void body_hit(const Player& p, const BodyView& view, const Ray& ray, PlayerBodyHit* hit);
// The part code a ray hits on this player and its distance, or PLAYER_PART_NONE: the body test the
// camera's pointing asks. Rays that pass far from the body are answered without a placement.
int body_ray_part(const Player& p, const BodyView& view, const Ray& ray, float* distance);

// The first-person offset of the held item (x, y, z in the item's frame): the gun's kick, the
// spade's dig, the grenade drawn back.
void body_view_offset(const Player& p, const BodyView& view, float out[3]);
// The spade's swing angles in degrees (about x, then about y).
void body_spade_angles(const Player& p, const BodyView& view, float out[2]);

// The clock the animation reads (strides, bobs, swings, the raise); nullptr reads window_time.
void body_set_clock(double (*clock)(void));
float body_now(void);
