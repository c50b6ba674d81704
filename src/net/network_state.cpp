#include "net/network_state.h"

#include "audio/sound.h"
#include "base/log.h"
#include "net/network_dispatch.h"
#include "net/network_hooks.h"
#include "net/network_map.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr float FOG_DEFAULT[4] = {0.5f, 0.9098f, 1.0f, 1.0f};

GameState state = {};
float fog[4] = {FOG_DEFAULT[0], FOG_DEFAULT[1], FOG_DEFAULT[2], FOG_DEFAULT[3]};

void set_fog_bytes(uint8_t red, uint8_t green, uint8_t blue) {
    fog[0] = red / 255.0f;
    fog[1] = green / 255.0f;
    fog[2] = blue / 255.0f;
}

void team_from_wire(Team* team, const char* name, uint8_t blue, uint8_t green, uint8_t red) {
    snprintf(team->name, sizeof team->name, "%s", name);
    team->red = red;
    team->green = green;
    team->blue = blue;
}

void network_state_on_state_data(const PacketStateData* rec) {
    if (!network_map_transfer) {
        log_warn("World state without a map start, ignored");
        return;
    }
    team_from_wire(&state.team_1, rec->team_1_name, rec->team_1_blue, rec->team_1_green, rec->team_1_red);
    team_from_wire(&state.team_2, rec->team_2_name, rec->team_2_blue, rec->team_2_green, rec->team_2_red);
    if (rec->gamemode == GAMEMODE_CTF) {
        state.gamemode = rec->gamemode;
        state.ctf = rec->ctf;
    } else if (rec->gamemode == GAMEMODE_TC) {
        state.gamemode = rec->gamemode;
        // Handlers index the territories by ids below this count: it never exceeds what is stored.
        state.tc.territory_count = rec->tc.territory_count;
        if (rec->tc.territory_count > PACKET_TERRITORY_MAX) {
            log_warn("World state names %i territories, only %i are kept", rec->tc.territory_count,
                     PACKET_TERRITORY_MAX);
            state.tc.territory_count = PACKET_TERRITORY_MAX;
        }
        memcpy(state.tc.territory, rec->tc.territory, sizeof state.tc.territory);
    } else {
        log_error("Unknown gamemode!");
    }
    sound_create(nullptr, 1, &sound_intro, 0.0f, 0.0f, 0.0f);
    set_fog_bytes(rec->fog_red, rec->fog_green, rec->fog_blue);
    if (network_hooks().state_received)
        network_hooks().state_received(rec);
    network_map_finish();
}

void network_state_on_fog_color(const PacketFogColor* rec) { set_fog_bytes(rec->red, rec->green, rec->blue); }

} // namespace

const GameState& gamestate = state;
const float (&fog_color)[4] = fog;

void network_state_init(void) {
    network_on(network_state_on_state_data);
    network_on(network_state_on_fog_color);
}

void network_state_reset(void) {
    state = GameState{};
    memcpy(fog, FOG_DEFAULT, sizeof fog);
}

void network_state_set_fog(float red, float green, float blue, float alpha) {
    fog[0] = red;
    fog[1] = green;
    fog[2] = blue;
    fog[3] = alpha;
}
