#pragma once
// Whole-map checks of chunk meshes: every chunk meshed as a worker meshes it, then whether any
// corner lies inside another primitive's edge (a T-junction, where the rasterizer opens cracks;
// the map wraps around, so x and z compare modulo 512), and which primitive covers each face of
// the one-quad-per-face mesh.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "world/chunk.h"

// A quad, or a triangle (a quad whose last corner repeats the third), in rendering coordinates.
struct MeshPrimitive {
    int16_t v[4][3];
    uint32_t color; // of its first corner
    int corners;    // 3 or 4
    int chunk;      // chunk y * 32 + chunk x
};

inline void mesh_add_primitives(const Tesselator& t, int chunk, std::vector<MeshPrimitive>* out) {
    const int16_t* v = static_cast<const int16_t*>(t.vertices);
    for (uint32_t q = 0; q < t.quad_count; q++) {
        MeshPrimitive p{};
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 3; i++)
                p.v[k][i] = v[q * 12 + k * 3 + i];
        p.color = t.colors[q * 4];
        p.corners = std::equal(p.v[2], p.v[2] + 3, p.v[3]) ? 3 : 4;
        p.chunk = chunk;
        out->push_back(p);
    }
}

// Every chunk of the loaded map, meshed with the settings given.
inline std::vector<MeshPrimitive> mesh_whole_map(int greedy, int ambient_occlusion = 0) {
    std::vector<MeshPrimitive> out;
    for (int i = 0; i < CHUNK_COUNT; i++) {
        const ChunkRequest request = {i % CHUNK_GRID, i / CHUNK_GRID, ambient_occlusion, greedy, 0};
        ChunkResult result;
        chunk_build(&request, &result);
        mesh_add_primitives(result.mesh, i, &out);
        chunk_result_free(&result);
    }
    return out;
}

inline uint64_t mesh_point_key(int x, int y, int z) {
    return static_cast<uint64_t>(x & (CHUNK_WORLD - 1)) << 32 | static_cast<uint64_t>(y & 0xFFFF) << 16 |
           static_cast<uint64_t>(z & (CHUNK_WORLD - 1));
}

// The corners that lie strictly inside an axis-aligned edge of some primitive.
inline size_t mesh_t_junctions(const std::vector<MeshPrimitive>& prims) {
    std::unordered_set<uint64_t> corners;
    for (const MeshPrimitive& p : prims)
        for (int k = 0; k < p.corners; k++)
            corners.insert(mesh_point_key(p.v[k][0], p.v[k][1], p.v[k][2]));
    size_t found = 0;
    for (const MeshPrimitive& p : prims)
        for (int k = 0; k < p.corners; k++) {
            const int16_t* a = p.v[k];
            const int16_t* b = p.v[(k + 1) % p.corners];
            int axis = -1, differing = 0;
            for (int i = 0; i < 3; i++)
                if (a[i] != b[i]) {
                    axis = i;
                    differing++;
                }
            if (differing != 1)
                continue; // a diagonal runs inside its rectangle
            int c[3] = {a[0], a[1], a[2]};
            for (c[axis] = std::min(a[axis], b[axis]) + 1; c[axis] < std::max(a[axis], b[axis]); c[axis]++)
                found += corners.count(mesh_point_key(c[0], c[1], c[2]));
        }
    return found;
}

// Which way a primitive faces and the plane it lies in: normal axis, sign, coordinate.
inline std::tuple<int, int, int> mesh_plane(const MeshPrimitive& p) {
    int e1[3], e2[3];
    for (int i = 0; i < 3; i++) {
        e1[i] = p.v[1][i] - p.v[0][i];
        e2[i] = p.v[2][i] - p.v[0][i];
    }
    const int n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const int axis = n[0] ? 0 : n[1] ? 1 : 2;
    return {axis, n[axis] > 0 ? 1 : -1, p.v[0][axis]};
}

// Whether the point (in the plane's two other axes) lies inside the primitive.
inline bool mesh_contains(const MeshPrimitive& p, int axis, double pu, double pv) {
    const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
    auto inside_triangle = [&](int i, int j, int k) {
        auto side = [&](int s, int t) {
            return (p.v[t][a] - p.v[s][a]) * (pv - p.v[s][b]) - (p.v[t][b] - p.v[s][b]) * (pu - p.v[s][a]);
        };
        const double d1 = side(i, j), d2 = side(j, k), d3 = side(k, i);
        return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
    };
    return inside_triangle(0, 1, 2) || (p.corners == 4 && inside_triangle(0, 2, 3));
}

inline double mesh_area(const MeshPrimitive& p, int axis) {
    const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
    double twice = 0.0;
    for (int k = 0; k < p.corners; k++) {
        const int16_t* s = p.v[k];
        const int16_t* t = p.v[(k + 1) % p.corners];
        twice += static_cast<double>(s[a]) * t[b] - static_cast<double>(t[a]) * s[b];
    }
    return std::abs(twice) / 2.0;
}

struct MeshCoverage {
    size_t faces = 0;       // faces of the one-quad-per-face mesh
    size_t uncovered = 0;   // of them covered by no primitive of the other mesh
    size_t overlapped = 0;  // covered by more than one
    size_t recoloured = 0;  // covered in another colour
    double area_left = 0.0; // area of the other mesh beyond those faces
};

// How the primitives of merged cover the unit faces of faces (same chunk, plane, facing): each
// face's point a little off its centre (never on a lattice diagonal) should lie in exactly one
// primitive of its colour, and the areas should add up.
inline MeshCoverage mesh_coverage(const std::vector<MeshPrimitive>& faces, const std::vector<MeshPrimitive>& merged) {
    using Key = std::tuple<int, int, int, int>; // chunk, axis and sign, coordinate
    std::map<Key, std::vector<const MeshPrimitive*>> planes;
    std::map<Key, double> area;
    for (const MeshPrimitive& p : merged) {
        const auto [axis, sign, at] = mesh_plane(p);
        const Key key{p.chunk, axis * 2 + (sign > 0), at, 0};
        planes[key].push_back(&p);
        area[key] += mesh_area(p, axis);
    }
    MeshCoverage c;
    for (const MeshPrimitive& f : faces) {
        const auto [axis, sign, at] = mesh_plane(f);
        const Key key{f.chunk, axis * 2 + (sign > 0), at, 0};
        const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
        int lo_a = f.v[0][a], lo_b = f.v[0][b];
        for (int k = 1; k < 4; k++) {
            lo_a = std::min<int>(lo_a, f.v[k][a]);
            lo_b = std::min<int>(lo_b, f.v[k][b]);
        }
        const double pu = lo_a + 0.3141, pv = lo_b + 0.7071;
        c.faces++;
        area[key] -= 1.0;
        int hits = 0;
        bool same = false;
        for (const MeshPrimitive* p : planes[key])
            if (mesh_contains(*p, axis, pu, pv)) {
                hits++;
                same = p->color == f.color;
            }
        c.uncovered += hits == 0;
        c.overlapped += hits > 1;
        c.recoloured += hits == 1 && !same;
    }
    for (const auto& [key, left] : area)
        c.area_left += std::abs(left);
    return c;
}
