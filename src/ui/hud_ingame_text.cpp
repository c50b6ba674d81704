// The in-game screen's parts that are mostly text: the selection menus' prompts and the weapons'
// names, the chat, the kill feed and the controls help with the keys as they are bound.
#include "ui/hud_ingame_parts.h"

#include "ui/chat_input.h"
#include "ui/hud_draw.h"
#include "ui/hud_ingame.h"

#include "base/config.h"
#include "game/chat.h"
#include "game/inventory.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/texture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float GAP = 6.0f;         // units of s
constexpr float PROMPTS_APART = 20.0f; // the least room between two prompts of a menu, units of s
constexpr float ROW_LEADING = 1.3f;   // rows of text this many sizes apart leave room for the outline

// ---- key names ----

std::string key_name(int action) {
    char name[32];
    hud_key_name(action, name, sizeof name);
    return name;
}

// ---- selection menus ----

// Three texts centred on the models' places; a text too wide for the room between two of them makes
// all three smaller rather than run into each other.
float fitting_size(const HudFrame& f, const char (*texts)[48], bool weapons, float size) {
    const float room = hud_selection_model_x(f, 1, weapons) - hud_selection_model_x(f, 0, weapons) - PROMPTS_APART * f.s;
    float widest = 0;
    for (int i = 0; i < 3; i++)
        widest = std::max(widest, hud_text_width(FONT_FIXEDSYS, size, texts[i]));
    return widest > room && room > 0 ? size * room / widest : size;
}

void draw_three(const HudFrame& f, const char (*texts)[48], bool weapons, float top, float size) {
    for (int i = 0; i < 3; i++)
        hud_text(FONT_FIXEDSYS, hud_selection_model_x(f, i, weapons), top, size, HUD_ALIGN_CENTER, texts[i]);
}

// The keys 1, 2 and 3 of the menus are the first three tool keys.
void choice_keys(std::string keys[3]) {
    for (int i = 0; i < 3; i++)
        keys[i] = key_name(ACTION_TOOL_SPADE + i);
}

float draw_team_prompts(const HudFrame& f) {
    std::string keys[3];
    choice_keys(keys);
    char prompts[3][48];
    snprintf(prompts[0], sizeof prompts[0], "Press %s to join %s", keys[0].c_str(), gamestate.team_1.name);
    snprintf(prompts[1], sizeof prompts[1], "Press %s to spectate", keys[2].c_str());
    snprintf(prompts[2], sizeof prompts[2], "Press %s to join %s", keys[1].c_str(), gamestate.team_2.name);
    const float size = fitting_size(f, prompts, false, HUD_MEDIUM * f.t);
    const float top = hud_team_models_top(f) + GAP * f.s + size;
    hud_color(HUD_RED);
    draw_three(f, prompts, false, top, size);
    return top;
}

float draw_weapon_prompts(const HudFrame& f) {
    std::string keys[3];
    choice_keys(keys);
    char prompts[3][48], names[3][48];
    for (int i = 0; i < 3; i++) {
        snprintf(prompts[i], sizeof prompts[i], "Press %s to select", keys[i].c_str());
        snprintf(names[i], sizeof names[i], "%s", weapon_info(i)->name);
    }
    const float size = fitting_size(f, prompts, true, HUD_MEDIUM * f.t);
    const float top = hud_weapon_models_top(f) + GAP * f.s + size;
    hud_color(HUD_RED);
    draw_three(f, prompts, true, top, size);
    hud_color(HUD_YELLOW);
    draw_three(f, names, true, hud_weapon_models_bottom(f) - GAP * f.s, fitting_size(f, names, true, size));
    return top;
}

// ---- chat and kill feed ----

// Rows of the lines of a list that show, newest first, each broken into lines that fit; at most rows
// of them.
void draw_list(const HudFrame& f, int list, const HudChatPlace& at, bool always, int rows) {
    static std::vector<std::string> pieces;
    float y = at.first_y;
    for (int i = 0; i < HUD_CHAT_MESSAGES && rows > 0; i++) {
        const ChatLine& line = chat_store.lines[list][i];
        if (!line.text[0] || !(always || f.now - line.time < HUD_CHAT_SECONDS))
            continue;
        hud_wrap(FONT_TERMINAL, at.size, line.text, at.width, &pieces);
        // A message shows whole or not at all.
        if (int(pieces.size()) > rows)
            break;
        rows -= int(pieces.size());
        hud_color(hud_color_from_game(line.color));
        for (const std::string& piece : pieces) {
            hud_text(FONT_TERMINAL, at.x, y, at.size, HUD_ALIGN_LEFT, piece.c_str());
            y -= at.line;
        }
    }
    hud_color(HUD_WHITE);
}

void draw_chat_input(const HudChatPlace& at) {
    if (!chat_input_is_open())
        return;
    hud_color(HUD_WHITE);
    hud_text(FONT_TERMINAL, at.x, at.label_y, at.size, HUD_ALIGN_LEFT,
             chat_input.mode == CHAT_INPUT_TEAM ? "Team:" : "Global:");
    // The end of a long line: where the typing goes on.
    std::string typed = std::string(chat_input.line) + "_";
    while (typed.size() > 1 && hud_text_width(FONT_TERMINAL, at.size, typed.c_str()) > at.width)
        typed.erase(0, 1);
    hud_text(FONT_TERMINAL, at.x, at.input_y, at.size, HUD_ALIGN_LEFT, typed.c_str());
}

// ---- controls help ----

// A label and the actions whose keys it names (ACTION_NONE ends the list), or a fixed text for
// what no key does.
struct HelpRow {
    const char* label;
    int actions[4];
    const char* fixed;
    const char* after; // after the keys
};

constexpr HelpRow HELP_ROWS[] = {
    {"Movement", {ACTION_MOVE_FORWARD, ACTION_MOVE_BACKWARD, ACTION_MOVE_LEFT, ACTION_MOVE_RIGHT}, nullptr, ""},
    {"Fire", {}, "L. Mouse", ""},
    {"Gunsight", {}, "R. Mouse", ""},
    {"Weapons", {ACTION_TOOL_SPADE, ACTION_TOOL_BLOCK, ACTION_TOOL_GUN, ACTION_TOOL_GRENADE}, nullptr, "/Wheel"},
    {"Reload", {ACTION_RELOAD}, nullptr, ""},
    {"Jump", {ACTION_JUMP}, nullptr, ""},
    {"Crouch", {ACTION_CROUCH}, nullptr, ""},
    {"Sneak", {ACTION_SNEAK}, nullptr, ""},
    {"Sprint", {ACTION_SPRINT}, nullptr, ""},
    {"View Score", {ACTION_VIEW_SCORE}, nullptr, ""},
    {"Map", {ACTION_VIEW_MAP}, nullptr, ""},
    {"Change Team", {ACTION_CHANGE_TEAM}, nullptr, ""},
    {"Change Weapon", {ACTION_CHANGE_WEAPON}, nullptr, ""},
    {"Global Chat", {ACTION_CHAT_GLOBAL}, nullptr, ""},
    {"Team Chat", {ACTION_YES}, nullptr, ""},
    {"Color Select", {ACTION_CUBE_COLOR_UP, ACTION_CUBE_COLOR_DOWN, ACTION_CUBE_COLOR_LEFT, ACTION_CUBE_COLOR_RIGHT},
     nullptr, ""},
    {"Grab Color", {ACTION_CUBE_COLOR_SAMPLE}, nullptr, ""},
    {"Menu", {ACTION_QUIT_GAME}, nullptr, ""},
};
constexpr int HELP_COLUMNS = 2;
constexpr int HELP_ROWS_PER_COLUMN = (int(std::size(HELP_ROWS)) + HELP_COLUMNS - 1) / HELP_COLUMNS;

// The arrow keys where the four colour keys are bound to them, named as one.
bool on_arrow_keys(const HelpRow& row) {
    static constexpr int ARROWS[4][2] = {{ACTION_CUBE_COLOR_UP, 265}, {ACTION_CUBE_COLOR_DOWN, 264},
                                         {ACTION_CUBE_COLOR_LEFT, 263}, {ACTION_CUBE_COLOR_RIGHT, 262}};
    for (const auto& [action, key] : ARROWS) {
        const ConfigKey* binding = config_key_find(action);
        if (row.actions[0] != ACTION_CUBE_COLOR_UP || !binding || binding->key != key)
            return false;
    }
    return true;
}

std::string help_keys(const HelpRow& row) {
    if (row.fixed)
        return row.fixed;
    if (on_arrow_keys(row))
        return "Arrow Keys";
    std::string keys;
    for (int action : row.actions)
        if (action != ACTION_NONE)
            keys += (keys.empty() ? "" : " ") + key_name(action);
    return keys + row.after;
}

struct HelpBlock {
    std::string keys[std::size(HELP_ROWS)];
    float label_width, keys_width; // the widest of each at size 1
};

HelpBlock help_block() {
    HelpBlock b{};
    for (size_t i = 0; i < std::size(HELP_ROWS); i++) {
        b.keys[i] = help_keys(HELP_ROWS[i]);
        b.label_width = std::max(b.label_width, hud_text_width(FONT_FIXEDSYS, HUD_MEDIUM, HELP_ROWS[i].label));
        b.keys_width = std::max(b.keys_width, hud_text_width(FONT_FIXEDSYS, HUD_MEDIUM, b.keys[i].c_str()));
    }
    return b;
}

} // namespace

void hud_key_name(int action, char* out, int size) {
    if (size <= 0)
        return;
    const ConfigKey* binding = config_key_find(action);
    if (!binding) {
        snprintf(out, size_t(size), "?");
        return;
    }
    window_key_label(binding->key, out, size_t(size));
    // A letter key reads as the key cap shows it.
    if (out[0] && !out[1])
        out[0] = char(toupper(static_cast<unsigned char>(out[0])));
}

float hud_draw_selection(const HudFrame& f) {
    if (hud_selection == HUD_SELECTION_NONE)
        return 0;
    const float top = hud_selection == HUD_SELECTION_TEAM ? draw_team_prompts(f) : draw_weapon_prompts(f);
    hud_color(HUD_WHITE);
    return top;
}

void hud_draw_chat(const HudFrame& f, const HudChatPlace& chat) {
    font_batch_begin();
    draw_chat_input(chat);
    draw_list(f, CHAT_LIST_CHAT, chat, chat_input_is_open(), chat.rows);
    font_batch_end();
}

void hud_draw_kill_feed(const HudFrame& f, const HudChatPlace& feed) {
    font_batch_begin();
    draw_list(f, CHAT_LIST_KILLS, feed, false, feed.rows);
    font_batch_end();
}

void hud_draw_controls_help(const HudFrame& f, float floor) {
    constexpr float SPLASH_TOP = 599.0f, SPLASH_W = 160.0f, SPLASH_H = 120.0f;
    hud_color(HUD_WHITE);
    texture_draw(&texture_splash, (f.W - SPLASH_W * f.s) / 2, SPLASH_TOP * f.s, SPLASH_W * f.s, SPLASH_H * f.s);
    const HelpBlock b = help_block();
    // The title, then the rows in two columns, each a label, a space and its keys; all of it smaller
    // when the window (or the text size) leaves too little room.
    const float top = (SPLASH_TOP - SPLASH_H - GAP) * f.s;
    const float space = hud_text_width(FONT_FIXEDSYS, HUD_MEDIUM, " ");
    const float natural_w = HELP_COLUMNS * (b.label_width + space + b.keys_width) + (HELP_COLUMNS - 1) * 2 * space;
    const float natural_h = HUD_TITLE * ROW_LEADING + HUD_MEDIUM * ROW_LEADING * HELP_ROWS_PER_COLUMN;
    const float room_h = top - floor - GAP * f.s;
    const float unit = std::max(0.1f, std::min({f.t, room_h / natural_h, (f.W - 2 * GAP * f.s) / natural_w}));
    font_batch_begin();
    hud_color(HUD_YELLOW);
    hud_text(FONT_FIXEDSYS, f.W / 2, top, HUD_TITLE * unit, HUD_ALIGN_CENTER, "CONTROLS");
    hud_color(HUD_WHITE);
    const float column_w = (b.label_width + space + b.keys_width + 2 * space) * unit;
    const float left = (f.W - natural_w * unit) / 2;
    for (size_t i = 0; i < std::size(HELP_ROWS); i++) {
        const int column = int(i) / HELP_ROWS_PER_COLUMN, row = int(i) % HELP_ROWS_PER_COLUMN;
        const float label_right = left + column * column_w + b.label_width * unit;
        const float y = top - (HUD_TITLE + HUD_MEDIUM * row) * ROW_LEADING * unit;
        hud_text(FONT_FIXEDSYS, label_right, y, HUD_MEDIUM * unit, HUD_ALIGN_RIGHT, HELP_ROWS[i].label);
        hud_text(FONT_FIXEDSYS, label_right + space * unit, y, HUD_MEDIUM * unit, HUD_ALIGN_LEFT, b.keys[i].c_str());
    }
    font_batch_end();
}
