#include "ui/chat_input.h"

#include <cstring>

#include "base/config.h"
#include "game/camera.h"

namespace {

ChatInput input;

// The window system's code of a key release.
constexpr int KEY_RELEASED = 0;

} // namespace

const ChatInput& chat_input = input;

void chat_input_open(int mode, const char* text) {
    input.mode = mode == CHAT_INPUT_TEAM ? CHAT_INPUT_TEAM : CHAT_INPUT_GLOBAL;
    input.length = text ? static_cast<int>(strnlen(text, CHAT_INPUT_MAX)) : 0;
    if (input.length > 0)
        memcpy(input.line, text, static_cast<size_t>(input.length));
    input.line[input.length] = 0;
    camera_set_chat_open(1);
    config_key_hold_toggles(1);
}

void chat_input_close(void) {
    input.mode = CHAT_INPUT_CLOSED;
    input.length = 0;
    input.line[0] = 0;
    camera_set_chat_open(0);
    config_key_hold_toggles(0);
}

void chat_input_char(unsigned int codepoint) {
    if (input.mode == CHAT_INPUT_CLOSED || input.length >= CHAT_INPUT_MAX)
        return;
    // Only the low byte is kept; one that came out as a control byte (a zero among them) would end
    // or break the line the server gets.
    const unsigned char c = static_cast<unsigned char>(codepoint & 0xFF);
    if (c < 0x20 || c == 0x7F)
        return;
    input.line[input.length++] = static_cast<char>(c);
    input.line[input.length] = 0;
}

void chat_input_keyboard(int action_id, int key_action, int, int) {
    if (key_action == KEY_RELEASED && action_id == ACTION_QUIT_GAME)
        chat_input_close();
}
