/*
 * Builds voxel models in a dense grid of colours and converts them to and from the KV6 format. A
 * cell holds -1 when empty, 0 for the team colour, or 0xRRGGBB; the shape functions write through
 * vox_set, which drops what falls outside the grid. vox_encode_kv6 turns the z axis over and
 * stores just the voxels with an open face, each with its face bits and the index of the nearest
 * direction from kv6_normal. kv6_parse reads such data back, rejects broken structure, and counts
 * contradictions between neighbouring voxels without rejecting them.
 */
#include "vox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t KV6_MAGIC = 0x6C78764B;  // "Kvxl"
constexpr uint32_t KV6_MAX_SIDE = 1024;

// x runs fastest, then y, then z: in a 4 x 3 x 2 model the cell (1, 2, 1) is (1 * 3 + 2) * 4 + 1 =
// 21. Nothing is checked here, so callers test vox_inside first.
size_t cell_index(const VoxModel& m, int x, int y, int z) {
    return (size_t(z) * m.ysiz + y) * m.xsiz + x;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void putf(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float getf(const uint8_t* p) {
    uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Outward unit vectors of the six faces in file orientation, in face-bit order.
const int face_dir[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// Each step can be undone, so different inputs give different results, while inputs close together
// end up far apart.
uint32_t hash32(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    v ^= v >> 16;
    return v;
}

}  // namespace

VoxModel vox_new(int xsiz, int ysiz, int zsiz) {
    VoxModel m;
    m.xsiz = xsiz;
    m.ysiz = ysiz;
    m.zsiz = zsiz;
    m.cells.assign(size_t(xsiz) * ysiz * zsiz, -1);
    m.xpiv = xsiz / 2.0f;
    m.ypiv = ysiz / 2.0f;
    m.zpiv = zsiz / 2.0f;
    return m;
}

bool vox_inside(const VoxModel& m, int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < m.xsiz && y < m.ysiz && z < m.zsiz;
}

// Outside the grid counts as empty. The encoder relies on this: a voxel at the edge of the model
// gets an open face there without a special case.
int32_t vox_get(const VoxModel& m, int x, int y, int z) {
    return vox_inside(m, x, y, z) ? m.cells[cell_index(m, x, y, z)] : -1;
}

bool vox_filled(const VoxModel& m, int x, int y, int z) { return vox_get(m, x, y, z) >= 0; }

void vox_set(VoxModel& m, int x, int y, int z, int32_t color) {
    if (vox_inside(m, x, y, z)) m.cells[cell_index(m, x, y, z)] = color < 0 ? -1 : int32_t(color & 0xFFFFFF);
}

// Both ends of each range are included, so 2..4 fills three cells, and a reversed range fills
// none. A colour with its top bit set turns negative in the cast and clears the cells instead.
void vox_box(VoxModel& m, int x0, int x1, int y0, int y1, int z0, int z1, uint32_t color) {
    for (int z = z0; z <= z1; z++)
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) vox_set(m, x, y, z, int32_t(color));
}

void vox_clear(VoxModel& m, int x0, int x1, int y0, int y1, int z0, int z1) {
    for (int z = z0; z <= z1; z++)
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) vox_set(m, x, y, z, -1);
}

void vox_paint(VoxModel& m, int x0, int x1, int y0, int y1, int z0, int z1, uint32_t color) {
    for (int z = z0; z <= z1; z++)
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (vox_filled(m, x, y, z)) vox_set(m, x, y, z, int32_t(color));
}

// a and b are the centre in the two other axes, in the order x, y, z: for axis 'y' they are x and
// z. An axis other than 'x' or 'y' is taken as z. lo and hi are both included.
void vox_cylinder(VoxModel& m, char axis, float a, float b, float r, int lo, int hi, uint32_t color) {
    int ri = int(std::ceil(r)) + 1;
    for (int t = lo; t <= hi; t++)
        for (int i = int(a) - ri; i <= int(a) + ri; i++)
            for (int j = int(b) - ri; j <= int(b) + ri; j++) {
                // Distances are measured from cell centres. With r = 2, a whole-number centre
                // gives a disc four cells wide, and a centre at .5 gives one five cells wide.
                float di = i + 0.5f - a, dj = j + 0.5f - b;
                if (di * di + dj * dj > r * r) continue;
                if (axis == 'x') vox_set(m, t, i, j, int32_t(color));
                else if (axis == 'y') vox_set(m, i, t, j, int32_t(color));
                else vox_set(m, i, j, t, int32_t(color));
            }
}

void vox_ellipsoid(VoxModel& m, float cx, float cy, float cz, float rx, float ry, float rz, uint32_t color) {
    for (int z = int(cz - rz) - 1; z <= int(cz + rz) + 1; z++)
        for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; y++)
            for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; x++) {
                // Dividing by the radii turns the test into one against a unit sphere, so no
                // radius may be zero.
                float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, dz = (z + 0.5f - cz) / rz;
                if (dx * dx + dy * dy + dz * dz <= 1.0f) vox_set(m, x, y, z, int32_t(color));
            }
}

void vox_grain(VoxModel& m, float amount, uint32_t seed) {
    for (size_t i = 0; i < m.cells.size(); i++) {
        int32_t c = m.cells[i];
        if (c <= 0) continue;  // empty or team colour
        // The low ten hash bits become a value in -1..1, so amount 0.1 gives factors from 0.9 to
        // 1.1. The three channels share the factor, which varies brightness rather than hue. It
        // depends on the cell index and seed alone, so the grain is repeatable.
        float f = 1.0f + amount * ((hash32(uint32_t(i) * 2654435761u ^ seed) & 1023) / 511.5f - 1.0f);
        int rgb[3];
        for (int k = 0; k < 3; k++) rgb[k] = std::clamp(int((c >> (8 * k) & 255) * f), 0, 255);
        int32_t out = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
        m.cells[i] = out == 0 ? 0x010101 : out;  // never turn into the team colour by accident
    }
}

void vox_set_pivot(VoxModel& m, float x, float y, float z) {
    m.xpiv = x;
    m.ypiv = y;
    m.zpiv = z;
}

// Directions 0 to 254 lie on a spiral that turns by the golden angle while z climbs evenly from
// -254/255 to 254/255, which spreads them about equally over the sphere; 127 lies at z = 0. Other
// indices give +z.
void kv6_normal(int index, float out[3]) {
    if (index >= 255 || index < 0) {
        out[0] = 0;
        out[1] = 0;
        out[2] = 1;
        return;
    }
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    double z = (2.0 * index - 254.0) / 255.0;
    double r = std::sqrt(1.0 - z * z);
    double th = index * golden;
    out[0] = float(r * std::cos(th));
    out[1] = float(r * std::sin(th));
    out[2] = float(z);
}

std::vector<uint8_t> vox_encode_kv6(const VoxModel& m) {
    // File frame: fx = x, fy = y, fz = zsiz - 1 - z.
    auto filled_file = [&](int fx, int fy, int fz) { return vox_filled(m, fx, fy, m.zsiz - 1 - fz); };
    float normals[256][3];
    for (int i = 0; i < 256; i++) kv6_normal(i, normals[i]);

    // A record holds no x or y. They follow from the order of the records and the counts in xlen
    // and ylen, so the loops below must run x, then y, then ascending z.
    struct Rec {
        uint32_t color;
        uint16_t z;
        uint8_t faces, normal;
    };
    std::vector<Rec> recs;
    std::vector<uint32_t> xlen(m.xsiz, 0);
    std::vector<uint16_t> ylen(size_t(m.xsiz) * m.ysiz, 0);
    for (int fx = 0; fx < m.xsiz; fx++)
        for (int fy = 0; fy < m.ysiz; fy++)
            for (int fz = 0; fz < m.zsiz; fz++) {
                if (!filled_file(fx, fy, fz)) continue;
                uint8_t faces = 0;
                for (int f = 0; f < 6; f++)
                    if (!filled_file(fx + face_dir[f][0], fy + face_dir[f][1], fz + face_dir[f][2])) faces |= uint8_t(1 << f);
                // A voxel enclosed on six sides is not stored, so a solid model comes back from
                // the file as a shell.
                if (!faces) continue;
                // The normal points towards the open space around the voxel: the sum of the offsets to
                // the empty cells within a small radius, weighted towards the nearer ones.
                float n[3] = {0, 0, 0};
                const int R = 2;
                for (int dz = -R; dz <= R; dz++)
                    for (int dy = -R; dy <= R; dy++)
                        for (int dx = -R; dx <= R; dx++) {
                            int d2 = dx * dx + dy * dy + dz * dz;
                            // Keeps offsets up to a squared length of 5: (2, 1, 0) counts, (2, 1,
                            // 1) does not. The voxel itself is left out, as its weight would
                            // divide by zero.
                            if (d2 == 0 || d2 > R * R + 1) continue;
                            if (filled_file(fx + dx, fy + dy, fz + dz)) continue;
                            float w = 1.0f / float(d2);
                            n[0] += dx * w;
                            n[1] += dy * w;
                            n[2] += dz * w;
                        }
                float open[3] = {0, 0, 0};
                for (int f = 0; f < 6; f++)
                    if (faces & (1 << f))
                        for (int k = 0; k < 3; k++) open[k] += float(face_dir[f][k]);
                float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // In thin or diagonal shapes the neighbourhood can outweigh the voxel's own open faces;
                // the faces decide then, so that lighting never comes from inside the model.
                if (len < 1e-4f || n[0] * open[0] + n[1] * open[1] + n[2] * open[2] < 0.0f) {
                    for (int k = 0; k < 3; k++) n[k] = open[k];
                    len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                }
                // Open faces on opposite sides cancel out, as on a lone voxel with six of them.
                // The normal then becomes -z in the file, which is +z in the model.
                if (len < 1e-4f) {
                    n[2] = -1;
                    len = 1;
                }
                int best = 0;
                // Lower than a cosine can be, so index 0 is taken first; on a tie the lower index
                // stays.
                float best_dot = -2;
                for (int i = 0; i < 256; i++) {
                    float d = (n[0] * normals[i][0] + n[1] * normals[i][1] + n[2] * normals[i][2]) / len;
                    if (d > best_dot) {
                        best_dot = d;
                        best = i;
                    }
                }
                recs.push_back({uint32_t(vox_get(m, fx, fy, m.zsiz - 1 - fz)), uint16_t(fz), faces, uint8_t(best)});
                xlen[fx]++;
                ylen[size_t(fx) * m.ysiz + fy]++;
            }

    std::vector<uint8_t> out;
    put32(out, KV6_MAGIC);
    put32(out, uint32_t(m.xsiz));
    put32(out, uint32_t(m.ysiz));
    put32(out, uint32_t(m.zsiz));
    putf(out, m.xpiv);
    putf(out, m.ypiv);
    // A pivot is a position, not a cell, so it flips without the - 1 used for cells: with zsiz 10,
    // pivot 3 becomes 7, the far edge of file cell 6, which holds model cell 3.
    putf(out, float(m.zsiz) - m.zpiv);
    put32(out, uint32_t(recs.size()));
    for (const Rec& r : recs) {
        out.push_back(uint8_t(r.color));        // blue
        out.push_back(uint8_t(r.color >> 8));   // green
        out.push_back(uint8_t(r.color >> 16));  // red
        out.push_back(128);
        put16(out, r.z);
        out.push_back(r.faces);
        out.push_back(r.normal);
    }
    for (uint32_t v : xlen) put32(out, v);
    for (uint16_t v : ylen) put16(out, v);
    return out;
}

// out is written only on success, and error may be null. Bytes after the count tables are ignored.
// The checks build on each other: sizes are limited before they are multiplied, and the length is
// tested before the tables are read.
bool kv6_parse(const uint8_t* data, size_t length, Kv6File* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (length < 32) return fail("shorter than the header");
    if (get32(data) != KV6_MAGIC) return fail("wrong magic");
    Kv6File f;
    f.xsiz = get32(data + 4);
    f.ysiz = get32(data + 8);
    f.zsiz = get32(data + 12);
    f.xpiv = getf(data + 16);
    f.ypiv = getf(data + 20);
    f.zpiv = getf(data + 24);
    uint32_t n = get32(data + 28);
    if (f.xsiz == 0 || f.ysiz == 0 || f.zsiz == 0 || f.xsiz > KV6_MAX_SIDE || f.ysiz > KV6_MAX_SIDE ||
        f.zsiz > KV6_MAX_SIDE)
        return fail("size out of range");
    if (uint64_t(n) > uint64_t(f.xsiz) * f.ysiz * f.zsiz) return fail("more voxels than cells");
    // Header, 8 bytes per voxel, 4 per x slice and 2 per column: a 2 x 2 x 2 model with 3 voxels
    // needs 32 + 24 + 8 + 8 = 72 bytes.
    uint64_t need = 32 + 8ull * n + 4ull * f.xsiz + 2ull * f.xsiz * f.ysiz;
    if (length < need) return fail("truncated: " + std::to_string(length) + " bytes, need " + std::to_string(need));
    float piv[3] = {f.xpiv, f.ypiv, f.zpiv};
    uint32_t siz[3] = {f.xsiz, f.ysiz, f.zsiz};
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(piv[i]) || piv[i] < 0.0f || piv[i] > float(siz[i])) return fail("pivot outside the model box");

    const uint8_t* rec = data + 32;
    const uint8_t* xlen = rec + 8ull * n;
    const uint8_t* ylen = xlen + 4ull * f.xsiz;
    // These sums must match n before the records are read: the later loop advances k by the column
    // counts alone, and a larger total would run past the records.
    uint64_t xsum = 0, ysum = 0;
    for (uint32_t x = 0; x < f.xsiz; x++) {
        uint32_t xl = get32(xlen + 4ull * x);
        uint64_t col_sum = 0;
        for (uint32_t y = 0; y < f.ysiz; y++) col_sum += get16(ylen + 2ull * (size_t(x) * f.ysiz + y));
        if (col_sum != xl) return fail("slice count of x " + std::to_string(x) + " disagrees with its columns");
        xsum += xl;
        ysum += col_sum;
    }
    if (xsum != n || ysum != n) return fail("count tables do not add up to the voxel count");

    f.voxels.reserve(n);
    size_t k = 0;
    for (uint32_t x = 0; x < f.xsiz; x++)
        for (uint32_t y = 0; y < f.ysiz; y++) {
            uint16_t c = get16(ylen + 2ull * (size_t(x) * f.ysiz + y));
            // Starting at -1 lets z = 0 pass as the first voxel; the strict comparison below also
            // rules out two voxels in one cell.
            int last_z = -1;
            for (uint16_t i = 0; i < c; i++, k++) {
                const uint8_t* r = rec + 8 * k;
                Kv6Record v;
                v.x = uint16_t(x);
                v.y = uint16_t(y);
                v.color = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16;
                v.z = get16(r + 4);
                v.faces = r[6];
                v.normal = r[7];
                if (v.z >= f.zsiz) return fail("voxel z outside the column");
                if (int(v.z) <= last_z) return fail("column not in ascending z order");
                if (v.faces & 0xC0) return fail("face bits beyond the six faces");
                last_z = v.z;
                f.voxels.push_back(v);
            }
        }

    // Cross-checks between the stored voxels.
    std::vector<uint8_t> occ(size_t(f.xsiz) * f.ysiz * f.zsiz, 0);
    auto at = [&](int x, int y, int z) -> bool {
        if (x < 0 || y < 0 || z < 0 || x >= int(f.xsiz) || y >= int(f.ysiz) || z >= int(f.zsiz)) return false;
        return occ[(size_t(z) * f.ysiz + y) * f.xsiz + x] != 0;
    };
    // The whole grid is filled before the checks begin, since a neighbour may come later in the
    // list.
    for (const Kv6Record& v : f.voxels) occ[(size_t(v.z) * f.ysiz + v.y) * f.xsiz + v.x] = 1;
    for (const Kv6Record& v : f.voxels) {
        float dir[3] = {0, 0, 0};
        for (int b = 0; b < 6; b++) {
            if (!(v.faces & (1 << b))) continue;
            if (at(v.x + face_dir[b][0], v.y + face_dir[b][1], v.z + face_dir[b][2])) {
                // The break makes this a count of voxels, not of faces: one with three covered
                // faces marked open adds 1.
                f.face_conflicts++;
                break;
            }
            for (int i = 0; i < 3; i++) dir[i] += float(face_dir[b][i]);
        }
        float nv[3];
        kv6_normal(v.normal, nv);
        // The small tolerance lets normals at right angles to the open faces pass. Opposite faces
        // cancel to a zero dir, which never counts as a conflict.
        if (v.faces && nv[0] * dir[0] + nv[1] * dir[1] + nv[2] * dir[2] < -0.01f) f.normal_conflicts++;
    }
    *out = std::move(f);
    return true;
}
