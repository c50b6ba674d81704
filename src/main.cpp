/*
 * Prepares folders, log, settings, window and OpenGL once, then repeats one loop iteration until
 * the window is asked to close. An iteration adds the time since the previous one to two
 * accumulators, pays them out to the step callbacks in a MainLoop, draws and presents a frame, and
 * may sleep to hold a frame rate. The global settings tie the parts together: the resize handler
 * writes the size that the 2-D projection reads, and the vsync value steers both the swap interval
 * and the sleep. The window comes before GLEW, and GLEW before the other OpenGL calls.
 */
#include "main.h"

#include "config.h"
#include "file.h"
#include "font.h"
#include "hud.h"
#include "log.h"
#include "matrix.h"
#include "texture.h"
#include "window.h"

#include <GL/glew.h>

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
    // Written as a negation so that NaN returns here too, along with zero and negative times.
    if (!(seconds > 0.0))
        return;
    struct timespec duration;
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = static_cast<long>((seconds - static_cast<double>(duration.tv_sec)) * 1e9);
    // nanosleep refuses a tv_nsec of a full second or more.
    if (duration.tv_nsec > 999999999L)
        duration.tv_nsec = 999999999L;
    nanosleep(&duration, nullptr);
}

void frame_step(void) {
    render_frame();
    window_present();
}

void open_day_log(void) {
    time_t now = time(nullptr);
    struct tm local;
    char name[32];
    // Append mode lets several runs on one day share a file. The name takes 19 characters, and the
    // logs folder must exist by now, since fopen creates no folders.
    if (localtime_r(&now, &local) && strftime(name, sizeof name, "logs/%m-%d-%Y.log", &local) > 0)
        log_file_set(fopen(name, "a"));
    srand(static_cast<unsigned>(now));
}

void log_gl_string(const char* label, GLenum name) {
    const GLubyte* text = glGetString(name);
    // glGetString gives null on an error, which %s must not receive.
    log_info("%s: %s", label, text ? reinterpret_cast<const char*>(text) : "(unknown)");
}

} // namespace

// Values above 1 are a frame rate, not an interval: 50 turns the driver's wait off here, and
// main_loop_iterate sleeps out the rest of each 20 ms instead.
int main_swap_interval(int vsync) { return vsync > 1 ? 0 : vsync; }

void main_loop_init(MainLoop* loop) {
    *loop = MainLoop{};
    loop->clock = window_time;
    loop->sleep = sleep_seconds;
    loop->frame = frame_step;
}

double main_loop_iterate(MainLoop* loop) {
    double (*clock)(void) = loop->clock ? loop->clock : window_time;
    double now = clock();
    // Runs from the late clock reading of the previous iteration, so it covers that iteration's
    // steps, drawing and sleep.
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
        // With 0.5 left over and a step of 0.25 just added, 0.75 is paid out in three calls. A
        // remainder shorter than the step waits for the next iteration.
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
        // Compared as doubles first, because converting a value beyond int's range is undefined.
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
    font_init();
    texture_init();
    hud_init();
}

void shutdown_cleanup(void) {
    window_terminate();
}

void on_framebuffer_resize(int width, int height) {
    glViewport(0, 0, width, height);
    settings.xres = width;
    settings.yres = height;
    window_set_swap_interval(main_swap_interval(settings.vsync));
}

void render_frame(void) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (hud_active->render_3D)
        hud_active->render_3D();
    // The screen's 2-D pass in window pixels, y upwards.
    glDisable(GL_DEPTH_TEST);
    // With the depth test off, the 2-D pass covers the 3-D scene whatever depths it left. Both
    // switches are restored at the end for the next frame.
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
    glEnable(GL_DEPTH_TEST);
}

int main_run(int argc, char** argv) {
    config_defaults(&settings);
    for (const char* dir : {"logs", "cache", "screenshots"})
        if (!directory_exists(dir))
            directory_create(dir);
    log_threshold_set(LOG_INFO);
    open_day_log();
    log_info("Game started!");
    config_reload();

    window_create();
    // Must be set before glewInit: it makes GLEW load entry points that the driver does not
    // advertise as extensions.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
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
    // Covers both ways out, the exit after --help and the normal return once the loop ends.
    atexit(shutdown_cleanup);
    window_set_swap_interval(main_swap_interval(settings.vsync));

    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        log_info("%s", USAGE_BROWSER);
        log_info("%s", USAGE_ADDRESS);
        exit(0);
    }

    MainLoop loop;
    main_loop_init(&loop);
    while (!window_should_close())
        main_loop_iterate(&loop);
    return 0;
}
