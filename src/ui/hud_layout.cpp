#include "ui/hud_layout.h"

#include "render/font.h"
#include "ui/hud_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float DESIGN_WIDTH = 800.0f, DESIGN_HEIGHT = 600.0f;
constexpr float TERMINAL_SCALE = 1.5f; // the font module draws Terminal this much larger
constexpr float LEADING = 1.1f;        // a line of the chat is this many text heights
constexpr float EDGE = 8.0f;           // what is kept off the window's edges, units of s
constexpr float GAP = 6.0f;            // between two neighbouring things, units of s
constexpr float CHAT_LEFT = 11.0f;
// The widest the counters get: a gun's rounds and reserve (the SMG's 30-120), the blocks (at most 255).
constexpr const char* WIDEST_GUN_COUNTER = "88-888";
constexpr const char* WIDEST_BLOCK_COUNTER = "888";
// The chat's lowest line sits this share of the window up, above the prompts at the bottom middle.
constexpr float CHAT_BOTTOM_SHARE = 0.3f;
constexpr int CHAT_ROWS = 2 + HUD_CHAT_ROWS; // the label, the line typed, the messages
// The hit direction's picture (200 pixels, whatever the window) lies around the middle: the chat
// stays left of it.
constexpr float MIDDLE_KEEP_CLEAR = 100.0f;
// Above the team models' heads and around the spinning weapons, in eye space.
constexpr float TEAM_HEADS_Y = -0.45f;
constexpr float WEAPON_HALF_HEIGHT = 0.35f;

// The window pixel of an eye-space point of the 3-D items' projection, across or up.
float projected(float along, float depth, float half_window) {
    const float f = 1.0f / std::tan(HUD_ITEMS_FOV * 3.14159265f / 360.0f);
    return half_window + along / -depth * f * half_window;
}

} // namespace

HudFrame hud_frame(float width, float height, float hud_scale, float now) {
    const float s = height / DESIGN_HEIGHT;
    return {width, height, s, width / DESIGN_WIDTH, s * hud_scale, now};
}

float hud_line_height(int font, float size) { return font == FONT_TERMINAL ? size * TERMINAL_SCALE : size; }

float hud_column_top(const HudFrame& f) { return HUD_GRID_TEXT_TOP * f.s - HUD_GRID_TEXT_SIZE * f.t - GAP * f.s; }

float hud_counters_unit(const HudFrame& f) {
    // Right of the middle the health's icon, then a gap, then the widest tool counter: a gun's, or
    // the blocks' further left. The texts' widths at a unit of 1.
    const float gun = HUD_ICON + hud_text_width(FONT_FIXEDSYS, HUD_LARGE, WIDEST_GUN_COUNTER);
    const float blocks = HUD_ICON + hud_text_width(FONT_FIXEDSYS, HUD_LARGE, WIDEST_BLOCK_COUNTER);
    const float gun_room = f.W / 2 - (HUD_TOOL_COUNTER_RIGHT + GAP) * f.s;
    const float block_room = gun_room - HUD_BLOCK_TOOL_SHIFT * f.s;
    return std::max(0.1f * f.t, std::min({f.t, gun_room / gun, block_room / blocks}));
}

float hud_counters_top(const HudFrame& f, bool shown) {
    return shown ? HUD_COUNTER_TOP * hud_counters_unit(f) + GAP * f.s : EDGE * f.s;
}

namespace {

// The chat's and the kill feed's font, line and left edge.
HudChatPlace text_rows(const HudFrame& f) {
    HudChatPlace c{};
    c.size = HUD_SMALL * f.t;
    c.line = hud_line_height(FONT_TERMINAL, c.size) * LEADING;
    c.x = CHAT_LEFT * f.s;
    return c;
}

float kill_feed_top(const HudFrame& f) { return f.H - EDGE * f.s; }

// The kill feed's rows: its messages, or where large texts leave less room a third of the rows from
// the top down to the chat's lowest place, and no more than end above the column under the minimap.
int kill_feed_rows(const HudFrame& f, const HudChatPlace& rows) {
    const float lowest = CHAT_BOTTOM_SHARE * f.H + rows.line;
    const int third = int((kill_feed_top(f) - lowest) / rows.line) / 3;
    const int above_column = int((kill_feed_top(f) - hud_column_top(f) - GAP * f.s) / rows.line);
    return std::clamp(std::min(third, above_column), 1, HUD_CHAT_MESSAGES);
}

} // namespace

HudChatPlace hud_chat_place(const HudFrame& f, float bottom, float map_left) {
    HudChatPlace c = text_rows(f);
    // Rows are placed by their tops: the lowest one's, and the highest a top may have under the
    // kill feed's rows.
    const float lowest = std::max(bottom, CHAT_BOTTOM_SHARE * f.H) + c.line;
    const float highest = kill_feed_top(f) - float(kill_feed_rows(f, c)) * c.line - GAP * f.s;
    const int fitting = int(std::floor((highest - lowest) / c.line)) + 1;
    c.rows = std::clamp(fitting - (CHAT_ROWS - HUD_CHAT_ROWS), 1, HUD_CHAT_ROWS);
    c.label_y = lowest + c.line * float(c.rows + CHAT_ROWS - HUD_CHAT_ROWS - 1);
    c.input_y = c.label_y - c.line;
    c.first_y = c.input_y - c.line;
    const float right = std::min(f.W / 2 - MIDDLE_KEEP_CLEAR, map_left) - GAP * f.s;
    c.width = std::max(right - c.x, c.size);
    return c;
}

HudChatPlace hud_kill_feed_place(const HudFrame& f, float map_left) {
    HudChatPlace c = text_rows(f);
    c.rows = kill_feed_rows(f, c);
    c.label_y = c.input_y = c.first_y = kill_feed_top(f);
    const float right = std::min(f.W - HUD_MINIMAP_LEFT * f.s, map_left) - GAP * f.s;
    c.width = std::max(right - c.x, c.size);
    return c;
}

float hud_selection_model_x(const HudFrame& f, int index, bool weapons) {
    const float x = weapons ? HUD_WEAPON_MODEL_STEP * float(index - 1) : HUD_TEAM_MODEL_X * float(index - 1);
    const float depth = weapons ? HUD_WEAPON_MODEL_Z : HUD_TEAM_MODEL_Z;
    // The aspect ratio stretches the projection across: a point's distance from the middle follows
    // the window's height.
    return f.W / 2 + (projected(x, depth, f.H / 2) - f.H / 2);
}

float hud_team_models_top(const HudFrame& f) { return projected(TEAM_HEADS_Y, HUD_TEAM_MODEL_Z, f.H / 2); }

float hud_weapon_models_top(const HudFrame& f) {
    return projected(HUD_WEAPON_MODEL_Y + WEAPON_HALF_HEIGHT, HUD_WEAPON_MODEL_Z, f.H / 2);
}

float hud_weapon_models_bottom(const HudFrame& f) {
    return projected(HUD_WEAPON_MODEL_Y - WEAPON_HALF_HEIGHT, HUD_WEAPON_MODEL_Z, f.H / 2);
}

namespace {

// The longest start of text (at most n bytes) that fits width, or 0.
size_t fitting(int font, float size, const std::string& text, float width) {
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (hud_text_width(font, size, text.substr(0, mid).c_str()) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

void hud_wrap(int font, float size, const char* text, float width, std::vector<std::string>* lines) {
    lines->clear();
    std::string rest = text ? text : "";
    while (hud_text_width(font, size, rest.c_str()) > width) {
        size_t cut = fitting(font, size, rest, width);
        // At the last space that fits, unless the first word alone is longer than a line.
        const size_t space = cut > 0 ? rest.rfind(' ', cut) : std::string::npos;
        if (space != std::string::npos && space > 0)
            cut = space;
        cut = std::max<size_t>(cut, 1); // at least one character a line, however narrow
        // The spaces where a line breaks belong to neither line.
        const size_t end = rest.find_last_not_of(' ', cut - 1);
        lines->push_back(rest.substr(0, end == std::string::npos ? cut : end + 1));
        const size_t next = rest.find_first_not_of(' ', cut);
        if (next == std::string::npos)
            return;
        rest.erase(0, next);
    }
    lines->push_back(rest);
}
