/*
 * Sets up the OpenGL entry points and provides vertex batches, shader programs and distance fog on
 * top of them. The context must be loaded and its version probed first, because the probe decides
 * whether a batch lives in buffer objects or in a display list. Loading also raises a serial
 * number, by which cached programs notice that they belong to an earlier context. Fog runs between
 * a begin and an end call, either through a gradient on texture unit 1 or through a spot light,
 * and the method picked at begin governs the pause, resume, query and end calls.
 */
#include "render/gl_helpers.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "base/matrix.h"
#include "render/texture.h"


namespace {

// Raised on every load of the entry points. A GlProgram stores the value it was built under, so a
// mismatch means its id is from another context.
unsigned context_serial = 0;
int fog_active = 0;
bool buffers_available = false;

constexpr float MAP_HEIGHT = 64.0f;
constexpr GLint GRADIENT_SIZE = 512;

// Counts uploads that respecified buffer storage, once per upload however many buffers the batch
// has; the display list path does not count.
uint64_t allocations = 0;
GLuint gradient_texture = 0;
std::vector<uint8_t> gradient_pixels; // of gradient_texture
// The circle the texture fog was centred on by the last spherical_fog_begin.
float fog_centre_x = 0.0f, fog_centre_z = 0.0f, fog_radius = 1.0f;
// The method begin chose, so end undoes exactly that even if the setting changed in between.
int fog_method_smooth = 0;

// Every kind other than BATCH_FLOAT_POINTS is drawn as quads, so its vertex count should be a
// multiple of four.
GLenum primitive_of(int kind) { return kind == BATCH_FLOAT_POINTS ? GL_POINTS : GL_QUADS; }
GLenum position_type_of(int kind) { return kind == BATCH_SHORT_QUADS ? GL_SHORT : GL_FLOAT; }

// The texture module's fog gradient; until it is loaded (tools and tests that draw the world
// without the image set) an identical one of our own: grey levels rising linearly from 0 at the
// centre to 255 at 256 texels out, opaque.
GLuint gradient(void) {
    if (texture_gradient.texture_id)
        return texture_gradient.texture_id;
    if (gradient_texture)
        return gradient_texture;
    // The pixels are kept after the upload because spherical_fog_share reads the fog level from
    // them on the CPU.
    std::vector<uint8_t>& pixels = gradient_pixels;
    pixels.assign(static_cast<size_t>(GRADIENT_SIZE) * GRADIENT_SIZE * 4, 0);
    for (int i = -256; i < 256; i++)
        for (int j = -256; j < 256; j++) {
            // Distance from the centre times 255/256: 128 texels out gives 127.5, stored as 127.
            // The corners, about 362 texels out, exceed 255 and are capped in the next step, since
            // converting a larger float to uint8_t is undefined.
            float d = std::sqrt(static_cast<float>(i * i + j * j)) / 512.0f * 2.0f * 255.0f;
            uint8_t v = d < 255.0f ? static_cast<uint8_t>(d) : 255;
            uint8_t* p = &pixels[(static_cast<size_t>(i + 256) * GRADIENT_SIZE + (j + 256)) * 4];
            p[0] = p[1] = p[2] = v;
            // Under GL_BLEND the texture's alpha multiplies the fragment's, so full alpha leaves
            // the transparency of what is drawn unchanged.
            p[3] = 255;
        }
    glGenTextures(1, &gradient_texture);
    glBindTexture(GL_TEXTURE_2D, gradient_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GRADIENT_SIZE, GRADIENT_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return gradient_texture;
}

// The pixels of the gradient the fog draws with (RGBA, GRADIENT_SIZE square), nullptr when there
// are none to read.
const uint8_t* gradient_in_use(void) {
    const GLuint id = gradient();
    // Only a 512 x 512 image is accepted, because spherical_fog_share indexes the pixels with
    // GRADIENT_SIZE as the row length; another size would read wrong texels or run past the end.
    if (id == texture_gradient.texture_id)
        return texture_gradient.width == GRADIENT_SIZE && texture_gradient.height == GRADIENT_SIZE ? texture_gradient.pixels
                                                                                                   : nullptr;
    return gradient_pixels.size() == static_cast<size_t>(GRADIENT_SIZE) * GRADIENT_SIZE * 4 ? gradient_pixels.data()
                                                                                            : nullptr;
}

// Falls back to 128 for a zero or negative setting, which keeps the result positive: the fog
// planes divide by it.
float render_distance(void) { return settings.render_distance > 0.0f ? settings.render_distance : 128.0f; }

} // namespace

// Other modules read the state through const references like this one; changes go through the
// functions here.
const unsigned& gl_context_serial = context_serial;
const int& spherical_fog_active = fog_active;

// Changes only the flag and touches no GL state. The query, pause and resume calls trust this
// flag.
void spherical_fog_set_active(int on) { fog_active = on; }

const bool& gl_buffers_available = buffers_available;

void gl_set_buffers_available(bool on) { buffers_available = on; }

bool gl_load_entry_points(void) {
    // Raised before GLEW runs, so programs of the previous context count as stale even if loading
    // fails.
    context_serial++;
    // Makes GLEW load entry points by looking them up even where the driver's extension string
    // does not list them.
    glewExperimental = GL_TRUE;
    GLenum status = glewInit();
    // GLEW built for GLX reports "no GLX display" on some set-ups although the GL entry points load.
    if (status != GLEW_OK && !(status == 4 /* GLEW_ERROR_NO_GLX_DISPLAY */ && glGetString(GL_VERSION))) {
        log_error("GLEW failed to load the OpenGL entry points: %s",
                  reinterpret_cast<const char*>(glewGetErrorString(status)));
        return false;
    }
    return true;
}

// atoi stops at the first character that is not part of the number: "2.1 Mesa" gives 2. A string
// that starts with other text gives 0, as does null, and the probe then chooses display lists.
int gl_version_major(const char* version) {
    if (!version)
        return 0;
    return std::atoi(version);
}

// Needs a current context and loaded entry points, as it tests the function pointers that GLEW
// filled in.
void gl_probe_version(void) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = gl_version_major(version);
    // Buffer objects also need their entry points; a driver claiming 2.x without them stays on lists.
    buffers_available = major > 1 && glGenBuffers && glBufferData && glBufferSubData && glBindBuffer;
    log_info("OpenGL version %s, %s", version ? version : "(unknown)",
             buffers_available ? "buffer objects" : "display lists");
}

// Evaluated afresh on each call, while a batch holds objects only for the path in force when it
// was created. A batch must therefore be created, uploaded and drawn under the same answer; after
// a change it has to be destroyed and created again.
bool gl_use_display_lists(void) { return !buffers_available || settings.force_displaylist != 0; }

// A null source leaves that stage out of the program, so the fixed-function pipeline does its
// work. Returns 0 if shaders are unavailable or a compile or link fails, with nothing left
// allocated: deleting the program also frees shaders already attached and flagged for deletion.
uint32_t gl_build_program(const char* vertex_source, const char* fragment_source) {
    if (!glCreateProgram)
        return 0;
    GLuint program = glCreateProgram();
    const char* sources[2] = {vertex_source, fragment_source};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; i++) {
        if (!sources[i])
            continue;
        GLuint shader = glCreateShader(types[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char text[1024] = {0};
            glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
            log_error("shader compilation failed: %s", text);
            glDeleteShader(shader);
            glDeleteProgram(program);
            return 0;
        }
        glAttachShader(program, shader);
        // Flagged for deletion; it lives on while attached to the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char text[1024] = {0};
        glGetProgramInfoLog(program, sizeof text - 1, nullptr, text);
        log_error("shader program link failed: %s", text);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

uint32_t gl_context_program(GlProgram* program, const char* vertex_source, const char* fragment_source,
                            const char* warning) {
    if (!buffers_available)
        return 0;
    // The serial is stored before the build, so a failed build is remembered as id 0: later calls
    // in this context neither compile nor warn again. The old id is dropped without a delete,
    // since it belonged to another context.
    if (program->context != context_serial) {
        *program = GlProgram{0, context_serial, 1.0f};
        program->id = gl_build_program(vertex_source, fragment_source);
        // Preset to 1 so that the maximum point size stays usable if the query writes nothing.
        GLfloat range[2] = {1.0f, 1.0f};
        glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        program->size_max = range[1];
        if (!program->id)
            log_warn("%s", warning);
    }
    return program->id;
}

// An id from an earlier context is only forgotten, because the same number may name a different
// program in the current one.
void gl_program_release(GlProgram* program) {
    if (program->id && program->context == gl_context_serial)
        glDeleteProgram(program->id);
    *program = GlProgram{};
}

// The point size mode lets the vertex shader set each point's size. Multisampling is turned off
// because it makes GL rasterise plain points as discs instead of squares. The result tells whether
// it was on and must be handed to gl_points_end, which restores it.
bool gl_points_begin(uint32_t program) {
    glUseProgram(program);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    const bool multisampled = glIsEnabled(GL_MULTISAMPLE);
    if (multisampled)
        glDisable(GL_MULTISAMPLE);
    return multisampled;
}

void gl_points_end(bool multisampled) {
    if (multisampled)
        glEnable(GL_MULTISAMPLE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(0);
}

// Three shorts or three floats, tightly packed; this has to agree with the stride of 0 and the
// type given to glVertexPointer.
int draw_batch_bytes_per_vertex(int kind) { return kind == BATCH_SHORT_QUADS ? 6 : 12; }

// Overwrites the batch without deleting anything, so one already in use must go through
// draw_batch_destroy first.
void draw_batch_create(DrawBatch* batch, bool has_color, bool has_normal) {
    *batch = DrawBatch{};
    batch->has_color = has_color;
    batch->has_normal = has_normal;
    if (gl_use_display_lists()) {
        batch->list = glGenLists(1);
        return;
    }
    glGenBuffers(1, &batch->vertex_buffer);
    if (has_color)
        glGenBuffers(1, &batch->color_buffer);
    if (has_normal)
        glGenBuffers(1, &batch->normal_buffer);
}

void draw_batch_upload(DrawBatch* batch, uint32_t count, int kind, const void* colors, const void* positions,
                       const void* normals) {
    // Taken before the capacity is raised below, as the buffer path has to compare the count with
    // the storage that really exists.
    uint32_t previous_capacity = batch->capacity;
    batch->size = count;
    if (count > batch->capacity)
        batch->capacity = count;
    const bool with_color = batch->has_color && colors;
    const bool with_normal = batch->has_normal && normals;

    if (gl_use_display_lists()) {
        // Client array switches are not recorded in a display list, so they are set around its
        // compilation.
        glEnableClientState(GL_VERTEX_ARRAY);
        if (with_color)
            glEnableClientState(GL_COLOR_ARRAY);
        if (with_normal)
            glEnableClientState(GL_NORMAL_ARRAY);
        glNewList(batch->list, GL_COMPILE);
        if (count > 0) {
            if (with_color)
                glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
            glVertexPointer(3, position_type_of(kind), 0, positions);
            if (with_normal)
                glNormalPointer(GL_BYTE, 0, normals);
            // While a list is compiled, glDrawArrays copies the vertex data into it, so the
            // caller's arrays may be freed after the upload. A count of 0 skips this and leaves an
            // empty list in place of the old content.
            glDrawArrays(primitive_of(kind), 0, static_cast<GLsizei>(count));
        }
        glEndList();
        if (with_normal)
            glDisableClientState(GL_NORMAL_ARRAY);
        if (with_color)
            glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        return;
    }

    // New storage when the upload outgrows the old, or fills less than half of it (a chunk whose
    // mesh shrank for good keeps no more than it needs).
    const bool respecify = count > previous_capacity || count < previous_capacity / 2;
    // With a capacity of 100, counts from 50 to 100 reuse the storage, while 49 or 101 replace it
    // with storage of exactly that many vertices.
    if (respecify) {
        allocations++;
        batch->capacity = count;
    }
    // All buffers of the batch follow the same respecify decision, which keeps their capacities
    // equal. Null data allocates storage with undefined content when respecifying, and otherwise
    // leaves the old content.
    auto fill = [&](GLuint buffer, size_t bytes_per_vertex, const void* data) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        if (respecify)
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * bytes_per_vertex), data, GL_DYNAMIC_DRAW);
        else if (count > 0 && data)
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * bytes_per_vertex), data);
    };
    fill(batch->vertex_buffer, draw_batch_bytes_per_vertex(kind), positions);
    if (batch->has_color && batch->color_buffer)
        fill(batch->color_buffer, 4, colors);
    if (batch->has_normal && batch->normal_buffer)
        fill(batch->normal_buffer, 3, normals);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The kind must be the one used for the upload. A display list already has it compiled in and
// ignores the argument here.
void draw_batch_draw(const DrawBatch* batch, int kind) {
    if (gl_use_display_lists()) {
        if (batch->list)
            glCallList(batch->list);
        return;
    }
    draw_batch_draw_range(batch, kind, 0, batch->size);
}

// Works on buffer objects only; a batch made for display lists has no vertex buffer and draws
// nothing.
void draw_batch_draw_range(const DrawBatch* batch, int kind, uint32_t first, uint32_t count) {
    if (!batch->vertex_buffer || batch->size == 0 || first >= batch->size || count == 0)
        return;
    // Cannot wrap, as first is below size here. With a size of 100, first 80 and count 50, 20
    // vertices are drawn.
    count = std::min(count, batch->size - first);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (batch->has_color && batch->color_buffer) {
        glEnableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, batch->color_buffer);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    }
    if (batch->has_normal && batch->normal_buffer) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, batch->normal_buffer);
        glNormalPointer(GL_BYTE, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, batch->vertex_buffer);
    glVertexPointer(3, position_type_of(kind), 0, nullptr);
    // Each pointer call has already captured the buffer bound at that moment, so unbinding does
    // not affect the draw. It lets later code pass ordinary memory addresses to the pointer calls
    // again.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawArrays(primitive_of(kind), static_cast<GLint>(first), static_cast<GLsizei>(count));
    if (batch->has_normal && batch->normal_buffer)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (batch->has_color && batch->color_buffer)
        glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Clearing the batch at the end makes a second call do nothing and leaves it ready for
// draw_batch_create.
void draw_batch_destroy(DrawBatch* batch) {
    if (batch->list)
        glDeleteLists(batch->list, 1);
    GLuint buffers[3] = {batch->vertex_buffer, batch->color_buffer, batch->normal_buffer};
    for (GLuint b : buffers)
        if (b)
            glDeleteBuffers(1, &b);
    *batch = DrawBatch{};
}

uint64_t draw_batch_allocations(void) { return allocations; }

namespace {

// Texture method: on texture unit 1 the gradient, centred under the camera, blends every fragment
// into the fog colour by its horizontal distance.
void fog_by_texture(float camera_x, float camera_z, float r) {
    fog_centre_x = camera_x;
    fog_centre_z = camera_z;
    fog_radius = r;
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    const float env[4] = {fog_color[0], fog_color[1], fog_color[2], 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    // GL_BLEND mixes by the texture's grey level: 0 keeps the fragment's colour and 255 replaces
    // it with the environment colour, here the fog.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, gradient());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Maps the camera to 0.5 and a point r away along the axis to 0 or 1. With camera_x 100 and r
    // 128, x = 228 gives 0.890625 + 0.109375 = 1. Farther points clamp to the edge texels, which
    // are full fog.
    const float t_plane[4] = {0.5f / r, 0.0f, 0.0f, 0.5f - 0.5f * camera_x / r};
    const float s_plane[4] = {0.0f, 0.0f, 0.5f / r, 0.5f - 0.5f * camera_z / r};
    // Eye planes are transformed by the model-view in force now: load the bare view so the
    // planes stay fixed in the world.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(view_matrix);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_T, GL_EYE_PLANE, t_plane);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_S, GL_EYE_PLANE, s_plane);
    glPopMatrix();
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glActiveTexture(GL_TEXTURE0);
}

// Lighting method: a global ambient of the fog colour, cancelled near the camera by a spot light
// straight down from high above it.
void fog_by_lighting(float camera_x, float camera_z, float r) {
    // GL transforms a light's position and spot direction by the model-view in force when they are
    // set, so an identity model matrix is sent first to have them taken as world coordinates. The
    // model matrix and the caller's choice of current matrix are put back afterwards.
    float* saved = matrix_current();
    matrix_use(model_matrix);
    matrix_save();
    matrix_set_identity();
    matrix_send_modelview();
    matrix_restore();
    matrix_use(saved);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    // The fog comes from the global ambient through a white material ambient, and the spot's
    // negative ambient cancels it near the camera. Enabling colour material would otherwise
    // leave whatever colour happened to be current in the material ambient.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    const float ambient[4] = {fog_color[0], fog_color[1], fog_color[2], 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // The height works out as 4 * r, for example 512 at a distance of 128, so the cone's footprint
    // grows with the render distance.
    const float position[4] = {camera_x, MAP_HEIGHT * r * 0.0625f, camera_z, 1.0f};
    const float direction[3] = {0.0f, -1.0f, 0.0f};
    const float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float light_ambient[4] = {-fog_color[0], -fog_color[1], -fog_color[2], 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_AMBIENT, light_ambient);
    // About 14.6 degrees, which from a height of 4 * r covers a radius of roughly 1.04 * r at y =
    // 0. The exponent below fades the spot within it: about 37% is left at r / 2 and 2% at r, so
    // the fog closes in smoothly before the cone's edge.
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, std::tan(16.0f / 64.0f) / 3.1415f * 180.0f);
    glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128.0f);
    // Geometry drawn without normals of its own uses this one, facing up to the light.
    glNormal3f(0.0f, 1.0f, 0.0f);
}

} // namespace

void spherical_fog_begin(float camera_x, float camera_z) {
    const float r = render_distance();
    fog_method_smooth = settings.smooth_fog;
    if (fog_method_smooth)
        fog_by_lighting(camera_x, camera_z, r);
    else
        fog_by_texture(camera_x, camera_z, r);
    fog_active = 1;
}

// Returns the fog's share of the colour at a world position, from 0 to 1, or -1 if the texture
// method is not active or its pixels cannot be read. With the centre at 0, a radius of 128, x = 64
// and z = 0, row 384 and column 256 hold 127, giving about 0.498.
float spherical_fog_share(float x, float z) {
    if (!fog_active || fog_method_smooth)
        return -1.0f;
    const uint8_t* levels = gradient_in_use();
    if (!levels)
        return -1.0f;
    // The eye planes of fog_by_texture; the nearest texel, clamped to the edge.
    const float s = 0.5f / fog_radius * z + (0.5f - 0.5f * fog_centre_z / fog_radius);
    const float t = 0.5f / fog_radius * x + (0.5f - 0.5f * fog_centre_x / fog_radius);
    auto texel = [](float u) { return std::clamp(static_cast<int>(std::floor(u * GRADIENT_SIZE)), 0, GRADIENT_SIZE - 1); };
    return levels[(static_cast<size_t>(texel(t)) * GRADIENT_SIZE + static_cast<size_t>(texel(s))) * 4] / 255.0f;
}

// Switches off only the enables of unit 1. The texture binding, environment and planes stay, so
// resume merely has to enable them again, and fog_active remains set throughout.
void spherical_fog_texture_pause(void) {
    if (!fog_active || fog_method_smooth)
        return;
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

void spherical_fog_texture_resume(void) {
    if (!fog_active || fog_method_smooth)
        return;
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glActiveTexture(GL_TEXTURE0);
}

// Undoes the method remembered from begin, whatever the setting says now. Unit 0 is made active
// again because other code expects to work on it.
void spherical_fog_end(void) {
    if (!fog_method_smooth) {
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
    } else {
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT1);
        glDisable(GL_LIGHTING);
        // OpenGL's default global ambient, so later lighting is not tinted by the fog colour.
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    }
    fog_active = 0;
}
