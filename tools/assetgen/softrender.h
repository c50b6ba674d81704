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

// The program's model light: a directional light (dir points towards it, in the frame the triangles
// end up in) of ambient and diffuse level f over a global ambient of 0.2, on each voxel's normal.
struct SoftLight {
    float dir[3];
    float f = 0.5f;
};
// The light of a player facing east in the sheet's frame (x left, y up, z forward): the world's
// light comes from below and the south, which is the player's right.
constexpr SoftLight SOFT_LIGHT_FACING_EAST = {{-0.70710678f, -0.70710678f, 0.0f}, 0.5f};

// Adds the exposed faces of a model as triangles, placed in model space the way the program places
// voxels (x across, y up, z forward, scaled and shifted by the pivot), shaded per face as the program
// shades them, and lit as the program lights them when light is given; team voxels take the
// 0xRRGGBB colour team.
void soft_add_model(std::vector<SoftTri>& tris, const Kv6File& f, float scale, const SoftAffine& xf, uint32_t team,
                    const SoftLight* light = nullptr);

// A view direction: yaw about the vertical axis, then pitch.
struct SoftView {
    float yaw, pitch;
};

// Orthographic view fitted to the rectangle, or at ppu pixels per unit when ppu > 0.
void soft_render(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& tris, const SoftView& view,
                 float ppu = 0);
// Perspective view from an eye at the origin looking along +z (model +x to the left); faces reaching
// closer than the program's near plane (0.1) are left out.
void soft_render_eye(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& tris, float fovy_degrees);

// The first-person view as the program draws it, in the eye's frame: the model is anchored at the
// eye, moved (0, -0.2, -0.2), the projection shifts everything 0.25 down, the arms are drawn there
// (only with the show_held_item setting) and the item a further (-0.34, 0, 1.0) on. False when a
// model is missing.
constexpr float SOFT_FP_DOWN = -0.2f - 0.25f;
constexpr float SOFT_FP_BACK = -0.2f;
constexpr float SOFT_ITEM_RIGHT = -0.34f;
constexpr float SOFT_ITEM_AHEAD = 1.0f;
bool soft_add_first_person(std::vector<SoftTri>& tris, const std::function<const Kv6File*(const std::string&)>& find,
                           const std::string& item, bool arms, uint32_t team, const SoftLight* light);

// The player as the renderer stacks it, the neck point at the origin and facing +z: head, torso,
// both legs and the arms (crouched or standing) and the held item in the right hand. find returns
// the model of a name or null; false when one is missing.
bool soft_add_player(std::vector<SoftTri>& tris, const std::function<const Kv6File*(const std::string&)>& find,
                     bool crouch, const std::string& item, uint32_t team, const SoftLight* light = nullptr);
