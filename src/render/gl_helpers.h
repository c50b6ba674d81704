#pragma once
// Vertex batches drawn either as compiled display lists or as buffer objects, the OpenGL version
// probe, the shader-program builder and the round fog boundary around the camera.
#include <cstdint>

#include "net/network_state.h" // fog_color, the colour of the sky and the fog boundary

enum {
    BATCH_SHORT_QUADS = 0,  // 3 x int16 positions, drawn as quads
    BATCH_FLOAT_QUADS = 1,  // 3 x float positions, drawn as quads
    BATCH_FLOAT_POINTS = 2, // 3 x float positions, drawn as points
};

struct DrawBatch {
    uint32_t list;
    uint32_t vertex_buffer;
    uint32_t color_buffer;
    uint32_t normal_buffer;
    uint32_t size;     // vertices last uploaded
    uint32_t capacity; // vertices the buffer storage holds (display lists: the largest upload)
    bool has_normal;
    bool has_color;
};

// True when the context offers OpenGL 2 or later (set by gl_probe_version).
extern const bool& gl_buffers_available;
// Tests stand in for a driver without them.
void gl_set_buffers_available(bool on);
// 1 between spherical_fog_begin and spherical_fog_end.
extern const int& spherical_fog_active;
void spherical_fog_set_active(int on);

// Loads the entry points beyond OpenGL 1.1 for the current context; false when that fails.
bool gl_load_entry_points(void);
void gl_probe_version(void);
// A shader program kept for the context it was built in.
struct GlProgram {
    uint32_t id;
    unsigned context; // the gl_context_serial it belongs to (0: none yet)
    float size_max;   // the largest point the GL draws, for programs that draw points
};
// The program of the current context, built from the two sources on first use in each context; 0
// where the GL has no shaders or they do not build, which the warning tells once per context.
uint32_t gl_context_program(GlProgram* program, const char* vertex_source, const char* fragment_source,
                            const char* warning);
// Deletes the program (when it belongs to the current context) and forgets it: the next use builds
// it again.
void gl_program_release(GlProgram* program);
// Points sized by the vertex shader of program: the program bound, its point sizes used and
// multisampling off (multisampled points are round); returns whether multisampling was on, for
// gl_points_end to undo it all.
bool gl_points_begin(uint32_t program);
void gl_points_end(bool multisampled);
// Counts the contexts gl_load_entry_points has loaded for: a GL name kept with an older count
// belongs to a context that is gone.
extern const unsigned& gl_context_serial;
// Parses the leading integer of an OpenGL version string (0 when there is none).
int gl_version_major(const char* version);
// True when batches go through display lists under the current settings.
bool gl_use_display_lists(void);
// Compiles and links a program from the sources that are given (nullptr skips one); 0 on failure.
uint32_t gl_build_program(const char* vertex_source, const char* fragment_source);

int draw_batch_bytes_per_vertex(int kind);
void draw_batch_create(DrawBatch* batch, bool has_color, bool has_normal);
// colors: 4 bytes per vertex; positions: by kind; normals: 3 signed bytes per vertex. The data is
// copied, so the caller may free its arrays afterwards. Buffer storage is re-specified when the
// upload outgrows it or fills less than half of it; otherwise it is updated in place.
void draw_batch_upload(DrawBatch* batch, uint32_t count, int kind, const void* colors, const void* positions,
                       const void* normals);
void draw_batch_draw(const DrawBatch* batch, int kind);
// Vertices first .. first + count - 1 of a buffer-object batch (display lists draw only whole).
void draw_batch_draw_range(const DrawBatch* batch, int kind, uint32_t first, uint32_t count);
void draw_batch_destroy(DrawBatch* batch);
// Number of times buffer storage was (re)allocated by draw_batch_upload since start: lets callers
// and tests see that re-uploads of the same or a little smaller size update in place.
uint64_t draw_batch_allocations(void);

// Fog around the camera at (camera_x, camera_z) on the ground plane: everything farther than the
// render distance fades into the fog colour. Needs the view matrix of the frame to be set up.
void spherical_fog_begin(float camera_x, float camera_z);
void spherical_fog_end(void);
// While the fog is the texture's (on, and the smooth setting off): the share of the fog colour it
// blends into whatever is drawn at world (x, z), 0..1, read from the gradient's texel there as the
// GL reads it. -1 while there is no texture fog (off, or the lit method), or no gradient to read.
float spherical_fog_share(float x, float z);
// Off and on again around a batch whose colours hold their fog already (see spherical_fog_share);
// nothing while there is no texture fog.
void spherical_fog_texture_pause(void);
void spherical_fog_texture_resume(void);
