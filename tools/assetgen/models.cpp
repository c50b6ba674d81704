// The voxel models. Authoring frame: x across (+x is the model's left), y forward, z up from the
// bottom. The body parts line up when stacked by the player renderer: the head stands on the neck
// point, torso and arms hang from it, the legs hang from the torso's lower edge.
#include <cmath>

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
constexpr uint32_t WOOD = 0x9A6234;
constexpr uint32_t WOOD_DARK = 0x6E4424;
constexpr uint32_t METAL = 0x4A4E54;
constexpr uint32_t METAL_DARK = 0x2C2E32;
constexpr uint32_t STEEL = 0x9098A2;
constexpr uint32_t BRASS = 0xD0A848;
constexpr uint32_t BRASS_DARK = 0x9C7A30;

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

// Leaning forward: the shoulders stay above the neck point, the hips move back and down to where the
// crouched legs are attached (0.6 of the height down, 0.75 of it back).
VoxModel torso_crouched() {
    VoxModel m = vox_new(8, 10, 8);
    float sy = 7.5f, sz = 6.0f, hy = 1.5f, hz = 3.2f;
    for (int z = 0; z < m.zsiz; z++)
        for (int y = 0; y < m.ysiz; y++) {
            float py = y + 0.5f - sy, pz = z + 0.5f - sz, dy = hy - sy, dz = hz - sz;
            float t = std::fmax(0.0f, std::fmin(1.0f, (py * dy + pz * dz) / (dy * dy + dz * dz)));
            float ey = py - t * dy, ez = pz - t * dz;
            if (ey * ey + ez * ez > 2.1f * 2.1f) continue;
            uint32_t c = t > 0.86f ? TROUSERS : t > 0.74f ? BELT : VOX_TEAM;
            for (int x = 0; x < m.xsiz; x++) vox_set(m, x, y, z, int32_t(c));
        }
    vox_clear(m, 0, 0, 0, 9, 7, 7);
    vox_clear(m, 7, 7, 0, 9, 7, 7);
    vox_grain(m, 0.05f, 3);
    vox_set_pivot(m, 4, sy, 8);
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

// Both arms reaching forward to hold an item: the right hand at the grip, 0.34 to the right and 1.0
// ahead of the shoulders, the left hand further forward under the item.
VoxModel arms() {
    VoxModel m = vox_new(11, 15, 3);
    float z = 1.5f;
    // Right arm: shoulder at x 0.5 (the right edge), hand at x 1.6.
    capsule(m, 0.9f, 1.0f, z, 1.3f, 5.5f, z, 1.05f, VOX_TEAM);
    capsule(m, 1.3f, 5.5f, z, 1.6f, 8.8f, z, 0.95f, SKIN);
    // Left arm: from the left shoulder across to the fore grip.
    capsule(m, 10.1f, 1.0f, z, 7.0f, 6.5f, z - 0.4f, 1.05f, VOX_TEAM);
    capsule(m, 7.0f, 6.5f, z - 0.4f, 2.4f, 13.3f, z - 0.8f, 0.95f, SKIN);
    vox_box(m, 1, 2, 9, 10, 1, 1, SKIN_DARK);   // right fist
    vox_box(m, 2, 3, 13, 14, 0, 0, SKIN_DARK);  // left fist, under the item
    vox_grain(m, 0.05f, 6);
    vox_set_pivot(m, 5.5f, 1.0f, 1.5f);
    return m;
}

// A body lying on its back, head towards the front.
VoxModel dead() {
    VoxModel m = vox_new(10, 27, 6);
    // legs, feet at the back
    vox_box(m, 1, 3, 1, 12, 0, 2, TROUSERS);
    vox_box(m, 6, 8, 1, 12, 0, 2, TROUSERS);
    vox_box(m, 1, 3, 0, 1, 0, 3, BOOTS);
    vox_box(m, 6, 8, 0, 1, 0, 3, BOOTS);
    vox_box(m, 1, 8, 11, 12, 0, 3, TROUSERS);
    vox_box(m, 1, 8, 13, 13, 0, 3, BELT);
    vox_box(m, 4, 5, 13, 13, 3, 3, BUCKLE);
    vox_box(m, 1, 8, 14, 20, 0, 3, VOX_TEAM);
    // arms along the sides
    vox_box(m, 0, 0, 15, 20, 0, 2, VOX_TEAM);
    vox_box(m, 9, 9, 15, 20, 0, 2, VOX_TEAM);
    vox_box(m, 0, 0, 12, 14, 0, 2, SKIN);
    vox_box(m, 9, 9, 12, 14, 0, 2, SKIN);
    // head, face up
    vox_box(m, 2, 7, 21, 26, 0, 5, SKIN);
    vox_box(m, 2, 7, 21, 26, 0, 1, HAIR);
    vox_box(m, 2, 7, 25, 26, 0, 5, HAIR);
    vox_box(m, 3, 6, 24, 24, 5, 5, HAIR);
    vox_set(m, 3, 23, 5, EYE);
    vox_set(m, 6, 23, 5, EYE);
    vox_box(m, 4, 5, 21, 21, 5, 5, SKIN_DARK);
    vox_grain(m, 0.05f, 7);
    vox_set_pivot(m, 5, 13.5f, 2.5f);
    return m;
}

// A briefcase in the owning team's colour.
VoxModel intel() {
    VoxModel m = vox_new(6, 3, 6);
    vox_box(m, 0, 5, 0, 2, 0, 3, VOX_TEAM);
    vox_box(m, 0, 5, 0, 2, 0, 0, 0x303030);   // base rim
    vox_box(m, 1, 1, 1, 1, 4, 5, METAL_DARK);  // handle
    vox_box(m, 4, 4, 1, 1, 4, 5, METAL_DARK);
    vox_box(m, 2, 3, 1, 1, 5, 5, METAL_DARK);
    vox_set(m, 1, 2, 3, STEEL);  // latches
    vox_set(m, 4, 2, 3, STEEL);
    vox_set(m, 1, 0, 3, STEEL);
    vox_set(m, 4, 0, 3, STEEL);
    vox_set_pivot(m, 3, 1.5f, 0);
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

// Bolt-action rifle with a scope: long and slim.
VoxModel rifle() {
    VoxModel m = vox_new(3, 31, 9);
    for (int y = 0; y <= 8; y++) {
        int bottom = y < 3 ? 1 : 1 + (y - 2) / 2;
        vox_box(m, 0, 2, y, y, bottom, 5, WOOD);
    }
    vox_box(m, 0, 2, 0, 0, 1, 5, WOOD_DARK);  // butt plate
    vox_box(m, 0, 2, 8, 16, 3, 6, METAL);     // receiver
    vox_box(m, 1, 1, 9, 10, 0, 3, WOOD_DARK); // grip
    vox_box(m, 1, 1, 11, 12, 2, 2, METAL_DARK);
    vox_box(m, 1, 1, 13, 14, 1, 2, METAL_DARK);  // magazine
    vox_box(m, 0, 2, 16, 23, 3, 4, WOOD);         // fore stock
    vox_box(m, 1, 1, 16, 30, 5, 5, METAL_DARK);   // barrel
    vox_box(m, 1, 1, 30, 30, 6, 6, METAL_DARK);   // front sight
    vox_box(m, 0, 0, 14, 14, 6, 6, STEEL);        // bolt handle
    vox_box(m, 1, 1, 11, 11, 7, 7, METAL_DARK);   // scope mounts
    vox_box(m, 1, 1, 15, 15, 7, 7, METAL_DARK);
    vox_box(m, 0, 2, 10, 17, 8, 8, 0x1E2024);     // scope
    vox_box(m, 1, 1, 9, 9, 8, 8, 0x5A7AA0);
    vox_box(m, 1, 1, 18, 18, 8, 8, 0x5A7AA0);
    vox_grain(m, 0.06f, 9);
    vox_set_pivot(m, 1.5f, 10, 4);
    return m;
}

// Submachine gun: short, a long straight magazine and a wire stock.
VoxModel smg() {
    VoxModel m = vox_new(3, 21, 9);
    vox_box(m, 0, 2, 4, 14, 5, 7, METAL);
    vox_box(m, 0, 2, 14, 16, 5, 7, METAL_DARK);  // barrel shroud
    vox_box(m, 1, 1, 17, 20, 6, 6, METAL_DARK);  // barrel
    vox_box(m, 1, 1, 15, 15, 8, 8, METAL_DARK);  // front sight
    vox_box(m, 1, 1, 5, 5, 8, 8, METAL_DARK);    // rear sight
    vox_box(m, 1, 1, 5, 6, 1, 4, 0x26262A);      // grip
    vox_box(m, 1, 1, 7, 8, 4, 4, METAL_DARK);    // trigger guard
    vox_box(m, 1, 1, 10, 11, 0, 4, 0x303034);    // magazine
    vox_box(m, 1, 1, 0, 3, 7, 7, METAL_DARK);    // wire stock
    vox_box(m, 1, 1, 0, 3, 5, 5, METAL_DARK);
    vox_box(m, 1, 1, 0, 0, 4, 7, METAL_DARK);
    vox_box(m, 2, 2, 9, 10, 6, 6, STEEL);  // cocking handle
    vox_grain(m, 0.06f, 10);
    vox_set_pivot(m, 1.5f, 6, 5);
    return m;
}

// Pump shotgun: thick barrel over a magazine tube, a big wooden pump.
VoxModel shotgun() {
    VoxModel m = vox_new(3, 29, 7);
    for (int y = 0; y <= 8; y++) {
        int bottom = y < 3 ? 0 : std::min(2, (y - 1) / 2);
        vox_box(m, 0, 2, y, y, bottom, 4, WOOD);
    }
    vox_box(m, 0, 2, 0, 0, 0, 4, WOOD_DARK);
    vox_box(m, 0, 2, 8, 13, 2, 5, METAL);        // receiver
    vox_box(m, 1, 1, 9, 10, 1, 1, METAL_DARK);   // trigger guard
    vox_box(m, 0, 2, 13, 28, 4, 5, METAL_DARK);  // barrel
    vox_box(m, 1, 1, 28, 28, 6, 6, STEEL);       // bead sight
    vox_box(m, 1, 1, 13, 25, 3, 3, METAL);       // magazine tube
    vox_box(m, 0, 2, 16, 21, 2, 3, WOOD_DARK);   // pump
    vox_grain(m, 0.06f, 11);
    vox_set_pivot(m, 1.5f, 9, 4);
    return m;
}

// Spade held forward: D grip at the back, wooden shaft, steel blade in front.
VoxModel spade() {
    VoxModel m = vox_new(7, 27, 3);
    vox_box(m, 1, 5, 0, 0, 1, 1, WOOD_DARK);  // D grip
    vox_box(m, 1, 1, 0, 3, 1, 1, WOOD_DARK);
    vox_box(m, 5, 5, 0, 3, 1, 1, WOOD_DARK);
    vox_box(m, 2, 4, 3, 3, 1, 1, WOOD_DARK);
    vox_box(m, 3, 3, 4, 17, 1, 1, WOOD);  // shaft
    vox_box(m, 2, 4, 17, 18, 0, 2, STEEL);  // collar
    vox_box(m, 0, 6, 19, 24, 1, 1, STEEL);  // blade
    vox_box(m, 0, 0, 19, 23, 2, 2, STEEL);
    vox_box(m, 6, 6, 19, 23, 2, 2, STEEL);
    vox_box(m, 1, 5, 25, 25, 1, 1, STEEL);
    vox_box(m, 2, 4, 26, 26, 1, 1, STEEL);
    vox_box(m, 3, 3, 19, 22, 2, 2, 0x7A828C);  // spine
    vox_grain(m, 0.05f, 12);
    vox_set_pivot(m, 3.5f, 10, 1.5f);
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
    vox_ellipsoid(m, 3.5f, 3.5f, 3.6f, 3.1f, 3.1f, 3.6f, 0x56682E);
    for (int z : {2, 4, 6}) vox_paint(m, 0, 6, 0, 6, z, z, 0x3A4A1E);  // grooves
    vox_paint(m, 3, 3, 0, 6, 0, 7, 0x3A4A1E);
    vox_paint(m, 0, 6, 3, 3, 0, 7, 0x3A4A1E);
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

VoxModel casing(int length, float radius, uint32_t hull, uint32_t base, int base_len) {
    int d = int(std::ceil(2 * radius));
    VoxModel m = vox_new(d, length, d);
    vox_cylinder(m, 'y', d / 2.0f, d / 2.0f, radius, 0, length - 1, hull);
    vox_cylinder(m, 'y', d / 2.0f, d / 2.0f, radius, 0, base_len - 1, base);
    vox_grain(m, 0.04f, uint32_t(length * 31 + d));
    vox_set_pivot(m, d / 2.0f, length / 2.0f, d / 2.0f);
    return m;
}

VoxModel rifle_casing() {
    VoxModel m = casing(9, 1.4f, BRASS, BRASS_DARK, 1);
    vox_clear(m, 0, 2, 7, 8, 0, 2);
    vox_box(m, 1, 1, 7, 8, 1, 1, BRASS);  // bottle neck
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
    if (name == "smgcasing") return casing(6, 1.4f, BRASS, BRASS_DARK, 1);
    if (name == "shotguncasing") return casing(11, 2.45f, 0xB02424, BRASS, 3);
    return VoxModel{};
}
