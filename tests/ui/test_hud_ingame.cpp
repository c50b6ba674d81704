// The in-game screen's input without a server: which key acts in which situation (menus, the exit
// prompt, the camera views, the chat line, the offline debug keys), mouse look with its numbers
// worked out by hand, and the mouse buttons' flags, times and following of players.
#include "ui/hud_ingame.h"

#include "base/config.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/controller.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "ui/chat_input.h"
#include "ui/hud.h"
#include "support/settings_edit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

double test_now = 0.0;
double test_clock(void) { return test_now; }

// The window system's key codes as the screen receives them.
constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2;

class HudIngameInput : public ::testing::Test {
protected:
    FILE* log = nullptr;

    void SetUp() override {
        ASSERT_EQ(network_connected, 0);
        config_settings_reset();
        config_key_clear_states();
        players_reset();
        player_set_local_id(5);
        Player& me = players[5];
        me.connected = 1;
        me.alive = 1;
        me.team = 0;
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_angles(2.04f, 1.79f);
        camera_set_follow(0);
        camera_set_follow_id(0);
        camera_set_distance(0);
        controller_reset();
        hud_ingame.init(&hud_ingame);
        hud_ingame_select(HUD_SELECTION_NONE);
        move_to(0, 0);
        test_now = 100.0;
        hud_ingame_set_clock(test_clock);
        log = tmpfile();
        log_file_set(log);
    }
    void TearDown() override {
        hud_ingame_set_clock(nullptr);
        log_threshold_set(LOG_INFO);
        log_file_set(nullptr);
        fclose(log);
        chat_input_close();
        config_settings_reset();
    }

    std::string log_text() {
        fflush(log);
        std::string text;
        rewind(log);
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, log)) > 0)
            text.append(buffer, n);
        return text;
    }

    // A key as the window delivers it: press, then release.
    static void tap(int action) {
        hud_ingame.input_keyboard(action, PRESS, 0, 0);
        hud_ingame.input_keyboard(action, RELEASE, 0, 0);
    }
    // The cursor moves to (x, y); the screen measures from where it last saw it.
    static void move_to(double x, double y) { hud_ingame.input_mouselocation(x, y); }
    static void click(int button, int action) { hud_ingame.input_mouseclick(400, 300, button, action, 0); }
};

// ---- keys ----

struct KeyCase {
    const char* what;
    int camera_mode;
    int selection;
    int prompt;
    int action;
    // after the key
    int selection_after;
    int prompt_after;
    int camera_after;
    int chat_after;
    const char* line_after;
};

// Not connected, so every menu may be closed and the debug keys work.
const KeyCase OFFLINE_KEYS[] = {
    {"F1 overview", CAMERA_FIRST_PERSON, 0, 0, ACTION_CAMERA_VIEW1, 0, 0, CAMERA_OVERVIEW, 0, ""},
    {"F2 first person", CAMERA_SPECTATOR, 0, 0, ACTION_CAMERA_VIEW2, 0, 0, CAMERA_FIRST_PERSON, 0, ""},
    {"F3 spectator", CAMERA_FIRST_PERSON, 0, 0, ACTION_CAMERA_VIEW3, 0, 0, CAMERA_SPECTATOR, 0, ""},
    {"F4 body view", CAMERA_FIRST_PERSON, 0, 0, ACTION_CAMERA_VIEW4, 0, 0, CAMERA_BODY_VIEW, 0, ""},
    {"comma opens the team menu", CAMERA_FIRST_PERSON, 0, 0, ACTION_CHANGE_TEAM, 1, 0, 1, 0, ""},
    {"period opens the weapon menu", CAMERA_FIRST_PERSON, 0, 0, ACTION_CHANGE_WEAPON, 2, 0, 1, 0, ""},
    {"comma closes the team menu", CAMERA_FIRST_PERSON, 1, 0, ACTION_CHANGE_TEAM, 0, 0, 1, 0, ""},
    {"period closes the weapon menu", CAMERA_FIRST_PERSON, 2, 0, ACTION_CHANGE_WEAPON, 0, 0, 1, 0, ""},
    {"comma leaves the weapon menu open", CAMERA_FIRST_PERSON, 2, 0, ACTION_CHANGE_TEAM, 2, 0, 1, 0, ""},
    {"period leaves the team menu open", CAMERA_FIRST_PERSON, 1, 0, ACTION_CHANGE_WEAPON, 1, 0, 1, 0, ""},
    {"Esc closes the team menu, no prompt", CAMERA_FIRST_PERSON, 1, 0, ACTION_QUIT_GAME, 0, 0, 1, 0, ""},
    {"Esc closes the weapon menu, no prompt", CAMERA_SPECTATOR, 2, 0, ACTION_QUIT_GAME, 0, 0, 2, 0, ""},
    {"Esc opens the prompt", CAMERA_FIRST_PERSON, 0, 0, ACTION_QUIT_GAME, 0, 1, 1, 0, ""},
    {"Esc closes the prompt", CAMERA_FIRST_PERSON, 0, 1, ACTION_QUIT_GAME, 0, 0, 1, 0, ""},
    {"N closes the prompt", CAMERA_FIRST_PERSON, 0, 1, ACTION_NO, 0, 0, 1, 0, ""},
    {"N without a prompt", CAMERA_FIRST_PERSON, 0, 0, ACTION_NO, 0, 0, 1, 0, ""},
    {"Y without a prompt: team chat", CAMERA_FIRST_PERSON, 0, 0, ACTION_YES, 0, 0, 1, CHAT_INPUT_TEAM, ""},
    {"T: chat to all", CAMERA_SPECTATOR, 0, 0, ACTION_CHAT_GLOBAL, 0, 0, 2, CHAT_INPUT_GLOBAL, ""},
    {"slash: a command", CAMERA_FIRST_PERSON, 0, 0, ACTION_CHAT_COMMAND, 0, 0, 1, CHAT_INPUT_GLOBAL, "/"},
    {"T with the prompt open", CAMERA_FIRST_PERSON, 0, 1, ACTION_CHAT_GLOBAL, 0, 1, 1, CHAT_INPUT_GLOBAL, ""},
    {"Tab does nothing here", CAMERA_FIRST_PERSON, 1, 0, ACTION_VIEW_SCORE, 1, 0, 1, 0, ""},
    {"an unbound key", CAMERA_FIRST_PERSON, 0, 0, ACTION_NONE, 0, 0, 1, 0, ""},
};

TEST_F(HudIngameInput, KeysActOnReleaseByTheSituation) {
    for (const KeyCase& c : OFFLINE_KEYS) {
        SCOPED_TRACE(c.what);
        chat_input_close();
        camera_set_mode(c.camera_mode);
        hud_ingame_select(c.selection);
        if (c.prompt)
            tap(ACTION_QUIT_GAME);
        ASSERT_EQ(hud_ingame_state.exit_prompt, c.prompt);

        // Holding the key does nothing until it is released.
        hud_ingame.input_keyboard(c.action, PRESS, 0, 0);
        for (int i = 0; i < 5; i++)
            hud_ingame.input_keyboard(c.action, REPEAT, 0, 0);
        EXPECT_EQ(hud_selection, c.selection);
        EXPECT_EQ(hud_ingame_state.exit_prompt, c.prompt);
        EXPECT_EQ(camera.mode, c.camera_mode);
        EXPECT_EQ(chat_input.mode, CHAT_INPUT_CLOSED);

        hud_ingame.input_keyboard(c.action, RELEASE, 0, 0);
        EXPECT_EQ(hud_selection, c.selection_after);
        EXPECT_EQ(hud_ingame_state.exit_prompt, c.prompt_after);
        EXPECT_EQ(camera.mode, c.camera_after);
        EXPECT_EQ(chat_input.mode, c.chat_after);
        EXPECT_STREQ(chat_input.line, c.line_after);
        if (hud_ingame_state.exit_prompt) {
            chat_input_close();
            tap(ACTION_NO);
        }
    }
}

// While the chat line is open the game's keys do nothing; Esc closes the line, not opens the prompt.
TEST_F(HudIngameInput, OpenChatLineTakesTheKeys) {
    tap(ACTION_CHAT_GLOBAL);
    ASSERT_EQ(chat_input.mode, CHAT_INPUT_GLOBAL);
    ASSERT_EQ(controller_state.chat_open, 1);
    for (int action : {ACTION_CHANGE_TEAM, ACTION_CAMERA_VIEW1, ACTION_YES, ACTION_CHAT_COMMAND, ACTION_TOOL_SPADE})
        tap(action);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
    EXPECT_EQ(chat_input.mode, CHAT_INPUT_GLOBAL);
    EXPECT_STREQ(chat_input.line, "");
    tap(ACTION_QUIT_GAME);
    EXPECT_EQ(chat_input.mode, CHAT_INPUT_CLOSED);
    EXPECT_EQ(controller_state.chat_open, 0);
    EXPECT_EQ(hud_ingame_state.exit_prompt, 0);
    // The next Esc is the game's again.
    tap(ACTION_QUIT_GAME);
    EXPECT_EQ(hud_ingame_state.exit_prompt, 1);
}

// Typing an M into the line does not open the map; once the line is closed it does.
TEST_F(HudIngameInput, OpenLineHoldsTheToggledViews) {
    config_reload();
    tap(ACTION_CHAT_GLOBAL);
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    tap(ACTION_QUIT_GAME);
    ASSERT_EQ(chat_input.mode, CHAT_INPUT_CLOSED);
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 1);
    config_key_clear_states();
}

TEST_F(HudIngameInput, TypedCharactersGoIntoTheOpenLineOnly) {
    chat_input_char('a');
    EXPECT_STREQ(chat_input.line, "");
    tap(ACTION_CHAT_COMMAND);
    for (char c : std::string("kick me"))
        chat_input_char(static_cast<unsigned char>(c));
    chat_input_char(0x141); // no byte of its own (its low byte would type 'A'): dropped
    chat_input_char(0x100);
    chat_input_char('\n');
    EXPECT_STREQ(chat_input.line, "/kick me");
    for (int i = 0; i < 200; i++)
        chat_input_char('x');
    EXPECT_EQ(std::string(chat_input.line).size(), size_t(CHAT_INPUT_MAX));
    // Entering the game again starts with the line closed.
    hud_ingame.init(&hud_ingame);
    EXPECT_EQ(chat_input.mode, CHAT_INPUT_CLOSED);
    EXPECT_STREQ(chat_input.line, "");
}

// Offline, V says where the camera is and puts the local player on a known spot, left Control
// kills or revives him; in the watching views V also toggles following.
TEST_F(HudIngameInput, OfflineDebugKeys) {
    log_threshold_set(LOG_DEBUG);
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_position(10.5f, 20.25f, 30.0f);
    camera_set_angles(1.5f, 2.0f);
    tap(ACTION_SNEAK);
    EXPECT_NE(log_text().find("10.500000,20.250000,30.000000,1.500000,2.000000"), std::string::npos) << log_text();
    EXPECT_FLOAT_EQ(players[5].position.x, 256.0f);
    EXPECT_FLOAT_EQ(players[5].position.y, 63.0f);
    EXPECT_FLOAT_EQ(players[5].position.z, 256.0f);
    EXPECT_EQ(camera.follow, 1);
    tap(ACTION_SNEAK);
    EXPECT_EQ(camera.follow, 0);

    camera_set_mode(CAMERA_FIRST_PERSON);
    tap(ACTION_SNEAK);
    EXPECT_EQ(camera.follow, 0) << "following is for the watching views";
    tap(ACTION_CROUCH);
    EXPECT_EQ(players[5].alive, 0);
    tap(ACTION_CROUCH);
    EXPECT_EQ(players[5].alive, 1);
}

// Without a server the join flow goes through its menus all the same (nothing is sent).
TEST_F(HudIngameInput, TeamThenWeaponWithoutAServer) {
    hud_ingame_select(HUD_SELECTION_TEAM);
    tap(ACTION_TOOL_BLOCK); // 2: the second team
    EXPECT_EQ(hud_selection, HUD_SELECTION_WEAPON);
    EXPECT_EQ(hud_ingame_state.team, 1);
    tap(ACTION_TOOL_GUN); // 3: the shotgun, and the menu closes
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    // The spectator needs no weapon.
    hud_ingame_select(HUD_SELECTION_TEAM);
    tap(ACTION_TOOL_GUN);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
    // Key 4 is not a choice.
    hud_ingame_select(HUD_SELECTION_TEAM);
    tap(ACTION_TOOL_GRENADE);
    EXPECT_EQ(hud_selection, HUD_SELECTION_TEAM);
    hud_ingame_select(7);
    EXPECT_EQ(hud_selection, HUD_SELECTION_NONE);
}

TEST_F(HudIngameInput, VolumeKeysStayWithinTheirRangeAndSaySo) {
    test_settings_set(&Settings::vol, 10);
    tap(ACTION_VOLUME_UP);
    EXPECT_EQ(settings.vol, 10);
    EXPECT_NE(log_text().find("Volume: 10\n"), std::string::npos) << log_text();
    test_settings_set(&Settings::vol, 0);
    tap(ACTION_VOLUME_DOWN);
    EXPECT_EQ(settings.vol, 0);
    EXPECT_NE(log_text().find("Volume: 0\n"), std::string::npos) << log_text();
}

// ---- mouse look ----

struct LookCase {
    const char* what;
    float sensitivity;
    int inverty;
    int camera_mode;
    uint8_t held_item;
    uint8_t buttons;
    float yaw, polar; // before
    double dx, dy;
    float yaw_after, polar_after;
};

// turn = f * d * sensitivity / 5 * 0.002, worked out by hand; yaw falls with dx, polar rises with dy.
const LookCase LOOKS[] = {
    {"right 100 px", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 2.04f, 1.79f, 100, 0, 1.84f, 1.79f},
    {"down 50 px", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 2.04f, 1.79f, 0, 50, 2.04f, 1.89f},
    {"down 50 px inverted", 5.0f, 1, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 2.04f, 1.79f, 0, 50, 2.04f, 1.69f},
    {"left 200 px at 2.5", 2.5f, 0, CAMERA_SPECTATOR, TOOL_GUN, 0, 2.04f, 1.79f, -200, 0, 2.24f, 1.79f},
    {"both at 10", 10.0f, 0, CAMERA_OVERVIEW, TOOL_GUN, 0, 3.0f, 1.0f, 25, -25, 2.9f, 0.9f},
    {"aiming halves", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_GUN, PLAYER_BUTTON_SECONDARY, 2.04f, 1.79f, 100, 40, 1.94f,
     1.83f},
    {"aim bit with the spade", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, PLAYER_BUTTON_SECONDARY, 2.04f, 1.79f, 100, 0,
     1.84f, 1.79f},
    {"aim bit while spectating", 5.0f, 0, CAMERA_SPECTATOR, TOOL_GUN, PLAYER_BUTTON_SECONDARY, 2.04f, 1.79f, 100, 0,
     1.84f, 1.79f},
    {"firing is no aiming", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_GUN, PLAYER_BUTTON_PRIMARY, 2.04f, 1.79f, 100, 0, 1.84f,
     1.79f},
    {"straight down stops at 3.14", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 2.04f, 1.79f, 0, 1000, 2.04f, 3.14f},
    {"straight up stops at 0.005", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 2.04f, 1.79f, 0, -1000, 2.04f, 0.005f},
    {"yaw below 0 wraps", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 0.1f, 1.79f, 100, 0, 6.183f, 1.79f},
    {"yaw past a turn wraps", 5.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 6.2f, 1.79f, -100, 0, 0.117f, 1.79f},
    {"no sensitivity", 0.0f, 0, CAMERA_FIRST_PERSON, TOOL_SPADE, 0, 2.04f, 1.79f, 300, 300, 2.04f, 1.79f},
};

TEST_F(HudIngameInput, MouseLookTurnsByTheSensitivity) {
    for (const LookCase& c : LOOKS) {
        SCOPED_TRACE(c.what);
        test_settings_set(&Settings::mouse_sensitivity, c.sensitivity);
        test_settings_set(&Settings::inverty, c.inverty);
        camera_set_mode(c.camera_mode);
        players[5].held_item = c.held_item;
        players[5].buttons = c.buttons;
        camera_set_angles(c.yaw, c.polar);
        move_to(500, 500);
        camera_set_angles(c.yaw, c.polar);
        move_to(500 + c.dx, 500 + c.dy);
        EXPECT_NEAR(camera.yaw, c.yaw_after, 2e-6f);
        EXPECT_NEAR(camera.polar, c.polar_after, 2e-6f);
    }
}

TEST_F(HudIngameInput, PromptHoldsTheViewAndTheNextMoveStartsFromTheLastPositionSeen) {
    test_settings_set(&Settings::mouse_sensitivity, 5.0f);
    move_to(100, 100);
    camera_set_angles(2.0f, 1.5f);
    tap(ACTION_QUIT_GAME);
    ASSERT_EQ(hud_ingame_state.exit_prompt, 1);
    move_to(300, 50);
    move_to(700, 400);
    EXPECT_FLOAT_EQ(camera.yaw, 2.0f);
    EXPECT_FLOAT_EQ(camera.polar, 1.5f);
    EXPECT_EQ(hud_ingame_state.cursor_x, 700);
    EXPECT_EQ(hud_ingame_state.cursor_y, 400);
    tap(ACTION_NO);
    ASSERT_EQ(hud_ingame_state.exit_prompt, 0);
    // From (700, 400), not (100, 100): 10 px right and 5 down.
    move_to(710, 405);
    EXPECT_NEAR(camera.yaw, 1.98f, 2e-6f);
    EXPECT_NEAR(camera.polar, 1.51f, 2e-6f);
}

// ---- mouse buttons ----

class HudIngameButtons : public HudIngameInput {
protected:
    void SetUp() override {
        HudIngameInput::SetUp();
        // The local player (5) is on team 0 with 9 and 200; 40 plays for team 1.
        for (int id : {9, 40, 200}) {
            Player& p = players[id];
            p.connected = 1;
            p.alive = 1;
            p.team = id == 40 ? 1 : 0;
        }
        players[9].position = {100, 10, 100};
        players[200].position = {300, 10, 300};
        players[5].position = {250, 10, 250};
        camera_set_position(290, 10, 290);
    }
};

TEST_F(HudIngameButtons, PressesAndReleasesSetTheFlagsAndTimes) {
    for (int mode : {CAMERA_FIRST_PERSON, CAMERA_OVERVIEW, CAMERA_DEATH}) {
        SCOPED_TRACE(mode);
        camera_set_mode(mode);
        test_now = 10.0 * mode + 1.0;
        click(MOUSE_BUTTON_LEFT, ACTION_PRESS);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_LEFT], 1);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_RIGHT], 0);
        EXPECT_FLOAT_EQ(players[5].primary_time, float(test_now));
        test_now += 0.5;
        click(MOUSE_BUTTON_RIGHT, ACTION_PRESS);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_RIGHT], 1);
        EXPECT_FLOAT_EQ(players[5].secondary_time, float(test_now));
        EXPECT_FLOAT_EQ(players[5].primary_time, float(test_now - 0.5));
        click(MOUSE_BUTTON_MIDDLE, ACTION_PRESS);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_MIDDLE], 1);
        test_now += 0.5;
        click(MOUSE_BUTTON_LEFT, ACTION_RELEASE);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_LEFT], 0);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_RIGHT], 1);
        click(MOUSE_BUTTON_RIGHT, ACTION_RELEASE);
        click(MOUSE_BUTTON_MIDDLE, ACTION_RELEASE);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_RIGHT], 0);
        EXPECT_EQ(controller_state.held[MOUSE_BUTTON_MIDDLE], 0);
        // Releases stamp no time.
        EXPECT_FLOAT_EQ(players[5].secondary_time, float(test_now - 0.5));
        EXPECT_EQ(camera.follow, 0);
    }
    // Buttons beyond the three are no input of the game.
    click(7, ACTION_PRESS);
    EXPECT_EQ(controller_state.held[MOUSE_BUTTON_LEFT], 0);
}

TEST_F(HudIngameButtons, SpectatorFollowsThePreviousAndNextTeamMate) {
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow_id(9);
    camera_set_distance(3.0f);
    click(MOUSE_BUTTON_RIGHT, ACTION_PRESS); // next after 9 on team 0: 200 (40 is the other team)
    EXPECT_EQ(camera.follow, 1);
    EXPECT_EQ(camera.follow_id, 200);
    EXPECT_EQ(camera.distance, 0.0f);
    click(MOUSE_BUTTON_RIGHT, ACTION_RELEASE);
    EXPECT_EQ(camera.follow_id, 200);
    click(MOUSE_BUTTON_RIGHT, ACTION_PRESS); // past 255 around to 5, the local player himself
    EXPECT_EQ(camera.follow_id, 5);
    click(MOUSE_BUTTON_LEFT, ACTION_PRESS); // back below 0 to 200
    EXPECT_EQ(camera.follow_id, 200);
    click(MOUSE_BUTTON_LEFT, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 9);
    // A middle press is only the body view's.
    click(MOUSE_BUTTON_MIDDLE, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 9);
}

TEST_F(HudIngameButtons, BodyViewFollowsWithoutSettingFollowAndFindsTheNearest) {
    camera_set_mode(CAMERA_BODY_VIEW);
    camera_set_follow_id(9);
    click(MOUSE_BUTTON_LEFT, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 5);
    EXPECT_EQ(camera.follow, 0);
    // Nearest to the camera at (290, 10, 290) other than the one followed: 200, then 5.
    click(MOUSE_BUTTON_MIDDLE, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 200);
    click(MOUSE_BUTTON_MIDDLE, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 5);
    // The dead are not nearest; with nobody else alive the followed player stays.
    players[200].alive = 0;
    players[9].alive = 0;
    click(MOUSE_BUTTON_MIDDLE, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 5);
}

TEST_F(HudIngameButtons, FollowSearchGivesUpWithNobodyToWatch) {
    players_reset(); // nobody connected, the local player neither
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow_id(17);
    click(MOUSE_BUTTON_RIGHT, ACTION_PRESS);
    // 512 steps forward from 17 end on 17 again.
    EXPECT_EQ(camera.follow_id, 17);
    click(MOUSE_BUTTON_LEFT, ACTION_PRESS);
    EXPECT_EQ(camera.follow_id, 17);
}

} // namespace
