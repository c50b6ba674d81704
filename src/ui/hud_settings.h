#pragma once
// The settings and controls screens: every row of the settings table edited with a widget that fits
// its type and range, applied and saved with "Apply changes"; every named key binding rebound with a
// click on its key followed by a key press.
#include "base/config.h"

// The largest window side the settings screen applies; larger ones are refused by the window system.
constexpr int HUD_SETTINGS_MAX_SIDE = 16384;

// A number field's or slider's value for an integer setting: kept within min..max first (a typed
// 1e20 or NaN has no integer), then rounded half away from zero. NaN gives min.
int hud_settings_round(float value, int min, int max);
// "Apply changes": the edited copy becomes the live settings (a window size the window cannot take
// is kept within what it can), the window and the volume follow them, and the file is saved.
void hud_settings_apply(void);
// The binding waiting for a key on the controls screen, or nullptr.
const ConfigKey* hud_controls_pending(void);
// The last save of the settings or the bindings failed; both screens say "Could not save" at the
// right of their tabs until one succeeds.
bool hud_settings_save_failed(void);
