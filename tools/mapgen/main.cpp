// tarnwick-mapgen: writes a generated world as a VXL file.
//   tarnwick-mapgen [--seed N] [--farmland] OUTPUT.vxl
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "mapgen.h"

// Options may stand before or after the output name, and a repeated seed replaces the earlier one.
// Returns 2 for wrong arguments, 1 when encoding or writing fails, and 0 on success or after the
// help text.
int main(int argc, char** argv) {
    uint32_t seed = 1;
    int style = MAPGEN_HILLS;
    const char* output = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            char* end = nullptr;
            unsigned long v = strtoul(argv[++i], &end, 10);
            // strtoul stops at the first character it cannot use, so "12x" leaves end at the x and
            // is refused.
            if (!end || *end) {
                fprintf(stderr, "tarnwick-mapgen: the seed must be a number\n");
                return 2;
            }
            // Keeps the low 32 bits: with a 64-bit unsigned long, 4294967297 becomes seed 1.
            seed = (uint32_t)v;
        } else if (strcmp(argv[i], "--farmland") == 0) {
            style = MAPGEN_FARMLAND;
        } else if (strcmp(argv[i], "--help") == 0) {
            printf("usage: tarnwick-mapgen [--seed N] [--farmland] OUTPUT.vxl\n");
            return 0;
        } else if (!output) {
            output = argv[i];
        } else {
            fprintf(stderr, "tarnwick-mapgen: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (!output) {
        fprintf(stderr, "usage: tarnwick-mapgen [--seed N] [--farmland] OUTPUT.vxl\n");
        return 2;
    }
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // The whole file is built in memory first, so a failed encoding leaves an existing output
    // untouched. After success the buffer is this function's to free, on the failed write as well.
    if (!mapgen_generate_vxl(seed, &bytes, &length, style)) {
        log_error("the generated world could not be encoded");
        return 1;
    }
    if (!file_write_atomic(output, bytes, length)) {
        log_error("could not write '%s'", output);
        free(bytes);
        return 1;
    }
    log_info("wrote '%s' (%zu bytes, seed %u)", output, length, seed);
    free(bytes);
    return 0;
}
