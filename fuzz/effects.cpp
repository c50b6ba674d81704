// Grenades, tracers and particles fed arbitrary numbers, as the network will hand them on: any
// float (NaN, infinities, values far off the map) must be refused or survived, with every ring
// index and table count staying in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/effects.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "world/map.h"

namespace {

// Seconds as the effects see them through fuzz_clock. Time moves only when an input asks for an
// update, so a run does not depend on the real clock.
double fuzz_time = 0.0;
double fuzz_clock(void) { return fuzz_time; }

struct Reader {
    const uint8_t* data;
    size_t size;
    bool more() const { return size > 0; }
    // Reads past the end give zero, so an operation cut short still runs with zeros for its
    // missing numbers, and the main loop then stops.
    uint8_t byte() {
        if (!size)
            return 0;
        size--;
        return *data++;
    }
    // Braced initialisers are evaluated left to right, so the four bytes keep their input order.
    // Copying the bits lets every float pattern through, NaN and infinities included.
    float number() {
        float f = 0.0f;
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        memcpy(&f, b, 4);
        return f;
    }
    EffectVec3 vec() { return {number(), number(), number()}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        map_init();
        effects_set_clock(fuzz_clock);
        ready = true;
    }
    // Time and the three effect tables start afresh for each input, so that a failure repeats from
    // its own bytes alone.
    fuzz_time = 0.0;
    particle_init();
    tracer_init();
    grenade_init();
    Reader in{data, size};
    while (in.more()) {
        switch (in.byte() % 6) {
        case 0: {
            const uint8_t owner = in.byte();
            const float fuse = in.number();
            const EffectVec3 p = in.vec(), v = in.vec();
            grenade_throw(owner, fuse, p, v);
            break;
        }
        case 1: {
            // From -1 to 3: a byte of 0 gives -1, a byte of 9 gives 3.
            const int weapon = in.byte() % 5 - 1;
            const EffectVec3 p = in.vec(), d = in.vec();
            tracer_add(weapon, p.x, p.y, p.z, d.x, d.y, d.z);
            break;
        }
        case 2: {
            const EffectVec3 p = in.vec();
            const float speed = in.number(), vertical = in.number();
            particle_create(0x808080, p.x, p.y, p.z, speed, vertical, in.byte() % 70, in.number(), in.number());
            break;
        }
        case 3: {
            Player shooter = {};
            shooter.weapon = in.byte();
            const EffectVec3 o = in.vec(), d = in.vec();
            shooter.casing_origin = {o.x, o.y, o.z};
            shooter.casing_direction = {d.x, d.y, d.z};
            particle_create_casing(&shooter);
            break;
        }
        case 4:
            fuzz_time += 1.0 / 60.0;
            grenades_update(0.016666668f);
            break;
        default: {
            // Steps of 0 to 16 ms: a byte of 16 gives 0.016, a byte of 17 gives 0, an update in
            // which no time passes.
            const float dt = (in.byte() % 17) / 1000.0f;
            fuzz_time += dt;
            tracers_update(dt);
            particles_update(dt);
            break;
        }
        }
        // Grenades may fill their table, but particles and tracers must stay at least one below
        // their maximum.
        if (grenades_count() > GRENADES_MAX || particles_count() >= PARTICLES_MAX || tracers_count() >= TRACERS_MAX)
            abort();
        if (particles_start < 0 || particles_start >= PARTICLES_MAX || tracers_start < 0 || tracers_start >= TRACERS_MAX)
            abort();
    }
    // An arbitrary fuse from a throw must not leave an active grenade with NaN or infinity;
    // inactive slots are not checked.
    for (const Grenade& g : grenades)
        if (g.active && (!std::isfinite(g.fuse)))
            abort();
    return 0;
}
