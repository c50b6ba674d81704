#include "game/weapon.h"

#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tool.h"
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

Player& local_player(void) { return players[local_player_id]; }

} // namespace

void weapon_update(void) {
    // Reload progress and automatic fire of the held gun come with the guns.
}

void weapon_trigger_press(void) {
    // The grenade's pin and the gun's empty click (and the stop of a shotgun reload) come with the
    // guns; the spade and the block tool act while the button is held (spade_update, tool_update).
    // The press's time is already the local player's primary_time: the in-game input stamps every
    // press of the button, in every view, before it calls here.
}

void weapon_trigger_release(void) {
    // Throwing the armed grenade comes with the guns; nothing else acts on the release.
}

void weapon_secondary_press(void) {
    tool_block_line_cancel();
    if (local_player().held_item == TOOL_BLOCK)
        tool_block_line_press();
    // With the gun held the press flips the aim bit: that comes with the guns.
}

void weapon_secondary_release(void) {
    if (local_player().held_item == TOOL_BLOCK)
        tool_block_line_release();
}

void weapon_block_debris(const HitResult* hit) {
    const uint32_t color = map_get(static_cast<int>(hit->x), static_cast<int>(hit->y), static_cast<int>(hit->z));
    particle_create(color, hit->cell_x + CELL_CENTRE, hit->cell_y + CELL_CENTRE, hit->cell_z + CELL_CENTRE,
                    DEBRIS_SPEED, DEBRIS_VERTICAL, DEBRIS_COUNT, DEBRIS_SIZE_MIN, DEBRIS_SIZE_MAX);
}

float weapon_part_offset(int part) { return part >= 0 && part < 4 ? PART_OFFSETS[part] : 0.0f; }

void weapon_blood(int victim_id, int part) {
    const Player& v = players[victim_id & 0xFF];
    particle_create(BLOOD_COLOR, v.eye.x, v.eye.y + weapon_part_offset(part), v.eye.z, BLOOD_SPEED, BLOOD_VERTICAL,
                    BLOOD_COUNT, BLOOD_SIZE_MIN, BLOOD_SIZE_MAX);
}
