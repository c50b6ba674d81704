/*
 * Applies the objective packets of capture the flag and territory control to the shared game
 * state, and reports them by chat line, sound and, on a win, a popup. Packets for a mode not being
 * played, or for an unknown territory, are ignored. Changes go through the network_state_set
 * functions and are read back from gamestate: a pickup records the holder that a later drop looks
 * up, and a capture works out the new scores from the stored ones.
 */
#include "game/objectives.h"

#include <climits>
#include <cstdio>

#include "audio/sound.h"
#include "base/log.h"
#include "game/chat.h"
#include "game/events.h"
#include "game/player.h"
#include "net/network_dispatch.h"
#include "net/network_state.h"

namespace {

constexpr float WIN_POPUP_SECONDS = 5.0f;
constexpr int CAPTURE_SCORE = 10;
constexpr float SECTOR_SIZE = 64.0f;
constexpr int SECTORS = 8;
constexpr uint8_t SCORE_MAX = 255;

void play_local(const Sound* sound) { sound_create(nullptr, 1, sound, 0.0f, 0.0f, 0.0f); }

// The format must take exactly two strings, in the order a, b. A line longer than CHAT_TEXT_SIZE
// is cut, not overrun.
void announce(const char* format, const char* a, const char* b) {
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, format, a, b);
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}

void announce_win(int team) {
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, "%s Team Wins!", events_team_name(team));
    chat_showpopup(line, WIN_POPUP_SECONDS, EVENTS_RED);
}

bool in_team(const Player& p) { return p.team == 0 || p.team == 1; }

// A player in a team goes for the other team's intel.
int enemy_team(const Player& p) { return 1 - p.team; }

// The intel a player carries: the one held by him, else the enemy's when he is in a team; -1: none.
int carried_intel(uint8_t player_id) {
    // A holder field counts only while its bit in intels is set: bit 1 for intel 0, bit 2 for
    // intel 1. With no match, a connected player of team 0 is taken to carry intel 1.
    const PacketCTFState& c = gamestate.ctf;
    if ((c.intels & 1) && c.team_1_holder == player_id)
        return 0;
    if ((c.intels & 2) && c.team_2_holder == player_id)
        return 1;
    const Player& p = players[player_id];
    return p.connected && in_team(p) ? enemy_team(p) : -1;
}

bool playing(int gamemode) { return gamestate.gamemode == gamemode; }

// The mode is tested first, so the territory count is read only in territory mode. Ids run from 0
// to territory_count - 1.
bool territory_known(int id) { return playing(GAMEMODE_TC) && id < gamestate.tc.territory_count; }

// Clamps before converting, because turning an out-of-range float into an int is undefined. 130
// gives 2.03 and so sector 2; 600 gives 9.375 and is held at 7.
int sector_index(float v) {
    const float cell = v / SECTOR_SIZE;
    if (!(cell >= 0.0f)) // NaN too
        return 0;
    return cell < float(SECTORS) ? int(cell) : SECTORS - 1;
}

void objectives_on_move(const PacketMoveObject* m) {
    if (!events_wire_ok3(m->x, m->y, m->z)) {
        events_refuse(PACKET_MOVE_OBJECT, "an object moved to a position that is not one");
        return;
    }
    if (playing(GAMEMODE_CTF)) {
        switch (m->object_id) {
        case OBJECT_TEAM_1_INTEL: network_state_set_intel(0, m->x, m->y, m->z); break;
        case OBJECT_TEAM_2_INTEL: network_state_set_intel(1, m->x, m->y, m->z); break;
        case OBJECT_TEAM_1_BASE: network_state_set_base(0, m->x, m->y, m->z); break;
        case OBJECT_TEAM_2_BASE: network_state_set_base(1, m->x, m->y, m->z); break;
        default: log_debug("Object %i does not exist in capture the flag, not moved", m->object_id); break;
        }
    } else if (territory_known(m->object_id)) {
        // In this mode the object id is the territory's index, and the move also sets its team.
        network_state_set_territory(m->object_id, m->x, m->y, m->z, m->team);
    }
}

void objectives_on_pickup(const PacketIntelPickup* d) {
    const Player& p = players[d->player_id];
    if (!playing(GAMEMODE_CTF) || !in_team(p))
        return;
    const int intel = enemy_team(p);
    network_state_set_intel_holder(intel, d->player_id);
    announce("%s has the %s Intel", p.name, events_team_name(intel));
    play_local(&sound_pickup);
}

void objectives_on_drop(const PacketIntelDrop* d) {
    if (!playing(GAMEMODE_CTF))
        return;
    if (!events_wire_ok3(d->x, d->y, d->z)) {
        events_refuse(PACKET_INTEL_DROP, "an intel dropped at a position that is not one");
        return;
    }
    // By the holder first: the carrier may have left the game just before his intel fell.
    const int intel = carried_intel(d->player_id);
    if (intel < 0)
        return;
    network_state_set_intel(intel, d->x, d->y, d->z);
    announce("%s has dropped the %s Intel", players[d->player_id].name, events_team_name(intel));
}

void objectives_on_capture(const PacketIntelCapture* d) {
    Player& p = players[d->player_id];
    if (!playing(GAMEMODE_CTF) || !in_team(p))
        return;
    const PacketCTFState& c = gamestate.ctf;
    // Stops at 255, since adding one in a uint8_t would wrap the score to 0.
    if (p.team == 0)
        network_state_set_scores(c.team_1_score < SCORE_MAX ? uint8_t(c.team_1_score + 1) : SCORE_MAX, c.team_2_score);
    else
        network_state_set_scores(c.team_1_score, c.team_2_score < SCORE_MAX ? uint8_t(c.team_2_score + 1) : SCORE_MAX);
    play_local(d->winning ? &sound_horn : &sound_pickup);
    // Compared before adding, because signed overflow is undefined; the player's own score stops
    // at INT_MAX.
    p.score = p.score <= INT_MAX - CAPTURE_SCORE ? p.score + CAPTURE_SCORE : INT_MAX;
    announce("%s has captured the %s Intel", p.name, events_team_name(enemy_team(p)));
    if (d->winning) {
        announce_win(p.team);
        // Both team scores restart after a win, including the point just added; the player's own
        // score stays.
        network_state_set_scores(0, 0);
    }
}

void objectives_on_territory(const PacketTerritoryCapture* d) {
    if (!territory_known(d->territory_id))
        return;
    // Stored before the team check below, so a territory that becomes neutral still changes hands
    // on the map state.
    network_state_set_territory_team(d->territory_id, d->team);
    // A territory that falls to neither team was captured by nobody.
    if (d->team != 0 && d->team != 1)
        return;
    play_local(d->winning ? &sound_horn : &sound_pickup);
    const PacketTerritory& t = gamestate.tc.territory[d->territory_id];
    char sector[3];
    // The wire's x and y are the horizontal axes, so no conversion is needed: a territory at x
    // 130, y 70 is in sector C2.
    objectives_sector(t.x, t.y, sector);
    announce("%s have captured %s", events_team_name(d->team), sector);
    if (d->winning)
        announce_win(d->team);
}

void objectives_on_progress(const PacketProgressBar* d) {
    if (!territory_known(d->territory_id))
        return;
    GameStateTCProgress progress{};
    progress.territory = d->territory_id;
    progress.team = d->team;
    progress.rate = d->rate;
    // The bar is a fraction; anything else the server sends is held at its nearest end.
    progress.progress = d->progress >= 0.0f ? (d->progress <= 1.0f ? d->progress : 1.0f) : 0.0f;
    progress.update_time = events_now();
    network_state_set_progress(progress);
}

} // namespace

void objectives_init(void) {
    network_known_players(player_known);
    network_on(objectives_on_move);
    network_on(objectives_on_pickup);
    network_on(objectives_on_drop);
    network_on(objectives_on_capture);
    network_on(objectives_on_territory);
    network_on(objectives_on_progress);
}

// The caller provides room for three characters: a letter A to H from x, a digit 1 to 8 from y,
// and the terminator.
void objectives_sector(float x, float y, char out[3]) {
    out[0] = char('A' + sector_index(x));
    out[1] = char('1' + sector_index(y));
    out[2] = 0;
}
