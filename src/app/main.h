#pragma once
#include <cstdint>
#include <cstdio>
// The program's entry: start-up in its fixed order, the command line, the main loop with its fixed and
// variable steps, and the exit hook. The frame's drawing is app/frame.h, the input routing app/input.h.

// The exit status of a command line that is wrong, as Linux programs give it.
constexpr int MAIN_USAGE_STATUS = 2;
// The day's log files, in the data folder of base/paths.h.
constexpr const char* MAIN_LOG_FOLDER = "logs";

// Runs the whole program; returns the process status when the window was closed.
int main_run(int argc, char** argv);

// What the command line asks for (app/main_command.cpp). The options with a value, --record, --help,
// -h and --version may stand anywhere (the first of the last three wins); of the other arguments only
// the first is looked at (and the file after --map or --demo). Any other argument that begins with a
// dash is an unknown option.
enum { MAIN_BROWSER, MAIN_HELP, MAIN_MAP, MAIN_CONNECT, MAIN_ERROR, MAIN_DEMO, MAIN_VERSION };
// What is wrong with a MAIN_ERROR command line: an option without its value, a LAN port out of range,
// an unknown option, an address that is none.
enum { MAIN_ERROR_NONE, MAIN_ERROR_VALUE, MAIN_ERROR_PORT, MAIN_ERROR_UNKNOWN, MAIN_ERROR_ADDRESS };

// Service addresses given for this run; nullptr (or lan_port 0) where the setting applies.
struct MainServices {
    const char* serverlist_host;
    const char* services_host;
    const char* news_page;
    const char* download_page;
    const char* lan_broadcast; // "" turns LAN discovery off
    int lan_port;
};

struct MainCommand {
    int kind;
    const char* argument; // MAIN_MAP, MAIN_DEMO: the file (nullptr when missing); MAIN_CONNECT: the
                          // address (a valid one); MAIN_ERROR: the argument that was wrong
    MainServices services;
    int record;       // --record was given: every game session is recorded
    const char* home; // --home: every user file in this folder; nullptr: the XDG folders
    int error;        // MAIN_ERROR_*
};
MainCommand main_parse_command_line(int argc, char** argv);
// Points the service modules at the addresses given (the others stay with the settings).
void main_apply_services(const MainServices& services);
// The usage lines of "--help", each without its line break; nullptr after the last.
const char* main_usage_line(int index);
// The usage text; "tarnwick <version>"; a MAIN_ERROR command's short error line and the usage.
void main_print_usage(FILE* out);
void main_print_version(FILE* out);
void main_print_error(const MainCommand& command, FILE* out);

// Fixed OpenGL state, every subsystem in start-up order, and the hooks between the layers. Called once.
void startup_init(void);
// The exit hook: stops background services, opens the news page when wanted, ends the session and
// the window system.
void shutdown_cleanup(void);

// The timing state of the main loop and the calls it makes. The clock and the sleep are replaceable
// so the timing rules can be exercised without a window.
struct MainLoop {
    double last_frame_start = 0.0;
    double fixed_accumulator = 0.0;
    double variable_accumulator = 0.0;
    double real_accumulator = 0.0;
    uint64_t fixed_steps = 0;             // run since the loop began
    double (*clock)(void) = nullptr;      // seconds; nullptr reads window_time
    void (*sleep)(double seconds) = nullptr; // nullptr waits for window events, at most that long
    // Seconds a frame lasts at least (app/pace.h); nullptr: the vsync setting's pace alone.
    double (*budget)(void) = nullptr;
    // The simulation's clock runs at this factor of the real one (a demo's speed, 0 while paused);
    // nullptr: 1.
    double (*time_scale)(void) = nullptr;
    void (*fixed_step)(float dt, double now) = nullptr; // now: the game time the step ends at
    void (*variable_step)(float dt) = nullptr; // on the simulation's clock
    void (*real_step)(float dt) = nullptr;     // sub-steps of the real clock, after those
    void (*frame)(void) = nullptr; // drawing, sound, network, swap and events
};

// The loop's own calls of the simulation, drawing and window updates.
void main_loop_init(MainLoop* loop);
// One iteration of the main loop: fixed steps, variable sub-steps, the frame, the wait for the rest of
// the frame's budget and frames_per_second (platform/window.h). Returns the frame's dt.
double main_loop_iterate(MainLoop* loop);
