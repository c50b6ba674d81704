#pragma once
// The drawing benchmarks' window: invisible, of the given size, with a depth buffer, its context
// current without vsync, the GL entry points loaded and the driver probed; the settings are the
// defaults at that size.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Two frames an iteration, each finished by the driver: one without what is measured, then one
// with it; the iteration's time is the difference, what it adds to a frame (for UseManualTime).
// The two frames' averages become the counters named.
template <typename Without, typename With>
void bench_on_top(benchmark::State& state, Without without, With with, const char* without_ms, const char* with_ms) {
    auto timed = [](auto draw) {
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double without_seconds = 0.0, with_seconds = 0.0;
    for (auto _ : state) {
        const double a = timed(without), b = timed(with);
        without_seconds += a;
        with_seconds += b;
        state.SetIterationTime(std::max(0.0, b - a));
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters[without_ms] = without_seconds * 1000.0 / n;
    state.counters[with_ms] = with_seconds * 1000.0 / n;
}
