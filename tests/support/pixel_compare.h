#pragma once
// Two read-backs (RGBA) of the same view drawn two ways, compared pixel by pixel against a black
// background: how many pixels either draws, how many one draws and the other leaves black, and how
// many differ by more than a tolerance in any channel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct PixelComparison {
    size_t drawn = 0;    // pixels b draws
    size_t coverage = 0; // drawn by one, black in the other
    size_t off = 0;      // drawn by both, more than the tolerance apart
    int worst = 0;       // the largest channel difference of the pixels both draw
};

inline PixelComparison pixel_compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    PixelComparison c;
    for (size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4) {
        const bool in_a = a[p] || a[p + 1] || a[p + 2], in_b = b[p] || b[p + 1] || b[p + 2];
        c.drawn += in_b;
        if (in_a != in_b) {
            c.coverage++;
            continue;
        }
        int d = 0;
        for (int k = 0; k < 3; k++)
            d = std::max(d, std::abs(a[p + k] - b[p + k]));
        c.worst = std::max(c.worst, d);
        c.off += d > tolerance;
    }
    return c;
}
