#include "base/system.h"

#include <malloc.h>
#include <unistd.h>

int system_processor_count(void) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

void system_release_free_memory(void) { malloc_trim(0); }
