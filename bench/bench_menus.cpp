// One frame of the server browser at 800 x 600 with 1000 servers in the list: the kit's frame built
// (the filter applied to every row), its command list drawn with OpenGL and finished; and the same
// frame without servers. Needs an X display
// (run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/config.h"
#include "base/log.h"
#include "net/ping.h"
#include "net/serverlist.h"
#include "render/font.h"
#include "render/gl_helpers.h"
#include "render/texture.h"
#include "support/settings_edit.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int SERVERS = 1000;

GLFWwindow* window = nullptr;

// A list as the service sends it: every third server on a map the filter names.
std::string server_list(int servers) {
    std::string json = "[";
    for (int i = 0; i < servers; i++) {
        if (i)
            json += ",";
        json += "{\"name\":\"Server number " + std::to_string(i) + "\",\"identifier\":\"vxa://10.0." +
                std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":32887\",\"map\":\"" +
                (i % 3 == 0 ? "island" : "hallway") + "\",\"game_mode\":\"" + (i % 2 ? "ctf" : "tc") +
                "\",\"players_current\":" + std::to_string(i % 33) + ",\"players_max\":32,\"country\":\"NL\"}";
    }
    return json + "]";
}

int listed_servers = -1;

bool ensure_list(benchmark::State& state, int servers) {
    if (listed_servers == servers)
        return true;
    const std::string list = server_list(servers);
    if (!serverlist_take(list.data(), list.size())) {
        state.SkipWithError("the list was not taken");
        return false;
    }
    std::lock_guard<std::mutex> guard(serverlist_lock);
    ping_stop();
    listed_servers = servers;
    return true;
}

bool ensure_browser(benchmark::State& state) {
    if (window)
        return true;
    log_threshold_set(LOG_WARN);
    std::filesystem::current_path(TW_GAME_DIR); // fonts and images
    config_settings_reset();
    test_settings_set(&Settings::xres, WIDTH);
    test_settings_set(&Settings::yres, HEIGHT);
    if (!glfwInit()) {
        state.SkipWithError("no window system (DISPLAY)");
        return false;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(WIDTH, HEIGHT, "bench", nullptr, nullptr);
    if (!window) {
        state.SkipWithError("no window");
        return false;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    gl_load_entry_points();
    gl_probe_version();
    font_init();
    texture_init();
    // No service is asked for anything, no server is pinged.
    serverlist_set_list_host("");
    serverlist_set_services_host("");
    ping_set_lan("", 0);
    hud_init();
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    return true;
}

// "build_ms" is the program's own work (the rows, the filter, the kit); "draw_ms" is mostly the
// rasteriser's, which under software OpenGL is the same for any number of rows: compare the frame
// without servers.
void BM_BrowserFrame(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    if (!ensure_browser(state) || !ensure_list(state, servers))
        return;
    const bool filtered = state.range(1) != 0;
    hud_serverlist_set_filter(filtered ? "isl" : "");
    double build = 0.0, draw = 0.0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        // What hud_render_2D does, in its two halves: the kit's frame, then its command list drawn.
        auto t0 = std::chrono::steady_clock::now();
        mu_Context* ctx = hud_serverlist.ctx;
        hud_apply_style(ctx, HEIGHT);
        mu_begin(ctx);
        hud_serverlist.render_2D(ctx, WIDTH / 800.0f, HEIGHT / 600.0f);
        mu_end(ctx);
        auto t1 = std::chrono::steady_clock::now();
        hud_draw_commands(ctx, &hud_serverlist, WIDTH, HEIGHT);
        glFinish();
        auto t2 = std::chrono::steady_clock::now();
        build += std::chrono::duration<double>(t1 - t0).count();
        draw += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = build * 1000.0 / n;
    state.counters["draw_ms"] = draw * 1000.0 / n;
    int listed = 0;
    {
        std::lock_guard<std::mutex> guard(serverlist_lock);
        for (const ServerEntry& e : serverlist)
            listed += hud_serverlist_matches(e, hud_serverlist_filter());
    }
    state.counters["rows"] = listed;
    state.SetLabel(std::to_string(servers) + " servers, " + (filtered ? "filter \"isl\"" : "no filter"));
}

} // namespace

BENCHMARK(BM_BrowserFrame)
    ->Args({SERVERS, 1})
    ->Args({SERVERS, 0})
    ->Args({0, 0})
    ->ArgNames({"servers", "filtered"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseManualTime();
