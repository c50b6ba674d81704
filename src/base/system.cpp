#include "base/system.h"

#include <malloc.h>
#include <unistd.h>

int system_processor_count(void) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

namespace {

// glibc starts at this size and raises it to the largest block freed so far (up to 32 MiB), after
// which every meshing burst or map load leaves its blocks in the heap, fragmented and resident. A
// fixed threshold keeps the start value for good.
constexpr int ALLOCATOR_OWN_PAGES_FROM = 128 * 1024;

} // namespace

void system_allocator_init(void) { mallopt(M_MMAP_THRESHOLD, ALLOCATOR_OWN_PAGES_FROM); }

void system_release_free_memory(void) { malloc_trim(0); }
