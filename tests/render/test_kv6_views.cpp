// The held items as the first-person view draws them (the player renderer's placement: anchored at
// the eye, 0.2 down and back, the projection shifted 0.25 down, the item 0.34 right and 1.0 ahead),
// through the real model renderer in both styles. Each must sit in the lower right, take a modest
// part of the view, and show light and dark parts rather than one dark block. The pictures are
// written to the build directory (kv6_fp_<item>_<style>.png) for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "game/camera.h"
#include "net/network.h"
#include "render/kv6.h"
#include "support/kv6_fixture.h"
#include "support/test_file_workdir.h"
#include "support/settings_edit.h"
#include "support/test_world_state.h"

namespace {

constexpr float EYE_X = 100.5f, EYE_Y = 40.0f, EYE_Z = 200.5f;
constexpr Rgba SKY{128, 232, 255, 255};

struct HeldItem {
    const char* name;
    int model;
};
const HeldItem held_items[] = {{"semi", KV6_SEMI},   {"smg", KV6_SMG},     {"shotgun", KV6_SHOTGUN},
                               {"spade", KV6_SPADE}, {"block", KV6_BLOCK}, {"grenade", KV6_GRENADE}};

struct ItemPixels {
    size_t count = 0;
    double sum_x = 0, sum_y = 0, sum_luma = 0;
    size_t bright = 0, dark = 0;
};

} // namespace

class Kv6FirstPerson : public Kv6Fixture {
  protected:
    void SetUp() override {
        Kv6Fixture::SetUp();
        if (HasFatalFailure())
            return;
        test_settings_set(&Settings::camera_fov, 70.0f);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
        camera_set_position(EYE_X, EYE_Y, EYE_Z);
        const uint8_t team_1[3] = {40, 80, 200}, team_2[3] = {0, 0, 0};
        world_state_test::deliver(world_state_test::teams(team_1, team_2, "Blue"));
        glClearColor(SKY.r / 255.0f, SKY.g / 255.0f, SKY.b / 255.0f, 1.0f);
    }

    // The frame's camera looking east, the projection shifted as the first-person model is drawn,
    // then the model placed as the player renderer places the held item.
    void draw_first_person(KV6Model* m) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        matrix_use(projection_matrix);
        matrix_set_identity();
        matrix_perspective_fov(camera_fov(), float(WIDTH) / HEIGHT, 0.1f, 192.0f);
        matrix_translate(0.0f, -0.25f, 0.0f);
        matrix_send_projection();
        matrix_use(view_matrix);
        matrix_set_identity();
        matrix_look_at(EYE_X, EYE_Y, EYE_Z, EYE_X + 1, EYE_Y, EYE_Z, 0, 1, 0);
        matrix_use(model_matrix);
        matrix_set_identity();
        matrix_send_modelview();
        const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view_matrix);
        glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
        kv6_calclight(-1, -1, -1);
        matrix_translate(EYE_X, EYE_Y, EYE_Z);
        matrix_aim(1.0f, 0.0f, 0.0f);
        matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
        matrix_translate(0.0f, -0.2f, -0.2f);
        matrix_translate(-0.34f, 0.0f, 1.0f);
        matrix_send_modelview();
        kv6_render(m, 0);
        matrix_use(view_matrix);
        read_back();
    }

    // Nothing within 60 pixels of the cross-hair.
    bool centre_clear() const {
        for (int y = HEIGHT / 2 - 60; y < HEIGHT / 2 + 60; y++)
            for (int x = WIDTH / 2 - 60; x < WIDTH / 2 + 60; x++)
                if (!near_color(at(x, y), SKY, 1))
                    return false;
        return true;
    }

    ItemPixels measure() const {
        ItemPixels p;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                Rgba c = at(x, y);
                if (near_color(c, SKY, 1))
                    continue;
                double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
                p.count++;
                p.sum_x += x;
                p.sum_y += y;
                p.sum_luma += luma;
                p.bright += luma > 100;
                p.dark += luma < 50;
            }
        return p;
    }
};

TEST_F(Kv6FirstPerson, HeldItemsReadInTheLowerRight) {
    KV6Model* block = &kv6_models[KV6_BLOCK];
    block->red = 0.44f, block->green = 0.55f, block->blue = 0.7f;
    for (int points : {0, 1}) {
        test_settings_set(&Settings::point_models, points);
        kv6_rebuild_all();
        for (const HeldItem& item : held_items) {
            SCOPED_TRACE(std::string(item.name) + (points ? " points" : " cubes"));
            draw_first_person(&kv6_models[item.model]);
            save_png(std::string("kv6_fp_") + item.name + (points ? "_points" : "_cubes"));
            const ItemPixels p = measure();
            const double share = double(p.count) / (WIDTH * HEIGHT);
            ASSERT_GT(p.count, 0u);
            // In the lower right, clear of the cross-hair, and neither a speck nor a wall.
            EXPECT_GT(p.sum_x / p.count, WIDTH * 0.6);
            EXPECT_GT(p.sum_y / p.count, HEIGHT * 0.6);
            EXPECT_TRUE(centre_clear());
            EXPECT_GT(share, 0.01);
            EXPECT_LT(share, 0.15);
            if (item.model == KV6_BLOCK)
                continue; // its colour is the player's choice
            // Readable under the model light, which leaves most of what this view sees at 0.7 of its
            // colour (0.5 through the point shader): not one dark mass, some parts catch the light.
            EXPECT_GT(p.sum_luma / p.count, points ? 50.0 : 65.0);
            EXPECT_LT(double(p.dark) / p.count, points ? 0.5 : 0.35);
            if (!points) {
                EXPECT_GT(double(p.bright) / p.count, 0.1);
            }
        }
    }
}
