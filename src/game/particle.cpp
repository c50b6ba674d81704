#include "game/particle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/player.h"
#include "world/map.h"


namespace {

Particle ring[PARTICLES_MAX];

int ring_start = 0;
int ring_end = 0;

constexpr float GRAVITY = 32.0f;        // blocks per second squared
constexpr float BOUNCE = -0.6f;         // velocity kept, reversed, along an axis that hits a block
constexpr float CONTACT_DAMPING = 0.1f; // per second, after touching a block
constexpr float AIR_DAMPING = 0.4f;     // per second, in free flight
constexpr float SHRINK_PER_SECOND = 0.5f;
constexpr float RANDOM_MAX = 32767.0f;  // the 15-bit range the random draws are scaled from

constexpr float CASING_SPEED = 3.5f;
constexpr float CASING_SIZE = 0.1f;
constexpr uint32_t CASING_COLOR = 0x00FFFF; // yellow

// Falling debris breaks into pieces this fast and this large.
constexpr float DEBRIS_SPEED = 2.5f;
constexpr float DEBRIS_SIZE_MIN = 0.25f;
constexpr float DEBRIS_SIZE_MAX = 0.4f;

// An explosion's flash: large cubes of white and yellow fire, larger than the smoke they hold in
// at first, so that the blast reads as a ball of fire before the smoke shows.
constexpr int FLASH_CUBES = 12;
constexpr float FLASH_SPEED = 6.0f;
constexpr float FLASH_SIZE_MIN = 1.2f, FLASH_SIZE_MAX = 2.4f;
// The ball of fire stands on the ground the blast lies on rather than half inside it.
constexpr float FLASH_RISE = 0.75f;
constexpr uint32_t FLASH_COLORS[2] = {0xA0F0FF, 0x40C8FF}; // pale and deep yellow (red in the low byte)
// Its smoke: dark cubes spreading slowly and rising.
constexpr int SMOKE_CUBES = 16;
constexpr float SMOKE_SPEED = 2.0f, SMOKE_VERTICAL = 0.5f;
constexpr float SMOKE_SIZE_MIN = 0.6f, SMOKE_SIZE_MAX = 1.2f;
constexpr uint32_t SMOKE_COLOR = 0x383838, STEAM_COLOR = 0xB8B0A8;
constexpr float SMOKE_LIFT = 1.5f;      // blocks per second squared upwards
constexpr float DRIFT_DAMPING = 0.5f;  // per second: the smoke rises at about 2 blocks a second

int next_index(int i) { return (i + 1) % PARTICLES_MAX; }

// A slot at the end of the ring; when the ring is full the oldest particle makes room.
Particle* particle_take(void) {
    Particle* p = &ring[ring_end];
    ring_end = next_index(ring_end);
    if (ring_end == ring_start)
        ring_start = next_index(ring_end);
    return p;
}

// A draw of the C library's generator in 0..32767.
float random_15(void) { return static_cast<float>(rand() % 32768); }

// Cells are asked with each coordinate truncated toward zero.
bool free_at(float x, float y, float z) {
    return map_isair(effects_cell_trunc(x), effects_cell_trunc(y), effects_cell_trunc(z)) != 0;
}

} // namespace

const Particle (&particles)[PARTICLES_MAX] = ring;

const int& particles_start = ring_start;
const int& particles_end = ring_end;

void particle_init(void) {
    std::memset(ring, 0, sizeof ring);
    ring_start = 0;
    ring_end = 0;
}

void particle_create(uint32_t color, float x, float y, float z, float speed, float vertical, int count,
                     float min_size, float max_size) {
    const float now = effects_now();
    for (int i = 0; i < count; i++) {
        Particle* p = particle_take();
        p->size = min_size + (random_15() / RANDOM_MAX) * (max_size - min_size);
        p->position = {x, y, z};
        float dx = 2.0f * random_15() / RANDOM_MAX - 1.0f;
        float dy = 2.0f * random_15() / RANDOM_MAX - 1.0f;
        float dz = 2.0f * random_15() / RANDOM_MAX - 1.0f;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float f = length > 0.0f ? speed / length : 0.0f;
        p->velocity = {dx * f, dy * f * vertical, dz * f};
        p->direction = {0.0f, 0.0f, 0.0f};
        p->created = now;
        p->color = color;
        p->kind = PARTICLE_CUBE;
    }
}

namespace {

// The particles particle_create just added: the last count of the ring, given a kind.
void mark_last(int count, uint8_t kind) {
    for (int i = 1; i <= count; i++)
        ring[(ring_end - i + PARTICLES_MAX) % PARTICLES_MAX].kind = kind;
}

} // namespace

void particle_create_blast(float x, float y, float z, bool in_water) {
    for (uint32_t color : FLASH_COLORS) {
        particle_create(color, x, y + FLASH_RISE, z, FLASH_SPEED, 1.0f, FLASH_CUBES / 2, FLASH_SIZE_MIN,
                        FLASH_SIZE_MAX);
        mark_last(FLASH_CUBES / 2, PARTICLE_FLASH);
    }
    particle_create(in_water ? STEAM_COLOR : SMOKE_COLOR, x, y, z, SMOKE_SPEED, SMOKE_VERTICAL, SMOKE_CUBES,
                    SMOKE_SIZE_MIN, SMOKE_SIZE_MAX);
    mark_last(SMOKE_CUBES, PARTICLE_SMOKE);
}

void particle_create_casing(const Player* player) {
    if (player->weapon > WEAPON_SHOTGUN)
        return;
    Particle* p = particle_take();
    p->position = {player->casing_origin.x, player->casing_origin.y, player->casing_origin.z};
    p->velocity = {CASING_SPEED * player->casing_direction.x, CASING_SPEED * player->casing_direction.y,
                   CASING_SPEED * player->casing_direction.z};
    p->direction = {player->orientation.x, player->orientation.y, player->orientation.z};
    p->size = CASING_SIZE;
    p->created = effects_now();
    p->color = CASING_COLOR;
    p->kind = player->weapon;
}

void particle_create_debris(const float position[3], uint32_t color) {
    particle_create(color, position[0], position[1], position[2], DEBRIS_SPEED, 1.0f, 1, DEBRIS_SIZE_MIN,
                    DEBRIS_SIZE_MAX);
}

float particle_shrink(const Particle* p, float now) {
    const float per_second = p->kind == PARTICLE_FLASH   ? 1.0f / PARTICLE_FLASH_SECONDS
                             : p->kind == PARTICLE_SMOKE ? 1.0f / PARTICLE_SMOKE_SECONDS
                                                         : SHRINK_PER_SECOND;
    return 1.0f - (now - p->created) * per_second;
}

bool particle_alive(const Particle* p, float now) { return p->size * particle_shrink(p, now) >= PARTICLE_SIZE_MIN; }

void particle_step(Particle* p, float dt) {
    EffectVec3& pos = p->position;
    EffectVec3& vel = p->velocity;

    // A particle resting on a block, or lying exactly on the bottom of the world, does not fall.
    const float g = -GRAVITY * dt * dt;
    if (free_at(pos.x, pos.y + g - p->size / 2.0f, pos.z) && g + (pos.y == 0.0f ? 1.0f : 0.0f) < 0.0f)
        vel.y -= GRAVITY * dt;

    float dx = vel.x * dt, dy = vel.y * dt, dz = vel.z * dt;
    bool touched = false;
    if (!free_at(pos.x + dx, pos.y, pos.z)) {
        vel.x *= BOUNCE;
        dx = 0.0f;
        touched = true;
    }
    if (!free_at(pos.x + dx, pos.y + dy, pos.z)) {
        vel.y *= BOUNCE;
        dy = 0.0f;
        touched = true;
        if (!free_at(pos.x + dx, pos.y, pos.z + dz)) {
            vel.z *= BOUNCE;
            dz = 0.0f;
        }
    } else if (!free_at(pos.x + dx, pos.y + dy, pos.z + dz)) {
        vel.z *= BOUNCE;
        dz = 0.0f;
        touched = true;
    }

    if (touched) {
        const float damping = std::pow(CONTACT_DAMPING, dt);
        for (float* v : {&vel.x, &vel.y, &vel.z}) {
            *v *= damping;
            // Once it touches a block, whatever moves slower than a block per second stops.
            if (std::fabs(*v) < 1.0f)
                *v = 0.0f;
        }
    } else {
        const float damping = std::pow(AIR_DAMPING, dt);
        vel.x *= damping;
        vel.y *= damping;
        vel.z *= damping;
    }

    pos.x += dx;
    pos.y += dy;
    pos.z += dz;
}

void particle_drift(Particle* p, float dt) {
    EffectVec3& pos = p->position;
    EffectVec3& vel = p->velocity;
    if (p->kind == PARTICLE_SMOKE)
        vel.y += SMOKE_LIFT * dt;
    const float damping = std::pow(DRIFT_DAMPING, dt);
    vel.x *= damping, vel.y *= damping, vel.z *= damping;
    const float x = pos.x + vel.x * dt, y = pos.y + vel.y * dt, z = pos.z + vel.z * dt;
    if (!free_at(x, y, z)) {
        vel = {0.0f, 0.0f, 0.0f};
        return;
    }
    pos = {x, y, z};
}

void particles_update(float dt) {
    const float now = effects_now();
    // The start moves only over the dead particles at the front of the ring: a dead particle
    // behind a living one waits there until everything before it is gone too.
    bool front = true;
    for (int i = ring_start; i != ring_end; i = next_index(i)) {
        Particle* p = &ring[i];
        if (particle_alive(p, now)) {
            front = false;
            if (p->kind == PARTICLE_FLASH || p->kind == PARTICLE_SMOKE)
                particle_drift(p, dt);
            else
                particle_step(p, dt);
        } else if (front) {
            ring_start = next_index(i);
        }
    }
}

int particles_count(void) { return (ring_end - ring_start + PARTICLES_MAX) % PARTICLES_MAX; }
