/*
 * Answers sight and shot questions in two ways: blocks are found by sampling points along a line,
 * bodies by meeting a ray with a box for each part. The line walks share devsight_solid as their
 * one test of the map. devsight_body_hit never looks at the map, so a caller who cares about cover
 * must compare its distance with devsight_block_distance.
 */
#include "sight.h"

#include "rules.h"

#include "game/box.h"

#include <cmath>

namespace {

constexpr float EXTENT = 512.0f;
constexpr float DEPTH = 64.0f;
// Lines are walked in steps this short: no block is thinner than a step across its middle.
constexpr float LINE_STEP = 0.1f;

// A body's parts below its position (wire z grows down), as the clients draw it: the head from the
// top of the body to the neck, the torso, the legs down to the feet; crouched the legs are folded.
struct Part {
    int hit_type;
    float top, bottom; // below the position
    float half_width;
};
// Each part begins where the one above ends, leaving no gap for a shot to slip through.
constexpr Part STANDING[] = {
    {DEVRULES_HIT_HEAD, -0.45f, 0.15f, 0.3f},
    {DEVRULES_HIT_TORSO, 0.15f, 1.05f, 0.4f},
    {DEVRULES_HIT_LEGS, 1.05f, 2.25f, 0.35f},
};
constexpr Part CROUCHED[] = {
    {DEVRULES_HIT_HEAD, -0.45f, 0.15f, 0.3f},
    {DEVRULES_HIT_TORSO, 0.15f, 0.85f, 0.4f},
    {DEVRULES_HIT_LEGS, 0.85f, 1.35f, 0.35f},
};
// Standing, then crouched. Every level lies inside a box of the matching table above, so change
// them together.
constexpr float POINT_LEVELS[2][DEVSIGHT_BODY_POINTS] = {{-0.2f, 0.5f, 1.1f, 2.0f}, {-0.2f, 0.4f, 0.8f, 1.2f}};

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

bool devsight_solid(const PlayerMap& map, float x, float y, float z) {
    // Negated so that NaN counts as solid and never reaches the int casts below.
    if (!(x >= 0.0f && x < EXTENT && y >= 0.0f && y < EXTENT) || !(z < DEPTH))
        return true;
    if (z < 0.0f)
        return false;
    return map.solid(map.context, int(x), int(y), int(z));
}

bool devsight_clear(const PlayerMap& map, const float from[3], const float to[3]) {
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float length = length3(d);
    // Bounds the walk below; a NaN length is refused too.
    if (!(length < 2.0f * EXTENT))
        return false;
    // The added step avoids dividing by zero when both points coincide. A length of 0.25 gives 3
    // steps, thus 4 samples with both ends.
    const int steps = int(length / LINE_STEP) + 1;
    for (int i = 0; i <= steps; i++) {
        const float t = float(i) / float(steps);
        if (devsight_solid(map, from[0] + d[0] * t, from[1] + d[1] * t, from[2] + d[2] * t))
            return false;
    }
    return true;
}

float devsight_block_distance(const PlayerMap& map, const float from[3], const float direction[3], float range) {
    // The answer is the first sample inside a block, up to a step past its face.
    for (float t = 0.0f; t < range; t += LINE_STEP)
        if (devsight_solid(map, from[0] + direction[0] * t, from[1] + direction[1] * t, from[2] + direction[2] * t))
            return t;
    return range;
}

int devsight_body_hit(const float position[3], bool crouched, const float from[3], const float direction[3],
                      float* distance) {
    const Ray ray = {from[0], from[1], from[2], direction[0], direction[1], direction[2]};
    int best = -1;
    float nearest = 0.0f;
    // Both tables need the same number of parts: arrays of different sizes would decay to pointers
    // here, which a range-for cannot walk.
    for (const Part& part : crouched ? CROUCHED : STANDING) {
        const BoundingBox box = {position[0] - part.half_width, position[1] - part.half_width, position[2] + part.top,
                                 position[0] + part.half_width, position[1] + part.half_width, position[2] + part.bottom};
        const float d = box_ray_entry(&box, &ray);
        // On a tie the earlier part stays, so the head wins over the torso.
        if (d >= 0.0f && (best < 0 || d < nearest)) {
            best = part.hit_type;
            nearest = d;
        }
    }
    if (best >= 0 && distance)
        *distance = nearest;
    return best;
}

void devsight_body_points(const float position[3], bool crouched, float out[DEVSIGHT_BODY_POINTS][3]) {
    for (int i = 0; i < DEVSIGHT_BODY_POINTS; i++) {
        out[i][0] = position[0];
        out[i][1] = position[1];
        out[i][2] = position[2] + POINT_LEVELS[crouched ? 1 : 0][i];
    }
}
