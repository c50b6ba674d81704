#include "app/app_network.h"

#include "app/app_demo.h"
#include "base/log.h"
#include "game/chat.h"
#include "game/events.h"
#include "game/player.h"
#include "game/session.h"
#include "net/network.h"
#include "ui/favourites.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

constexpr float DISCONNECT_NOTICE_SECONDS = 10.0f;
constexpr float NO_RESPONSE_NOTICE_SECONDS = 3.0f;

// The local player's id and a fresh inventory; the overview until he joins; no notice left over.
// A demo's viewer only watches.
void state_received(const PacketStateData* state) {
    if (app_demo_playing()) {
        app_demo_state_received(state);
        return;
    }
    session_join(state->player_id);
    chat_hidepopup();
    // The way into the game: a team, then a weapon.
    hud_ingame_select(HUD_SELECTION_TEAM);
}

// The game's session ends; back to the browser, which shows why.
void session_ended(const char* reason) {
    session_end();
    hud_change(&hud_serverlist);
    chat_showpopup(reason, DISCONNECT_NOTICE_SECONDS, EVENTS_RED);
}

void no_response(void) { chat_showpopup("No response", NO_RESPONSE_NOTICE_SECONDS, EVENTS_RED); }

// The command line and the browser's join both end here.
void connect_finished(int connected, const char* reason) {
    const char* address = network_session().address;
    if (connected) {
        log_info("Connection to %s successful", address);
        favourites_joined(address); // the browser shows it among the recent ones
        return;
    }
    log_error("Connection to %s failed: %s", address, reason);
    hud_change(&hud_serverlist);
    chat_showpopup(reason, DISCONNECT_NOTICE_SECONDS, EVENTS_RED);
}

bool local_player(NetworkLocalPlayer* out) {
    const Player& p = players[local_player_id];
    if (!p.connected || p.team == TEAM_SPECTATOR || !p.alive)
        return false;
    out->id = local_player_id;
    out->held_item = p.held_item;
    out->position[0] = p.position.x;
    out->position[1] = p.position.y;
    out->position[2] = p.position.z;
    out->orientation[0] = p.orientation.x;
    out->orientation[1] = p.orientation.y;
    out->orientation[2] = p.orientation.z;
    return true;
}

} // namespace

NetworkHooks app_network_hooks(void) {
    NetworkHooks hooks{};
    hooks.state_received = state_received;
    hooks.session_ended = session_ended;
    hooks.no_response = no_response;
    hooks.connect_finished = connect_finished;
    hooks.local_player = local_player;
    return hooks;
}
