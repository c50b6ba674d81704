#include "render/effects_render.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/log.h"
#include "base/matrix.h"
#include "base/tesselator.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/tracer.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "world/map.h"


namespace {

bool small_as_points = true;

// Cartridge case and tracer models follow the weapon order: rifle, SMG, shotgun.
constexpr int MODEL_WEAPONS = 3;
constexpr uint8_t TEAM_NONE = 255;
constexpr uint8_t TEAM_FIRST = 0;

constexpr float CASING_FLATTEN_PER_SECOND = 2.0f; // a case lies flat half a second after ejection
constexpr float GRENADE_TUMBLE = -720.0f;         // degrees per second while it moves
constexpr float GRENADE_STILL_SPEED = 0.05f;

// The cubes of a frame in one indexed batch of triangles: the faces of a cube that look towards the
// eye (one, two or three) share their corners. A full ring fits; filling it allocates nothing.
constexpr int CUBE_VERTICES_MAX = 7;
constexpr int CUBE_INDICES_MAX = 18;
// Below this size on screen (pixels along an edge) a cube is drawn as a point (below), or where
// the GL has no shaders, if it shows three faces, as its outline, a hexagon of four triangles: the
// same pixels in the same colour, with depths that differ only within the cube itself. Larger ones
// keep their faces of two triangles each.
constexpr float CUBE_OUTLINE_PIXELS = 8.0f;

struct CubeVertex {
    float x, y, z;
    uint32_t color; // RGBA bytes in memory order
};
struct CubeBatch {
    CubeVertex vertices[CUBE_VERTICES_MAX * PARTICLES_MAX];
    uint16_t indices[CUBE_INDICES_MAX * PARTICLES_MAX];
    uint32_t vertex_count;
    uint32_t index_count;
    uint32_t face_count;
};
static_assert(CUBE_VERTICES_MAX * PARTICLES_MAX <= 65536, "vertex numbers fit the 16-bit indices");
CubeBatch cubes;

// The corners of each face of a cube, counter-clockwise seen from outside, as corner bits (x 1, y 2,
// z 4), by face (FACE_XMIN ... FACE_ZMAX).
constexpr uint8_t FACE_CORNERS[6][4] = {
    {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6},
};

// Small cubes (under CUBE_OUTLINE_PIXELS) whose centre is in view go one vertex each, as a point
// large enough to cover the cube's picture: the fragment stage keeps the pixels whose line of sight
// meets the cube, at the depth where it meets it. The same pixels as the outline, one vertex and one
// primitive instead of six and four.
struct CubePoint {
    float x, y, z;
    uint32_t color; // RGBA bytes in memory order
    float half;     // half the edge
};
struct PointBatch {
    CubePoint points[PARTICLES_MAX];
    uint32_t count;
};
PointBatch cube_points;

// The point's side: twice a bound on how far a corner of the cube lands from its centre on screen
// (a corner is the centre plus or minus each half edge e; on screen it moves by e.xy - at e.w over
// its w, which is at least the centre's less every |e.w|), and a pixel more for the GL's rounding
// of the size. The cube goes to the fragment stage as its centre relative to the eye and half its
// edge.
const char* const CUBE_POINT_VERTEX_SOURCE =
    "#version 110\n"
    "uniform vec2 half_viewport;\n"
    "uniform vec3 eye;\n"
    "varying vec4 box;\n"
    "void main() {\n"
    "    float half_edge = gl_MultiTexCoord0.x;\n"
    "    vec4 c = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    vec4 ex = gl_ModelViewProjectionMatrix[0] * half_edge;\n"
    "    vec4 ey = gl_ModelViewProjectionMatrix[1] * half_edge;\n"
    "    vec4 ez = gl_ModelViewProjectionMatrix[2] * half_edge;\n"
    "    vec2 at = c.xy / c.w;\n"
    "    vec2 spread = abs(ex.xy - at * ex.w) + abs(ey.xy - at * ey.w) + abs(ez.xy - at * ez.w);\n"
    "    float nearest = c.w - abs(ex.w) - abs(ey.w) - abs(ez.w);\n"
    "    vec2 reach = spread / max(nearest, 1e-6) * half_viewport;\n"
    "    gl_Position = c;\n"
    "    gl_PointSize = 2.0 * max(reach.x, reach.y) + 1.0;\n"
    "    box = vec4(gl_Vertex.xyz - eye, half_edge);\n"
    "    gl_FrontColor = gl_Color;\n"
    "}\n";

// The line of sight through the pixel's centre, eye + t d with d = ray_x x + ray_y y + ray_0 (the
// far plane's point unprojected, less the eye, times its w) for the pixel at (x, y), against the
// cube's slabs; the depth is that of the point where it enters, from the clip transform's z and w
// rows taken through the same line (clip = clip_eye + t clip_d).
const char* const CUBE_POINT_FRAGMENT_SOURCE =
    "#version 110\n"
    "uniform vec3 ray_x;\n"
    "uniform vec3 ray_y;\n"
    "uniform vec3 ray_0;\n"
    "uniform vec2 clip_eye;\n"
    "uniform vec3 clip_z;\n"
    "uniform vec3 clip_w;\n"
    "varying vec4 box;\n"
    "void main() {\n"
    "    vec3 d = ray_x * gl_FragCoord.x + ray_y * gl_FragCoord.y + ray_0;\n"
    "    d += vec3(equal(d, vec3(0.0))) * 1e-20;\n"
    "    vec3 inv = 1.0 / d;\n"
    "    vec3 t0 = (box.xyz - box.w) * inv;\n"
    "    vec3 t1 = (box.xyz + box.w) * inv;\n"
    "    vec3 tn = min(t0, t1);\n"
    "    vec3 tf = max(t0, t1);\n"
    "    float enter = max(max(max(tn.x, tn.y), tn.z), 0.0);\n"
    "    float leave = min(min(tf.x, tf.y), tf.z);\n"
    "    if (enter > leave)\n"
    "        discard;\n"
    "    vec2 clip = clip_eye + enter * vec2(dot(clip_z, d), dot(clip_w, d));\n"
    "    gl_FragDepth = (gl_DepthRange.diff * clip.x / clip.y + gl_DepthRange.near + gl_DepthRange.far) * 0.5;\n"
    "    gl_FragColor = gl_Color;\n"
    "}\n";

GlProgram cube_point_program{};

GLuint cube_point_shader(void) {
    return gl_context_program(&cube_point_program, CUBE_POINT_VERTEX_SOURCE, CUBE_POINT_FRAGMENT_SOURCE,
                              "Small particles are drawn as outlines: the point shader did not build");
}

// Cubes estimated smaller than this on screen are checked for whether they reach a pixel at all.
constexpr float CUBE_TINY_PIXELS = 2.0f;
// The GL places vertices on a grid of a fraction of a pixel; a cube's picture is widened by more than
// that before it is found to miss every pixel centre.
constexpr float PIXEL_SNAP_MARGIN = 1.0f / 64.0f;
// Corners nearer the eye than this (in clip w) are left to the GL's clipping.
constexpr float CLIP_W_MIN = 0.05f;

// What the frame's projection tells the cubes: how large they are on screen and where.
struct CubeView {
    bool fogged;  // the texture fog is on: the cubes' colours take their share of it here
    float pixels; // screen pixels per block at unit distance
    float clip[16]; // projection x model-view
    float viewport[4];
    GLuint point_program; // small cubes as points (0: as outlines)
    float point_pixels;   // screen pixels per unit at clip w 1, the larger of the two axes
    // The fragment stage's line of sight (see its source).
    float ray_x[3], ray_y[3], ray_0[3];
    float clip_eye[2], clip_z[3], clip_w[3];
};

// The line of sight of window pixel (x, y) is the far plane's point there unprojected, p / p.w; as
// p - eye p.w it stays linear in x and y and only its length changes, which the slabs do not mind.
bool cube_point_rays(CubeView* v) {
    float unproject[16];
    if (!matrix_invert(unproject, v->clip))
        return false;
    const float eye[3] = {camera.x, camera.y, camera.z};
    // Normalised device x = 2 (x - left) / width - 1, likewise y; z = 1 on the far plane.
    const float ax = 2.0f / v->viewport[2], ay = 2.0f / v->viewport[3];
    const float bx = -1.0f - 2.0f * v->viewport[0] / v->viewport[2], by = -1.0f - 2.0f * v->viewport[1] / v->viewport[3];
    auto along = [&](const float ndc[4], float out[3]) {
        float p[4];
        for (int r = 0; r < 4; r++)
            p[r] = unproject[r] * ndc[0] + unproject[4 + r] * ndc[1] + unproject[8 + r] * ndc[2] + unproject[12 + r] * ndc[3];
        for (int k = 0; k < 3; k++)
            out[k] = p[k] - eye[k] * p[3];
    };
    const float per_x[4] = {ax, 0.0f, 0.0f, 0.0f}, per_y[4] = {0.0f, ay, 0.0f, 0.0f}, base[4] = {bx, by, 1.0f, 1.0f};
    along(per_x, v->ray_x);
    along(per_y, v->ray_y);
    along(base, v->ray_0);
    const float* m = v->clip;
    v->clip_eye[0] = m[2] * eye[0] + m[6] * eye[1] + m[10] * eye[2] + m[14];
    v->clip_eye[1] = m[3] * eye[0] + m[7] * eye[1] + m[11] * eye[2] + m[15];
    for (int k = 0; k < 3; k++) {
        v->clip_z[k] = m[4 * k + 2];
        v->clip_w[k] = m[4 * k + 3];
    }
    return true;
}

CubeView cube_view(void) {
    CubeView v;
    GLint viewport[4] = {0, 0, settings.xres, settings.yres};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; i++)
        v.viewport[i] = static_cast<float>(viewport[i]);
    const float half_fov = camera_fov() * 0.5f * 3.14159265f / 180.0f;
    v.pixels = v.viewport[3] * 0.5f / std::tan(half_fov);
    float modelview[16];
    matrix_multiply(modelview, view_matrix, model_matrix);
    matrix_multiply(v.clip, projection_matrix, modelview);
    v.fogged = spherical_fog_share(camera.x, camera.z) >= 0.0f;
    v.point_program = small_as_points ? cube_point_shader() : 0;
    v.point_pixels = 0.5f * std::max(std::fabs(projection_matrix[0]) * v.viewport[2],
                                     std::fabs(projection_matrix[5]) * v.viewport[3]);
    if (v.point_program && !cube_point_rays(&v))
        v.point_program = 0;
    return v;
}

// Whether the cube can go as a point: the GL drops a point whose centre is outside the view (even
// if some of it would show), and clamps one larger than it draws.
bool cube_as_point(const CubeView& view, const Particle* p, float half, float distance) {
    const float* m = view.clip;
    const float x = p->position.x, y = p->position.y, z = p->position.z;
    const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(std::fabs(cx) < w && std::fabs(cy) < w && std::fabs(cz) < w))
        return false;
    // Every corner in front of the eye, where the shader's corners project.
    if (!(w - half * (std::fabs(m[3]) + std::fabs(m[7]) + std::fabs(m[11])) > CLIP_W_MIN))
        return false;
    // The bounding sphere's picture, which the perspective stretches by distance over depth away
    // from the middle of the view: larger than the shader's side.
    const float side = 3.4641016f * half * view.point_pixels * distance / (w * w) + 1.0f;
    return side <= cube_point_program.size_max;
}

// True when no pixel centre lies within the bounds of the cube's picture: drawn, it would cover no
// pixel, so leaving it out changes nothing on screen.
bool cube_reaches_no_pixel(const CubeView& view, const float lo[3], const float hi[3]) {
    const float* m = view.clip;
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (int c = 0; c < 8; c++) {
        const float x = c & 1 ? hi[0] : lo[0], y = c & 2 ? hi[1] : lo[1], z = c & 4 ? hi[2] : lo[2];
        const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
        if (!(w > CLIP_W_MIN))
            return false;
        const float sx = view.viewport[0] + ((m[0] * x + m[4] * y + m[8] * z + m[12]) / w + 1.0f) * 0.5f * view.viewport[2];
        const float sy = view.viewport[1] + ((m[1] * x + m[5] * y + m[9] * z + m[13]) / w + 1.0f) * 0.5f * view.viewport[3];
        x0 = std::min(x0, sx), x1 = std::max(x1, sx);
        y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    // Pixel centres lie at k + 0.5.
    auto holds_centre = [](float a, float b) {
        return std::floor(b + PIXEL_SNAP_MARGIN - 0.5f) >= std::ceil(a - PIXEL_SNAP_MARGIN - 0.5f);
    };
    return !holds_centre(x0, x1) || !holds_centre(y0, y1);
}

uint16_t cube_corner(const float lo[3], const float hi[3], int corner, uint32_t color) {
    const uint32_t n = cubes.vertex_count++;
    cubes.vertices[n] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2], color};
    return static_cast<uint16_t>(n);
}

void cube_triangle(uint16_t a, uint16_t b, uint16_t c) {
    uint16_t* i = &cubes.indices[cubes.index_count];
    i[0] = a, i[1] = b, i[2] = c;
    cubes.index_count += 3;
}

// The faces given, two triangles each, on shared corners.
void cube_faces(const float lo[3], const float hi[3], const int* faces, int count, uint32_t color) {
    int vertex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (int f = 0; f < count; f++) {
        uint16_t q[4];
        for (int k = 0; k < 4; k++) {
            const int c = FACE_CORNERS[faces[f]][k];
            if (vertex[c] < 0)
                vertex[c] = cube_corner(lo, hi, c, color);
            q[k] = static_cast<uint16_t>(vertex[c]);
        }
        cube_triangle(q[0], q[1], q[3]);
        cube_triangle(q[1], q[2], q[3]);
    }
}

// Three faces as their outline: the six corners around the one nearest the eye, fanned from the
// first, turned counter-clockwise as the eye sees them.
void cube_outline(const float lo[3], const float hi[3], int nearest, const float eye[3], uint32_t color) {
    int ring[6] = {nearest ^ 1, nearest ^ 3, nearest ^ 2, nearest ^ 6, nearest ^ 4, nearest ^ 5};
    auto at = [&](int c, int axis) { return c >> axis & 1 ? hi[axis] : lo[axis]; };
    float e1[3], e2[3], to_eye[3];
    for (int a = 0; a < 3; a++) {
        e1[a] = at(ring[1], a) - at(ring[0], a);
        e2[a] = at(ring[2], a) - at(ring[0], a);
        to_eye[a] = eye[a] - at(ring[0], a);
    }
    const float facing = (e1[1] * e2[2] - e1[2] * e2[1]) * to_eye[0] + (e1[2] * e2[0] - e1[0] * e2[2]) * to_eye[1] +
                         (e1[0] * e2[1] - e1[1] * e2[0]) * to_eye[2];
    if (facing < 0.0f)
        std::reverse(ring + 1, ring + 6);
    uint16_t v[6];
    for (int k = 0; k < 6; k++)
        v[k] = cube_corner(lo, hi, ring[k], color);
    for (int t = 1; t < 5; t++)
        cube_triangle(v[0], v[t], v[t + 1]);
}

void cubes_draw(void) {
    if (cubes.index_count == 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(CubeVertex), &cubes.vertices[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(CubeVertex), &cubes.vertices[0].color);
    glDrawRangeElements(GL_TRIANGLES, 0, cubes.vertex_count - 1, static_cast<GLsizei>(cubes.index_count),
                        GL_UNSIGNED_SHORT, cubes.indices);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void cube_points_draw(const CubeView& view) {
    if (cube_points.count == 0)
        return;
    const GLuint program = view.point_program;
    const bool multisampled = gl_points_begin(program);
    glUniform2f(glGetUniformLocation(program, "half_viewport"), 0.5f * view.viewport[2], 0.5f * view.viewport[3]);
    glUniform3f(glGetUniformLocation(program, "eye"), camera.x, camera.y, camera.z);
    glUniform3fv(glGetUniformLocation(program, "ray_x"), 1, view.ray_x);
    glUniform3fv(glGetUniformLocation(program, "ray_y"), 1, view.ray_y);
    glUniform3fv(glGetUniformLocation(program, "ray_0"), 1, view.ray_0);
    glUniform2fv(glGetUniformLocation(program, "clip_eye"), 1, view.clip_eye);
    glUniform3fv(glGetUniformLocation(program, "clip_z"), 1, view.clip_z);
    glUniform3fv(glGetUniformLocation(program, "clip_w"), 1, view.clip_w);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const CubePoint* first = &cube_points.points[0];
    glVertexPointer(3, GL_FLOAT, sizeof(CubePoint), &first->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(CubePoint), &first->color);
    glTexCoordPointer(1, GL_FLOAT, sizeof(CubePoint), &first->half);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(cube_points.count));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl_points_end(multisampled);
}

// The grenade model lies on its lowest voxel: lifted by twice its height plus its vertical pivot.
float grenade_model_lift(void) {
    const KV6Model& m = kv6_models[KV6_GRENADE];
    return (2.0f * m.zsiz + m.zpiv) * m.scale;
}

// Whether any of the cube lies inside every plane of the view: for each plane the corner farthest
// inside is half an edge out along each axis, towards the side the plane faces. (The corner by
// corner test of the camera gives the same answer at six times the work, which a full ring feels.)
bool cube_in_view(const Particle* p, float half) {
    const float c[3] = {p->position.x, p->position.y, p->position.z};
    for (const float* plane : camera.frustum) {
        const float reach = half * (std::fabs(plane[0]) + std::fabs(plane[1]) + std::fabs(plane[2]));
        if (!(plane[0] * c[0] + plane[1] * c[1] + plane[2] * c[2] + plane[3] + reach > 0.0f))
            return false;
    }
    return true;
}

// The colour the texture fog gives a cube at its centre, blended as the GL blends it. Across one
// cube the gradient changes by a texel at most, a level of colour: drawing the batch without the
// fog's texture spares the GL its coordinates and its lookup for every corner and pixel.
uint32_t cube_fogged(uint32_t color, const Particle* p) {
    const float share = spherical_fog_share(p->position.x, p->position.z);
    if (share <= 0.0f)
        return color;
    uint32_t out = color & 0xFF000000u;
    for (int c = 0; c < 3; c++) {
        const float own = static_cast<float>(color >> (8 * c) & 0xFF) / 255.0f;
        const float v = own * (1.0f - share) + fog_color[c] * share;
        out |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) << (8 * c);
    }
    return out;
}

// The faces of the cube that look towards the eye.
void cube_add(const Particle* p, float shrink, const float eye[3], const CubeView& view) {
    const float s = 0.5f * p->size * shrink;
    const float lo[3] = {p->position.x - s, p->position.y - s, p->position.z - s};
    const float hi[3] = {p->position.x + s, p->position.y + s, p->position.z + s};
    int faces[3];
    int count = 0;
    int nearest = 0; // corner bits of the corner nearest the eye
    for (int axis = 0; axis < 3; axis++) {
        if (eye[axis] < lo[axis]) {
            faces[count++] = FACE_XMIN + 2 * axis;
        } else if (eye[axis] > hi[axis]) {
            faces[count++] = FACE_XMIN + 2 * axis + 1;
            nearest |= 1 << axis;
        }
    }
    if (count == 0)
        return;
    const float dx = p->position.x - eye[0], dy = p->position.y - eye[1], dz = p->position.z - eye[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float on_screen = 2.0f * s * view.pixels; // its edge in pixels at unit distance
    if (on_screen < CUBE_TINY_PIXELS * distance && cube_reaches_no_pixel(view, lo, hi))
        return;
    cubes.face_count += static_cast<uint32_t>(count);
    // Game colours hold red in the low byte, as the RGBA bytes do in memory.
    uint32_t color = p->color | 0xFF000000u;
    if (view.fogged)
        color = cube_fogged(color, p);
    const bool small = on_screen < CUBE_OUTLINE_PIXELS * distance;
    if (small && view.point_program && cube_as_point(view, p, s, distance))
        cube_points.points[cube_points.count++] = {p->position.x, p->position.y, p->position.z, color, s};
    else if (count == 3 && small)
        cube_outline(lo, hi, nearest, eye, color);
    else
        cube_faces(lo, hi, faces, count, color);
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

const bool& particles_small_as_points = small_as_points;

void particles_set_small_as_points(bool on) { small_as_points = on; }

void particles_render(void) {
    cubes.vertex_count = cubes.index_count = cubes.face_count = 0;
    cube_points.count = 0;
    matrix_use(model_matrix);
    const CubeView view = cube_view();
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
        if (particle_is_cube(p->kind)) {
            // Outside the view nothing of the cube would show.
            if (cube_in_view(p, 0.5f * p->size * shrink))
                cube_add(p, shrink, eye, view);
        } else if (p->kind < MODEL_WEAPONS) {
            casing_draw(p, now);
        }
    }
    matrix_send_modelview();
    if (view.fogged)
        spherical_fog_texture_pause();
    cubes_draw();
    cube_points_draw(view);
    if (view.fogged)
        spherical_fog_texture_resume();
}

void effects_render_release(void) { gl_program_release(&cube_point_program); }

unsigned particles_render_quads(void) { return cubes.face_count; }

unsigned particles_render_triangles(void) { return cubes.index_count / 3; }

unsigned particles_render_points(void) { return cube_points.count; }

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
