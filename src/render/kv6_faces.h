#pragma once
// How the cube style sees a voxel's faces: their order, shade, axis and colour, and the voxel's
// normal in model space. Shared by the per-face batches and the merged surfaces.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/tesselator.h"
#include "render/kv6_load.h"

// Shade of each face in face-bit order (-x, +x, file -y, file +y, top, bottom), and the cube face
// each bit is in model space (file y is the depth axis, the flipped file z the height axis).
inline constexpr float KV6_FACE_SHADE[6] = {0.85f, 0.8f, 0.95f, 0.9f, 1.0f, 0.6f};
inline constexpr int KV6_FACE_OF_BIT[6] = {FACE_XMIN, FACE_XMAX, FACE_ZMIN, FACE_ZMAX, FACE_YMAX, FACE_YMIN};

// Whether the faces of a face bit point along + (+x, file +y, top) of their axis.
inline bool kv6_face_points_up(int bit) { return bit == 1 || bit == 3 || bit == 4; }
// The model-space axis (0 x, 1 height, 2 depth) a face bit's normal lies on.
inline int kv6_face_axis(int bit) { return bit < 2 ? 0 : bit < 4 ? 2 : 1; }

inline bool kv6_is_team_voxel(const KV6Voxel& v) { return (v.color & 0xFFFFFFu) == 0; }

// Voxel colour 0xRRGGBB as RGBA bytes in memory order, each channel times f (truncated).
inline uint32_t kv6_rgba_of(uint32_t rgb, float f) {
    const uint32_t r = static_cast<uint32_t>(static_cast<float>(rgb >> 16 & 0xFF) * f);
    const uint32_t g = static_cast<uint32_t>(static_cast<float>(rgb >> 8 & 0xFF) * f);
    const uint32_t b = static_cast<uint32_t>(static_cast<float>(rgb & 0xFF) * f);
    return r | g << 8 | b << 16 | 0xFFu << 24;
}

// The colour one face of a voxel is drawn in before lighting: the voxel's own, or white for team
// voxels and colorize models (their colour is applied at draw time), shaded by the face.
inline uint32_t kv6_face_rgba(const KV6Model* m, const KV6Voxel& v, int bit) {
    const uint32_t base = kv6_is_team_voxel(v) || m->colorize ? 0xFFFFFFu : v.color & 0xFFFFFFu;
    return kv6_rgba_of(base, KV6_FACE_SHADE[bit]);
}

// One normal as signed bytes in model space: the file's (x, y, z-down) becomes (x, up, depth).
inline void kv6_model_normal(uint32_t color, bool rounded, int8_t out[3]) {
    const float* n = kv6_normals[color >> 24];
    const float m[3] = {n[0], -n[2], n[1]};
    for (int i = 0; i < 3; i++) {
        float v = 128.0f * m[i];
        v = rounded ? std::round(v) : std::trunc(v);
        out[i] = static_cast<int8_t>(std::clamp(v, -128.0f, 127.0f));
    }
}

// Whether a run of faces of a face bit, first seen from plane, can face an eye at this coordinate
// on the run's axis. A little slack: a face seen exactly edge-on is drawn rather than lost to
// rounding.
inline bool kv6_run_faces_eye(int bit, float plane, float eye) {
    constexpr float SLACK = 1e-3f;
    return kv6_face_points_up(bit) ? eye > plane - SLACK : eye < plane + SLACK;
}
