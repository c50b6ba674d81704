// The cube style leaves out the runs of faces that point away from the eye. What is drawn must be
// exactly what drawing every face with back-face culling gives, from every side, near and far,
// under a shifted projection too; with a quad per face and with the faces merged.
#include "support/kv6_fixture.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "game/camera.h"
#include "net/network.h"
#include "render/kv6.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"

class Kv6Facing : public Kv6Fixture, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Kv6Fixture::SetUp();
        kv6_set_merged_faces(GetParam());
    }

    // The model at the origin turned by yaw about y, seen from eye, optionally under the
    // first-person model's projection shift.
    std::vector<uint8_t> draw(KV6Model* m, const float eye[3], float yaw, bool shifted) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look(eye[0], eye[1], eye[2], 0.0f, 0.0f, 0.0f);
        if (shifted) {
            matrix_use(projection_matrix);
            matrix_translate(0.0f, -0.25f, 0.0f);
            matrix_send_projection();
        }
        const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view_matrix);
        glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
        kv6_calclight(-1, -1, -1);
        matrix_use(model_matrix);
        matrix_set_identity();
        matrix_rotate(yaw, 0.0f, 1.0f, 0.0f);
        matrix_send_modelview();
        kv6_render(m, 0);
        matrix_use(view_matrix);
        return read_back();
    }
};

TEST_P(Kv6Facing, LeavingOutTheFacesTurnedAwayChangesNoPixel) {
    const int models[] = {KV6_PLAYERHEAD, KV6_PLAYERTORSO, KV6_PLAYERARMS, KV6_PLAYERDEAD, KV6_SEMI, KV6_SPADE, KV6_CP};
    std::vector<std::array<float, 3>> eyes;
    for (int axis = 0; axis < 3; axis++)
        for (float sign : {-1.0f, 1.0f}) {
            std::array<float, 3> e = {0.01f, 0.02f, 0.03f};
            e[axis] = sign * 3.0f;
            eyes.push_back(e);
        }
    for (float x : {-2.0f, 2.0f})
        for (float y : {-1.5f, 1.5f})
            for (float z : {-2.5f, 2.5f})
                eyes.push_back({x, y, z});
    eyes.push_back({0.3f, 0.2f, 0.9f}); // close in
    uint64_t culled_draws = 0, whole_draws = 0, runs = 0;
    for (int model : models) {
        KV6Model* m = &kv6_models[model];
        for (size_t i = 0; i < eyes.size(); i++) {
            for (bool shifted : {false, true}) {
                SCOPED_TRACE(std::string(kv6_model_table[model].name) + " eye " + std::to_string(i) +
                             (shifted ? " shifted" : ""));
                const float yaw = 37.0f * static_cast<float>(i);
                kv6_set_facing_runs_only(true);
                uint64_t before = kv6_draw_count();
                const std::vector<uint8_t> culled = draw(m, eyes[i].data(), yaw, shifted);
                culled_draws += kv6_draw_count() - before;
                ASSERT_EQ(m->built_surface, GetParam() ? 1 : 0);
                for (int bit = 0; bit < 6; bit++)
                    runs += GetParam() ? m->surface.run_count[bit] > 0
                                       : (m->face_count[0][bit] > 0) + (m->face_count[1][bit] > 0);
                kv6_set_facing_runs_only(false);
                before = kv6_draw_count();
                const std::vector<uint8_t> whole = draw(m, eyes[i].data(), yaw, shifted);
                whole_draws += kv6_draw_count() - before;
                kv6_set_facing_runs_only(true);
                size_t differ = 0, drawn = 0;
                for (size_t p = 0; p < culled.size(); p += 4) {
                    differ += culled[p] != whole[p] || culled[p + 1] != whole[p + 1] || culled[p + 2] != whole[p + 2];
                    drawn += whole[p] || whole[p + 1] || whole[p + 2];
                }
                EXPECT_GT(drawn, 50u);
                EXPECT_EQ(differ, 0u);
            }
        }
    }
    // Whole, the batches are two draws a model and a surface one a run; facing runs are at most
    // six a batch or a surface.
    const size_t drawings = std::size(models) * eyes.size() * 2;
    EXPECT_EQ(whole_draws, GetParam() ? runs : 2u * drawings);
    EXPECT_LE(culled_draws, (GetParam() ? 6u : 12u) * drawings);
    // From outside a model no more than three of the six directions face the eye: well under
    // two thirds of the runs means those facing away were left out.
    EXPECT_LT(culled_draws * 3, runs * 2);
}

// An orthographic projection has no eye point: every face is drawn, as before.
TEST_P(Kv6Facing, ParallelProjectionDrawsEveryRun) {
    KV6Model* m = &kv6_models[KV6_PLAYERHEAD];
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_orthographic(-1, 1, -1, 1, -10, 10);
    matrix_send_projection();
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_send_modelview();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const uint64_t before = kv6_draw_count();
    kv6_render(m, 0);
    EXPECT_EQ(kv6_draw_count() - before, GetParam() ? 6u : 2u) << "each batch whole, or every run of the surface";
    read_back();
    EXPECT_GT(count_near({0, 0, 0, 255}, 0), 0u);
    EXPECT_LT(count_near({0, 0, 0, 255}, 0), static_cast<size_t>(WIDTH) * HEIGHT);
}

INSTANTIATE_TEST_SUITE_P(Faces, Kv6Facing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "merged" : "per_face"; });
