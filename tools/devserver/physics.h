#pragma once
// The development server's movement of its players, as real servers compute it: every player it
// moves runs the client's own player physics (game/player.h, player_physics_step) on the inputs the
// server hears of him (input keys, weapon buttons, orientation, the tool in hand), one step each 60th
// of a second, on the server's copy of the map (build.h). A jump heard is kept for the next step, so
// a jump key pressed and released between two steps still jumps. A position his client reports
// replaces the server's own, as real servers take it. Wire coordinates in and out (x, y across, z
// down from the top layer). Server thread only (under the game's lock).
#include <cstdint>
#include <vector>

struct Grenade;
struct Player;

struct DevBuild;

// The length of one physics step, seconds.
constexpr double DEVPHYSICS_STEP = 1.0 / 60.0;
// Behind by more than this (a stalled thread), the steps start again from now instead of catching up.
constexpr double DEVPHYSICS_MAX_CATCH_UP = 0.5;

struct DevPhysics;

// Movement on the map of this build (which must outlive it).
DevPhysics* devphysics_create(const DevBuild* build);
void devphysics_destroy(DevPhysics* physics);

// The player starts moving, at rest, standing at a wire position with no keys or buttons held (a
// spawn); or stops (a death, leaving).
void devphysics_start(DevPhysics* physics, int id, const float position[3], const float orientation[3], int tool);
void devphysics_stop(DevPhysics* physics, int id);
bool devphysics_moving(const DevPhysics* physics, int id);

// What the server heard of a moving player (ignored for one that does not move).
void devphysics_set_keys(DevPhysics* physics, int id, uint8_t keys);
void devphysics_set_buttons(DevPhysics* physics, int id, uint8_t buttons);
void devphysics_set_orientation(DevPhysics* physics, int id, const float orientation[3]);
void devphysics_set_tool(DevPhysics* physics, int id, int tool);
// A position the player's client reported: from here the server's movement goes on.
void devphysics_place(DevPhysics* physics, int id, const float position[3]);

// Every step due by now (seconds of the server's clock) for every moving player, in id order.
void devphysics_run(DevPhysics* physics, double now);

// A landing of one step: who landed, and the fall speed he landed with (as the physics has it).
struct DevLanding {
    int id;
    float fall_speed;
};
// One step of every moving player at the server time `at` (for whoever keeps the clock himself); the
// landings of the step, in id order, when landings is given.
void devphysics_step(DevPhysics* physics, double at, std::vector<DevLanding>* landings);
// The movement record of a moving player (client coordinates), or null.
const Player* devphysics_player(const DevPhysics* physics, int id);
// Where the server's movement has a moving player now (false, and out unchanged, for one that does
// not move).
bool devphysics_position(const DevPhysics* physics, int id, float out[3]);
// Steps run since start.
long devphysics_steps(const DevPhysics* physics);

// A grenade as game/grenade.h flies it (client frame, y up) from a wire position and velocity, and
// where it is in wire coordinates.
Grenade devphysics_grenade_at(const float at[3], const float velocity[3]);
void devphysics_grenade_wire(const Grenade& grenade, float out[3]);
