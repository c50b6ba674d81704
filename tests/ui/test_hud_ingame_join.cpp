// The join flow against the development server on loopback: the world state opens the team
// selection, keys 1 to 3 send what the server must hear to create the player or change his team or
// weapon, and the way into the game cannot be closed with Esc while connected.
#include "support/test_network_fixture.h"

#include "game/player.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

using namespace net_test;

namespace {

constexpr int RELEASE = 0, PRESS = 1;

class HudIngameJoinThread : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        Settings named = settings;
        snprintf(named.name, sizeof named.name, "%s", "Tester");
        config_settings_set(&named);
        hud_ingame_select(HUD_SELECTION_NONE);
        hud_ingame.init(&hud_ingame);
        start(options());
        ASSERT_TRUE(join());
    }
    void TearDown() override {
        hud_ingame.init(&hud_ingame);
        SessionFixture::TearDown();
    }

    static void tap(int action) {
        hud_ingame.input_keyboard(action, PRESS, 0, 0);
        hud_ingame.input_keyboard(action, RELEASE, 0, 0);
    }

    // The packets of that id the server has received so far.
    std::vector<std::vector<uint8_t>> received(int id) {
        std::vector<std::vector<uint8_t>> out;
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == id)
                out.push_back(p.payload);
        return out;
    }
    bool wait_packet(int id) {
        return pump([&] { return !received(id).empty(); }, 5000);
    }
    // Gives the server time to receive whatever was sent, so that an absent packet means unsent.
    void settle() {
        pump([] { return false; }, 300);
    }
};

Bytes existing_player(uint8_t id, uint8_t team, uint8_t weapon) {
    // id, team, weapon, held item 2 (gun), kills 0 (4 bytes), blue, green, red, the name with its zero
    Bytes b = {id, team, weapon, 2, 0, 0, 0, 0, 111, 111, 111};
    for (char c : std::string("Tester"))
        b.push_back(uint8_t(c));
    b.push_back(0);
    return b;
}

TEST_F(HudIngameJoinThread, WorldStateOpensTheTeamSelectionAndEscCannotCloseIt) {
    EXPECT_EQ(hud_selection, HUD_SELECTION_TEAM);
    ASSERT_EQ(network_connected, 1);
    ASSERT_EQ(network_logged_in, 0);
    // Connected but not in the game yet: the menus stay, Esc asks whether to leave instead.
    tap(ACTION_CHANGE_TEAM);
    EXPECT_EQ(hud_selection, HUD_SELECTION_TEAM);
    tap(ACTION_QUIT_GAME);
    EXPECT_EQ(hud_selection, HUD_SELECTION_TEAM);
    EXPECT_EQ(hud_ingame_state.exit_prompt, 1);
    tap(ACTION_NO);
    EXPECT_EQ(hud_ingame_state.exit_prompt, 0);
    tap(ACTION_TOOL_SPADE);
    ASSERT_EQ(hud_selection, HUD_SELECTION_WEAPON);
    tap(ACTION_CHANGE_WEAPON);
    tap(ACTION_QUIT_GAME);
    EXPECT_EQ(hud_selection, HUD_SELECTION_WEAPON);
    EXPECT_EQ(hud_ingame_state.exit_prompt, 1);
    settle();
    EXPECT_TRUE(received(PACKET_EXISTING_PLAYER).empty()) << "a team alone is no join";
}

TEST_F(HudIngameJoinThread, TeamThenWeaponSendsTheExistingPlayer) {
    // Held keys send nothing until released.
    hud_ingame.input_keyboard(ACTION_TOOL_BLOCK, PRESS, 0, 0);
    hud_ingame.input_keyboard(ACTION_TOOL_BLOCK, 2, 0, 0);
    EXPECT_EQ(hud_selection, HUD_SELECTION_TEAM);
    hud_ingame.input_keyboard(ACTION_TOOL_BLOCK, RELEASE, 0, 0); // the second team
    EXPECT_EQ(hud_selection, HUD_SELECTION_WEAPON);
    tap(ACTION_TOOL_GUN); // the shotgun
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    ASSERT_TRUE(wait_packet(PACKET_EXISTING_PLAYER));
    auto sent = received(PACKET_EXISTING_PLAYER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], existing_player(local_player_id, 1, 2));
}

TEST_F(HudIngameJoinThread, SpectatorJoinsAtOnce) {
    tap(ACTION_TOOL_GUN);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    ASSERT_TRUE(wait_packet(PACKET_EXISTING_PLAYER));
    auto sent = received(PACKET_EXISTING_PLAYER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], existing_player(local_player_id, TEAM_SPECTATOR, 0));
}

// Once in the game the menus change the team or the weapon and may be closed again.
TEST_F(HudIngameJoinThread, LoggedInTheMenusChangeTeamAndWeapon) {
    network_set_logged_in(1);
    tap(ACTION_QUIT_GAME);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    EXPECT_EQ(hud_ingame_state.exit_prompt, 0);
    tap(ACTION_CHANGE_TEAM);
    ASSERT_EQ(hud_selection, HUD_SELECTION_TEAM);
    tap(ACTION_TOOL_BLOCK);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    ASSERT_TRUE(wait_packet(PACKET_CHANGE_TEAM));
    EXPECT_EQ(received(PACKET_CHANGE_TEAM)[0], (Bytes{local_player_id, 1}));

    tap(ACTION_CHANGE_WEAPON);
    ASSERT_EQ(hud_selection, HUD_SELECTION_WEAPON);
    tap(ACTION_TOOL_BLOCK);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    ASSERT_TRUE(wait_packet(PACKET_CHANGE_WEAPON));
    EXPECT_EQ(received(PACKET_CHANGE_WEAPON)[0], (Bytes{local_player_id, 1}));

    tap(ACTION_CHANGE_TEAM);
    tap(ACTION_CHANGE_TEAM);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    settle();
    EXPECT_TRUE(received(PACKET_EXISTING_PLAYER).empty());
    EXPECT_EQ(received(PACKET_CHANGE_TEAM).size(), 1u);
}

} // namespace
