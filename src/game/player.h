#pragma once
// The player records: one per server-assigned id, the local player among them.
#include <cstdint>

enum {
    PLAYERS_MAX = 256,
    TEAM_SPECTATOR = 255,
};

enum {
    TOOL_SPADE = 0,
    TOOL_BLOCK = 1,
    TOOL_GUN = 2,
    TOOL_GRENADE = 3,
};

enum {
    WEAPON_RIFLE = 0,
    WEAPON_SMG = 1,
    WEAPON_SHOTGUN = 2,
};

// Input bits of Player::keys.
enum {
    PLAYER_KEY_FORWARD = 0x01,
    PLAYER_KEY_BACKWARD = 0x02,
    PLAYER_KEY_LEFT = 0x04,
    PLAYER_KEY_RIGHT = 0x08,
    PLAYER_KEY_JUMP = 0x10,
    PLAYER_KEY_CROUCH = 0x20,
    PLAYER_KEY_SNEAK = 0x40,
    PLAYER_KEY_SPRINT = 0x80,
};

// Bits of Player::buttons.
enum {
    PLAYER_BUTTON_PRIMARY = 0x01,
    PLAYER_BUTTON_SECONDARY = 0x02,
};

enum { PLAYER_NAME_SIZE = 20 };

// Player::spade_action.
enum {
    SPADE_NONE = 0,
    SPADE_HIT = 1,
    SPADE_DIG = 2,
};

// After a switch the new item is not used for this long (the switch window: the item is not even
// drawn yet), and a tool rests this long after each use, a switch's window counting as one; the gun
// fires again this long after it was lowered.
constexpr float PLAYER_SWITCH_WINDOW = 0.3f;
constexpr float PLAYER_ITEM_PAUSE = 0.5f;

struct PlayerVec3 {
    float x, y, z;
};

// Client coordinates (y up); times are window_time values.
struct Player {
    char name[PLAYER_NAME_SIZE];
    PlayerVec3 position;
    PlayerVec3 orientation;        // unit view direction
    PlayerVec3 orientation_smooth; // smoothed, not unit length
    PlayerVec3 casing_origin;    // where the last case left his gun
    PlayerVec3 casing_direction; // and the way it was thrown
    float last_shot_time;
    int ammo;
    int ammo_reserve;
    float spade_time;
    uint8_t spade_swinging;
    uint8_t spade_action; // 1 hit, 2 dig
    int score;
    uint8_t team;         // 0, 1 or TEAM_SPECTATOR
    uint8_t weapon;
    uint8_t held_item;
    uint8_t alive;
    uint8_t connected;
    float tool_use_time;
    float item_lowered_time;
    float item_raise_time;
    uint8_t item_raising;
    uint8_t block_color[3]; // red, green, blue
    uint8_t keys;
    uint8_t buttons;
    float primary_time;
    float secondary_time;
    uint8_t jump_request;
    uint8_t airborne;
    uint8_t wade;
    float climb_time;
    PlayerVec3 velocity; // blocks per 1/32 s
    PlayerVec3 eye;
    float footstep_time;
    float stride_time;
    uint8_t stride_phase;
    // The server-frame Z the last physics step ended with. 63 - y does not always give back the Z
    // that y was made from, so a step starts from this one while position.y is still its image.
    float physics_z;
};

// Written by the game modules whose events and steps change them (player_events, the controller,
// the physics, the weapons and tools, the session): no one module owns every field.
extern Player players[PLAYERS_MAX];
// The local player's record: set for each session (game/session).
extern const uint8_t& local_player_id;
void player_set_local_id(uint8_t id);

// The block colour of a player who has not picked one (each of red, green and blue).
constexpr uint8_t PLAYER_DEFAULT_BLOCK_GREY = 111;

void player_reset(Player* p);
// Every record, scores included: at start-up and when a map transfer starts.
void players_reset(void);
// The colour a player builds with, as a game colour (red in the low byte); ids outside the records
// change nothing.
void player_set_block_color(int id, uint32_t color);

// Eye height above Player::eye: lower when crouching.
float player_height(const Player* p);
// How much higher the body view aims: bodies lie a block lower than a standing player's eyes.
float player_body_offset(const Player* p);
// Whether the player is in the game: the server's events about players who are not are refused (the
// packets' KNOWN_PLAYER fields, network_known_players).
bool player_known(int id);
// Whether the local player may watch this record.
bool player_can_spectate(const Player* p);
// How long after the local player's item was last switched to (or lowered) it can act: the gun
// after its pause, a tool after the pause that follows the switch window (which counts as a use).
float player_item_raise_seconds(const Player* p);

// Movement (player_physics.cpp). It computes what the server computes, in the server's frame and
// float arithmetic: server (X, Y, Z) = (x, z, 63 - y) for positions, (x, z, -y) for directions, Z
// pointing down. Records are converted to that frame on entry to a step and back on exit.

// Which cells the movement finds solid, in the server frame (x, y across, z down from the top layer
// 0); asked only of cells inside the map. The client's map, or a server's copy of its own.
struct PlayerMap {
    bool (*solid)(const void* context, int x, int y, int z);
    const void* context;
};
// The client's own map (world/map.h).
extern const PlayerMap player_client_map;

// What one step did that can be heard.
enum {
    PLAYER_LANDING_NONE = 0,
    PLAYER_LANDING = 1,      // a fall that halves the horizontal speed
    PLAYER_LANDING_HURT = 2, // one that hurts
};
struct PlayerStep {
    uint8_t jumped;
    uint8_t jumped_in_water; // the player waded when he jumped
    uint8_t landing;         // PLAYER_LANDING_*
    float fall_speed;        // the vertical speed the step moved with (the landing's, when it landed)
};

// fixed_step set: one physics step of every connected player. Clear: the smoothing of the drawn
// orientation of every connected player but the local one.
void players_update(float dt, int fixed_step);
// One physics step of a living player, or the fall of a dead body.
void player_move(Player* p, float dt, int id);
// The collision move of one step; the record must be in the server frame (as inside player_move).
void player_clip_move(Player* p, float dt);
// Tries to stand up from a crouch; false (and unchanged) without head room.
bool player_uncrouch(Player* p);

// One step of a living player's movement exactly as the server computes it (steps 2 to 10: jump,
// acceleration, gravity, friction, the collision move, the landing), on the map given and at the
// time now (of the climb smoothing). It plays nothing and touches nothing but the record, so a
// server can run it for its own players on its own map, on any thread.
PlayerStep player_physics_step(Player* p, float dt, float now, const PlayerMap& map);
bool player_uncrouch_on(Player* p, const PlayerMap& map);
// New input bits for a record: a crouch begun on the ground lowers the body by 0.9 first; a crouch
// ended stands up only where the map leaves head room, else the crouch bit stays.
void player_set_keys(Player* p, uint8_t keys, const PlayerMap& map);
// The same on the client's map.
void player_set_client_keys(Player* p, uint8_t keys);
// Positions as the wire (the server frame) has them: the Z the record keeps beside its image, so a
// step goes on from exactly the Z the server sent.
PlayerVec3 player_wire_position(const Player* p);
void player_set_wire_position(Player* p, float x, float y, float z);

// Every sound the movement makes: the effect, where it sounds (client coordinates), whether it is
// the local first-person player's own (heard without position), and the player it follows (-1:
// none).
void player_sound(const char* file, float x, float y, float z, int local, int follow_id);

// The clock the movement reads (climbs, footsteps, strides); nullptr reads window_time.
void player_set_clock(double (*clock)(void));
