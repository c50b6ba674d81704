#include "game/box.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "world/map.h"

namespace {

BlockHit block_hit;

constexpr float RAY_T_MIN = 1.1754943508222875e-38f;
constexpr float RAY_T_MAX = 3.4028234663852886e38f;

bool solid(int x, int y, int z) { return !map_isair(x, y, z); }

int clamp_cell(float v, int limit) {
    if (!(v > 0.0f))
        return 0;
    if (v > static_cast<float>(limit))
        return limit;
    return static_cast<int>(v);
}

} // namespace

void box_set_size(BoundingBox* box, float sx, float sy, float sz) {
    box->max_x = box->min_x + sx;
    box->max_y = box->min_y + sy;
    box->max_z = box->min_z + sz;
}

void box_set_center(BoundingBox* box, float x, float y, float z) {
    float ex = box->max_x - box->min_x, ey = box->max_y - box->min_y, ez = box->max_z - box->min_z;
    box->min_x = x - ex / 2.0f;
    box->max_x = x + ex / 2.0f;
    box->min_y = y - ey / 2.0f;
    box->max_y = y + ey / 2.0f;
    box->min_z = z - ez / 2.0f;
    box->max_z = z + ez / 2.0f;
}

float box_ray_entry(const BoundingBox* box, const Ray* ray) {
    const float mins[3] = {box->min_x, box->min_y, box->min_z};
    const float maxs[3] = {box->max_x, box->max_y, box->max_z};
    const float origin[3] = {ray->origin_x, ray->origin_y, ray->origin_z};
    const float dir[3] = {ray->direction_x, ray->direction_y, ray->direction_z};
    float tmin = RAY_T_MIN, tmax = RAY_T_MAX;
    for (int axis = 0; axis < 3; axis++) {
        float t1, t2;
        if (dir[axis] != 0.0f) {
            t1 = (mins[axis] - origin[axis]) / dir[axis];
            t2 = (maxs[axis] - origin[axis]) / dir[axis];
        } else {
            // A parallel ray: inside the slab the axis does not constrain it, outside it misses.
            // (The division would give the same infinities, or NaN when the origin lies on a face.)
            bool inside = origin[axis] >= mins[axis] && origin[axis] <= maxs[axis];
            if (!inside)
                return -1.0f;
            continue;
        }
        float near_t = std::min(t1, t2), far_t = std::max(t1, t2);
        if (near_t >= tmax && near_t >= tmin)
            return -1.0f;
        if (far_t <= tmax && far_t <= tmin)
            return -1.0f;
        tmin = std::max(near_t, tmin);
        tmax = std::min(far_t, tmax);
    }
    float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    return tmin * length;
}

bool box_hits_map(const BoundingBox* box) {
    int x0 = clamp_cell(std::floor(box->min_x) - 1.0f, map_size_x);
    int x1 = clamp_cell(std::ceil(box->max_x) + 1.0f, map_size_x);
    int y0 = clamp_cell(std::floor(box->min_y) - 1.0f, map_size_y);
    int y1 = clamp_cell(std::ceil(box->max_y) + 1.0f, map_size_y);
    int z0 = clamp_cell(std::floor(box->min_z) - 1.0f, map_size_z);
    int z1 = clamp_cell(std::ceil(box->max_z) + 1.0f, map_size_z);
    for (int x = x0; x < x1; x++)
        for (int z = z0; z < z1; z++)
            for (int y = y0; y < y1; y++) {
                if (x + 1 >= box->min_x && x <= box->max_x && y + 1 >= box->min_y && y <= box->max_y &&
                    z + 1 >= box->min_z && z <= box->max_z && solid(x, y, z))
                    return true;
            }
    return false;
}

BlockHit* block_raycast(uint8_t mode, float ox, float oy, float oz, float dx, float dy, float dz) {
    std::memset(&block_hit, 0, sizeof block_hit);
    const float ex_f = ox + BLOCK_RAYCAST_LENGTH * dx;
    const float ey_f = oy + BLOCK_RAYCAST_LENGTH * dy;
    const float ez_f = oz + BLOCK_RAYCAST_LENGTH * dz;
    // Cell indices must be representable; a position far off the map cannot hit anything anyway.
    const float bound = 1.0e6f;
    for (float v : {ox, oy, oz, ex_f, ey_f, ez_f})
        if (!(std::fabs(v) < bound))
            return nullptr;

    int ix = static_cast<int>(std::floor(ox)), iy = static_cast<int>(std::floor(oy)),
        iz = static_cast<int>(std::floor(oz));
    const int ex = static_cast<int>(std::floor(ex_f)), ey = static_cast<int>(std::floor(ey_f)),
              ez = static_cast<int>(std::floor(ez_f));
    const int sx = ix < ex ? 1 : ix > ex ? -1 : 0;
    const int sy = iy < ey ? 1 : iy > ey ? -1 : 0;
    const int sz = iz < ez ? 1 : iz > ez ? -1 : 0;
    float lx = ex_f - ox, ly = ey_f - oy, lz = ez_f - oz;
    if (ex_f == ox)
        lx = 1.0f;
    if (ey_f == oy)
        ly = 1.0f;
    if (ez_f == oz)
        lz = 1.0f;
    // Scaled distances to the next boundary on each axis (the ray parameter times lx * ly * lz), so
    // they compare like parameters without a division. They are compared whole: truncating them
    // to integers makes every axis tie once one extent is small (a nearly level look gives
    // products below 1), and the walk then leaves the line.
    const double step_x = static_cast<double>(ly) * lz, step_y = static_cast<double>(lx) * lz,
                 step_z = static_cast<double>(lx) * ly;
    double tx = (ix + (ix < ex ? 1 : 0) - static_cast<double>(ox)) * step_x;
    double ty = (iy + (iy < ey ? 1 : 0) - static_cast<double>(oy)) * step_y;
    double tz = (iz + (iz < ez ? 1 : 0) - static_cast<double>(oz)) * step_z;

    int px = ix, py = iy, pz = iz;
    // In exact arithmetic the walk ends at the end cell; the bound only guards against rounding
    // sending it past that cell on a path that never leaves the map.
    const int max_steps = std::abs(ex - ix) + std::abs(ey - iy) + std::abs(ez - iz) + 64;
    for (int steps = 0; steps <= max_steps; steps++) {
        if (ix >= map_size_x || ix < 0 || iy < 0 || iz >= map_size_z || iz < 0)
            return nullptr;
        if (mode == RAYCAST_BUILD) {
            if (solid(ix, iy, iz) && !solid(px, py, pz)) {
                block_hit.x = px;
                block_hit.y = py;
                block_hit.z = pz;
                return &block_hit;
            }
        } else if (mode == RAYCAST_SOLID) {
            if (solid(ix, iy, iz)) {
                block_hit = {ix, iy, iz, px, py, pz};
                return &block_hit;
            }
        }
        if (ix == ex && iy == ey && iz == ez)
            return nullptr;
        px = ix;
        py = iy;
        pz = iz;
        const double a = std::fabs(tx), b = std::fabs(ty), c = std::fabs(tz);
        if (sx != 0 && (sy == 0 || a < b) && (sz == 0 || a < c)) {
            ix += sx;
            tx += sx * step_x;
        } else if (sy != 0 && (sz == 0 || b < c)) {
            iy += sy;
            ty += sy * step_y;
        } else {
            iz += sz;
            tz += sz * step_z;
        }
    }
    return nullptr;
}
