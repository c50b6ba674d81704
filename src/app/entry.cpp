/*
 * Hands the process arguments to main_run and returns its status unchanged.
 */
#include "app/main.h"

int main(int argc, char** argv) { return main_run(argc, argv); }
