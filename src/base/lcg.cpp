/*
 * Advances a 32-bit state by multiply-and-add modulo 2^32, returning bits 16 to 30.
 */
#include "base/lcg.h"

namespace {
uint32_t lcg_seed = 1;
}

int lcg_rand(void) {
    lcg_seed = lcg_seed * 214013u + 2531011u;
    return static_cast<int>((lcg_seed >> 16) & 0x7FFF);
}

void lcg_set_seed(uint32_t seed) { lcg_seed = seed; }
