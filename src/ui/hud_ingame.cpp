// The in-game screen: the world with the heads-up display, and the keys and mouse while playing.
//
// Keys and mouse buttons are dispatched through tables of rows: an input, the situation in which it
// acts and what it does. The situation is taken once before any row of an event acts, so a row that
// opens a menu cannot make the next row, which closes menus, act on the same key; every row whose
// condition held acts, in table order.
#include "ui/hud_ingame.h"

#include <cstdio>

#include "audio/sound.h"
#include "base/config.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/controller.h"
#include "game/events.h"
#include "game/player.h"
#include "net/demo_play.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "net/network.h"
#include "platform/window.h"
#include "ui/chat_input.h"
#include "ui/hud.h"
#include "ui/hud_game_menu.h"
#include "ui/hud_ingame_draw.h"
#include "ui/hud_menu.h"
#include "ui/palette.h"


namespace {

double (*hud_ingame_clock)(void) = nullptr;

// In-game keys act when they are released (the window system's code 0).
constexpr int KEY_RELEASED = 0;
// Mouse look: radians per pixel at sensitivity 5, half of it while aiming down the sights.
constexpr float LOOK_RADIANS = 0.002f;
constexpr float LOOK_SENSITIVITY_UNIT = 5.0f;
constexpr float LOOK_AIMING = 0.5f;
// The teams of the team selection's keys 1, 2 and 3.
constexpr uint8_t SELECTION_TEAMS[3] = {0, 1, TEAM_SPECTATOR};
// How far the skip key jumps ahead in a demo.
constexpr double DEMO_SKIP_SECONDS = 10.0;

float now(void) { return static_cast<float>(hud_ingame_clock ? hud_ingame_clock() : window_time()); }

const Player& local_player(void) { return players[local_player_id]; }

// What the rows' conditions look at.
struct Situation {
    bool connected;
    bool logged_in;
    bool prompt_open;
    int selection;
    int camera_mode;
    int held_item; // the local player's
    bool demo; // a demo plays: nobody to join, nobody to talk to
};

Situation situation_now(void) {
    const HudIngameState& screen = hud_ingame_state;
    return {network_connected != 0, network_logged_in != 0, screen.exit_prompt != 0, screen.selection,
            camera.mode, local_player().held_item, demo_playback().active != 0};
}

// ---- conditions ----

bool always(const Situation&) { return true; }
// Without a server and without a demo: the developer's keys.
bool offline(const Situation& s) { return !s.connected && !s.demo; }
bool demo(const Situation& s) { return s.demo; }
bool chat_possible(const Situation& s) { return !s.demo; }
bool playing(const Situation& s) { return !s.demo; }
bool prompt_open(const Situation& s) { return s.prompt_open; }
// Y opens the team chat while no question is asked, and there is a team to talk to.
bool prompt_closed_in_game(const Situation& s) { return !s.prompt_open && !s.demo; }
bool watching(const Situation& s) { return s.camera_mode == CAMERA_SPECTATOR || s.camera_mode == CAMERA_BODY_VIEW; }
bool body_view(const Situation& s) { return s.camera_mode == CAMERA_BODY_VIEW; }
bool no_menu(const Situation& s) { return s.selection == HUD_SELECTION_NONE; }
bool no_menu_in_game(const Situation& s) { return no_menu(s) && !s.demo; }
bool menu_open(const Situation& s) { return s.selection != HUD_SELECTION_NONE; }
// A menu may be closed unless it is the way into the game: connected, but not yet in it.
bool closable(const Situation& s) { return !s.connected || s.logged_in; }
bool team_menu_closable(const Situation& s) { return s.selection == HUD_SELECTION_TEAM && closable(s); }
bool weapon_menu_closable(const Situation& s) { return s.selection == HUD_SELECTION_WEAPON && closable(s); }
bool no_menu_to_close(const Situation& s) { return !team_menu_closable(s) && !weapon_menu_closable(s); }
bool first_person(const Situation& s) { return s.camera_mode == CAMERA_FIRST_PERSON; }
bool block_held(const Situation& s) { return s.held_item == TOOL_BLOCK; }
bool first_person_block(const Situation& s) { return first_person(s) && block_held(s); }
bool first_person_no_menu(const Situation& s) { return first_person(s) && no_menu(s); }
bool first_person_gun(const Situation& s) { return first_person(s) && s.held_item == TOOL_GUN; }

// ---- what the keys do ----

void camera_view(int action) { camera_set_mode(CAMERA_OVERVIEW + (action - ACTION_CAMERA_VIEW1)); }

// Offline only: where the camera is, for placing things by hand, and the local player to a known spot.
void debug_position(int) {
    log_debug("%f,%f,%f,%f,%f", camera.x, camera.y, camera.z, camera.yaw, camera.polar);
    controller_debug_place();
}

void debug_toggle_alive(int) { controller_toggle_alive(); }

// The volume keys change the live setting (saved with the others) and the listener gain at once.
void volume_step(int step) {
    config_set_volume(settings.vol + step);
    sound_volume(static_cast<float>(settings.vol) / 10.0f);
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, "Volume: %i", settings.vol);
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}
void volume_up(int) { volume_step(1); }
void volume_down(int) { volume_step(-1); }

void set_prompt(int open) { hud_game_menu_show(open); }
void close_prompt(int) { set_prompt(0); }
void toggle_prompt(int) { set_prompt(!hud_ingame_state.exit_prompt); }
void leave_game(int) { hud_change(&hud_serverlist); }

void team_chat(int) { chat_input_open(CHAT_INPUT_TEAM, ""); }
void global_chat(int) { chat_input_open(CHAT_INPUT_GLOBAL, ""); }
void command_chat(int) { chat_input_open(CHAT_INPUT_GLOBAL, "/"); }

void toggle_follow(int) { camera_set_follow(!camera.follow); }

void demo_pause(int) { demo_play_toggle_pause(); }
void demo_slower(int) { demo_play_slower(); }
void demo_faster(int) { demo_play_faster(); }
void demo_skip(int) { demo_play_skip(DEMO_SKIP_SECONDS); }

// ---- tools and colours ----

// Keys 1 to 4 take the spade, the block, the gun or the grenade (a tool already held stays).
void select_tool(int action) { tool_select(TOOL_SPADE + (action - ACTION_TOOL_SPADE)); }
void last_tool(int) { tool_last(); }
void reload(int) { weapon_reload(); }
void palette_key(int action) { palette_step_local(action); }
void sample_color(int) { palette_sample_local(); }

void open_team_menu(int) { hud_ingame_select(HUD_SELECTION_TEAM); }
void open_weapon_menu(int) { hud_ingame_select(HUD_SELECTION_WEAPON); }
void close_menu(int) { hud_ingame_select(HUD_SELECTION_NONE); }

// Joining: the server creates the local player from this.
void send_join(uint8_t team, uint8_t weapon) {
    const Player& p = local_player();
    PacketExistingPlayer join{};
    join.player_id = local_player_id;
    join.team = team;
    join.weapon = weapon;
    join.tool = TOOL_GUN;
    join.kills = 0;
    join.red = p.block_color[0];
    join.green = p.block_color[1];
    join.blue = p.block_color[2];
    snprintf(join.name, sizeof join.name, "%s", settings.name);
    network_send_record(join);
}

void choose_team(uint8_t team) {
    if (network_logged_in) {
        network_send_record(PacketChangeTeam{local_player_id, team});
        hud_ingame_select(HUD_SELECTION_NONE);
    } else if (team == TEAM_SPECTATOR) {
        send_join(TEAM_SPECTATOR, WEAPON_RIFLE);
        hud_ingame_select(HUD_SELECTION_NONE);
    } else {
        hud_ingame_set_team(team);
        hud_ingame_select(HUD_SELECTION_WEAPON);
    }
}

void choose_weapon(uint8_t weapon) {
    if (network_logged_in)
        network_send_record(ChangeWeaponPacket{local_player_id, weapon});
    else
        send_join(hud_ingame_state.team, weapon);
    hud_ingame_select(HUD_SELECTION_NONE);
}

// Keys 1, 2 and 3 in the menu shown.
void choose(int action) {
    const int index = action - ACTION_TOOL_SPADE;
    if (hud_ingame_state.selection == HUD_SELECTION_TEAM)
        choose_team(SELECTION_TEAMS[index]);
    else if (hud_ingame_state.selection == HUD_SELECTION_WEAPON)
        choose_weapon(static_cast<uint8_t>(WEAPON_RIFLE + index));
}

struct KeyRow {
    int first_action, last_action;
    bool (*when)(const Situation&);
    void (*act)(int action);
};

const KeyRow KEY_ROWS[] = {
    {ACTION_CAMERA_VIEW1, ACTION_CAMERA_VIEW4, offline, camera_view},
    {ACTION_SNEAK, ACTION_SNEAK, offline, debug_position},
    {ACTION_CROUCH, ACTION_CROUCH, offline, debug_toggle_alive},
    {ACTION_VOLUME_UP, ACTION_VOLUME_UP, always, volume_up},
    {ACTION_VOLUME_DOWN, ACTION_VOLUME_DOWN, always, volume_down},
    {ACTION_LAST_TOOL, ACTION_LAST_TOOL, playing, last_tool},
    {ACTION_NO, ACTION_NO, prompt_open, close_prompt},
    {ACTION_YES, ACTION_YES, prompt_open, leave_game},
    {ACTION_YES, ACTION_YES, prompt_closed_in_game, team_chat},
    {ACTION_CUBE_COLOR_UP, ACTION_CUBE_COLOR_RIGHT, first_person_block, palette_key},
    {ACTION_SNEAK, ACTION_SNEAK, watching, toggle_follow},
    {ACTION_TOOL_SPADE, ACTION_TOOL_GRENADE, first_person_no_menu, select_tool},
    {ACTION_RELOAD, ACTION_RELOAD, first_person_gun, reload},
    {ACTION_CHANGE_TEAM, ACTION_CHANGE_TEAM, no_menu_in_game, open_team_menu},
    {ACTION_CHANGE_WEAPON, ACTION_CHANGE_WEAPON, no_menu_in_game, open_weapon_menu},
    {ACTION_TOOL_SPADE, ACTION_TOOL_GUN, menu_open, choose},
    {ACTION_CHANGE_TEAM, ACTION_CHANGE_TEAM, team_menu_closable, close_menu},
    {ACTION_QUIT_GAME, ACTION_QUIT_GAME, team_menu_closable, close_menu},
    {ACTION_CHANGE_WEAPON, ACTION_CHANGE_WEAPON, weapon_menu_closable, close_menu},
    {ACTION_QUIT_GAME, ACTION_QUIT_GAME, weapon_menu_closable, close_menu},
    {ACTION_QUIT_GAME, ACTION_QUIT_GAME, no_menu_to_close, toggle_prompt},
    {ACTION_CUBE_COLOR_SAMPLE, ACTION_CUBE_COLOR_SAMPLE, block_held, sample_color},
    {ACTION_CHAT_COMMAND, ACTION_CHAT_COMMAND, chat_possible, command_chat},
    {ACTION_CHAT_GLOBAL, ACTION_CHAT_GLOBAL, chat_possible, global_chat},
    {ACTION_DEMO_PAUSE, ACTION_DEMO_PAUSE, demo, demo_pause},
    {ACTION_DEMO_SLOWER, ACTION_DEMO_SLOWER, demo, demo_slower},
    {ACTION_DEMO_FASTER, ACTION_DEMO_FASTER, demo, demo_faster},
    {ACTION_DEMO_SKIP, ACTION_DEMO_SKIP, demo, demo_skip},
};

void ingame_keyboard(int action_id, int key_action, int ctrl, int key) {
    if (chat_input.mode != CHAT_INPUT_CLOSED) {
        chat_input_keyboard(action_id, key_action, ctrl, key);
        return;
    }
    if (key_action != KEY_RELEASED)
        return;
    const Situation s = situation_now();
    for (const KeyRow& row : KEY_ROWS)
        if (action_id >= row.first_action && action_id <= row.last_action && row.when(s))
            row.act(action_id);
}

// ---- mouse buttons ----

void follow_previous(void) {
    if (camera.mode == CAMERA_SPECTATOR)
        camera_set_follow(1);
    camera_follow_previous();
}
void follow_next(void) {
    if (camera.mode == CAMERA_SPECTATOR)
        camera_set_follow(1);
    camera_follow_next();
}
void follow_nearest(void) { camera_follow_nearest(); }

struct ButtonRow {
    int button;
    int action; // ACTION_PRESS or ACTION_RELEASE
    bool (*when)(const Situation&);
    void (*act)(void);
};

const ButtonRow BUTTON_ROWS[] = {
    {MOUSE_BUTTON_LEFT, ACTION_PRESS, first_person, weapon_trigger_press},
    {MOUSE_BUTTON_LEFT, ACTION_RELEASE, first_person, weapon_trigger_release},
    {MOUSE_BUTTON_LEFT, ACTION_PRESS, watching, follow_previous},
    {MOUSE_BUTTON_RIGHT, ACTION_PRESS, always, weapon_secondary_press},
    {MOUSE_BUTTON_RIGHT, ACTION_RELEASE, always, weapon_secondary_release},
    {MOUSE_BUTTON_RIGHT, ACTION_PRESS, watching, follow_next},
    {MOUSE_BUTTON_MIDDLE, ACTION_PRESS, body_view, follow_nearest},
};

// Whatever the view, the buttons are the local player's input: the controller keeps them, and each
// press until the next step uses it.
void ingame_mouseclick(double, double, int button, int action, int) {
    if (action != ACTION_PRESS && action != ACTION_RELEASE)
        return;
    // A click in the game menu is the menu's; a button let go there still lets go of what it held.
    if (hud_ingame_state.exit_prompt && action == ACTION_PRESS)
        return;
    const Situation s = situation_now();
    controller_button(button, action, now());
    for (const ButtonRow& row : BUTTON_ROWS)
        if (row.button == button && row.action == action && row.when(s))
            row.act();
}

// ---- mouse motion and wheel ----

bool aiming_down_sights(void) {
    const Player& p = local_player();
    return camera.mode == CAMERA_FIRST_PERSON && p.held_item == TOOL_GUN && (p.buttons & PLAYER_BUTTON_SECONDARY);
}

void ingame_mouselocation(double x, double y) {
    float dx = static_cast<float>(x - hud_ingame_state.cursor_x);
    float dy = static_cast<float>(y - hud_ingame_state.cursor_y);
    hud_ingame_set_cursor(x, y);
    if (hud_ingame_state.exit_prompt)
        return;
    const float f = aiming_down_sights() ? LOOK_AIMING : 1.0f;
    if (settings.inverty)
        dy = -dy;
    const float yaw = camera.yaw - f * dx * settings.mouse_sensitivity / LOOK_SENSITIVITY_UNIT * LOOK_RADIANS;
    const float polar = camera.polar + f * dy * settings.mouse_sensitivity / LOOK_SENSITIVITY_UNIT * LOOK_RADIANS;
    camera_set_angles(yaw, polar);
    camera_clamp_angles();
}

struct WheelRow {
    bool (*when)(const Situation&, double offset);
    void (*act)(double offset);
};

bool wheel_turned_in_first_person(const Situation& s, double offset) { return first_person(s) && offset != 0.0; }
// Wheel down steps forward through the tools, up back; the item rises even when the tool stays.
void cycle_tools(double offset) { tool_cycle(offset < 0.0 ? -1 : 1); }

const WheelRow WHEEL_ROWS[] = {
    {wheel_turned_in_first_person, cycle_tools},
};

void ingame_mousescroll(double offset) {
    const Situation s = situation_now();
    for (const WheelRow& row : WHEEL_ROWS)
        if (row.when(s, offset))
            row.act(offset);
}

// ---- entering the game ----

void ingame_init(Hud*) {
    chat_input_close();
    // Back from the settings or controls opened from the game menu, the menu shows again.
    set_prompt(hud_menu_from_game() ? 1 : 0);
    // Mouse look measures from here, not from where the cursor was last seen in an earlier game.
    double x = 0.0, y = 0.0;
    window_cursor_position(&x, &y);
    hud_ingame_set_cursor(x, y);
}

// The HUD, then the game menu over it while it is open: the kit draws its window after the pass,
// over everything, also over a hidden HUD; not while the map loads.
void ingame_render_2D(mu_Context* ctx, float scale_x, float scale_y) {
    hud_ingame_render_2D(ctx, scale_x, scale_y);
    if (!network_world_pending())
        hud_game_menu(ctx, float(window_time()));
}

// The local first-person model shows unless the selection menus' models take its place.
bool shows_local_player(void) {
    return local_player().team != TEAM_SPECTATOR &&
           (hud_selection == HUD_SELECTION_NONE || camera.mode != CAMERA_FIRST_PERSON);
}

} // namespace

void hud_ingame_set_clock(double (*clock)(void)) { hud_ingame_clock = clock; }

Hud hud_ingame = {ingame_init,       hud_ingame_render_3D, ingame_render_2D, ingame_keyboard, ingame_mouselocation,
                  ingame_mouseclick, ingame_mousescroll,   nullptr,          nullptr,         1,
                  shows_local_player, nullptr};
