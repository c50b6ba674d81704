#pragma once
// The drawing benchmarks' window: invisible, of the given size, with a depth buffer, its context
// current without vsync, the GL entry points loaded and the driver probed; the settings are the
// defaults at that size.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include "base/config.h"
#include "render/gl_helpers.h"
#include "support/settings_edit.h"

// nullptr, and the benchmark skipped with the reason, without a window system or a window.
inline GLFWwindow* bench_window_open(benchmark::State& state, int width, int height, const char* title) {
    config_settings_reset();
    test_settings_set(&Settings::xres, width);
    test_settings_set(&Settings::yres, height);
    if (!glfwInit()) {
        state.SkipWithError("no window system (DISPLAY)");
        return nullptr;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!window) {
        state.SkipWithError("no window");
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    gl_load_entry_points();
    gl_probe_version();
    return window;
}
