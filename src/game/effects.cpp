#include "game/effects.h"

#include <cmath>

#include "platform/window.h"


namespace {

double (*effects_clock)(void) = nullptr;

// Far outside the 512 x 64 x 512 map on every axis, and far inside the int range.
constexpr float CELL_LIMIT = 1.0e6f;

int cell_clamped(float v) {
    if (!(v > -CELL_LIMIT)) // NaN too: below the map, which is solid
        return -static_cast<int>(CELL_LIMIT);
    if (v > CELL_LIMIT)
        return static_cast<int>(CELL_LIMIT);
    return static_cast<int>(v);
}

} // namespace

void effects_set_clock(double (*clock)(void)) { effects_clock = clock; }

float effects_now(void) { return static_cast<float>(effects_clock ? effects_clock() : window_time()); }

int effects_cell_trunc(float v) { return cell_clamped(std::trunc(v)); }

int effects_cell_floor(float v) { return cell_clamped(std::floor(v)); }

bool effects_finite(EffectVec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
