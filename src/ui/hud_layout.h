#pragma once
// Where the in-game screen's texts and pictures go, for any window size and the hud_scale setting,
// so that none covers another: the window's units, the regions of the overlay (the counters along
// the bottom, the column of prompts above them, the chat at the left, the kill feed and the minimap
// along the top), the places of the selection menus' models on the window, and texts broken into
// lines that fit a width. Positions are window pixels with y growing upwards; a text's y is its top.
#include <string>
#include <vector>

// Text sizes, in units of the text unit (s times hud_scale).
constexpr float HUD_SMALL = 10.0f; // chat, kill feed, names, in Terminal (drawn 1.5 times larger)
constexpr float HUD_MEDIUM = 18.0f;
constexpr float HUD_LARGE = 53.0f;
constexpr float HUD_TITLE = 27.0f;

// The window of one frame.
struct HudFrame {
    float W, H;
    float s;  // H / 600: the unit of places and pictures
    float sx; // W / 800
    float t;  // s times hud_scale: the unit of text sizes and of what stacks texts
    float now;
};
HudFrame hud_frame(float width, float height, float hud_scale, float now);

// The pixel height of a line of text of this font type and size (Terminal is drawn 1.5 times larger).
float hud_line_height(int font, float size);

// The minimap in the top right corner: its frame's left edge from the window's right edge, where
// the kill feed ends, and the top of the grid square's text under it, units of s (the text's size
// in units of t).
constexpr float HUD_MINIMAP_LEFT = 144.0f;
constexpr float HUD_GRID_TEXT_TOP = 456.0f, HUD_GRID_TEXT_SIZE = 20.0f;
// The top of the column of texts under the minimap (the demo's time, the frame counter), whose
// texts reach left at most to the middle of the window: the kill feed's rows end above it.
float hud_column_top(const HudFrame& f);

// The bottom row: the health, ammunition and block counters with their icons. The health ends at
// the middle, its icon right of it; the tool counter ends HUD_TOOL_COUNTER_RIGHT from the right edge
// (units of s), further left by HUD_BLOCK_TOOL_SHIFT with the block tool, whose palette lies there.
constexpr float HUD_COUNTER_TOP = 53.0f; // units of the counters' unit
constexpr float HUD_ICON = 32.0f, HUD_ICON_TOP = 44.0f;
constexpr float HUD_TOOL_COUNTER_RIGHT = 44.0f, HUD_BLOCK_TOOL_SHIFT = 64.0f;
// The counters' unit: the text unit, or less where the row would not fit between the middle and the
// tool counter's place.
float hud_counters_unit(const HudFrame& f);
// The top of the counters' row, where what stacks above it may start.
float hud_counters_top(const HudFrame& f, bool shown);

// The chat and the kill feed show this many rows of their newest messages, each message while it is
// younger than HUD_CHAT_SECONDS (the chat all of them while a line is typed).
constexpr int HUD_CHAT_MESSAGES = 6;
constexpr float HUD_CHAT_SECONDS = 10.0f;
// The rows the chat's messages take at most, their continuations included; the oldest go first.
constexpr int HUD_CHAT_ROWS = 9;

// The chat at the left: the label and the line being typed above its rows of messages, newest at
// the top; every line at most width wide (longer ones continue on the next line). The chat keeps
// below the kill feed's rows: where large texts leave too little room between them, it has fewer
// rows (one at least).
struct HudChatPlace {
    float x;
    float label_y, input_y; // "Global:" / "Team:" and the line being typed
    float first_y;          // the newest message
    float line;             // from one line to the next
    float size;             // Terminal
    float width;
    int rows;               // of messages at most, their continuations included
};
// bottom: the lowest the chat may reach (above the selection menu while one is open); map_left: the
// map view's left edge while it shows, else the window's width.
HudChatPlace hud_chat_place(const HudFrame& f, float bottom, float map_left);
// The kill feed along the top left, newest at the top, left of the minimap (or of the map view).
HudChatPlace hud_kill_feed_place(const HudFrame& f, float map_left);

// The 3-D items' projection (70 degrees high) and where the selection menus' models stand in eye
// space: the team models at (-x, y, z) and (x, y, z), the weapons a step apart about (0, y, z).
constexpr float HUD_ITEMS_FOV = 70.0f;
constexpr float HUD_TEAM_MODEL_X = 1.4f, HUD_TEAM_MODEL_Y = -2.0f, HUD_TEAM_MODEL_Z = -3.0f;
constexpr float HUD_WEAPON_MODEL_STEP = 1.5f, HUD_WEAPON_MODEL_Y = -1.25f, HUD_WEAPON_MODEL_Z = -3.25f;

// The selection menus' models stand at these window x positions (0, 1, 2: left to right): the
// places the 3-D pass puts them at through its projection, so texts can go above and under them.
float hud_selection_model_x(const HudFrame& f, int index, bool weapons);
// The top of the team models' heads and of the weapon models, and the bottom of the weapon models.
float hud_team_models_top(const HudFrame& f);
float hud_weapon_models_top(const HudFrame& f);
float hud_weapon_models_bottom(const HudFrame& f);

// Breaks text into lines no wider than width at this font type and size: at spaces where it can, in
// a word too long for a line where it must. Always at least one line (an empty one for "").
void hud_wrap(int font, float size, const char* text, float width, std::vector<std::string>* lines);
