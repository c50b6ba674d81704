#pragma once
// Questions to the operating system about the machine the program runs on.

// Logical processors online (at least 1).
int system_processor_count(void);
