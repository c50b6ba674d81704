// The cube style's merged surfaces. The mesh must cover every exposed face exactly once, with that
// face's own colour and normal in the atlases; drawn, it must give the pixels of one lit quad per
// face under each state the game draws models in: plain light, dimmed light, the texture fog and
// the smooth fog's lighting and GL fog, in the team colour and the colorize colour; and under a
// point light and a linear fog, which the game does not use but the GL state allows.
#include "support/kv6_fixture.h"

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "game/camera.h"
#include "net/network.h"
#include "render/kv6.h"
#include "render/kv6_faces.h"
#include "render/kv6_surface.h"
#include "support/pixel_compare.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"

namespace {

// One face of the mesh as the rectangles cover it: bit, then the voxel's x, height and depth.
using FaceKey = std::tuple<int, int, int, int>;

struct Covered {
    int count = 0;
    uint32_t color = 0, normal = 0;
};

// Reads the mesh back into faces: every rectangle's cells, with the texels its corners point at.
std::map<FaceKey, Covered> cells_of(const KV6Model* m, const KV6SurfaceMesh& mesh) {
    std::map<FaceKey, Covered> out;
    const float pivot[3] = {m->xpiv, m->zpiv, m->ypiv};
    for (int bit = 0; bit < 6; bit++) {
        const int axis = kv6_face_axis(bit);
        for (uint32_t q = 0; q < mesh.run_count[bit] / 4; q++) {
            const float* v = &mesh.vertices[(mesh.run_first[bit] + q * 4) * KV6_SURFACE_FLOATS];
            float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
            float tlo[2] = {1e9f, 1e9f};
            for (int c = 0; c < 4; c++) {
                const float* p = v + c * KV6_SURFACE_FLOATS;
                for (int k = 0; k < 3; k++) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
                tlo[0] = std::min(tlo[0], p[3]);
                tlo[1] = std::min(tlo[1], p[4]);
            }
            // Back to voxel units; the face plane is the cell's low side, or its high side for
            // faces pointing up their axis.
            int first[3], size[3];
            for (int k = 0; k < 3; k++) {
                first[k] = static_cast<int>(std::lround(lo[k] / m->scale + pivot[k]));
                size[k] = static_cast<int>(std::lround((hi[k] - lo[k]) / m->scale));
            }
            EXPECT_EQ(size[axis], 0);
            if (kv6_face_points_up(bit))
                first[axis] -= 1;
            size[axis] = 1;
            const int pu = axis == 0 ? 1 : 0, pv = axis == 2 ? 1 : 2;
            for (int j = 0; j < size[pv]; j++)
                for (int i = 0; i < size[pu]; i++) {
                    int c[3] = {first[0], first[1], first[2]};
                    c[pu] += i;
                    c[pv] += j;
                    const size_t texel = static_cast<size_t>(tlo[1] + static_cast<float>(j)) * mesh.atlas_width +
                                         static_cast<size_t>(tlo[0] + static_cast<float>(i));
                    Covered& k = out[{bit, c[0], c[1], c[2]}];
                    k.count++;
                    k.color = mesh.colors.at(texel);
                    k.normal = mesh.normals.at(texel);
                }
        }
    }
    return out;
}

uint32_t normal_texel(uint32_t color) {
    int8_t n[3];
    kv6_model_normal(color, false, n);
    return static_cast<uint32_t>(n[0] + 128) | static_cast<uint32_t>(n[1] + 128) << 8 |
           static_cast<uint32_t>(n[2] + 128) << 16 | 0xFFu << 24;
}

class Kv6SurfaceMesh : public ::testing::Test {
  protected:
    TempWorkDir dir;
    void SetUp() override {
        std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / "kv6", "kv6");
        kv6_init();
    }
};

} // namespace

TEST_F(Kv6SurfaceMesh, EveryFaceIsCoveredOnceWithItsOwnColourAndNormal) {
    uint32_t faces_total = 0, rectangles_total = 0;
    for (int i = 0; i < KV6_MODEL_COUNT; i++) {
        KV6Model* m = &kv6_models[i];
        SCOPED_TRACE(kv6_model_table[i].name);
        KV6SurfaceMesh mesh;
        ASSERT_TRUE(kv6_surface_mesh(m, &mesh));
        const std::map<FaceKey, Covered> cells = cells_of(m, mesh);
        size_t faces = 0;
        for (const KV6Voxel& v : m->voxels)
            for (int bit = 0; bit < 6; bit++) {
                if (!(v.visfaces & (1 << bit)))
                    continue;
                faces++;
                const FaceKey key{bit, static_cast<int>(v.xy & 0xFFFF), v.z, static_cast<int>(v.xy >> 16)};
                auto it = cells.find(key);
                ASSERT_NE(it, cells.end()) << "face " << bit << " of a voxel left out";
                EXPECT_EQ(it->second.count, 1);
                uint32_t color = kv6_face_rgba(m, v, bit);
                if (kv6_is_team_voxel(v))
                    color &= 0x00FFFFFFu;
                EXPECT_EQ(it->second.color, color);
                EXPECT_EQ(it->second.normal, normal_texel(v.color));
            }
        EXPECT_EQ(cells.size(), faces) << "no cell without a face";
        faces_total += static_cast<uint32_t>(faces);
        rectangles_total += mesh.rectangles;
        EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(mesh.rectangles) * 4 * KV6_SURFACE_FLOATS);
    }
    // What it is for: the models' faces merge to a small share of the quads.
    EXPECT_LT(rectangles_total * 3, faces_total) << rectangles_total << " rectangles for " << faces_total << " faces";
}

// Faces that cannot be merged or packed leave the mesh empty, so the model keeps a quad per face.
TEST_F(Kv6SurfaceMesh, AModelWithoutFacesOrTooWideForTheAtlasHasNoMesh) {
    KV6Model m{};
    m.scale = 0.1f;
    m.xsiz = 400;
    m.ysiz = m.zsiz = 1;
    KV6SurfaceMesh mesh;
    EXPECT_FALSE(kv6_surface_mesh(&m, &mesh)) << "no voxels";
    for (uint32_t x = 0; x < 300; x++)
        m.voxels.push_back({x, 0, static_cast<uint8_t>(x == 0 ? 0x3D : x == 299 ? 0x3E : 0x3C), 0x00AA5500u});
    m.voxel_count = static_cast<int>(m.voxels.size());
    EXPECT_FALSE(kv6_surface_mesh(&m, &mesh)) << "a 300-face row is wider than the atlas";
    EXPECT_TRUE(mesh.vertices.empty());
    m.voxels.resize(200);
    m.voxels.back().visfaces = 0x3E;
    EXPECT_TRUE(kv6_surface_mesh(&m, &mesh));
    EXPECT_EQ(mesh.rectangles, 6u) << "a bar of 200 voxels is six rectangles";
}

namespace {

constexpr Rgba BACKGROUND{0, 0, 0, 255};

} // namespace

class Kv6SurfaceDraw : public Kv6Fixture {
  protected:
    void SetUp() override {
        Kv6Fixture::SetUp();
        glEnable(GL_CULL_FACE);
    }

    enum Light { PLAIN, DIM, POINT_LIGHT, TEXTURE_FOG, SMOOTH_FOG, LINEAR_FOG };

    // The model turned by yaw, standing at (x, y, z) in a world seen from eye, under the light.
    std::vector<uint8_t> draw(KV6Model* m, const float eye[3], const float at[3], float yaw, Light light,
                              uint8_t team, bool merged) {
        if (kv6_merged_faces != merged) {
            kv6_set_merged_faces(merged);
            kv6_rebuild_all();
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look(eye[0], eye[1], eye[2], at[0], at[1], at[2]);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_position(eye[0], eye[1], eye[2]);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view_matrix);
        const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
        kv6_calclight(-1, -1, -1);
        if (light == POINT_LIGHT) {
            // Not what the game sets, but the state the merged faces must follow all the same. Far
            // enough away that it varies little over a face (the quads are lit at their corners).
            const float position[4] = {at[0] + 6.0f, at[1] + 8.0f, at[2] - 5.0f, 1.0f};
            glLightfv(GL_LIGHT0, GL_POSITION, position);
            glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.05f);
        }
        if (light == LINEAR_FOG) {
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 1.0f);
            glFogf(GL_FOG_END, 9.0f);
            glFogfv(GL_FOG_COLOR, fog_color);
            glEnable(GL_FOG);
        }
        if (light == DIM) {
            const float dim[4] = {0.14f, 0.14f, 0.14f, 1.0f};
            glLightfv(GL_LIGHT0, GL_AMBIENT, dim);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, dim);
        }
        if (light == TEXTURE_FOG || light == SMOOTH_FOG) {
            test_settings_set(&Settings::smooth_fog, light == SMOOTH_FOG ? 1 : 0);
            // The texture fog's gradient across the models; the smooth fog's spot light from as high
            // above as at the game's render distances, where it varies little over a face (it is
            // evaluated at a corner of each quad, and per pixel on the merged faces).
            test_settings_set(&Settings::render_distance, light == TEXTURE_FOG ? 12.0f : 60.0f);
            spherical_fog_begin(eye[0], eye[2]);
            if (light == SMOOTH_FOG) {
                glFogi(GL_FOG_MODE, GL_EXP2);
                glFogf(GL_FOG_DENSITY, 0.08f);
                glFogfv(GL_FOG_COLOR, fog_color);
                glEnable(GL_FOG);
            }
        }
        matrix_use(model_matrix);
        matrix_set_identity();
        matrix_translate(at[0], at[1], at[2]);
        matrix_rotate(yaw, 0.0f, 1.0f, 0.0f);
        matrix_send_modelview();
        m->red = 0.9f;
        m->green = 0.5f;
        m->blue = 0.2f;
        kv6_render(m, team);
        glDisable(GL_FOG);
        glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.0f);
        if (light == TEXTURE_FOG || light == SMOOTH_FOG)
            spherical_fog_end();
        matrix_use(view_matrix);
        return read_back();
    }
};

TEST_F(Kv6SurfaceDraw, MergedFacesGiveThePixelsOfAQuadPerFace) {
    ASSERT_TRUE(kv6_surface_available());
    network_state_set_fog(0.5f, 0.9098f, 1.0f, 1.0f);
    const int models[] = {KV6_PLAYERHEAD, KV6_PLAYERTORSO, KV6_PLAYERARMS, KV6_PLAYERDEAD,
                          KV6_SEMI,       KV6_BLOCK,       KV6_CP,         KV6_INTEL};
    const Light lights[] = {PLAIN, DIM, POINT_LIGHT, TEXTURE_FOG, SMOOTH_FOG, LINEAR_FOG};
    const char* light_names[] = {"plain", "dim", "point light", "texture fog", "smooth fog", "linear fog"};
    const float at[3] = {100.0f, 30.0f, 100.0f};
    const std::array<float, 3> eyes[] = {{102.2f, 31.3f, 101.1f}, {97.5f, 29.2f, 98.4f}, {100.3f, 33.0f, 96.9f},
                                         {106.0f, 32.0f, 105.0f}};
    for (int model : models) {
        KV6Model* m = &kv6_models[model];
        for (size_t e = 0; e < std::size(eyes); e++)
            for (size_t l = 0; l < std::size(lights); l++) {
                const uint8_t team = static_cast<uint8_t>((e + l) % 3 == 2 ? 255 : (e + l) % 2);
                SCOPED_TRACE(std::string(kv6_model_table[model].name) + " eye " + std::to_string(e) + " " +
                             light_names[l] + " team " + std::to_string(team));
                const float yaw = 41.0f * static_cast<float>(e + 1);
                const std::vector<uint8_t> merged = draw(m, eyes[e].data(), at, yaw, lights[l], team, true);
                ASSERT_TRUE(m->built_surface);
                const std::vector<uint8_t> faces = draw(m, eyes[e].data(), at, yaw, lights[l], team, false);
                ASSERT_FALSE(m->built_surface);
                // Pixel centres on a face's edge may go either way, as the corners are computed
                // differently: a few pixels show the neighbouring face or the background.
                const PixelComparison c = pixel_compare(merged, faces, 2);
                EXPECT_GT(c.drawn, 200u);
                EXPECT_LE(c.coverage, 4u);
                EXPECT_LE(c.off, 12u) << "colours more than 2 levels apart (worst " << c.worst << ")";
            }
    }
}

// What is drawn after a model must not tell the two ways apart: the same GL state is left behind.
TEST_F(Kv6SurfaceDraw, BothWaysLeaveTheSameState) {
    auto state_after = [&](bool merged) {
        if (kv6_merged_faces != merged) {
            kv6_set_merged_faces(merged);
            kv6_rebuild_all();
        }
        look(3.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f);
        test_settings_set(&Settings::smooth_fog, 1);
        spherical_fog_begin(3.0f, 2.0f);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        kv6_render(&kv6_models[KV6_PLAYERTORSO], 0);
        std::vector<int> s;
        for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_TEXTURE_2D,
                           GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
            s.push_back(glIsEnabled(cap));
        GLint v = 0;
        for (GLenum name : {GL_CURRENT_PROGRAM, GL_ACTIVE_TEXTURE, GL_CLIENT_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_2D,
                            GL_ARRAY_BUFFER_BINDING, GL_COLOR_MATERIAL_PARAMETER}) {
            glGetIntegerv(name, &v);
            s.push_back(v);
        }
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
        s.push_back(v);
        spherical_fog_end();
        return s;
    };
    const std::vector<int> merged = state_after(true);
    ASSERT_TRUE(kv6_models[KV6_PLAYERTORSO].built_surface);
    EXPECT_EQ(merged, state_after(false));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One store serves every model; a model the store has no surface for (here one too wide for the
// atlas) keeps a quad per face and is drawn all the same. Rebuilding empties the store.
TEST_F(Kv6SurfaceDraw, TheStoreServesEveryModelAndAModelItCannotTakeKeepsItsQuads) {
    KV6Model wide{};
    wide.scale = 0.01f;
    wide.xsiz = 300;
    wide.ysiz = wide.zsiz = 1;
    for (uint32_t x = 0; x < 300; x++)
        wide.voxels.push_back({x, 0, static_cast<uint8_t>(x == 0 ? 0x3D : x == 299 ? 0x3E : 0x3C), 0x00AA5500u});
    wide.voxel_count = 300;
    std::swap(kv6_models[KV6_BLOCK], wide);
    kv6_rebuild_all();
    EXPECT_FALSE(kv6_surface_store_built());

    const float eye[3] = {101.0f, 31.0f, 103.0f}, at[3] = {100.0f, 30.0f, 100.0f};
    const std::vector<uint8_t> head = draw(&kv6_models[KV6_PLAYERHEAD], eye, at, 20.0f, PLAIN, 0, true);
    EXPECT_TRUE(kv6_surface_store_built());
    for (int i = 0; i < KV6_MODEL_COUNT; i++)
        EXPECT_EQ(kv6_models[i].surface.present, i != KV6_BLOCK) << kv6_model_table[i].name;
    const std::vector<uint8_t> bar = draw(&kv6_models[KV6_BLOCK], eye, at, 20.0f, PLAIN, 0, true);
    EXPECT_FALSE(kv6_models[KV6_BLOCK].built_surface);
    EXPECT_TRUE(kv6_models[KV6_BLOCK].batches_built);
    EXPECT_GT(pixel_compare(bar, bar, 0).drawn, 100u) << "the bar is drawn from its quads";
    EXPECT_GT(pixel_compare(head, head, 0).drawn, 1000u);
    // Drawn again after the bar, the head still comes from the store, unchanged.
    EXPECT_EQ(draw(&kv6_models[KV6_PLAYERHEAD], eye, at, 20.0f, PLAIN, 0, true), head);

    kv6_rebuild_all();
    EXPECT_FALSE(kv6_surface_store_built());
    EXPECT_FALSE(kv6_models[KV6_PLAYERHEAD].surface.present);
    std::swap(kv6_models[KV6_BLOCK], wide);
}
