#pragma once
// What the in-game screen's drawing shares: text placed left, right or centred in either font, the
// team colours the server sent, and colours given as bytes. Positions are window pixels with y
// growing upwards; a text's (x, y) is its top edge. Main thread, inside the 2-D pass.
#include <cstdint>

// Colours as the HUD names them, red, green, blue bytes.
struct HudColor {
    uint8_t r, g, b;
};

constexpr HudColor HUD_WHITE = {255, 255, 255};
constexpr HudColor HUD_BLACK = {0, 0, 0};
constexpr HudColor HUD_RED = {255, 0, 0};
constexpr HudColor HUD_YELLOW = {255, 255, 0};
constexpr HudColor HUD_CYAN = {0, 255, 255};
constexpr HudColor HUD_GREEN = {0, 255, 0};
constexpr HudColor HUD_BLUE = {0, 0, 255};

enum { HUD_ALIGN_LEFT, HUD_ALIGN_RIGHT, HUD_ALIGN_CENTER };

// Every text of the HUD has a one-pixel border of this colour, so that it reads on snow as on grass.
constexpr HudColor HUD_OUTLINE = {0, 0, 0};
constexpr uint8_t HUD_OUTLINE_ALPHA = 230;

// The current colour for what is drawn next (fully opaque).
void hud_color(HudColor c);
void hud_color_float(float r, float g, float b);
// A game colour (red in the lowest byte, 0x00BBGGRR).
HudColor hud_color_from_game(uint32_t color);
// Team 0 is the world state's first team, team 1 its second; anybody else is white.
HudColor hud_team_color(int team);

// Draws text in the font type (FONT_FIXEDSYS or FONT_TERMINAL) at size, placed by align against x,
// in the current colour, with the outline around it. The font type is FONT_FIXEDSYS again afterwards,
// which is what the menus measure with.
void hud_text(int font, float x, float y, float size, int align, const char* text);
// The same with a printf format.
void hud_textf(int font, float x, float y, float size, int align, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// Width of text in the font type at size.
float hud_text_width(int font, float size, const char* text);
