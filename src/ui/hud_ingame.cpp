// The in-game screen: the world with the heads-up display, and the keys and mouse while playing.
#include "ui/hud.h"

#include "audio/sound.h"
#include "base/config.h"
#include "base/log.h"
#include "game/chat.h"
#include "game/events.h"
#include "platform/window.h"

#include <cstdio>

namespace {

void ingame_init(Hud*) { window_set_cursor_mode(WINDOW_CURSOR_CAPTURED); }

// The volume keys change the live setting (saved with the others) and the listener gain at once.
void ingame_volume_step(int step) {
    config_set_volume(settings.vol + step);
    sound_volume(static_cast<float>(settings.vol) / 10.0f);
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, "Volume: %i", settings.vol);
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}

// In-game keys act when they are released (the window system's code 0).
constexpr int KEY_RELEASED = 0;

void ingame_keyboard(int action_id, int key_action, int, int) {
    if (key_action != KEY_RELEASED)
        return;
    switch (action_id) {
    case ACTION_VOLUME_UP: ingame_volume_step(1); break;
    case ACTION_VOLUME_DOWN: ingame_volume_step(-1); break;
    default: break;
    }
}

} // namespace

Hud hud_ingame = {ingame_init, nullptr, nullptr, ingame_keyboard, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, nullptr};
