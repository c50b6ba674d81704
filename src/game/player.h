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

struct PlayerVec3 {
    float x, y, z;
};

// Client coordinates (y up); times are window_time values.
struct Player {
    char name[PLAYER_NAME_SIZE];
    PlayerVec3 position;
    PlayerVec3 orientation;        // unit view direction
    PlayerVec3 orientation_smooth; // smoothed, not unit length
    PlayerVec3 casing_origin;
    PlayerVec3 casing_direction;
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
};

extern Player players[PLAYERS_MAX];
extern uint8_t local_player_id;

void player_reset(Player* p);
// Every record, scores included: at start-up and when a map transfer starts.
void players_reset(void);

// Eye height above Player::eye: lower when crouching.
float player_height(const Player* p);
// How much higher the body view aims: bodies lie a block lower than a standing player's eyes.
float player_body_offset(const Player* p);
// Tries to stand up from a crouch; false (and unchanged) without head room.
bool player_uncrouch(Player* p);
// Whether the local player may watch this record.
bool player_can_spectate(const Player* p);
