#pragma once
// Growable quad collector: positions, per-vertex colours and optional normals, ready to be drawn
// from client arrays or uploaded into a DrawBatch (render/tesselator_draw.h). One thread fills a
// tesselator at a time.
#include <cstdint>

enum { VERTEX_SHORT = 0, VERTEX_FLOAT = 1 };

// Faces of an axis-aligned cube; vertices are emitted counter-clockwise seen from outside.
enum {
    FACE_XMIN = 0,
    FACE_XMAX = 1,
    FACE_YMIN = 2,
    FACE_YMAX = 3,
    FACE_ZMIN = 4,
    FACE_ZMAX = 5,
};

// Corner offsets of the four vertices of each cube face, in emission order.
inline constexpr int8_t TESSELATOR_FACE_CORNERS[6][12] = {
    {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0}, // FACE_XMIN
    {1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1}, // FACE_XMAX
    {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, // FACE_YMIN
    {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0}, // FACE_YMAX
    {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, // FACE_ZMIN
    {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}, // FACE_ZMAX
};

enum { TESSELATOR_INITIAL_QUADS = 128, TESSELATOR_QUAD_VERTICES = 4 };

struct Tesselator {
    void* vertices;     // 12 coordinates per quad: int16_t or float by vertex_type
    int8_t* normals;    // 12 signed bytes per quad, or nullptr without normals
    uint32_t* colors;   // 4 per quad, R, G, B, A bytes in memory order
    uint32_t quad_count;
    int32_t quad_capacity;
    int32_t has_normal;
    uint32_t color;     // current colour, RGBA bytes in memory order
    int8_t normal[3];   // current normal
    int32_t vertex_type;
};

void tesselator_create(Tesselator* t, int vertex_type, int has_normal);
void tesselator_reset(Tesselator* t);
void tesselator_free(Tesselator* t);
// Makes room for one more quad, doubling the storage when full. Out of memory is fatal.
void tesselator_check_space(Tesselator* t);
void tesselator_set_color(Tesselator* t, uint32_t rgba);
void tesselator_set_normal(Tesselator* t, int8_t x, int8_t y, int8_t z);
void tesselator_add_quad_s(Tesselator* t, const int16_t coords[12]);
void tesselator_add_quad_f(Tesselator* t, const float coords[12]);
void tesselator_add_quad_colored(Tesselator* t, const int16_t coords[12], const uint32_t colors[4],
                                 const int8_t normals[12]);
// Face of the unit cube at the integer corner (x, y, z); an unknown face adds nothing.
void tesselator_add_face_s(Tesselator* t, int face, int16_t x, int16_t y, int16_t z);
// Face of the cube of edge s at the float corner (x, y, z); an unknown face adds nothing.
void tesselator_add_face_f(Tesselator* t, int face, float x, float y, float z, float s);

// Bytes per coordinate of the tesselator's vertex type.
inline int tesselator_coord_size(const Tesselator* t) { return t->vertex_type == VERTEX_FLOAT ? 4 : 2; }
