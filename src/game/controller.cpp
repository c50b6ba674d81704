#include "game/controller.h"

#include <cmath>

#include "base/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "net/network.h"
#include "platform/window.h"

namespace {

constexpr int BUTTON_PRIMARY = MOUSE_BUTTON_LEFT;
constexpr int BUTTON_SECONDARY = MOUSE_BUTTON_RIGHT;
constexpr float ITEM_RAISE_WINDOW = 0.4f; // seconds after a sprint in which the item is raised again
constexpr float ORIENTATION_LAG = 0.7f;   // of the way behind the view per 1/60 s
constexpr float LAG_STEPS_PER_SECOND = 60.0f;
// Where the offline debug key puts the local player.
constexpr PlayerVec3 DEBUG_SPOT = {256.0f, 63.0f, 256.0f};

// The player's input bit of each movement action.
struct KeyBit {
    int action;
    uint8_t bit;
};
constexpr KeyBit MOVEMENT_KEYS[] = {
    {ACTION_MOVE_FORWARD, PLAYER_KEY_FORWARD}, {ACTION_MOVE_BACKWARD, PLAYER_KEY_BACKWARD},
    {ACTION_MOVE_LEFT, PLAYER_KEY_LEFT},       {ACTION_MOVE_RIGHT, PLAYER_KEY_RIGHT},
    {ACTION_JUMP, PLAYER_KEY_JUMP},            {ACTION_CROUCH, PLAYER_KEY_CROUCH},
    {ACTION_SNEAK, PLAYER_KEY_SNEAK},          {ACTION_SPRINT, PLAYER_KEY_SPRINT},
};

ControllerState state = {};

Player& local_player(void) { return players[local_player_id]; }

uint64_t action_bit(int action) { return uint64_t(1) << action; }

// Held now, or pressed since the last step.
bool active(int action) { return key_state[action] != 0 || (state.pressed_actions & action_bit(action)) != 0; }
bool button_active(int button) { return state.held[button] || state.pressed[button]; }

// The movement keys into the player's input bits; crouching drops a player on the ground by 0.9,
// and a released crouch stands up only where there is head room. A jump on the ground waits for the
// step's physics.
void take_keys(Player* p) {
    uint8_t keys = 0;
    for (const KeyBit& k : MOVEMENT_KEYS)
        if (active(k.action))
            keys |= k.bit;
    player_set_client_keys(p, keys);
    if ((keys & PLAYER_KEY_JUMP) && !p->airborne)
        p->jump_request = 1;
}

// The held item is lowered while sprinting and raised again once the sprint ends.
void lower_item_while_sprinting(Player* p, float now) {
    if (p->keys & PLAYER_KEY_SPRINT) {
        p->item_lowered_time = now;
    } else if (now - p->item_lowered_time < ITEM_RAISE_WINDOW && !p->item_raising) {
        p->item_raise_time = now;
        p->item_raising = 1;
    }
}

void take_buttons(Player* p) {
    uint8_t buttons = p->buttons & uint8_t(~PLAYER_BUTTON_PRIMARY);
    if (button_active(BUTTON_PRIMARY))
        buttons |= PLAYER_BUTTON_PRIMARY;
    // With the gun the secondary button toggles aiming when pressed, unless it is to be held down.
    if (p->held_item != TOOL_GUN || (settings.hold_down_sights && !p->item_raising)) {
        buttons &= uint8_t(~PLAYER_BUTTON_SECONDARY);
        if (button_active(BUTTON_SECONDARY))
            buttons |= PLAYER_BUTTON_SECONDARY;
    }
    p->buttons = buttons;
}

// For the switch window after a switch (the new item is not drawn yet) a fresh item can neither be
// used nor aimed, and a grenade's fuse does not start running.
void switch_window(Player* p, float now) {
    if (now - p->item_lowered_time < PLAYER_SWITCH_WINDOW) {
        p->tool_use_time = now;
        if (p->buttons & PLAYER_BUTTON_PRIMARY)
            p->primary_time = now;
        p->buttons &= uint8_t(~PLAYER_BUTTON_SECONDARY);
    }
}

// The raise animation ends half a second after it began.
void end_item_raise(Player* p, float now) {
    if (p->item_raising && now - p->item_raise_time >= PLAYER_ITEM_PAUSE)
        p->item_raising = 0;
}

// While the chat line is open nothing reaches the player: he stands up where there is room, as the
// server hears it, and holds no button. No aiming while an item comes up.
void first_person_input(Player* p, float now) {
    // The first-person view is a player in the world.
    p->alive = 1;
    p->connected = 1;
    tool_check_empty();
    const bool keys_taken = state.chat_open || state.menu_open;
    if (keys_taken)
        player_set_client_keys(p, 0);
    else
        take_keys(p);
    lower_item_while_sprinting(p, now);
    take_buttons(p);
    if (keys_taken)
        p->buttons = 0;
    if (p->item_raising)
        p->buttons &= uint8_t(~PLAYER_BUTTON_SECONDARY);
}

// What the step used, as the server hears it: only of a player in the game.
void report(const Player& p) {
    if (!network_logged_in || p.team == TEAM_SPECTATOR || !p.alive)
        return;
    network_send_keys(local_player_id, p.keys);
    network_send_buttons(local_player_id, p.buttons);
}

void forget_presses(void) {
    state.pressed_actions = 0;
    for (uint8_t& pressed : state.pressed)
        pressed = 0;
}

} // namespace

const ControllerState& controller_state = state;

void controller_key(int action_id, int action) {
    if (action != ACTION_PRESS || action_id <= ACTION_NONE || action_id >= ACTION_COUNT)
        return;
    // A toggled action is what its state says: a press switches it off as well as on.
    const ConfigKey* binding = config_key_find(action_id);
    if (binding && binding->toggle)
        return;
    state.pressed_actions |= action_bit(action_id);
}

void controller_button(int button, int action, float now) {
    if (button < 0 || button >= CONTROLLER_BUTTONS || (action != ACTION_PRESS && action != ACTION_RELEASE))
        return;
    const bool pressed = action == ACTION_PRESS;
    state.held[button] = pressed;
    if (!pressed)
        return;
    state.pressed[button] = 1;
    if (button == BUTTON_PRIMARY)
        local_player().primary_time = now;
    if (button == BUTTON_SECONDARY)
        local_player().secondary_time = now;
}

void controller_set_chat_open(int open) { state.chat_open = open; }

void controller_set_menu_open(int open) { state.menu_open = open; }

void controller_step(float now) {
    Player* p = &local_player();
    if (camera.mode == CAMERA_FIRST_PERSON)
        first_person_input(p, now);
    switch_window(p, now);
    end_item_raise(p, now);
    forget_presses();
    report(*p);
}

void controller_use_items(float now) {
    if (camera.mode != CAMERA_FIRST_PERSON)
        return;
    weapon_update(now);
    weapon_grenade_cook_off(now);
    tool_update(now);
}

void controller_update(float dt) {
    if (camera.mode != CAMERA_FIRST_PERSON)
        return;
    Player* p = &local_player();
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    const float k = std::pow(ORIENTATION_LAG, LAG_STEPS_PER_SECOND * dt);
    PlayerVec3& s = p->orientation_smooth;
    s = {s.x * k + dx * (1.0f - k), s.y * k + dy * (1.0f - k), s.z * k + dz * (1.0f - k)};
    const float l = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (l > 0.0f)
        p->orientation = {s.x / l, s.y / l, s.z / l};
}

void controller_reset(void) { state = ControllerState{}; }

void controller_debug_place(void) { local_player().position = DEBUG_SPOT; }

void controller_toggle_alive(void) { local_player().alive = !local_player().alive; }
