#pragma once
// Axis-aligned boxes, rays against boxes, boxes against the world and the block ray cast.
// Client coordinates: y up; block (x, y, z) fills [x, x+1] x [y, y+1] x [z, z+1].
#include <cstdint>

struct BoundingBox {
    float min_x, min_y, min_z;
    float max_x, max_y, max_z;
};

struct Ray {
    float origin_x, origin_y, origin_z;
    float direction_x, direction_y, direction_z; // need not be unit length
};

struct BlockHit {
    int32_t x, y, z;                // hit cell
    int32_t prev_x, prev_y, prev_z; // cell visited before it
};

enum {
    RAYCAST_BUILD = 0, // stop at the last air cell in front of the first solid one
    RAYCAST_SOLID = 1, // stop at the first solid cell
};

// Length of the block ray cast, in multiples of its direction.
constexpr float BLOCK_RAYCAST_LENGTH = 128.0f;

void box_set_size(BoundingBox* box, float sx, float sy, float sz);
void box_set_center(BoundingBox* box, float x, float y, float z);
// Distance along the ray to where it enters the box (about 0 from inside), or -1 when it misses.
float box_ray_entry(const BoundingBox* box, const Ray* ray);
// True when a solid block touches or overlaps the box; cells beyond the map never count.
bool box_hits_map(const BoundingBox* box);
// Walks the grid from the origin along 128 x direction. Returns a pointer to one static record that
// the next call overwrites, or nullptr. Main thread only.
BlockHit* block_raycast(uint8_t mode, float ox, float oy, float oz, float dx, float dy, float dz);
