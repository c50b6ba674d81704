// Chunk meshing, run on the worker threads: one quad per visible face, or (greedy) the faces of one
// direction, plane and colour joined into rectangles. Touches nothing but its arguments and the
// calling thread's scratch.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "world/chunk.h"

namespace {

constexpr int CHUNK_SUN_STEPS = 9;

struct SolidReader {
    const uint32_t* words;
    int x0, y0, width, height;

    // Store coordinates; x and y wrap around the map, above the top and below the bottom is air.
    bool solid(int x, int y, int z) const {
        if ((unsigned)z >= (unsigned)CHUNK_DEPTH)
            return false;
        const int rx = (x - x0) & (CHUNK_WORLD - 1);
        const int ry = (y - y0) & (CHUNK_WORLD - 1);
        if (rx >= width || ry >= height) {
            // Outside the copied window: only a caller that copied too little gets here.
            return false;
        }
        const uint32_t w = words[2 * ((size_t)ry * (size_t)width + (size_t)rx) + (size_t)(z >> 5)];
        return (w >> (z & 31)) & 1u;
    }
};

struct FaceDir {
    int dx, dy, dz; // store-space neighbour offset
    int face;
    float shade;
};

// Store directions in emission order: -y, +y, -x, +x, top, bottom.
const FaceDir FACE_DIRS[6] = {
    {0, -1, 0, FACE_ZMIN, 0.875f}, {0, 1, 0, FACE_ZMAX, 0.625f}, {-1, 0, 0, FACE_XMIN, 0.75f},
    {1, 0, 0, FACE_XMAX, 0.75f},   {0, 0, -1, FACE_YMAX, 1.0f},  {0, 0, 1, FACE_YMIN, 0.5f},
};

inline uint32_t chunk_rgba(int r, int g, int b) {
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0xFF000000u;
}

// The block's red, green and blue darkened by the solid cells on its sun diagonal (above and
// towards -y); a block in the top layer is never shaded.
void chunk_sun_shaded(const SolidReader& s, int x, int y, int z, uint32_t color, int rgb[3]) {
    rgb[0] = (int)(color >> 16 & 0xFF);
    rgb[1] = (int)(color >> 8 & 0xFF);
    rgb[2] = (int)(color & 0xFF);
    if (z == 0)
        return;
    int sun = 127;
    for (int k = 1; k <= CHUNK_SUN_STEPS && z - k >= 0; k++)
        if (s.solid(x, y - k, z - k))
            sun -= 20 - 2 * k;
    const float f = (float)sun / 127.0f;
    for (int i = 0; i < 3; i++)
        rgb[i] = (int)((float)rgb[i] * f);
}

// Whether the face towards d shows: its neighbour is air, and the bottom layer never shows its
// underside.
bool chunk_face_shown(const SolidReader& s, const FaceDir& d, int x, int y, int z) {
    if (d.dz > 0 && z == CHUNK_DEPTH - 1)
        return false;
    return !s.solid(x + d.dx, y + d.dy, z + d.dz);
}

uint32_t chunk_face_rgba(const int rgb[3], float shade) {
    return chunk_rgba((int)((float)rgb[0] * shade), (int)((float)rgb[1] * shade), (int)((float)rgb[2] * shade));
}

// Occlusion of a face vertex from the cells around the air cell n in front of the face. The vertex
// (rendering coordinates) lies on one corner of n's face plane; step towards it along both in-plane
// axes.
float chunk_vertex_occlusion(const SolidReader& s, const int n_render[3], int normal_axis, const int16_t v[3],
                             const int cell_render[3]) {
    int off_a[3] = {0, 0, 0};
    int off_b[3] = {0, 0, 0};
    const int axis_a = normal_axis == 0 ? 1 : 0;
    const int axis_b = normal_axis == 2 ? 1 : 2;
    off_a[axis_a] = v[axis_a] == cell_render[axis_a] ? -1 : 1;
    off_b[axis_b] = v[axis_b] == cell_render[axis_b] ? -1 : 1;
    // Rendering (x, y, z) is store (x, z, 63 - y).
    auto solid_render = [&](const int o1[3], const int o2[3]) {
        const int rx = n_render[0] + o1[0] + o2[0];
        const int ry = n_render[1] + o1[1] + o2[1];
        const int rz = n_render[2] + o1[2] + o2[2];
        return s.solid(rx, rz, CHUNK_DEPTH - 1 - ry);
    };
    const int zero[3] = {0, 0, 0};
    const bool side1 = solid_render(off_a, zero);
    const bool side2 = solid_render(off_b, zero);
    if (side1 && side2)
        return 0.25f;
    const bool corner = solid_render(off_a, off_b);
    return 1.0f - 0.25f * (float)((int)side1 + (int)side2 + (int)corner);
}

// The face's quad from the cube-face table, recoloured per vertex by its occlusion.
void chunk_add_occluded_face(const SolidReader& s, const FaceDir& d, int x, int y, int z, const int rgb[3],
                             Tesselator* t) {
    const int h = CHUNK_DEPTH - 1 - z;
    tesselator_add_face_s(t, d.face, (int16_t)x, (int16_t)h, (int16_t)y);
    const uint32_t q = t->quad_count - 1;
    const int16_t* v = (const int16_t*)t->vertices + (size_t)q * 12;
    const int cell_render[3] = {x, h, y};
    const int n_render[3] = {x + d.dx, h - d.dz, y + d.dy};
    const int normal_axis = d.dx ? 0 : (d.dz ? 1 : 2);
    for (int k = 0; k < 4; k++) {
        const float a = chunk_vertex_occlusion(s, n_render, normal_axis, v + 3 * k, cell_render);
        t->colors[(size_t)q * 4 + (size_t)k] = chunk_rgba((int)((float)rgb[0] * d.shade * a),
                                                          (int)((float)rgb[1] * d.shade * a),
                                                          (int)((float)rgb[2] * d.shade * a));
    }
}

} // namespace

void chunk_build_mesh(const MapBlock* blocks, int count, const ChunkSolids* solids, Tesselator* t, int* max_height,
                      int ambient_occlusion) {
    const SolidReader s = {solids->words, solids->x0, solids->y0, solids->width, solids->height};
    int highest = 0;
    for (int i = 0; i < count; i++) {
        const uint32_t key = blocks[i].position;
        const int x = map_store_key_x(key), y = map_store_key_y(key), z = map_store_key_z(key);
        const int h = CHUNK_DEPTH - 1 - z;
        int rgb[3];
        chunk_sun_shaded(s, x, y, z, blocks[i].color, rgb);
        for (const FaceDir& d : FACE_DIRS) {
            if (!chunk_face_shown(s, d, x, y, z))
                continue;
            if (ambient_occlusion) {
                chunk_add_occluded_face(s, d, x, y, z, rgb, t);
                continue;
            }
            tesselator_set_color(t, chunk_face_rgba(rgb, d.shade));
            tesselator_add_face_s(t, d.face, (int16_t)x, (int16_t)h, (int16_t)y);
        }
        if (h > highest)
            highest = h;
    }
    *max_height = highest + 1;
}

// --- greedy meshing -------------------------------------------------------------------------------
//
// Each direction's faces lie in planes of cells in the chunk's own rendering coordinates (x 0..15,
// y 0..63, z 0..15): a plane per cell layer along the face's normal, rows of 16 cells (u) stacked
// along v. The greedy cover takes the first face left in (v, u) order, as wide as faces of its
// colour continue in its row, then as tall as full rows of that width allow.
//
// Where a corner of one rectangle lies inside an edge of another (a T-junction) the rasterizer
// rounds the corner and the edge differently and opens a crack of a pixel here and there. So every
// line of the chunk's lattice has one set of points that all geometry on it keeps: an edge is drawn
// through every point of its line that lies inside it, as triangles (or quads of two points on each
// of two parallel edges) when it has any. Inside the chunk a line's points are the corners of the
// rectangles on it. A line in the chunk's border is shared with the neighbouring chunk, whose
// rectangles are not known here; its points are where what meets it changes, on either side (both
// meshes read the same cells there), and the rectangles that reach it end only at such points: the
// faces next to the side borders lie in strips up (or across) them, those in a border plane in
// strips along it one block high, and a rectangle grows into a horizontal plane's last row only
// where its ends are points of that border. Last, rectangles of one colour that share a whole edge
// are joined, which leaves every line's points as they were.

namespace {

// Rendering axes of each direction of FACE_DIRS: the normal, u along a chunk side (16 cells), v.
struct PlaneAxes {
    int normal, u, v;
};
const PlaneAxes PLANE_AXES[6] = {{2, 0, 1}, {2, 0, 1}, {0, 2, 1}, {0, 2, 1}, {1, 0, 2}, {1, 0, 2}};
constexpr int DIRS = 6;
constexpr int DIR_TOP = 4, DIR_BOTTOM = 5;
constexpr int RENDER_EXTENT[3] = {CHUNK_SIZE, CHUNK_DEPTH, CHUNK_SIZE};
constexpr int PLANE_CELLS = CHUNK_SIZE * CHUNK_SIZE * CHUNK_DEPTH; // one direction's planes together
constexpr int LAST = CHUNK_SIZE - 1;

// The chunk's sides in rendering axes (z runs along store y), in the order of ChunkSurroundings.
enum { SIDE_XMIN, SIDE_XMAX, SIDE_ZMIN, SIDE_ZMAX, SIDES };
struct SideInfo {
    int across, at;       // the axis the side crosses and where its plane lies
    int along;            // the axis along it
    int own_in_plane;     // direction of the faces of the chunk's cells that lie in the side's plane
    int outside_in_plane; // and of the neighbour's cells
    int lo, hi;           // directions along the side
};
const SideInfo SIDE_INFO[SIDES] = {
    {0, 0, 2, 2, 3, 0, 1},
    {0, CHUNK_SIZE, 2, 3, 2, 0, 1},
    {2, 0, 0, 0, 1, 2, 3},
    {2, CHUNK_SIZE, 0, 1, 0, 2, 3},
};

// Lattice points of the chunk: x 0..16, y 0..64, z 0..16.
constexpr int LATTICE_X = CHUNK_SIZE + 1, LATTICE_Y = CHUNK_DEPTH + 1, LATTICE_Z = CHUNK_SIZE + 1;
constexpr int LATTICE_WORDS = (LATTICE_X * LATTICE_Y * LATTICE_Z + 31) / 32;

struct GreedyRect {
    uint8_t dir, plane, u, v, w, h;
    uint32_t color;
};

struct Point {
    int16_t p[3];
};

// A face-showing block of the chunk: its cell, the directions it shows faces in, its colour after
// the sun shadow (0x00BBGGRR).
struct GreedyBlock {
    uint8_t c[3];
    uint8_t shown;
    uint32_t shaded;
};

struct GreedyScratch {
    // One direction's face colours by plane, then v, u; 0 where no face shows. All 0 between uses:
    // the cover takes every face it uses.
    uint32_t cells[PLANE_CELLS];
    uint64_t rows[CHUNK_DEPTH]; // per plane: the rows holding a face
    uint64_t planes;            // the planes holding a face
    // The faces of the cells next to each side, the chunk's own and its neighbours', by position
    // along the side, height and direction. All 0 between builds.
    uint32_t inside[SIDES][CHUNK_SIZE][CHUNK_DEPTH][DIRS];
    uint32_t outside[SIDES][CHUNK_SIZE][CHUNK_DEPTH][DIRS];
    // Per side and position along it: the heights at which its cell or the neighbour's has a face.
    uint64_t side_heights[SIDES][CHUNK_SIZE];
    // The points of the lines in each side's plane: the lines along it by height (bit t: position
    // t, 0..16) and the lines up it by position (bit k: height k, 0..63).
    uint32_t along_points[SIDES][LATTICE_Y];
    uint64_t up_points[SIDES][LATTICE_X];
    uint32_t lattice[LATTICE_WORDS]; // the rectangles' corners
    std::vector<GreedyBlock> blocks;
    std::vector<GreedyRect> rects;
    std::vector<Point> outline;
};

// Scratch records not in use: one is taken for each build and given back after it, so there are
// as many as builds ran at once, until chunk_mesh_release_scratch lets them go. Never destroyed:
// the workers may still give one back while the process ends.
struct ScratchPool {
    std::mutex lock;
    std::vector<std::unique_ptr<GreedyScratch>> idle;
};
ScratchPool& scratch_pool = *new ScratchPool();

std::unique_ptr<GreedyScratch> scratch_take(void) {
    {
        std::lock_guard lock(scratch_pool.lock);
        if (!scratch_pool.idle.empty()) {
            std::unique_ptr<GreedyScratch> g = std::move(scratch_pool.idle.back());
            scratch_pool.idle.pop_back();
            return g;
        }
    }
    return std::make_unique<GreedyScratch>();
}

void scratch_give(std::unique_ptr<GreedyScratch> g) {
    std::lock_guard lock(scratch_pool.lock);
    scratch_pool.idle.push_back(std::move(g));
}

int row_count(int dir) { return RENDER_EXTENT[PLANE_AXES[dir].v]; }

size_t cell_index(int dir, const int c[3]) {
    const PlaneAxes& a = PLANE_AXES[dir];
    return ((size_t)c[a.normal] * (size_t)row_count(dir) + (size_t)c[a.v]) * CHUNK_SIZE + (size_t)c[a.u];
}

// A store coordinate relative to the chunk's first column: -1 for the column before it.
int chunk_local(int v, int origin) { return ((v - origin + 1) & (CHUNK_WORLD - 1)) - 1; }

// The colours of the block's faces of the directions in dirs that show, 0 for the others.
void greedy_block_faces(const SolidReader& s, const MapBlock& b, unsigned dirs, uint32_t faces[DIRS]) {
    const int x = map_store_key_x(b.position), y = map_store_key_y(b.position), z = map_store_key_z(b.position);
    int rgb[3];
    chunk_sun_shaded(s, x, y, z, b.color, rgb);
    for (int d = 0; d < DIRS; d++)
        faces[d] = (dirs >> d & 1u) && chunk_face_shown(s, FACE_DIRS[d], x, y, z) ? chunk_face_rgba(rgb, FACE_DIRS[d].shade)
                                                                                 : 0;
}

// The sides whose border the cell at (lx, lz) lies next to, with its position along each.
int cell_sides(int lx, int lz, int sides[2], int along[2]) {
    int n = 0;
    auto add = [&](bool next_to, int side, int t) {
        if (next_to) {
            sides[n] = side;
            along[n++] = t;
        }
    };
    add(lx == 0, SIDE_XMIN, lz);
    add(lx == LAST, SIDE_XMAX, lz);
    add(lz == 0, SIDE_ZMIN, lx);
    add(lz == LAST, SIDE_ZMAX, lx);
    return n;
}

// The chunk's blocks that show faces, with their colours; the faces of those next to a side also
// go (or, with clear, come back out of) inside. Returns the highest block height.
int greedy_collect(const MapBlock* blocks, int count, const SolidReader& s, int x0, int y0, GreedyScratch& g) {
    memset(g.side_heights, 0, sizeof(g.side_heights));
    g.blocks.clear();
    int highest = 0;
    for (int i = 0; i < count; i++) {
        const int c[3] = {chunk_local(map_store_key_x(blocks[i].position), x0),
                          CHUNK_DEPTH - 1 - map_store_key_z(blocks[i].position),
                          chunk_local(map_store_key_y(blocks[i].position), y0)};
        if (c[0] < 0 || c[0] > LAST || c[2] < 0 || c[2] > LAST || c[1] < 0)
            continue; // not a cell of this chunk
        uint32_t faces[DIRS];
        greedy_block_faces(s, blocks[i], 0x3F, faces);
        GreedyBlock b = {{(uint8_t)c[0], (uint8_t)c[1], (uint8_t)c[2]}, 0, 0};
        for (int d = 0; d < DIRS; d++)
            b.shown |= faces[d] ? (uint8_t)(1u << d) : 0;
        if (!b.shown)
            continue;
        int rgb[3];
        const uint32_t key = blocks[i].position;
        chunk_sun_shaded(s, map_store_key_x(key), map_store_key_y(key), map_store_key_z(key), blocks[i].color, rgb);
        b.shaded = (uint32_t)rgb[0] | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2] << 16;
        g.blocks.push_back(b);
        int sides[2], along[2];
        for (int k = cell_sides(c[0], c[2], sides, along) - 1; k >= 0; k--) {
            memcpy(g.inside[sides[k]][along[k]][c[1]], faces, sizeof(faces));
            g.side_heights[sides[k]][along[k]] |= 1ull << c[1];
        }
        highest = std::max(highest, c[1]);
    }
    return highest;
}

// Takes the faces of the cells next to the sides back out of inside.
void greedy_clear_inside(GreedyScratch& g) {
    for (const GreedyBlock& b : g.blocks) {
        int sides[2], along[2];
        for (int k = cell_sides(b.c[0], b.c[2], sides, along) - 1; k >= 0; k--)
            memset(g.inside[sides[k]][along[k]][b.c[1]], 0, sizeof(uint32_t) * DIRS);
    }
}

// Lays the chunk's faces of one direction into the planes.
void greedy_fill(int dir, GreedyScratch& g) {
    const PlaneAxes& a = PLANE_AXES[dir];
    g.planes = 0;
    for (const GreedyBlock& b : g.blocks) {
        if (!(b.shown >> dir & 1u))
            continue;
        const int c[3] = {b.c[0], b.c[1], b.c[2]};
        const int channels[3] = {(int)(b.shaded & 0xFF), (int)(b.shaded >> 8 & 0xFF), (int)(b.shaded >> 16 & 0xFF)};
        const int plane = c[a.normal];
        if (!(g.planes >> plane & 1u))
            g.rows[plane] = 0;
        g.planes |= 1ull << plane;
        g.rows[plane] |= 1ull << c[a.v];
        g.cells[cell_index(dir, c)] = chunk_face_rgba(channels, FACE_DIRS[dir].shade);
    }
}

// Where a block of the surroundings lies next to side: its position along the side, or -1 when it
// lies elsewhere.
int outside_position(int side, int lx, int lz) {
    const SideInfo& si = SIDE_INFO[side];
    const int across = si.across == 0 ? lx : lz, along = si.across == 0 ? lz : lx;
    if (across != (si.at == 0 ? -1 : CHUNK_SIZE) || along < 0 || along > LAST)
        return -1;
    return along;
}

// Lays (or, with clear, takes back) the faces of the neighbours' cells next to the sides that
// border lines meet: the top and bottom, the two along the side and the one in the side's plane.
void greedy_fill_outside(const ChunkSurroundings& around, const SolidReader& s, int x0, int y0, bool clear,
                         GreedyScratch& g) {
    const MapBlock* b = around.blocks;
    for (int side = 0; side < SIDES; side++) {
        const SideInfo& si = SIDE_INFO[side];
        const unsigned dirs = 1u << DIR_TOP | 1u << DIR_BOTTOM | 1u << si.lo | 1u << si.hi | 1u << si.outside_in_plane;
        for (int i = 0; i < around.count[side]; i++, b++) {
            const int t = outside_position(side, chunk_local(map_store_key_x(b->position), x0),
                                           chunk_local(map_store_key_y(b->position), y0));
            const int k = CHUNK_DEPTH - 1 - map_store_key_z(b->position);
            if (t < 0 || k < 0)
                continue;
            uint32_t* faces = g.outside[side][t][k];
            if (clear) {
                memset(faces, 0, sizeof(uint32_t) * DIRS);
                continue;
            }
            greedy_block_faces(s, *b, dirs, faces);
            g.side_heights[side][t] |= 1ull << k;
        }
    }
}

// The face of direction dir of the chunk's cell at position t along side and height k (0 outside).
uint32_t own_face(const GreedyScratch& g, int side, int t, int k, int dir) {
    if (t < 0 || t > LAST || k < 0 || k >= CHUNK_DEPTH)
        return 0;
    return g.inside[side][t][k][dir];
}

uint32_t outside_face(const GreedyScratch& g, int side, int t, int k, int dir) {
    if (t < 0 || t > LAST || k < 0 || k >= CHUNK_DEPTH)
        return 0;
    return g.outside[side][t][k][dir];
}

// What meets the segment from position t to t + 1 on the line along side at height y, from both
// sides: the tops below it, the bottoms above it, the faces in the side's plane on either hand.
struct Meeting {
    uint32_t faces[4];
    uint32_t in_plane[4];
    bool operator!=(const Meeting& o) const {
        return memcmp(faces, o.faces, sizeof(faces)) != 0 || memcmp(in_plane, o.in_plane, sizeof(in_plane)) != 0;
    }
    bool has_in_plane(void) const { return in_plane[0] | in_plane[1] | in_plane[2] | in_plane[3]; }
};

Meeting along_meeting(const GreedyScratch& g, int side, int t, int y) {
    const SideInfo& si = SIDE_INFO[side];
    return {{own_face(g, side, t, y - 1, DIR_TOP), outside_face(g, side, t, y - 1, DIR_TOP),
             own_face(g, side, t, y, DIR_BOTTOM), outside_face(g, side, t, y, DIR_BOTTOM)},
            {own_face(g, side, t, y - 1, si.own_in_plane), own_face(g, side, t, y, si.own_in_plane),
             outside_face(g, side, t, y - 1, si.outside_in_plane), outside_face(g, side, t, y, si.outside_in_plane)}};
}

// The same for the segment from height k to k + 1 on the line up the side at position t: the faces
// along the side that end there.
Meeting up_meeting(const GreedyScratch& g, int side, int t, int k) {
    const SideInfo& si = SIDE_INFO[side];
    return {{own_face(g, side, t - 1, k, si.hi), own_face(g, side, t, k, si.lo),
             outside_face(g, side, t - 1, k, si.hi), outside_face(g, side, t, k, si.lo)},
            {own_face(g, side, t - 1, k, si.own_in_plane), own_face(g, side, t, k, si.own_in_plane),
             outside_face(g, side, t - 1, k, si.outside_in_plane), outside_face(g, side, t, k, si.outside_in_plane)}};
}

// A line's points from what meets its segments: where that changes, and, on a line up a side,
// both ends of every segment a face of the side's plane meets (those faces lie in strips along the
// side, one block high). Only the segments in candidates can meet anything.
template <typename Bits, typename MeetingAt>
Bits line_points(uint64_t candidates, bool up, MeetingAt meeting_at) {
    Bits points = 1;
    Meeting previous{};
    int last = -2;
    for (; candidates; candidates &= candidates - 1) {
        const int i = __builtin_ctzll(candidates);
        const Meeting m = meeting_at(i);
        if (up && m.has_in_plane())
            points |= (Bits)3 << i;
        if (i != last + 1)
            previous = Meeting{};
        if (i > 0 && m != previous)
            points |= (Bits)1 << i;
        previous = m;
        last = i;
    }
    return points;
}

void greedy_border_points(GreedyScratch& g) {
    for (int side = 0; side < SIDES; side++) {
        const uint64_t* heights = g.side_heights[side];
        // The ends are points of every line along a side; across the -z and +z sides run the strips
        // of the horizontal planes' first and last columns, whose inner corners lie on those lines.
        const uint32_t fixed = 1u | 1u << CHUNK_SIZE | (side >= SIDE_ZMIN ? 1u << 1 | 1u << LAST : 0u);
        for (int y = 0; y < LATTICE_Y; y++) {
            // A line at height y meets the cells at heights y - 1 and y.
            const uint64_t near_y = (y > 0 ? 1ull << (y - 1) : 0) | (y < CHUNK_DEPTH ? 1ull << y : 0);
            uint64_t segments = 0;
            for (int t = 0; t < CHUNK_SIZE; t++)
                if (heights[t] & near_y)
                    segments |= 1ull << t;
            // Past the last segment that meets anything, the next one changes back to nothing.
            segments |= segments << 1 & ((1ull << CHUNK_SIZE) - 1);
            g.along_points[side][y] =
                fixed | line_points<uint32_t>(segments, false, [&](int t) { return along_meeting(g, side, t, y); });
        }
        // Lines up a corner of the chunk meet only the ends of strips in the border planes, one
        // block high.
        g.up_points[side][0] = g.up_points[side][CHUNK_SIZE] = ~0ull;
        for (int t = 1; t < CHUNK_SIZE; t++) {
            const uint64_t faces = heights[t - 1] | heights[t];
            g.up_points[side][t] =
                line_points<uint64_t>(faces | faces << 1, true, [&](int k) { return up_meeting(g, side, t, k); });
        }
    }
}

// A part of a plane to cover: cells u0..u1-1 of rows v0..v1-1; with one_row, in strips one row
// high. A rectangle that grows into the last row from above must end at points of end_points there
// (bit per u); one that starts in it ends at points anyway (where its faces change, or at a
// rectangle that ended at such a point).
struct Region {
    int u0, u1, v0, v1;
    bool one_row;
    uint32_t end_points;
};
constexpr uint32_t ANY_POINT = ~0u;

// The height of the rectangle of colour and width w from (u, v): full rows of that colour, into
// the last row only when both its ends may lie there.
int greedy_height(const uint32_t* row, int u, int v, int w, uint32_t color, const Region& r) {
    int h = 1;
    for (; v + h < r.v1; h++) {
        const uint32_t* next = row + (size_t)h * CHUNK_SIZE;
        int k = 0;
        while (k < w && next[u + k] == color)
            k++;
        if (k < w)
            break;
        if (v + h == r.v1 - 1 && !((r.end_points >> u & 1u) && (r.end_points >> (u + w) & 1u)))
            break;
    }
    return h;
}

void greedy_cover_region(GreedyScratch& g, int dir, int plane, const Region& r) {
    const int rows = row_count(dir);
    uint32_t* cells = g.cells + (size_t)plane * (size_t)rows * CHUNK_SIZE;
    const uint64_t in_region = (r.v1 >= 64 ? ~0ull : (1ull << r.v1) - 1) & ~((1ull << r.v0) - 1);
    for (uint64_t mask = g.rows[plane] & in_region; mask; mask &= mask - 1) {
        const int v = __builtin_ctzll(mask);
        uint32_t* row = cells + (size_t)v * CHUNK_SIZE;
        for (int u = r.u0; u < r.u1; u++) {
            const uint32_t color = row[u];
            if (!color)
                continue;
            int w = 1;
            while (u + w < r.u1 && row[u + w] == color)
                w++;
            const int h = r.one_row ? 1 : greedy_height(row, u, v, w, color, r);
            for (int j = 0; j < h; j++)
                memset(row + (size_t)j * CHUNK_SIZE + u, 0, sizeof(uint32_t) * (size_t)w);
            g.rects.push_back({(uint8_t)dir, (uint8_t)plane, (uint8_t)u, (uint8_t)v, (uint8_t)w, (uint8_t)h, color});
            u += w - 1;
        }
    }
}

// One plane's faces: in a border plane in strips along the border, one block high; next to the side
// borders in strips up (or, in a horizontal plane, across) them; the rest greedily.
void greedy_cover_parts(GreedyScratch& g, int dir, int plane) {
    const int rows = row_count(dir);
    const bool in_border = (dir == 0 || dir == 2) ? plane == 0 : (dir == 1 || dir == 3) ? plane == LAST : false;
    if (in_border) {
        greedy_cover_region(g, dir, plane, {0, CHUNK_SIZE, 0, rows, true, ANY_POINT});
        return;
    }
    for (int u : {0, LAST})
        greedy_cover_region(g, dir, plane, {u, u + 1, 0, rows, false, ANY_POINT});
    // Between them a vertical plane meets no border; a horizontal one meets the two others in its
    // first and last rows.
    uint32_t end_points = ANY_POINT;
    if (dir == DIR_TOP || dir == DIR_BOTTOM)
        end_points = g.along_points[SIDE_ZMAX][dir == DIR_TOP ? plane + 1 : plane];
    greedy_cover_region(g, dir, plane, {1, LAST, 0, rows, false, end_points});
}

// Joins rectangles of one colour that share a whole edge: side by side, then one above the other,
// then side by side again (what a join above made possible). The corners of a joined rectangle
// are corners of the two, and no other corner lies on the edge they shared (the cells on both
// sides of it show faces), so the points every line keeps stay what they were.
void greedy_join_pass(std::vector<GreedyRect>& rects, size_t first, bool across) {
    // Along u: rows of equal v and h in u order; along v: columns of equal u and w in v order.
    auto key = [across](const GreedyRect& r) {
        return across ? (uint32_t)r.v << 24 | (uint32_t)r.h << 16 | (uint32_t)r.u
                      : (uint32_t)r.u << 24 | (uint32_t)r.w << 16 | (uint32_t)r.v;
    };
    std::sort(rects.begin() + (long)first, rects.end(),
              [&](const GreedyRect& a, const GreedyRect& b) { return key(a) < key(b); });
    size_t out = first + 1;
    for (size_t i = first + 1; i < rects.size(); i++) {
        GreedyRect& last = rects[out - 1];
        const GreedyRect& r = rects[i];
        const bool joins = last.color == r.color && (across ? last.v == r.v && last.h == r.h && last.u + last.w == r.u
                                                            : last.u == r.u && last.w == r.w && last.v + last.h == r.v);
        if (!joins)
            rects[out++] = r;
        else if (across)
            last.w = (uint8_t)(last.w + r.w);
        else
            last.h = (uint8_t)(last.h + r.h);
    }
    rects.resize(out);
}

void greedy_join(std::vector<GreedyRect>& rects, size_t first) {
    if (rects.size() < first + 2)
        return;
    greedy_join_pass(rects, first, true);
    greedy_join_pass(rects, first, false);
    greedy_join_pass(rects, first, true);
}

// One plane's rectangles, joined where they can be.
void greedy_cover_plane(GreedyScratch& g, int dir, int plane) {
    const size_t first = g.rects.size();
    greedy_cover_parts(g, dir, plane);
    greedy_join(g.rects, first);
}

// The rectangle's four corners in the chunk's rendering coordinates, counter-clockwise seen from
// outside as in the cube-face table.
void greedy_corners(const GreedyRect& r, int out[4][3]) {
    const PlaneAxes& a = PLANE_AXES[r.dir];
    int base[3], extent[3];
    base[a.normal] = r.plane;
    base[a.u] = r.u;
    base[a.v] = r.v;
    extent[a.normal] = 1;
    extent[a.u] = r.w;
    extent[a.v] = r.h;
    const int8_t* fc = TESSELATOR_FACE_CORNERS[FACE_DIRS[r.dir].face];
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            out[k][i] = base[i] + fc[k * 3 + i] * extent[i];
}

size_t lattice_index(const int p[3]) { return ((size_t)p[2] * LATTICE_Y + (size_t)p[1]) * LATTICE_X + (size_t)p[0]; }

void greedy_mark_corners(GreedyScratch& g) {
    memset(g.lattice, 0, sizeof(g.lattice));
    for (const GreedyRect& r : g.rects) {
        int c[4][3];
        greedy_corners(r, c);
        for (const auto& p : c) {
            const size_t i = lattice_index(p);
            g.lattice[i >> 5] |= 1u << (i & 31);
        }
    }
}

// The points of a border line through p along axis, by coordinate along it; false for a line
// inside the chunk.
bool border_line_points(const GreedyScratch& g, const int p[3], int axis, uint64_t* points) {
    for (int side = 0; side < SIDES; side++) {
        const SideInfo& si = SIDE_INFO[side];
        if (p[si.across] != si.at || axis == si.across)
            continue;
        *points = axis == 1 ? g.up_points[side][p[si.along]] : g.along_points[side][p[1]];
        return true;
    }
    return false;
}

// The rectangle's outline: its corners and, between them, the points of their lines. corner_at
// receives the index of each corner in it.
void greedy_outline(GreedyScratch& g, const int c[4][3], int corner_at[4]) {
    g.outline.clear();
    for (int k = 0; k < 4; k++) {
        const int* from = c[k];
        const int* to = c[(k + 1) & 3];
        corner_at[k] = (int)g.outline.size();
        g.outline.push_back({{(int16_t)from[0], (int16_t)from[1], (int16_t)from[2]}});
        int axis = 0;
        while (from[axis] == to[axis])
            axis++;
        uint64_t points = 0;
        const bool border = border_line_points(g, from, axis, &points);
        const int step = to[axis] > from[axis] ? 1 : -1;
        int p[3] = {from[0], from[1], from[2]};
        for (p[axis] += step; p[axis] != to[axis]; p[axis] += step) {
            const size_t i = lattice_index(p);
            if (border ? (points >> p[axis] & 1u) : (g.lattice[i >> 5] >> (i & 31) & 1u))
                g.outline.push_back({{(int16_t)p[0], (int16_t)p[1], (int16_t)p[2]}});
        }
    }
}

void add_corners(Tesselator* t, const Point* const corner[4], const int offset[3]) {
    int16_t v[12];
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            v[k * 3 + i] = (int16_t)(corner[k]->p[i] + offset[i]);
    tesselator_add_quad_s(t, v);
}

// A triangle goes in as a quad whose last corner repeats it.
void add_triangle(Tesselator* t, const Point& a, const Point& b, const Point& c, const int offset[3]) {
    const Point* corner[4] = {&a, &b, &c, &c};
    add_corners(t, corner, offset);
}

void add_quad(Tesselator* t, const Point& a, const Point& b, const Point& c, const Point& d, const int offset[3]) {
    const Point* corner[4] = {&a, &b, &c, &d};
    add_corners(t, corner, offset);
}

// The outline between two opposite edges without points, as a strip from one to the other: edge
// k forwards and edge k + 2 backwards run the same way; step along whichever comes first. A step
// on each edge makes one quad (two points on each of two parallel lines: no three in a line, so
// either diagonal splits it cleanly); two on the same edge stay triangles.
void greedy_strip(const std::vector<Point>& o, const int corner_at[4], int k, const int offset[3], Tesselator* t) {
    const int n = (int)o.size();
    auto at = [&](int i) -> const Point& { return o[(size_t)((i % n + n) % n)]; };
    int i = corner_at[k], j = corner_at[(k + 3) & 3];
    const int i_end = corner_at[k + 1], j_end = corner_at[(k + 2) & 3];
    int along = 0;
    while (at(i).p[along] == at(i_end).p[along])
        along++;
    const int sign = at(i_end).p[along] > at(i).p[along] ? 1 : -1;
    // Whether edge k steps next from (i, j).
    auto steps_i = [&](int a, int b) {
        return b == j_end || (a != i_end && (at(a + 1).p[along] - at(b - 1).p[along]) * sign <= 0);
    };
    while (i != i_end || j != j_end) {
        const int i1 = (i + 1) % n, j1 = (j - 1 + n) % n;
        const bool first_i = steps_i(i, j);
        if (first_i ? (j != j_end && !steps_i(i1, j)) : (i != i_end && steps_i(i, j1))) {
            add_quad(t, at(i), at(i1), at(j1), at(j), offset);
            i = i1;
            j = j1;
        } else if (first_i) {
            add_triangle(t, at(i), at(i1), at(j), offset);
            i = i1;
        } else {
            add_triangle(t, at(i), at(j1), at(j), offset);
            j = j1;
        }
    }
}

// Triangles (and quads) covering the outline, every segment of which is an edge of one of them,
// so that no edge passes over a point a neighbour keeps. Two opposite edges without points: a
// strip between the other two. A corner whose two edges have none: a fan from it. Otherwise a
// lattice point inside fans it all.
void greedy_triangulate(const std::vector<Point>& o, const int corner_at[4], const GreedyRect& r, const int offset[3],
                        Tesselator* t) {
    const int n = (int)o.size();
    auto at = [&](int i) -> const Point& { return o[(size_t)((i % n + n) % n)]; };
    int points_on[4];
    for (int k = 0; k < 4; k++)
        points_on[k] = (k < 3 ? corner_at[k + 1] : n) - corner_at[k] - 1;
    for (int k = 0; k < 2; k++)
        if (!points_on[k + 1] && !points_on[(k + 3) & 3]) {
            greedy_strip(o, corner_at, k, offset, t);
            return;
        }
    for (int k = 0; k < 4; k++)
        if (!points_on[k] && !points_on[(k + 3) & 3]) {
            for (int i = 1; i + 1 < n; i++)
                add_triangle(t, at(corner_at[k]), at(corner_at[k] + i), at(corner_at[k] + i + 1), offset);
            return;
        }
    // Points on three or four edges: the rectangle is at least 2 x 2 (an edge of length 1 has no
    // points), so a lattice point lies inside.
    const PlaneAxes& a = PLANE_AXES[r.dir];
    Point m = at(corner_at[0]);
    for (int k = 1; k < 4; k++) {
        m.p[a.u] = std::min(m.p[a.u], at(corner_at[k]).p[a.u]);
        m.p[a.v] = std::min(m.p[a.v], at(corner_at[k]).p[a.v]);
    }
    m.p[a.u] = (int16_t)(m.p[a.u] + r.w / 2);
    m.p[a.v] = (int16_t)(m.p[a.v] + r.h / 2);
    for (int i = 0; i < n; i++)
        add_triangle(t, m, at(i), at(i + 1), offset);
}

void greedy_emit(GreedyScratch& g, int x0, int y0, Tesselator* t) {
    const int offset[3] = {x0, 0, y0};
    for (const GreedyRect& r : g.rects) {
        int c[4][3];
        greedy_corners(r, c);
        int corner_at[4];
        greedy_outline(g, c, corner_at);
        tesselator_set_color(t, r.color);
        if (g.outline.size() == 4)
            add_quad(t, g.outline[0], g.outline[1], g.outline[2], g.outline[3], offset);
        else
            greedy_triangulate(g.outline, corner_at, r, offset, t);
    }
}

} // namespace

void chunk_build_mesh_greedy(const MapBlock* blocks, int count, const ChunkSurroundings* around,
                             const ChunkSolids* solids, int chunk_x, int chunk_y, Tesselator* t, int* max_height) {
    const SolidReader s = {solids->words, solids->x0, solids->y0, solids->width, solids->height};
    std::unique_ptr<GreedyScratch> scratch = scratch_take();
    GreedyScratch& g = *scratch;
    const int x0 = chunk_x * CHUNK_SIZE, y0 = chunk_y * CHUNK_SIZE;
    *max_height = greedy_collect(blocks, count, s, x0, y0, g) + 1;
    greedy_fill_outside(*around, s, x0, y0, false, g);
    greedy_border_points(g);
    greedy_fill_outside(*around, s, x0, y0, true, g);
    greedy_clear_inside(g);
    g.rects.clear();
    for (int dir = 0; dir < DIRS; dir++) {
        greedy_fill(dir, g);
        for (uint64_t mask = g.planes; mask; mask &= mask - 1)
            greedy_cover_plane(g, dir, __builtin_ctzll(mask));
    }
    greedy_mark_corners(g);
    greedy_emit(g, x0, y0, t);
    scratch_give(std::move(scratch));
}

void chunk_mesh_release_scratch(int keep) {
    std::lock_guard lock(scratch_pool.lock);
    if (scratch_pool.idle.size() > (size_t)std::max(keep, 0))
        scratch_pool.idle.resize((size_t)std::max(keep, 0));
}
