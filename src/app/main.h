#pragma once
// The program's entry, start-up order, main loop and per-frame drawing.

// Length of one fixed simulation step in seconds.
#define MAIN_FIXED_STEP (1.0 / 60.0)

// Frames per second of the last frame (read by the HUD).
extern int frames_per_second;

// Runs the whole program; returns the process status when the window was closed.
int main_run(int argc, char** argv);

// Fixed OpenGL state and every subsystem, in start-up order. Called once.
void startup_init(void);
// The exit hook: stops background services, opens the news page when wanted, ends the session and
// the window system.
void shutdown_cleanup(void);
// Framebuffer-size callback of the window.
void on_framebuffer_resize(int width, int height);
// Draws one complete frame.
void render_frame(void);

// Swap interval for a vsync setting: values above 1 are a frame-rate cap, not a swap interval.
int main_swap_interval(int vsync);

// The timing state of the main loop and the calls it makes. The clock and the sleep are replaceable
// so the timing rules can be exercised without a window.
struct MainLoop {
    double last_frame_start = 0.0;
    double fixed_accumulator = 0.0;
    double variable_accumulator = 0.0;
    double (*clock)(void) = nullptr;      // seconds; nullptr reads window_time
    void (*sleep)(double seconds) = nullptr; // nullptr sleeps the thread
    void (*fixed_step)(float dt) = nullptr;
    void (*variable_step)(float dt) = nullptr;
    void (*frame)(void) = nullptr; // drawing, sound, network, swap and events
};

// The loop's own calls of the simulation, drawing and window updates.
void main_loop_init(MainLoop* loop);
// One iteration of the main loop: fixed steps, variable sub-steps, the frame, the frame-rate cap
// (settings.vsync) and frames_per_second. Returns the frame's dt.
double main_loop_iterate(MainLoop* loop);
