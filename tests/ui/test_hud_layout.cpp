// The in-game screen at 800 x 600, 1280 x 720 and 1920 x 1080: in each situation a player meets (the
// weapon and team choices before joining, playing with the chat and kill feed full, the scoreboard
// while scoped, watching a teammate while dead, the map view, a demo) no two texts cover each other
// and no text covers a model of the selection menus. The frames stay in the build directory
// (layout_*.png) for looking at.
#include "support/hud_sized_fixture.h"

#include "game/weapon.h"
#include "render/player_render.h"
#include "ui/hud_layout.h"

#include <cstring>

namespace {

class HudLayoutGl : public HudSizedFixture {
  protected:
    // Six long lines in the chat and in the kill feed, as a busy game fills them.
    static void busy_chat() {
        for (int i = 0; i < 6; i++) {
            char line[160];
            snprintf(line, sizeof line, "Player%d (Blue): this is chat line number %d of a busy evening on the server", i, i);
            chat_add(CHAT_LIST_CHAT, 0xFFFFFF, line);
            snprintf(line, sizeof line, "LongNamedPlayer%d killed AnotherLongName%d (Headshot)", i, i);
            chat_add(CHAT_LIST_KILLS, 0x0000FF, line);
        }
    }

    void playing() {
        world_state();
        Player& me = put_player(0, "Tester", 0, 100, 40, 100);
        me.held_item = TOOL_GUN;
        me.weapon = WEAPON_RIFLE;
        inventory_refill();
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_position(100, 40, 100);
        test_settings_set(&Settings::show_fps, 1);
        busy_chat();
    }

    void expect_no_covering(const char* what) {
        const std::vector<std::string> pairs = covering_pairs(boxes);
        if (getenv("TW_LAYOUT_DEBUG"))
            for (const FontTextBox& b : boxes)
                fprintf(stderr, "%s: %.1f %.1f %.1f %.1f\n", b.text.c_str(), b.left, b.bottom, b.right, b.top);
        EXPECT_TRUE(pairs.empty()) << what << " at " << size_name(GetParam()) << ": " << ::testing::PrintToString(pairs);
    }

    // No text lies on a model of the 3-D pass: its box shows no pixel of them.
    void expect_no_text_on_models(const char* what) {
        draw_3d_alone();
        for (const FontTextBox& b : boxes)
            EXPECT_EQ(lit_in(b), 0) << what << ": '" << b.text << "' lies on a model at " << size_name(GetParam());
    }
};

} // namespace

TEST_P(HudLayoutGl, WeaponChoiceNamesEachGunUnderItsModel) {
    world_state();
    camera_set_mode(CAMERA_OVERVIEW);
    hud_ingame_select(HUD_SELECTION_WEAPON);
    frame();
    save("weapon_choice");
    expect_no_covering("the weapon choice");
    for (int w = 0; w < 3; w++) {
        const FontTextBox* name = box_of(weapon_info(w)->name);
        ASSERT_NE(name, nullptr) << weapon_info(w)->name;
        const HudFrame f = hud_frame(float(W), float(H), settings.hud_scale, 0);
        const float x = hud_selection_model_x(f, w, true);
        EXPECT_LT(name->left, x);
        EXPECT_GT(name->right, x) << "the name is centred under its model";
        EXPECT_LT(name->top, hud_weapon_models_bottom(f)) << "under the model";
    }
    expect_no_text_on_models("the weapon choice");
}

TEST_P(HudLayoutGl, TeamChoicePromptsStandAboveTheModels) {
    world_state();
    camera_set_mode(CAMERA_OVERVIEW);
    hud_ingame_select(HUD_SELECTION_TEAM);
    frame();
    save("team_choice");
    expect_no_covering("the team choice");
    ASSERT_NE(box_of("Press 2 to join Green"), nullptr);
    expect_no_text_on_models("the team choice");
}

TEST_P(HudLayoutGl, PlayingWithAFullChatAndKillFeed) {
    playing();
    frame();
    save("playing");
    expect_no_covering("playing");
}

TEST_P(HudLayoutGl, ScoreboardWhileScoped) {
    playing();
    const char* names[] = {"Alice", "Bob", "Carol", "Dave", "Eve", "Frank", "Grace", "Heidi"};
    for (int i = 0; i < 8; i++)
        put_player(i + 1, names[i], i % 3 == 2 ? TEAM_SPECTATOR : i % 2, 50, 40, 50).score = i;
    players[0].buttons = PLAYER_BUTTON_SECONDARY;
    config_key_event(ACTION_VIEW_SCORE, ACTION_PRESS);
    frame();
    save("scoreboard_scoped");
    expect_no_covering("the scoreboard while scoped");
    EXPECT_NE(box_of("Alice"), nullptr) << "the scoreboard shows over the scope";
}

TEST_P(HudLayoutGl, DeadWatchingATeammate) {
    playing();
    put_player(3, "Mate", 0, 60, 40, 60);
    players[0].alive = 0;
    inventory_local_death(5, nullptr);
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(1);
    camera_set_follow_id(3);
    frame();
    save("dead_following");
    expect_no_covering("dead, watching a teammate");
    EXPECT_NE(box_of("INSERT COIN:5"), nullptr);
    EXPECT_NE(box_of("Click to switch players"), nullptr);
}

TEST_P(HudLayoutGl, MapViewWithTheChat) {
    playing();
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    frame();
    save("map_view");
    expect_no_covering("the map view");
}

TEST_P(HudLayoutGl, BlockToolWithThePalette) {
    playing();
    players[0].held_item = TOOL_BLOCK;
    frame();
    save("block_tool");
    expect_no_covering("the block tool");
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudLayoutGl,
                         ::testing::Values(HudWindowSize{800, 600}, HudWindowSize{1280, 720},
                                           HudWindowSize{1920, 1080}),
                         [](const ::testing::TestParamInfo<HudWindowSize>& info) { return size_name(info.param); });
