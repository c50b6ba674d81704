#pragma once
// The client's version: in the window title, the start line of the log and the version check.
#define TARNWICK_VERSION "v0.1.4"
