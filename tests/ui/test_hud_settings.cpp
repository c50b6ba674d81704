// The settings and controls screens built and drawn as the frame does it (a hidden window under Xvfb),
// driven through their kit contexts: every settings row gets the widget of its type and range, edits
// stay in the screen's copy until "Apply changes", and the controls screen's key capture and headers
// behave as a player expects. Files go to a scratch working directory.
#include "ui/hud_settings.h"

#include "base/config.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_menu.h"
#include "ui/ui.h"

#include "support/gl_fixture.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Drawn {
    int type;
    std::string text;
    mu_Rect rect;
    mu_Color color;
    int icon;
    bool cut; // drawn under a clip: partly hidden by the panel's edge
    int centre_x() const { return rect.x + rect.w / 2; }
    int centre_y() const { return rect.y + rect.h / 2; }
};

bool same_color(mu_Color a, mu_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MenuScreens : public GlFixture {
  protected:
    fs::path old_dir;
    fs::path scratch;
    mu_Context settings_ctx;
    mu_Context controls_ctx;

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        old_dir = fs::current_path();
        char pattern[] = "/tmp/tw-hud-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        for (const char* folder : {"png", "fonts"})
            fs::create_directory_symlink(fs::path(TW_GAME_DIR) / folder, scratch / folder);
        fs::current_path(scratch);
        config_settings_reset();
        config_reload(); // no config.ini here: the built-in settings and bindings
        texture_init();
        font_init();
        hud_settings.ctx = &settings_ctx;
        hud_controls.ctx = &controls_ctx;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
    }

    void TearDown() override {
        hud_settings.ctx = nullptr;
        hud_controls.ctx = nullptr;
        font_reset();
        if (!old_dir.empty())
            fs::current_path(old_dir);
        std::error_code ignored;
        if (!scratch.empty())
            fs::remove_all(scratch, ignored);
        GlFixture::TearDown();
    }

    mu_Context* ctx() { return hud_active->ctx; }

    void frame() {
        glClear(GL_COLOR_BUFFER_BIT);
        hud_render_2D(WIDTH, HEIGHT);
    }

    std::vector<Drawn> drawn() {
        std::vector<Drawn> out;
        bool clipped = false;
        for (mu_Command* cmd = nullptr; mu_next_command(ctx(), &cmd);) {
            if (cmd->type == MU_COMMAND_CLIP)
                clipped = cmd->rect.w < 0x1000000;
            else if (cmd->type == MU_COMMAND_TEXT)
                out.push_back({cmd->type, cmd->str, cmd->rect, cmd->color, 0, clipped});
            else if (cmd->type == MU_COMMAND_RECT || cmd->type == MU_COMMAND_ICON)
                out.push_back({cmd->type, "", cmd->rect, cmd->color, cmd->icon, clipped});
        }
        return out;
    }

    // A text drawn whole inside the window (a row scrolled out of the panel draws none, or only a part).
    bool find_text(const std::string& text, Drawn* out) {
        for (const Drawn& d : drawn())
            if (d.type == MU_COMMAND_TEXT && d.text == text && !d.cut && d.rect.y + d.rect.h <= HEIGHT) {
                *out = d;
                return true;
            }
        return false;
    }
    bool shown(const std::string& text) {
        Drawn ignored;
        return find_text(text, &ignored);
    }

    // The panel scrolled until that text shows whole, from the top down.
    Drawn reveal(const std::string& text) {
        Drawn found{};
        for (int tries = 0; tries < 60; tries++) {
            // The kit scrolls at the end of a frame: the frame after it draws where things now are.
            frame();
            frame();
            if (find_text(text, &found))
                return found;
            mu_input_mousemove(ctx(), WIDTH / 2, HEIGHT / 2);
            frame();
            mu_input_scroll(ctx(), 0, 20);
        }
        ADD_FAILURE() << "'" << text << "' never showed";
        return found;
    }

    void scroll_to_top() {
        mu_input_mousemove(ctx(), WIDTH / 2, HEIGHT / 2);
        frame();
        mu_input_scroll(ctx(), 0, -100000);
        frame();
        frame();
    }

    // A press and a release, each seen by a frame of its own (the kit hovers what the last frame drew).
    void click(int x, int y) {
        mu_input_mousemove(ctx(), x, y);
        frame();
        mu_input_mousedown(ctx(), x, y, MU_MOUSE_LEFT);
        frame();
        mu_input_mouseup(ctx(), x, y, MU_MOUSE_LEFT);
        frame();
    }
    void click(const Drawn& d) { click(d.centre_x(), d.centre_y()); }

    // The frame of the widget on a label's row: the kit draws every editing widget (check box, slider,
    // number field, text box) on a frame of its base colour, right of the label.
    bool widget_of(const Drawn& label, mu_Rect* out) {
        const mu_Style* style = ctx()->style;
        for (const Drawn& d : drawn()) {
            // A choice is a button showing the choice's name.
            const bool base = same_color(d.color, style->colors[MU_COLOR_BASE]) ||
                              same_color(d.color, style->colors[MU_COLOR_BASEHOVER]) ||
                              same_color(d.color, style->colors[MU_COLOR_BASEFOCUS]) ||
                              same_color(d.color, style->colors[MU_COLOR_BUTTON]) ||
                              same_color(d.color, style->colors[MU_COLOR_BUTTONHOVER]) ||
                              same_color(d.color, style->colors[MU_COLOR_BUTTONFOCUS]);
            if (d.type == MU_COMMAND_RECT && base && d.rect.x > label.rect.x + label.rect.w &&
                d.rect.y <= label.centre_y() && d.rect.y + d.rect.h >= label.centre_y()) {
                *out = d.rect;
                return true;
            }
        }
        return false;
    }

    // The texts drawn inside a rectangle.
    std::vector<std::string> texts_in(mu_Rect r) {
        std::vector<std::string> out;
        for (const Drawn& d : drawn())
            if (d.type == MU_COMMAND_TEXT && d.centre_x() >= r.x && d.centre_x() < r.x + r.w && d.centre_y() >= r.y &&
                d.centre_y() < r.y + r.h)
                out.push_back(d.text);
        return out;
    }

    // The texts of a label's row right of the label.
    std::vector<Drawn> row_after(const Drawn& label) {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn())
            if (d.type == MU_COMMAND_TEXT && d.rect.x > label.rect.x + label.rect.w && d.rect.y <= label.centre_y() &&
                d.rect.y + d.rect.h >= label.centre_y())
                out.push_back(d);
        return out;
    }
};

const ConfigSetting* setting_named(const char* name) {
    for (int i = 0; i < list_count(&config_settings); i++) {
        const ConfigSetting* row = static_cast<const ConfigSetting*>(list_at(&config_settings, i));
        if (strcmp(row->name, name) == 0)
            return row;
    }
    return nullptr;
}

enum Widget { CHECKBOX, SLIDER, NUMBER, TEXTBOX, CHOICE };

// What the value of a row reads as, as a double.
double value_of(const ConfigSetting& row) {
    if (row.type == CONFIG_TYPE_INT)
        return *static_cast<const int*>(row.value);
    if (row.type == CONFIG_TYPE_FLOAT)
        return *static_cast<const float*>(row.value);
    return 0.0;
}

} // namespace

// Every row of the settings table, by its label: the widget its type and range ask for (a click at a
// third of it toggles a check box, sets a slider to that point of its range, leaves a number field
// alone, and focuses a text box), the value shown in its format, and a "?" exactly where the row has a
// help line. Nothing reaches the live settings before "Apply changes".
TEST_F(MenuScreens, EverySettingGetsTheWidgetOfItsTypeAndRange) {
    constexpr int T = CONFIG_TYPE_TEXT, I = CONFIG_TYPE_INT, F = CONFIG_TYPE_FLOAT, NO_LIMIT = INT_MAX;
    struct Case {
        const char* label;
        Widget widget;
        int type;
        double min, max;
        const char* shown; // the built-in value as the widget draws it
    } cases[] = {
        {"Name", TEXTBOX, T, 0, 15, "DEV_CLIENT"},
        {"Mouse sensitivity", NUMBER, F, 0, NO_LIMIT, "5.00"},
        {"Camera FOV", SLIDER, F, 70, 100, "70.00"},
        {"Volume", SLIDER, I, 0, 10, "10"},
        {"Game width", NUMBER, I, 0, NO_LIMIT, "800"},
        {"Game height", NUMBER, I, 0, NO_LIMIT, "600"},
        {"V-Sync", NUMBER, I, 0, NO_LIMIT, "1"},
        {"Fullscreen", CHECKBOX, I, 0, 1, nullptr},
        {"Multisamples", SLIDER, I, 0, 16, "0"},
        {"Point models", CHECKBOX, I, 0, 1, nullptr},
        {"Hold down sights", CHECKBOX, I, 0, 1, nullptr},
        {"Greedy meshing", CHECKBOX, I, 0, 1, nullptr},
        {"Force Displaylist", CHECKBOX, I, 0, 1, nullptr},
        {"Smooth fog", CHECKBOX, I, 0, 1, nullptr},
        {"Ambient occlusion", CHECKBOX, I, 0, 1, nullptr},
        {"Show fps", CHECKBOX, I, 0, 1, nullptr},
        {"Invert y", CHECKBOX, I, 0, 1, nullptr},
        {"Show news", CHECKBOX, I, 0, 1, nullptr},
        {"Record demos", CHECKBOX, I, 0, 1, nullptr},
        {"HUD text size", SLIDER, F, 0.5, 2, "1.00"},
        {"Crosshair", CHOICE, I, 0, 2, "Image"},
        {"Crosshair colour", CHOICE, I, 0, 7, "White"},
        {"Crosshair size", SLIDER, I, 4, 64, "16"},
    };
    ASSERT_EQ(list_count(&config_settings), int(sizeof cases / sizeof cases[0])) << "a row without a case";
    hud_change(&hud_settings);
    const Settings before = settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ConfigSetting* row = setting_named(c.label);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, c.type);
        EXPECT_EQ(row->min, c.min);
        EXPECT_EQ(row->max, c.max);
        const Drawn label = reveal(c.label);
        mu_Rect widget{};
        ASSERT_TRUE(widget_of(label, &widget));
        if (c.shown) {
            const std::vector<std::string> inside = texts_in(widget);
            ASSERT_EQ(inside.size(), 1u);
            EXPECT_EQ(inside[0], c.shown);
        }
        bool help = false;
        for (const Drawn& d : row_after(label))
            help |= d.text == "?" && d.rect.x >= widget.x + widget.w;
        EXPECT_EQ(help, row->help[0] != 0) << "a \"?\" where the row has a help line";

        const double old_value = value_of(*row);
        const int x = widget.x + widget.w / 3;
        click(x, widget.y + widget.h / 2);
        switch (c.widget) {
        case CHECKBOX:
            EXPECT_EQ(value_of(*row), 1.0 - old_value) << "a click toggles";
            break;
        case SLIDER: {
            const double at = c.min + double(x - widget.x) * (c.max - c.min) / widget.w;
            if (c.type == CONFIG_TYPE_INT)
                EXPECT_EQ(value_of(*row), std::round(at));
            else
                EXPECT_NEAR(value_of(*row), at, 1e-4);
            break;
        }
        case CHOICE:
            EXPECT_EQ(value_of(*row), old_value + 1) << "a click takes the next choice";
            frame();
            EXPECT_NE(texts_in(widget), std::vector<std::string>{c.shown}) << "and names it";
            break;
        case NUMBER:
            EXPECT_EQ(value_of(*row), old_value) << "a click without dragging changes nothing";
            break;
        case TEXTBOX:
            mu_input_text(ctx(), "_and_more_than_fits");
            frame();
            frame();
            EXPECT_STREQ(static_cast<const char*>(row->value), "DEV_CLIENT_and_") << "held to 15 characters";
            break;
        }
    }
    EXPECT_EQ(memcmp(&before, &settings, sizeof before), 0) << "nothing applied before Apply";
    EXPECT_FALSE(fs::exists("config.ini"));

    // Leaving the screen drops the edits; coming back shows the live settings again.
    hud_change(&hud_controls);
    frame();
    hud_change(&hud_settings);
    EXPECT_EQ(memcmp(&settings_tmp, &settings, sizeof before), 0);
}

// The "?" of a row opens the popup "Help" with its help line, whole inside the window even where the
// button sits near its right edge.
TEST_F(MenuScreens, TheHelpButtonShowsTheRowsHelpLine) {
    hud_change(&hud_settings);
    const Drawn label = reveal("Camera FOV");
    Drawn help{};
    for (const Drawn& d : row_after(label))
        if (d.text == "?")
            help = d;
    ASSERT_EQ(help.text, "?");
    EXPECT_FALSE(shown("Field of View in degrees"));
    click(help);
    frame(); // a popup takes the size of its contents from the frame before
    EXPECT_TRUE(shown("Field of View in degrees"));
    EXPECT_FALSE(shown("Limits your game's fps")) << "only the row's own popup";
}

// "Apply changes" copies the edits into the live settings, keeping the window size within what the
// window can be, and writes the file with the new values.
TEST_F(MenuScreens, ApplyCopiesTheEditsBackAndSavesThem) {
    hud_change(&hud_settings);
    settings_tmp.vol = 4;
    settings_tmp.xres = 5;
    settings_tmp.yres = 1 << 30;
    settings_tmp.multisamples = 2;
    strcpy(settings_tmp.name, "Applied");
    const Drawn apply = reveal("Apply changes");
    click(apply);
    EXPECT_EQ(settings.vol, 4);
    EXPECT_EQ(settings.multisamples, 2);
    EXPECT_STREQ(settings.name, "Applied");
    EXPECT_EQ(settings.xres, int(CONFIG_MIN_XRES));
    EXPECT_EQ(settings.yres, HUD_SETTINGS_MAX_SIDE);
    EXPECT_EQ(settings_tmp.xres, settings.xres) << "the screen shows what was applied";
    const std::string saved = read_text("config.ini");
    for (const char* line : {"vol                            = 4\r\n", "multisamples                   = 2\r\n",
                             "name                           = Applied\r\n", "xres                           = 160\r\n",
                             "yres                           = 16384\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

// A save that fails (here a file-size limit below the file's size, as a full disk) is said on both
// screens, right of the tabs in the alert colour, until a save succeeds; the settings stay applied.
TEST_F(MenuScreens, AFailedSaveIsSaidOnTheScreenUntilOneSucceeds) {
    hud_change(&hud_settings);
    settings_tmp.vol = 3;
    const Drawn apply = reveal("Apply changes");
    {
        FileSizeLimit full_disk(64);
        ASSERT_TRUE(full_disk.ok());
        click(apply);
    }
    EXPECT_EQ(settings.vol, 3) << "applied for this run all the same";
    EXPECT_FALSE(fs::exists("config.ini"));
    EXPECT_TRUE(hud_settings_save_failed());
    // Drawn in the tab row, clipped to its cell as every button's text is.
    auto notice = [this]() {
        frame();
        for (const Drawn& d : drawn())
            if (d.type == MU_COMMAND_TEXT && d.text == "Could not save" && d.rect.y < HEIGHT / 8)
                return std::optional<Drawn>(d);
        return std::optional<Drawn>();
    };
    ASSERT_TRUE(notice());
    EXPECT_TRUE(same_color(notice()->color, HUD_MENU_ALERT));
    Drawn controls_tab{};
    ASSERT_TRUE(find_text("Controls", &controls_tab));
    EXPECT_GT(notice()->rect.x, controls_tab.rect.x + controls_tab.rect.w) << "whole within its cell";
    hud_change(&hud_controls);
    EXPECT_TRUE(notice()) << "the bindings are saved to the same file";
    hud_change(&hud_settings);
    click(reveal("Apply changes"));
    EXPECT_FALSE(hud_settings_save_failed());
    EXPECT_NE(read_text("config.ini").find("vol                            = 3\r\n"), std::string::npos);
    EXPECT_FALSE(notice());
}

// "Cancel changes" puts the live settings back into the screen's copy; nothing is applied or saved and
// the screen stays.
TEST_F(MenuScreens, CancelDropsTheEditsAndStays) {
    hud_change(&hud_settings);
    const Settings live = settings;
    settings_tmp.vol = 2;
    settings_tmp.fullscreen = 1;
    strcpy(settings_tmp.name, "Edited");
    click(reveal("Cancel changes"));
    EXPECT_EQ(hud_active, &hud_settings);
    EXPECT_EQ(memcmp(&settings_tmp, &settings, sizeof live), 0);
    EXPECT_EQ(memcmp(&live, &settings, sizeof live), 0);
    EXPECT_FALSE(fs::exists("config.ini"));
    const Drawn volume = reveal("Volume");
    mu_Rect widget{};
    ASSERT_TRUE(widget_of(volume, &widget));
    EXPECT_EQ(texts_in(widget), std::vector<std::string>{"10"}) << "the screen shows the live value again";
}

// A click on a key button makes it wait for a key (drawn red); a second click cancels, a click on
// another binding moves the wait there. The next key press, Esc included, is bound and saved; a release
// or a repeat is not taken for the choice.
TEST_F(MenuScreens, KeyButtonsWaitForTheNextKeyPress) {
    hud_change(&hud_controls);
    ConfigKey* jump = config_key_find(ACTION_JUMP);
    ConfigKey* crouch = config_key_find(ACTION_CROUCH);
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(crouch, nullptr);
    auto key_button = [&](const char* display) {
        const Drawn label = reveal(display);
        std::vector<Drawn> row = row_after(label);
        EXPECT_EQ(row.size(), 2u) << display << ": the key and the \"?\"";
        return row.empty() ? Drawn{} : row.front();
    };
    Drawn button = key_button("Jump");
    EXPECT_EQ(button.text, "Space");
    click(button);
    EXPECT_EQ(hud_controls_pending(), jump);
    EXPECT_TRUE(same_color(key_button("Jump").color, mu_color(255, 0, 0, 255)));
    click(key_button("Jump"));
    EXPECT_EQ(hud_controls_pending(), nullptr) << "a second click cancels";
    EXPECT_FALSE(same_color(key_button("Jump").color, mu_color(255, 0, 0, 255)));

    click(key_button("Jump"));
    click(key_button("Crouch"));
    EXPECT_EQ(hud_controls_pending(), crouch) << "the wait moves to the other binding";

    hud_controls.input_keyboard(ACTION_NONE, GLFW_RELEASE, 0, GLFW_KEY_G);
    hud_controls.input_keyboard(ACTION_NONE, GLFW_REPEAT, 0, GLFW_KEY_G);
    EXPECT_EQ(hud_controls_pending(), crouch) << "only a press chooses";
    EXPECT_FALSE(fs::exists("config.ini"));
    hud_controls.input_keyboard(ACTION_QUIT_GAME, GLFW_PRESS, 0, GLFW_KEY_ESCAPE);
    EXPECT_EQ(hud_controls_pending(), nullptr);
    EXPECT_EQ(crouch->key, GLFW_KEY_ESCAPE);
    EXPECT_EQ(jump->key, GLFW_KEY_SPACE);
    EXPECT_NE(read_text("config.ini").find("crouch                         = 256\r\n"), std::string::npos)
        << read_text("config.ini");
    frame();
    EXPECT_EQ(key_button("Crouch").text, "Escape");

    // Without a waiting binding a key press changes nothing.
    hud_controls.input_keyboard(ACTION_JUMP, GLFW_PRESS, 0, GLFW_KEY_SPACE);
    EXPECT_EQ(crouch->key, GLFW_KEY_ESCAPE);
    EXPECT_EQ(jump->key, GLFW_KEY_SPACE);
    // Entering the screen again forgets a wait.
    click(key_button("Jump"));
    ASSERT_EQ(hud_controls_pending(), jump);
    hud_change(&hud_controls);
    EXPECT_EQ(hud_controls_pending(), nullptr);
}

// Bindings are grouped under their categories; a closed header hides its bindings, the others stay,
// and entering the screen again opens every header.
TEST_F(MenuScreens, ClosingACategoryHidesItsBindingsUntilTheScreenIsEnteredAgain) {
    hud_change(&hud_controls);
    scroll_to_top();
    Drawn header{};
    ASSERT_TRUE(find_text("Block", &header));
    ASSERT_TRUE(shown("Color up"));
    ASSERT_TRUE(shown("Pick color"));
    click(header);
    EXPECT_FALSE(shown("Color up"));
    EXPECT_FALSE(shown("Pick color"));
    EXPECT_TRUE(shown("Block"));
    EXPECT_TRUE(shown("Chat")) << "the next category stays open";
    hud_change(&hud_controls);
    scroll_to_top();
    EXPECT_TRUE(shown("Color up"));
}

// A choice row names its choice and goes round: after the last colour comes the first again.
TEST_F(MenuScreens, AChoiceGoesRoundAndNamesItsChoice) {
    hud_change(&hud_settings);
    settings_tmp.crosshair_color = 7;
    const Drawn label = reveal("Crosshair colour");
    mu_Rect widget{};
    ASSERT_TRUE(widget_of(label, &widget));
    EXPECT_EQ(texts_in(widget), std::vector<std::string>{"Black"});
    click(widget.x + widget.w / 2, widget.y + widget.h / 2);
    EXPECT_EQ(settings_tmp.crosshair_color, 0);
    frame();
    EXPECT_EQ(texts_in(widget), std::vector<std::string>{"White"});
    EXPECT_EQ(settings.crosshair_color, 0) << "nothing applied before Apply";
}
