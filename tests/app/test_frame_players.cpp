// The frame draws the game mode's objects, the other players and the local player's own model at
// their places in its order: a player in front of the camera shows in his team's colour, the local
// model waits out the tool switch and the screen's wish, and a camera inside a block hides them all.
#include "support/gl_fixture.h"

#include "app/frame.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "support/player_scene.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"
#include "ui/hud.h"
#include "world/map.h"

namespace {

constexpr uint8_t TEAM_1[3] = {0, 120, 240};
constexpr uint8_t TEAM_2[3] = {240, 120, 0};
constexpr float HALF_PI = 1.5707964f;

bool team_0_pixel(Rgba c) { return c.r < 8 && c.b > 40 && std::abs(2 * c.g - c.b) <= 6; }
bool team_1_pixel(Rgba c) { return c.b < 8 && c.r > 40 && std::abs(2 * c.g - c.r) <= 6; }

bool always_shown(void) { return true; }

Hud world_screen = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, always_shown, nullptr};

} // namespace

class FramePlayers : public GlFixture {
  protected:
    TempWorkDir dir;
    Hud* saved_screen = nullptr;
    Settings saved{};

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        saved = settings;
        saved_screen = hud_active;
        hud_set_active(&world_screen);
        world_screen.render_localplayer = always_shown;
        player_scene::load_models();
        font_init();
        map_init();
        network_map_reset();
        players_reset();
        player_set_local_id(0);
        // No shot was fired in this scene: the first-person gun does not kick.
        inventory_set_last_shot(-100.0f);
        test_settings_set(&Settings::camera_fov, 70.0f);
        test_settings_set(&Settings::smooth_fog, 0);
        PacketStateData s = world_state_test::teams(TEAM_1, TEAM_2);
        s.gamemode = GAMEMODE_CTF;
        // Team 0's intel on the ground at rendering (250.5, 40, 262); nothing else placed.
        s.ctf.team_1_intel_x = 250.5f, s.ctf.team_1_intel_y = 262.0f, s.ctf.team_1_intel_z = 24.0f;
        s.ctf.team_2_intel_x = 0.0f, s.ctf.team_2_intel_y = 0.0f, s.ctf.team_2_intel_z = 63.0f;
        world_state_test::deliver(s);
        network_state_set_fog(0.0f, 0.0f, 0.0f, 1.0f);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
        camera_set_position(256.5f, 41.0f, 250.0f);
        camera_set_angles(0.0f, HALF_PI); // level, towards +z
    }
    void TearDown() override {
        hud_set_active(saved_screen);
        players_reset();
        font_reset();
        network_map_reset();
        config_settings_set(&saved);
        GlFixture::TearDown();
    }
    size_t count(bool (*which)(Rgba)) const {
        size_t n = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                n += which(at(x, y));
        return n;
    }
    // Pixels of the lower right quarter that are not the (black) fog.
    size_t lower_right(void) const {
        size_t n = 0;
        for (int y = HEIGHT / 2; y < HEIGHT; y++)
            for (int x = WIDTH / 2; x < WIDTH; x++)
                n += !(at(x, y) == Rgba{0, 0, 0, 255});
        return n;
    }
    void frame(void) {
        render_frame();
        read_back();
    }
};

TEST_F(FramePlayers, ObjectivesAndPlayersInTheWorld) {
    // A team 1 player 8 ahead, facing the camera.
    player_scene::join(5, 1, 256.5f, 40.0f, 258.0f, {0, 0, -1});
    frame();
    save_png("frame_players");
    EXPECT_GT(count(team_1_pixel), 1000u) << "the player";
    EXPECT_GT(count(team_0_pixel), 100u) << "team 0's intel, off to the right";
    // Right of the middle on screen (the camera looks along +z: -x is to the right).
    size_t intel_right = 0;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = WIDTH / 2; x < WIDTH; x++)
            intel_right += team_0_pixel(at(x, y));
    EXPECT_EQ(intel_right, count(team_0_pixel));
}

TEST_F(FramePlayers, ACameraInsideABlockHidesPlayersToo) {
    player_scene::join(5, 1, 256.5f, 40.0f, 258.0f, {0, 0, -1});
    map_set(256, 41, 250, 0x808080);
    frame();
    EXPECT_EQ(count(team_1_pixel), 0u);
    EXPECT_EQ(count(team_0_pixel), 0u);
    map_set(256, 41, 250, MAP_COLOR_AIR);
}

TEST_F(FramePlayers, FirstPersonModelAfterTheToolSwitchAndWhenTheScreenAsks) {
    camera_set_mode(CAMERA_FIRST_PERSON);
    Player& me = player_scene::join(0, 0, 256.5f, 40.0f, 250.0f, {0, 0, 1});
    const float now = static_cast<float>(window_time());
    me.item_lowered_time = me.item_raise_time = me.tool_use_time = now - 10.0f;
    camera_update(1.0f / 60.0f); // the camera at his eyes, the view model at his height
    // What the lower right shows of the world alone (the intel stands there).
    world_screen.render_localplayer = nullptr;
    frame();
    const size_t world = lower_right();
    world_screen.render_localplayer = always_shown;
    frame();
    save_png("frame_first_person");
    const size_t drawn = lower_right();
    EXPECT_GT(drawn, world + 3000) << "the gun in the lower right";
    // Within 0.3 s of a switch the model is not drawn.
    me.item_lowered_time = static_cast<float>(window_time());
    frame();
    EXPECT_EQ(lower_right(), world);
    me.item_lowered_time = now - 10.0f;
    frame();
    EXPECT_EQ(lower_right(), drawn);
}
