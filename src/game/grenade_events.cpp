#include "game/grenade.h"

#include <cmath>

#include "game/events.h"
#include "game/player.h"
#include "net/network_dispatch.h"

void grenade_on_packet(const PacketGrenade* g) {
    // Refused here rather than by grenade_throw, so that a server sending them again and again warns
    // once, as for every other record from the wire.
    if (!std::isfinite(g->fuse) || !events_wire_ok3(g->x, g->y, g->z) || !events_wire_ok3(g->vx, g->vy, g->vz)) {
        events_refuse(PACKET_GRENADE, "a grenade without a fuse, a position or a direction");
        return;
    }
    const PlayerVec3 at = events_wire_position(g->x, g->y, g->z);
    const PlayerVec3 velocity = events_wire_direction(g->vx, g->vy, g->vz);
    grenade_throw(g->player_id, g->fuse, EffectVec3{at.x, at.y, at.z},
                  EffectVec3{velocity.x, velocity.y, velocity.z});
}

void grenade_events_init(void) {
    network_known_players(player_known);
    network_on(grenade_on_packet);
}
