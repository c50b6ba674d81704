#include "app/frame.h"

#include <GL/glew.h>

#include "base/config.h"
#include "base/matrix.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/block_cursor.h"
#include "render/chunk_render.h"
#include "render/effects_render.h"
#include "render/falling_blocks_render.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "render/objectives_render.h"
#include "render/player_render.h"
#include "ui/hud.h"

namespace {

constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_BEYOND_RENDER_DISTANCE = 64.0f;
constexpr float SMOOTH_FOG_DENSITY = 0.015f;

// Black while connecting and while the map downloads, the fog colour once it is there.
void set_clear_colour(void) {
    if (network_world_pending())
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
}

void begin_world(void) {
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, 1.0);
    // Results that finished while a menu was shown wait in the queue until the world is drawn again.
    chunks_apply_results();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void set_up_camera(void) {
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

// The OpenGL fog of the smooth-fog setting; it applies to everything drawn until the world ends.
void begin_smooth_fog(void) {
    if (!settings.smooth_fog)
        return;
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, SMOOTH_FOG_DENSITY);
    glFogfv(GL_FOG_COLOR, fog_color);
    glEnable(GL_FOG);
}

// Chunks, then (flat-shaded, under the smooth fog) the effects, the damage overlay and the game
// mode's objects over them.
void draw_world_pass(void) {
    glShadeModel(settings.ambient_occlusion ? GL_SMOOTH : GL_FLAT);
    matrix_send_modelview();
    chunks_draw();
    begin_smooth_fog();
    glShadeModel(GL_FLAT);
    kv6_calclight(-1, -1, -1); // the default light for the models of the effects
    matrix_send_modelview();
    particles_render();
    tracers_render();
    grenades_render();
    map_damaged_voxels_render();
    matrix_send_modelview();
    objectives_render();
}

// The block cursor, then the first-person model: only once the switch window after a switch is over
// (the item comes up from then on) and when the screen asks for it.
void draw_local_player(const Hud* screen) {
    block_cursor_render();
    const Player& local = players[local_player_id];
    const float now = static_cast<float>(window_time());
    const bool asked = screen->render_localplayer && screen->render_localplayer();
    if (now - local.item_lowered_time >= PLAYER_SWITCH_WINDOW && asked)
        player_render_local();
}

// The player pass (every player, with the spades), then the debris.
void draw_players_and_debris(void) {
    matrix_send_projection();
    matrix_send_modelview();
    players_render();
    matrix_send_modelview();
    falling_blocks_render();
    matrix_send_modelview();
}

// A camera inside a block shows only the clear colour: everything drawn so far goes.
void hide_world_inside_block(void) {
    if (camera_inside_block())
        glClear(GL_COLOR_BUFFER_BIT);
}

void end_world(void) {
    spherical_fog_end();
    if (settings.smooth_fog)
        glDisable(GL_FOG);
}

void draw_world(const Hud* screen) {
    begin_world();
    set_up_camera();
    // While connecting and while the map downloads the screen shows the clear colour.
    if (network_world_pending())
        return;
    spherical_fog_begin(camera.x, camera.z);
    draw_world_pass();
    draw_local_player(screen);
    draw_players_and_debris();
    hide_world_inside_block();
    end_world();
}

// 0..width by 0..height, y upwards, without depth test or multisampling.
void draw_screen_2d(void) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    matrix_load_2d(settings.xres, settings.yres);
    hud_render_2D(settings.xres, settings.yres);
    if (settings.multisamples > 0)
        glEnable(GL_MULTISAMPLE);
}

} // namespace

void render_frame(void) {
    set_clear_colour();
    Hud* screen = hud_active;
    // A menu screen covers the whole window with its own background: nothing is cleared for it.
    if (screen && screen->render_world)
        draw_world(screen);
    if (screen && screen->render_3D)
        screen->render_3D();
    draw_screen_2d();
}
