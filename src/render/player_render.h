#pragma once
// Players drawn as the voxel models their body placement gives (game/body.h): head, torso, legs,
// arms, the held item, the intels they carry, a corpse once dead; the name tags the free camera
// shows; the first-person view of the local or followed player; the player under the cross-hair.
// Drawing reads the players and changes none of them. Main thread only, with the GL context.
#include <cstdint>

#include "game/body.h"

// The player under the cross-hair of this frame, for the HUD: written by players_render.
struct PlayerTarget {
    int player;     // id
    int part;       // part code, PLAYER_PART_NONE for nobody
    float distance; // PLAYER_TARGET_NONE for nobody
};
constexpr float PLAYER_TARGET_NONE = 1024.0f;
extern const PlayerTarget& player_target;

// Draws one player as the camera sees him (id: his record's; any other id for a player of no
// record, a model shown on its own).
void player_render(const Player& p, int id);
// Every player but the local one within the view and the render distance, and the cross-hair
// target among them.
void players_render(void);
// The local player's own model in front of the world: arms and held item in first person, the
// body in other views.
void player_render_local(void);
