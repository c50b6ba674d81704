#pragma once
// One game server as the browser lists it: from the public list (net/serverlist) or found on the
// local network (net/ping), which also measures its ping.
#include <cstdint>

struct ServerEntry {
    int32_t players_current; // negative: shown as "-"
    int32_t players_max;
    char name[32];
    char map[21];
    char game_mode[8];
    int32_t ping; // milliseconds, -1 until measured
    char identifier[32]; // "vxa://host:port", numeric hosts as dotted quads
    char country[4];     // "LAN" for servers found on the local network
};
