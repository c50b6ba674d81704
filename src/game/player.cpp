/*
 * Holds the table of player records and the local player's id, and answers small questions about a
 * record. The id changes only through player_set_local_id; everyone else reads it through a const
 * reference.
 */
#include "game/player.h"

Player players[PLAYERS_MAX];

namespace {
uint8_t local_id = 0;
constexpr float EYE_HEIGHT = 1.1f;
constexpr float EYE_HEIGHT_CROUCHED = 1.05f;
} // namespace

const uint8_t& local_player_id = local_id;

void player_set_local_id(uint8_t id) { local_id = id; }

// Name, team, weapon, score, ammunition and position keep their old values, so whoever reuses a
// slot has to set those himself.
void player_reset(Player* p) {
    p->velocity = {0.0f, 0.0f, 0.0f};
    p->held_item = TOOL_GUN;
    p->alive = 0;
    p->connected = 0;
    p->block_color[0] = p->block_color[1] = p->block_color[2] = PLAYER_DEFAULT_BLOCK_GREY;
    p->jump_request = 0;
    p->airborne = 0;
    p->wade = 0;
    p->keys = 0;
    p->buttons = 0;
}

void players_reset(void) {
    for (Player& p : players) {
        player_reset(&p);
        p.score = 0;
    }
}

void player_set_block_color(int id, uint32_t color) {
    if (id < 0 || id >= PLAYERS_MAX)
        return;
    uint8_t* c = players[id].block_color;
    // The low byte is red: 0x00FFFF gives 255, 255, 0, which is yellow.
    c[0] = static_cast<uint8_t>(color & 0xFF);
    c[1] = static_cast<uint8_t>(color >> 8 & 0xFF);
    c[2] = static_cast<uint8_t>(color >> 16 & 0xFF);
}

float player_height(const Player* p) { return (p->keys & PLAYER_KEY_CROUCH) ? EYE_HEIGHT_CROUCHED : EYE_HEIGHT; }

float player_body_offset(const Player* p) { return p->alive ? 0.0f : 1.0f; }

bool player_known(int id) { return id >= 0 && id < PLAYERS_MAX && players[id].connected; }

bool player_can_spectate(const Player* p) {
    if (!p->connected)
        return false;
    const Player& local = players[local_player_id];
    // A spectator may watch anyone who plays; a team member only his own side, his own record
    // included.
    if (local.team == TEAM_SPECTATOR)
        return p->team != TEAM_SPECTATOR;
    return p->team == local.team;
}

float player_item_raise_seconds(const Player* p) {
    return p->held_item == TOOL_GUN ? PLAYER_ITEM_PAUSE : PLAYER_SWITCH_WINDOW + PLAYER_ITEM_PAUSE;
}
