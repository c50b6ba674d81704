// The in-game screen at 800 x 600, 1280 x 720 and 1920 x 1080: in each situation a player meets (the
// weapon and team choices before joining, playing with the chat and kill feed full, the scoreboard
// while scoped, watching a teammate while dead, the map view, a demo) no two texts cover each other
// and no text covers a model of the selection menus. The frames stay in the build directory
// (layout_*.png) for looking at.
#include "support/hud_sized_fixture.h"

#include "support/demo_craft.h"

#include "game/weapon.h"
#include "net/demo_play.h"
#include "render/player_render.h"
#include "ui/hud_layout.h"

#include <cstring>
#include <fstream>
#include <functional>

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

// Also with the texts at their largest, where the chat gives up rows to stay under the kill feed.
TEST_P(HudLayoutGl, PlayingWithAFullChatAndKillFeed) {
    playing();
    for (float scale : {1.0f, 2.0f}) {
        test_settings_set(&Settings::hud_scale, scale);
        frame();
        save(scale == 1.0f ? "playing" : "playing_large");
        expect_no_covering(scale == 1.0f ? "playing" : "playing, texts at twice their size");
        const bool newest = std::any_of(boxes.begin(), boxes.end(),
                                        [](const FontTextBox& b) { return b.text.rfind("Player5 (Blue):", 0) == 0; });
        EXPECT_TRUE(newest) << "the newest chat line shows";
    }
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
    // The scope is black outside its circle: a name drawn under it would show nothing there.
    for (const char* name : {"Alice", "Bob", "Dave", "Tester"}) {
        const FontTextBox* b = box_of(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_GT(lit_in(*b), 10) << name << " shows over the scope";
    }
}

// Scoped with the map view open: its letters and the chat beside it show over the scope's black.
TEST_P(HudLayoutGl, MapViewAndChatWhileScoped) {
    playing();
    players[0].buttons = PLAYER_BUTTON_SECONDARY;
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    frame();
    save("map_view_scoped");
    expect_no_covering("the map view while scoped");
    for (const char* text : {"A", "H", "1", "8"}) {
        const FontTextBox* b = box_of(text);
        ASSERT_NE(b, nullptr) << text;
        EXPECT_GT(lit_in(*b), 3) << "the map view's " << text << " shows over the scope";
    }
    const auto chat = std::find_if(boxes.begin(), boxes.end(),
                                   [](const FontTextBox& b) { return b.text.rfind("Player5", 0) == 0; });
    ASSERT_NE(chat, boxes.end()) << "the newest chat line";
    EXPECT_GT(lit_in(*chat), 20) << "the chat shows over the scope";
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

// Watching a demo, following a player: the demo's time under the minimap and the prompt to switch
// players keep clear of each other and of the counters, also with the texts at twice their size.
TEST_P(HudLayoutGl, WatchingADemoFollowingAPlayer) {
    demo_test::Bytes file = demo_test::header();
    demo_test::record(&file, 754000, demo_test::packet(PACKET_FOG_COLOR, {0, 0, 0, 99}));
    std::ofstream("watch.demo", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_TRUE(demo_play_open("watch.demo"));
    world_state();
    busy_chat();
    put_player(3, "Mate", 0, 60, 40, 60);
    camera_set_mode(CAMERA_SPECTATOR);
    camera_set_follow(1);
    camera_set_follow_id(3);
    for (float scale : {1.0f, 2.0f}) {
        test_settings_set(&Settings::hud_scale, scale);
        frame();
        save(scale == 1.0f ? "demo_following" : "demo_following_large");
        expect_no_covering(scale == 1.0f ? "watching a demo" : "watching a demo, texts at twice their size");
        EXPECT_NE(box_of("Click to switch players"), nullptr);
    }
    demo_play_close();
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

namespace {

using Rgb8 = hud_probe::Rgb8;
bool dark(const uint8_t* p) { return p[0] + p[1] + p[2] < 90; }

// The window cleared to one colour, then a text drawn on it as the HUD draws its texts.
class HudTextGl : public HudSizedFixture {
  protected:
    static constexpr const char* TEXT = "Bot 1 killed Bot 2";

    void TearDown() override {
        font_set_batch_as_points(true);
        HudSizedFixture::TearDown();
    }

    void text_on(Rgb8 background, HudColor colour, const char* text, int font = FONT_TERMINAL,
                 float size = HUD_SMALL) {
        glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        matrix_load_2d(W, H);
        boxes.clear();
        font_set_text_boxes(&boxes);
        hud_color(colour);
        hud_text(font, 20, 100, size * settings.hud_scale, HUD_ALIGN_LEFT, text);
        font_set_text_boxes(nullptr);
        read_back();
    }
    // Pixels of the text's own colour (covered whole) next to one of the bare background, above,
    // below or beside them: where a glyph meets the ground without a border.
    int touching_background(Rgb8 background, HudColor colour) const {
        const Rgb8 ink = {colour.r, colour.g, colour.b};
        auto px = [&](int x, int y) { return &pixels[(size_t(y) * W + x) * 4]; };
        int n = 0;
        for (int y = 1; y + 1 < H; y++)
            for (int x = 1; x + 1 < W; x++) {
                if (!hud_probe::near_rgb(px(x, y), ink, 3) || hud_probe::near_rgb(px(x, y), background, 3))
                    continue;
                const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& [ax, ay] : around)
                    if (hud_probe::near_rgb(px(ax, ay), background, 3)) {
                        n++;
                        break;
                    }
            }
        return n;
    }
    int count(const std::function<bool(const uint8_t*)>& pred) const {
        int n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            n += pred(&pixels[i]);
        return n;
    }
};

} // namespace

// Every text has a dark border a pixel wide: white on snow and red on grass still read. The border
// lies around the glyphs, inside the text's box (a pixel larger than the glyphs), and the glyphs keep
// their colour: the text alone on the window without its border has no dark pixel at all. Glyphs
// drawn as points and as triangles alike, the small texts and the large figures of the counters
// (the health in white on a white road).
TEST_P(HudTextGl, TextsHaveADarkOutlineOnLightAndOnGrass) {
    struct Case {
        const char* ground;
        Rgb8 background;
        HudColor colour;
        bool as_points;
        int font = FONT_TERMINAL;
        float size = HUD_SMALL;
        const char* text = TEXT;
    } cases[] = {
        {"snow", {255, 255, 255}, {255, 255, 255}, true},
        {"grass", {60, 140, 40}, {255, 0, 0}, true},
        {"grass", {60, 140, 40}, {255, 255, 255}, true},
        {"snow, triangles", {255, 255, 255}, {255, 255, 255}, false},
        {"grass, triangles", {60, 140, 40}, {255, 0, 0}, false},
        {"road, health", {250, 250, 250}, {255, 255, 255}, true, FONT_FIXEDSYS, HUD_LARGE, "100"},
        {"grass, ammunition", {60, 140, 40}, {255, 255, 0}, true, FONT_FIXEDSYS, HUD_LARGE, "10-50"},
    };
    const uint64_t points_before = font_points_drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        font_set_batch_as_points(c.as_points);
        text_on(c.background, c.colour, c.text, c.font, c.size);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_GT(count(dark), 50) << "the outline shows";
        EXPECT_EQ(touching_background(c.background, c.colour), 0) << "every glyph is bordered on all sides";
        const FontTextBox b = boxes[0];
        int outside = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool in = x >= b.left && x < b.right && H - y > b.bottom && H - y <= b.top;
                outside += !in && dark(&pixels[(size_t(y) * W + x) * 4]);
            }
        EXPECT_EQ(outside, 0) << "the border hugs the glyphs";
        EXPECT_GT(count([&](const uint8_t* p) { return hud_probe::near_rgb(p, {c.colour.r, c.colour.g, c.colour.b}, 3); }),
                  50)
            << "the glyphs in their own colour";
        glClear(GL_COLOR_BUFFER_BIT);
        font_batch_begin();
        font_batch_color(c.colour.r, c.colour.g, c.colour.b, 255);
        font_select(c.font);
        font_render(20, 100, c.size * settings.hud_scale, c.text);
        font_batch_end();
        read_back();
        EXPECT_EQ(count(dark), 0) << "nothing dark without the border";
        const bool unseen = c.colour.r == c.background.r && c.colour.g == c.background.g && c.colour.b == c.background.b;
        if (!unseen) { // white on snow shows nothing at all without the border
            EXPECT_GT(touching_background(c.background, c.colour), 20) << "where the glyphs meet the ground bare";
        }
    }
    EXPECT_GT(font_points_drawn, points_before) << "some went as points";
}

// hud_scale makes the same text larger or smaller by its factor.
TEST_P(HudTextGl, TheTextSizeFollowsHudScale) {
    float heights[2];
    for (int i = 0; i < 2; i++) {
        test_settings_set(&Settings::hud_scale, i == 0 ? 1.0f : 2.0f);
        text_on({40, 60, 80}, {255, 255, 255}, "Tall");
        ASSERT_EQ(boxes.size(), 1u);
        heights[i] = boxes[0].top - boxes[0].bottom;
    }
    EXPECT_NEAR(heights[1] - 2, 2 * (heights[0] - 2), 3) << "the glyphs twice as high (the outline stays a pixel)";
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudTextGl, ::testing::Values(HudWindowSize{800, 600}),
                         [](const ::testing::TestParamInfo<HudWindowSize>& info) { return size_name(info.param); });

// The places of the layout, worked out by hand at 800 x 600 and 1920 x 1080 with hud_scale 1.
TEST_P(HudTextGl, LayoutPlacesOfTheChatKillFeedAndTheSelectionModels) {
    const HudFrame f = hud_frame(800, 600, 1, 0);
    EXPECT_FLOAT_EQ(hud_counters_top(f, true), 53 + 6);
    EXPECT_FLOAT_EQ(hud_counters_top(f, false), 8);
    // Terminal at size 10 is drawn 15 high; a line is 1.1 of that. The lowest of the eleven rows
    // (label, line typed, nine of messages) sits a line above 0.3 H = 180 (the counters are lower).
    const HudChatPlace chat = hud_chat_place(f, 59, 800);
    EXPECT_FLOAT_EQ(chat.size, 10);
    EXPECT_FLOAT_EQ(chat.line, 16.5f);
    EXPECT_FLOAT_EQ(chat.x, 11);
    EXPECT_FLOAT_EQ(chat.label_y, 180 + 16.5f * 11);
    EXPECT_FLOAT_EQ(chat.input_y, 180 + 16.5f * 10);
    EXPECT_FLOAT_EQ(chat.first_y, 180 + 16.5f * 9);
    // Left of the hit direction's picture (100 either side of the middle) less a gap of 6.
    EXPECT_FLOAT_EQ(chat.width, 400 - 100 - 6 - 11);
    // Above a selection menu whose prompts reach up to 250 the chat starts a line higher than that.
    EXPECT_FLOAT_EQ(hud_chat_place(f, 250, 800).first_y, 250 + 16.5f * 9);
    // With the map view the chat ends left of it.
    EXPECT_FLOAT_EQ(hud_chat_place(f, 59, 130).width, 130 - 6 - 11);
    const HudChatPlace feed = hud_kill_feed_place(f, 800);
    EXPECT_FLOAT_EQ(feed.first_y, 600 - 8);
    EXPECT_FLOAT_EQ(feed.width, 800 - 144 - 6 - 11); // left of the minimap
    // The 3-D items' projection is 70 degrees high: a point at (x, y, z) lies x / -z / tan(35) half
    // window heights from the middle. 1 / tan(35 degrees) = 1.4281480.
    EXPECT_NEAR(hud_selection_model_x(f, 0, true), 400 - 1.5f / 3.25f * 1.428148f * 300, 0.01f);
    EXPECT_NEAR(hud_selection_model_x(f, 2, true), 400 + 1.5f / 3.25f * 1.428148f * 300, 0.01f);
    EXPECT_FLOAT_EQ(hud_selection_model_x(f, 1, true), 400);
    EXPECT_NEAR(hud_selection_model_x(f, 2, false), 400 + 1.4f / 3 * 1.428148f * 300, 0.01f);
    EXPECT_NEAR(hud_team_models_top(f), 300 - 0.45f / 3 * 1.428148f * 300, 0.01f);   // 235.73
    EXPECT_NEAR(hud_weapon_models_top(f), 300 - 0.9f / 3.25f * 1.428148f * 300, 0.01f); // 181.35
    EXPECT_NEAR(hud_weapon_models_bottom(f), 300 - 1.6f / 3.25f * 1.428148f * 300, 0.01f);
    // Wider windows keep the models' distance from the middle in heights: the projection follows it.
    const HudFrame wide = hud_frame(1920, 1080, 1, 0);
    EXPECT_NEAR(hud_selection_model_x(wide, 0, true), 960 - 1.5f / 3.25f * 1.428148f * 540, 0.01f);
    EXPECT_FLOAT_EQ(wide.t, 1.8f);
    EXPECT_FLOAT_EQ(hud_chat_place(wide, 0, 1920).line, 1.8f * 16.5f);
    EXPECT_FLOAT_EQ(hud_frame(1920, 1080, 0.5f, 0).t, 0.9f);
    // Nine rows of chat messages and six of the kill feed where there is room for them.
    EXPECT_EQ(chat.rows, 9);
    EXPECT_EQ(feed.rows, 6);
    EXPECT_FLOAT_EQ(hud_counters_unit(f), 1);
    EXPECT_FLOAT_EQ(hud_counters_unit(wide), 1.8f);
}

// With the texts twice as large at 800 x 600: a line is 33 high; from the kill feed's top at 592
// down to the chat's lowest place (a line above 180) lie 11 rows, of which the kill feed takes a
// third; the chat's rows end a gap under its third row (at 487), seven of messages from 213 up.
// The counters shrink until the health's icon and the SMG's rounds fit between the middle and 44.
TEST_P(HudTextGl, LayoutPlacesWithTheLargestTexts) {
    const HudFrame f = hud_frame(800, 600, 2, 0);
    const HudChatPlace feed = hud_kill_feed_place(f, 800);
    EXPECT_EQ(feed.rows, 3);
    const HudChatPlace chat = hud_chat_place(f, 59, 800);
    EXPECT_FLOAT_EQ(chat.line, 33);
    EXPECT_EQ(chat.rows, 7);
    EXPECT_FLOAT_EQ(chat.label_y, 213 + 33 * 8);
    EXPECT_LE(chat.label_y, feed.first_y - 3 * feed.line - 6);
    const float u = hud_counters_unit(f);
    EXPECT_LT(u, 2);
    EXPECT_GT(u, 1);
    EXPECT_LE(400 + HUD_ICON * u + 6, 800 - 44 - hud_text_width(FONT_FIXEDSYS, HUD_LARGE * u, "30-120") + 0.01f);
    EXPECT_FLOAT_EQ(hud_counters_top(f, true), 53 * u + 6);
}

TEST_P(HudTextGl, LongLinesBreakAtSpacesAndLongWordsWhereTheyMust) {
    const float size = 10;
    const float w = hud_text_width(FONT_TERMINAL, size, "aaa bbb");
    std::vector<std::string> lines;
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"aaa bbb ccc", w, {"aaa bbb", "ccc"}},
        {"aaa bbb", w, {"aaa bbb"}},
        {"aaa   bbb ccc", w, {"aaa", "bbb ccc"}}, // the spaces at a break go
        {"aaaaaaaaaaaa", w, {"aaaaaaa", "aaaaa"}}, // as much as fits: seven of the monospaced letters
        {"", w, {""}},
        {"ab", 1, {"a", "b"}}, // never less than a character a line
    };
    for (const Case& c : cases) {
        hud_wrap(FONT_TERMINAL, size, c.text, c.width, &lines);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}
