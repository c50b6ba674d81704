/*
 * Moves the players on the server in fixed steps. A slot begins with devphysics_start, the setters
 * write input into its record, and each step runs the moving records through player_physics_step
 * against the build's solid cells. Positions and directions come in and go out in wire coordinates
 * but are kept with y up. Time advances either through devphysics_run, which works out the steps
 * due, or through devphysics_step, one step a call.
 */
#include "physics.h"

#include "build.h"
#include "play_player.h"

#include "game/events.h"
#include "game/grenade.h"
#include "game/player.h"

#include <cstring>

namespace {

constexpr float WIRE_FLIP = 63.0f; // a client's y is the wire's 63 - z (game/events.h)

// After a stop the record stays behind but is neither stepped nor handed out; the next start
// replaces the whole Mover.
struct Mover {
    bool moving = false;
    // A jump key heard since the last step: the step jumps if the player stands on the ground.
    bool jump_heard = false;
    Player record{};
};

// The record keeps client coordinates (y up): wire directions are (x, z, -y) of those.
PlayerVec3 direction_from_wire(const float d[3]) { return {d[0], -d[2], d[1]}; }

bool build_solid(const void* build, int x, int y, int z) {
    return devbuild_solid(static_cast<const DevBuild*>(build), x, y, z);
}

} // namespace

struct DevPhysics {
    PlayerMap map{};
    Mover movers[DEVPLAY_PLAYERS];
    double next_step = -1.0; // server time of the next step; unset until the first run
    long steps = 0;

    // The setters rely on this one check: input for an id out of range or a slot that is not
    // moving is silently dropped.
    Player* moving(int id) {
        return id >= 0 && id < DEVPLAY_PLAYERS && movers[id].moving ? &movers[id].record : nullptr;
    }

    // Held or heard, a jump on the ground takes off in this step, as the client's own does.
    PlayerStep step_one(Mover& m, float now) {
        Player& p = m.record;
        if ((m.jump_heard || (p.keys & PLAYER_KEY_JUMP)) && !p.airborne)
            p.jump_request = 1;
        // Forgotten even if the player was airborne: a tap in mid-air is not saved for the
        // landing, while a key still held jumps at the first step on the ground.
        m.jump_heard = false;
        return player_physics_step(&p, float(DEVPHYSICS_STEP), now, map);
    }

    void step_all(double at, std::vector<DevLanding>* landings) {
        for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
            Mover& m = movers[id];
            if (!m.moving)
                continue;
            const PlayerStep step = step_one(m, float(at));
            if (landings && step.landing != PLAYER_LANDING_NONE)
                landings->push_back({id, step.fall_speed});
        }
        steps++;
    }
};

DevPhysics* devphysics_create(const DevBuild* build) {
    auto* physics = new DevPhysics;
    // Only the pointer to the build is kept, so the build must outlive the physics and is not
    // freed with it.
    physics->map = PlayerMap{build_solid, build};
    return physics;
}

void devphysics_destroy(DevPhysics* physics) { delete physics; }

void devphysics_start(DevPhysics* physics, int id, const float position[3], const float orientation[3], int tool) {
    if (id < 0 || id >= DEVPLAY_PLAYERS)
        return;
    Mover& m = physics->movers[id];
    m = Mover{};
    m.moving = true;
    Player& p = m.record;
    player_reset(&p);
    p.alive = 1;
    p.connected = 1;
    p.held_item = uint8_t(tool);
    p.orientation = direction_from_wire(orientation);
    player_set_wire_position(&p, position[0], position[1], position[2]);
    p.eye = p.position;
}

void devphysics_stop(DevPhysics* physics, int id) {
    if (id >= 0 && id < DEVPLAY_PLAYERS)
        physics->movers[id].moving = false;
}

bool devphysics_moving(const DevPhysics* physics, int id) {
    return id >= 0 && id < DEVPLAY_PLAYERS && physics->movers[id].moving;
}

void devphysics_set_keys(DevPhysics* physics, int id, uint8_t keys) {
    Player* p = physics->moving(id);
    if (!p)
        return;
    // Kept apart from the keys, so a tap pressed and released between two steps still jumps.
    if (keys & PLAYER_KEY_JUMP)
        physics->movers[id].jump_heard = true;
    player_set_keys(p, keys, physics->map);
}

void devphysics_set_buttons(DevPhysics* physics, int id, uint8_t buttons) {
    if (Player* p = physics->moving(id))
        p->buttons = buttons;
}

void devphysics_set_orientation(DevPhysics* physics, int id, const float orientation[3]) {
    if (Player* p = physics->moving(id))
        p->orientation = direction_from_wire(orientation);
}

void devphysics_set_tool(DevPhysics* physics, int id, int tool) {
    if (Player* p = physics->moving(id))
        p->held_item = uint8_t(tool);
}

void devphysics_place(DevPhysics* physics, int id, const float position[3]) {
    // The Mover is kept, so a jump heard before the move still counts in the next step.
    if (Player* p = physics->moving(id))
        player_set_wire_position(p, position[0], position[1], position[2]);
}

void devphysics_run(DevPhysics* physics, double now) {
    // On the first run, or too far behind, the missed time is given up and stepping resumes from
    // now, instead of a long burst of steps.
    if (physics->next_step < 0.0 || now - physics->next_step > DEVPHYSICS_MAX_CATCH_UP)
        physics->next_step = now;
    // A step due exactly now is run too. If now is two and a half steps past next_step, and that
    // is within the catch-up limit, three steps run and the next is due half a step later.
    while (physics->next_step <= now) {
        physics->step_all(physics->next_step, nullptr);
        physics->next_step += DEVPHYSICS_STEP;
    }
}

bool devphysics_position(const DevPhysics* physics, int id, float out[3]) {
    if (!devphysics_moving(physics, id))
        return false;
    const PlayerVec3 at = player_wire_position(&physics->movers[id].record);
    out[0] = at.x;
    out[1] = at.y;
    out[2] = at.z;
    return true;
}

long devphysics_steps(const DevPhysics* physics) { return physics->steps; }

void devphysics_step(DevPhysics* physics, double at, std::vector<DevLanding>* landings) {
    // next_step is left alone, so steps made here come on top of those devphysics_run makes.
    physics->step_all(at, landings);
}

const Player* devphysics_player(const DevPhysics* physics, int id) {
    // Points into the physics itself: later steps change what it shows, and it is invalid after
    // devphysics_destroy.
    return devphysics_moving(physics, id) ? &physics->movers[id].record : nullptr;
}

Grenade devphysics_grenade_at(const float at[3], const float velocity[3]) {
    const PlayerVec3 p = events_wire_position(at[0], at[1], at[2]);
    const PlayerVec3 v = events_wire_direction(velocity[0], velocity[1], velocity[2]);
    Grenade g{};
    g.position = {p.x, p.y, p.z};
    g.velocity = {v.x, v.y, v.z};
    return g;
}

void devphysics_grenade_wire(const Grenade& g, float out[3]) {
    out[0] = g.position.x;
    out[1] = g.position.z;
    // Height 20 becomes wire z 63 - 20 = 43.
    out[2] = WIRE_FLIP - g.position.y;
}
