// The game's session: one reset starts everything the game keeps for a session afresh, and it runs
// alike at a map start (through the dispatcher) and at the session's end. Each part of the session
// is dirtied, then checked clean after either.
#include "game/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/config.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/controller.h"
#include "game/events.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/tool.h"
#include "net/network.h"
#include "support/test_file_workdir.h"
#include "world/map.h"

namespace {

struct Part {
    const char* what;
    std::function<void()> dirty;
    std::function<bool()> clean;
};

// A block line started from before a block three ahead along +x.
void start_line() {
    Player& p = players[local_player_id];
    p.connected = p.alive = 1;
    p.team = 0;
    p.held_item = TOOL_BLOCK;
    p.tool_use_time = -10.0f;
    camera_set_mode(CAMERA_FIRST_PERSON);
    camera_set_position(100.5f, 5.5f, 100.5f);
    camera_set_angles(1.5707964f, 1.5707964f);
    map_set(103, 5, 100, 0x808080);
    tool_block_line_press();
    EXPECT_TRUE(tool_state.block_line_active) << "the test's line";
}

class Session : public ::testing::Test {
  protected:
    TempWorkDir dir;
    FILE* log = nullptr;

    static void SetUpTestSuite() {
        map_init();
        network_map_init();
        session_init();
    }
    void SetUp() override {
        log = tmpfile();
        ASSERT_NE(log, nullptr);
        log_file_set(log);
        players_reset();
        player_set_local_id(0);
    }
    void TearDown() override {
        log_file_set(nullptr);
        fclose(log);
    }
    // The warnings of the test's kind of refusal in the log.
    int warnings() {
        fflush(log);
        rewind(log);
        int n = 0;
        char line[512];
        while (fgets(line, sizeof line, log))
            n += strstr(line, "WARN") && strstr(line, "a test's fault") ? 1 : 0;
        return n;
    }
    std::vector<Part> parts() {
        return {
            {"the player records", [] { players[9].connected = players[9].alive = 1; players[9].score = 4; },
             [] { return !players[9].connected && players[9].score == 0; }},
            {"the camera over the map", [] { camera_set_mode(CAMERA_FIRST_PERSON); },
             [] { return camera.mode == CAMERA_OVERVIEW; }},
            {"the controller's held and latched input",
             [] {
                 controller_button(0, ACTION_PRESS, 1.0f);
                 controller_key(ACTION_JUMP, ACTION_PRESS);
             },
             [] { return !controller_state.held[0] && controller_state.pressed_actions == 0; }},
            {"the block line under way", [] { start_line(); },
             [] { return !tool_state.block_line_active; }},
            {"the warnings given", [this] { events_refuse(99, "a test's fault"); },
             [this] {
                 const int before = warnings();
                 events_refuse(99, "a test's fault");
                 return warnings() == before + 1;
             }},
        };
    }
};

} // namespace

TEST_F(Session, AMapStartAndTheEndResetTheSameParts) {
    const std::function<void()> ways[] = {
        [] {
            const uint8_t start[] = {PACKET_MAP_START, 1, 0, 0, 0};
            network_dispatch(start, int(sizeof start));
        },
        [] { session_end(); },
    };
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way == 0 ? "map start" : "end");
        const int starts = game_session.map_starts;
        for (const Part& part : parts())
            part.dirty();
        ways[way]();
        for (const Part& part : parts())
            EXPECT_TRUE(part.clean()) << part.what;
        EXPECT_EQ(game_session.map_starts, starts + (way == 0 ? 1 : 0));
        EXPECT_EQ(game_session.in_game, way == 0 ? 1 : 0);
    }
}

// Who the local player is, set by the game for each way a session begins.
TEST_F(Session, EachWayIntoASessionSetsTheLocalPlayer) {
    // The server's world state names him: his colour is grey until he picks one, his inventory full,
    // and the camera looks over the map until he joins.
    players[12].block_color[0] = 200;
    inventory_set_grenades(0);
    camera_set_mode(CAMERA_FIRST_PERSON);
    session_join(12);
    EXPECT_EQ(local_player_id, 12);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(players[12].block_color[c], PLAYER_DEFAULT_BLOCK_GREY);
    EXPECT_EQ(local_grenades, 3);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);

    // A demo's viewer watches from a record of his own.
    players[255].connected = players[255].alive = 1;
    players[255].team = 0;
    session_watch(255);
    EXPECT_EQ(local_player_id, 255);
    EXPECT_EQ(players[255].team, TEAM_SPECTATOR);
    EXPECT_FALSE(players[255].connected || players[255].alive);

    // Without a server: player 0 of the first team, above the map's centre, in first person.
    players[9].connected = 1;
    session_play_offline();
    EXPECT_EQ(local_player_id, 0);
    EXPECT_FALSE(players[9].connected) << "the records start afresh";
    EXPECT_EQ(players[0].team, 0);
    EXPECT_EQ(players[0].position.x, 256.0f);
    EXPECT_EQ(players[0].position.y, 63.0f);
    EXPECT_EQ(players[0].position.z, 256.0f);
    EXPECT_EQ(players[0].eye.y, 63.0f);
    EXPECT_EQ(players[0].orientation.x, 1.0f);
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
}

// The palette's colour reaches the record in the game's byte order; an id beyond the records is
// ignored.
TEST_F(Session, APlayersBlockColourIsSetAsAGameColour) {
    player_set_block_color(3, 0x332211);
    EXPECT_EQ(players[3].block_color[0], 0x11);
    EXPECT_EQ(players[3].block_color[1], 0x22);
    EXPECT_EQ(players[3].block_color[2], 0x33);
    player_set_block_color(-1, 0);
    player_set_block_color(PLAYERS_MAX, 0);
}
