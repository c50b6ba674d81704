/*
 * Collects quads into parallel arrays of positions, colours and optional normals, all indexed by
 * quad_count. After tesselator_create, a caller sets the current colour and normal and then adds
 * quads or faces; faces are turned into quads first. An add makes room, writes its attributes at
 * quad_count and only then raises the count. Positions are stored as shorts or floats as chosen at
 * creation, and input of the other kind is converted.
 */
#include "base/tesselator.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"

namespace {

constexpr int COORDS_PER_QUAD = 12;
constexpr int VERTICES_PER_QUAD = TESSELATOR_QUAD_VERTICES;


} // namespace

void tesselator_create(Tesselator* t, int vertex_type, int has_normal) {
    // Clears the struct without freeing anything, so arrays it already owns must go through
    // tesselator_free first. It also leaves normals null when they are not wanted.
    std::memset(t, 0, sizeof *t);
    // Anything but VERTEX_FLOAT becomes VERTEX_SHORT. This is set before the allocation because
    // the coordinate size is worked out from the struct.
    t->vertex_type = vertex_type == VERTEX_FLOAT ? VERTEX_FLOAT : VERTEX_SHORT;
    t->has_normal = has_normal ? 1 : 0;
    t->quad_capacity = TESSELATOR_INITIAL_QUADS;
    t->color = 0xFFFFFFFFu;
    size_t n = TESSELATOR_INITIAL_QUADS;
    t->vertices = std::malloc(n * COORDS_PER_QUAD * tesselator_coord_size(t));
    t->colors = static_cast<uint32_t*>(std::malloc(n * VERTICES_PER_QUAD * sizeof(uint32_t)));
    if (t->has_normal)
        t->normals = static_cast<int8_t*>(std::malloc(n * COORDS_PER_QUAD));
    if (!t->vertices || !t->colors || (t->has_normal && !t->normals))
        LOG_OUT_OF_MEMORY();
}

// The arrays and their capacity stay for the next batch, as do the current colour and normal.
void tesselator_reset(Tesselator* t) { t->quad_count = 0; }

// The vertex type and normal flag survive, and zero capacity makes the next add allocate afresh at
// the initial size, so the tesselator can be used again.
void tesselator_free(Tesselator* t) {
    std::free(t->vertices);
    std::free(t->colors);
    std::free(t->normals);
    t->vertices = nullptr;
    t->colors = nullptr;
    t->normals = nullptr;
    t->quad_count = 0;
    t->quad_capacity = 0;
}

void tesselator_check_space(Tesselator* t) {
    if (static_cast<int64_t>(t->quad_count) < t->quad_capacity)
        return;
    // Doubling keeps the number of reallocations small as quads pile up; a capacity of zero, left
    // by tesselator_free, starts again at the initial size.
    size_t cap = t->quad_capacity > 0 ? static_cast<size_t>(t->quad_capacity) * 2 : static_cast<size_t>(TESSELATOR_INITIAL_QUADS);
    // quad_capacity is a signed 32-bit count, so a doubled value beyond that range is treated as
    // running out of memory.
    if (cap > INT32_MAX)
        LOG_OUT_OF_MEMORY();
    // Each array keeps its old block until its new one exists, so a failure loses nothing before the exit.
    void* vertices = std::realloc(t->vertices, cap * COORDS_PER_QUAD * tesselator_coord_size(t));
    if (!vertices)
        LOG_OUT_OF_MEMORY();
    t->vertices = vertices;
    uint32_t* colors = static_cast<uint32_t*>(std::realloc(t->colors, cap * VERTICES_PER_QUAD * sizeof(uint32_t)));
    if (!colors)
        LOG_OUT_OF_MEMORY();
    t->colors = colors;
    if (t->has_normal) {
        int8_t* normals = static_cast<int8_t*>(std::realloc(t->normals, cap * COORDS_PER_QUAD));
        if (!normals)
            LOG_OUT_OF_MEMORY();
        t->normals = normals;
    }
    // Raised only after all the arrays have grown, so the capacity never promises room that one of
    // them lacks.
    t->quad_capacity = static_cast<int32_t>(cap);
}

void tesselator_set_color(Tesselator* t, uint32_t rgba) { t->color = rgba; }

void tesselator_set_normal(Tesselator* t, int8_t x, int8_t y, int8_t z) {
    t->normal[0] = x;
    t->normal[1] = y;
    t->normal[2] = z;
}

namespace {

// Writes the current colour and normal for the quad at index quad_count.
void put_current_attributes(Tesselator* t) {
    // Must run after the space check, which may move the arrays, and before quad_count is raised.
    uint32_t* c = t->colors + t->quad_count * VERTICES_PER_QUAD;
    for (int i = 0; i < VERTICES_PER_QUAD; i++)
        c[i] = t->color;
    if (t->has_normal) {
        int8_t* n = t->normals + t->quad_count * COORDS_PER_QUAD;
        for (int i = 0; i < VERTICES_PER_QUAD; i++)
            std::memcpy(n + i * 3, t->normal, 3);
    }
}

} // namespace

void tesselator_add_quad_s(Tesselator* t, const int16_t coords[12]) {
    // Every short fits a float exactly. The call cannot bounce back here, because the float
    // version converts only when the type is not VERTEX_FLOAT.
    if (t->vertex_type != VERTEX_SHORT) {
        float f[COORDS_PER_QUAD];
        for (int i = 0; i < COORDS_PER_QUAD; i++)
            f[i] = coords[i];
        tesselator_add_quad_f(t, f);
        return;
    }
    tesselator_check_space(t);
    std::memcpy(static_cast<int16_t*>(t->vertices) + t->quad_count * COORDS_PER_QUAD, coords,
                COORDS_PER_QUAD * sizeof(int16_t));
    put_current_attributes(t);
    t->quad_count++;
}

void tesselator_add_quad_f(Tesselator* t, const float coords[12]) {
    if (t->vertex_type != VERTEX_FLOAT) {
        // A short tesselator cannot hold fractions; truncating keeps whole-block geometry exact.
        int16_t s[COORDS_PER_QUAD];
        // The cast drops the fraction towards zero, so 2.75 becomes 2 and -0.5 becomes 0; the
        // whole part must fit 16 bits.
        for (int i = 0; i < COORDS_PER_QUAD; i++)
            s[i] = static_cast<int16_t>(coords[i]);
        tesselator_add_quad_s(t, s);
        return;
    }
    tesselator_check_space(t);
    std::memcpy(static_cast<float*>(t->vertices) + t->quad_count * COORDS_PER_QUAD, coords,
                COORDS_PER_QUAD * sizeof(float));
    put_current_attributes(t);
    t->quad_count++;
}

// Takes a colour for each vertex and leaves the current colour and normal unchanged. Null normals
// mean the current normal for all four vertices; normals are ignored when the tesselator keeps
// none.
void tesselator_add_quad_colored(Tesselator* t, const int16_t coords[12], const uint32_t colors[4],
                                 const int8_t normals[12]) {
    tesselator_check_space(t);
    if (t->vertex_type == VERTEX_SHORT) {
        std::memcpy(static_cast<int16_t*>(t->vertices) + t->quad_count * COORDS_PER_QUAD, coords,
                    COORDS_PER_QUAD * sizeof(int16_t));
    } else {
        float* v = static_cast<float*>(t->vertices) + t->quad_count * COORDS_PER_QUAD;
        for (int i = 0; i < COORDS_PER_QUAD; i++)
            v[i] = coords[i];
    }
    std::memcpy(t->colors + t->quad_count * VERTICES_PER_QUAD, colors, VERTICES_PER_QUAD * sizeof(uint32_t));
    if (t->has_normal) {
        int8_t* n = t->normals + t->quad_count * COORDS_PER_QUAD;
        if (normals)
            std::memcpy(n, normals, COORDS_PER_QUAD);
        else
            for (int i = 0; i < VERTICES_PER_QUAD; i++)
                std::memcpy(n + i * 3, t->normal, 3);
    }
    t->quad_count++;
}

void tesselator_add_face_s(Tesselator* t, int face, int16_t x, int16_t y, int16_t z) {
    if (face < 0 || face > 5)
        return;
    int16_t v[COORDS_PER_QUAD];
    const int16_t base[3] = {x, y, z};
    // i % 3 picks the axis and i / 3 the vertex: entry 7 is the y of the third vertex. The sum
    // must still fit 16 bits.
    for (int i = 0; i < COORDS_PER_QUAD; i++)
        v[i] = static_cast<int16_t>(base[i % 3] + TESSELATOR_FACE_CORNERS[face][i]);
    tesselator_add_quad_s(t, v);
}

// s scales the corner offsets but not the position: at x = 10 with s = 0.5, an offset of 1 gives
// 10.5. A short tesselator then stores 10. Faces outside 0 to 5 add nothing.
void tesselator_add_face_f(Tesselator* t, int face, float x, float y, float z, float s) {
    if (face < 0 || face > 5)
        return;
    float v[COORDS_PER_QUAD];
    const float base[3] = {x, y, z};
    for (int i = 0; i < COORDS_PER_QUAD; i++)
        v[i] = base[i % 3] + TESSELATOR_FACE_CORNERS[face][i] * s;
    tesselator_add_quad_f(t, v);
}
