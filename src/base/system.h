#pragma once
// Questions to the operating system about the machine the program runs on, and what it is handed back.

// Logical processors online (at least 1).
int system_processor_count(void);
// Sets the allocator up for the program's pattern of large, short-lived buffers (decoded maps, meshes
// on their way to the driver, images): each such buffer gets pages of its own, which go back to the
// system the moment it is freed, instead of heap space that stays with the process. Call first.
void system_allocator_init(void);
// Hands the memory the allocator holds free (in every thread's arena) back to the system, after a
// burst of large allocations has been freed: a map loaded and meshed, a game left.
void system_release_free_memory(void);
