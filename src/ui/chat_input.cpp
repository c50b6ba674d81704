#include "ui/chat_input.h"

#include "base/config.h"
#include "game/chat.h"
#include "game/controller.h"
#include "game/events.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

ChatInput input = {};

constexpr int KEY_RELEASED = 0;
constexpr int KEY_REPEATED = 2;
constexpr unsigned LAST_BYTE = 0xFF;

constexpr const char* COMMANDS[] = {
    "/help", "/medkit", "/squad", "/votekick", "/login", "/airstrike",
    "/streak", "/ratio", "/intel", "/time", "/admin", "/ping",
    "/mute", "/unmute", // this client's own
};

// ---- the commands this client answers itself ----

constexpr const char* MUTE = "/mute";
constexpr const char* UNMUTE = "/unmute";
constexpr uint32_t ANSWER_COLOR = EVENTS_YELLOW;

void answer(const char* format, const char* name) __attribute__((format(printf, 1, 0)));
void answer(const char* format, const char* name) {
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, format, name);
    chat_add(CHAT_LIST_CHAT, ANSWER_COLOR, line);
}

// The connected player of that name, its case aside; null for none.
const Player* player_named(const char* name) {
    for (const Player& p : players)
        if (p.connected && strcasecmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

void mute(const char* name) {
    const Player* p = player_named(name);
    if (!p)
        answer("No player named %s is here", name);
    else if (!chat_mute(p->name))
        answer("%s is muted already", p->name);
    else
        answer("%s is muted: you see none of his chat until you leave this server", p->name);
}

void unmute(const char* name) {
    const char* muted = chat_muted_like(name);
    if (!muted) {
        answer("%s is not muted", name);
        return;
    }
    const std::string shown = muted; // chat_unmute forgets the name
    chat_unmute(muted);
    answer("%s's chat shows again", shown.c_str());
}

// "/mute NAME" and "/unmute NAME" are this client's and never reach the server: true when the line
// is one of them (answered in the chat).
bool own_command(const char* line) {
    const bool muting = strncmp(line, MUTE, strlen(MUTE)) == 0 && (!line[strlen(MUTE)] || line[strlen(MUTE)] == ' ');
    const bool unmuting =
        strncmp(line, UNMUTE, strlen(UNMUTE)) == 0 && (!line[strlen(UNMUTE)] || line[strlen(UNMUTE)] == ' ');
    if (!muting && !unmuting)
        return false;
    const char* name = line + strlen(muting ? MUTE : UNMUTE);
    while (*name == ' ')
        name++;
    std::string trimmed = name;
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    if (trimmed.empty())
        answer("%s NAME: the player's chat is hidden, or shown again, on this client", muting ? MUTE : UNMUTE);
    else if (muting)
        mute(trimmed.c_str());
    else
        unmute(trimmed.c_str());
    return true;
}

// A byte the line may hold: printable, never a control character (the server would get it, and
// other clients' logs and screens after it).
bool typable(unsigned c) { return c >= 0x20 && c != 0x7F && c <= LAST_BYTE && !(c >= 0x80 && c < 0xA0); }

size_t line_length() { return strnlen(input.line, CHAT_INPUT_MAX); }

// A full or untypable append is dropped silently. With n at most CHAT_INPUT_MAX - 1, the
// terminator lands on the array's last element at the furthest.
void append_byte(unsigned c) {
    const size_t n = line_length();
    if (n >= CHAT_INPUT_MAX || !typable(c))
        return;
    input.line[n] = char(c);
    input.line[n + 1] = 0;
}

// The code point at *p, moving *p past it; an invalid sequence gives one byte that is never typable.
unsigned utf8_next(const unsigned char** p) {
    const unsigned char* s = *p;
    // The lead byte tells how many continuation bytes follow; a stray continuation byte or one
    // from 0xF8 up gives -1.
    int extra = s[0] < 0x80 ? 0 : (s[0] & 0xE0) == 0xC0 ? 1 : (s[0] & 0xF0) == 0xE0 ? 2 : (s[0] & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
        *p = s + 1;
        return 0;
    }
    // The mask keeps the lead byte's payload bits. C3 A9: 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 =
    // 0xE9, which fits one byte.
    unsigned c = extra == 0 ? s[0] : s[0] & (0x3F >> extra);
    // The string's terminator is no continuation byte either, so a character cut off at the end
    // stops here and nothing behind it is read.
    for (int i = 1; i <= extra; i++) {
        if ((s[i] & 0xC0) != 0x80) { // cut short: skip what was read
            *p = s + i;
            return 0;
        }
        c = c << 6 | (s[i] & 0x3F);
    }
    *p = s + extra + 1;
    return c;
}

void set_open(int mode) {
    input.mode = mode;
    const bool open = mode != CHAT_INPUT_CLOSED;
    controller_set_chat_open(open);
    config_key_hold_toggles(open);
}

void erase_last() {
    const size_t n = line_length();
    if (n > 0)
        input.line[n - 1] = 0;
}

} // namespace

const ChatInput& chat_input = input;

void chat_input_open(int mode, const char* initial) {
    if (mode != CHAT_INPUT_GLOBAL && mode != CHAT_INPUT_TEAM)
        return;
    // Pasting appends, so text left from an already open line must go first.
    input.line[0] = 0;
    set_open(mode);
    chat_input_paste(initial);
}

void chat_input_close(void) {
    input.line[0] = 0;
    set_open(CHAT_INPUT_CLOSED);
}

bool chat_input_is_open(void) { return input.mode != CHAT_INPUT_CLOSED; }

void chat_input_char(unsigned int codepoint) {
    if (chat_input_is_open())
        append_byte(codepoint);
}

void chat_input_paste(const char* text) {
    if (!text)
        return;
    // The clipboard holds UTF-8: each character becomes one code point, kept when it has a byte.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Dropped characters take no room, and a line break is one of them: "a", newline, "b" becomes
    // "ab".
    while (*p && line_length() < CHAT_INPUT_MAX)
        append_byte(utf8_next(&p));
}

void chat_input_send(void) {
    if (input.line[0] && !own_command(input.line)) {
        PacketChatMessage message{};
        message.player_id = local_player_id;
        message.chat_type = input.mode == CHAT_INPUT_TEAM ? 1 : 0;
        snprintf(message.text, sizeof message.text, "%s", input.line);
        message.text_length = int(strlen(message.text));
        network_send_record(message);
    }
    chat_input_close();
}

// An empty last word scores 0 everywhere, so a line ending in a space stays unchanged. The length
// check is strict: 120 characters plus a candidate of 8 is 128, above 127, and is refused even if
// the replaced word had 3.
void chat_input_complete(void) {
    char* space = strrchr(input.line, ' ');
    char* word = space ? space + 1 : input.line;
    const char* candidate = chat_complete(word);
    // The whole line counts, not only what is left of it once the word is replaced.
    if (!candidate || strlen(candidate) + line_length() > CHAT_INPUT_MAX - 1)
        return;
    snprintf(word, sizeof input.line - size_t(word - input.line), "%s", candidate);
}

void chat_input_keyboard(int action_id, int key_action, int ctrl, int) {
    if (!chat_input_is_open() || (key_action != KEY_RELEASED && key_action != KEY_REPEATED))
        return;
    switch (action_id) {
    case ACTION_VIEW_SCORE: // Tab
        // Held Tab completes once, on release, not on each repeat.
        if (key_action == KEY_RELEASED)
            chat_input_complete();
        break;
    case ACTION_PASTE:
        if (ctrl)
            chat_input_paste(window_clipboard_text());
        break;
    case ACTION_CHAT_CONFIRM: chat_input_send(); break;
    case ACTION_QUIT_GAME: chat_input_close(); break;
    case ACTION_CHAT_ERASE: erase_last(); break;
    default: break;
    }
}

int chat_complete_score(const char* candidate, const char* word) {
    int score = 0;
    for (size_t j = 0; candidate[j] && word[j]; j++) {
        // tolower needs unsigned values; a plain char above 0x7F could be negative.
        const unsigned char c = static_cast<unsigned char>(candidate[j]), w = static_cast<unsigned char>(word[j]);
        if (c == w)
            score += 2;
        else if (w == '*' || tolower(c) == tolower(w))
            score += 1;
        else
            return 0;
    }
    return score;
}

// The result points into the player, team or command storage and is not the caller's to free;
// chat_input_complete copies it at once.
const char* chat_complete(const char* word) {
    if (!word)
        return nullptr;
    const char* best = nullptr;
    int best_score = 0;
    // Equal scores keep the first candidate in this order.
    auto consider = [&](const char* candidate) {
        if (!candidate[0])
            return;
        const int score = chat_complete_score(candidate, word);
        if (score > best_score) {
            best = candidate;
            best_score = score;
        }
    };
    for (const Player& p : players)
        if (p.connected)
            consider(p.name);
    consider(gamestate.team_1.name);
    consider(gamestate.team_2.name);
    for (const char* command : COMMANDS)
        consider(command);
    return best;
}
