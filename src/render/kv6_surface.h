#pragma once
// The cube style with far fewer triangles: the exposed faces that lie in one plane and point one
// way are merged into as few rectangles as cover them, and every face keeps its own colour and
// normal as one texel of two atlases, which the fragment stage looks up, lights and fogs as the
// fixed-function pipeline lights and fogs a face of its own. A player's ~1 600 faces become a few
// hundred rectangles; the pixels stay those of one quad per face. Many models at once are drawn as
// instances, each bringing its own matrix, tints and light: one draw call per kind of model.
#include <cstdint>
#include <vector>

#include "render/kv6_load.h"

// Per vertex: position (3), atlas texel coordinates (2), and the atlas texel centres bounding
// its rectangle (min u, min v, max u, max v), which keep a lookup on an edge inside the rectangle.
constexpr int KV6_SURFACE_FLOATS = 9;
constexpr int KV6_SURFACE_ATLAS_WIDTH = 256;
// A model needing a taller atlas, or finding no room left in the store's, keeps its faces one
// quad each.
constexpr int KV6_SURFACE_ATLAS_MAX_HEIGHT = 4096;

struct KV6SurfaceMesh {
    std::vector<float> vertices;   // four a rectangle, counter-clockwise seen from outside
    std::vector<uint32_t> colors;  // face colour as RGBA bytes; alpha 0 marks a team voxel's face
    std::vector<uint32_t> normals; // the voxel's normal as signed bytes + 128 in R, G, B
    int atlas_width = 0, atlas_height = 0;
    uint32_t run_first[6] = {}, run_count[6] = {}; // vertices of each face bit, in face-bit order
    float run_plane[6] = {};                       // the plane each run is first seen from
    uint32_t rectangles = 0;
};

// Merges the model's faces (CPU only). False when the atlas would be too tall, or the model has
// no faces; mesh is then empty.
bool kv6_surface_mesh(const KV6Model* model, KV6SurfaceMesh* mesh);
// Whether surfaces can be drawn in the current context: buffer objects, and the program for the
// lights and fogs in force builds.
bool kv6_surface_available(void);
// Whether the store was built (or its building failed) since it was last destroyed or forgotten.
bool kv6_surface_store_built(void);
// Merges the faces of every model given and uploads them all into one store: one buffer and one
// pair of atlases, so that drawing one model after another changes no buffer or texture. Sets each
// model's surface; a model without faces, or for which the atlases have no room left, has none
// and keeps one quad per face. False when nothing could be uploaded.
bool kv6_surface_store_build(KV6Model* models, int count);
// Deletes the store's GL objects (current context).
void kv6_surface_store_destroy(void);
// Forgets the store's GL names without deleting them: their context is gone.
void kv6_surface_store_forget(void);
// Deletes the shader programs built for the states models were drawn in (built again on use).
void kv6_surface_release_programs(void);
// One model among many drawn at once: where it stands (model space to eye space), the tint of its
// own faces, the light it stands in (light 0's ambient and diffuse level, as kv6_calclight gives
// it) and the tint of its team faces (0..1 channels).
struct KV6SurfaceInstance {
    float modelview[16];
    float own_tint[3];
    float light;
    float team_tint[3];
};
// The instances first .. first + count - 1 of a list, all of one model.
struct KV6SurfaceGroup {
    const KV6Surface* surface;
    uint32_t first, count;
};
// Whether instances can be drawn in the current context: surfaces, the instanced draw and its
// program for the lights and fogs in force.
bool kv6_surface_instancing_available(void);
// Draws every group's model once per instance, with the current projection, the lights' places and
// the fog, each instance under its own model-view, tints and light: one draw call per group, all
// faces (back-face culling drops those turned away). Returns the draw calls made.
int kv6_surface_draw_instances(const KV6SurfaceGroup* groups, int group_count, const KV6SurfaceInstance* instances,
                               int instance_count);
// Draws the model's runs from the store with the current matrices, lights and fog: own-colour
// faces times own_tint, team faces times team_tint (0..1 channels). With an eye in model space
// only the runs that can face it; returns the draw calls made.
int kv6_surface_draw(const KV6Surface* surface, const float own_tint[3], const float team_tint[3], const float* eye);
