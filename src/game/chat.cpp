#include "game/chat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "audio/sound.h"
#include "base/log.h"
#include "game/events.h"
#include "game/player.h"
#include "net/network_dispatch.h"

namespace {

// Player 255 is the server itself.
constexpr uint8_t SERVER_PLAYER_ID = 255;
constexpr float CHAT_POPUP_SECONDS = 5.0f;

ChatStore store = {};
// The names whose chat lines are left out, for this session.
std::vector<std::string> muted;

void copy_text(char (&to)[CHAT_TEXT_SIZE], const char* text) { snprintf(to, sizeof to, "%s", text ? text : ""); }

// "Name (Team): " when the sender is known, ": " otherwise.
void chat_prefix(char* out, size_t size, const Player* sender) {
    if (!sender)
        snprintf(out, size, ": ");
    else
        snprintf(out, size, "%s (%s): ", sender->name, events_team_name(sender->team));
}

// Team chat shows in the colour of the sender's team; of the local player's when the sender is not
// known; spectators' in black.
uint32_t team_chat_color(const Player* sender) {
    const Player& team_of = sender ? *sender : players[local_player_id];
    return events_team_color(team_of.team);
}

void chat_line(const PacketChatMessage* m) {
    const Player* sender = players[m->player_id].connected ? &players[m->player_id] : nullptr;
    if (sender && chat_muted(sender->name))
        return;
    char prefix[CHAT_TEXT_SIZE];
    chat_prefix(prefix, sizeof prefix, sender);
    // The line holds what fits of the text after its prefix.
    char line[CHAT_TEXT_SIZE];
    const size_t used = strlen(prefix);
    memcpy(line, prefix, used);
    const size_t room = sizeof line - 1 - used;
    const size_t n = strnlen(m->text, room);
    memcpy(line + used, m->text, n);
    line[used + n] = 0;
    chat_add(CHAT_LIST_CHAT, m->chat_type == CHAT_TYPE_ALL ? EVENTS_WHITE : team_chat_color(sender), line);
}

void chat_on_message(const PacketChatMessage* m) {
    switch (m->chat_type) {
    case CHAT_TYPE_ALL:
    case CHAT_TYPE_TEAM: chat_line(m); break;
    case CHAT_TYPE_SYSTEM:
        // From the server itself it is the reason of the disconnect to come, which the session keeps.
        if (m->player_id != SERVER_PLAYER_ID)
            chat_add(CHAT_LIST_CHAT, EVENTS_RED, m->text);
        break;
    case CHAT_TYPE_BIG_RED: chat_showpopup(m->text, CHAT_POPUP_SECONDS, EVENTS_RED); break;
    case CHAT_TYPE_BIG_WHITE: chat_showpopup(m->text, CHAT_POPUP_SECONDS, EVENTS_WHITE); break;
    case CHAT_TYPE_INFO:
        sound_create(nullptr, 1, &sound_beep1, 0.0f, 0.0f, 0.0f);
        chat_showpopup(m->text, CHAT_POPUP_SECONDS, EVENTS_YELLOW);
        break;
    case CHAT_TYPE_WARNING:
        sound_create(nullptr, 1, &sound_beep2, 0.0f, 0.0f, 0.0f);
        chat_showpopup(m->text, CHAT_POPUP_SECONDS, EVENTS_RED);
        break;
    default: chat_add(CHAT_LIST_CHAT, EVENTS_WHITE, m->text); break;
    }
}

} // namespace

const ChatStore& chat_store = store;

void chat_init(void) {
    chat_clear();
    network_on(chat_on_message);
}

void chat_clear(void) { store = ChatStore{}; }

void chat_add(int list, uint32_t color, const char* text) {
    if (list < 0 || list >= CHAT_LISTS)
        return;
    ChatLine* lines = store.lines[list];
    // The last slot stays empty: slots 0..7 move down to 1..8.
    memmove(lines + 1, lines, sizeof(ChatLine) * (CHAT_SLOTS - 2));
    copy_text(lines[0].text, text);
    lines[0].color = color;
    lines[0].time = events_now();
    if (list == CHAT_LIST_CHAT)
        log_info("%s", lines[0].text);
}

void chat_showpopup(const char* text, float duration, uint32_t color) {
    copy_text(store.popup.text, text);
    store.popup.start = events_now();
    store.popup.duration = duration;
    store.popup.color = color;
}

void chat_hidepopup(void) { store.popup.duration = 0.0f; }

bool chat_popup_active(float now) { return now - store.popup.start < store.popup.duration; }

bool chat_mute(const char* name) {
    if (!name || !name[0] || chat_muted(name))
        return false;
    muted.push_back(name);
    return true;
}

bool chat_unmute(const char* name) {
    const auto at = std::find(muted.begin(), muted.end(), name ? name : "");
    if (at == muted.end())
        return false;
    muted.erase(at);
    return true;
}

bool chat_muted(const char* name) { return name && std::find(muted.begin(), muted.end(), name) != muted.end(); }

const char* chat_muted_like(const char* name) {
    for (const std::string& m : muted)
        if (name && strcasecmp(m.c_str(), name) == 0)
            return m.c_str();
    return nullptr;
}

void chat_unmute_all(void) { muted.clear(); }
