#pragma once
// Players drawn as stacked voxel models (head, torso, legs, arms, the held item; a corpse once dead),
// the name tags the free camera shows, the first-person view of the local or followed player, and
// which body part a ray hits. Drawing and hit testing run the same transforms, so hit boxes follow
// every animation. Main thread only; drawing needs the GL context, hit testing does not.
#include <cstdint>

struct Player;
struct Ray;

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
    uint8_t parts;                      // PLAYER_PART_BIT_* of every part the ray enters
    float distance[PLAYER_PART_COUNT];  // by bit position: head, torso, first leg, second leg, arms
};

// The part the hit counts as (head before torso before either leg before the arms) and, when
// distance is given, that part's distance; PLAYER_PART_NONE without a hit.
int player_body_hit_part(const PlayerBodyHit* hit, float* distance);

// The player under the cross-hair of this frame, for the HUD: written by players_render.
struct PlayerTarget {
    int player;     // id
    int part;       // part code, PLAYER_PART_NONE for nobody
    float distance; // PLAYER_TARGET_NONE for nobody
};
constexpr float PLAYER_TARGET_NONE = 1024.0f;
extern const PlayerTarget& player_target;

// Draws the player (when draw is set) and tests the ray against its parts (when ray and hit are
// both given). Drawing a gun writes the player's cartridge case origin and direction.
void player_render(Player* p, int id, const Ray* ray, bool draw, PlayerBodyHit* hit);
// The hit test alone: the same transforms, nothing drawn, nothing written.
void player_body_hit(const Player* p, int id, const Ray* ray, PlayerBodyHit* hit);
// The part code a ray hits on this player and its distance, or PLAYER_PART_NONE: the body test
// the camera's pointing asks for.
int player_ray_part(const Player* p, int id, const Ray* ray, float* distance);

// Every player but the local one within the view and the render distance, and the cross-hair
// target among them.
void players_render(void);
// The local player's own model in front of the world: arms and held item in first person, the
// body in other views.
void player_render_local(void);

// The first-person offset of the held item (x, y, z in the item's frame): the gun's kick, the
// spade's dig, the grenade drawn back.
void player_view_offset(const Player* p, float out[3]);
// The spade's swing angles in degrees (about x, then about y).
void player_spade_angles(const Player* p, float out[2]);

// The local gun as the view kick needs it. The weapon module owns these; app wires the reader.
struct PlayerRenderGun {
    float last_shot;  // window_time of the last shot
    float fire_delay; // seconds between shots
    float kick;       // how far the view model moves back at a shot
    int magazine;     // rounds left; an empty gun does not kick
};
struct PlayerRenderHooks {
    // The local gun now; without it the first-person gun does not kick.
    PlayerRenderGun (*local_gun)(void);
};
extern PlayerRenderHooks player_render_hooks;

// The clock drawing reads (strides, bobs, swings); nullptr reads window_time.
extern double (*player_render_clock)(void);
