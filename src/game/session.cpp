#include "game/session.h"

#include "game/camera.h"
#include "game/chat.h"
#include "game/controller.h"
#include "game/events.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/tool.h"
#include "net/network_dispatch.h"
#include "world/map.h"

namespace {

GameSession session = {};

// A new map: the players of the old one are gone and the camera looks over the new one.
void on_map_start(const PacketMapStart*) {
    session_reset();
    session.map_starts++;
    session.in_game = 1;
}

} // namespace

const GameSession& game_session = session;

void session_init(void) { network_on(on_map_start); }

void session_reset(void) {
    players_reset();
    camera_set_mode(CAMERA_OVERVIEW);
    camera_stop();
    controller_reset();
    tool_reset();
    events_reset_warnings();
}

void session_end(void) {
    session_reset();
    // Muted players stay muted through the server's map changes, not beyond leaving it.
    chat_unmute_all();
    session.in_game = 0;
}

void session_join(uint8_t player_id) {
    player_set_local_id(player_id);
    Player& local = players[player_id];
    local.block_color[0] = local.block_color[1] = local.block_color[2] = PLAYER_DEFAULT_BLOCK_GREY;
    inventory_refill();
    camera_set_mode(CAMERA_OVERVIEW);
}

void session_watch(uint8_t viewer_id) {
    player_set_local_id(viewer_id);
    Player& viewer = players[viewer_id];
    player_reset(&viewer);
    viewer.team = TEAM_SPECTATOR;
}

void session_play_offline(void) {
    players_reset();
    player_set_local_id(0);
    Player& p = players[local_player_id];
    p.team = 0;
    p.position = {static_cast<float>(map_size_x) * 0.5f, static_cast<float>(map_size_y - 1),
                  static_cast<float>(map_size_z) * 0.5f};
    p.eye = p.position;
    p.orientation = {1.0f, 0.0f, 0.0f};
    camera_set_mode(CAMERA_FIRST_PERSON);
}
