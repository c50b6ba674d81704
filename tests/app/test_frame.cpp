// One frame of drawing (render_frame) with a screen of the test's own, in a hidden GL window.
#include "support/gl_fixture.h"

#include "app/frame.h"
#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/chunk_render.h"
#include "ui/hud.h"
#include "world/chunk.h"
#include "world/map.h"
#include "support/settings_edit.h"
#include "support/test_map_util.h"

#include <chrono>
#include <cstring>
#include <vector>
#include <cmath>
#include <thread>

namespace {

struct FrameRecord {
    int calls_3d = 0;
    int calls_2d = 0;
    // A non-null value that is never dereferenced, so finding nullptr later proves that the 2D
    // pass really passed it.
    mu_Context* ctx = reinterpret_cast<mu_Context*>(1);
    float scale_x = 0, scale_y = 0;
    // The flags start as the opposite of what the tests expect, so a pass that did not run cannot
    // look right.
    GLboolean depth_test_in_3d = GL_FALSE;
    GLboolean depth_test_in_2d = GL_TRUE;
    GLboolean multisample_in_2d = GL_TRUE;
    float projection_in_2d[16] = {};
};
// Global because the screen's callbacks are plain function pointers with no argument to carry a
// test object.
FrameRecord record;

void record_3d(void) {
    record.calls_3d++;
    // Asked inside the callback, since the frame changes this state again before it returns.
    record.depth_test_in_3d = glIsEnabled(GL_DEPTH_TEST);
}

void record_2d(mu_Context* ctx, float sx, float sy) {
    record.calls_2d++;
    record.ctx = ctx;
    record.scale_x = sx;
    record.scale_y = sy;
    record.depth_test_in_2d = glIsEnabled(GL_DEPTH_TEST);
    record.multisample_in_2d = glIsEnabled(GL_MULTISAMPLE);
    glGetFloatv(GL_PROJECTION_MATRIX, record.projection_in_2d);
}

// The initialisers go by position: second and third are the two recording callbacks. frame() sets
// render_world before each draw.
Hud test_screen = {nullptr, record_3d, record_2d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};

class MainFrame : public GlFixture {
protected:
    Hud* saved_screen = nullptr;
    float saved_fog[4];

    void SetUp() override {
        GlFixture::SetUp();
        record = FrameRecord{};
        saved_screen = hud_active;
        hud_set_active(&test_screen);
        std::copy(fog_color, fog_color + 4, saved_fog);
        network_map_reset();
        players_reset();
        player_set_local_id(0);
        // Anything the frame leaves alone stays this colour.
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        hud_set_active(saved_screen);
        network_state_set_fog(saved_fog[0], saved_fog[1], saved_fog[2], saved_fog[3]);
        network_map_reset();
        GlFixture::TearDown();
    }
    void frame(bool world) {
        test_screen.render_world = world ? 1 : 0;
        render_frame();
        read_back();
    }
};

TEST_F(MainFrame, MenuScreenKeepsTheBufferAndGetsBothPasses) {
    frame(false);
    EXPECT_EQ(count_near({255, 0, 0, 255}, 0), static_cast<size_t>(WIDTH) * HEIGHT)
        << "a menu frame must not clear: the screen draws its own background";
    EXPECT_EQ(record.calls_3d, 1);
    EXPECT_EQ(record.calls_2d, 1);
    EXPECT_EQ(record.ctx, nullptr);
    EXPECT_FLOAT_EQ(record.scale_x, 1.0f);
    EXPECT_FLOAT_EQ(record.scale_y, 1.0f);
    EXPECT_EQ(record.depth_test_in_2d, GL_FALSE);
    // 0..width by 0..height, y upwards.
    EXPECT_FLOAT_EQ(record.projection_in_2d[0], 2.0f / WIDTH);
    // An orthographic matrix in column order: 0 and 5 scale, 12 and 13 shift. For x = WIDTH that
    // gives 2 - 1 = 1, and for x = 0 it gives -1. A positive element 5 makes y point upwards.
    EXPECT_FLOAT_EQ(record.projection_in_2d[5], 2.0f / HEIGHT);
    EXPECT_FLOAT_EQ(record.projection_in_2d[12], -1.0f);
    EXPECT_FLOAT_EQ(record.projection_in_2d[13], -1.0f);
}

TEST_F(MainFrame, WorldScreenIsBlackWhileTheMapDownloads) {
    // A map start (the short form, one byte announced) begins the download.
    network_map_init();
    // The four bytes after the packet id are the length 1 in little-endian order. No map data
    // follows, so the transfer stays open while the frame is drawn.
    const uint8_t map_start[] = {PACKET_MAP_START, 1, 0, 0, 0};
    network_dispatch(map_start, sizeof map_start);
    ASSERT_EQ(network_map_transfer, 1);
    frame(true);
    // SetUp left the buffer red, so black everywhere means the frame cleared it itself.
    EXPECT_EQ(count_near({0, 0, 0, 255}, 0), static_cast<size_t>(WIDTH) * HEIGHT);
    EXPECT_EQ(record.calls_3d, 1);
    EXPECT_EQ(record.depth_test_in_3d, GL_TRUE);
    EXPECT_EQ(record.calls_2d, 1);
}

TEST_F(MainFrame, WorldScreenShowsTheFogColourOnceTheMapIsThere) {
    const float fog[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    network_state_set_fog(fog[0], fog[1], fog[2], fog[3]);
    frame(true);
    // The fog is 51, 102, 153 in bytes. The tolerance of 1 leaves room for rounding.
    EXPECT_EQ(count_near(fog_rgba(), 1), static_cast<size_t>(WIDTH) * HEIGHT) << at(400, 300);
    EXPECT_EQ(record.calls_3d, 1);
    EXPECT_EQ(record.depth_test_in_2d, GL_FALSE);
    // What the frame leaves behind for the next one.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    // OpenGL starts out with GL_SMOOTH, so flat is found here only if it has been set.
    EXPECT_EQ(shade, GL_FLAT);
}

// The world pass draws the particles: a cube straight ahead of the camera fills the middle of the
// window in its colour, over the fog.
TEST_F(MainFrame, WorldPassDrawsTheParticles) {
    const float fog[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    network_state_set_fog(fog[0], fog[1], fog[2], fog[3]);
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(0);
    // The cube below has the same x and height and lies 6 further along z, so it lands in the
    // centre of the view.
    camera_set_position(256.5f, 60.0f, 256.5f);
    camera_set_angles(0.0f, 1.5707964f); // level, towards +z
    map_init(); // the flat world: the camera is in the air
    particle_init();
    // Game colour 0x2080E0: red 0xE0 in the low byte.
    particle_create(0x2080E0, 256.5f, 60.0f, 262.5f, 0.0f, 1.0f, 1, 1.0f, 1.0f);
    frame(true);
    // The centre may differ by 12 per channel, the corner by 1. The corner also shows that the
    // cube does not simply cover the whole window.
    EXPECT_TRUE(near_color(at(WIDTH / 2, HEIGHT / 2), {0xE0, 0x80, 0x20, 255}, 12)) << at(WIDTH / 2, HEIGHT / 2);
    EXPECT_TRUE(near_color(at(20, 20), fog_rgba(), 1)) << at(20, 20);
    particle_init();
}

TEST_F(MainFrame, MultisamplingIsOffForTheTwoDPassAndBackAfterwards) {
    for (int samples : {0, 4}) {
        test_settings_set(&Settings::multisamples, samples);
        frame(false);
        EXPECT_EQ(record.multisample_in_2d, GL_FALSE) << samples;
        // Read after the frame, whereas the record was taken during the 2D pass. What comes back
        // follows the setting: on for 4 samples, off for 0.
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), samples > 0 ? GL_TRUE : GL_FALSE) << samples;
    }
}

// Drawing a frame, in the world or in a menu, changes no game state: not the local player's timers
// in the switch window, not a raise under way, not any other player.
TEST_F(MainFrame, AFrameChangesNoGameState) {
    Player* local = &players[local_player_id];
    const float now = static_cast<float>(window_time());
    local->item_lowered_time = now;
    local->tool_use_time = now - 5.0f;
    local->buttons = PLAYER_BUTTON_PRIMARY | PLAYER_BUTTON_SECONDARY;
    local->item_raising = 1;
    local->item_raise_time = now - 0.6f;
    std::vector<Player> before(players, players + PLAYERS_MAX);
    for (bool world : {true, false}) {
        frame(world);
        EXPECT_EQ(std::memcmp(before.data(), players, sizeof players), 0) << (world ? "world" : "menu");
    }
}

TEST_F(MainFrame, MenuFrameRunsNoLocalPlayerLogic) {
    Player* local = &players[local_player_id];
    float now = static_cast<float>(window_time());
    // These values would all change in a world frame: a fresh switch drops the secondary button,
    // and a raise 5 s old ends. Unchanged values show that the menu frame skipped both.
    local->item_lowered_time = now;
    local->buttons = PLAYER_BUTTON_SECONDARY;
    local->item_raising = 1;
    local->item_raise_time = now - 5.0f;
    frame(false);
    EXPECT_EQ(local->buttons, PLAYER_BUTTON_SECONDARY);
    EXPECT_EQ(local->item_raising, 1);
}

// The real map meshed by real workers, seen from above and from inside a block.
class MainFrameThread : public MainFrame {
protected:
    void TearDown() override {
        // The workers have to stop before the base TearDown resets the state around them.
        chunks_stop_workers(5000);
        MainFrame::TearDown();
    }
    // Draws frames until the workers' meshes have stopped arriving.
    void draw_until_meshed() {
        // A count that cannot occur, so the first round never passes for a settled one.
        uint64_t last = ~0ull;
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            chunk_update_all();
            frame(true);
            uint64_t uploaded = chunks_uploaded_count();
            // Settled means two rounds with the same non-zero upload count, no results waiting and
            // no chunk pending. After 30 s the loop gives up without a failure, and the test's own
            // pixel checks decide.
            if (uploaded == last && uploaded > 0 && chunk_results_count() == 0 && chunk_pending_count() == 0)
                return;
            last = uploaded;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

TEST_F(MainFrameThread, CameraInsideABlockShowsOnlyTheFog) {
    std::vector<uint8_t> vxl = test_map_load("Border_Hallway.vxl");
    ASSERT_FALSE(vxl.empty()) << test_map_dir();
    ASSERT_EQ(map_load_vxl(vxl.data(), vxl.size()), 1);
    // The map is loaded before this point, so the rebuild meshes the real blocks and not an
    // earlier map.
    chunks_start_with(2);
    chunk_render_init();
    chunk_rebuild_all();
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(0);
    camera_set_position(256.0f, 72.0f, 256.0f);
    // Level is about 1.57 in this angle, so 2.2 looks down onto the map from height 72.
    camera_set_angles(0.0f, 2.2f);
    draw_until_meshed();
    size_t fog = count_near(fog_rgba(), 6);
    EXPECT_LT(fog, static_cast<size_t>(WIDTH) * HEIGHT / 2) << "the world should fill much of the view";

    // Into the first solid cell below the camera.
    int y = 63;
    // The scan stops at 0 even in an empty column, which is why the cell is checked again
    // afterwards.
    while (y > 0 && map_isair(256, y, 256))
        y--;
    ASSERT_FALSE(map_isair(256, y, 256));
    // Half a block in on each axis puts the camera at the centre of the cell: for y = 10 it sits
    // at 10.5, clear of the faces.
    camera_set_position(256.5f, y + 0.5f, 256.5f);
    frame(true);
    EXPECT_EQ(count_near(fog_rgba(), 1), static_cast<size_t>(WIDTH) * HEIGHT) << at(400, 300);
}

} // namespace
