// The voxel models. Authoring frame: x across (+x is the model's left), y forward, z up from the
// bottom. The body parts line up when stacked by the player renderer: the head stands on the neck
// point, torso and arms hang from it, the legs hang from the torso's lower edge.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "assetgen.h"

namespace {

constexpr uint32_t SKIN = 0xE0AC84;
constexpr uint32_t SKIN_DARK = 0xB88660;
constexpr uint32_t HAIR = 0x4A2E18;
constexpr uint32_t EYE = 0x1C1C24;
constexpr uint32_t TROUSERS = 0x3C4432;
constexpr uint32_t BOOTS = 0x2A221A;
constexpr uint32_t BELT = 0x4A3220;
constexpr uint32_t BUCKLE = 0xC8B060;
// Guns are seen from above and behind in the first-person view, lit mostly by the ambient part of
// the model light (about 0.7): their colours are kept light enough to stay apart from each other.
constexpr uint32_t WOOD = 0xB0703C;
constexpr uint32_t WOOD_DARK = 0x7C4E2A;
constexpr uint32_t METAL = 0x7A828C;
constexpr uint32_t METAL_DARK = 0x585E66;
constexpr uint32_t STEEL = 0xB4BAC4;
constexpr uint32_t POLYMER = 0x4A4E56;
constexpr uint32_t LENS = 0x6EA8DC;
constexpr uint32_t BRASS = 0xD8B050;
constexpr uint32_t BRASS_DARK = 0xA07C34;
constexpr uint32_t PRIMER = 0xB8A890;
constexpr uint32_t HULL = 0xB02424;
constexpr uint32_t HULL_DARK = 0x7A1818;

// Every voxel whose centre lies within r of the segment (x0, y0, z0)-(x1, y1, z1).
void capsule(VoxModel& m, float x0, float y0, float z0, float x1, float y1, float z1, float r, uint32_t color) {
    float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0, len2 = dx * dx + dy * dy + dz * dz;
    for (int z = 0; z < m.zsiz; z++)
        for (int y = 0; y < m.ysiz; y++)
            for (int x = 0; x < m.xsiz; x++) {
                float px = x + 0.5f - x0, py = y + 0.5f - y0, pz = z + 0.5f - z0;
                float t = len2 > 0 ? std::fmax(0.0f, std::fmin(1.0f, (px * dx + py * dy + pz * dz) / len2)) : 0.0f;
                float ex = px - t * dx, ey = py - t * dy, ez = pz - t * dz;
                if (ex * ex + ey * ey + ez * ez <= r * r) vox_set(m, x, y, z, int32_t(color));
            }
}

// A point in the program's model frame (units: x to the model's left, y up, z forward), as voxel
// coordinates of m at the given voxel size.
struct Pt {
    float x, y, z;
};
void limb(VoxModel& m, float voxel, Pt a, Pt b, float r, uint32_t color) {
    capsule(m, a.x / voxel + m.xpiv, a.z / voxel + m.ypiv, a.y / voxel + m.zpiv, b.x / voxel + m.xpiv,
            b.z / voxel + m.ypiv, b.y / voxel + m.zpiv, r / voxel, color);
}

VoxModel head() {
    VoxModel m = vox_new(6, 6, 6);
    vox_box(m, 0, 5, 0, 5, 0, 5, SKIN);
    vox_box(m, 0, 5, 0, 5, 5, 5, HAIR);  // top
    vox_box(m, 0, 5, 0, 1, 2, 5, HAIR);  // back
    vox_box(m, 0, 0, 0, 3, 3, 5, HAIR);  // sides above the ears
    vox_box(m, 5, 5, 0, 3, 3, 5, HAIR);
    vox_box(m, 1, 4, 5, 5, 4, 4, HAIR);  // fringe
    vox_set(m, 1, 5, 3, EYE);
    vox_set(m, 4, 5, 3, EYE);
    vox_set(m, 0, 2, 2, SKIN_DARK);  // ears
    vox_set(m, 5, 2, 2, SKIN_DARK);
    vox_box(m, 2, 3, 5, 5, 1, 1, SKIN_DARK);  // mouth
    vox_grain(m, 0.06f, 1);
    vox_set_pivot(m, 3, 3, 0);  // the neck
    return m;
}

VoxModel torso() {
    VoxModel m = vox_new(8, 4, 9);
    vox_box(m, 0, 7, 0, 3, 0, 8, VOX_TEAM);
    vox_box(m, 0, 7, 0, 3, 0, 1, TROUSERS);
    vox_box(m, 0, 7, 0, 3, 2, 2, BELT);
    vox_box(m, 3, 4, 3, 3, 2, 2, BUCKLE);
    vox_box(m, 3, 4, 3, 3, 8, 8, SKIN);  // collar opening
    vox_clear(m, 0, 0, 0, 3, 8, 8);      // rounded shoulders
    vox_clear(m, 7, 7, 0, 3, 8, 8);
    for (int z = 3; z <= 7; z++) {       // a strap from the right shoulder to the left hip, both sides
        vox_paint(m, 8 - z, 8 - z, 3, 3, z, z, BELT);
        vox_paint(m, 8 - z, 8 - z, 0, 0, z, z, BELT);
    }
    vox_paint(m, 0, 1, 0, 3, 8, 8, BELT);
    vox_grain(m, 0.05f, 2);
    vox_set_pivot(m, 4, 2, 9);  // top centre: the neck point
    return m;
}

// Crouched: the torso leans forward from the shoulders at the neck point down and back to the
// hips, where the crouched legs hang (0.6 of the height down, 0.75 of it back: 0.48 and 0.6). A
// flat back with the strap across it, the chest facing down and forward, rounded shoulders, the
// belt and the seat of the trousers at the bottom.
VoxModel torso_crouched() {
    VoxModel m = vox_new(8, 9, 8);
    vox_set_pivot(m, 4, 6, 8);  // the neck: top, 0.6 in front of the back of the box
    const float top_y = -0.12f, top_z = -0.02f, hip_y = -0.5f, hip_z = -0.5f;
    const float len = std::hypot(hip_y - top_y, hip_z - top_z);
    const float dy = (hip_y - top_y) / len, dz = (hip_z - top_z) / len;  // along the spine, downwards
    const float fy = -dz, fz = dy;                                       // towards the chest
    for (int k = 0; k < m.zsiz; k++)
        for (int j = 0; j < m.ysiz; j++)
            for (int i = 0; i < m.xsiz; i++) {
                float x = (i + 0.5f - m.xpiv) * 0.1f, z = (j + 0.5f - m.ypiv) * 0.1f, y = (k + 0.5f - m.zpiv) * 0.1f;
                float t = (y - top_y) * dy + (z - top_z) * dz;   // along the spine
                float s = -((y - top_y) * fy + (z - top_z) * fz); // out of the chest (front > 0)
                if (t < -0.16f || t > len + 0.17f || std::fabs(s) > 0.21f) continue;
                if (t < -0.02f && std::fabs(x) > 0.28f) continue;  // round shoulders
                uint32_t c = VOX_TEAM;
                if (t > len + 0.02f) c = TROUSERS;
                else if (t > len - 0.07f) c = BELT;
                vox_set(m, i, j, k, int32_t(c));
            }
    // The buckle on the front of the belt, the collar at the neck, the strap over the back from the
    // right shoulder to the left hip.
    for (int k = 0; k < m.zsiz; k++)
        for (int j = 0; j < m.ysiz; j++)
            for (int i = 0; i < m.xsiz; i++) {
                if (!vox_filled(m, i, j, k)) continue;
                float x = (i + 0.5f - m.xpiv) * 0.1f, z = (j + 0.5f - m.ypiv) * 0.1f, y = (k + 0.5f - m.zpiv) * 0.1f;
                float t = (y - top_y) * dy + (z - top_z) * dz, s = -((y - top_y) * fy + (z - top_z) * fz);
                uint32_t c = uint32_t(vox_get(m, i, j, k));
                if (c == BELT && s > 0.1f && std::fabs(x) < 0.1f) vox_set(m, i, j, k, int32_t(BUCKLE));
                if (c == VOX_TEAM && t < 0.06f && s > 0.05f && std::fabs(x) < 0.1f) vox_set(m, i, j, k, int32_t(SKIN));
                if (c == VOX_TEAM && s < -0.1f && std::fabs(x - (0.3f - t * 1.1f)) < 0.07f) vox_set(m, i, j, k, int32_t(BELT));
            }
    vox_grain(m, 0.05f, 3);
    return m;
}

VoxModel leg() {
    VoxModel m = vox_new(3, 4, 12);
    vox_box(m, 0, 2, 0, 2, 2, 11, TROUSERS);
    vox_box(m, 0, 2, 0, 3, 0, 1, BOOTS);
    vox_box(m, 0, 2, 0, 2, 2, 2, BOOTS);
    vox_box(m, 0, 2, 2, 2, 6, 6, 0x343C2C);  // knee patch
    vox_grain(m, 0.06f, 4);
    vox_set_pivot(m, 1.5f, 1.5f, 12);  // the hip
    return m;
}

// Kneeling stance: the thigh goes forward from the hip, the shin down to the ground.
VoxModel leg_crouched() {
    VoxModel m = vox_new(3, 9, 7);
    vox_box(m, 0, 2, 0, 6, 4, 6, TROUSERS);  // thigh
    vox_box(m, 0, 2, 4, 6, 1, 5, TROUSERS);  // shin
    vox_box(m, 0, 2, 4, 8, 0, 1, BOOTS);
    vox_box(m, 0, 2, 4, 6, 2, 2, BOOTS);
    vox_grain(m, 0.06f, 5);
    vox_set_pivot(m, 1.5f, 1.5f, 7);
    return m;
}

// Both arms holding an item out in front: the right fist round the grip, 0.34 to the right of and
// 1.0 ahead of the model's origin (where the program puts the item), the left hand under the
// item ahead of it; the elbows bent outwards and down. Sleeves in the team colour rolled to the
// middle of the forearms, then bare wrists and fists.
VoxModel arms() {
    VoxModel m = vox_new(14, 15, 6);
    vox_set_pivot(m, 7, 1.5f, 3.5f);
    const float v = 0.1f;
    const Pt right_shoulder{-0.47f, 0.07f, 0.02f}, right_elbow{-0.55f, -0.12f, 0.47f}, right_wrist{-0.37f, -0.06f, 0.86f};
    const Pt left_shoulder{0.42f, 0.06f, 0.16f}, left_elbow{0.22f, -0.28f, 0.7f}, left_wrist{-0.2f, -0.14f, 1.1f};
    auto along = [](Pt a, Pt b, float t) { return Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; };
    for (auto [shoulder, elbow, wrist] : {std::tuple{right_shoulder, right_elbow, right_wrist},
                                          std::tuple{left_shoulder, left_elbow, left_wrist}}) {
        limb(m, v, shoulder, elbow, 0.12f, VOX_TEAM);
        limb(m, v, elbow, wrist, 0.09f, SKIN);
        limb(m, v, elbow, along(elbow, wrist, 0.55f), 0.11f, VOX_TEAM);  // sleeves rolled to mid-forearm
    }
    // Fists: the right one round the grip, the left one cupped under the item.
    limb(m, v, {-0.34f, -0.06f, 0.93f}, {-0.34f, -0.06f, 1.04f}, 0.1f, SKIN);
    limb(m, v, {-0.32f, -0.13f, 1.16f}, {-0.22f, -0.13f, 1.2f}, 0.09f, SKIN);
    vox_grain(m, 0.05f, 6);
    return m;
}

// A body lying on its back, head towards the front: flat on the ground (the head no higher than the
// chest), legs a little apart with the boots' toes up, the arms along the sides with a gap to the
// body, the face turned up with its eyes, nose and mouth, the hair underneath and round the crown.
// Seen from any side it reads as somebody lying there, not as a box.
VoxModel dead() {
    VoxModel m = vox_new(10, 27, 6);
    // Legs, feet at the back, toes up.
    vox_box(m, 1, 3, 2, 11, 0, 1, TROUSERS);
    vox_box(m, 6, 8, 2, 11, 0, 1, TROUSERS);
    vox_box(m, 1, 3, 0, 1, 0, 3, BOOTS);
    vox_box(m, 6, 8, 0, 1, 0, 3, BOOTS);
    vox_box(m, 2, 7, 10, 12, 0, 2, TROUSERS);  // the hips
    vox_box(m, 2, 7, 13, 13, 0, 2, BELT);
    vox_box(m, 4, 5, 13, 13, 2, 2, BUCKLE);
    // The chest, rounded along its top edges, the collar at the neck.
    vox_box(m, 2, 7, 14, 20, 0, 2, VOX_TEAM);
    vox_box(m, 3, 6, 15, 19, 3, 3, VOX_TEAM);
    vox_box(m, 4, 5, 20, 20, 2, 3, SKIN);
    // The arms along the sides, a voxel apart from the chest: sleeves, then the hands by the hips.
    vox_box(m, 0, 0, 13, 20, 0, 1, VOX_TEAM);
    vox_box(m, 9, 9, 13, 20, 0, 1, VOX_TEAM);
    vox_box(m, 0, 0, 11, 12, 0, 1, SKIN);
    vox_box(m, 9, 9, 11, 12, 0, 1, SKIN);
    // The head, face up: as high as the chest, the hair under it and round the crown.
    vox_box(m, 3, 6, 21, 21, 0, 1, SKIN);  // the neck
    vox_box(m, 2, 7, 22, 26, 0, 3, SKIN);
    vox_box(m, 2, 7, 22, 26, 0, 0, HAIR);
    vox_box(m, 2, 7, 26, 26, 0, 2, HAIR);
    vox_box(m, 2, 2, 23, 26, 1, 2, HAIR);
    vox_box(m, 7, 7, 23, 26, 1, 2, HAIR);
    // A round head: the crown's corners and its top edge away.
    vox_clear(m, 2, 2, 26, 26, 0, 3);
    vox_clear(m, 7, 7, 26, 26, 0, 3);
    vox_clear(m, 2, 7, 26, 26, 3, 3);
    vox_clear(m, 2, 2, 22, 22, 3, 3);
    vox_clear(m, 7, 7, 22, 22, 3, 3);
    vox_box(m, 3, 6, 25, 25, 3, 3, HAIR);  // the fringe
    vox_set(m, 3, 24, 3, EYE);
    vox_set(m, 6, 24, 3, EYE);
    vox_box(m, 4, 5, 23, 23, 3, 3, SKIN_DARK);  // the nose
    vox_box(m, 4, 5, 22, 22, 3, 3, 0x8A4A3A);   // the mouth
    vox_grain(m, 0.05f, 7);
    vox_set_pivot(m, 5, 13.5f, 2.5f);
    return m;
}

// A briefcase in the owning team's colour, as wide as the torso so that it sits centred on a
// carrier's back (the program shifts it by half the difference of the two widths).
VoxModel intel() {
    VoxModel m = vox_new(8, 3, 5);
    vox_box(m, 0, 7, 0, 2, 0, 3, VOX_TEAM);
    vox_box(m, 0, 7, 0, 2, 0, 0, 0x303030);    // base rim
    vox_box(m, 0, 7, 1, 1, 2, 2, 0x303030);    // seam round the lid
    vox_paint(m, 0, 0, 0, 2, 2, 2, 0x303030);
    vox_paint(m, 7, 7, 0, 2, 2, 2, 0x303030);
    vox_box(m, 2, 2, 1, 1, 4, 4, METAL_DARK);  // handle
    vox_box(m, 5, 5, 1, 1, 4, 4, METAL_DARK);
    vox_box(m, 3, 4, 1, 1, 4, 4, METAL_DARK);
    vox_set(m, 2, 0, 3, STEEL);  // latches
    vox_set(m, 5, 0, 3, STEEL);
    vox_set(m, 2, 2, 3, STEEL);
    vox_set(m, 5, 2, 3, STEEL);
    vox_set_pivot(m, 4, 1.5f, 0);
    return m;
}

// Territory marker: a tent in the owner's colour on a concrete pad, with a flag.
VoxModel command_post() {
    VoxModel m = vox_new(9, 9, 12);
    vox_box(m, 0, 8, 0, 8, 0, 0, 0x8A8A86);
    for (int z = 1; z <= 4; z++) {
        int half = 4 - (z - 1);
        vox_box(m, 4 - half, 4 + half, 1, 7, z, z, VOX_TEAM);
    }
    vox_box(m, 3, 5, 7, 7, 1, 2, 0x262626);  // door
    vox_box(m, 4, 4, 8, 8, 1, 1, 0x262626);
    vox_box(m, 8, 8, 0, 0, 1, 11, METAL_DARK);  // pole
    vox_box(m, 4, 7, 0, 0, 8, 10, VOX_TEAM);    // flag
    vox_set(m, 8, 0, 11, BRASS);
    vox_grain(m, 0.05f, 8);
    vox_set_pivot(m, 4.5f, 4.5f, 0);
    return m;
}

// Scoped semi-automatic rifle. The pivot is the grip, where the right fist closes: the program puts
// it 0.34 right, 0.45 down and 0.8 ahead of the eye in first person, so whatever lies behind it and
// higher than a voxel or two fills the lower corner of the view. The stock therefore stays low and
// short; the scope, the receiver and the long barrel are what the eye sees from above and behind.
VoxModel rifle() {
    VoxModel m = vox_new(3, 31, 10);
    vox_set_pivot(m, 1.5f, 10, 4);
    for (int y = 0; y <= 7; y++) {  // stock: straight comb, the belly rising towards the wrist
        int bottom = y < 3 ? 1 : 1 + (y - 2) / 2;
        vox_box(m, 0, 2, y, y, bottom, 4, WOOD);
    }
    vox_box(m, 0, 2, 0, 0, 1, 4, WOOD_DARK);     // butt plate
    vox_box(m, 1, 1, 7, 9, 0, 3, WOOD_DARK);     // pistol grip
    vox_box(m, 0, 2, 8, 17, 4, 6, METAL);        // receiver
    vox_box(m, 1, 1, 9, 16, 6, 6, STEEL);        // top of the action
    vox_box(m, 0, 0, 12, 14, 5, 5, METAL_DARK);  // ejection port, right side
    vox_set(m, 0, 15, 6, STEEL);                 // bolt knob
    vox_box(m, 1, 1, 10, 12, 2, 2, METAL_DARK);  // trigger guard
    vox_set(m, 1, 12, 3, METAL_DARK);
    vox_box(m, 0, 2, 13, 15, 1, 3, METAL_DARK);  // magazine
    vox_box(m, 0, 2, 13, 15, 1, 1, POLYMER);
    vox_box(m, 0, 2, 18, 24, 3, 5, WOOD);        // fore-end
    vox_box(m, 0, 2, 24, 24, 3, 5, WOOD_DARK);
    vox_box(m, 1, 1, 18, 30, 6, 6, METAL_DARK);  // barrel on the fore-end
    vox_box(m, 1, 1, 30, 30, 6, 7, POLYMER);     // muzzle and front sight
    // The scope sits forward over the receiver, its eyepiece ahead of the fist, so that in first
    // person it reads as a scope on the gun rather than a box in front of the eye.
    vox_box(m, 1, 1, 12, 12, 7, 7, METAL_DARK);  // scope mounts
    vox_box(m, 1, 1, 17, 17, 7, 7, METAL_DARK);
    vox_box(m, 0, 2, 12, 18, 8, 9, METAL_DARK);  // scope tube
    vox_box(m, 1, 1, 12, 18, 9, 9, METAL);       // its top catches the light
    vox_box(m, 1, 1, 14, 15, 9, 9, STEEL);       // turret
    vox_box(m, 0, 2, 11, 11, 8, 9, POLYMER);     // eyepiece
    vox_set(m, 1, 11, 8, LENS);
    vox_box(m, 0, 2, 19, 19, 8, 9, POLYMER);     // objective
    vox_set(m, 1, 19, 9, LENS);
    vox_grain(m, 0.05f, 9);
    return m;
}

// Submachine gun: short, a ventilated barrel shroud, a long straight magazine and a low wire stock
// that stays out of the first-person view. Light steel on top so that it does not read as one dark
// block from above.
VoxModel smg() {
    VoxModel m = vox_new(3, 23, 9);
    vox_set_pivot(m, 1.5f, 7, 4);
    vox_box(m, 1, 1, 1, 5, 5, 5, METAL_DARK);    // wire stock
    vox_box(m, 1, 1, 1, 4, 3, 3, METAL_DARK);
    vox_box(m, 0, 2, 0, 0, 3, 5, METAL_DARK);    // its butt
    vox_box(m, 0, 2, 5, 15, 4, 6, METAL);        // receiver
    vox_box(m, 0, 2, 6, 14, 6, 6, STEEL);        // top cover
    vox_box(m, 0, 0, 10, 12, 5, 5, METAL_DARK);  // ejection port, right side
    vox_set(m, 2, 12, 5, STEEL);                 // cocking handle, left side
    vox_box(m, 1, 1, 6, 7, 0, 3, POLYMER);       // pistol grip
    vox_box(m, 1, 1, 8, 10, 2, 2, METAL_DARK);   // trigger guard
    vox_set(m, 1, 10, 3, METAL_DARK);
    vox_box(m, 1, 1, 11, 12, 0, 3, POLYMER);     // magazine
    vox_box(m, 0, 2, 11, 12, 0, 0, METAL_DARK);  // its base plate
    vox_box(m, 0, 2, 16, 20, 4, 6, METAL_DARK);  // barrel shroud with vent holes
    for (int y = 16; y <= 20; y += 2) {
        vox_set(m, 0, y, 5, POLYMER);
        vox_set(m, 2, y, 5, POLYMER);
        vox_set(m, 1, y, 6, METAL);
    }
    vox_box(m, 1, 1, 21, 22, 5, 5, METAL_DARK);  // barrel
    vox_set(m, 1, 22, 5, POLYMER);
    vox_box(m, 1, 1, 6, 6, 7, 7, METAL_DARK);    // rear sight
    vox_box(m, 1, 1, 19, 19, 7, 8, METAL_DARK);  // front sight post
    vox_grain(m, 0.05f, 10);
    return m;
}

// Pump shotgun: a thick barrel with a light rib over the magazine tube, the big wooden pump around
// the tube, a short stock.
VoxModel shotgun() {
    VoxModel m = vox_new(3, 29, 9);
    vox_set_pivot(m, 1.5f, 9, 4);
    for (int y = 0; y <= 7; y++) {  // stock
        int bottom = y < 3 ? 1 : std::min(3, 1 + (y - 2) / 2);
        vox_box(m, 0, 2, y, y, bottom, 4, WOOD);
    }
    vox_box(m, 0, 2, 0, 0, 1, 4, WOOD_DARK);     // recoil pad
    vox_box(m, 1, 1, 7, 9, 1, 3, WOOD_DARK);     // grip
    vox_box(m, 0, 2, 8, 13, 3, 6, METAL);        // receiver
    vox_box(m, 1, 1, 8, 13, 6, 6, STEEL);
    vox_box(m, 0, 0, 10, 12, 4, 5, METAL_DARK);  // ejection port, right side
    vox_box(m, 1, 1, 9, 11, 2, 2, METAL_DARK);   // trigger guard
    vox_box(m, 0, 2, 14, 28, 6, 6, METAL_DARK);  // barrel
    vox_box(m, 1, 1, 14, 28, 7, 7, STEEL);       // ventilated rib
    for (int y = 16; y <= 26; y += 3) vox_set(m, 1, y, 7, METAL_DARK);
    vox_set(m, 1, 28, 8, BRASS);                 // bead sight
    vox_box(m, 0, 2, 28, 28, 6, 6, POLYMER);     // muzzle
    vox_box(m, 1, 1, 14, 26, 5, 5, METAL);       // magazine tube
    vox_box(m, 0, 2, 15, 21, 3, 5, WOOD);        // pump
    for (int y = 16; y <= 20; y += 2) vox_box(m, 0, 2, y, y, 3, 3, WOOD_DARK);
    vox_grain(m, 0.05f, 11);
    return m;
}

// Spade held forward: a small D grip behind the fist (the pivot), a short shaft, and a broad steel
// blade. The blade lifts away from the shaft line as a real spade's does, which also turns it
// towards the first-person eye, so that the blade is what that view shows.
VoxModel spade() {
    VoxModel m = vox_new(9, 22, 5);
    vox_set_pivot(m, 4.5f, 3, 1.5f);
    vox_box(m, 3, 5, 0, 0, 1, 1, WOOD_DARK);  // D grip
    vox_box(m, 3, 3, 1, 1, 1, 1, WOOD_DARK);
    vox_box(m, 5, 5, 1, 1, 1, 1, WOOD_DARK);
    vox_box(m, 4, 4, 2, 10, 1, 1, WOOD);      // shaft
    vox_box(m, 3, 5, 10, 12, 0, 2, METAL);    // socket
    vox_box(m, 4, 4, 10, 11, 2, 2, METAL_DARK);
    for (int y = 12; y <= 21; y++) {          // blade, rising one voxel every three rows, rounded tip
        int half = y <= 18 ? 4 : 4 - (y - 18);
        int z = 1 + (y - 12) / 3;
        vox_box(m, 4 - half, 4 + half, y, y, z, z, y >= 20 ? 0xD2D8E0 : STEEL);
    }
    vox_box(m, 0, 8, 12, 12, 1, 1, METAL);    // the tread along its back edge
    vox_grain(m, 0.04f, 12);
    return m;
}

// The held block; the program tints it with the chosen colour.
VoxModel block() {
    VoxModel m = vox_new(8, 8, 8);
    vox_box(m, 0, 7, 0, 7, 0, 7, 0xF4F4F4);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            for (int k = 0; k < 8; k++) {
                int edges = (i == 0 || i == 7) + (j == 0 || j == 7) + (k == 0 || k == 7);
                if (edges >= 2) vox_set(m, i, j, k, 0xC8C8C8);
            }
    vox_set_pivot(m, 4, 4, 4);
    return m;
}

VoxModel grenade() {
    VoxModel m = vox_new(7, 7, 10);
    vox_ellipsoid(m, 3.5f, 3.5f, 3.6f, 3.1f, 3.1f, 3.6f, 0x6A7E3A);
    for (int z : {2, 4, 6}) vox_paint(m, 0, 6, 0, 6, z, z, 0x4A5C26);  // grooves
    vox_paint(m, 3, 3, 0, 6, 0, 7, 0x4A5C26);
    vox_paint(m, 0, 6, 3, 3, 0, 7, 0x4A5C26);
    vox_box(m, 2, 4, 2, 4, 7, 8, 0x8C8C96);  // fuze
    vox_box(m, 3, 3, 3, 3, 9, 9, 0x8C8C96);
    vox_box(m, 5, 5, 3, 3, 3, 8, 0xA0A0A8);  // lever
    vox_box(m, 6, 6, 3, 3, 3, 5, 0xA0A0A8);
    vox_box(m, 0, 1, 3, 3, 8, 8, 0xC8C8D0);  // pin ring
    vox_box(m, 0, 0, 3, 3, 7, 9, 0xC8C8D0);
    vox_set_pivot(m, 3.5f, 3.5f, 5);
    return m;
}

VoxModel tracer(int length, uint32_t body, uint32_t head) {
    VoxModel m = vox_new(1, length, 1);
    vox_box(m, 0, 0, 0, length - 1, 0, 0, body);
    vox_box(m, 0, 0, length - 2, length - 1, 0, 0, head);
    vox_set_pivot(m, 0.5f, float(length), 0.5f);  // the bullet is at the front, the streak trails it
    return m;
}

// A cartridge case along y: a round cross-section (a square with its corners cut), the rim and
// primer at the base (y 0), and the mouth open at the far end.
void case_body(VoxModel& m, int y0, int y1, int inset, uint32_t color) {
    int lo = inset, hi = m.xsiz - 1 - inset;
    for (int y = y0; y <= y1; y++) {
        vox_box(m, lo, hi, y, y, lo, hi, color);
        if (hi - lo >= 2)
            for (int x : {lo, hi})
                for (int z : {lo, hi}) vox_set(m, x, y, z, -1);
    }
}

void case_open_mouth(VoxModel& m, int y, int inset) {
    int lo = inset + 1, hi = m.xsiz - 2 - inset;
    if (hi >= lo) vox_box(m, lo, hi, y, y, lo, hi, 0x2A1E10);
}

// Rifle case: a long body, a sloped shoulder and a narrow neck.
VoxModel rifle_casing() {
    VoxModel m = vox_new(4, 14, 4);
    vox_box(m, 0, 3, 0, 0, 0, 3, BRASS_DARK);  // rim
    case_body(m, 1, 9, 0, BRASS);
    vox_box(m, 1, 2, 0, 0, 1, 2, PRIMER);
    case_body(m, 10, 10, 0, BRASS_DARK);  // shoulder
    vox_box(m, 1, 2, 10, 13, 1, 2, BRASS);  // neck
    vox_grain(m, 0.04f, 41);
    vox_set_pivot(m, 2, 7, 2);
    return m;
}

// Pistol case for the SMG: short and straight, open at the mouth.
VoxModel smg_casing() {
    VoxModel m = vox_new(4, 7, 4);
    vox_box(m, 0, 3, 0, 0, 0, 3, BRASS_DARK);  // rim
    case_body(m, 1, 6, 0, BRASS);
    vox_box(m, 1, 2, 0, 0, 1, 2, PRIMER);
    case_open_mouth(m, 6, 0);
    vox_grain(m, 0.04f, 42);
    vox_set_pivot(m, 2, 3.5f, 2);
    return m;
}

// Shotgun shell: brass head, red hull, the crimp folded in at the end.
VoxModel shotgun_casing() {
    VoxModel m = vox_new(6, 12, 6);
    case_body(m, 0, 0, 0, BRASS_DARK);
    case_body(m, 1, 2, 0, BRASS);
    vox_box(m, 2, 3, 0, 0, 2, 3, PRIMER);
    case_body(m, 3, 11, 0, HULL);
    case_body(m, 11, 11, 1, HULL_DARK);  // crimp
    vox_grain(m, 0.04f, 43);
    vox_set_pivot(m, 3, 6, 3);
    return m;
}

}  // namespace

const std::vector<AssetModel> assetgen_models = {
    {"playerdead", 0.1f, true},      {"playerhead", 0.1f, false},    {"playertorso", 0.1f, true},
    {"playertorsoc", 0.1f, true},    {"playerarms", 0.1f, true},     {"playerleg", 0.1f, false},
    {"playerlegc", 0.1f, false},     {"intel", 0.2f, true},          {"cp", 0.278f, true},
    {"semi", 0.05f, false},          {"smg", 0.05f, false},          {"shotgun", 0.05f, false},
    {"spade", 0.05f, false},         {"block", 0.05f, false},        {"grenade", 0.05f, false},
    {"semitracer", 0.05f, false},    {"smgtracer", 0.05f, false},    {"shotguntracer", 0.05f, false},
    {"semicasing", 0.0125f, false},  {"smgcasing", 0.0125f, false},  {"shotguncasing", 0.0125f, false},
};

const AssetModel* assetgen_find_model(const std::string& name) {
    for (const AssetModel& m : assetgen_models)
        if (name == m.name) return &m;
    return nullptr;
}

VoxModel assetgen_model(const std::string& name) {
    if (name == "playerdead") return dead();
    if (name == "playerhead") return head();
    if (name == "playertorso") return torso();
    if (name == "playertorsoc") return torso_crouched();
    if (name == "playerarms") return arms();
    if (name == "playerleg") return leg();
    if (name == "playerlegc") return leg_crouched();
    if (name == "intel") return intel();
    if (name == "cp") return command_post();
    if (name == "semi") return rifle();
    if (name == "smg") return smg();
    if (name == "shotgun") return shotgun();
    if (name == "spade") return spade();
    if (name == "block") return block();
    if (name == "grenade") return grenade();
    if (name == "semitracer") return tracer(16, 0xFFD860, 0xFFFFD0);
    if (name == "smgtracer") return tracer(10, 0xFFA040, 0xFFE0A0);
    if (name == "shotguntracer") return tracer(6, 0xFFC890, 0xFFF4E0);
    if (name == "semicasing") return rifle_casing();
    if (name == "smgcasing") return smg_casing();
    if (name == "shotguncasing") return shotgun_casing();
    return VoxModel{};
}
