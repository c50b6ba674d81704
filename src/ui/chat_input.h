#pragma once
// The chat input line of the in-game screen: opened in global or team mode (the in-game keys open
// it, with an empty line or "/"), edited with typed characters, Backspace and pasting, completed
// with Tab (player names, team names and the server's commands), sent with Enter as a chat message
// and closed with Enter or Esc. While it is open the keys reach it instead of the game, and toggle
// bindings keep their states. Main thread only; this module is the only writer of the line.

enum {
    CHAT_INPUT_CLOSED = 0,
    CHAT_INPUT_GLOBAL = 1, // sent as chat type 0
    CHAT_INPUT_TEAM = 2,   // sent as chat type 1
    CHAT_INPUT_MAX = 128,  // characters of the line
};

struct ChatInput {
    int mode; // CHAT_INPUT_*
    char line[CHAT_INPUT_MAX + 1];
};

extern const ChatInput& chat_input;

// Opens the line in a mode (CHAT_INPUT_GLOBAL or CHAT_INPUT_TEAM) with its first text (null: empty),
// cut to the line's length. The movement keys stop reaching the local player and the toggled views
// (map, hidden HUD, statistics) stay as they are meanwhile.
void chat_input_open(int mode, const char* initial);
// Closes it without sending.
void chat_input_close(void);
bool chat_input_is_open(void);

// A typed character (a Unicode code point): appended while the line is open and shorter than
// CHAT_INPUT_MAX. Text is single bytes: code points above 255 have no byte of their own and are
// dropped, and control characters are never typed into a line that goes to the server.
void chat_input_char(unsigned int codepoint);
// Appends text as far as it fits (the clipboard), without its control characters.
void chat_input_paste(const char* text);
// The in-game screen's keyboard while the line is open (arguments as Hud::input_keyboard; key_action
// is the window system's code: 0 release, 1 press, 2 repeat). Presses do nothing; releases and
// repeats act: Tab completes the last word, Control+V pastes the clipboard, Enter sends a line that
// is not empty and closes, Esc closes, Backspace removes the last character. Every other action does
// nothing.
void chat_input_keyboard(int action_id, int key_action, int ctrl, int key);
// Sends the line as a chat message of the local player (type 0 global, 1 team) unless it is empty,
// then closes the input. "/mute NAME" and "/unmute NAME" are not sent: they hide, or show again, a
// connected player's chat on this client until the session ends, and a chat line says so.
void chat_input_send(void);
// Tab: replaces the line's last word (after its last space, or the whole line) by its completion,
// when there is one and it and the whole line together take at most CHAT_INPUT_MAX - 1 characters.
void chat_input_complete(void);

// The best candidate for a word, or null: the names of the connected players (by id), the two team
// names and the server's commands, scored by chat_complete_score; the first of the highest score
// wins when that score is above 0.
const char* chat_complete(const char* word);
// How well a candidate matches a word over their common length: 2 for each identical byte, 1 for a
// "*" in the word or a byte equal but for its case; the first other byte makes the score 0.
int chat_complete_score(const char* candidate, const char* word);
