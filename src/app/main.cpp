#include "app/main.h"

#include "app/app_demo.h"
#include "app/app_network.h"
#include "app/app_sound.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/pace.h"
#include "app/simulation.h"
#include "base/config.h"
#include "base/file.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/version.h"
#include "game/camera.h"
#include "game/controller.h"
#include "game/event_handlers.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/demo_record.h"
#include "net/network.h"
#include "net/ping.h"
#include "net/serverlist.h"
#include "platform/window.h"
#include "render/chunk_render.h"
#include "render/font.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "world/chunk.h"
#include "world/map.h"
#include "world/map_physics.h"

#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

namespace {

constexpr int ERROR_DRAIN_LIMIT = 64;
// The most waits for one frame's budget: each event that comes cuts a wait short, and the rest of the
// budget is waited for again.
constexpr int FRAME_WAITS_MAX = 1000;
// Less than this is left of a budget once a wait ran its course: the clock's rounding, no time to wait.
constexpr double FRAME_WAIT_MIN = 0.0005;

time_t started_at = 0;

// The loop that runs, whose clock stamps the packets of a demo being recorded.
const MainLoop* running_loop = nullptr;

DemoClock simulation_clock(void) {
    if (!running_loop)
        return DemoClock{0, 0.0};
    return DemoClock{running_loop->fixed_steps, running_loop->fixed_accumulator};
}

// One fixed 1/60 s step ending at the game time now; a demo delivers the packets that arrived
// before it first.
void simulate_fixed_step(float dt, double now) {
    app_demo_before_step();
    simulation_fixed_step(dt, static_cast<float>(now));
    app_demo_after_step();
}

// One variable sub-step of at most 1/60 s, in this order: remote players' view smoothing, the local
// player's view, the camera, tracers, particles, falling debris. While a demo plays the camera keeps
// the real clock instead.
void simulate_variable_step(float dt) {
    players_update(dt, 0);
    controller_update(dt);
    if (!app_demo_playing())
        camera_update(dt);
    tracers_update(dt);
    particles_update(dt);
    falling_blocks_update(dt);
}

// The free camera of a demo's viewer flies at his pace, whatever the demo's speed.
void real_time_step(float dt) {
    if (app_demo_playing())
        camera_update(dt);
}

// Once per frame after the simulation: the world's own clock, drawing, sound, the network (or the
// demo) and the chunk rebuilds their events asked for, and the window.
void run_frame(void) {
    map_damage_expire(static_cast<float>(window_time()));
    render_frame();
    app_sound_frame();
    network_update();
    app_demo_frame();
    chunk_update_all();
    window_present();
}

// The folders of this run: the data beside the executable, the user's files where --home,
// TARNWICK_HOME or the XDG variables say.
bool use_folders(const char* home) {
    PathsRoots roots;
    std::string error;
    if (!paths_resolve_process(home, &roots, &error)) {
        fprintf(stderr, "%s: %s\n", PATHS_PROGRAM, error.c_str());
        return false;
    }
    paths_set(roots);
    return true;
}

void create_folders(void) {
    for (PathsFolder folder : {PATHS_CONFIG, PATHS_CACHE, PATHS_DATA})
        paths_make(paths_folder(folder));
    for (const char* dir : {MAIN_LOG_FOLDER, WINDOW_SCREENSHOT_FOLDER})
        directory_ensure(paths_file(PATHS_DATA, dir).c_str());
}

// What a killed run was still writing: never complete, and possibly large.
void remove_unfinished_files(void) {
    file_remove_temporaries(paths_folder(PATHS_CONFIG), CONFIG_FILE_NAME, false);
    file_remove_temporaries(paths_folder(PATHS_CACHE), nullptr, true);
}

// "logs/<year>-<month>-<day>.log" in the data folder, appended to by every run of the day.
void open_day_log(void) {
    time_t now = time(nullptr);
    struct tm local;
    char name[32];
    if (localtime_r(&now, &local) && strftime(name, sizeof name, "%Y-%m-%d.log", &local) > 0) {
        const std::string path = paths_file(PATHS_DATA, MAIN_LOG_FOLDER) + "/" + name;
        // Never through a link: the log is appended to a regular file in a folder that is no link.
        FILE* file = file_open_append(path.c_str());
        // Line by line, so the log still tells what happened when the process is killed or crashes.
        if (file)
            setvbuf(file, nullptr, _IOLBF, 0);
        else
            log_error("Could not open the log file '%s': %s; logging to the console only", path.c_str(),
                      strerror(errno));
        log_file_set(file);
    }
    srand(static_cast<unsigned>(now));
}

// The day's log grows up to the budget of the settings just read.
void apply_log_budget(void) {
    const uint64_t megabytes = static_cast<uint64_t>(std::max(0, settings.log_budget));
    log_file_limit_set(megabytes << 20);
}

void log_start(void) {
    started_at = time(nullptr);
    log_info("Game started!");
    char cwd[PATH_MAX];
    log_info("Tarnwick %s, working directory %s", TARNWICK_VERSION, getcwd(cwd, sizeof cwd) ? cwd : "(unknown)");
    log_info("Data in %s; settings in %s, maps in %s, logs, screenshots and demos in %s", paths_folder(PATHS_ASSETS),
             paths_folder(PATHS_CONFIG), paths_folder(PATHS_CACHE), paths_folder(PATHS_DATA));
}

void log_exit(void) {
    log_info("Exiting after %.0f seconds", difftime(time(nullptr), started_at));
    log_flush();
}

void log_gl_string(const char* label, GLenum name) {
    const GLubyte* text = glGetString(name);
    log_info("%s: %s", label, text ? reinterpret_cast<const char*>(text) : "(unknown)");
}

// The window and its context, the entry points beyond OpenGL 1.1, the driver lines and multisampling.
void open_window(void) {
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
    for (int i = 0; i < ERROR_DRAIN_LIMIT && glGetError() != GL_NO_ERROR; i++) {
    }
}

void set_fixed_gl_state(void) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_FOG);
}

bool selection_menu_open(void) { return hud_selection != HUD_SELECTION_NONE; }

// A saved point_models shows at once: the models are built again in the style now in force, in the
// save rather than in the frames after it.
void rebuild_models(void) {
    kv6_rebuild_all();
    kv6_build_all();
}

// What the lower layers report upwards, each to the module that acts on it.
void wire_hooks(void) {
    weapon_set_hooks({selection_menu_open});
    input_init();
    network_hooks_set(app_network_hooks());
    map_set_hooks({chunk_block_update});
    demo_record_set_clock(simulation_clock);
    hud_serverlist_set_hooks({app_demo_start});
    config_set_hooks({rebuild_models});
    // The debris sounds are app_sound's.
    MapPhysicsHooks physics = map_physics_hooks;
    physics.crumbled = particle_create_debris;
    map_physics_set_hooks(physics);
}

// Developer switch: shows a map file without a server, from a free camera above its centre.
bool load_development_map(const char* path) {
    size_t size = 0;
    uint8_t* bytes = path ? static_cast<uint8_t*>(file_load_capped(path, MAP_VXL_MAX_BYTES, &size)) : nullptr;
    if (!bytes)
        return false;
    int complete = map_load_vxl(bytes, size);
    free(bytes);
    if (!complete)
        log_warn("Map '%s' is incomplete; showing what it holds", path);
    chunk_rebuild_all();
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(0);
    camera_set_position(map_size_x * 0.5f, static_cast<float>(map_size_y) + 8.0f, map_size_z * 0.5f);
    camera_set_angles(0.0f, 2.2f); // a little below the horizon
    hud_change(&hud_ingame);
    log_info("Showing map %s", path);
    return true;
}

// The command line's screen: the server browser stays, a map, a demo or a server replaces it. A map
// or demo that cannot be shown ends the program.
void run_command(const MainCommand& command) {
    demo_record_force(command.record);
    if (command.kind == MAIN_DEMO) {
        if (!command.argument || !app_demo_start(command.argument)) {
            log_error("--demo needs a demo file this client can play");
            exit(1);
        }
    } else if (command.kind == MAIN_MAP) {
        if (!load_development_map(command.argument)) {
            log_error("--map needs a readable VXL map file");
            exit(1);
        }
    } else if (command.kind == MAIN_CONNECT) {
        // The connection is made while the loop draws the connecting screen; a failure returns to the
        // browser with the reason.
        hud_join(command.argument);
    }
}

// As many fixed steps as the time allows, with no cap on the catch-up.
// Each step ends at the time the frame starts less what is left to simulate (on the real clock: a
// demo played faster or slower runs its steps closer together or further apart), so a frame's
// catch-up steps lie a 60th of a second apart however few frames there are.
void run_fixed_steps(MainLoop* loop, double time_scale) {
    while (loop->fixed_accumulator >= SIMULATION_FIXED_STEP) {
        loop->fixed_accumulator -= SIMULATION_FIXED_STEP;
        loop->fixed_steps++;
        const double ends_at =
            time_scale > 0.0 ? loop->last_frame_start - loop->fixed_accumulator / time_scale : loop->last_frame_start;
        if (loop->fixed_step)
            loop->fixed_step(static_cast<float>(SIMULATION_FIXED_STEP), ends_at);
    }
}

// Sub-steps of at most 1/60 s covering the time. A NaN dt gives the full step; a zero-length frame
// must not spin on a zero step.
void run_sub_steps(double* accumulator, double dt, void (*call)(float)) {
    double step = dt < SIMULATION_FIXED_STEP ? dt : SIMULATION_FIXED_STEP;
    if (!(step > 0.0))
        return;
    while (*accumulator >= step) {
        *accumulator -= step;
        if (call)
            call(static_cast<float>(step));
    }
}

// The rest of the frame's budget is waited away. Events that come meanwhile are delivered, and may
// shorten the budget (input wakes resting menus), so it is asked again after each wait.
void cap_frame_rate(MainLoop* loop, double (*clock)(void)) {
    for (int i = 0; i < FRAME_WAITS_MAX; i++) {
        const double budget = loop->budget ? loop->budget() : pace_game_budget();
        const double remaining = budget - (clock() - loop->last_frame_start);
        if (!(remaining > FRAME_WAIT_MIN))
            return;
        (loop->sleep ? loop->sleep : window_wait_events)(remaining);
    }
}

// 1/dt of a zero-length frame is not a number of frames; the last figure stays.
void count_frame(double dt) {
    if (dt > 0.0) {
        double fps = 1.0 / dt;
        window_set_frames_per_second(fps < static_cast<double>(INT_MAX) ? static_cast<int>(fps) : INT_MAX);
    }
}

} // namespace

void main_loop_init(MainLoop* loop) {
    *loop = MainLoop{};
    loop->clock = window_time;
    loop->sleep = window_wait_events;
    loop->budget = pace_frame_budget;
    loop->time_scale = app_demo_time_scale;
    loop->fixed_step = simulate_fixed_step;
    loop->variable_step = simulate_variable_step;
    loop->real_step = real_time_step;
    loop->frame = run_frame;
}

double main_loop_iterate(MainLoop* loop) {
    double (*clock)(void) = loop->clock ? loop->clock : window_time;
    double now = clock();
    double dt = now - loop->last_frame_start;
    loop->last_frame_start = clock();
    const double scale = loop->time_scale ? loop->time_scale() : 1.0;
    const double simulated = dt * scale;
    loop->fixed_accumulator += simulated;
    loop->variable_accumulator += simulated;
    run_fixed_steps(loop, scale);
    run_sub_steps(&loop->variable_accumulator, simulated, loop->variable_step);
    if (loop->real_step) {
        loop->real_accumulator += dt;
        run_sub_steps(&loop->real_accumulator, dt, loop->real_step);
    }
    if (loop->frame)
        loop->frame();
    cap_frame_rate(loop, clock);
    count_frame(dt);
    return dt;
}

void startup_init(void) {
    set_fixed_gl_state();
    map_init();
    map_physics_init();
    gl_probe_version();
    font_init();
    players_reset();
    particle_init();
    network_init();
    event_handlers_init();
    session_init();
    tool_init();
    ping_init();
    kv6_init();
    texture_init();
    kv6_build_all();
    app_sound_start();
    tracer_init();
    hud_init();
    chunks_start();
    chunk_render_init();
    wire_hooks();
}

void shutdown_cleanup(void) {
    ping_deinit();
    if (settings.show_news)
        serverlist_show_news();
    network_disconnect(); // the session, or a connection still being made
    window_terminate();
    log_exit();
}

int main_run(int argc, char** argv) {
    system_allocator_init();
    const MainCommand command = main_parse_command_line(argc, argv);
    // Answered at once: no window, no folder, no log file, no page.
    if (command.kind == MAIN_HELP || command.kind == MAIN_VERSION) {
        (command.kind == MAIN_HELP ? main_print_usage : main_print_version)(stdout);
        return 0;
    }
    if (command.kind == MAIN_ERROR) {
        main_print_error(command, stderr);
        return MAIN_USAGE_STATUS;
    }
    if (!use_folders(command.home))
        return 1;
    config_settings_reset();
    create_folders();
    log_threshold_set(LOG_INFO);
    open_day_log();
    log_start();
    remove_unfinished_files();
    config_reload();
    apply_log_budget();
    // A first start writes the settings out, so that the player finds every one of them in the file.
    if (!file_accessible(paths_file(PATHS_CONFIG, CONFIG_FILE_NAME).c_str()))
        config_save();
    main_apply_services(command.services);

    open_window();
    startup_init();
    // Only once a window was shown: the exit hook may open the news page.
    atexit(shutdown_cleanup);
    window_apply_swap_interval();
    run_command(command);

    MainLoop loop;
    main_loop_init(&loop);
    running_loop = &loop;
    while (!window_should_close())
        main_loop_iterate(&loop);
    return 0;
}
