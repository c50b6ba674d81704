#pragma once
// The chat input line of the in-game screen: whether it is open (and for whom the line is meant) and
// the text typed so far. The in-game keys open it; while it is open typed characters go into it and
// the keyboard goes to its editing instead of the game. Main thread only; this module is the only
// writer of the record.

enum {
    CHAT_INPUT_CLOSED = 0,
    CHAT_INPUT_GLOBAL = 1, // sent as chat type 0 (everybody)
    CHAT_INPUT_TEAM = 2,   // sent as chat type 1 (the own team)
};

enum { CHAT_INPUT_MAX = 128 }; // characters a line holds, without the terminating zero

struct ChatInput {
    int mode;                       // CHAT_INPUT_*
    char line[CHAT_INPUT_MAX + 1];  // always terminated
    int length;                     // characters in line
};

extern const ChatInput& chat_input;

// Opens the line for that mode (CHAT_INPUT_GLOBAL or CHAT_INPUT_TEAM) with a first text (cut to what
// a line holds; nullptr is empty). The movement keys stop reaching the local player and the toggled
// views (map, hidden HUD, statistics) stay as they are meanwhile.
void chat_input_open(int mode, const char* text);
// Closes the line; its text is dropped.
void chat_input_close(void);
// A typed character (its low 8 bits) is appended while the line is open and shorter than
// CHAT_INPUT_MAX; otherwise, or when those bits are a control byte, it is dropped.
void chat_input_char(unsigned int codepoint);
// The in-game screen's keyboard while the line is open (arguments as Hud::input_keyboard): Esc,
// released, closes the line without sending; every other key does nothing in the game.
void chat_input_keyboard(int action_id, int key_action, int ctrl, int key);
