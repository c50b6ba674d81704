#pragma once
// Received packets to their handlers. Every packet the client receives is decoded by its record's
// reader and length-checked here, for every id alike; a decoded record goes to the handlers that the
// modules owning the state it changes registered from their init:
//
//     void network_state_on_fog_color(const PacketFogColor* fog);
//     network_on(network_state_on_fog_color);   // the id follows from the record
//
// A packet with no handler is decoded, checked and ignored (DEBUG); a payload shorter than its layout
// is ignored with one warning per id and session; an id the table does not know is an error line.
// The fields with a range (packet_table.h) are checked before any handler sees the record: a value
// outside either refuses the packet or is replaced, with the range's line. Main thread only.
#include "net/network_packets.h"

enum { NETWORK_HANDLERS_PER_ID = 4 };

typedef void (*NetworkAnyHandler)(void);

// What network_on and network_off do once the id is known; call those instead, which check the type.
void network_on_id(int id, NetworkAnyHandler handler);
void network_off_id(int id, NetworkAnyHandler handler);

// Registers handler for the record's id (several modules may follow one id, called in the order they
// registered). Registering the same handler again changes nothing.
template <typename T>
void network_on(void (*handler)(const T* record)) {
    static_assert(PacketTraits<T>::direction & PACKET_TO_CLIENT, "the client handles only what it receives");
    network_on_id(PacketTraits<T>::id, reinterpret_cast<NetworkAnyHandler>(handler));
}

// Removes a handler registered with network_on.
template <typename T>
void network_off(void (*handler)(const T* record)) {
    network_off_id(PacketTraits<T>::id, reinterpret_cast<NetworkAnyHandler>(handler));
}

// Whether the game knows the player (he is in the game). A field of range KNOWN_PLAYER passes only the
// players it knows; without one (nullptr) every player passes, as the network layer alone knows none.
// The modules whose handlers rely on it register it from their init, as they register the handlers.
typedef bool (*NetworkKnownPlayer)(int player_id);
void network_known_players(NetworkKnownPlayer known);

// Hands one received packet (id byte, then payload) to its handlers, and charges it to the frame.
void network_dispatch(const uint8_t* data, int length);

// The work one frame gives received packets, from the server or from a demo alike: so many packets,
// so many of their bytes, and one map loaded into the world (decompressed or read from the cache): a
// map start after a map was loaded waits for the next frame. A flood of packets or of maps so keeps
// the frame's pace; what is left waits, in order, for the frames after.
constexpr int NETWORK_FRAME_PACKETS = 4096;
constexpr int NETWORK_FRAME_BYTES = 4 << 20;
constexpr int NETWORK_FRAME_MAPS = 1;
// A new frame's budget: the network update starts one each frame; a replay without frames, each step.
void network_dispatch_new_frame(void);
// Whether the frame has room for more packets.
bool network_dispatch_has_room(void);
// Whether the frame takes this packet (id byte, then payload) now; one it does not take waits.
bool network_dispatch_takes(const uint8_t* data, int length);
// A map was loaded into the world (the map transfer says so).
void network_dispatch_map_loaded(void);
// A new session: every id may warn about a short payload once again.
void network_dispatch_new_session(void);
// How many handlers follow an id (0 when none).
int network_handler_count(int id);
