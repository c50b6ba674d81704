#pragma once
// A small software renderer for voxel models: the exposed faces of KV6 models as shaded triangles,
// drawn orthographically or from an eye point into an Image with a depth buffer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "vox.h"

struct SoftTri {
    float v[3][3];
    uint32_t color;  // 0xAABBGGRR
};

// Row-major 3 x 4 affine transform.
struct SoftAffine {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

SoftAffine soft_translate(float x, float y, float z);
// Adds the exposed faces of a model as triangles, placed in model space the way the program places
// voxels (x across, y up, z forward, scaled and shifted by the pivot), shaded per face as the program
// shades them; team voxels take the 0xRRGGBB colour team.
void soft_add_model(std::vector<SoftTri>& tris, const Kv6File& f, float scale, const SoftAffine& xf, uint32_t team);

// A view direction: yaw about the vertical axis, then pitch.
struct SoftView {
    float yaw, pitch;
};

// Orthographic view fitted to the rectangle, or at ppu pixels per unit when ppu > 0.
void soft_render(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& tris, const SoftView& view,
                 float ppu = 0);
// Perspective view from an eye at the origin looking along +z (model +x to the left).
void soft_render_eye(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& tris, float fovy_degrees);

// The player as the renderer stacks it, the neck point at the origin and facing +z: head, torso,
// both legs and the arms (crouched or standing) and the held item in the right hand. find returns
// the model of a name or null; false when one is missing.
bool soft_add_player(std::vector<SoftTri>& tris, const std::function<const Kv6File*(const std::string&)>& find,
                     bool crouch, const std::string& item, uint32_t team);
