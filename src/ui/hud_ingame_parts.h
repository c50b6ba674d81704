#pragma once
// The parts of the in-game screen's 2-D pass that are mostly text, drawn by hud_ingame_draw.cpp in
// its order: the selection menus' prompts and names, the chat, the kill feed and the controls help.
#include "ui/hud_layout.h"

struct HudChatPlace;

// The key bound to an action as the keyboard layout names it (a letter in capitals), into out; "?"
// when no key is bound.
void hud_key_name(int action, char* out, int size);

// The prompts of the selection menu shown ("Press 1 to join Blue", ...) above its models, and under
// the weapons their names. Returns the top of what was drawn (the chat stays above it), or 0 when no
// menu is open.
float hud_draw_selection(const HudFrame& f);
// The chat lines (and the line being typed) at their place.
void hud_draw_chat(const HudFrame& f, const HudChatPlace& chat);
void hud_draw_kill_feed(const HudFrame& f, const HudChatPlace& feed);
// Before joining: the splash and the controls with the keys they are bound to, between the top and
// floor (the selection menu's prompts).
void hud_draw_controls_help(const HudFrame& f, float floor);
