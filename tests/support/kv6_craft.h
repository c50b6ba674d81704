#pragma once
// KV6 files made byte by byte from a list of voxels, for the loader's tests and the model benchmarks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// One voxel record in file terms: z counts down from the top of the model.
struct FileVoxel {
    int x, y, z;
    uint32_t rgb;
    uint8_t faces;
    uint8_t normal;
};

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putf(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A KV6 image of the given voxels (sorted into column order here), the fourth colour byte set as
// servers and editors leave it.
inline std::vector<uint8_t> kv6_file(uint32_t xs, uint32_t ys, uint32_t zs, float xp, float yp, float zp_file,
                              std::vector<FileVoxel> v) {
    std::stable_sort(v.begin(), v.end(), [](const FileVoxel& a, const FileVoxel& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    std::vector<uint8_t> b;
    put32(b, 0x6C78764B);
    put32(b, xs);
    put32(b, ys);
    put32(b, zs);
    putf(b, xp);
    putf(b, yp);
    putf(b, zp_file);
    put32(b, uint32_t(v.size()));
    for (const FileVoxel& r : v) {
        b.push_back(uint8_t(r.rgb));
        b.push_back(uint8_t(r.rgb >> 8));
        b.push_back(uint8_t(r.rgb >> 16));
        b.push_back(0x80);
        put16(b, uint16_t(r.z));
        b.push_back(r.faces);
        b.push_back(r.normal);
    }
    for (uint32_t x = 0; x < xs; x++)
        put32(b, uint32_t(std::count_if(v.begin(), v.end(), [&](const FileVoxel& r) { return uint32_t(r.x) == x; })));
    for (uint32_t x = 0; x < xs; x++)
        for (uint32_t y = 0; y < ys; y++)
            put16(b, uint16_t(std::count_if(v.begin(), v.end(), [&](const FileVoxel& r) {
                      return uint32_t(r.x) == x && uint32_t(r.y) == y;
                  })));
    return b;
}

// A box of side^3 cells with a voxel in every other cell, like a 3-D checkerboard: no two voxels touch,
// so every voxel shows all six faces and none can be merged; at most voxels of them.
inline std::vector<uint8_t> kv6_checkerboard(uint32_t side, size_t voxels) {
    std::vector<FileVoxel> v;
    for (uint32_t x = 0; x < side; x++)
        for (uint32_t y = 0; y < side; y++)
            for (uint32_t z = 0; z < side && v.size() < voxels; z++)
                if ((x + y + z) % 2 == 0)
                    v.push_back({int(x), int(y), int(z), 0x102030u + x * 0x10101u, 0x3F, uint8_t((x + z) % 255)});
    return kv6_file(side, side, side, side / 2.0f, side / 2.0f, side / 2.0f, v);
}

// A flat model of side x side x 1 with a voxel in every column, every face said to show: the file
// a hostile source would send to pass a file-size cap with the most voxels. Written directly in
// column order (kv6_file's sorting would take hours at a million voxels).
inline std::vector<uint8_t> kv6_plane(uint32_t side) {
    std::vector<uint8_t> b;
    for (uint32_t v : {0x6C78764Bu, side, side, 1u})
        put32(b, v);
    for (float p : {side / 2.0f, side / 2.0f, 1.0f})
        putf(b, p);
    put32(b, side * side);
    for (uint32_t i = 0; i < side * side; i++) {
        put32(b, 0x80406080u);
        put16(b, 0);
        b.push_back(0x3F);
        b.push_back(uint8_t(i));
    }
    for (uint32_t x = 0; x < side; x++)
        put32(b, side);
    for (uint32_t i = 0; i < side * side; i++)
        put16(b, 1);
    return b;
}
