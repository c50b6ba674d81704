#pragma once
// What the network layer tells the layers above it, and asks of them. The app wires these at
// start-up; an unset hook is skipped (tests and tools run the network layer alone).
#include "net/network_packets.h"

#include <cstdint>

// The local player as the server should hear of it, in game coordinates (y up).
struct NetworkLocalPlayer {
    uint8_t id;
    uint8_t held_item;
    float position[3];
    float orientation[3]; // a unit vector
};

struct NetworkHooks {
    // A map start: the players of the old map are gone and the view changes to the overview.
    void (*map_started)(void);
    // The world state ended the transfer: the local player's id and inventory, the view, the screen.
    // Called after gamestate and fog_color are set and before the map is decompressed.
    void (*state_received)(const PacketStateData* state);
    // The server ended the session (or it was lost); reason is the text to show.
    void (*session_ended)(const char* reason);
    // A connection attempt got no answer in time (the next protocol version may still be tried).
    void (*no_response)(void);
    // A connection procedure ended: connected, or failed for reason (the text to show).
    void (*connect_finished)(int connected, const char* reason);
    // Fills what the server should hear of the local player; false when there is nothing to tell (no
    // local player, a spectator, or dead).
    bool (*local_player)(NetworkLocalPlayer* out);
};

void network_hooks_set(const NetworkHooks& hooks);
const NetworkHooks& network_hooks(void);
