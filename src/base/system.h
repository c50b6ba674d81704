#pragma once
// Questions to the operating system about the machine the program runs on, and what it is handed back.

// Logical processors online (at least 1).
int system_processor_count(void);
// Hands the memory the allocator holds free (in every thread's arena) back to the system, after a
// burst of large allocations has been freed: a map loaded and meshed, a game left.
void system_release_free_memory(void);
