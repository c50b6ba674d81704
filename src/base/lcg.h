#pragma once
// The program's own 15-bit random generator: the same sequence in every run.
#include <cstdint>

int lcg_rand(void);
