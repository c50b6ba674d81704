#pragma once
// Short-lived bits that make hits visible: coloured cubes for block debris, blood and explosions,
// and the spent cartridge cases thrown out of the guns. They bounce off the blocks axis by axis,
// shrink and are gone within two seconds. All of them live in one ring that drops the oldest when
// it is full. Main thread only.
#include <cstdint>

#include "game/effects.h"

struct Player;

// The ring holds one particle less than its slots: start = end means empty.
constexpr int PARTICLES_MAX = 8192;
// Particle::kind of a coloured cube; cartridge cases carry the weapon (0, 1 or 2) instead.
constexpr uint8_t PARTICLE_CUBE = 255;
// The cubes of an explosion's flash (large, bright, gone within a fifth of a second) and of its
// smoke (dark, drifting up without weight, gone within three seconds).
constexpr uint8_t PARTICLE_FLASH = 254;
constexpr uint8_t PARTICLE_SMOKE = 253;
constexpr float PARTICLE_FLASH_SECONDS = 0.2f;
constexpr float PARTICLE_SMOKE_SECONDS = 3.0f;
// Drawn as cubes: debris, flash and smoke.
constexpr bool particle_is_cube(uint8_t kind) {
    return kind == PARTICLE_CUBE || kind == PARTICLE_FLASH || kind == PARTICLE_SMOKE;
}
// Drawn size below which a particle is gone.
constexpr float PARTICLE_SIZE_MIN = 0.01f;

struct Particle {
    EffectVec3 position;  // client coordinates
    EffectVec3 velocity;  // blocks per second
    EffectVec3 direction; // cartridge cases: the shooter's orientation when fired
    uint8_t kind;         // PARTICLE_CUBE or the weapon of a cartridge case
    float size;           // edge length at birth
    float created;        // effects_now() at birth
    uint32_t color;       // game colour (red in the low byte), used by cubes
};

// The ring, from particles_start (oldest) up to particles_end (next free slot).
extern const Particle (&particles)[PARTICLES_MAX];
extern const int& particles_start;
extern const int& particles_end;

// Empties the ring.
void particle_init(void);
// count cubes at (x, y, z) flying off in random directions at speed (blocks per second), the
// vertical part of the velocity times vertical; edge lengths between min_size and max_size.
void particle_create(uint32_t color, float x, float y, float z, float speed, float vertical, int count,
                     float min_size, float max_size);
// One cartridge case of the player's weapon from the ejection point and direction that drawing the
// gun left on the player record. Weapons beyond the shotgun eject nothing.
void particle_create_casing(const Player* player);
// An explosion's flash and smoke at (x, y, z), besides its debris: flash cubes of the fire's colours
// around the point, smoke cubes (steam, lighter, in the water) spreading and rising from it.
void particle_create_blast(float x, float y, float z, bool in_water);
// One particle of a falling structure that came to rest (the crumble hook of the map physics).
void particle_create_debris(const float position[3], uint32_t color);

// Steps every living particle; a sub-step of at most 1/60 s.
void particles_update(float dt);

// The factor a particle's size has shrunk by at that time: 1 at birth, 0 two seconds later (a flash's
// and smoke's after their own times).
float particle_shrink(const Particle* p, float now);
bool particle_alive(const Particle* p, float now);
// One particle's gravity, collision and damping over dt.
void particle_step(Particle* p, float dt);
// A flash's or smoke's drift over dt: no weight (smoke rises), a strong drag, and still once it
// would enter a block.
void particle_drift(Particle* p, float dt);
// Particles between start and end, dead ones among them.
int particles_count(void);
