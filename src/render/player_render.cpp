// Players as stacked voxel models: the body placement of game/body gives every part's model and
// matrix, which goes into model_matrix for the draw.
#include "render/player_render.h"

#include <GL/glew.h>

#include <cmath>

#include "base/config.h"
#include "base/matrix.h"
#include "game/box.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/network.h"
#include "render/font.h"
#include "render/kv6.h"

namespace {

constexpr float DEGREES_PER_RADIAN = 180.0f / 3.1415f;

constexpr float NAME_TAG_LIFT = 1.25f;          // above the eye height
constexpr float NAME_TAG_SCALE = 0.010869565f;  // 1/92: a 64-pixel name is 0.7 blocks tall
constexpr float NAME_TAG_SIZE = 64.0f;
constexpr float NAME_TAG_ALPHA = 0.5f;

constexpr float VIEW_MODEL_PROJECTION_DROP = 0.25f;
constexpr double VIEW_MODEL_DEPTH_FAR = 0.05;

PlayerTarget target = {0, PLAYER_PART_NONE, PLAYER_TARGET_NONE};

// A block cell of a position, or -1 (the default light) where it is no number.
int cell_of(float v) { return std::isfinite(v) && v >= 0.0f && v < 1e6f ? static_cast<int>(v) : -1; }

void set_team_color(uint8_t team) {
    const Team* t = network_state_team(team);
    if (t)
        glColor3ub(t->red, t->green, t->blue);
    else
        glColor3ub(255, 255, 255);
}

// The name over a player, turned to the free camera, drawn over everything: after every body.
void name_tag(const Player& p) {
    if (camera.mode != CAMERA_SPECTATOR || camera.follow || p.team == TEAM_SPECTATOR)
        return;
    float* previous = matrix_current();
    matrix_use(model_matrix);
    matrix_save();
    matrix_set_identity();
    matrix_translate(p.position.x, p.eye.y + player_height(&p) + NAME_TAG_LIFT, p.position.z);
    matrix_rotate(camera.yaw * DEGREES_PER_RADIAN + 180.0f, 0.0f, 1.0f, 0.0f);
    matrix_rotate(-camera.polar * DEGREES_PER_RADIAN + 90.0f, 1.0f, 0.0f, 0.0f);
    matrix_scale_uniform(NAME_TAG_SCALE);
    matrix_send_modelview();
    set_team_color(p.team);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, NAME_TAG_ALPHA);
    glDisable(GL_DEPTH_TEST);
    font_select(FONT_FIXEDSYS);
    font_centered(0.0f, 0.0f, NAME_TAG_SIZE, p.name);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    matrix_restore();
    matrix_use(previous);
}

// The block in the hand has the player's block colour.
KV6Model* model_of(const Player& p, const BodyPart& part) {
    KV6Model* m = &kv6_models[kv6_body_model(part.model)];
    if (part.model == BODY_BLOCK) {
        m->red = p.block_color[0] / 255.0f;
        m->green = p.block_color[1] / 255.0f;
        m->blue = p.block_color[2] / 255.0f;
    }
    return m;
}

// Every part placed, in the light of the player's cell, into the models' batch: the pass draws
// them all at once (kv6_batch_draw).
void add_parts(const Player& p, const BodyPlacement& placement) {
    const float light = kv6_light_at(cell_of(p.position.x), cell_of(p.position.y), cell_of(p.position.z));
    for (int i = 0; i < placement.count; i++) {
        const BodyPart& part = placement.parts[i];
        kv6_batch_add(model_of(p, part), part.team, light, part.matrix);
    }
}

// The local player's view kicks with his gun.
BodyView view_of(const Player& p, int id) {
    return camera_body_view(p, id, id == local_player_id ? inventory_local_gun() : BodyGun{});
}

// One remote player within the view and the render distance: his parts into the batch, and the
// cross-hair target when the camera's ray hits him nearer than anyone before.
void add_and_target(const Player& p, int id, const Ray& ray) {
    BodyPlacement placement;
    body_place(p, view_of(p, id), &placement);
    add_parts(p, placement);
    PlayerBodyHit hit = {};
    if (p.alive)
        body_ray_hits(placement, ray, &hit);
    float distance = 0.0f;
    const int part = body_hit_part(&hit, &distance);
    if (part != PLAYER_PART_NONE && distance < target.distance) {
        target.player = id;
        target.part = part;
        target.distance = distance;
    }
}

// The players the pass draws: connected, in a team, not the local one, within the view and the
// render distance.
bool pass_draws(const Player& p, int id) {
    return p.connected && id != local_player_id && p.team != TEAM_SPECTATOR && camera_sees_player(p);
}

} // namespace

const PlayerTarget& player_target = target;

void player_render(const Player& p, int id) {
    BodyPlacement placement;
    body_place(p, view_of(p, id), &placement);
    add_parts(p, placement);
    kv6_batch_draw();
    name_tag(p);
}

void players_render(void) {
    target.part = PLAYER_PART_NONE;
    target.distance = PLAYER_TARGET_NONE;
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    const Ray ray = {camera.x, camera.y, camera.z, dx, dy, dz};
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (pass_draws(players[id], id))
            add_and_target(players[id], id, ray);
    kv6_batch_draw();
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (pass_draws(players[id], id))
            name_tag(players[id]);
}

void player_render_local(void) {
    const Player& p = players[local_player_id];
    if (!p.connected || p.team == TEAM_SPECTATOR)
        return;
    // The view model is drawn over the world, a little lower, trailing vertical moves. Only the
    // first-person camera keeps its height; a body seen from outside stays where it is.
    BodyView view = view_of(p, local_player_id);
    const bool first_person = camera.mode == CAMERA_FIRST_PERSON;
    float* previous = matrix_current();
    if (first_person) {
        view.eye_y = camera.view_model_y;
        glDepthRange(0.0, VIEW_MODEL_DEPTH_FAR);
        matrix_use(projection_matrix);
        matrix_save();
        matrix_translate(0.0f, -VIEW_MODEL_PROJECTION_DROP, 0.0f);
        matrix_send_projection();
        matrix_use(previous);
    }
    BodyPlacement placement;
    body_place(p, view, &placement);
    add_parts(p, placement);
    kv6_batch_draw();
    name_tag(p);
    if (first_person) {
        matrix_use(projection_matrix);
        matrix_restore();
        matrix_send_projection();
        matrix_use(previous);
        glDepthRange(0.0, 1.0);
    }
}
