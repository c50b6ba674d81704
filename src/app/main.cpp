#include "app/main.h"

#include "app/app_network.h"
#include "app/app_sound.h"
#include "game/camera.h"
#include "game/events.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/tracer.h"
#include "world/chunk.h"
#include "render/chunk_render.h"
#include "render/effects_render.h"
#include "base/config.h"
#include "base/file.h"
#include "render/font.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "ui/hud.h"
#include "base/log.h"
#include "world/map.h"
#include "world/map_physics.h"
#include "base/matrix.h"
#include "net/network.h"
#include "net/ping.h"
#include "net/serverlist.h"
#include "game/player.h"
#include "render/texture.h"
#include "platform/window.h"

#include <GL/glew.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

int frames_per_second = 0;

namespace {

constexpr const char* USAGE_BROWSER = "Usage: client                     [server browser]";
constexpr const char* USAGE_ADDRESS = "       client -vxa://<ip>:<port>  [custom address]";

void sleep_seconds(double seconds) {
    if (!(seconds > 0.0))
        return;
    struct timespec duration;
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = static_cast<long>((seconds - static_cast<double>(duration.tv_sec)) * 1e9);
    if (duration.tv_nsec > 999999999L)
        duration.tv_nsec = 999999999L;
    nanosleep(&duration, nullptr);
}

constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_BEYOND_RENDER_DISTANCE = 64.0f;
constexpr float TOOL_SWITCH_SECONDS = 0.3f;
constexpr float RAISE_END_SECONDS = 0.5f;

void fixed_step(float dt) {
    players_update(dt, 1);
    grenades_update(dt);
}

void variable_step(float dt) {
    players_update(dt, 0);
    camera_update(dt);
    tracers_update(dt);
    particles_update(dt);
    falling_blocks_update(dt);
}

void frame_step(void) {
    render_frame();
    app_sound_frame();
    network_update();
    // Block edits of this frame's packets become chunk builds.
    chunk_update_all();
    window_present();
}

// The local player's timers that depend on this frame's clock. False during the tool-switch window,
// when the first-person model is not drawn.
bool local_player_timers(void) {
    Player* local = &players[local_player_id];
    float now = static_cast<float>(window_time());
    if (local->item_raising && now - local->item_raise_time >= RAISE_END_SECONDS)
        local->item_raising = 0;
    if (now - local->item_lowered_time < TOOL_SWITCH_SECONDS) {
        local->tool_use_time = now;
        if (local->buttons & PLAYER_BUTTON_PRIMARY)
            local->primary_time = now;
        local->buttons &= static_cast<uint8_t>(~PLAYER_BUTTON_SECONDARY);
        return false;
    }
    return true;
}

void setup_camera(void) {
    matrix_use(projection_matrix);
    matrix_set_identity();
    float aspect = settings.yres > 0 ? static_cast<float>(settings.xres) / static_cast<float>(settings.yres) : 1.0f;
    matrix_perspective_fov(camera_fov(), aspect, NEAR_PLANE, settings.render_distance + FAR_BEYOND_RENDER_DISTANCE);
    matrix_send_projection();
    matrix_use(view_matrix);
    matrix_set_identity();
    camera_apply();
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_send_modelview();
    // Given after the view is loaded, so the light is fixed in the world.
    const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
    frustum_update();
}

void world_pass(void) {
    glShadeModel(settings.ambient_occlusion ? GL_SMOOTH : GL_FLAT);
    matrix_send_modelview();
    chunks_draw();
    if (settings.smooth_fog) {
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, 0.015f);
        glFogfv(GL_FOG_COLOR, fog_color);
        glEnable(GL_FOG);
    }
    glShadeModel(GL_FLAT);
    kv6_calclight(-1, -1, -1); // the default light for the models of the effects
    matrix_send_modelview();
    particles_render();
    tracers_render();
    grenades_render();
    map_damaged_voxels_render();
    matrix_send_modelview();
}

void draw_world(void) {
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, 1.0);
    // Results that finished while a menu was shown wait in the queue until the world is drawn again.
    chunks_apply_results();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setup_camera();
    if (network_map_transfer)
        return;
    spherical_fog_begin();
    world_pass();
    // The first-person model (drawn when this allows it) comes with player rendering.
    local_player_timers();
    matrix_send_projection();
    matrix_send_modelview();
    falling_blocks_render();
    matrix_send_modelview();
    // A camera inside a block shows only the clear colour.
    if (camera_inside_block())
        glClear(GL_COLOR_BUFFER_BIT);
    spherical_fog_end();
    if (settings.smooth_fog)
        glDisable(GL_FOG);
}

void open_day_log(void) {
    time_t now = time(nullptr);
    struct tm local;
    char name[32];
    if (localtime_r(&now, &local) && strftime(name, sizeof name, "logs/%m-%d-%Y.log", &local) > 0) {
        FILE* file = fopen(name, "a");
        // Line by line, so the log still tells what happened when the process is killed or crashes.
        if (file)
            setvbuf(file, nullptr, _IOLBF, 0);
        else
            log_error("Could not open the log file '%s': %s; logging to the console only", name, strerror(errno));
        log_file_set(file);
    }
    srand(static_cast<unsigned>(now));
}

void log_gl_string(const char* label, GLenum name) {
    const GLubyte* text = glGetString(name);
    log_info("%s: %s", label, text ? reinterpret_cast<const char*>(text) : "(unknown)");
}

// Developer switch: shows a map file without a server, from a free camera above its centre.
bool load_development_map(const char* path) {
    size_t size = 0;
    uint8_t* bytes = static_cast<uint8_t*>(file_load_capped(path, NETWORK_MAP_MAX_BYTES, &size));
    if (!bytes)
        return false;
    int complete = map_load_vxl(bytes, size);
    free(bytes);
    if (!complete)
        log_warn("Map '%s' is incomplete; showing what it holds", path);
    chunk_rebuild_all();
    camera_mode = CAMERA_SPECTATOR;
    camera_follow = 0;
    camera_x = map_size_x * 0.5f;
    camera_y = static_cast<float>(map_size_y) + 8.0f;
    camera_z = map_size_z * 0.5f;
    camera_yaw = 0.0f;
    camera_polar = 2.2f; // a little below the horizon
    hud_change(&hud_ingame);
    log_info("Showing map %s", path);
    return true;
}

} // namespace

int main_swap_interval(int vsync) { return vsync > 1 ? 0 : vsync; }

void main_loop_init(MainLoop* loop) {
    *loop = MainLoop{};
    loop->clock = window_time;
    loop->sleep = sleep_seconds;
    loop->fixed_step = fixed_step;
    loop->variable_step = variable_step;
    loop->frame = frame_step;
}

double main_loop_iterate(MainLoop* loop) {
    double (*clock)(void) = loop->clock ? loop->clock : window_time;
    double now = clock();
    double dt = now - loop->last_frame_start;
    loop->last_frame_start = clock();
    loop->fixed_accumulator += dt;
    loop->variable_accumulator += dt;

    while (loop->fixed_accumulator >= MAIN_FIXED_STEP) {
        loop->fixed_accumulator -= MAIN_FIXED_STEP;
        if (loop->fixed_step)
            loop->fixed_step(static_cast<float>(MAIN_FIXED_STEP));
    }

    // A NaN dt gives the full step; a zero-length frame must not spin on a zero step.
    double step = dt < MAIN_FIXED_STEP ? dt : MAIN_FIXED_STEP;
    if (step > 0.0) {
        while (loop->variable_accumulator >= step) {
            loop->variable_accumulator -= step;
            if (loop->variable_step)
                loop->variable_step(static_cast<float>(step));
        }
    }

    if (loop->frame)
        loop->frame();

    if (settings.vsync > 1) {
        double budget = 1.0 / settings.vsync;
        if (budget > clock() - loop->last_frame_start) {
            double remaining = budget - (clock() - loop->last_frame_start);
            if (loop->sleep)
                loop->sleep(remaining);
            else
                sleep_seconds(remaining);
        }
    }

    // 1/dt of a zero-length frame is not a number of frames; keep the last figure.
    if (dt > 0.0) {
        double fps = 1.0 / dt;
        frames_per_second = fps < static_cast<double>(INT_MAX) ? static_cast<int>(fps) : INT_MAX;
    }
    return dt;
}

void startup_init(void) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_FOG);

    map_init();
    gl_probe_version();
    font_init();
    players_reset();
    particle_init();
    map_physics_hooks.crumbled = particle_create_debris;
    network_hooks_set(app_network_hooks());
    network_init();
    events_init();
    ping_init();
    kv6_init();
    config_hooks.before_save = kv6_rebuild_all;
    texture_init();
    app_sound_start();
    tracer_init();
    hud_init();
    chunks_start();
    chunk_render_init();
}

void shutdown_cleanup(void) {
    ping_deinit();
    if (settings.show_news)
        serverlist_show_news();
    if (network_connected)
        network_disconnect();
    window_terminate();
}

void on_framebuffer_resize(int width, int height) {
    font_reset();
    glViewport(0, 0, width, height);
    // A minimised window reports an empty framebuffer; that size must not become the saved window size.
    if (width > 0 && height > 0) {
        settings.xres = width;
        settings.yres = height;
    }
    window_set_swap_interval(main_swap_interval(settings.vsync));
}

void render_frame(void) {
    if (network_map_transfer)
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
    Hud* screen = hud_active;
    if (screen && screen->render_world)
        draw_world();
    if (screen && screen->render_3D)
        screen->render_3D();

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_orthographic(0.0f, static_cast<float>(settings.xres), 0.0f, static_cast<float>(settings.yres), -1.0f, 1.0f);
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_send_projection();
    matrix_send_modelview();
    hud_render_2D(settings.xres, settings.yres);
    if (settings.multisamples > 0)
        glEnable(GL_MULTISAMPLE);
}

int main_run(int argc, char** argv) {
    config_defaults(&settings);
    for (const char* dir : {"logs", "cache", "screenshots"})
        directory_ensure(dir);
    log_threshold_set(LOG_INFO);
    open_day_log();
    log_info("Game started!");
    // What a killed run was still writing: never complete, and possibly large.
    file_remove_temporaries(".", "config.ini", false);
    file_remove_temporaries("cache", nullptr, true);
    config_reload();

    window_create();
    if (!gl_load_entry_points())
        log_error("Could not load extended OpenGL functions!");
    log_gl_string("Vendor", GL_VENDOR);
    log_gl_string("Renderer", GL_RENDERER);
    log_gl_string("Version", GL_VERSION);
    if (settings.multisamples > 0) {
        glEnable(GL_MULTISAMPLE);
        log_info("MSAAx%i on", settings.multisamples);
    }
    // Bounded: a context that keeps reporting errors must not hang start-up.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }

    startup_init();
    atexit(shutdown_cleanup);
    window_set_swap_interval(main_swap_interval(settings.vsync));

    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        log_info("%s", USAGE_BROWSER);
        log_info("%s", USAGE_ADDRESS);
        exit(0);
    } else if (argc > 1 && strcmp(argv[1], "--map") == 0) {
        if (argc < 3 || !load_development_map(argv[2])) {
            log_error("--map needs a readable VXL map file");
            exit(1);
        }
    } else if (argc > 1) {
        // The leading dash of "-vxa://<ip>:<port>" is not part of the address.
        const char* address = argv[1][0] ? argv[1] + 1 : argv[1];
        char host[256];
        int port;
        if (!network_identifier_split(address, host, sizeof host, &port)) {
            log_error("Not a server address: %s", argv[1]);
            log_info("%s", USAGE_BROWSER);
            log_info("%s", USAGE_ADDRESS);
            exit(1);
        }
        if (!network_connect_string(address)) {
            log_error("Error: Connection failed (use --help for instructions)");
            exit(1);
        }
        log_info("Connection to %s successful", address);
        hud_change(&hud_ingame);
    }

    MainLoop loop;
    main_loop_init(&loop);
    while (!window_should_close())
        main_loop_iterate(&loop);
    return 0;
}
