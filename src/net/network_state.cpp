/*
 * Keeps the one copy of the world state and the fog colour that the rest of the program reads
 * through const references. A world state packet fills both during a map transfer and then ends
 * that transfer; later fog packets change only the colour, and the setters apply single game
 * events to the objects. The two packet handlers take effect once network_state_init has
 * registered them. Unusable positions are moved to the corner when they come with the world state,
 * but ignored when they come through a setter.
 */
#include "net/network_state.h"

#include "audio/sound.h"
#include "base/log.h"
#include "net/network_dispatch.h"
#include "net/network_hooks.h"
#include "net/network_map.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float FOG_DEFAULT[4] = {0.5f, 0.9098f, 1.0f, 1.0f};

// Zeroed, this is capture the flag with a territory count of 0, so the territory setters refuse
// every index until a world state brings territories.
GameState state = {};
float fog[4] = {FOG_DEFAULT[0], FOG_DEFAULT[1], FOG_DEFAULT[2], FOG_DEFAULT[3]};

// Maps 0..255 to 0..1 (255 gives 1.0) and leaves the alpha in fog[3] as it was.
void set_fog_bytes(uint8_t red, uint8_t green, uint8_t blue) {
    fog[0] = red / 255.0f;
    fog[1] = green / 255.0f;
    fog[2] = blue / 255.0f;
}

// The colour parameters come in wire order, blue first; swapping them at a call would compile
// unnoticed.
void team_from_wire(Team* team, const char* name, uint8_t blue, uint8_t green, uint8_t red) {
    snprintf(team->name, sizeof team->name, "%s", name);
    team->red = red;
    team->green = green;
    team->blue = blue;
}

// Far beyond any map: what lies further out is no position (and would not convert to a map cell).
constexpr float POSITION_LIMIT = 1.0e6f;

// Comparisons with NaN are false, so this form rejects NaN as well as infinities; testing for
// "greater than the limit" instead would let NaN through.
bool position_ok(float x, float y, float z) {
    return std::fabs(x) <= POSITION_LIMIT && std::fabs(y) <= POSITION_LIMIT && std::fabs(z) <= POSITION_LIMIT;
}

// An object whose position is not finite would never be drawn or reached where it is: it is placed at
// the map's corner instead. True when it had to be.
bool place_checked(float* x, float* y, float* z) {
    if (position_ok(*x, *y, *z))
        return false;
    *x = *y = *z = 0.0f;
    return true;
}

void check_objects(GameState* s) {
    bool moved = false;
    if (s->gamemode == GAMEMODE_CTF) {
        PacketCTFState& c = s->ctf;
        // A held intel has no position: its wire bytes carry the holder, so the coordinates are
        // not checked.
        if (!(c.intels & 1))
            moved |= place_checked(&c.team_1_intel_x, &c.team_1_intel_y, &c.team_1_intel_z);
        if (!(c.intels & 2))
            moved |= place_checked(&c.team_2_intel_x, &c.team_2_intel_y, &c.team_2_intel_z);
        moved |= place_checked(&c.team_1_base_x, &c.team_1_base_y, &c.team_1_base_z);
        moved |= place_checked(&c.team_2_base_x, &c.team_2_base_y, &c.team_2_base_z);
    } else {
        for (int i = 0; i < s->tc.territory_count; i++)
            moved |= place_checked(&s->tc.territory[i].x, &s->tc.territory[i].y, &s->tc.territory[i].z);
    }
    if (moved)
        log_warn_limited("World state: objects at positions that are not positions are placed at (0, 0, 0)");
}

void set_xyz(float* x, float* y, float* z, float vx, float vy, float vz) {
    *x = vx;
    *y = vy;
    *z = vz;
}

uint8_t intel_bit(int team) { return team == 0 ? 1 : 2; }

bool team_ok(int team) { return team == 0 || team == 1; }

void network_state_on_state_data(const PacketStateData* rec) {
    if (!network_map_transfer) {
        log_warn_limited("World state without a map start, ignored");
        return;
    }
    team_from_wire(&state.team_1, rec->team_1_name, rec->team_1_blue, rec->team_1_green, rec->team_1_red);
    team_from_wire(&state.team_2, rec->team_2_name, rec->team_2_blue, rec->team_2_green, rec->team_2_red);
    // Only the mode data named by gamemode was on the wire, so only that part of the record is
    // copied. For an unknown mode the previous mode and objects stay.
    if (rec->gamemode == GAMEMODE_CTF) {
        state.gamemode = rec->gamemode;
        state.ctf = rec->ctf;
    } else if (rec->gamemode == GAMEMODE_TC) {
        state.gamemode = rec->gamemode;
        // Handlers index the territories by ids below this count; its range keeps it to what is stored.
        state.tc.territory_count = rec->tc.territory_count;
        memcpy(state.tc.territory, rec->tc.territory, sizeof state.tc.territory);
    } else {
        log_error_limited("Unknown gamemode!");
    }
    // Runs on the copy, before the hook and the end of the transfer, so gamestate already holds
    // usable positions by then; the hook's record keeps the received ones.
    check_objects(&state);
    sound_create(nullptr, 1, &sound_intro, 0.0f, 0.0f, 0.0f);
    set_fog_bytes(rec->fog_red, rec->fog_green, rec->fog_blue);
    if (network_hooks().state_received)
        network_hooks().state_received(rec);
    network_map_finish();
}

void network_state_on_fog_color(const PacketFogColor* rec) { set_fog_bytes(rec->red, rec->green, rec->blue); }

} // namespace

const GameState& gamestate = state;

const Team* network_state_team(int team) {
    if (team == 0)
        return &state.team_1;
    if (team == 1)
        return &state.team_2;
    return nullptr;
}
const float (&fog_color)[4] = fog;

void network_state_init(void) {
    network_on(network_state_on_state_data);
    network_on(network_state_on_fog_color);
}

void network_state_reset(void) {
    // Assigns in place, so gamestate and pointers from network_state_team stay valid.
    state = GameState{};
    memcpy(fog, FOG_DEFAULT, sizeof fog);
}

void network_state_set_fog(float red, float green, float blue, float alpha) {
    fog[0] = red;
    fog[1] = green;
    fog[2] = blue;
    fog[3] = alpha;
}

void network_state_set_intel(int team, float x, float y, float z) {
    if (!team_ok(team) || !position_ok(x, y, z))
        return;
    PacketCTFState& c = state.ctf;
    if (team == 0)
        set_xyz(&c.team_1_intel_x, &c.team_1_intel_y, &c.team_1_intel_z, x, y, z);
    else
        set_xyz(&c.team_2_intel_x, &c.team_2_intel_y, &c.team_2_intel_z, x, y, z);
    // Clears only this team's held bit: with intels 3 and team 1, 3 & ~2 leaves 1, so the first
    // team's intel stays held.
    state.ctf.intels = uint8_t(state.ctf.intels & ~intel_bit(team));
}

void network_state_set_intel_holder(int team, uint8_t player_id) {
    if (!team_ok(team))
        return;
    if (team == 0)
        state.ctf.team_1_holder = player_id;
    else
        state.ctf.team_2_holder = player_id;
    // The holder counts only while this bit is set; the intel's old coordinates remain but mean
    // nothing until it is dropped.
    state.ctf.intels = uint8_t(state.ctf.intels | intel_bit(team));
}

void network_state_set_base(int team, float x, float y, float z) {
    if (!team_ok(team) || !position_ok(x, y, z))
        return;
    PacketCTFState& c = state.ctf;
    if (team == 0)
        set_xyz(&c.team_1_base_x, &c.team_1_base_y, &c.team_1_base_z, x, y, z);
    else
        set_xyz(&c.team_2_base_x, &c.team_2_base_y, &c.team_2_base_z, x, y, z);
}

void network_state_set_scores(uint8_t team_1, uint8_t team_2) {
    state.ctf.team_1_score = team_1;
    state.ctf.team_2_score = team_2;
}

void network_state_set_territory(int index, float x, float y, float z, uint8_t team) {
    // With a count of 5, indices 0 to 4 pass.
    if (index < 0 || index >= state.tc.territory_count || !position_ok(x, y, z))
        return;
    // The values follow the field order of PacketTerritory in the packet table.
    state.tc.territory[index] = PacketTerritory{x, y, z, team};
}

void network_state_set_territory_team(int index, uint8_t team) {
    if (index < 0 || index >= state.tc.territory_count)
        return;
    state.tc.territory[index].team = team;
}

void network_state_set_progress(const GameStateTCProgress& progress) { state.tc.progress = progress; }
