// What the game does when the network layer tells it something: the hooks the app wires at start-up.
#include "app/app_network.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/events.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/session.h"
#include "net/network.h"
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Feeds raw bytes straight to the dispatcher, so no server or connection is involved; the first
// byte is the packet's id and the rest its payload.
void deliver(const std::vector<uint8_t>& packet) { network_dispatch(packet.data(), int(packet.size())); }

// The hooks are global, so each test installs the app's own set and TearDown swaps in an empty
// one, which keeps later tests from running them.
class AppNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        network_hooks_set(app_network_hooks());
        network_map_init();
        network_state_init();
        session_init();
        players_reset();
        // Starting from id 0 means a later 7 can only have come from the state packet.
        player_set_local_id(0);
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
    // The id is followed by the announced size, low byte first: 1, 0, 0, 0 is one byte.
    deliver({PACKET_MAP_START, 1, 0, 0, 0});
    EXPECT_EQ(players[4].connected, 0);
    EXPECT_EQ(players[4].score, 0);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);

    // The map start has already left the overview mode, so the mode is changed again; otherwise
    // the check after the state packet would pass without the hook doing anything.
    camera_set_mode(CAMERA_SPECTATOR);
    PacketStateData s{};
    s.player_id = 7;
    std::vector<uint8_t> state(PACKET_MAX_PAYLOAD + 1, 0);
    state[0] = PACKET_STATE_DATA;
    // The writer returns the payload's length; one more for the id byte gives the exact packet,
    // and the unused tail of the buffer is cut off before dispatch.
    state.resize(size_t(1 + write_PacketStateData(&s, state.data() + 1, PACKET_MAX_PAYLOAD)));
    deliver(state);
    EXPECT_EQ(local_player_id, 7);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(players[7].block_color[c], 111);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);
    EXPECT_EQ(network_map_transfer, 0);
}

// Starts from a record that is reported, then breaks one condition at a time. Each field is put
// back before the next is changed, so every refusal has a single cause.
TEST_F(AppNetwork, LocalPlayerIsReportedOnlyWhileAliveInATeam) {
    NetworkHooks hooks = app_network_hooks();
    player_set_local_id(12);
    Player& me = players[12];
    me.team = 1;
    me.alive = 1;
    me.connected = 1;
    me.held_item = 3;
    me.position = {10, 20, 30};
    me.orientation = {0, 1, 0};
    NetworkLocalPlayer out{};
    ASSERT_TRUE(hooks.local_player(&out));
    EXPECT_EQ(out.id, 12);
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
    // The active screen is global state, so it is kept here and restored at the end.
    Hud* saved = hud_active;
    hud_set_active(&hud_ingame);
    app_network_hooks().session_ended("Kicked");
    EXPECT_EQ(hud_active, &hud_serverlist);
    hud_set_active(saved);
}

TEST_F(AppNetwork, FailedConnectionReturnsToTheBrowserAndSaysWhy) {
    Hud* saved = hud_active;
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/tw-app-network-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    std::string log_path = std::string(path) + "/log.txt";
    FILE* log = fopen(log_path.c_str(), "w+");
    ASSERT_NE(log, nullptr);
    log_file_set(log);
    hud_set_active(&hud_ingame);
    app_network_hooks().connect_finished(1, "");
    // Success leaves the current screen alone; only the failure below switches to the browser.
    EXPECT_EQ(hud_active, &hud_ingame);
    app_network_hooks().connect_finished(0, "No response");
    EXPECT_EQ(hud_active, &hud_serverlist);
    // The browser shows the reason as the centre message.
    EXPECT_STREQ(chat_store.popup.text, "No response");
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 10.0f);
    // The logger must let go of the file before it is closed, and closing flushes the buffered
    // text so that the read below sees both lines.
    log_file_set(nullptr);
    fclose(log);
    std::ifstream in(log_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" successful"), std::string::npos) << text;
    EXPECT_NE(text.find(" failed: No response"), std::string::npos) << text;
    std::filesystem::remove_all(path);
    hud_set_active(saved);
}

TEST_F(AppNetwork, ServerEndingTheSessionShowsItsReasonForTenSeconds) {
    Hud* saved = hud_active;
    chat_clear();
    app_network_hooks().session_ended("Server shutdown");
    EXPECT_STREQ(chat_store.popup.text, "Server shutdown");
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 10.0f);
    EXPECT_EQ(chat_store.popup.color, EVENTS_RED);
    // Probing 0.1 s either side of the ten seconds, relative to the popup's own start, needs no
    // waiting and avoids comparing floats exactly at the limit.
    EXPECT_TRUE(chat_popup_active(chat_store.popup.start + 9.9f));
    EXPECT_FALSE(chat_popup_active(chat_store.popup.start + 10.1f));
    hud_set_active(saved);
}

TEST_F(AppNetwork, SilentServerShowsNoResponseForThreeSeconds) {
    chat_clear();
    app_network_hooks().no_response();
    EXPECT_STREQ(chat_store.popup.text, "No response");
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 3.0f);
    EXPECT_EQ(chat_store.popup.color, EVENTS_RED);
}

TEST_F(AppNetwork, WorldStateRefillsTheInventoryAndClearsTheNotice) {
    inventory_init();
    // Everything is emptied first, so the full counts checked at the end must come from the
    // refill.
    inventory_set_ammo(0, 0);
    inventory_set_blocks(0);
    inventory_set_grenades(0);
    players[7].weapon = WEAPON_SHOTGUN;
    // With 100 seconds to run, this notice cannot expire by itself during the test.
    chat_showpopup("Left over", 100.0f, EVENTS_WHITE);
    deliver({PACKET_MAP_START, 1, 0, 0, 0});
    PacketStateData s{};
    s.player_id = 7;
    std::vector<uint8_t> state(PACKET_MAX_PAYLOAD + 1, 0);
    state[0] = PACKET_STATE_DATA;
    state.resize(size_t(1 + write_PacketStateData(&s, state.data() + 1, PACKET_MAX_PAYLOAD)));
    deliver(state);
    EXPECT_EQ(local_health, 100);
    EXPECT_EQ(local_blocks, 50);
    EXPECT_EQ(local_grenades, 3);
    EXPECT_EQ(local_ammo, 6);
    EXPECT_EQ(local_ammo_reserved, 48);
    // Asked at the popup's own start time, so an inactive answer means it was cleared and not that
    // it ran out.
    EXPECT_FALSE(chat_popup_active(chat_store.popup.start));
}

