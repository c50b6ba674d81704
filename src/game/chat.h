#pragma once
// The message store: two short lists of lines (list 0 the chat with the server's and the game's
// messages, list 1 the kill feed) and the one centre message, with the handler of received chat
// messages (17), which leaves out the lines of the players muted on this client. The network events
// and the game write here; the HUD draws it. Main thread only; this module is the only writer of the
// store.
#include <cstdint>

enum {
    CHAT_LIST_CHAT = 0,
    CHAT_LIST_KILLS = 1,
    CHAT_LISTS = 2,
    CHAT_SLOTS = 10,     // slot 0 is the newest; the last slot is never filled
    CHAT_TEXT_SIZE = 256, // a line or the centre message, its terminating zero included
};

// Chat types of PacketChatMessage.
enum {
    CHAT_TYPE_ALL = 0,
    CHAT_TYPE_TEAM = 1,
    CHAT_TYPE_SYSTEM = 2, // from player 255: the reason of a disconnect to come
    CHAT_TYPE_BIG_RED = 3,
    CHAT_TYPE_BIG_WHITE = 4,
    CHAT_TYPE_INFO = 5,
    CHAT_TYPE_WARNING = 6,
};

struct ChatLine {
    char text[CHAT_TEXT_SIZE];
    uint32_t color; // game colour: red in the low byte
    float time;     // window_time when it was added
};

struct ChatPopup {
    char text[CHAT_TEXT_SIZE];
    float start;    // window_time when it was shown
    float duration; // seconds
    uint32_t color;
};

struct ChatStore {
    ChatLine lines[CHAT_LISTS][CHAT_SLOTS];
    ChatPopup popup;
};

extern const ChatStore& chat_store;

// Empties the store and registers the chat message handler.
void chat_init(void);
// Empties both lists and the centre message.
void chat_clear(void);

// Adds a line on top of a list, pushing the others down (the oldest falls out). Lines of list 0 are
// logged at INFO as they stand. Texts longer than a line holds are cut; a list other than 0 and 1 is
// ignored.
void chat_add(int list, uint32_t color, const char* text);
// Replaces the centre message; it shows for duration seconds from now.
void chat_showpopup(const char* text, float duration, uint32_t color);
// Ends the centre message at once.
void chat_hidepopup(void);
// Whether the centre message shows at that time.
bool chat_popup_active(float now);

// Muted players: the chat lines of a player by this name are not added on this client until the
// session ends (chat_unmute_all). Names compare exactly; false when nothing changed (already muted,
// or not muted).
bool chat_mute(const char* name);
bool chat_unmute(const char* name);
bool chat_muted(const char* name);
// The muted name that equals name but for its case, or null.
const char* chat_muted_like(const char* name);
void chat_unmute_all(void);
