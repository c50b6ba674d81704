#pragma once
// The program's entry, start-up order and main loop.

// Runs the whole program; returns the process status.
int main_run(int argc, char** argv);
