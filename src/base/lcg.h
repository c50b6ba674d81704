#pragma once
// The program's own 15-bit random generator: the same sequence in every run.
#include <cstdint>

int lcg_rand(void);
// Starts the sequence again from a seed (1 at start-up): the draws after it are fixed by it alone.
void lcg_set_seed(uint32_t seed);
