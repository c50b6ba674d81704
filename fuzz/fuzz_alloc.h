#pragma once
// The allocations made while a decoder runs, for the targets whose decoder is a system library
// (LodePNG, FreeType, libsndfile): those are not instrumented, so what they and the client around
// them allocate is checked against the bounds the client sets (image sides and bytes, atlas sides,
// sample counts) instead. The sanitizer's allocator reports every allocation, the libraries' too.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

struct FuzzAllocations {
    size_t largest; // the largest single allocation
    size_t total;   // all of them together
};

namespace fuzz_alloc_detail {
inline FuzzAllocations seen = {};
inline bool counting = false;
inline void on_malloc(const volatile void*, size_t size) {
    if (!counting)
        return;
    seen.largest = std::max(seen.largest, size);
    seen.total += size;
}
inline void on_free(const volatile void*) {}
} // namespace fuzz_alloc_detail

// Starts counting (the first call installs the hooks).
inline void fuzz_alloc_start() {
    static const int installed =
        __sanitizer_install_malloc_and_free_hooks(fuzz_alloc_detail::on_malloc, fuzz_alloc_detail::on_free);
    (void)installed;
    fuzz_alloc_detail::seen = {};
    fuzz_alloc_detail::counting = true;
}

inline FuzzAllocations fuzz_alloc_stop() {
    fuzz_alloc_detail::counting = false;
    return fuzz_alloc_detail::seen;
}

// Aborts, saying what was allocated, when the largest allocation passed the bound or all of them
// together passed total_bound.
inline void fuzz_alloc_check(const FuzzAllocations& a, size_t bound, size_t total_bound, const char* what) {
    if (a.largest <= bound && a.total <= total_bound)
        return;
    fprintf(stderr, "%s: allocated %zu bytes at once and %zu in all, beyond the bounds %zu and %zu\n", what,
            a.largest, a.total, bound, total_bound);
    abort();
}
