#pragma once
// The client's version: in the window title, the start line of the log, the version check and
// --version; the build (CMakeLists.txt) reads the number from here for the package.
#define TARNWICK_VERSION_NUMBER "0.1.4"
#define TARNWICK_VERSION "v" TARNWICK_VERSION_NUMBER
