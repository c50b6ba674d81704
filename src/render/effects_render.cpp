#include "render/effects_render.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/matrix.h"
#include "base/tesselator.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/tracer.h"
#include "render/kv6.h"
#include "render/tesselator_draw.h"
#include "world/map.h"

namespace {

// Cartridge case and tracer models follow the weapon order: rifle, SMG, shotgun.
constexpr int MODEL_WEAPONS = 3;
constexpr uint8_t TEAM_NONE = 255;
constexpr uint8_t TEAM_FIRST = 0;

constexpr float CASING_FLATTEN_PER_SECOND = 2.0f; // a case lies flat half a second after ejection
constexpr float GRENADE_TUMBLE = -720.0f;         // degrees per second while it moves
constexpr float GRENADE_STILL_SPEED = 0.05f;

// The cube quads, float positions with colours, built anew every frame.
Tesselator cubes;
bool cubes_created = false;

// The grenade model lies on its lowest voxel: lifted by twice its height plus its vertical pivot.
float grenade_model_lift(void) {
    const KV6Model& m = kv6_models[KV6_GRENADE];
    return (2.0f * m.zsiz + m.zpiv) * m.scale;
}

void cube_add(const Particle* p, float shrink, const float eye[3]) {
    const float s = 0.5f * p->size * shrink;
    const float lo[3] = {p->position.x - s, p->position.y - s, p->position.z - s};
    const float hi[3] = {p->position.x + s, p->position.y + s, p->position.z + s};
    // Game colours hold red in the low byte, as the RGBA bytes do in memory.
    tesselator_set_color(&cubes, p->color | 0xFF000000u);
    for (int axis = 0; axis < 3; axis++) {
        const int face = FACE_XMIN + 2 * axis;
        if (eye[axis] < lo[axis])
            tesselator_add_face_f(&cubes, face, lo[0], lo[1], lo[2], 2.0f * s);
        else if (eye[axis] > hi[axis])
            tesselator_add_face_f(&cubes, face + 1, lo[0], lo[1], lo[2], 2.0f * s);
    }
}

void casing_draw(const Particle* p, float now) {
    const float k = std::max(0.0f, 1.0f - CASING_FLATTEN_PER_SECOND * (now - p->created));
    matrix_save();
    matrix_set_identity();
    matrix_translate(p->position.x, p->position.y, p->position.z);
    matrix_aim(p->direction.x, p->direction.y * k, p->direction.z);
    matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
    matrix_send_modelview();
    kv6_render(&kv6_models[KV6_SEMICASING + p->kind], TEAM_NONE);
    matrix_restore();
}

} // namespace

void particles_render(void) {
    if (!cubes_created) {
        tesselator_create(&cubes, VERTEX_FLOAT, 0);
        cubes_created = true;
    }
    tesselator_reset(&cubes);
    matrix_use(model_matrix);
    const float now = effects_now();
    const float reach = settings.render_distance * settings.render_distance;
    const float eye[3] = {camera.x, camera.y, camera.z};
    for (int i = particles_start; i != particles_end; i = (i + 1) % PARTICLES_MAX) {
        const Particle* p = &particles[i];
        // Dead particles can sit behind living ones; their size has shrunk below nothing.
        if (!particle_alive(p, now))
            continue;
        const float hx = p->position.x - camera.x, hz = p->position.z - camera.z;
        if (!(hx * hx + hz * hz <= reach))
            continue;
        const float shrink = particle_shrink(p, now);
        if (p->kind == PARTICLE_CUBE) {
            // Outside the view nothing of the cube would show.
            const float half = 0.5f * p->size * shrink;
            if (frustum_box_test(p->position.x, p->position.y, p->position.z, half, half) != 0)
                cube_add(p, shrink, eye);
        } else if (p->kind < MODEL_WEAPONS) {
            casing_draw(p, now);
        }
    }
    matrix_send_modelview();
    tesselator_draw(&cubes, true);
}

unsigned particles_render_quads(void) { return cubes_created ? cubes.quad_count : 0; }

void tracers_render(void) {
    matrix_use(model_matrix);
    for (int i = tracers_start; i != tracers_end; i = (i + 1) % TRACERS_MAX) {
        const Tracer* t = &tracers[i];
        if (!t->active || t->weapon < 0 || t->weapon >= MODEL_WEAPONS)
            continue;
        matrix_save();
        matrix_translate(t->position.x, t->position.y, t->position.z);
        matrix_aim(t->direction.x, t->direction.y, t->direction.z);
        matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
        matrix_send_modelview();
        kv6_render(&kv6_models[KV6_SEMITRACER + t->weapon], TEAM_NONE);
        matrix_restore();
    }
}

void grenades_render(void) {
    matrix_use(model_matrix);
    const float now = effects_now();
    for (const Grenade& g : grenades) {
        if (!g.active)
            continue;
        matrix_save();
        matrix_translate(g.position.x, g.position.y + grenade_model_lift(), g.position.z);
        const EffectVec3& v = g.velocity;
        if (std::fabs(v.x) > GRENADE_STILL_SPEED || std::fabs(v.y) > GRENADE_STILL_SPEED ||
            std::fabs(v.z) > GRENADE_STILL_SPEED)
            matrix_rotate(GRENADE_TUMBLE * now, -v.z, 0.0f, v.x);
        matrix_send_modelview();
        kv6_calclight(effects_cell_floor(g.position.x), effects_cell_floor(g.position.y),
                      effects_cell_floor(g.position.z));
        kv6_render(&kv6_models[KV6_GRENADE], TEAM_FIRST);
        matrix_restore();
    }
}
