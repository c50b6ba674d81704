#pragma once
// What the three effect modules (particles, grenades, tracers) share: a point record, the clock
// they read and the conversion of a coordinate into a map cell.
#include <cstdint>

struct EffectVec3 {
    float x, y, z;
};

// The clock of the effects, in seconds; nullptr reads window_time. Tests hold it still.
void effects_set_clock(double (*clock)(void));
// The current time as the effects store it (a window_time value kept as a float).
float effects_now(void);

// Map cell of a coordinate, toward zero (effects_cell_trunc) or toward minus infinity
// (effects_cell_floor). Values beyond the map by far, infinities and NaN become a cell far outside
// it, where the map is solid (or, far above, air), instead of an undefined conversion.
int effects_cell_trunc(float v);
int effects_cell_floor(float v);

// True when all three components are finite numbers.
bool effects_finite(EffectVec3 v);
