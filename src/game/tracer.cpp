/*
 * Shots become entries in a fixed ring that fly until they pass a hit distance worked out when
 * they were added. Adding writes at the end index, updating moves the live entries and then
 * advances the start index over finished ones. The ring must be emptied before a new session's
 * shots, or old tracers fly on.
 */
#include "game/tracer.h"

#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "base/log.h"
#include "game/player.h"


namespace {

Tracer ring[TRACERS_MAX];

int ring_start = 0;
int ring_end = 0;

constexpr float START_AHEAD = 0.25f;      // of the velocity, ahead of the muzzle
constexpr float HIT_RANGE = 128.0f;
constexpr float UNITS_PER_SECOND = 32.0f; // the velocity is blocks per 1/32 s
constexpr float LIFETIME = 0.5f;          // seconds a tracer that hits nothing flies

int next_index(int i) { return (i + 1) % TRACERS_MAX; }

bool passed_hit(const Tracer* t) {
    if (t->hit.type == HIT_NONE)
        return false;
    // Squared lengths are compared, which spares a root; the distance counts from the tracer's
    // start, not from the muzzle.
    const float dx = t->position.x - t->start.x, dy = t->position.y - t->start.y, dz = t->position.z - t->start.z;
    return dx * dx + dy * dy + dz * dz > t->hit.distance * t->hit.distance;
}

// Advances one tracer; false once it is done.
bool tracer_fly(Tracer* t, float dt, float now) {
    if (!passed_hit(t)) {
        // At a velocity of length 8 a tracer covers 8 * 32 * 0.5 = 128 blocks in its lifetime,
        // just HIT_RANGE. One that expires without a hit ends silently.
        if (now - t->created > LIFETIME) {
            if (t->hit.type == HIT_NONE)
                return false;
        } else {
            t->position.x += t->direction.x * UNITS_PER_SECOND * dt;
            t->position.y += t->direction.y * UNITS_PER_SECOND * dt;
            t->position.z += t->direction.z * UNITS_PER_SECOND * dt;
            // A tracer ends in the sub-step that carries it past what it hit, never drawn beyond it.
            if (!passed_hit(t))
                return true;
        }
    }
    tracer_sound_impact(t->position);
    return false;
}

} // namespace

const Tracer (&tracers)[TRACERS_MAX] = ring;

const int& tracers_start = ring_start;
const int& tracers_end = ring_end;

void tracer_init(void) {
    std::memset(ring, 0, sizeof ring);
    ring_start = 0;
    ring_end = 0;
}

bool tracer_add(int weapon, float x, float y, float z, float dx, float dy, float dz) {
    const EffectVec3 origin = {x, y, z}, direction = {dx, dy, dz};
    if (weapon < WEAPON_RIFLE || weapon > WEAPON_SHOTGUN || !effects_finite(origin) || !effects_finite(direction)) {
        log_debug("Tracer of weapon %d from (%g, %g, %g) along (%g, %g, %g) not shown", weapon, x, y, z, dx, dy, dz);
        return false;
    }
    Tracer* t = &ring[ring_end];
    ring_end = next_index(ring_end);
    // The end has caught up with the start, so the oldest tracer is given up without a sound: with
    // start 0 and end wrapping from 1279 to 0, start becomes 1 and slot 0 stays free.
    if (ring_end == ring_start)
        ring_start = next_index(ring_end);

    t->weapon = weapon;
    t->start = {x + START_AHEAD * dx, y + START_AHEAD * dy, z + START_AHEAD * dz};
    t->position = t->start;
    t->direction = direction;
    t->created = effects_now();
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A shot without a direction points nowhere and hits nothing.
    const float l = length > 0.0f ? length : 1.0f;
    // The ray starts where the tracer does and has unit length, so that the hit distance can be
    // compared with the path flown.
    camera_hit(&t->hit, -1, t->start.x, t->start.y, t->start.z, dx / l, dy / l, dz / l, HIT_RANGE);
    t->active = 1;
    return true;
}

void tracers_update(float dt) {
    const float now = effects_now();
    for (int i = ring_start; i != ring_end; i = next_index(i)) {
        Tracer* t = &ring[i];
        if (t->active && !tracer_fly(t, dt, now))
            t->active = 0;
    }
    // Only finished tracers at the front free their slots; one that ends behind a flying one stays
    // in the ring, inactive, until the start reaches it.
    while (ring_start != ring_end && !ring[ring_start].active)
        ring_start = next_index(ring_start);
}

int tracers_count(void) {
    int n = 0;
    // Inactive entries between flying ones add 0, so this can be less than the span from start to
    // end.
    for (int i = ring_start; i != ring_end; i = next_index(i))
        n += ring[i].active;
    return n;
}

void tracer_sound_impact(EffectVec3 position) {
    sound_create(nullptr, 0, &sound_impact, position.x, position.y, position.z);
}
