// The game's voxel models: loaded once, turned into two uploaded batches before the first frame
// (kv6_build_all; a model drawn unbuilt is built on that draw), one for its own colours and one for
// the team colour, and drawn as lit cubes or round points. The team colour is applied at draw time,
// so one upload serves every team. Where shaders run, the lit cubes are the merged faces of one
// store for all models instead (render/kv6_surface.h), and a batch of many models (the players of a
// pass) is drawn from it as instances.
#include "render/kv6.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/file.h"
#include "base/log.h"
#include "base/matrix.h"
#include "base/paths.h"
#include "base/tesselator.h"
#include "game/box.h"
#include "game/camera.h"
#include "net/network.h"
#include "render/kv6_faces.h"
#include "render/kv6_surface.h"
#include "render/tesselator_draw.h"
#include "render/texture.h"
#include "world/map.h"

const KV6ModelInfo kv6_model_table[KV6_MODEL_COUNT] = {
    {"playerdead", 0.1f, 0},      {"playerhead", 0.1f, 0},     {"playertorso", 0.1f, 0},
    {"playertorsoc", 0.1f, 0},    {"playerarms", 0.1f, 0},     {"playerleg", 0.1f, 0},
    {"playerlegc", 0.1f, 0},      {"intel", 0.2f, 0},          {"cp", 0.278f, 0},
    {"semi", 0.05f, 0},           {"smg", 0.05f, 0},           {"shotgun", 0.05f, 0},
    {"spade", 0.05f, 0},          {"block", 0.05f, 1},         {"grenade", 0.05f, 0},
    {"semitracer", 0.05f, 0},     {"smgtracer", 0.05f, 0},     {"shotguntracer", 0.05f, 0},
    {"semicasing", 0.0125f, 0},   {"smgcasing", 0.0125f, 0},   {"shotguncasing", 0.0125f, 0},
};

KV6Model kv6_models[KV6_MODEL_COUNT];

namespace {

bool merged_faces = true;
bool facing_runs_only = true;

constexpr float TEAM_DIM = 0.75f;
constexpr float DEFAULT_LIGHT = 0.5f;
constexpr float PI_F = 3.1415927f;
// Round points cover the voxel's diagonal rather than its edge, so neighbours leave no gaps.
constexpr float POINT_COVER = 1.414f;

const char* const POINT_VERTEX_SOURCE =
    "#version 110\n"
    "uniform float dist_factor;\n"
    "uniform float size;\n"
    "uniform float light;\n"
    "uniform vec3 fog;\n"
    "uniform vec3 camera;\n"
    "uniform mat4 model;\n"
    "void main() {\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    vec4 world = model * gl_Vertex;\n"
    "    float dist = length(world.xz - camera.xz) * dist_factor;\n"
    "    vec3 N = normalize((model * vec4(gl_Normal, 0.0)).xyz);\n"
    "    vec3 L = normalize(vec3(0.0, -1.0, 1.0));\n"
    "    float d = (clamp(dot(N, L), 0.0, 1.0) * 0.5 + 0.5) * light;\n"
    "    gl_FrontColor = mix(vec4(d, d, d, 1.0) * gl_Color, vec4(fog, 1.0), min(dist, 1.0));\n"
    "    gl_PointSize = size / gl_Position.w;\n"
    "}\n";

const char* const POINT_FRAGMENT_SOURCE =
    "#version 110\n"
    "void main() {\n"
    "    gl_FragColor = gl_Color;\n"
    "}\n";

float light_factor = DEFAULT_LIGHT;
uint64_t draws = 0; // draw calls of batches and runs
// GL names of the current context; kv6_init forgets them with the batches.
GLuint point_program = 0;
bool point_program_tried = false;
GLuint white_texture = 0;

void build_points(KV6Model* m) {
    std::vector<float> positions[2];
    std::vector<uint32_t> colors;
    std::vector<int8_t> normals[2];
    for (const KV6Voxel& v : m->voxels) {
        const int which = kv6_is_team_voxel(v) ? 1 : 0;
        const float x = static_cast<float>(v.xy & 0xFFFF), y = static_cast<float>(v.xy >> 16);
        positions[which].push_back(m->scale * (x - m->xpiv + 0.5f));
        positions[which].push_back(m->scale * (static_cast<float>(v.z) - m->zpiv + 0.5f));
        positions[which].push_back(m->scale * (y - m->ypiv + 0.5f));
        int8_t n[3];
        kv6_model_normal(v.color, true, n);
        normals[which].insert(normals[which].end(), n, n + 3);
        if (which == 0)
            colors.push_back(kv6_rgba_of(v.color & 0xFFFFFFu, 1.0f));
    }
    draw_batch_create(&m->batches[0], !m->colorize, true);
    draw_batch_create(&m->batches[1], false, true);
    for (int i = 0; i < 2; i++)
        draw_batch_upload(&m->batches[i], static_cast<uint32_t>(positions[i].size() / 3), BATCH_FLOAT_POINTS,
                          i == 0 && !m->colorize ? colors.data() : nullptr, positions[i].data(), normals[i].data());
}

// Faces go in face-bit order, so every batch is six runs of faces that all point the same way.
// The plane kept for a run is the one from which its faces can first be seen: the lowest plane of
// faces pointing up an axis, the highest of those pointing down.
void build_cubes(KV6Model* m) {
    Tesselator t[2];
    tesselator_create(&t[0], VERTEX_FLOAT, 1);
    tesselator_create(&t[1], VERTEX_FLOAT, 1);
    for (int bit = 0; bit < 6; bit++) {
        float plane[2] = {kv6_face_points_up(bit) ? 1e30f : -1e30f, kv6_face_points_up(bit) ? 1e30f : -1e30f};
        uint32_t first[2] = {t[0].quad_count, t[1].quad_count};
        for (const KV6Voxel& v : m->voxels) {
            if (!(v.visfaces & (1 << bit)))
                continue;
            const bool team = kv6_is_team_voxel(v);
            Tesselator* out = &t[team ? 1 : 0];
            int8_t n[3];
            kv6_model_normal(v.color, false, n);
            tesselator_set_normal(out, n[0], n[1], n[2]);
            const float x = m->scale * (static_cast<float>(v.xy & 0xFFFF) - m->xpiv);
            const float y = m->scale * (static_cast<float>(v.z) - m->zpiv);
            const float z = m->scale * (static_cast<float>(v.xy >> 16) - m->ypiv);
            tesselator_set_color(out, kv6_face_rgba(m, v, bit));
            tesselator_add_face_f(out, KV6_FACE_OF_BIT[bit], x, y, z, m->scale);
            const float corner[3] = {x, y, z};
            const float at = corner[kv6_face_axis(bit)] + (kv6_face_points_up(bit) ? m->scale : 0.0f);
            float& p = plane[team ? 1 : 0];
            p = kv6_face_points_up(bit) ? std::min(p, at) : std::max(p, at);
        }
        for (int i = 0; i < 2; i++) {
            m->face_first[i][bit] = first[i] * TESSELATOR_QUAD_VERTICES;
            m->face_count[i][bit] = (t[i].quad_count - first[i]) * TESSELATOR_QUAD_VERTICES;
            m->face_plane[i][bit] = plane[i];
        }
    }
    for (int i = 0; i < 2; i++) {
        draw_batch_create(&m->batches[i], true, true);
        tesselator_to_batch(&t[i], &m->batches[i]);
        tesselator_free(&t[i]);
    }
}

// The cube style as merged surfaces where the GL can draw them, else one quad per face.
bool build_surface(KV6Model* m) {
    if (!merged_faces || !kv6_surface_available())
        return false;
    // All models at once: one buffer and one pair of atlases serve them all.
    if (!kv6_surface_store_built())
        kv6_surface_store_build(kv6_models, KV6_MODEL_COUNT);
    if (!m->surface.present)
        return false;
    m->built_surface = 1;
    return true;
}

void build(KV6Model* m) {
    m->built_points = settings.point_models != 0;
    m->built_surface = 0;
    if (m->built_points)
        build_points(m);
    else if (!build_surface(m))
        build_cubes(m);
    m->batches_built = 1;
}

// The team colour as 0..255 channels, already dimmed; black for spectators and unknown teams.
void team_color(uint8_t team, float out[3]) {
    const Team* t = network_state_team(team);
    out[0] = t ? t->red * TEAM_DIM : 0.0f;
    out[1] = t ? t->green * TEAM_DIM : 0.0f;
    out[2] = t ? t->blue * TEAM_DIM : 0.0f;
}

// Light 0's ambient and diffuse level for the models drawn next.
void set_light(float level) {
    light_factor = level;
    const float light[4] = {level, level, level, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
}

void lighting_begin(void) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}

void lighting_end(void) {
    glDisable(GL_NORMALIZE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
}

GLuint program_for_points(void) {
    if (!gl_buffers_available)
        return 0;
    if (!point_program_tried) {
        point_program_tried = true;
        point_program = gl_build_program(POINT_VERTEX_SOURCE, POINT_FRAGMENT_SOURCE);
        if (!point_program)
            log_warn("Point models fall back to fixed-function points: the shader did not build");
    }
    return point_program;
}

float column_length(const float* m, int column) {
    const float* c = m + 4 * column;
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

void render_points(KV6Model* m, uint8_t team) {
    const float fov = camera_fov() * PI_F / 180.0f;
    const float pixels = static_cast<float>(settings.yres) / (2.0f * std::tan(fov / 2.0f));
    const float axes = (column_length(model_matrix, 0) + column_length(model_matrix, 1) + column_length(model_matrix, 2)) / 3.0f;
    const float size = pixels * POINT_COVER * m->scale * axes;

    const GLuint program = program_for_points();
    if (!program) {
        if (glPointParameterfv) {
            const float attenuation[3] = {0.0f, 0.0f, 1.0f};
            glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        }
        glPointSize(size);
        lighting_begin();
    } else {
        glUseProgram(program);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glUniform1f(glGetUniformLocation(program, "dist_factor"),
                    spherical_fog_active && settings.render_distance > 0.0f ? 1.0f / settings.render_distance : 0.0f);
        glUniform1f(glGetUniformLocation(program, "size"), size);
        // Open sky (0.5) leaves the shader's own shading as it is; shade darkens it.
        glUniform1f(glGetUniformLocation(program, "light"), light_factor / DEFAULT_LIGHT);
        glUniform3f(glGetUniformLocation(program, "fog"), fog_color[0], fog_color[1], fog_color[2]);
        glUniform3f(glGetUniformLocation(program, "camera"), camera.x, camera.y, camera.z);
        glUniformMatrix4fv(glGetUniformLocation(program, "model"), 1, GL_FALSE, model_matrix);
    }
    if (settings.multisamples > 0)
        glDisable(GL_MULTISAMPLE);

    if (m->colorize)
        glColor3f(m->red, m->green, m->blue);
    draw_batch_draw(&m->batches[0], BATCH_FLOAT_POINTS);
    draws++;
    float c[3];
    team_color(team, c);
    glColor3ub(static_cast<GLubyte>(std::lround(c[0])), static_cast<GLubyte>(std::lround(c[1])),
               static_cast<GLubyte>(std::lround(c[2])));
    draw_batch_draw(&m->batches[1], BATCH_FLOAT_POINTS);
    draws++;

    if (settings.multisamples > 0)
        glEnable(GL_MULTISAMPLE);
    if (program) {
        glUseProgram(0);
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    }
    lighting_end();
}

// The combiner multiplies the lit vertex colour by a constant; any complete texture will do, its
// texel is never used. The texture module's dummy when it is loaded, else one of our own.
GLuint combiner_texture(void) {
    if (texture_dummy.texture_id)
        return texture_dummy.texture_id;
    if (!white_texture) {
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_texture);
        glBindTexture(GL_TEXTURE_2D, white_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    return white_texture;
}

void set_constant(float r, float g, float b) {
    const float c[4] = {r, g, b, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}

// The eye in model space, from the matrices OpenGL draws with: the point that projection x
// model-view takes to x = y = w = 0. False for a parallel projection (no such point).
bool eye_in_model_space(float eye[3]) {
    float modelview[16], projection[16], c[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    matrix_multiply(c, projection, modelview);
    // Rows x, y and w of the clip transform, each a x + b y + c z + d = 0.
    const int rows[3] = {0, 1, 3};
    double a[3][4];
    for (int i = 0; i < 3; i++)
        for (int col = 0; col < 4; col++)
            a[i][col] = c[col * 4 + rows[i]];
    auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                   double m22) {
        return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    };
    const double d = det3(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]);
    if (!(std::fabs(d) > 1e-12))
        return false;
    // Cramer's rule with the right-hand side -d of each row.
    double r[3];
    for (int k = 0; k < 3; k++) {
        double m[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                m[i][j] = j == k ? -a[i][3] : a[i][j];
        r[k] = det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]) / d;
    }
    for (int k = 0; k < 3; k++) {
        if (!std::isfinite(r[k]))
            return false;
        eye[k] = static_cast<float>(r[k]);
    }
    return true;
}

// Draws the runs of faces that can face the eye; with display lists (or no eye) the whole batch.
// Back-face culling would drop the others anyway, after their vertices were lit and transformed.
void draw_facing(const KV6Model* m, int which, bool culled, const float eye[3]) {
    if (!culled || gl_use_display_lists()) {
        draw_batch_draw(&m->batches[which], BATCH_FLOAT_QUADS);
        draws++;
        return;
    }
    for (int bit = 0; bit < 6; bit++) {
        if (m->face_count[which][bit] == 0)
            continue;
        if (!kv6_run_faces_eye(bit, m->face_plane[which][bit], eye[kv6_face_axis(bit)]))
            continue;
        draw_batch_draw_range(&m->batches[which], BATCH_FLOAT_QUADS, m->face_first[which][bit],
                              m->face_count[which][bit]);
        draws++;
    }
}

// The tints of a model's faces in the merged store: its own faces white, or the colour of a
// colorize model; its team faces the team colour.
void surface_tints(const KV6Model* m, uint8_t team, float own[3], float team_tint[3]) {
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float colour[3] = {m->red, m->green, m->blue};
    std::copy_n(m->colorize ? colour : white, 3, own);
    float c[3];
    team_color(team, c);
    for (int i = 0; i < 3; i++)
        team_tint[i] = c[i] / 255.0f;
}

// Leave the state as the quads do (lighting off, colour material set for ambient and diffuse,
// texturing off): what is drawn next must not tell the two apart.
void end_surface(void) {
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    lighting_end();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}

// Merged faces: lit, tinted and fogged per pixel as the fixed-function state does the quads below.
void render_surface(KV6Model* m, uint8_t team, bool culled, const float eye[3]) {
    float own[3], tint[3];
    surface_tints(m, team, own, tint);
    draws += static_cast<uint64_t>(kv6_surface_draw(&m->surface, own, tint, culled ? eye : nullptr));
    end_surface();
}

void render_cubes(KV6Model* m, uint8_t team) {
    float eye[3];
    const bool culled = facing_runs_only && glIsEnabled(GL_CULL_FACE) && eye_in_model_space(eye);
    if (m->built_surface) {
        render_surface(m, team, culled, eye);
        return;
    }
    lighting_begin();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, combiner_texture());

    if (m->colorize) {
        set_constant(m->red, m->green, m->blue);
        glEnable(GL_TEXTURE_2D);
        draw_facing(m, 0, culled, eye);
    } else {
        draw_facing(m, 0, culled, eye);
        glEnable(GL_TEXTURE_2D);
    }
    float c[3];
    team_color(team, c);
    set_constant(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
    draw_facing(m, 1, culled, eye);

    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    lighting_end();
}

} // namespace

const bool& kv6_merged_faces = merged_faces;

void kv6_set_merged_faces(bool on) { merged_faces = on; }

const bool& kv6_facing_runs_only = facing_runs_only;

void kv6_set_facing_runs_only(bool on) { facing_runs_only = on; }

void kv6_context_lost(void) {
    point_program = 0;
    point_program_tried = false;
    white_texture = 0;
    for (KV6Model& m : kv6_models) {
        m.batches_built = 0;
        m.batches[0] = DrawBatch{};
        m.batches[1] = DrawBatch{};
        m.built_surface = 0;
        m.surface = KV6Surface{};
    }
    kv6_surface_store_forget();
}

namespace {

// The model of each part a body is made of (game/body.h), in its order.
constexpr int KV6_OF_BODY[BODY_MODEL_COUNT] = {
    KV6_PLAYERDEAD, KV6_PLAYERHEAD, KV6_PLAYERTORSO, KV6_PLAYERTORSOC, KV6_PLAYERARMS, KV6_PLAYERLEG, KV6_PLAYERLEGC,
    KV6_INTEL,      KV6_SEMI,       KV6_SMG,         KV6_SHOTGUN,      KV6_SPADE,      KV6_BLOCK,     KV6_GRENADE,
};

BodyShape shape_of(const KV6Model& m) { return {m.xsiz, m.ysiz, m.zsiz, m.xpiv, m.ypiv, m.zpiv, m.scale}; }

// The body placement learns the boxes of the models bodies are made of.
void publish_body_shapes(void) {
    for (int b = 0; b < BODY_MODEL_COUNT; b++)
        body_set_shape(b, shape_of(kv6_models[KV6_OF_BODY[b]]));
}

} // namespace

void kv6_init(void) {
    kv6_context_lost();
    for (int i = 0; i < KV6_MODEL_COUNT; i++) {
        const KV6ModelInfo& info = kv6_model_table[i];
        KV6Model* m = &kv6_models[i];
        *m = KV6Model{};
        m->scale = info.scale;
        m->colorize = info.colorize;
        const std::string file = paths_asset((std::string("kv6/") + info.name + ".kv6").c_str());
        const char* path = file.c_str();
        // A model the install lacks is as fatal as any other missing data file.
        if (!file_accessible(path)) {
            log_fatal("ERROR: failed to open '%s', exiting", path);
            log_flush();
            exit(1);
        }
        size_t length = 0;
        uint8_t* bytes = static_cast<uint8_t*>(file_load_capped(path, KV6_FILE_CAP, &length));
        if (!bytes) {
            log_warn("Model '%s' could not be read: drawn empty", path);
            continue;
        }
        kv6_load(m, bytes, length, path);
        free(bytes);
    }
    publish_body_shapes();
}

int kv6_body_model(int body_model) {
    return body_model >= 0 && body_model < BODY_MODEL_COUNT ? KV6_OF_BODY[body_model] : KV6_PLAYERDEAD;
}

void kv6_render(KV6Model* model, uint8_t team) {
    if (!model->batches_built)
        build(model);
    if (model->built_points)
        render_points(model, team);
    else
        render_cubes(model, team);
}

namespace {

bool batching = true;

// The models waiting to be drawn, each as its index and instance; and the same instances sorted by
// model for the draw. Both keep their room from one frame to the next.
struct BatchEntry {
    uint8_t model;
    KV6SurfaceInstance instance;
};
std::vector<BatchEntry> batch;
std::vector<KV6SurfaceInstance> batch_sorted;
bool batch_instanced; // whether the list's models can be drawn as instances, decided at its first

// A model the list does not take, drawn now with its matrix and light.
void draw_now(KV6Model* m, uint8_t team, float light, const float matrix[16]) {
    float* previous = matrix_current();
    matrix_use(model_matrix);
    matrix_save();
    matrix_copy_from(matrix);
    matrix_send_modelview();
    set_light(light);
    kv6_render(m, team);
    matrix_restore();
    matrix_use(previous);
}

bool batch_takes(const KV6Model* m) {
    if (!batching || m < kv6_models || m >= kv6_models + KV6_MODEL_COUNT || !m->built_surface)
        return false;
    if (batch.empty()) {
        batch.reserve(KV6_BATCH_MAX);
        batch_sorted.reserve(KV6_BATCH_MAX);
        batch_instanced = kv6_surface_instancing_available();
    }
    return batch_instanced;
}

} // namespace

const bool& kv6_batching = batching;

void kv6_set_batching(bool on) { batching = on; }

void kv6_batch_add(KV6Model* model, uint8_t team, float light, const float matrix[16]) {
    if (!model->batches_built)
        build(model);
    if (!batch_takes(model)) {
        draw_now(model, team, light, matrix);
        return;
    }
    if (batch.size() >= static_cast<size_t>(KV6_BATCH_MAX))
        kv6_batch_draw();
    BatchEntry e;
    e.model = static_cast<uint8_t>(model - kv6_models);
    matrix_multiply(e.instance.modelview, view_matrix, matrix);
    surface_tints(model, team, e.instance.own_tint, e.instance.team_tint);
    e.instance.light = light;
    batch.push_back(e);
}

int kv6_batch_draw(void) {
    if (batch.empty())
        return 0;
    // Counting sort by model, each model's instances one group, the groups in the order their
    // models first came: every body adds its parts in one order, so where two parts meet at the
    // same depth the one drawn last wins as when each body was drawn on its own.
    uint32_t count[KV6_MODEL_COUNT] = {}, next[KV6_MODEL_COUNT];
    int order[KV6_MODEL_COUNT], group_count = 0;
    for (const BatchEntry& e : batch)
        if (count[e.model]++ == 0)
            order[group_count++] = e.model;
    KV6SurfaceGroup groups[KV6_MODEL_COUNT];
    uint32_t first = 0;
    for (int g = 0; g < group_count; g++) {
        const int m = order[g];
        groups[g] = {&kv6_models[m].surface, first, count[m]};
        next[m] = first;
        first += count[m];
    }
    batch_sorted.resize(batch.size());
    for (const BatchEntry& e : batch)
        batch_sorted[next[e.model]++] = e.instance;
    const int made =
        kv6_surface_draw_instances(groups, group_count, batch_sorted.data(), static_cast<int>(batch_sorted.size()));
    draws += static_cast<uint64_t>(made);
    end_surface();
    batch.clear();
    return made;
}

uint64_t kv6_draw_count(void) { return draws; }

void kv6_build_all(void) {
    for (KV6Model& m : kv6_models)
        if (!m.batches_built)
            build(&m);
}

void kv6_rebuild_all(void) {
    batch.clear(); // what waits was placed for the batches going now
    for (KV6Model& m : kv6_models) {
        m.surface = KV6Surface{};
        if (!m.batches_built)
            continue;
        draw_batch_destroy(&m.batches[0]);
        draw_batch_destroy(&m.batches[1]);
        m.built_surface = 0;
        m.batches_built = 0;
    }
    kv6_surface_store_destroy();
}

void kv6_release(void) {
    kv6_rebuild_all();
    std::vector<BatchEntry>().swap(batch);
    std::vector<KV6SurfaceInstance>().swap(batch_sorted);
    kv6_surface_release_programs();
    if (point_program)
        glDeleteProgram(point_program);
    point_program = 0;
    point_program_tried = false;
}

float kv6_light_at(int x, int y, int z) {
    return x < 0 || y < 0 || z < 0 ? DEFAULT_LIGHT : DEFAULT_LIGHT * map_sunblock(x, y, z);
}

void kv6_calclight(int x, int y, int z) { set_light(kv6_light_at(x, y, z)); }

float kv6_light(void) { return light_factor; }

void kv6_box_corners(const KV6Model* model, float corners[8][3]) { body_shape_corners(shape_of(*model), corners); }

bool kv6_screen_rect(const KV6Model* model, float rect[4]) {
    float view_projection[16], mvp[16];
    matrix_multiply(view_projection, projection_matrix, view_matrix);
    matrix_multiply(mvp, view_projection, model_matrix);
    float corners[8][3];
    kv6_box_corners(model, corners);
    float projected[8][2];
    for (int i = 0; i < 8; i++) {
        float clip[4];
        for (int r = 0; r < 4; r++)
            clip[r] = mvp[r] * corners[i][0] + mvp[4 + r] * corners[i][1] + mvp[8 + r] * corners[i][2] + mvp[12 + r];
        if (!(clip[3] > 0.0f))
            return false;
        projected[i][0] = clip[0] / clip[3];
        projected[i][1] = clip[1] / clip[3];
    }
    for (const auto& p : projected) {
        rect[0] = std::min(rect[0], p[0]);
        rect[1] = std::min(rect[1], p[1]);
        rect[2] = std::max(rect[2], p[0]);
        rect[3] = std::max(rect[3], p[1]);
    }
    return true;
}

float kv6_intersect(const KV6Model* model, const Ray* ray) {
    return body_shape_entry(shape_of(*model), matrix_current(), *ray);
}
