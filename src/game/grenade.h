#pragma once
// Thrown grenades, the local player's and everybody else's: they fly, bounce off the blocks with the
// server's own fixed-step rules (so they land where the server's do) and explode when the fuse runs
// out. The explosion here is sound and debris only; the blocks and the damage come from the server.
// Main thread only.
#include <cstdint>

#include "game/effects.h"
#include "game/player.h"

struct PacketGrenade;

constexpr int GRENADES_MAX = 768;

struct Grenade {
    uint8_t active;
    uint8_t owner;       // player id of the thrower
    float fuse;          // seconds from created to the explosion
    float created;       // effects_now() when added
    EffectVec3 position; // client coordinates
    EffectVec3 velocity; // blocks per 1/32 s, client coordinates
};

// What one step of grenade_move ran into.
enum {
    GRENADE_FREE = 0,   // no block in the way
    GRENADE_TOUCH = 1,  // a block, touched too slowly to be heard
    GRENADE_BOUNCE = 2, // a block, with the bounce sound
};

// The slots; grenade_add hands one out to be filled in.
extern const Grenade (&grenades)[GRENADES_MAX];

// Every slot free.
void grenade_init(void);

// The first free slot, marked active with created = now; the caller fills owner, fuse, position and
// velocity. With every slot in use, a scratch record that is never simulated or drawn.
Grenade* grenade_add(void);
// A grenade as a thrower or the server reports it, checked: a fuse, position or velocity that is not
// a finite number would never explode and hold its slot for good, so it is refused with a warning.
// False too when every slot is in use (the grenade is ignored).
bool grenade_throw(uint8_t owner, float fuse, EffectVec3 position, EffectVec3 velocity);
// Slots in use.
int grenades_count(void);

// Grenades thrown (grenade_events.cpp): registers the handler of PacketGrenade.
void grenade_events_init(void);
// A thrown grenade as the packet gives it, in wire coordinates: the server's report of anybody's
// throw, and the local player's own throw, which goes to the server with the same bytes.
void grenade_on_packet(const PacketGrenade* packet);

// The fixed-step update (1/60 s): fuses, explosions, flight.
void grenades_update(float dt);
// One step of flight and collision in the server's frame; GRENADE_FREE, _TOUCH or _BOUNCE.
int grenade_move(Grenade* g, float dt);
// The same step on the map given (a server's copy of its own): what a server computes for its grenades.
int grenade_move_on(Grenade* g, float dt, const PlayerMap& map);

// The sounds of a grenade at its position, moving with its velocity.
void grenade_sound_explode(EffectVec3 position, EffectVec3 velocity, bool in_water);
void grenade_sound_bounce(EffectVec3 position, EffectVec3 velocity);
