#pragma once
// KV6 files: the model record they load into, with the normals their voxels index, and the checked
// loader. The file is outside input: nothing reaches the model unless the whole file adds up. The
// drawing of the models is render/kv6.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl_helpers.h"

struct KV6Voxel {
    uint32_t xy;      // x | y << 16
    int16_t z;        // 0 at the bottom of the model
    uint8_t visfaces; // exposed faces: bit 0 -x, 1 +x, 2 file -y, 3 file +y, 4 top, 5 bottom
    uint32_t color;   // 0xRRGGBB; the normal index (into kv6_normals) in bits 24-31
};

// The cube style where shaders run: the faces merged into as few rectangles as cover them, each
// face's colour and normal one texel of two atlases. Every model's rectangles live in one store, a
// buffer and two atlases for all (render/kv6_surface.h); a model has its runs in it.
struct KV6Surface {
    uint8_t present;                     // the model has its runs in the store
    uint32_t run_first[6], run_count[6]; // vertices of each face bit's run in the store's buffer
    float run_plane[6];                  // as face_plane
};

struct KV6Model {
    uint16_t xsiz, ysiz, zsiz;
    float xpiv, ypiv;
    float zpiv; // measured from the bottom
    uint8_t batches_built;       // both batches exist (display lists or buffer objects)
    uint8_t colorize;            // drawn in red, green, blue instead of the voxel colours
    DrawBatch batches[2];        // [0] own colours, [1] the voxels drawn in the team colour
    std::vector<KV6Voxel> voxels;
    int voxel_count;
    float scale; // world size of one voxel
    float red, green, blue; // the colour of a colorize model, set by the caller before drawing
    uint8_t built_points;   // the style the batches were built in (1 points, 0 cubes)
    // Cube style: each batch holds its faces grouped by face bit (the order of visfaces), so the
    // groups that face away from the eye can be left out. Per batch and face bit: the first vertex,
    // the vertex count, and the plane of the group's face nearest the side it faces.
    uint32_t face_first[2][6];
    uint32_t face_count[2][6];
    float face_plane[2][6];
    uint8_t built_surface; // the cube style went into surface instead of the batches
    KV6Surface surface;
};

// The 256 unit normals voxel records index, in file orientation (z down).
extern const float (&kv6_normals)[256][3];

// Bounds of a model file. The game's own models are at most 31 voxels on a side and hold at most 554
// voxels; a model beyond these bounds is refused (WARN) and drawn empty, so that no file makes a model
// that takes long to build or much memory to keep.
constexpr uint32_t KV6_MAX_SIDE = 128;
constexpr uint32_t KV6_MAX_VOXELS = 16384;
constexpr size_t KV6_FILE_CAP = 16u << 20;

// Parses a KV6 image of length bytes into model (sizes, pivots, voxels). Anything that does not
// add up (length, counts, z beyond the model, sizes out of bounds) leaves the model empty, with a
// WARN naming the file; returns whether it loaded. Scale, colorize and the batches are untouched.
bool kv6_load(KV6Model* model, const uint8_t* bytes, size_t length, const char* name);
