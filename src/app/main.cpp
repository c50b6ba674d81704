#include "app/main.h"

#include "app/app_demo.h"
#include "app/app_network.h"
#include "app/app_sound.h"
#include "app/frame.h"
#include "app/input.h"
#include "base/config.h"
#include "base/file.h"
#include "base/log.h"
#include "base/version.h"
#include "game/camera.h"
#include "game/controller.h"
#include "game/events.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/demo.h"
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

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

constexpr const char* PROGRAM_NAME = "tarnwick";
constexpr int ERROR_DRAIN_LIMIT = 64;

struct UsageLine {
    const char* arguments;
    const char* meaning;
};

constexpr UsageLine USAGE[] = {
    {"", "[server browser]"},
    {" -vxa://<ip>:<port>", "[custom address]"},
    {" --map <file.vxl>", "[a map file, without a server]"},
    {" --demo <file.demo>", "[watch a recorded game]"},
    {" --record", "[record every game into demos/]"},
    {" --help", "[this text]"},
};
constexpr int USAGE_LINES = sizeof USAGE / sizeof USAGE[0];

// Each replaces the setting of the same name for this run, before or after the arguments above.
struct ServiceOption {
    const char* option;
    const char* value;
    const char* meaning;
};
constexpr ServiceOption SERVICE_OPTIONS[] = {
    {"--serverlist-host", "<url>", "[serves /serverlist.json]"},
    {"--services-host", "<url>", "[serves /tw/version/ and /tw/news/]"},
    {"--news-page", "<url>", "[opened at exit while show_news is set]"},
    {"--download-page", "<url>", "[where the update notice leads]"},
    {"--lan-broadcast", "<ip>", "[where the LAN query goes; \"\" for none]"},
    {"--lan-port", "<port>", "[the first of the LAN query's ten ports]"},
};
constexpr int SERVICE_OPTION_COUNT = sizeof SERVICE_OPTIONS / sizeof SERVICE_OPTIONS[0];
constexpr const char* SERVICE_HEADING = "Service addresses for this run (settings of config.ini otherwise):";
constexpr int USAGE_TEXT_LINES = USAGE_LINES + 1 + SERVICE_OPTION_COUNT;
constexpr int LAN_PORT_MAX = 65535 - (PING_LAN_PORTS - 1); // the query goes to this port and the nine after it
char usage_text[USAGE_TEXT_LINES][112];

time_t started_at = 0;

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
    main_simulate_fixed(dt, static_cast<float>(now));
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

void create_folders(void) {
    for (const char* dir : {"logs", "cache", "screenshots"})
        directory_ensure(dir);
}

// What a killed run was still writing: never complete, and possibly large.
void remove_unfinished_files(void) {
    file_remove_temporaries(".", "config.ini", false);
    file_remove_temporaries("cache", nullptr, true);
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

void log_start(void) {
    started_at = time(nullptr);
    log_info("Game started!");
    char cwd[PATH_MAX];
    log_info("Tarnwick %s, working directory %s", TARNWICK_VERSION, getcwd(cwd, sizeof cwd) ? cwd : "(unknown)");
}

void log_exit(void) {
    log_info("Exiting after %.0f seconds", difftime(time(nullptr), started_at));
    log_flush();
}

// Logged for the record, then printed plain for the user, before any window exists.
void show_usage(void) {
    for (int i = 0; const char* line = main_usage_line(i); i++)
        log_info("%s", line);
    for (int i = 0; const char* line = main_usage_line(i); i++)
        printf("%s\n", line);
    fflush(stdout);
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

// What the lower layers report upwards, each to the module that acts on it.
void wire_hooks(void) {
    weapon_hooks.menu_open = selection_menu_open;
    input_init();
    network_hooks_set(app_network_hooks());
    map_set_hooks({chunk_block_update});
    demo_record_clock = simulation_clock;
    hud_serverlist_set_hooks({app_demo_start});
    config_hooks.before_save = kv6_rebuild_all;
    map_physics_hooks.crumbled = particle_create_debris;
}

// Developer switch: shows a map file without a server, from a free camera above its centre.
bool load_development_map(const char* path) {
    size_t size = 0;
    uint8_t* bytes = path ? static_cast<uint8_t*>(file_load_capped(path, NETWORK_MAP_MAX_BYTES, &size)) : nullptr;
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
// or demo that cannot be shown or an address that is none ends the program.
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
        char host[256];
        int port;
        if (!network_identifier_split(command.argument, host, sizeof host, &port)) {
            log_error("Not a server address: %s", command.argument);
            show_usage();
            exit(1);
        }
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
    while (loop->fixed_accumulator >= MAIN_FIXED_STEP) {
        loop->fixed_accumulator -= MAIN_FIXED_STEP;
        loop->fixed_steps++;
        const double ends_at =
            time_scale > 0.0 ? loop->last_frame_start - loop->fixed_accumulator / time_scale : loop->last_frame_start;
        if (loop->fixed_step)
            loop->fixed_step(static_cast<float>(MAIN_FIXED_STEP), ends_at);
    }
}

// Sub-steps of at most 1/60 s covering the time. A NaN dt gives the full step; a zero-length frame
// must not spin on a zero step.
void run_sub_steps(double* accumulator, double dt, void (*call)(float)) {
    double step = dt < MAIN_FIXED_STEP ? dt : MAIN_FIXED_STEP;
    if (!(step > 0.0))
        return;
    while (*accumulator >= step) {
        *accumulator -= step;
        if (call)
            call(static_cast<float>(step));
    }
}

// A vsync setting above 1 is a frame-rate cap: the rest of the frame's budget is slept away.
void cap_frame_rate(MainLoop* loop, double (*clock)(void)) {
    if (settings.vsync <= 1)
        return;
    double budget = 1.0 / settings.vsync;
    if (budget > clock() - loop->last_frame_start) {
        double remaining = budget - (clock() - loop->last_frame_start);
        if (loop->sleep)
            loop->sleep(remaining);
        else
            sleep_seconds(remaining);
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

namespace {

// The value slot of a service option, or nullptr for any other argument.
const char** service_slot(MainServices& services, const char* option) {
    if (strcmp(option, "--serverlist-host") == 0)
        return &services.serverlist_host;
    if (strcmp(option, "--services-host") == 0)
        return &services.services_host;
    if (strcmp(option, "--news-page") == 0)
        return &services.news_page;
    if (strcmp(option, "--download-page") == 0)
        return &services.download_page;
    if (strcmp(option, "--lan-broadcast") == 0)
        return &services.lan_broadcast;
    return nullptr;
}

// All digits, 1 up to LAN_PORT_MAX.
int parse_lan_port(const char* text) {
    if (!text[0] || strlen(text) > 5)
        return 0;
    int port = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return 0;
        port = port * 10 + (*c - '0');
    }
    return port <= LAN_PORT_MAX ? port : 0;
}

} // namespace

MainCommand main_parse_command_line(int argc, char** argv) {
    MainCommand command{MAIN_BROWSER, nullptr, {}, 0};
    bool decided = false;
    for (int i = 1; i < argc && argv[i]; i++) {
        const char* arg = argv[i];
        const char** slot = service_slot(command.services, arg);
        const bool is_port = strcmp(arg, "--lan-port") == 0;
        if (slot || is_port) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || (is_port && parse_lan_port(value) == 0))
                return {MAIN_ERROR, arg, command.services, command.record};
            if (slot)
                *slot = value;
            else
                command.services.lan_port = parse_lan_port(value);
            i++;
            continue;
        }
        if (strcmp(arg, "--record") == 0) {
            command.record = 1;
            continue;
        }
        if (decided)
            continue; // only the first of the other arguments counts
        decided = true;
        if (strcmp(arg, "--help") == 0) {
            command.kind = MAIN_HELP;
        } else if (strcmp(arg, "--map") == 0 || strcmp(arg, "--demo") == 0) {
            command.kind = strcmp(arg, "--map") == 0 ? MAIN_MAP : MAIN_DEMO;
            command.argument = i + 1 < argc ? argv[i + 1] : nullptr;
            i++;
        } else {
            // The leading dash of "-vxa://<ip>:<port>" is not part of the address.
            command.kind = MAIN_CONNECT;
            command.argument = arg[0] ? arg + 1 : arg;
        }
    }
    return command;
}

void main_simulate_fixed(float dt, float now) {
    controller_step(now);
    players_update(dt, 1);
    controller_use_items(now);
    weapon_players_update(now);
    grenades_update(dt);
}

void main_simulate_world(float dt) {
    players_update(dt, 0);
    tracers_update(dt);
    particles_update(dt);
    falling_blocks_update(dt);
}

void main_apply_services(const MainServices& services) {
    if (services.serverlist_host)
        serverlist_set_list_host(services.serverlist_host);
    if (services.services_host)
        serverlist_set_services_host(services.services_host);
    if (services.news_page)
        serverlist_set_news_page(services.news_page);
    if (services.download_page)
        serverlist_set_download_page(services.download_page);
    if (services.lan_broadcast || services.lan_port)
        ping_set_lan(services.lan_broadcast, services.lan_port);
}

const char* main_usage_line(int index) {
    if (index < 0 || index >= USAGE_TEXT_LINES)
        return nullptr;
    char* line = usage_text[index];
    const size_t size = sizeof usage_text[index];
    if (index < USAGE_LINES) {
        char call[64];
        snprintf(call, sizeof call, "%s%s", PROGRAM_NAME, USAGE[index].arguments);
        snprintf(line, size, "%s%-29s%s", index == 0 ? "Usage: " : "       ", call, USAGE[index].meaning);
    } else if (index == USAGE_LINES) {
        snprintf(line, size, "%s", SERVICE_HEADING);
    } else {
        const ServiceOption& o = SERVICE_OPTIONS[index - USAGE_LINES - 1];
        char call[64];
        snprintf(call, sizeof call, "%s %s", o.option, o.value);
        snprintf(line, size, "       %-29s%s", call, o.meaning);
    }
    return line;
}

void main_loop_init(MainLoop* loop) {
    *loop = MainLoop{};
    loop->clock = window_time;
    loop->sleep = sleep_seconds;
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
    gl_probe_version();
    font_init();
    players_reset();
    particle_init();
    network_init();
    events_init();
    session_init();
    tool_init();
    ping_init();
    kv6_init();
    texture_init();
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
    const MainCommand command = main_parse_command_line(argc, argv);
    config_settings_reset();
    create_folders();
    log_threshold_set(LOG_INFO);
    open_day_log();
    log_start();
    remove_unfinished_files();
    config_reload();
    main_apply_services(command.services);
    if (command.kind == MAIN_ERROR) {
        if (strcmp(command.argument, "--lan-port") == 0)
            log_error("%s needs a port from 1 to %d", command.argument, LAN_PORT_MAX);
        else
            log_error("%s needs a value", command.argument);
        show_usage();
        return 1;
    }
    // Answered without a window; the exit hook still runs (and opens the news page when wanted).
    if (command.kind == MAIN_HELP) {
        atexit(shutdown_cleanup);
        show_usage();
        return 0;
    }

    open_window();
    startup_init();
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
