/*
 * Turns a hit into a burst of particles: a block hit takes its colour from the map, a player hit
 * uses a fixed red, and both end in a single particle_create call. Nothing is kept between calls.
 */
#include "game/impact.h"

#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "world/map.h"

namespace {

constexpr float DEBRIS_SPEED = 2.5f;
constexpr float DEBRIS_VERTICAL = 1.0f;
constexpr int DEBRIS_COUNT = 4;
constexpr float DEBRIS_SIZE_MIN = 0.1f;
constexpr float DEBRIS_SIZE_MAX = 0.25f;

constexpr uint32_t BLOOD_COLOR = 0x0000FF; // red in the low byte
constexpr float BLOOD_SPEED = 3.5f;
constexpr float BLOOD_VERTICAL = 1.0f;
constexpr int BLOOD_COUNT = 8;
constexpr float BLOOD_SIZE_MIN = 0.1f;
constexpr float BLOOD_SIZE_MAX = 0.4f;
// By body part code: torso, head, arms, legs.
constexpr float PART_OFFSETS[4] = {0.0f, 1.0f, 0.25f, -1.0f};

constexpr float CELL_CENTRE = 0.5f;

} // namespace

void impact_block_debris(const HitResult* hit) {
    // The struck block gives the colour, but the cubes start in the middle of the neighbouring
    // cell: cell 10 gives 10.5.
    const uint32_t color = map_get(static_cast<int>(hit->x), static_cast<int>(hit->y), static_cast<int>(hit->z));
    particle_create(color, hit->cell_x + CELL_CENTRE, hit->cell_y + CELL_CENTRE, hit->cell_z + CELL_CENTRE,
                    DEBRIS_SPEED, DEBRIS_VERTICAL, DEBRIS_COUNT, DEBRIS_SIZE_MIN, DEBRIS_SIZE_MAX);
}

// A code outside 0 to 3 gets the torso's 0, so the table is not read out of bounds.
float impact_part_offset(int part) { return part >= 0 && part < 4 ? PART_OFFSETS[part] : 0.0f; }

void impact_blood(int victim_id, int part) {
    // The mask keeps the index within 0 to 255, whatever id comes in.
    const Player& v = players[victim_id & 0xFF];
    particle_create(BLOOD_COLOR, v.eye.x, v.eye.y + impact_part_offset(part), v.eye.z, BLOOD_SPEED, BLOOD_VERTICAL,
                    BLOOD_COUNT, BLOOD_SIZE_MIN, BLOOD_SIZE_MAX);
}
