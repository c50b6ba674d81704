#include "game/session.h"

#include "game/camera.h"
#include "game/controller.h"
#include "game/events.h"
#include "game/player.h"
#include "game/tool.h"
#include "net/network_dispatch.h"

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
    session.in_game = 0;
}
