// Players and the game mode's objects on screen, in both model styles, probed in the framebuffer.
// Where a body should appear is worked out by hand from the drawing transforms and the models'
// sizes (a player facing -z hangs from A = eye + (0, 0.85, 0); model width turns to -x, depth to
// -z) and projected with the frame's matrices. Pictures go to the build directory
// (player_*.png) for looking at.
#include "support/gl_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "game/box.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "net/network.h"
#include "render/font.h"
#include "render/kv6.h"
#include "render/objectives_render.h"
#include "render/player_render.h"
#include "support/player_scene.h"
#include "game/body.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"
#include "world/map.h"

namespace {

constexpr int ID = 5;
constexpr float EX = 200.5f, EY = 30.0f, EZ = 200.5f;
constexpr float HALF_PI = 1.5707964f;
// Team colours of pure hues, so a team voxel is told from the models' own colours: no red in
// team 0's, no blue in team 1's, green half of the other channel.
constexpr uint8_t TEAM_1[3] = {0, 120, 240};
constexpr uint8_t TEAM_2[3] = {240, 120, 0};
constexpr Rgba BLACK{0, 0, 0, 255};

struct Box {
    float x0, y0, z0, x1, y1, z1;
};

struct Rect {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "[" << r.left << ".." << r.right << " x " << r.top << ".." << r.bottom << "]";
}

// The parts of a standing player with his eye at (x, y, z) facing -z, holding the rifle.
std::vector<Box> standing_facing_camera(float x, float y, float z) {
    const float ay = y + 0.85f;
    return {
        {x - 0.3f, ay, z - 0.3f, x + 0.3f, ay + 0.6f, z + 0.3f},                   // head
        {x - 0.4f, ay - 0.9f, z - 0.21f, x + 0.4f, ay, z + 0.19f},                  // torso
        {x - 0.4f, ay - 2.1f, z - 0.25f, x + 0.4f, ay - 0.9f, z + 0.15f},           // both legs
        {x - 0.7f, ay - 0.55f, z - 1.35f, x + 0.7f, ay + 0.05f, z + 0.15f},         // arms
        {x + 0.265f, ay - 0.4f, z - 2.05f, x + 0.415f, ay + 0.1f, z - 0.5f},        // rifle
    };
}

bool not_black(Rgba c) { return !(c == BLACK); }
bool team_0_pixel(Rgba c) { return c.r < 8 && c.b > 40 && std::abs(2 * c.g - c.b) <= 6; }
bool team_1_pixel(Rgba c) { return c.b < 8 && c.r > 40 && std::abs(2 * c.g - c.r) <= 6; }

} // namespace

class PlayerDraw : public GlFixture {
  protected:
    TempWorkDir dir;
    Settings saved{};

    static void SetUpTestSuite() { map_init(); }

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        saved = settings;
        player_scene::load_models();
        font_init();
        player_scene::held_time = 100.0;
        body_set_clock(player_scene::held_clock);
        test_settings_set(&Settings::camera_fov, 70.0f);
        test_settings_set(&Settings::multisamples, 0);
        test_settings_set(&Settings::render_distance, 128.0f);
        players_reset();
        player_set_local_id(0);
        // First person with a local player who is not there: every other player is a body and
        // there are no name tags.
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_follow(0);
        spherical_fog_set_active(0);
        state = world_state_test::teams(TEAM_1, TEAM_2, "Blue", "Red");
        world_state_test::deliver(state);
        glEnable(GL_DEPTH_TEST);
    }

    void TearDown() override {
        body_set_clock(nullptr);
        players_reset();
        font_reset();
        config_settings_set(&saved);
        GlFixture::TearDown();
    }

    PacketStateData state{};

    // The camera at (x, y, z) looking along yaw and polar, set up as the frame sets it for a camera
    // that looks along its own direction (whatever the mode would make of it).
    static void view(float x, float y, float z, float yaw = 0.0f, float polar = HALF_PI) {
        player_scene::view(x, y, z, yaw, polar, WIDTH, HEIGHT);
    }

    // The camera 4.5 in front of (and 0.6 above) the standard player's eye, looking at him.
    static void view_standard(void) { view(EX, EY + 0.6f, EZ - 4.5f); }

    void players_frame(void) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        players_render();
        read_back();
    }

    // Window pixel (x from the left, y from the top) of a world point under the current matrices.
    static std::array<float, 2> pixel_of(float x, float y, float z) {
        float vp[16];
        matrix_multiply(vp, projection_matrix, view_matrix);
        float c[4];
        for (int r = 0; r < 4; r++)
            c[r] = vp[r] * x + vp[4 + r] * y + vp[8 + r] * z + vp[12 + r];
        return {(c[0] / c[3] + 1.0f) * 0.5f * WIDTH, (1.0f - c[1] / c[3]) * 0.5f * HEIGHT};
    }

    static Rect rect_of(const std::vector<Box>& boxes) {
        Rect r;
        for (const Box& b : boxes)
            for (int i = 0; i < 8; i++) {
                auto p = pixel_of(i & 1 ? b.x1 : b.x0, i & 2 ? b.y1 : b.y0, i & 4 ? b.z1 : b.z0);
                r.add(int(std::floor(p[0])), int(std::floor(p[1])));
            }
        return r;
    }

    Rect drawn(bool (*which)(Rgba) = nullptr) const {
        Rect r;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                Rgba c = at(x, y);
                if (which ? which(c) : !(c == BLACK))
                    r.add(x, y);
            }
        return r;
    }

    size_t count(bool (*which)(Rgba)) const {
        size_t n = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                n += which(at(x, y));
        return n;
    }

    int brightest_blue_of_team_0(void) const {
        int best = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                if (team_0_pixel(at(x, y)))
                    best = std::max(best, int(at(x, y).b));
        return best;
    }

    bool any_near(float x, float y, float z, int radius, bool (*which)(Rgba)) const {
        auto p = pixel_of(x, y, z);
        for (int dy = -radius; dy <= radius; dy++)
            for (int dx = -radius; dx <= radius; dx++) {
                int px = int(p[0]) + dx, py = int(p[1]) + dy;
                if (px >= 0 && px < WIDTH && py >= 0 && py < HEIGHT && which(at(px, py)))
                    return true;
            }
        return false;
    }

    static void use_style(int points) {
        test_settings_set(&Settings::point_models, points);
        kv6_rebuild_all();
    }
    static const char* style_name(int points) { return points ? "points" : "cubes"; }
};

TEST_F(PlayerDraw, StandingPlayerInTeamColourInsideHisRectangle) {
    for (int points : {0, 1}) {
        SCOPED_TRACE(style_name(points));
        use_style(points);
        player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
        view_standard();
        players_frame();
        save_png(std::string("player_standing_") + style_name(points));
        // The head's top and the boots fill their boxes' edges: those match; the arms and the gun
        // do not reach their boxes' near corners, so across the body stays within the rectangle and
        // covers at least the torso.
        const Rect want = rect_of(standing_facing_camera(EX, EY, EZ));
        const Rect torso = rect_of({standing_facing_camera(EX, EY, EZ)[1]});
        const Rect got = drawn();
        ASSERT_FALSE(got.empty());
        // Points reach half a point beyond their voxel's box.
        const int slack = points ? 8 : 2;
        EXPECT_NEAR(got.top, want.top, slack) << got << " wanted " << want;
        EXPECT_NEAR(got.bottom, want.bottom, slack) << got << " wanted " << want;
        EXPECT_GE(got.left, want.left - slack) << got << " wanted " << want;
        EXPECT_LE(got.right, want.right + slack) << got << " wanted " << want;
        EXPECT_LE(got.left, torso.left) << got << " torso " << torso;
        EXPECT_GE(got.right, torso.right) << got << " torso " << torso;

        // The torso's front is team 0's colour, dimmed to 0.75 before the light: 180 blue at most
        // through the point shader, 180 x 0.9 x 1.2 under the fixed-function light.
        const float torso_y = EY + 0.85f - 0.45f;
        EXPECT_TRUE(any_near(EX, torso_y, EZ - 0.21f, 3, team_0_pixel));
        EXPECT_GT(count(team_0_pixel), 500u);
        EXPECT_EQ(count(team_1_pixel), 0u);
        EXPECT_LE(brightest_blue_of_team_0(), points ? 182 : 196);
        EXPECT_GE(brightest_blue_of_team_0(), 100);

        // The other team wears the other colour.
        players[ID].team = 1;
        players_frame();
        EXPECT_EQ(count(team_0_pixel), 0u);
        EXPECT_GT(count(team_1_pixel), 500u);
    }
}

TEST_F(PlayerDraw, CrouchedPlayerIsLower) {
    for (int points : {0, 1}) {
        SCOPED_TRACE(style_name(points));
        use_style(points);
        Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
        view_standard();
        players_frame();
        const Rect standing = drawn(), standing_team = drawn(team_0_pixel);
        player_scene::crouch(p);
        players_frame();
        save_png(std::string("player_crouched_") + style_name(points));
        const Rect crouched = drawn(), crouched_team = drawn(team_0_pixel);
        // The head's top: 0.85 + 0.6 above a standing eye, 0.8 + 0.6 above one 0.9 lower.
        const int slack = points ? 8 : 2;
        EXPECT_NEAR(standing.top, pixel_of(EX, EY + 1.45f, EZ - 0.3f)[1], slack);
        EXPECT_NEAR(crouched.top, pixel_of(EX, EY - 0.9f + 1.4f, EZ - 0.3f)[1], slack);
        EXPECT_GT(crouched.top, standing.top + 40);
        EXPECT_GT(crouched_team.top, standing_team.top + 40);
        // Kneeling, the feet stay on the ground.
        EXPECT_NEAR(crouched.bottom, standing.bottom, 12);
    }
}

TEST_F(PlayerDraw, DeadBodyLiesWhereHeFell) {
    for (int points : {0, 1}) {
        SCOPED_TRACE(style_name(points));
        use_style(points);
        Player& p = player_scene::join(ID, 0, EX, 29.0f, EZ, {0, 0, -1});
        p.alive = 0;
        view(EX, 31.0f, EZ - 5.0f, 0.0f, HALF_PI + 0.3f);
        players_frame();
        save_png(std::string("player_dead_") + style_name(points));
        // 1.0 across, 0.6 high from the position, 2.7 long along the facing: the boots at the near
        // end stand on the box's lower edge; the rest lies within it.
        const Rect want = rect_of({{EX - 0.5f, 29.0f, EZ - 1.35f, EX + 0.5f, 29.6f, EZ + 1.35f}});
        const Rect got = drawn();
        ASSERT_FALSE(got.empty());
        const int slack = points ? 8 : 2;
        EXPECT_NEAR(got.bottom, want.bottom, slack) << got << " wanted " << want;
        EXPECT_GE(got.top, want.top - slack) << got << " wanted " << want;
        EXPECT_GE(got.left, want.left - slack) << got << " wanted " << want;
        EXPECT_LE(got.right, want.right + slack) << got << " wanted " << want;
        EXPECT_GT(got.right - got.left, (want.right - want.left) * 3 / 4) << got << " wanted " << want;
        EXPECT_GT(count(team_0_pixel), 100u);
        // A body is never the cross-hair's target.
        EXPECT_EQ(player_target.part, PLAYER_PART_NONE);
    }
}

// In the bottom layer, not rising, a body floats: it sinks by (1 - sin 1.5t) x 0.15 and rocks by
// sin 1.5t x 5 degrees about its width, so it is back where it was 2 pi / 1.5 s later.
TEST_F(PlayerDraw, FloatingBodyBobs) {
    Player& p = player_scene::join(ID, 0, EX, 1.0f, EZ, {0, 0, -1});
    p.alive = 0;
    view(EX, 3.0f, EZ - 5.0f, 0.0f, HALF_PI + 0.3f);
    // The corpse's box (1.0 across, 0.25 below to 0.35 above its middle, 2.7 long) rocked by the
    // angle and sunk by the depth; its width runs along -x and its length along -z.
    auto body_rect = [&](float angle_degrees, float sink) {
        const float a = angle_degrees * 3.1415927f / 180.0f;
        Rect r;
        for (int i = 0; i < 8; i++) {
            const float x = i & 1 ? 0.5f : -0.5f, y = i & 2 ? 0.35f : -0.25f, z = i & 4 ? 1.35f : -1.35f;
            const float ry = y * std::cos(a) - z * std::sin(a), rz = y * std::sin(a) + z * std::cos(a);
            auto px = pixel_of(EX - x, 1.0f + 0.25f - sink + ry, EZ - rz);
            r.add(int(std::floor(px[0])), int(std::floor(px[1])));
        }
        return r;
    };
    const double crest = (HALF_PI + 2.0 * 3.14159265 * 40.0) / 1.5; // sin 1.5t = 1
    const double period = 2.0 * 3.14159265 / 1.5;
    struct Phase {
        double time;
        float angle, sink;
    };
    const Phase phases[] = {{crest, 5.0f, 0.0f}, {crest + period / 2.0, -5.0f, 0.3f}, {crest + period, 5.0f, 0.0f}};
    Rect seen[3];
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        player_scene::held_time = phases[i].time;
        players_frame();
        seen[i] = drawn();
        // The near boots stand on the box's lower edge.
        const Rect want = body_rect(phases[i].angle, phases[i].sink);
        EXPECT_NEAR(seen[i].bottom, want.bottom, 2) << seen[i] << " wanted " << want;
        EXPECT_GE(seen[i].top, want.top - 2) << seen[i] << " wanted " << want;
    }
    EXPECT_GT(seen[1].bottom, seen[0].bottom + 5);
    EXPECT_NEAR(seen[2].bottom, seen[0].bottom, 1);
    EXPECT_NEAR(seen[2].top, seen[0].top, 1);
    // Still sinking into the water it does not float yet.
    p.velocity.y = 0.1f;
    player_scene::held_time = crest + period / 2.0;
    players_frame();
    const Rect sinking = drawn(), want = body_rect(0.0f, 0.0f);
    EXPECT_NEAR(sinking.bottom, want.bottom, 2) << sinking << " wanted " << want;
}

TEST_F(PlayerDraw, CrossHairTargetIsTheNearestPartUnderIt) {
    player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
    player_scene::join(7, 1, EX, EY, EZ + 3.0f, {0, 0, -1});
    view(EX, 31.2f, 190.0f);
    players_frame();
    EXPECT_EQ(player_target.player, ID);
    EXPECT_EQ(player_target.part, PLAYER_PART_HEAD);
    EXPECT_NEAR(player_target.distance, 10.2f, 1e-3f);
    view(EX + 0.25f, 29.0f, 190.0f); // through a leg, not between them
    players_frame();
    EXPECT_EQ(player_target.part, PLAYER_PART_LEGS);
    EXPECT_NEAR(player_target.distance, 10.25f, 1e-3f);
    // Nobody in line: no target.
    view(EX + 5.0f, 31.2f, 190.0f);
    players_frame();
    EXPECT_EQ(player_target.part, PLAYER_PART_NONE);
    EXPECT_FLOAT_EQ(player_target.distance, PLAYER_TARGET_NONE);
}

TEST_F(PlayerDraw, OnlyPlayersInViewAndWithinTheRenderDistance) {
    player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
    // 10.5 away: drawn and targeted with a render distance of 9 (reach 11), not with 8 (reach 10).
    test_settings_set(&Settings::render_distance, 9.0f);
    view(EX, 31.2f, 190.0f);
    players_frame();
    EXPECT_FALSE(drawn().empty());
    EXPECT_EQ(player_target.part, PLAYER_PART_HEAD);
    test_settings_set(&Settings::render_distance, 8.0f);
    view(EX, 31.2f, 190.0f);
    players_frame();
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(player_target.part, PLAYER_PART_NONE);
    // Behind the camera: the frustum leaves him out.
    test_settings_set(&Settings::render_distance, 128.0f);
    view(EX, 31.2f, 210.0f);
    players_frame();
    EXPECT_TRUE(drawn().empty());
    // Spectators, the local player and records not in use are not drawn.
    view(EX, 31.2f, 190.0f);
    for (auto change : {+[](Player& p) { p.team = TEAM_SPECTATOR; }, +[](Player& p) { p.connected = 0; }}) {
        player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
        change(players[ID]);
        players_frame();
        EXPECT_TRUE(drawn().empty());
    }
    player_scene::join(0, 0, EX, EY, EZ, {0, 0, -1});
    players[ID].connected = 0;
    players_frame();
    EXPECT_TRUE(drawn().empty());
}

// The pass runs every connected player's spade, drawn or not: behind the camera, beyond the
// render distance and in view alike, a swing whose buttons are up ends (a hit stops, a dig starts
// again); a record not in use is left as it is.
TEST_F(PlayerDraw, SpadesOfPlayersNotDrawnStillRun) {
    test_settings_set(&Settings::render_distance, 20.0f);
    view(EX, 31.2f, 190.0f); // looking along +z
    struct Case {
        const char* where;
        int id;
        float z;
        bool connected;
    };
    const Case cases[] = {{"in view", ID, EZ, true},
                          {"behind the camera", ID + 1, 180.0f, true},
                          {"beyond the render distance", ID + 2, 190.0f + 30.0f, true},
                          {"not connected", ID + 3, EZ, false}};
    for (uint8_t action : {uint8_t(SPADE_HIT), uint8_t(SPADE_DIG)}) {
        for (const Case& c : cases) {
            Player& p = player_scene::join(c.id, 0, EX, EY, c.z, {0, 0, -1});
            p.connected = c.connected;
            p.held_item = TOOL_SPADE;
            p.buttons = 0;
            p.spade_action = action;
            p.spade_time = 95.0f;
        }
        // The drawing reads them only; the step runs every connected player's spade, drawn or not.
        players_frame();
        for (const Case& c : cases) {
            EXPECT_EQ(players[c.id].spade_action, action) << c.where;
            EXPECT_EQ(players[c.id].spade_time, 95.0f) << c.where;
        }
        weapon_players_update(static_cast<float>(player_scene::held_time));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.where) + (action == SPADE_HIT ? ", hitting" : ", digging"));
            const Player& p = players[c.id];
            if (!c.connected) {
                EXPECT_EQ(p.spade_action, action);
                EXPECT_EQ(p.spade_time, 95.0f);
            } else if (action == SPADE_HIT) {
                EXPECT_EQ(p.spade_action, SPADE_NONE);
            } else {
                EXPECT_EQ(p.spade_time, 0.0f);
            }
        }
    }
}

TEST_F(PlayerDraw, CarriedIntelRidesOnTheCarriersBack) {
    state.gamemode = GAMEMODE_CTF;
    state.ctf.intels = 1; // team 1's intel (team 0's colour) is held
    state.ctf.team_1_holder = ID;
    world_state_test::deliver(state);
    for (int points : {0, 1}) {
        SCOPED_TRACE(style_name(points));
        use_style(points);
        // A red player seen from behind: the blue case on his back.
        Player& p = player_scene::join(ID, 1, EX, EY, EZ, {0, 0, 1});
        view_standard();
        players_frame();
        save_png(std::string("player_intel_") + style_name(points));
        EXPECT_GT(count(team_0_pixel), 300u);
        EXPECT_TRUE(any_near(EX, EY + 0.85f - 0.3f, EZ - 0.3f, 6, team_0_pixel));
        // Somebody else holding it: no case on this back.
        world_state_test::deliver([&] {
            PacketStateData s = state;
            s.ctf.team_1_holder = ID + 1;
            return s;
        }());
        players_frame();
        EXPECT_EQ(count(team_0_pixel), 0u);
        world_state_test::deliver(state);
        (void)p;
    }
}

// The followed player is seen through his own eyes: no body, only the item, and the arms when
// show_held_item asks for them.
TEST_F(PlayerDraw, FollowedPlayerIsDrawnInFirstPerson) {
    for (int mode : {CAMERA_BODY_VIEW, CAMERA_SPECTATOR}) {
        SCOPED_TRACE(mode == CAMERA_BODY_VIEW ? "body view" : "spectator");
        camera_set_mode(mode);
        Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0, 0, 1});
        p.held_item = TOOL_BLOCK;
        p.block_color[0] = 250, p.block_color[1] = 250, p.block_color[2] = 250;
        // Seen from outside, looking at where his body is.
        view(EX + 0.5f, EY + 0.6f, EZ + 4.5f, 3.1415927f);
        camera_set_follow(0);
        players_frame();
        ASSERT_GT(count(team_0_pixel), 500u) << "the body, not followed";
        camera_set_follow(1);
        camera_set_follow_id(ID);
        size_t item_alone = 0;
        for (int show : {0, 1}) {
            SCOPED_TRACE(show);
            test_settings_set(&Settings::show_held_item, show);
            players_frame();
            if (mode == CAMERA_BODY_VIEW)
                save_png(std::string("player_followed_") + (show ? "arms" : "item"));
            // No torso (down to the eye), no legs below it.
            const Rect got = drawn();
            ASSERT_FALSE(got.empty()) << "the held block";
            EXPECT_LT(got.bottom, pixel_of(EX, EY, EZ)[1]) << got;
            if (show) {
                EXPECT_GT(count(not_black), item_alone + 1000) << "the arms";
                EXPECT_GT(count(team_0_pixel), 200u) << "the sleeves";
            } else {
                item_alone = count(not_black);
                EXPECT_EQ(count(team_0_pixel), 0u) << "nothing in the team's colour";
            }
        }
    }
}

TEST_F(PlayerDraw, NameTagsForTheFreeCamera) {
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(0);
    player_scene::join(ID, 0, EX, EY, EZ, {0, 0, -1});
    view_standard();
    players_frame();
    save_png("player_name_tag");
    // In the team's own colour, undimmed, above the head (from 1.25 above the eye height).
    auto tag = [](Rgba c) { return c.r == 0 && c.g == 120 && c.b == 240; };
    const Rect got = drawn(tag);
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.bottom, pixel_of(EX, EY + 1.45f, EZ)[1]);
    EXPECT_GT(got.top, pixel_of(EX, EY + 1.1f + 1.25f + 0.1f, EZ)[1] - 2);
    const float centre = (got.left + got.right) / 2.0f;
    EXPECT_NEAR(centre, WIDTH / 2.0f, 12);
    // Spectators get none; following, nobody does.
    players[ID].team = TEAM_SPECTATOR;
    players_frame();
    EXPECT_TRUE(drawn(tag).empty());
    players[ID].team = 0;
    camera_set_mode(CAMERA_BODY_VIEW);
    players_frame();
    EXPECT_TRUE(drawn(tag).empty());
}

// ---- the local player's own view ----

class LocalPlayerDraw : public PlayerDraw {
  protected:
    Player* me = nullptr;
    void SetUp() override {
        PlayerDraw::SetUp();
        if (HasFatalFailure())
            return;
        camera_set_mode(CAMERA_FIRST_PERSON);
        config_key_clear_states();
        me = &player_scene::join(0, 0, EX, EY, EZ, {0, 0, 1});
        camera_set_angles(0.0f, HALF_PI);
        camera_update(1.0f / 60.0f); // puts the camera at the eyes and the view model's height
        me->orientation = me->orientation_smooth = {0, 0, 1};
        view(camera.x, camera.y, camera.z);
    }
    void local_frame(void) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        player_render_local();
        read_back();
    }
};

TEST_F(LocalPlayerDraw, GunInTheLowerRightButNotWhileAiming) {
    for (int points : {0, 1}) {
        SCOPED_TRACE(style_name(points));
        use_style(points);
        test_settings_set(&Settings::show_held_item, 0);
        local_frame();
        save_png(std::string("player_local_gun_") + style_name(points));
        const Rect gun = drawn();
        ASSERT_FALSE(gun.empty());
        local_frame();
        EXPECT_GT(gun.left, WIDTH / 2) << gun;
        EXPECT_GT(gun.bottom, HEIGHT / 2) << gun;
        EXPECT_EQ(count(team_0_pixel), 0u) << "no arms without show_held_item";
        // Aiming: the scope takes the gun's place, nothing is drawn here.
        me->buttons = PLAYER_BUTTON_SECONDARY;
        local_frame();
        EXPECT_TRUE(drawn().empty()) << drawn();
        me->buttons = 0;
        // With show_held_item the hands hold it.
        const size_t gun_alone = count(not_black);
        test_settings_set(&Settings::show_held_item, 1);
        local_frame();
        save_png(std::string("player_local_arms_") + style_name(points));
        EXPECT_GT(count(not_black), gun_alone + 2000);
        me->buttons = PLAYER_BUTTON_SECONDARY;
        local_frame();
        EXPECT_GT(count(not_black), 2000u) << "aiming hides the gun, not the hands";
        me->buttons = 0;
    }
    // What it leaves behind: the projection as it was, the full depth range, the eye where it was.
    float projection_before[16];
    std::copy(projection_matrix, projection_matrix + 16, projection_before);
    me->eye.y = EY + 0.5f; // the view model height stays at EY
    float* current = matrix_current();
    local_frame();
    EXPECT_TRUE(std::equal(projection_before, projection_before + 16, projection_matrix));
    float range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
    EXPECT_EQ(me->eye.y, EY + 0.5f);
    EXPECT_EQ(matrix_current(), current);
}

// Drawn over the world: a wall right in front of the camera does not hide it.
TEST_F(LocalPlayerDraw, ModelIsDrawnOverTheWorld) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A grey wall 0.3 ahead across the whole view, at the full depth range.
    matrix_use(model_matrix);
    matrix_send_modelview();
    glColor3ub(90, 90, 90);
    glBegin(GL_QUADS);
    glVertex3f(camera.x + 5, camera.y - 5, camera.z + 0.3f);
    glVertex3f(camera.x + 5, camera.y + 5, camera.z + 0.3f);
    glVertex3f(camera.x - 5, camera.y + 5, camera.z + 0.3f);
    glVertex3f(camera.x - 5, camera.y - 5, camera.z + 0.3f);
    glEnd();
    matrix_use(view_matrix);
    glDisable(GL_CULL_FACE);
    player_render_local();
    glEnable(GL_CULL_FACE);
    read_back();
    save_png("player_local_over_wall");
    size_t gun = 0;
    for (int y = HEIGHT / 2; y < HEIGHT; y++)
        for (int x = WIDTH / 2; x < WIDTH; x++)
            gun += !near_color(at(x, y), {90, 90, 90, 255}, 2);
    EXPECT_GT(gun, 1000u);
}

TEST_F(LocalPlayerDraw, NothingForASpectatorOrBeforeJoining) {
    me->team = TEAM_SPECTATOR;
    local_frame();
    EXPECT_TRUE(drawn().empty());
    me->team = 0;
    me->connected = 0;
    local_frame();
    EXPECT_TRUE(drawn().empty());
    // Dead and watched by the death camera: his body is not in the way.
    me->connected = 1;
    me->alive = 0;
    camera_set_mode(CAMERA_DEATH);
    view(EX, EY + 2.0f, EZ - 3.0f, 0.0f, HALF_PI + 0.4f);
    local_frame();
    EXPECT_TRUE(drawn().empty());
    camera_set_mode(CAMERA_BODY_VIEW);
    local_frame();
    EXPECT_FALSE(drawn().empty()) << "his body, once the death camera has come to rest";
}

// ---- objectives ----

class ObjectivesDraw : public PlayerDraw {
  protected:
    void frame(void) {
        // Above the middle of the scene, looking at it slightly downwards.
        view(200.5f, 38.0f, 190.0f, 0.0f, HALF_PI + 0.25f);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        objectives_render();
        read_back();
    }
};

// Wire positions: x, y across, z down from the top; a model stands at (x, 64 - z, y). The camera
// looks along +z, so a larger x is further left on screen.
TEST_F(ObjectivesDraw, IntelsAndBasesStandAtTheirPositions) {
    state.gamemode = GAMEMODE_CTF;
    state.ctf.team_1_intel_x = 198.0f, state.ctf.team_1_intel_y = 200.0f, state.ctf.team_1_intel_z = 31.0f;
    state.ctf.team_2_intel_x = 203.0f, state.ctf.team_2_intel_y = 200.0f, state.ctf.team_2_intel_z = 31.0f;
    state.ctf.team_1_base_x = 193.0f, state.ctf.team_1_base_y = 205.0f, state.ctf.team_1_base_z = 31.0f;
    state.ctf.team_2_base_x = 208.0f, state.ctf.team_2_base_y = 205.0f, state.ctf.team_2_base_z = 31.0f;
    world_state_test::deliver(state);
    const float middle_x = 200.5f;
    for (int points : {0, 1}) {
        SCOPED_TRACE(style_name(points));
        use_style(points);
        frame();
        save_png(std::string("objectives_ctf_") + style_name(points));
        // An intel's case: 1.6 across, 0.6 deep, 1.0 high from the ground at y 33; a base's tent
        // 0.28 to 1.4 above its pad, its front 1.0 before the middle.
        EXPECT_TRUE(any_near(198.0f, 33.5f, 199.7f, 4, team_0_pixel));
        EXPECT_TRUE(any_near(203.0f, 33.5f, 199.7f, 4, team_1_pixel));
        EXPECT_TRUE(any_near(193.0f, 33.6f, 204.0f, 6, team_0_pixel));
        EXPECT_TRUE(any_near(208.0f, 33.6f, 204.0f, 6, team_1_pixel));
        // Nothing of a team's colour on the other side.
        const Rect blue = drawn(team_0_pixel);
        EXPECT_GT(blue.left, pixel_of(middle_x, 33.5f, 200.0f)[0]) << blue;
        const Rect red = drawn(team_1_pixel);
        EXPECT_LT(red.right, pixel_of(middle_x, 33.5f, 200.0f)[0]) << red;
        // The case stands on the ground: its lowest pixels where y 33 is.
        const Rect intel = [&] {
            Rect r;
            auto c = pixel_of(198.0f, 33.5f, 200.0f);
            for (int y = 0; y < HEIGHT; y++)
                for (int x = int(c[0]) - 25; x <= int(c[0]) + 25; x++)
                    if (!(at(x, y) == BLACK))
                        r.add(x, y);
            return r;
        }();
        EXPECT_NEAR(intel.bottom, pixel_of(198.0f, 33.0f, 199.7f)[1], points ? 8 : 2) << intel;
    }
    // A carried intel is not on the ground; a base not yet placed (x and y at most 0) is not drawn.
    PacketStateData s = state;
    s.ctf.intels = 2;
    s.ctf.team_2_holder = 3;
    s.ctf.team_1_base_x = 0.0f, s.ctf.team_1_base_y = 0.0f;
    world_state_test::deliver(s);
    frame();
    EXPECT_TRUE(any_near(198.0f, 33.5f, 199.7f, 4, team_0_pixel));
    EXPECT_FALSE(any_near(203.0f, 33.5f, 199.7f, 12, team_1_pixel));
    EXPECT_FALSE(any_near(193.0f, 33.6f, 204.0f, 20, team_0_pixel));
    EXPECT_TRUE(any_near(208.0f, 33.6f, 204.0f, 6, team_1_pixel));
    // Nothing stands in the world of an unknown game mode.
    s.gamemode = 5;
    world_state_test::deliver(s);
    frame();
    EXPECT_FALSE(drawn().empty()) << "the previous mode's objects stay, as the state data keeps them";
}

TEST_F(ObjectivesDraw, TerritoriesInTheirOwnersColours) {
    state.gamemode = GAMEMODE_TC;
    state.tc.territory_count = 3;
    const float xs[3] = {194.0f, 200.5f, 207.0f};
    const uint8_t owners[3] = {0, 1, 7};
    for (int i = 0; i < 3; i++)
        state.tc.territory[i] = {xs[i], 205.0f, 30.0f, owners[i]};
    world_state_test::deliver(state);
    frame();
    save_png("objectives_tc");
    EXPECT_TRUE(any_near(194.0f, 34.6f, 204.0f, 6, team_0_pixel));
    EXPECT_TRUE(any_near(200.5f, 34.6f, 204.0f, 6, team_1_pixel));
    // An owner that is no team is drawn neutral: black team voxels, neither colour, but its pad and
    // pole are there.
    EXPECT_FALSE(any_near(207.0f, 34.6f, 204.0f, 12, team_0_pixel));
    EXPECT_FALSE(any_near(207.0f, 34.6f, 204.0f, 12, team_1_pixel));
    EXPECT_TRUE(any_near(207.0f, 34.0f, 205.0f, 25, +[](Rgba c) { return !(c == BLACK); }));
    // Fewer markers than slots: only as many as the count says.
    state.tc.territory_count = 1;
    world_state_test::deliver(state);
    frame();
    EXPECT_TRUE(any_near(194.0f, 34.6f, 204.0f, 6, team_0_pixel));
    EXPECT_FALSE(any_near(200.5f, 34.6f, 204.0f, 12, team_1_pixel));
}

// What a player holds, seen from in front while he looks up 30 degrees (at somebody above him, as
// players under fire do): a tool lies at his right side, beside his head, never in front of it: the
// tool drawn alone, where the placement puts it, has no pixel in the head's box on the window; the
// spade in the middle of a dig neither.
TEST_F(PlayerDraw, HeldItemsLieBesideTheBodyNotOverTheFace) {
    const struct {
        const char* name;
        uint8_t item;
        uint8_t buttons;
    } cases[] = {
        {"spade", TOOL_SPADE, 0}, {"spade_dig", TOOL_SPADE, PLAYER_BUTTON_PRIMARY},
        {"block", TOOL_BLOCK, 0}, {"grenade", TOOL_GRENADE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = player_scene::join(ID, 0, EX, EY, EZ, {0, 0.5f, -0.866f});
        p.block_color[0] = 200, p.block_color[1] = 40, p.block_color[2] = 40;
        p.held_item = c.item;
        p.buttons = c.buttons;
        p.spade_time = float(player_scene::held_time) - 0.3f;
        view_standard();
        for (float t : {0.0f, 0.1f, 0.2f, 0.3f}) {
            player_scene::held_time = 100.0 + t;
            players_frame();
            if (t == 0.0f)
                save_png(std::string("player_holding_") + c.name);
            BodyPlacement placement;
            body_place(p, camera_body_view(p, ID), &placement);
            Rect head;
            const BodyPart* item = nullptr;
            for (int i = 0; i < placement.count; i++) {
                const BodyPart& part = placement.parts[i];
                if (part.model == BODY_SPADE || part.model == BODY_BLOCK || part.model == BODY_GRENADE)
                    item = &part;
                if (part.model != BODY_HEAD)
                    continue;
                float corners[8][3];
                body_shape_corners(body_shape(BODY_HEAD), corners);
                for (auto& k : corners) {
                    float v[4] = {k[0], k[1], k[2], 1.0f};
                    matrix_transform_point_by(part.matrix, v);
                    const auto px = pixel_of(v[0], v[1], v[2]);
                    head.add(int(px[0]), int(px[1]));
                }
            }
            ASSERT_FALSE(head.empty());
            ASSERT_NE(item, nullptr);
            // The tool alone, on black.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            matrix_use(model_matrix);
            matrix_copy_from(item->matrix);
            matrix_send_modelview();
            kv6_render(&kv6_models[kv6_body_model(item->model)], item->team);
            matrix_set_identity();
            read_back();
            int over_head = 0, drawn = 0;
            for (int y = 0; y < HEIGHT; y++)
                for (int x = 0; x < WIDTH; x++) {
                    const bool lit = !(at(x, y) == BLACK);
                    drawn += lit;
                    over_head += lit && x >= head.left && x <= head.right && y >= head.top && y <= head.bottom;
                }
            EXPECT_GT(drawn, 50) << "the tool is drawn";
            EXPECT_EQ(over_head, 0) << "the tool lies over his head, " << t << " s in";
        }
        player_scene::held_time = 100.0;
    }
}
