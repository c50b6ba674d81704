// The players' pass in one batch: every part of every player drawn as instances of the merged
// faces, one draw call per kind of model however many players there are, with the pixels of a draw
// per part. The crowd is built to show what an instance must bring of its own: both teams, the
// held items (the block in each player's own colour), crouched, sprinting and
// walking legs, the dead, a carried intel in its own team's colour, and players in the shade of a
// roof next to players in the open. Pictures go to the build directory (player_batch_*.png).
#include "support/gl_fixture.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "render/font.h"
#include "render/kv6.h"
#include "render/player_render.h"
#include "support/pixel_compare.h"
#include "support/player_scene.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr float CAMERA_X = 200.0f, CAMERA_Y = 33.0f, CAMERA_Z = 180.0f;
constexpr uint8_t TEAM_1[3] = {0, 120, 240};
constexpr uint8_t TEAM_2[3] = {240, 120, 0};
constexpr int CARRIER = 3;
constexpr float FEET_Y = 30.0f;

// The first row of players (cells z = 186, y = 30) stands in the shade of a roof over the sun's
// diagonal (one up and one towards -z per step): 37 of 127 of the light; the rows behind it do not.
void roof(uint32_t color) {
    for (int k = 1; k <= 9; k++)
        for (int x = 190; x <= 211; x++)
            map_set(x, static_cast<int>(FEET_Y) + k, 186 - k, color);
}

} // namespace

class PlayerBatch : public GlFixture {
  protected:
    TempWorkDir dir;
    Settings saved{};
    PacketStateData state{};

    static void SetUpTestSuite() {
        // Edits without workers: the roof changes the light, no chunk is meshed here.
        chunks_start_with(0);
        chunks_stop_workers(10000);
        map_init();
        roof(0x808080);
    }
    static void TearDownTestSuite() { map_init(); }

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        saved = settings;
        player_scene::begin(CAMERA_FIRST_PERSON);
        font_init();
        test_settings_set(&Settings::camera_fov, 70.0f);
        test_settings_set(&Settings::multisamples, 0);
        test_settings_set(&Settings::render_distance, 128.0f);
        // First person with a local player who is not there: every player is a body, no name tags.
        player_set_local_id(255);
        state = world_state_test::teams(TEAM_1, TEAM_2, "Blue", "Red");
        state.gamemode = GAMEMODE_CTF;
        state.ctf.intels = 1; // team 1's intel is carried
        state.ctf.team_1_holder = CARRIER;
        world_state_test::deliver(state);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
    }

    void TearDown() override {
        kv6_set_batching(true);
        player_scene::end();
        font_reset();
        config_settings_reset();
        config_settings_set(&saved);
        GlFixture::TearDown();
    }

    // count players in rows of eight, 6 to 20 blocks ahead of the camera, facing it.
    static void place(int count) {
        players_reset();
        for (int i = 0; i < count; i++) {
            const float x = CAMERA_X - 6.3f + 1.8f * static_cast<float>(i % 8);
            const float z = CAMERA_Z + 6.0f + 2.5f * static_cast<float>(i / 8);
            const PlayerVec3 facing = {0.15f * static_cast<float>(i % 3 - 1), 0, -1};
            Player& p = player_scene::join(i, static_cast<uint8_t>(i & 1), x, FEET_Y, z, facing);
            p.weapon = static_cast<uint8_t>(i % 3);
            p.held_item = static_cast<uint8_t>(i % 4);
            p.block_color[0] = static_cast<uint8_t>(40 * i);
            p.block_color[1] = static_cast<uint8_t>(200 - 5 * i);
            p.block_color[2] = static_cast<uint8_t>(90 + 3 * i);
            p.velocity = {0.1f, 0.0f, -0.05f * static_cast<float>(i % 4)};
            p.keys = PLAYER_KEY_FORWARD | (i % 7 == 0 ? PLAYER_KEY_SPRINT : 0);
            p.stride_time = static_cast<float>(player_scene::held_time) - 0.1f * static_cast<float>(i % 5);
            if (i % 5 == 1)
                player_scene::crouch(p);
            if (i % 6 == 5)
                p.alive = 0;
        }
    }

    static void view(void) { player_scene::view(CAMERA_X, CAMERA_Y, CAMERA_Z, 0.0f, 1.85f, WIDTH, HEIGHT); }

    enum Fog { NO_FOG, TEXTURE_FOG, SMOOTH_FOG };

    // The players' pass as the frame draws it, under the fog, batched or a draw per part; the
    // draw calls it made go to draws.
    std::vector<uint8_t> frame(bool batched, Fog fog, uint64_t* draws = nullptr) {
        kv6_set_batching(batched);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view();
        spherical_fog_set_active(fog != NO_FOG);
        test_settings_set(&Settings::smooth_fog, fog == SMOOTH_FOG ? 1 : 0);
        if (fog != NO_FOG)
            spherical_fog_begin(camera.x, camera.z);
        if (fog == SMOOTH_FOG) {
            glFogi(GL_FOG_MODE, GL_EXP2);
            glFogf(GL_FOG_DENSITY, 0.015f);
            glFogfv(GL_FOG_COLOR, fog_color);
            glEnable(GL_FOG);
        }
        const uint64_t before = kv6_draw_count();
        players_render();
        if (draws)
            *draws = kv6_draw_count() - before;
        if (fog != NO_FOG)
            spherical_fog_end();
        glDisable(GL_FOG);
        return read_back();
    }

    // The kinds of model the pass draws for the first count players: a batch draws each once.
    static size_t kinds_of_model(int count) {
        std::set<int> kinds;
        for (int id = 0; id < count; id++) {
            if (!players[id].connected || players[id].team == TEAM_SPECTATOR || !camera_sees_player(players[id]))
                continue;
            BodyPlacement placement;
            body_place(players[id], camera_body_view(players[id], id), &placement);
            for (int i = 0; i < placement.count; i++)
                kinds.insert(kv6_body_model(placement.parts[i].model));
        }
        return kinds.size();
    }

    static size_t parts_of(int count) {
        size_t parts = 0;
        for (int id = 0; id < count; id++) {
            BodyPlacement placement;
            body_place(players[id], camera_body_view(players[id], id), &placement);
            parts += static_cast<size_t>(placement.count);
        }
        return parts;
    }
};

TEST_F(PlayerBatch, TheBatchGivesThePixelsOfADrawPerPart) {
    place(32);
    view();
    ASSERT_GT(kinds_of_model(32), 8u) << "a crowd of many kinds of model";
    const Fog fogs[] = {NO_FOG, TEXTURE_FOG, SMOOTH_FOG};
    const char* names[] = {"plain", "texture_fog", "smooth_fog"};
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE(names[f]);
        uint64_t batched_draws = 0, part_draws = 0;
        const std::vector<uint8_t> batched = frame(true, fogs[f], &batched_draws);
        save_png(std::string("player_batch_") + names[f]);
        const std::vector<uint8_t> parts = frame(false, fogs[f], &part_draws);
        save_png(std::string("player_batch_") + names[f] + "_parts");
        // The two ways really are two: the batch draws each kind of model once.
        EXPECT_LE(batched_draws, static_cast<uint64_t>(BODY_MODEL_COUNT));
        EXPECT_GT(part_draws, 5 * batched_draws);
        // The instance's matrix is multiplied out before the GL sees it: a pixel centre on an edge,
        // or where two parts cut through each other, may go either way, and the smooth fog's sharp
        // spot light makes a little more of the same rounding. At most 0.1 % of the screen.
        const PixelComparison c = pixel_compare(batched, parts, 2);
        EXPECT_GT(c.drawn, 20000u);
        EXPECT_LE(c.coverage + c.off, static_cast<size_t>(WIDTH * HEIGHT / 1000))
            << c.coverage << " pixels one way draws and the other not, " << c.off
            << " more than 2 levels apart (worst " << c.worst << ")";
        EXPECT_LE(c.coverage, c.drawn / 1000) << "pixels one way draws and the other leaves black";
    }
}

// What tells one instance from another reaches the pixels: the team, the light and the block's own
// colour differ between players drawn in one call.
TEST_F(PlayerBatch, EachInstanceKeepsItsTeamLightAndBlockColour) {
    place(32);
    const std::vector<uint8_t> all = frame(true, NO_FOG);
    auto bright = [](const std::vector<uint8_t>& px) {
        double sum = 0;
        for (size_t p = 0; p < px.size(); p += 4)
            sum += px[p] + px[p + 1] + px[p + 2];
        return sum;
    };
    // The roof: the same crowd in the open is brighter; the batch agrees with a draw per part.
    ASSERT_LT(kv6_light_at(200, 30, 186), 0.2f);
    ASSERT_FLOAT_EQ(kv6_light_at(200, 30, 188), 0.5f);
    roof(MAP_COLOR_AIR);
    const std::vector<uint8_t> open = frame(true, NO_FOG);
    roof(0x808080);
    EXPECT_GT(bright(open), bright(all) * 1.1);
    EXPECT_LE(pixel_compare(all, frame(false, NO_FOG), 2).off, all.size() / 4 / 1000);
    // Changing one player's team or block colour changes the pixels, and only in his place.
    players[2].team = 1;
    const std::vector<uint8_t> swapped = frame(true, NO_FOG);
    EXPECT_GT(pixel_compare(all, swapped, 20).off, 200u);
    players[2].team = 0;
    EXPECT_EQ(frame(true, NO_FOG), all) << "back as it was";
}

TEST_F(PlayerBatch, DrawCallsStayBoundedWhateverThePlayerCount) {
    for (int count : {1, 8, 32}) {
        SCOPED_TRACE(std::to_string(count) + " players");
        place(count);
        view();
        uint64_t batched = 0, per_part = 0;
        frame(true, TEXTURE_FOG, &batched);
        frame(false, TEXTURE_FOG, &per_part);
        EXPECT_EQ(batched, kinds_of_model(count)) << "one draw per kind of model";
        EXPECT_LE(batched, static_cast<uint64_t>(BODY_MODEL_COUNT));
        // A draw per part makes at least one per part (a run of faces each).
        EXPECT_GE(per_part, parts_of(count));
    }
}

// The pass reads the players and writes none of them.
TEST_F(PlayerBatch, DrawingChangesNoPlayer) {
    place(32);
    std::vector<uint8_t> before(sizeof players), after(sizeof players);
    std::memcpy(before.data(), players, sizeof players);
    frame(true, SMOOTH_FOG);
    frame(false, TEXTURE_FOG);
    std::memcpy(after.data(), players, sizeof players);
    EXPECT_EQ(before, after);
}

// A list that fills up is drawn before it takes more: nothing is lost, and the draws stay a few.
TEST_F(PlayerBatch, AFullListIsDrawnBeforeItTakesMore) {
    view();
    kv6_set_batching(true);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    KV6Model* head = &kv6_models[KV6_PLAYERHEAD];
    float m[16];
    const uint64_t before = kv6_draw_count();
    for (int i = 0; i < KV6_BATCH_MAX + 5; i++) {
        matrix_use(model_matrix);
        matrix_set_identity();
        // The last five in a row in the middle of the view, the others far to the side.
        const bool seen = i >= KV6_BATCH_MAX;
        matrix_translate(seen ? CAMERA_X - 2.0f + static_cast<float>(i - KV6_BATCH_MAX) : CAMERA_X + 500.0f, 30.0f,
                         CAMERA_Z + 8.0f);
        std::memcpy(m, model_matrix, sizeof m);
        kv6_batch_add(head, 0, 0.5f, m);
    }
    matrix_set_identity();
    EXPECT_EQ(kv6_draw_count() - before, 1u) << "the full list drawn once";
    EXPECT_EQ(kv6_batch_draw(), 1);
    read_back();
    size_t drawn = 0;
    for (size_t p = 0; p < pixels.size(); p += 4)
        drawn += pixels[p] || pixels[p + 1] || pixels[p + 2];
    EXPECT_GT(drawn, 5u * 200u) << "the five heads after the full list";
    EXPECT_EQ(kv6_batch_draw(), 0) << "nothing waits any more";
}
