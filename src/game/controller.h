#pragma once
// The local player's controller: what the keys and the mouse buttons ask of his record. Every press
// between two simulation steps counts: a key or button pressed is latched until the next fixed step
// uses it, so a press and its release within one frame act for that one step. Each fixed step turns
// the keys held or latched into his input bits (a crouch begun on the ground, standing up where
// there is room, the jump request), his buttons into fire and aim, keeps a fresh item from acting
// through the switch window, and reports the input the step used to the server, step after step in
// order. After the step's physics his gun and tools act on it, in game time. The variable sub-steps
// turn his orientation toward the camera's view. Main thread only; this module is the only writer of
// its record and of the local player's input.
#include <cstdint>

enum { CONTROLLER_BUTTONS = 3 }; // left, middle, right, as the window numbers them

struct ControllerState {
    uint8_t held[CONTROLLER_BUTTONS];    // the mouse buttons down now
    uint8_t pressed[CONTROLLER_BUTTONS]; // pressed since the last fixed step
    uint64_t pressed_actions;            // bit per key action pressed since the last fixed step
    int chat_open;                       // the chat line takes the keys: nothing reaches the player
    int menu_open;                       // so does the game menu over the game
};

extern const ControllerState& controller_state;

// A bound key's action from the window (ACTION_PRESS, ACTION_RELEASE, ACTION_REPEAT): a press of an
// action that is held (not toggled) counts for the next step even when released before it.
void controller_key(int action_id, int action);
// A mouse button (0 left, 1 middle, 2 right) pressed or released now: held meanwhile, a press
// latched for the next step, and the press's time stamped in the local player's primary_time or
// secondary_time.
void controller_button(int button, int action, float now);
void controller_set_chat_open(int open);
void controller_set_menu_open(int open);

// One fixed step of the local player's input, before the physics: in first person his keys and
// buttons (held, or pressed since the last step), the item lowered while sprinting, the switch
// window and the raise; then what the step used goes to the server when he plays. now is the step's
// game time. The latched presses are used up in every view.
void controller_step(float now);
// After the step's physics, in first person: the gun (reload, fire), a grenade cooked off in the
// hand, the block tool's building.
void controller_use_items(float now);
// A variable sub-step in first person: the orientation follows the view direction, 0.7 of the way
// behind per 1/60 s.
void controller_update(float dt);
// Nothing held or latched, the chat line closed: a new session, a new screen.
void controller_reset(void);

// The developer's keys without a server: the local player to a known spot, and dead or alive.
void controller_debug_place(void);
void controller_toggle_alive(void);
