// Merged faces of the cube style. Building is plain CPU work (greedy rectangles over each plane of
// faces, shelf-packed atlases); drawing needs the GL context of the main thread.
#include "render/kv6_surface.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "base/log.h"
#include "render/gl_helpers.h"
#include "render/kv6_faces.h"

namespace {

// The fixed-function state the per-face quads are drawn under, evaluated per pixel with the face's
// own colour and normal from the atlases: the scene ambient and light 0 (and light 1 when on) with
// colour material on ambient and diffuse, then the tint where the combiner would apply it, the
// texture fog of unit 1 (eye-linear planes, blend with the environment colour) and the GL fog.
// The software rasterizer runs every branch of a shader, so each combination of that state gets a
// program of its own, built on first use; what is linear in the eye position (the fog's texture
// coordinates and depth) is computed per vertex, as the fixed-function pipeline does.
//
// What the vertex stage hands on, in both stages' sources.
const char* const SURFACE_VARYINGS =
    "varying vec2 cell;\n"
    "varying vec4 bounds;\n"
    "#ifdef FOG_TEXTURE\n"
    "varying vec2 fog_at;\n"
    "#endif\n"
    "#if FOG_MODE != 0\n"
    "varying float fog_depth;\n"
    "#endif\n"
    "#ifdef EYE_POSITION\n"
    "varying vec3 eye;\n"
    "#endif\n"
    "#ifdef INSTANCED\n"
    "varying vec4 own_light;\n"
    "varying vec3 team_color;\n"
    "#ifdef EYE_POSITION\n"
    "varying vec3 normal_x, normal_y, normal_z;\n"
    "#else\n"
    "varying vec3 model_light;\n"
    "#endif\n"
    "#endif\n";

// Instanced, each instance brings its own model-view matrix (four columns), tints and light. Its
// matrix turns and scales alike on every axis, so a normal turns as a position does; without
// lights at a point, light 0's direction is turned into model space once per vertex instead.
const char* const SURFACE_VERTEX_SOURCE =
    "#ifdef INSTANCED\n"
    "attribute vec4 instance_x, instance_y, instance_z, instance_w;\n"
    "attribute vec4 instance_own_light;\n"
    "attribute vec3 instance_team;\n"
    "uniform vec3 light_direction;\n"
    "#endif\n"
    "void main() {\n"
    "#ifdef INSTANCED\n"
    "    vec4 e = mat4(instance_x, instance_y, instance_z, instance_w) * gl_Vertex;\n"
    "    gl_Position = gl_ProjectionMatrix * e;\n"
    "    own_light = instance_own_light;\n"
    "    team_color = instance_team;\n"
    "#ifdef EYE_POSITION\n"
    "    normal_x = instance_x.xyz;\n"
    "    normal_y = instance_y.xyz;\n"
    "    normal_z = instance_z.xyz;\n"
    "#else\n"
    "    model_light = normalize(light_direction * mat3(instance_x.xyz, instance_y.xyz, instance_z.xyz));\n"
    "#endif\n"
    "#else\n"
    "    gl_Position = ftransform();\n"
    "    vec4 e = gl_ModelViewMatrix * gl_Vertex;\n"
    "#endif\n"
    "    cell = gl_MultiTexCoord0.xy;\n"
    "    bounds = gl_MultiTexCoord1;\n"
    "#ifdef FOG_TEXTURE\n"
    "    fog_at = vec2(dot(gl_EyePlaneS[1], e), dot(gl_EyePlaneT[1], e));\n"
    "#endif\n"
    "#if FOG_MODE != 0\n"
    "    fog_depth = abs(e.z);\n"
    "#endif\n"
    "#ifdef EYE_POSITION\n"
    "    eye = e.xyz / e.w;\n"
    "#endif\n"
    "}\n";

const char* const SURFACE_FRAGMENT_SOURCE =
    "uniform sampler2D colors;\n"
    "uniform sampler2D normals;\n"
    "uniform sampler2D fog_gradient;\n"
    "uniform vec2 atlas;\n"
    "uniform vec3 light_direction;\n"
    "#ifdef INSTANCED\n"
    "#define OWN_TINT own_light.rgb\n"
    "#define TEAM_TINT team_color\n"
    "#define LIGHT_0_AMBIENT vec3(own_light.a)\n"
    "#define LIGHT_0_DIFFUSE vec3(own_light.a)\n"
    "#ifdef EYE_POSITION\n"
    "#define TO_EYE(n) (mat3(normal_x, normal_y, normal_z) * (n))\n"
    "#define LIGHT_0_DIRECTION light_direction\n"
    "#else\n"
    "#define TO_EYE(n) (n)\n"
    "#define LIGHT_0_DIRECTION model_light\n"
    "#endif\n"
    "#else\n"
    "uniform vec3 own_tint;\n"
    "uniform vec3 team_tint;\n"
    "uniform vec3 light_ambient;\n"
    "uniform vec3 light_diffuse;\n"
    "#define OWN_TINT own_tint\n"
    "#define TEAM_TINT team_tint\n"
    "#define LIGHT_0_AMBIENT light_ambient\n"
    "#define LIGHT_0_DIFFUSE light_diffuse\n"
    "#define TO_EYE(n) (gl_NormalMatrix * (n))\n"
    "#define LIGHT_0_DIRECTION light_direction\n"
    "#endif\n"
    "#ifdef EYE_POSITION\n"
    "uniform vec2 spot_cos;\n"
    "vec3 point_light(gl_LightSourceParameters l, vec3 ambient, vec3 diffuse, float cos_cutoff, vec3 n) {\n"
    "    vec3 d = l.position.xyz / l.position.w - eye;\n"
    "    float dist = length(d);\n"
    "    vec3 to_light = d / dist;\n"
    "    float f = 1.0 / (l.constantAttenuation + l.linearAttenuation * dist + l.quadraticAttenuation * dist * dist);\n"
    "    if (cos_cutoff >= -1.0) {\n"
    "        float s = dot(-to_light, normalize(l.spotDirection));\n"
    "        f *= s >= cos_cutoff ? pow(max(s, 0.0), l.spotExponent) : 0.0;\n"
    "    }\n"
    "    return f * (ambient + max(dot(n, to_light), 0.0) * diffuse);\n"
    "}\n"
    "#endif\n"
    "void main() {\n"
    "    vec2 at = (floor(clamp(cell, bounds.xy, bounds.zw)) + 0.5) / atlas;\n"
    "    vec4 texel = texture2D(colors, at);\n"
    "    vec3 b = floor(texture2D(normals, at).xyz * 255.0 + 0.5) - 128.0;\n"
    "    vec3 n = normalize(TO_EYE((2.0 * b + 1.0) / 255.0));\n"
    "#ifdef POINT_LIGHT_0\n"
    "    vec3 sum = gl_LightModel.ambient.rgb + point_light(gl_LightSource[0], LIGHT_0_AMBIENT, LIGHT_0_DIFFUSE, spot_cos.x, n);\n"
    "#else\n"
    "    vec3 sum = gl_LightModel.ambient.rgb + LIGHT_0_AMBIENT + max(dot(n, LIGHT_0_DIRECTION), 0.0) * LIGHT_0_DIFFUSE;\n"
    "#endif\n"
    "#ifdef LIGHT_1\n"
    "    gl_LightSourceParameters l1 = gl_LightSource[1];\n"
    "    sum += l1.position.w == 0.0\n"
    "        ? l1.ambient.rgb + max(dot(n, normalize(l1.position.xyz)), 0.0) * l1.diffuse.rgb\n"
    "        : point_light(l1, l1.ambient.rgb, l1.diffuse.rgb, spot_cos.y, n);\n"
    "#endif\n"
    "    vec3 c = clamp(texel.rgb * sum, 0.0, 1.0) * (texel.a > 0.5 ? OWN_TINT : TEAM_TINT);\n"
    "    float alpha = 1.0;\n"
    "#ifdef FOG_TEXTURE\n"
    "    vec4 g = texture2D(fog_gradient, fog_at);\n"
    "    c = c * (1.0 - g.rgb) + gl_TextureEnvColor[1].rgb * g.rgb;\n"
    "    alpha = g.a;\n"
    "#endif\n"
    "#if FOG_MODE == 1\n"
    "    c = mix(gl_Fog.color.rgb, c, clamp((gl_Fog.end - fog_depth) * gl_Fog.scale, 0.0, 1.0));\n"
    "#elif FOG_MODE == 2\n"
    "    c = mix(gl_Fog.color.rgb, c, clamp(exp(-gl_Fog.density * fog_depth), 0.0, 1.0));\n"
    "#elif FOG_MODE == 3\n"
    "    c = mix(gl_Fog.color.rgb, c, clamp(exp(-(gl_Fog.density * fog_depth) * (gl_Fog.density * fog_depth)), 0.0, 1.0));\n"
    "#endif\n"
    "    gl_FragColor = vec4(c, alpha);\n"
    "}\n";

// Texture units: the colour atlas where the per-face path has its combiner, unit 1 keeps the
// texture fog's gradient, the normal atlas goes to a unit nothing else uses.
constexpr int COLOR_UNIT = 0, FOG_UNIT = 1, NORMAL_UNIT = 2;

// The state a program is built for: bit 0 light 0 is a point light, bit 1 light 1 is on, bit 2
// the texture fog, bits 3-4 the GL fog (0 off, 1 linear, 2 exp, 3 exp2); bit 5 draws instances.
enum {
    VARIANT_POINT_LIGHT_0 = 1,
    VARIANT_LIGHT_1 = 2,
    VARIANT_FOG_TEXTURE = 4,
    VARIANT_FOG_SHIFT = 3,
    VARIANT_FOG_MASK = 3 << VARIANT_FOG_SHIFT,
    VARIANT_INSTANCED = 32,
    VARIANTS = 64,
};

// The per-instance attributes, in the order of KV6SurfaceInstance: the model-view matrix's four
// columns, the own tint with the light, the team tint.
constexpr int INSTANCE_ATTRIBUTES = 6;
const char* const INSTANCE_ATTRIBUTE_NAMES[INSTANCE_ATTRIBUTES] = {
    "instance_x", "instance_y", "instance_z", "instance_w", "instance_own_light", "instance_team"};

struct Variant {
    GlProgram program;
    uint32_t id;      // the program the locations below belong to
    unsigned located; // and the gl_context_serial of its context
    GLint atlas, own_tint, team_tint, light_ambient, light_direction, light_diffuse, spot_cos;
    GLint instance[INSTANCE_ATTRIBUTES];
};
Variant variants[VARIANTS];

std::string variant_source(int key, const char* body) {
    std::string s = "#version 110\n";
    if (key & VARIANT_POINT_LIGHT_0)
        s += "#define POINT_LIGHT_0\n";
    if (key & VARIANT_LIGHT_1)
        s += "#define LIGHT_1\n";
    if (key & (VARIANT_POINT_LIGHT_0 | VARIANT_LIGHT_1))
        s += "#define EYE_POSITION\n";
    if (key & VARIANT_FOG_TEXTURE)
        s += "#define FOG_TEXTURE\n";
    if (key & VARIANT_INSTANCED)
        s += "#define INSTANCED\n";
    s += "#define FOG_MODE " + std::to_string((key & VARIANT_FOG_MASK) >> VARIANT_FOG_SHIFT) + "\n";
    return s + SURFACE_VARYINGS + body;
}

const Variant* program_variant(int key) {
    Variant* v = &variants[key];
    uint32_t program = v->program.id;
    if (v->program.context != gl_context_serial) {
        const std::string vertex = variant_source(key, SURFACE_VERTEX_SOURCE);
        const std::string fragment = variant_source(key, SURFACE_FRAGMENT_SOURCE);
        program = gl_context_program(&v->program, vertex.c_str(), fragment.c_str(),
                                     "Models keep one quad per face: the surface shader did not build");
    }
    if (!program)
        return nullptr;
    if (v->id != program || v->located != gl_context_serial) {
        const GLuint p = program;
        v->id = program;
        v->located = gl_context_serial;
        v->atlas = glGetUniformLocation(p, "atlas");
        v->own_tint = glGetUniformLocation(p, "own_tint");
        v->team_tint = glGetUniformLocation(p, "team_tint");
        v->light_ambient = glGetUniformLocation(p, "light_ambient");
        v->light_direction = glGetUniformLocation(p, "light_direction");
        v->light_diffuse = glGetUniformLocation(p, "light_diffuse");
        v->spot_cos = glGetUniformLocation(p, "spot_cos");
        for (int a = 0; a < INSTANCE_ATTRIBUTES; a++)
            v->instance[a] = glGetAttribLocation(p, INSTANCE_ATTRIBUTE_NAMES[a]);
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "colors"), COLOR_UNIT);
        glUniform1i(glGetUniformLocation(p, "fog_gradient"), FOG_UNIT);
        glUniform1i(glGetUniformLocation(p, "normals"), NORMAL_UNIT);
        glUseProgram(0);
    }
    return v;
}

// Model-space voxel coordinates: x across, height, depth (file x, flipped file z, file y).
struct Face {
    uint16_t c[3];
    uint32_t voxel;
};

// Face coordinates are 16 bits: a scan stops there at the latest.
constexpr int FACE_COORD_END = 1 << 16;

uint64_t key_of(int layer, int u, int v) {
    return static_cast<uint64_t>(layer) << 40 | static_cast<uint64_t>(v) << 20 | static_cast<uint64_t>(u);
}

struct Rectangle {
    int bit, layer, u, v, w, h; // in the plane of the run: u, v along the two other axes, ascending
    int atlas_x, atlas_y;
    size_t first_cell; // its cells' voxels, row by row, in the cover's list of cells
};

// The greedy cover of one run's faces: from the first face left in (layer, v, u) order, as wide
// as the row allows, then as tall as full rows of that width allow. The voxel each cell shows goes
// to cells.
void cover_run(int bit, std::vector<Face>& faces, std::vector<Rectangle>* out, std::vector<uint32_t>* cells) {
    const int axis = kv6_face_axis(bit);
    const int pu = axis == 0 ? 1 : 0, pv = axis == 2 ? 1 : 2;
    std::sort(faces.begin(), faces.end(), [&](const Face& a, const Face& b) {
        if (a.c[axis] != b.c[axis])
            return a.c[axis] < b.c[axis];
        if (a.c[pv] != b.c[pv])
            return a.c[pv] < b.c[pv];
        return a.c[pu] < b.c[pu];
    });
    std::unordered_map<uint64_t, size_t> at;
    at.reserve(faces.size() * 2);
    for (size_t i = 0; i < faces.size(); i++)
        at.emplace(key_of(faces[i].c[axis], faces[i].c[pu], faces[i].c[pv]), i);
    std::vector<bool> used(faces.size(), false);
    auto free_face = [&](int layer, int u, int v) {
        if (u >= FACE_COORD_END || v >= FACE_COORD_END)
            return false;
        auto it = at.find(key_of(layer, u, v));
        return it != at.end() && !used[it->second];
    };
    for (size_t i = 0; i < faces.size(); i++) {
        if (used[i])
            continue;
        const int layer = faces[i].c[axis], u = faces[i].c[pu], v = faces[i].c[pv];
        int w = 1;
        while (free_face(layer, u + w, v))
            w++;
        int h = 1;
        for (;; h++) {
            bool row = true;
            for (int k = 0; k < w && row; k++)
                row = free_face(layer, u + k, v + h);
            if (!row)
                break;
        }
        out->push_back({bit, layer, u, v, w, h, 0, 0, cells->size()});
        for (int j = 0; j < h; j++)
            for (int k = 0; k < w; k++) {
                const size_t face = at[key_of(layer, u + k, v + j)];
                used[face] = true;
                cells->push_back(faces[face].voxel);
            }
    }
}

// Shelves of the tallest rectangles first; false when the atlas would grow past its limit.
bool pack(std::vector<Rectangle>& rects, int* height) {
    std::vector<Rectangle*> order;
    for (Rectangle& r : rects)
        order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const Rectangle* a, const Rectangle* b) { return a->h > b->h; });
    int x = 0, y = 0, shelf = 0;
    for (Rectangle* r : order) {
        if (r->w > KV6_SURFACE_ATLAS_WIDTH)
            return false;
        if (x + r->w > KV6_SURFACE_ATLAS_WIDTH) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        r->atlas_x = x;
        r->atlas_y = y;
        x += r->w;
        shelf = std::max(shelf, r->h);
        if (y + shelf > KV6_SURFACE_ATLAS_MAX_HEIGHT)
            return false;
    }
    *height = y + shelf;
    return true;
}

} // namespace

bool kv6_surface_mesh(const KV6Model* m, KV6SurfaceMesh* mesh) {
    *mesh = KV6SurfaceMesh{};
    std::vector<Rectangle> rects;
    std::vector<uint32_t> cells;
    for (int bit = 0; bit < 6; bit++) {
        std::vector<Face> faces;
        for (size_t i = 0; i < m->voxels.size(); i++) {
            const KV6Voxel& v = m->voxels[i];
            if (!(v.visfaces & (1 << bit)))
                continue;
            Face f{{static_cast<uint16_t>(v.xy & 0xFFFF), static_cast<uint16_t>(v.z), static_cast<uint16_t>(v.xy >> 16)},
                   static_cast<uint32_t>(i)};
            faces.push_back(f);
        }
        cover_run(bit, faces, &rects, &cells);
    }
    int height = 0;
    if (rects.empty() || !pack(rects, &height)) {
        *mesh = KV6SurfaceMesh{};
        return false;
    }
    mesh->atlas_width = KV6_SURFACE_ATLAS_WIDTH;
    mesh->atlas_height = height;
    mesh->colors.assign(static_cast<size_t>(mesh->atlas_width) * static_cast<size_t>(height), 0);
    mesh->normals.assign(mesh->colors.size(), 0);
    mesh->rectangles = static_cast<uint32_t>(rects.size());

    const float s = m->scale;
    const float pivot[3] = {m->xpiv, m->zpiv, m->ypiv};
    size_t next = 0;
    for (int bit = 0; bit < 6; bit++) {
        const int axis = kv6_face_axis(bit);
        const int pu = axis == 0 ? 1 : 0, pv = axis == 2 ? 1 : 2;
        const int face = KV6_FACE_OF_BIT[bit];
        const bool up = kv6_face_points_up(bit);
        float plane = up ? 1e30f : -1e30f;
        mesh->run_first[bit] = static_cast<uint32_t>(mesh->vertices.size() / KV6_SURFACE_FLOATS);
        for (; next < rects.size() && rects[next].bit == bit; next++) {
            const Rectangle& r = rects[next];
            for (int j = 0; j < r.h; j++)
                for (int k = 0; k < r.w; k++) {
                    const KV6Voxel& v = m->voxels[cells[r.first_cell + static_cast<size_t>(j * r.w + k)]];
                    const size_t texel = static_cast<size_t>(r.atlas_y + j) * KV6_SURFACE_ATLAS_WIDTH +
                                         static_cast<size_t>(r.atlas_x + k);
                    uint32_t color = kv6_face_rgba(m, v, bit);
                    if (kv6_is_team_voxel(v))
                        color &= 0x00FFFFFFu;
                    mesh->colors[texel] = color;
                    int8_t n[3];
                    kv6_model_normal(v.color, false, n);
                    mesh->normals[texel] = static_cast<uint32_t>(n[0] + 128) | static_cast<uint32_t>(n[1] + 128) << 8 |
                                           static_cast<uint32_t>(n[2] + 128) << 16 | 0xFFu << 24;
                }
            int c[3];
            c[axis] = r.layer;
            c[pu] = r.u;
            c[pv] = r.v;
            int extent[3];
            extent[axis] = 1;
            extent[pu] = r.w;
            extent[pv] = r.h;
            const float bounds[4] = {static_cast<float>(r.atlas_x) + 0.5f, static_cast<float>(r.atlas_y) + 0.5f,
                                     static_cast<float>(r.atlas_x + r.w) - 0.5f,
                                     static_cast<float>(r.atlas_y + r.h) - 0.5f};
            for (int corner = 0; corner < 4; corner++) {
                const int8_t* fc = &TESSELATOR_FACE_CORNERS[face][corner * 3];
                for (int k = 0; k < 3; k++)
                    mesh->vertices.push_back(s * (static_cast<float>(c[k]) - pivot[k]) +
                                             static_cast<float>(fc[k] * extent[k]) * s);
                mesh->vertices.push_back(static_cast<float>(r.atlas_x + fc[pu] * r.w));
                mesh->vertices.push_back(static_cast<float>(r.atlas_y + fc[pv] * r.h));
                mesh->vertices.insert(mesh->vertices.end(), bounds, bounds + 4);
            }
            const float at = s * (static_cast<float>(r.layer) - pivot[axis]) + (up ? s : 0.0f);
            plane = up ? std::min(plane, at) : std::max(plane, at);
        }
        mesh->run_count[bit] =
            static_cast<uint32_t>(mesh->vertices.size() / KV6_SURFACE_FLOATS) - mesh->run_first[bit];
        mesh->run_plane[bit] = plane;
    }
    return true;
}

namespace {

// The store: every model's rectangles in one buffer, their texels in one pair of atlases.
struct Store {
    bool built; // or its building failed: nothing to do until it is destroyed or forgotten
    GLuint buffer, colors, normals;
    int atlas_width, atlas_height;
    GLuint instances; // the instances of the last instanced draw, made on its first use
};
Store store{};

GLuint atlas_texture(int width, int height, const std::vector<uint32_t>& texels) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

} // namespace

bool kv6_surface_store_built(void) { return store.built; }

bool kv6_surface_store_build(KV6Model* models, int count) {
    kv6_surface_store_destroy();
    store.built = true;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size < KV6_SURFACE_ATLAS_WIDTH)
        return false;
    const int limit = std::min<int>(max_size, KV6_SURFACE_ATLAS_MAX_HEIGHT);
    // The models' atlases stacked in model order, their rectangles in one buffer.
    std::vector<float> vertices;
    std::vector<uint32_t> colors, normals;
    int height = 0;
    for (int i = 0; i < count; i++) {
        KV6Model* m = &models[i];
        m->surface = KV6Surface{};
        KV6SurfaceMesh mesh;
        if (!kv6_surface_mesh(m, &mesh) || height + mesh.atlas_height > limit)
            continue;
        const uint32_t first = static_cast<uint32_t>(vertices.size() / KV6_SURFACE_FLOATS);
        const float shift = static_cast<float>(height);
        for (size_t v = 0; v < mesh.vertices.size(); v += KV6_SURFACE_FLOATS) {
            float* at = &mesh.vertices[v];
            at[4] += shift; // atlas v, then the bounds' min v and max v
            at[6] += shift;
            at[8] += shift;
        }
        vertices.insert(vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
        colors.insert(colors.end(), mesh.colors.begin(), mesh.colors.end());
        normals.insert(normals.end(), mesh.normals.begin(), mesh.normals.end());
        height += mesh.atlas_height;
        m->surface.present = 1;
        for (int bit = 0; bit < 6; bit++) {
            m->surface.run_first[bit] = first + mesh.run_first[bit];
            m->surface.run_count[bit] = mesh.run_count[bit];
            m->surface.run_plane[bit] = mesh.run_plane[bit];
        }
    }
    if (vertices.empty())
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenBuffers(1, &store.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, store.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    store.colors = atlas_texture(KV6_SURFACE_ATLAS_WIDTH, height, colors);
    store.normals = atlas_texture(KV6_SURFACE_ATLAS_WIDTH, height, normals);
    store.atlas_width = KV6_SURFACE_ATLAS_WIDTH;
    store.atlas_height = height;
    if (glGetError() != GL_NO_ERROR) {
        log_warn("The models' merged faces could not be uploaded: they keep one quad per face");
        kv6_surface_store_destroy();
        store.built = true;
        for (int i = 0; i < count; i++)
            models[i].surface = KV6Surface{};
        return false;
    }
    return true;
}

void kv6_surface_store_destroy(void) {
    if (store.buffer)
        glDeleteBuffers(1, &store.buffer);
    if (store.instances)
        glDeleteBuffers(1, &store.instances);
    const GLuint textures[2] = {store.colors, store.normals};
    for (GLuint t : textures)
        if (t)
            glDeleteTextures(1, &t);
    store = Store{};
}

void kv6_surface_store_forget(void) { store = Store{}; }

void kv6_surface_release_programs(void) {
    for (Variant& v : variants) {
        gl_program_release(&v.program);
        v = Variant{};
    }
}

namespace {

// The variant for the state in force: the lights, and what the fixed-function pipeline would apply
// after the combiner (unit 1's texture fog, the GL fog). Light 0's position goes to position.
int variant_in_force(float position[4]) {
    int key = 0;
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    if (position[3] != 0.0f)
        key |= VARIANT_POINT_LIGHT_0;
    if (glIsEnabled(GL_LIGHT1))
        key |= VARIANT_LIGHT_1;
    glActiveTexture(GL_TEXTURE0 + FOG_UNIT);
    if (glIsEnabled(GL_TEXTURE_2D) && glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T))
        key |= VARIANT_FOG_TEXTURE;
    glActiveTexture(GL_TEXTURE0);
    if (glIsEnabled(GL_FOG)) {
        GLint mode = GL_EXP;
        glGetIntegerv(GL_FOG_MODE, &mode);
        key |= (mode == GL_LINEAR ? 1 : mode == GL_EXP ? 2 : 3) << VARIANT_FOG_SHIFT;
    }
    return key;
}

// The cosine of a light's spot cutoff, or -2 for no spot (a cutoff of 180 degrees; the state the
// shaders can read gives no way to tell).
float spot_cos(GLenum light) {
    float cutoff = 180.0f;
    glGetLightfv(light, GL_SPOT_CUTOFF, &cutoff);
    return cutoff == 180.0f ? -2.0f : std::cos(cutoff * 3.14159265f / 180.0f);
}

// Light 0 (at position) as a direction; the spot cutoffs for the point lights.
void set_light_direction(const Variant* v, const float position[4]) {
    if (v->spot_cos >= 0)
        glUniform2f(v->spot_cos, spot_cos(GL_LIGHT0), spot_cos(GL_LIGHT1));
    const float length = std::sqrt(position[0] * position[0] + position[1] * position[1] + position[2] * position[2]);
    const float k = length > 0.0f ? 1.0f / length : 0.0f;
    glUniform3f(v->light_direction, position[0] * k, position[1] * k, position[2] * k);
}

// Light 0's colours as the state has them (an instance brings its own).
void set_light_colors(const Variant* v) {
    float ambient[4], diffuse[4];
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glUniform3f(v->light_diffuse, diffuse[0], diffuse[1], diffuse[2]);
    glUniform3f(v->light_ambient, ambient[0], ambient[1], ambient[2]);
}

} // namespace

bool kv6_surface_available(void) {
    float position[4];
    return !gl_use_display_lists() && gl_buffers_available && program_variant(variant_in_force(position)) != nullptr;
}

namespace {

// The program of the state in force with its atlases and the store's vertices bound; null when it
// does not build.
const Variant* bind_store(int key_bits) {
    float light_position[4];
    const Variant* v = program_variant(variant_in_force(light_position) | key_bits);
    if (!v)
        return nullptr;
    glUseProgram(v->id);
    glUniform2f(v->atlas, static_cast<float>(store.atlas_width), static_cast<float>(store.atlas_height));
    set_light_direction(v, light_position);
    glActiveTexture(GL_TEXTURE0 + NORMAL_UNIT);
    glBindTexture(GL_TEXTURE_2D, store.normals);
    glActiveTexture(GL_TEXTURE0 + COLOR_UNIT);
    glBindTexture(GL_TEXTURE_2D, store.colors);

    constexpr GLsizei STRIDE = KV6_SURFACE_FLOATS * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, store.buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, STRIDE, nullptr);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, STRIDE, reinterpret_cast<const void*>(3 * sizeof(float)));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, STRIDE, reinterpret_cast<const void*>(5 * sizeof(float)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return v;
}

void unbind_store(void) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0 + NORMAL_UNIT);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
}

// The instance attributes, read from the instance buffer from instance first on, one step per
// instance; or back off and stepping per vertex again (a divisor stays with its attribute index,
// whatever program comes next).
void point_instances(const Variant* v, uint32_t first) {
    constexpr GLsizei STRIDE = sizeof(KV6SurfaceInstance);
    const size_t base = static_cast<size_t>(first) * sizeof(KV6SurfaceInstance);
    constexpr size_t COLUMN = 4 * sizeof(float);
    constexpr size_t MATRIX = offsetof(KV6SurfaceInstance, modelview);
    constexpr size_t OFFSETS[INSTANCE_ATTRIBUTES] = {MATRIX,
                                                     MATRIX + COLUMN,
                                                     MATRIX + 2 * COLUMN,
                                                     MATRIX + 3 * COLUMN,
                                                     offsetof(KV6SurfaceInstance, own_tint),
                                                     offsetof(KV6SurfaceInstance, team_tint)};
    constexpr GLint SIZES[INSTANCE_ATTRIBUTES] = {4, 4, 4, 4, 4, 3};
    for (int a = 0; a < INSTANCE_ATTRIBUTES; a++)
        glVertexAttribPointer(static_cast<GLuint>(v->instance[a]), SIZES[a], GL_FLOAT, GL_FALSE, STRIDE,
                              reinterpret_cast<const void*>(base + OFFSETS[a]));
}

void enable_instances(const Variant* v, bool on) {
    for (int a = 0; a < INSTANCE_ATTRIBUTES; a++) {
        const GLuint index = static_cast<GLuint>(v->instance[a]);
        if (on)
            glEnableVertexAttribArray(index);
        else
            glDisableVertexAttribArray(index);
        glVertexAttribDivisor(index, on ? 1 : 0);
    }
}

// Every instance attribute was found in the program (none optimised out).
bool has_instance_attributes(const Variant* v) {
    for (GLint location : v->instance)
        if (location < 0)
            return false;
    return true;
}

// A model's runs are one range of the store: face bit 0's first vertex to bit 5's last.
GLint surface_first(const KV6Surface* s) { return static_cast<GLint>(s->run_first[0]); }
GLsizei surface_count(const KV6Surface* s) {
    return static_cast<GLsizei>(s->run_first[5] + s->run_count[5] - s->run_first[0]);
}

} // namespace

bool kv6_surface_instancing_available(void) {
    if (!kv6_surface_available() || !glDrawArraysInstanced || !glVertexAttribDivisor)
        return false;
    float position[4];
    const Variant* v = program_variant(variant_in_force(position) | VARIANT_INSTANCED);
    return v && has_instance_attributes(v);
}

int kv6_surface_draw_instances(const KV6SurfaceGroup* groups, int group_count, const KV6SurfaceInstance* instances,
                               int instance_count) {
    if (!store.buffer || instance_count <= 0 || !glDrawArraysInstanced || !glVertexAttribDivisor)
        return 0;
    const Variant* v = bind_store(VARIANT_INSTANCED);
    if (!v)
        return 0;
    int draws = 0;
    if (has_instance_attributes(v)) {
        if (!store.instances)
            glGenBuffers(1, &store.instances);
        glBindBuffer(GL_ARRAY_BUFFER, store.instances);
        // A new store each time: the driver need not wait for the draws that read the last one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_count * sizeof(KV6SurfaceInstance)), instances,
                     GL_STREAM_DRAW);
        enable_instances(v, true);
        for (int g = 0; g < group_count; g++) {
            const KV6SurfaceGroup& group = groups[g];
            if (!group.surface->present || group.count == 0)
                continue;
            point_instances(v, group.first);
            glDrawArraysInstanced(GL_QUADS, surface_first(group.surface), surface_count(group.surface),
                                  static_cast<GLsizei>(group.count));
            draws++;
        }
        enable_instances(v, false);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    unbind_store();
    return draws;
}

int kv6_surface_draw(const KV6Surface* surface, const float own_tint[3], const float team_tint[3], const float* eye) {
    if (!store.buffer || !surface->present)
        return 0;
    const Variant* v = bind_store(0);
    if (!v)
        return 0;
    glUniform3f(v->own_tint, own_tint[0], own_tint[1], own_tint[2]);
    glUniform3f(v->team_tint, team_tint[0], team_tint[1], team_tint[2]);
    set_light_colors(v);
    int draws = 0;
    for (int bit = 0; bit < 6; bit++) {
        if (surface->run_count[bit] == 0)
            continue;
        if (eye && !kv6_run_faces_eye(bit, surface->run_plane[bit], eye[kv6_face_axis(bit)]))
            continue;
        glDrawArrays(GL_QUADS, static_cast<GLint>(surface->run_first[bit]), static_cast<GLsizei>(surface->run_count[bit]));
        draws++;
    }
    unbind_store();
    return draws;
}
