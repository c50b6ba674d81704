#include "game/player.h"

#include <cmath>
#include <cstring>

#include "world/map.h"

Player players[PLAYERS_MAX];
uint8_t local_player_id = 0;

namespace {
constexpr uint8_t DEFAULT_BLOCK_COLOR = 111;
constexpr float EYE_HEIGHT = 1.1f;
constexpr float EYE_HEIGHT_CROUCHED = 1.05f;
} // namespace

void player_reset(Player* p) {
    p->velocity = {0.0f, 0.0f, 0.0f};
    p->held_item = TOOL_GUN;
    p->alive = 0;
    p->connected = 0;
    p->block_color[0] = p->block_color[1] = p->block_color[2] = DEFAULT_BLOCK_COLOR;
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

float player_height(const Player* p) { return (p->keys & PLAYER_KEY_CROUCH) ? EYE_HEIGHT_CROUCHED : EYE_HEIGHT; }

float player_body_offset(const Player* p) { return p->alive ? 0.0f : 1.0f; }

bool player_can_spectate(const Player* p) {
    if (!p->connected)
        return false;
    const Player& local = players[local_player_id];
    if (local.team == TEAM_SPECTATOR)
        return p->team != TEAM_SPECTATOR;
    return p->team == local.team;
}

namespace {

constexpr float BODY_HALF_WIDTH = 0.45f;
constexpr float STAND_FEET = 2.25f;  // below the eye level, server frame
constexpr float STAND_HEAD = -1.35f; // head room a standing body needs
constexpr float CROUCH_RISE = 0.9f;

// Solidity of a point in the server frame (x, y horizontal, z down from the top layer).
bool clip_solid(float x, float y, float z) {
    if (x < 0.0f || x >= 512.0f || y < 0.0f || y >= 512.0f)
        return true;
    if (z < 0.0f)
        return false;
    if (z >= 64.0f)
        return true;
    int layer = z >= 63.0f ? 62 : static_cast<int>(z);
    return !map_isair(static_cast<int>(x), 63 - layer, static_cast<int>(y));
}

bool corners_free(float x, float y, float z) {
    return !clip_solid(x - BODY_HALF_WIDTH, y - BODY_HALF_WIDTH, z) &&
           !clip_solid(x + BODY_HALF_WIDTH, y - BODY_HALF_WIDTH, z) &&
           !clip_solid(x - BODY_HALF_WIDTH, y + BODY_HALF_WIDTH, z) &&
           !clip_solid(x + BODY_HALF_WIDTH, y + BODY_HALF_WIDTH, z);
}

} // namespace

bool player_uncrouch(Player* p) {
    float x = p->position.x, y = p->position.z, z = 63.0f - p->position.y;
    if (p->airborne && corners_free(x, y, z + STAND_FEET))
        return true;
    if (corners_free(x, y, z + STAND_HEAD)) {
        p->position.y += CROUCH_RISE;
        p->eye.y += CROUCH_RISE;
        return true;
    }
    return false;
}
