/*
 * Holds two settings records and the per-action key states as globals, and fills whichever record
 * it is given with defaults.
 */
#include "config.h"

#include <cstring>

Settings settings;
Settings settings_tmp;
int key_state[ACTION_COUNT];

void config_defaults(Settings* s) {
    // Must run first, as it would wipe the values below; fields not assigned here stay zero.
    memset(s, 0, sizeof *s);
    strcpy(s->name, "DEV_CLIENT");
    s->ambient_occlusion = 0;
    s->render_distance = 128.0f;
    s->xres = 800;
    s->yres = 600;
    s->multisamples = 0;
    s->show_held_item = 0;
    s->fullscreen = 0;
    s->greedy_meshing = 0;
    s->vsync = 0;
    s->mouse_sensitivity = 0.002f;
    s->show_news = 1;
    s->show_fps = 0;
    s->vol = 10;
    s->point_models = 0;
    s->force_displaylist = 0;
    s->inverty = 0;
    s->smooth_fog = 0;
    s->camera_fov = 70.0f;
    s->hold_down_sights = 0;
}
