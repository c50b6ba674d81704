#pragma once
// Every heap allocation of the process (malloc and its kin, operator new and the containers through
// them) counted while counting is on: the allocation functions live in bench_player.cpp.
void bench_allocations_count(bool on);
long bench_allocations_counted(void); // since counting was last switched on
