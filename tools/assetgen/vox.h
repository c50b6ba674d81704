#pragma once
// Voxel models built from shapes in code, and the KV6 file format: an encoder that derives the
// visible-face bits and normals from the voxels, and a reader that checks a file's layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Colour of the voxels drawn in the owner's team colour.
constexpr uint32_t VOX_TEAM = 0x000000;

// Authoring frame: x across (file x), y forward (file y, the direction the model faces), z up
// (0 = bottom; the file counts z down from the top). Colours are 0xRRGGBB.
struct VoxModel {
    int xsiz = 0, ysiz = 0, zsiz = 0;
    std::vector<int32_t> cells;  // -1 empty, else the colour
    // Pivot in the authoring frame (z measured from the bottom), in voxel units.
    float xpiv = 0, ypiv = 0, zpiv = 0;
};

VoxModel vox_new(int xsiz, int ysiz, int zsiz);
bool vox_inside(const VoxModel& m, int x, int y, int z);
bool vox_filled(const VoxModel& m, int x, int y, int z);
int32_t vox_get(const VoxModel& m, int x, int y, int z);  // -1 when empty or outside
void vox_set(VoxModel& m, int x, int y, int z, int32_t color);  // -1 clears
// Inclusive ranges. Shapes overwrite what is there.
void vox_box(VoxModel& m, int x0, int x1, int y0, int y1, int z0, int z1, uint32_t color);
void vox_clear(VoxModel& m, int x0, int x1, int y0, int y1, int z0, int z1);
// Recolours the filled voxels of the box.
void vox_paint(VoxModel& m, int x0, int x1, int y0, int y1, int z0, int z1, uint32_t color);
// Cylinder with its axis along 'x', 'y' or 'z', centred on (a, b) in the other two axes (in order),
// radius r, from lo to hi along the axis.
void vox_cylinder(VoxModel& m, char axis, float a, float b, float r, int lo, int hi, uint32_t color);
void vox_ellipsoid(VoxModel& m, float cx, float cy, float cz, float rx, float ry, float rz, uint32_t color);
// Varies the brightness of every non-team voxel a little (deterministic), so flat faces show texture.
void vox_grain(VoxModel& m, float amount, uint32_t seed);
void vox_set_pivot(VoxModel& m, float x, float y, float z);

// The 256 unit normals KV6 voxel records index, in file orientation (z down).
void kv6_normal(int index, float out[3]);

// Only voxels with at least one exposed face are stored.
std::vector<uint8_t> vox_encode_kv6(const VoxModel& m);

// One voxel record as stored in the file (file frame: z = 0 is the top).
struct Kv6Record {
    uint16_t x, y, z;
    uint32_t color;  // 0xRRGGBB
    uint8_t faces, normal;
};

struct Kv6File {
    uint32_t xsiz = 0, ysiz = 0, zsiz = 0;
    float xpiv = 0, ypiv = 0, zpiv = 0;  // file pivots (zpiv from the top)
    std::vector<Kv6Record> voxels;      // in column order
    // Layout findings that do not stop the parse: voxels whose face bits claim an exposed face
    // towards another stored voxel, and voxels whose normal points away from their exposed faces.
    int face_conflicts = 0;
    int normal_conflicts = 0;
};

// Parses and checks a KV6 image: magic, sizes, the voxel count against the length, the per-slice and
// per-column count tables, every z within the column height and ascending, face bits within range,
// finite pivots within the model box. Returns false with a reason in error.
bool kv6_parse(const uint8_t* data, size_t length, Kv6File* out, std::string* error);
