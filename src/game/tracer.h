#pragma once
// Every bullet leaves a tracer: a small model that flies from the muzzle along the shot and
// vanishes, with an impact sound, where the shot hit. Purely visual. The ring drops the oldest
// tracer when it is full. Main thread only.
#include "game/camera.h"
#include "game/effects.h"

// The ring holds one tracer less than its slots: start = end means empty.
constexpr int TRACERS_MAX = 1280;

struct Tracer {
    HitResult hit;        // what the shot hits, computed once when the tracer is added
    EffectVec3 start;     // where it started
    EffectVec3 position;  // where it is
    EffectVec3 direction; // velocity as given to tracer_add (blocks per 1/32 s, not unit length)
    int weapon;           // 0 rifle, 1 SMG, 2 shotgun: selects the model
    float created;        // effects_now() when added
    int active;           // 1 while flying
};

// The ring, from tracers_start (oldest possibly active) up to tracers_end (next free slot).
extern const Tracer (&tracers)[TRACERS_MAX];
extern const int& tracers_start;
extern const int& tracers_end;

// Empties the ring.
void tracer_init(void);
// A tracer of the weapon's shot from (x, y, z) with velocity (dx, dy, dz); it starts a quarter of
// that velocity ahead. False (nothing added) for an unknown weapon or a position or direction that
// is not a finite number.
bool tracer_add(int weapon, float x, float y, float z, float dx, float dy, float dz);
// Moves every active tracer; a sub-step of at most 1/60 s.
void tracers_update(float dt);
// Active tracers.
int tracers_count(void);

// The sound of a tracer reaching what it hit.
void tracer_sound_impact(EffectVec3 position);
