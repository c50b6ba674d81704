#include "game/events.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "game/effects.h"
#include "net/network_state.h"

namespace {

// The wire's vertical axis points down from the top layer.
constexpr float WIRE_FLIP = 63.0f;

// The kinds of refusal warned about since the map started: a packet id and what was wrong with it.
struct Refusal {
    int packet_id;
    const char* what;
};
constexpr int REFUSAL_KINDS = 64;
Refusal refused[REFUSAL_KINDS];
int refused_count = 0;

// True the first time for this kind since the map started (and for every kind beyond the table,
// which real handlers never reach).
bool first_refusal(int packet_id, const char* what) {
    for (int i = 0; i < refused_count; i++)
        if (refused[i].packet_id == packet_id && strcmp(refused[i].what, what) == 0)
            return false;
    if (refused_count < REFUSAL_KINDS)
        refused[refused_count++] = Refusal{packet_id, what};
    return true;
}

} // namespace

bool events_wire_ok(const float* values, int n) {
    for (int i = 0; i < n; i++)
        if (!(std::fabs(values[i]) <= EVENTS_WIRE_LIMIT)) // NaN fails too
            return false;
    return true;
}

bool events_wire_ok3(float x, float y, float z) {
    const float v[3] = {x, y, z};
    return events_wire_ok(v, 3);
}

void events_reset_warnings(void) { refused_count = 0; }

void events_refuse(int packet_id, const char* what) {
    if (first_refusal(packet_id, what)) {
        log_warn("Packet id %i: %s, refused; later ones are refused quietly", packet_id, what);
    } else {
        log_debug("Packet id %i: %s, refused", packet_id, what);
    }
}

PlayerVec3 events_wire_position(float x, float y, float z) { return {x, WIRE_FLIP - z, y}; }

PlayerVec3 events_wire_direction(float x, float y, float z) { return {x, -z, y}; }

float events_now(void) { return effects_now(); }

uint32_t events_team_color(int team) {
    const Team* t = network_state_team(team);
    if (!t)
        return EVENTS_BLACK;
    return uint32_t(t->red) | uint32_t(t->green) << 8 | uint32_t(t->blue) << 16;
}

const char* events_team_name(int team) {
    const Team* t = network_state_team(team);
    return t ? t->name : "Spectator";
}
