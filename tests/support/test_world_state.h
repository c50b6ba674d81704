#pragma once
// Puts a world state in place the way a server does: a map start, then the state data, through the
// dispatcher. No map follows, so the world stays as it is; the fog colour is kept as it was.
#include "net/network.h"

#include <cstdio>
#include <vector>

namespace world_state_test {

inline void deliver(const PacketStateData& state) {
    const float fog[4] = {fog_color[0], fog_color[1], fog_color[2], fog_color[3]};
    network_map_init();
    network_state_init();
    const uint8_t start[] = {PACKET_MAP_START, 0, 0, 0, 0};
    network_dispatch(start, sizeof start);
    std::vector<uint8_t> packet(PACKET_MAX_PAYLOAD + 1);
    packet[0] = PACKET_STATE_DATA;
    packet.resize(size_t(1 + write_PacketStateData(&state, packet.data() + 1, PACKET_MAX_PAYLOAD)));
    network_dispatch(packet.data(), int(packet.size()));
    network_state_set_fog(fog[0], fog[1], fog[2], fog[3]);
}

// A state data with these team colours (red, green, blue each) and names, capture the flag.
inline PacketStateData teams(const uint8_t team_1[3], const uint8_t team_2[3], const char* name_1 = "",
                             const char* name_2 = "") {
    PacketStateData s{};
    s.team_1_red = team_1[0], s.team_1_green = team_1[1], s.team_1_blue = team_1[2];
    s.team_2_red = team_2[0], s.team_2_green = team_2[1], s.team_2_blue = team_2[2];
    snprintf(s.team_1_name, sizeof s.team_1_name, "%s", name_1);
    snprintf(s.team_2_name, sizeof s.team_2_name, "%s", name_2);
    return s;
}

} // namespace world_state_test
