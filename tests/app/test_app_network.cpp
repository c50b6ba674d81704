// What the game does when the network layer tells it something: the hooks the app wires at start-up.
#include "app/app_network.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void deliver(const std::vector<uint8_t>& packet) { network_dispatch(packet.data(), int(packet.size())); }

class AppNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        network_hooks_set(app_network_hooks());
        network_map_init();
        network_state_init();
        players_reset();
        local_player_id = 0;
    }
    void TearDown() override {
        network_map_reset();
        network_hooks_set(NetworkHooks{});
    }
};

} // namespace

TEST_F(AppNetwork, NewMapResetsThePlayersAndTheStateNamesTheLocalOne) {
    players[4].connected = 1;
    players[4].alive = 1;
    players[4].score = 9;
    camera_set_mode(CAMERA_SPECTATOR);
    deliver({PACKET_MAP_START, 1, 0, 0, 0});
    EXPECT_EQ(players[4].connected, 0);
    EXPECT_EQ(players[4].score, 0);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);

    camera_set_mode(CAMERA_SPECTATOR);
    PacketStateData s{};
    s.player_id = 7;
    std::vector<uint8_t> state(PACKET_MAX_PAYLOAD + 1, 0);
    state[0] = PACKET_STATE_DATA;
    state.resize(size_t(1 + write_PacketStateData(&s, state.data() + 1, PACKET_MAX_PAYLOAD)));
    deliver(state);
    EXPECT_EQ(local_player_id, 7);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(players[7].block_color[c], 111);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);
    EXPECT_EQ(network_map_transfer, 0);
}

TEST_F(AppNetwork, LocalPlayerIsReportedOnlyWhileAliveInATeam) {
    NetworkHooks hooks = app_network_hooks();
    local_player_id = 12;
    Player& me = players[12];
    me.team = 1;
    me.alive = 1;
    me.connected = 1;
    me.keys = PLAYER_KEY_JUMP;
    me.buttons = PLAYER_BUTTON_PRIMARY;
    me.held_item = 3;
    me.position = {10, 20, 30};
    me.orientation = {0, 1, 0};
    NetworkLocalPlayer out{};
    ASSERT_TRUE(hooks.local_player(&out));
    EXPECT_EQ(out.id, 12);
    EXPECT_EQ(out.keys, PLAYER_KEY_JUMP);
    EXPECT_EQ(out.buttons, PLAYER_BUTTON_PRIMARY);
    EXPECT_EQ(out.held_item, 3);
    EXPECT_FLOAT_EQ(out.position[1], 20);
    EXPECT_FLOAT_EQ(out.orientation[1], 1);
    me.alive = 0;
    EXPECT_FALSE(hooks.local_player(&out));
    me.alive = 1;
    me.team = TEAM_SPECTATOR;
    EXPECT_FALSE(hooks.local_player(&out));
    // A record the server never created (or that left) has nothing to tell either.
    me.team = 1;
    me.connected = 0;
    EXPECT_FALSE(hooks.local_player(&out));
}

TEST_F(AppNetwork, ServerEndingTheSessionShowsTheBrowser) {
    Hud* saved = hud_active;
    hud_active = &hud_ingame;
    app_network_hooks().session_ended("Kicked");
    EXPECT_EQ(hud_active, &hud_serverlist);
    hud_active = saved;
}
