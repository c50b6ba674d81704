#pragma once
// The game's simulation as the main loop runs it (app/main), and a demo's skip too: fixed steps of
// exactly SIMULATION_FIXED_STEP at their game time, and the variable sub-steps between them.

// Length of one fixed simulation step in seconds.
constexpr double SIMULATION_FIXED_STEP = 1.0 / 60.0;

// One fixed step ending at the game time now: the local player's input, every player's physics, the
// local player's gun and tools, every player's spade and remote shots, then grenades.
void simulation_fixed_step(float dt, float now);
// One variable sub-step without the camera: remote players' view smoothing, tracers, particles,
// falling debris.
void simulation_world_step(float dt);
