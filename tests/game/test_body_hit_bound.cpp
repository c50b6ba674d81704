// The pointing test skips the walk through a body's parts for rays that pass far from it. Skipped or
// not, the answer must be the same: a fan of rays through and around bodies in several stances
// (standing, crouched, walking sideways, an over-long orientation that enlarges the head, a spade
// swung) gives the same part and distance through body_ray_part as through the full placement.
#include <gtest/gtest.h>

#include <cmath>

#include "game/box.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/body.h"
#include "support/player_scene.h"
#include "support/test_file_workdir.h"
#include "world/map.h"

namespace {

constexpr int ID = 7;
constexpr float EX = 300.5f, EY = 30.0f, EZ = 300.5f;

class PlayerHitBound : public ::testing::Test {
  protected:
    TempWorkDir dir;

    void SetUp() override {
        player_scene::begin(CAMERA_OVERVIEW);
    }
    void TearDown() override { player_scene::end(); }

    // Rays from a ring of origins around the body, aimed at a grid of points about it (some through
    // it, some past it by up to six blocks, beyond what any part reaches): counts the rays that hit,
    // after checking each one.
    static int compare_fan(const Player& p) {
        int hits = 0;
        for (int from = 0; from < 12; from++) {
            const float a = static_cast<float>(from) * 0.5235988f;
            const float ox = EX + 6.0f * std::cos(a), oz = EZ + 6.0f * std::sin(a), oy = EY + 0.5f + 0.3f * (from % 4);
            for (int i = -12; i <= 12; i++)
                for (int j = -8; j <= 8; j++) {
                    const float tx = EX - 0.5f * static_cast<float>(i) * std::sin(a);
                    const float tz = EZ + 0.5f * static_cast<float>(i) * std::cos(a);
                    const float ty = EY + 0.85f + 0.5f * static_cast<float>(j);
                    const Ray ray = {ox, oy, oz, tx - ox, ty - oy, tz - oz};
                    PlayerBodyHit full = {};
                    body_hit(p, camera_body_view(p, ID), ray, &full);
                    float full_distance = -1.0f, bound_distance = -1.0f;
                    const int full_part = body_hit_part(&full, &full_distance);
                    const int bound_part = body_ray_part(p, camera_body_view(p, ID), ray, &bound_distance);
                    EXPECT_EQ(bound_part, full_part) << "from " << from << " at " << i << "," << j;
                    if (full_part != PLAYER_PART_NONE) {
                        EXPECT_EQ(bound_distance, full_distance);
                        hits++;
                    }
                }
        }
        return hits;
    }

    // Rays grazing the body: from a ring of origins, aimed at a fine grid of points in a vertical
    // plane through the body across the line of sight, 0.1 apart, out to 3 blocks on either side.
    static int compare_graze(const Player& p) {
        int hits = 0;
        for (int from = 0; from < 8; from++) {
            const float a = static_cast<float>(from) * 0.7853982f;
            const float ox = EX + 8.0f * std::cos(a), oz = EZ + 8.0f * std::sin(a), oy = EY + 1.0f;
            for (int i = -30; i <= 30; i++)
                for (int j = -25; j <= 25; j++) {
                    const float tx = EX - 0.1f * static_cast<float>(i) * std::sin(a);
                    const float tz = EZ + 0.1f * static_cast<float>(i) * std::cos(a);
                    const float ty = EY + 0.85f + 0.1f * static_cast<float>(j);
                    const Ray ray = {ox, oy, oz, tx - ox, ty - oy, tz - oz};
                    PlayerBodyHit full = {};
                    body_hit(p, camera_body_view(p, ID), ray, &full);
                    const int full_part = body_hit_part(&full, nullptr);
                    EXPECT_EQ(body_ray_part(p, camera_body_view(p, ID), ray, nullptr), full_part)
                        << "from " << from << " at " << i << "," << j;
                    hits += full_part != PLAYER_PART_NONE;
                }
        }
        return hits;
    }
};

TEST_F(PlayerHitBound, SkippingFarRaysChangesNoAnswer) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0.6f, 0.0f, 0.8f});
    const int standing = compare_fan(p);
    EXPECT_GT(standing, 50) << "the fan goes through the body often enough to mean something";

    player_scene::crouch(p);
    EXPECT_GT(compare_fan(p), 20);
    p.position.y += 0.9f;
    p.eye.y += 0.9f;
    p.keys = PLAYER_KEY_RIGHT;
    p.velocity = {0.0f, 0.0f, 0.3f};
    EXPECT_GT(compare_fan(p), 20) << "legs swinging";

    // A server that sends an orientation three times too long makes the head three times larger.
    p.velocity = {0.0f, 0.0f, 0.0f};
    p.keys = 0;
    p.orientation = {0.0f, 0.0f, 3.0f};
    EXPECT_GT(compare_fan(p), standing / 2);

    p.orientation = {0.0f, 0.0f, 1.0f};
    p.held_item = TOOL_SPADE;
    p.buttons = PLAYER_BUTTON_PRIMARY;
    p.spade_action = SPADE_HIT;
    p.spade_time = static_cast<float>(player_scene::held_time) - 0.1f;
    EXPECT_GT(compare_fan(p), 20) << "arms swung";
}

TEST_F(PlayerHitBound, RaysGrazingTheEdgesGetTheSameAnswer) {
    Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0.0f, 0.0f, 1.0f});
    EXPECT_GT(compare_graze(p), 500);
    p.keys = PLAYER_KEY_SPRINT | PLAYER_KEY_FORWARD;
    p.velocity = {0.0f, 0.0f, 0.4f};
    EXPECT_GT(compare_graze(p), 500) << "sprinting, the arms tilted";
    p.keys = 0;
    p.velocity = {0.0f, 0.0f, 0.0f};
    player_scene::crouch(p);
    EXPECT_GT(compare_graze(p), 300);
    p.orientation = {0.0f, 2.0f, 0.0f}; // looking straight up, twice too long: a big head on top
    p.orientation_smooth = {0.0f, 1.0f, 0.001f};
    EXPECT_GT(compare_graze(p), 300);
}

} // namespace
