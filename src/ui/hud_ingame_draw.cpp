#include "ui/hud_ingame_draw.h"

#include "ui/chat_input.h"
#include "ui/hud_draw.h"
#include "ui/hud_ingame_state.h"
#include "ui/minimap.h"

#include "audio/sound.h"
#include "base/config.h"
#include "base/version.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/demo_play.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/player_render.h"
#include "render/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The window of this frame: W x H pixels, s = H / 600 and sx = W / 800.
struct Frame {
    float W, H, s, sx;
    float now;
};

constexpr HudColor LOADING_GREY = {68, 68, 68};
constexpr HudColor LOADING_YELLOW = {255, 255, 50};
constexpr HudColor LOADING_TEXT = {69, 69, 69};
constexpr HudColor SCORE_DEAD = {153, 153, 153}; // grey 0.6
constexpr const char* CREDIT_TEXT =
    "Tarnwick " TARNWICK_VERSION " - drawn with OpenGL, heard through OpenAL Soft, spoken over ENet";

// ---- 1: network statistics ----

constexpr float STATS_LEFT = 8.0f, STATS_TOP = 380.0f, STATS_SIDE = 160.0f;
constexpr float STATS_BAR_WIDTH = 4.0f, STATS_BASE = 220.0f;
constexpr float STATS_PING_PER_UNIT = 25.0f;

// The frame around the graph: a square filling the depth buffer, then a larger one drawn only where
// the depth differs, which leaves the ring between them.
void draw_stats_frame(const Frame& f) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_ALWAYS);
    texture_draw_empty(STATS_LEFT * f.sx, STATS_TOP * f.s, STATS_SIDE * f.s, STATS_SIDE * f.s);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_NOTEQUAL);
    hud_color(network_map_transfer ? HUD_WHITE : HUD_BLACK);
    texture_draw_empty((STATS_LEFT - 1) * f.sx, (STATS_TOP + 1) * f.s, (STATS_SIDE + 2) * f.s, (STATS_SIDE + 2) * f.s);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
}

void draw_stats_bar(float x, float base, float width, float height) {
    if (height > 0)
        texture_draw_empty(x, base + height, width, height);
}

void draw_network_stats(const Frame& f) {
    if (!key_state[ACTION_NETWORK_STATS])
        return;
    draw_stats_frame(f);
    int largest = 0;
    for (const NetworkStat& st : network_stats)
        largest = std::max(largest, st.outgoing + st.ingoing);
    const float base = STATS_BASE * f.s, width = STATS_BAR_WIDTH * f.s;
    const NetworkStat& shown = network_stats[1]; // the newest complete second
    for (int j = 0; j < NETWORK_STATS_COUNT; j++) {
        const NetworkStat& st = network_stats[NETWORK_STATS_COUNT - 1 - j];
        const HudNetworkBar bar = hud_network_bar(st.outgoing, st.ingoing, st.avg_ping, largest);
        const float x = STATS_LEFT * f.sx + STATS_BAR_WIDTH * f.s * j;
        glDisable(GL_TEXTURE_2D);
        hud_color(HUD_BLUE);
        draw_stats_bar(x, base, width, bar.total * f.s);
        hud_color(HUD_GREEN);
        draw_stats_bar(x, base, width, bar.in * f.s);
        hud_color(HUD_RED);
        draw_stats_bar(x, base, width, bar.ping * f.s);
        if (j == 0) {
            const float size = HUD_SMALL * f.s;
            hud_color(HUD_BLUE);
            hud_textf(FONT_TERMINAL, STATS_LEFT * f.sx + 80 * f.s, 212 * f.s, size, HUD_ALIGN_LEFT, "out: %i b/s",
                      shown.outgoing);
            hud_color(HUD_GREEN);
            hud_textf(FONT_TERMINAL, STATS_LEFT * f.sx, 212 * f.s, size, HUD_ALIGN_LEFT, "in: %i b/s", shown.ingoing);
            hud_color(HUD_RED);
            hud_textf(FONT_TERMINAL, STATS_LEFT * f.sx, 202 * f.s, size, HUD_ALIGN_LEFT, "ping: %i", shown.avg_ping);
        }
    }
    hud_color(HUD_WHITE);
}

// ---- 2: the loading screen ----

constexpr float LOADING_BAR_WIDTH = 440.0f, LOADING_BAR_HEIGHT = 20.0f;
constexpr float SPLASH_SHARE = 0.7f; // of the window height

// A bar of the loading screen's size: the part from the left in one colour, the rest in another.
void draw_progress_bar(const Frame& f, float progress, HudColor done, HudColor rest) {
    const float w = LOADING_BAR_WIDTH * f.s, h = LOADING_BAR_HEIGHT * f.s;
    const float x = (f.W - w) / 2, y = f.H / 4;
    hud_color(rest);
    texture_draw(&texture_white, x + w * progress, y, w * (1 - progress), h);
    hud_color(done);
    texture_draw(&texture_white, x, y, w * progress, h);
}

void draw_loading(const Frame& f) {
    const float h = SPLASH_SHARE * f.H, w = h * 4 / 3;
    hud_color(HUD_WHITE);
    texture_draw(&texture_splash, (f.W - w) / 2, 560 * f.s, w, h);
    // Until the map start comes the server is still being asked; the bar stays grey meanwhile.
    const bool asking = !network_map_transfer;
    draw_progress_bar(f, asking ? 0.0f : network_map_progress(), LOADING_YELLOW, LOADING_GREY);
    hud_color(LOADING_TEXT);
    if (asking)
        hud_text(FONT_FIXEDSYS, f.W / 2, 130 * f.s, HUD_TITLE * f.s, HUD_ALIGN_CENTER, "Connecting...");
    else
        hud_textf(FONT_FIXEDSYS, f.W / 2, 130 * f.s, HUD_TITLE * f.s, HUD_ALIGN_CENTER, "Loading Map %iKB/%iKB",
                  network_map_received / 1024, int(network_map_total / 1024));
    const NetworkSession& session = network_session();
    hud_textf(FONT_FIXEDSYS, f.W / 2, 95 * f.s, HUD_MEDIUM * f.s, HUD_ALIGN_CENTER, "%s:%i", session.host,
              session.port);
    hud_color(HUD_YELLOW);
    hud_text(FONT_TERMINAL, 0, 8 * f.s, HUD_SMALL * f.s, HUD_ALIGN_LEFT, CREDIT_TEXT);
    hud_color(HUD_WHITE);
}

// ---- 4: selection prompts ----

constexpr float PROMPT_GAP = 8.0f; // between two neighbouring prompts, in units of s

void draw_selection_prompts(const Frame& f) {
    if (hud_selection == HUD_SELECTION_NONE)
        return;
    char prompts[3][48];
    if (hud_selection == HUD_SELECTION_TEAM) {
        snprintf(prompts[0], sizeof prompts[0], "Press 1 to join %s", gamestate.team_1.name);
        snprintf(prompts[1], sizeof prompts[1], "Press 3 to spectate");
        snprintf(prompts[2], sizeof prompts[2], "Press 2 to join %s", gamestate.team_2.name);
    } else {
        for (int i = 0; i < 3; i++)
            snprintf(prompts[i], sizeof prompts[i], "Press %i to select", i + 1);
    }
    // Centred a quarter of the window apart; a text too wide for that (long team names, a narrow
    // window) makes all three smaller rather than run into each other.
    float size = HUD_MEDIUM * f.s, widest = 0;
    for (const char* text : prompts)
        widest = std::max(widest, hud_text_width(FONT_FIXEDSYS, size, text));
    const float room = f.W / 4 - PROMPT_GAP * f.s;
    if (widest > room && room > 0)
        size *= room / widest;
    hud_color(HUD_RED);
    for (int i = 0; i < 3; i++)
        hud_text(FONT_FIXEDSYS, f.W * float(i + 1) / 4, 61 * f.s, size, HUD_ALIGN_CENTER, prompts[i]);
    hud_color(HUD_WHITE);
}

// ---- 5: scoreboard ----

constexpr float SCORE_TOP = 427.0f, SCORE_ROW = 18.0f;
constexpr float SCORE_ID_OFFSET = 8.82f, SCORE_POINTS_OFFSET = 44.1f;

int scoreboard_column(int team) { return team == 0 ? 1 : team == 1 ? 3 : 2; }

void draw_scoreboard(const Frame& f) {
    if (!key_state[ACTION_VIEW_SCORE] && camera.mode != CAMERA_OVERVIEW)
        return;
    if (network_connected && network_logged_in) {
        hud_color(HUD_RED);
        hud_textf(FONT_TERMINAL, f.W / 2, 0.92f * f.H, HUD_SMALL * f.s, HUD_ALIGN_CENTER, "PING: %ims", network_ping());
    }
    // Over a hundred short texts: drawn together.
    font_batch_begin();
    char score[32];
    for (int team = 0; team < 2; team++) {
        hud_team_score(team, score, sizeof score);
        hud_color(hud_team_color(team));
        hud_text(FONT_FIXEDSYS, f.W * (team == 0 ? 0.25f : 0.75f), 487 * f.s, HUD_LARGE * f.s, HUD_ALIGN_CENTER, score);
    }
    int ids[PLAYERS_MAX];
    const int count = hud_scoreboard_order(ids);
    int rows[4] = {};
    const float size = HUD_MEDIUM * f.s;
    const float space = hud_text_width(FONT_FIXEDSYS, size, " ");
    for (int i = 0; i < count; i++) {
        const Player& p = players[ids[i]];
        const int column = scoreboard_column(p.team);
        const float x = column * f.W / 4, y = (SCORE_TOP - SCORE_ROW * rows[column]++) * f.s;
        hud_color(ids[i] == local_player_id ? HUD_YELLOW : p.alive ? HUD_WHITE : SCORE_DEAD);
        hud_text(FONT_FIXEDSYS, x, y, size, HUD_ALIGN_RIGHT, p.name);
        char id[8];
        snprintf(id, sizeof id, "#%i", ids[i]);
        const float id_x = x + SCORE_ID_OFFSET * f.s;
        hud_text(FONT_FIXEDSYS, id_x, y, size, HUD_ALIGN_LEFT, id);
        // A long id pushes the score right rather than running into it.
        const float score_x = std::max(x + SCORE_POINTS_OFFSET * f.s, id_x + hud_text_width(FONT_FIXEDSYS, size, id) + space);
        if (p.team == 0 || p.team == 1)
            hud_textf(FONT_FIXEDSYS, score_x, y, size, HUD_ALIGN_LEFT, "%i", p.score);
    }
    font_batch_end();
}

// ---- 6: spectator prompts ----

bool following() {
    return camera.mode == CAMERA_BODY_VIEW || (camera.mode == CAMERA_SPECTATOR && camera.follow);
}

constexpr int COUNTDOWN_BEEPS_FROM = 3;

// The respawn countdown, in whatever view the dead player watches; each number from 3 down beeps
// once (beep1 for the 1).
void draw_countdown(const Frame& f) {
    const int n = hud_countdown_number(f.now, local_death_time, local_respawn_time);
    if (n < 0)
        return;
    if (n != local_inventory.countdown_announced) {
        inventory_countdown_announce(n);
        if (n <= COUNTDOWN_BEEPS_FROM)
            sound_create(nullptr, 1, n == 1 ? &sound_beep1 : &sound_beep2, 0.0f, 0.0f, 0.0f);
    }
    hud_color(HUD_RED);
    hud_textf(FONT_FIXEDSYS, f.W / 2, (camera.follow ? 106 : 53) * f.s, HUD_LARGE * f.s, HUD_ALIGN_CENTER,
              "INSERT COIN:%i", n);
    hud_color(HUD_WHITE);
}

void draw_spectator_prompts(const Frame& f) {
    if (following()) {
        const int id = camera.follow_id;
        if (id >= 0 && id < PLAYERS_MAX && id != local_player_id) {
            hud_color(hud_team_color(players[id].team));
            hud_text(FONT_TERMINAL, f.W / 2, f.H / 4, HUD_SMALL * f.s, HUD_ALIGN_CENTER, players[id].name);
        }
        hud_color(HUD_YELLOW);
        hud_text(FONT_FIXEDSYS, f.W / 2, f.H, HUD_MEDIUM * f.s, HUD_ALIGN_CENTER, "Click to switch players");
        hud_color(HUD_WHITE);
    }
    draw_countdown(f);
}

// ---- 7: the player whose view is shown ----

const Player* viewed_player() {
    if (camera.mode == CAMERA_FIRST_PERSON)
        return &players[local_player_id];
    if (following() && camera.follow_id >= 0 && camera.follow_id < PLAYERS_MAX)
        return &players[camera.follow_id];
    return nullptr;
}

bool is_local(const Player* p) { return p == &players[local_player_id]; }

// ---- 8: sight ----

constexpr float CROSSHAIR_SIDE = 16.0f; // pixels, whatever the window size

void draw_crosshair(const Frame& f) {
    hud_color(HUD_WHITE);
    texture_draw(&texture_target, (f.W - CROSSHAIR_SIDE) / 2, (f.H + CROSSHAIR_SIDE) / 2, CROSSHAIR_SIDE,
                 CROSSHAIR_SIDE);
}

// The scope picture with its first and last columns stretched over the window's sides.
void draw_scope(const Frame& f, const Texture* t, const HudScope& scope) {
    const float side = (f.W - scope.w) / 2, column = 1.0f / float(t->width);
    hud_color(HUD_WHITE);
    texture_draw(t, scope.x, scope.y, scope.w, scope.h);
    texture_draw_sector(t, 0, scope.y, side, scope.h, 0, 0, column, 1);
    texture_draw_sector(t, (f.W + scope.w) / 2, scope.y, side, scope.h, float(t->width - 1) * column, 0, column, 1);
}

void draw_sight(const Frame& f, const Player* viewed) {
    const bool aiming = viewed->held_item == TOOL_GUN && (viewed->buttons & PLAYER_BUTTON_SECONDARY) && viewed->alive;
    if (aiming && viewed->weapon < WEAPON_COUNT) {
        const Texture* t = texture_scopes[viewed->weapon];
        HudScope scope;
        // The record's last shot: the local weapon logic stamps it for the local player too.
        if (hud_scope(f.now - viewed->last_shot_time, weapon_info(viewed->weapon)->fire_delay, t->width, t->height,
                      f.W, f.H, &scope)) {
            draw_scope(f, t, scope);
            return;
        }
    }
    draw_crosshair(f);
}

// ---- 9: hit direction ----

constexpr float HIT_SHOWN_SECONDS = 0.5f;
constexpr float INDICATOR_SIDE = 200.0f; // pixels, whatever the window size

void draw_hit_direction(const Frame& f, const Player* viewed) {
    if (!is_local(viewed) || !(f.now - local_hit_time <= HIT_SHOWN_SECONDS))
        return;
    const float angle = std::atan2(viewed->orientation.z, viewed->orientation.x) -
                        std::atan2(camera.z - local_hit_source.z, camera.x - local_hit_source.x) + 3.1415f;
    hud_color(HUD_WHITE);
    texture_draw_rotated(&texture_indicator, f.W / 2, f.H / 2, INDICATOR_SIDE, INDICATOR_SIDE, angle);
}

// ---- 10: health ----

constexpr int HEALTH_LOW = 30;
constexpr float ICON = 32.0f;
constexpr float COUNTER_TOP = 53.0f, ICON_TOP = 44.0f;

void draw_health(const Frame& f, const Player* viewed) {
    const int health = !viewed->alive ? 0 : is_local(viewed) ? local_health : INVENTORY_HEALTH;
    hud_color(viewed->alive && health > HEALTH_LOW ? HUD_WHITE : HUD_RED);
    hud_textf(FONT_FIXEDSYS, f.W / 2, COUNTER_TOP * f.s, HUD_LARGE * f.s, HUD_ALIGN_RIGHT, "%i", health);
    texture_draw(&texture_health, f.W / 2, ICON_TOP * f.s, ICON * f.s, ICON * f.s);
    hud_color(HUD_WHITE);
}

// ---- 11: tool counter and palette ----

constexpr float BLOCK_TOOL_SHIFT = 64.0f;
constexpr int PALETTE_CELLS = 8;
constexpr float PALETTE_SIDE = 64.0f;

uint32_t game_color(const uint8_t rgb[3]) { return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16; }

void draw_palette(const Frame& f, const Player* viewed) {
    const uint32_t colour = game_color(viewed->block_color);
    for (int l = 0; l < PALETTE_CELLS; l++)
        for (int k = 0; k < PALETTE_CELLS; k++) {
            if (texture_block_color(l, k) != colour)
                continue;
            // The selected cell blinks: white when trunc(now * 4) is odd.
            hud_color(int(std::trunc(f.now * 4)) % 2 ? HUD_WHITE : HUD_BLACK);
            glDisable(GL_TEXTURE_2D);
            texture_draw_empty(f.W + (8.0f * l - 65) * f.s, (65 - 8.0f * k) * f.s, 8 * f.s, 8 * f.s);
            l = k = PALETTE_CELLS; // the first match only
        }
    hud_color(HUD_WHITE);
    texture_draw(&texture_color_selection, f.W - PALETTE_SIDE * f.s, PALETTE_SIDE * f.s, PALETTE_SIDE * f.s,
                 PALETTE_SIDE * f.s);
}

void draw_tool_counter(const Frame& f, const Player* viewed) {
    const bool local = is_local(viewed);
    const float o = viewed->held_item == TOOL_BLOCK ? BLOCK_TOOL_SHIFT * f.s : 0;
    const float x = f.W - 44 * f.s - o;
    char text[32];
    const Texture* icon = &texture_block;
    HudColor colour = HUD_YELLOW;
    if (viewed->held_item == TOOL_GUN) {
        const int clip = local ? local_ammo : viewed->ammo, reserve = local ? local_ammo_reserved : viewed->ammo_reserve;
        snprintf(text, sizeof text, "%i-%i", clip, reserve);
        icon = viewed->weapon < WEAPON_COUNT ? texture_ammo_icons[viewed->weapon] : &texture_ammo_semi;
        if (clip == 0)
            colour = HUD_RED;
    } else if (viewed->held_item == TOOL_GRENADE) {
        snprintf(text, sizeof text, "%i", local ? local_grenades : INVENTORY_GRENADES);
        icon = &texture_grenade;
    } else {
        snprintf(text, sizeof text, "%i", local ? local_blocks : INVENTORY_BLOCKS);
    }
    hud_color(colour);
    texture_draw(icon, x, ICON_TOP * f.s, ICON * f.s, ICON * f.s);
    hud_text(FONT_FIXEDSYS, x, COUNTER_TOP * f.s, HUD_LARGE * f.s, HUD_ALIGN_RIGHT, text);
    hud_color(HUD_WHITE);
    if (viewed->held_item == TOOL_BLOCK)
        draw_palette(f, viewed);
}

// ---- 12: chat ----

constexpr float CHAT_LEFT = 11.0f;
constexpr float CHAT_LINE = 10.0f;
constexpr float CHAT_BOTTOM_SHARE = 0.15f; // of the window height

void draw_chat_input(const Frame& f) {
    if (!chat_input_is_open())
        return;
    const float size = HUD_SMALL * f.s, x = CHAT_LEFT * f.s, base = CHAT_BOTTOM_SHARE * f.H;
    hud_color(HUD_WHITE);
    hud_text(FONT_TERMINAL, x, base + 20 * f.s, size, HUD_ALIGN_LEFT,
             chat_input.mode == CHAT_INPUT_TEAM ? "Team:" : "Global:");
    hud_textf(FONT_TERMINAL, x, base + CHAT_LINE * f.s, size, HUD_ALIGN_LEFT, "%s_", chat_input.line);
}

constexpr float CHAT_SHOWN_SECONDS = 10.0f;
constexpr int CHAT_LINES_SHOWN = 6;
constexpr float KILLS_TOP = 22.0f; // below the window's top edge

void draw_chat_list(const Frame& f, int list, float top, bool always) {
    const float size = HUD_SMALL * f.s, x = CHAT_LEFT * f.s;
    for (int i = 0; i < CHAT_LINES_SHOWN; i++) {
        const ChatLine& line = chat_store.lines[list][i];
        if (!line.text[0] || !(always || f.now - line.time < CHAT_SHOWN_SECONDS))
            continue;
        hud_color(hud_color_from_game(line.color));
        hud_text(FONT_TERMINAL, x, top - CHAT_LINE * f.s * i, size, HUD_ALIGN_LEFT, line.text);
    }
    hud_color(HUD_WHITE);
}

void draw_chat(const Frame& f) {
    font_batch_begin();
    draw_chat_input(f);
    draw_chat_list(f, CHAT_LIST_CHAT, CHAT_BOTTOM_SHARE * f.H, chat_input_is_open());
    draw_chat_list(f, CHAT_LIST_KILLS, f.H - KILLS_TOP * f.s, false);
    font_batch_end();
}

// ---- 12: controls help before joining ----

struct HelpRow {
    const char* label;
    const char* keys;
};

// Fixed text: it does not follow changed key bindings.
constexpr HelpRow HELP_ROWS[] = {
    {"Movement", "W S A D"},       {"Fire", "L. Mouse"},        {"Gunsight", "R. Mouse"},
    {"Weapons", "1-4/Wheel"},      {"Reload", "R"},             {"Jump", "Space"},
    {"Crouch", "CTRL"},            {"Sneak", "V"},              {"Sprint", "SHIFT"},
    {"View Score", "TAB"},         {"Map", "M"},                {"Change Team", ","},
    {"Change Weapon", "."},        {"Global Chat", "T"},        {"Team Chat", "Y"},
    {"Color Select", "Arrow Keys"}, {"Grab Color", "E"},        {"Quit", "ESC"},
};

void draw_controls_help(const Frame& f) {
    hud_color(HUD_WHITE);
    texture_draw(&texture_splash, (f.W - 240 * f.s) / 2, 599 * f.s, 240 * f.s, 180 * f.s);
    font_batch_begin();
    hud_color(HUD_YELLOW);
    hud_text(FONT_FIXEDSYS, f.W / 2, 420 * f.s, HUD_TITLE * f.s, HUD_ALIGN_CENTER, "CONTROLS");
    const float size = HUD_MEDIUM * f.s;
    const float space = hud_text_width(FONT_FIXEDSYS, size, " ");
    hud_color(HUD_WHITE);
    int r = 0;
    for (const HelpRow& row : HELP_ROWS) {
        const float y = (393.0f - 18.0f * r++) * f.s;
        hud_text(FONT_FIXEDSYS, f.W / 2, y, size, HUD_ALIGN_RIGHT, row.label);
        hud_text(FONT_FIXEDSYS, f.W / 2 + space, y, size, HUD_ALIGN_LEFT, row.keys);
    }
    font_batch_end();
}

// ---- 13: territory capture bar ----

constexpr float CAPTURE_RATE_UNIT = 0.05f;
constexpr float NEAR_TERRITORY2 = 400.0f; // 20 blocks

// The local player's squared distance to a territory (kept in wire orientation, z down from 63).
float territory_distance2(const PacketTerritory& t) {
    const Player& me = players[local_player_id];
    const float dx = me.position.x - t.x, dz = me.position.z - t.y, dy = me.position.y - (63.0f - t.z);
    return dx * dx + dy * dy + dz * dz;
}

HudColor owner_color(int team) { return team == 0 || team == 1 ? hud_team_color(team) : HUD_BLACK; }

void draw_capture_bar(const Frame& f) {
    const float q = hud_capture_progress(f.now);
    if (q < 0)
        return;
    const GameStateTCProgress& progress = gamestate.tc.progress;
    const PacketTerritory& t = gamestate.tc.territory[progress.territory];
    draw_progress_bar(f, q, owner_color(progress.team), owner_color(t.team));
    hud_color(HUD_WHITE);
}

// ---- 15: the name of the player under the cross-hair ----

const char* part_name(int part) {
    switch (part) {
    case PLAYER_PART_TORSO: return "torso";
    case PLAYER_PART_HEAD: return "head";
    case PLAYER_PART_ARMS: return "arms";
    case PLAYER_PART_LEGS: return "legs";
    default: return nullptr;
    }
}

void draw_target_name(const Frame& f) {
    const PlayerTarget& t = player_target;
    const char* part = part_name(t.part);
    if (!part || t.player < 0 || t.player >= PLAYERS_MAX)
        return;
    const Player& target = players[t.player];
    const int local_team = players[local_player_id].team;
    if (local_team != TEAM_SPECTATOR && local_team != target.team)
        return;
    hud_color(hud_team_color(target.team));
    hud_textf(FONT_TERMINAL, f.W / 2, 0.2f * f.H, HUD_SMALL * f.s, HUD_ALIGN_CENTER, "%s's %s", target.name, part);
    hud_color(HUD_WHITE);
}

// ---- 16: exit prompt ----

void draw_exit_prompt(const Frame& f) {
    if (!hud_ingame_state.exit_prompt)
        return;
    hud_color(HUD_RED);
    hud_text(FONT_FIXEDSYS, f.W / 2, 53 * f.s + f.H / 2, HUD_LARGE * f.s, HUD_ALIGN_CENTER, "EXIT GAME? Y/N");
    const int played = f.now > 0 ? int(f.now) : 0;
    hud_textf(FONT_FIXEDSYS, f.W, f.H, HUD_TITLE * f.s, HUD_ALIGN_RIGHT, "Playing for %im%is", played / 60,
              played % 60);
    hud_color(HUD_WHITE);
}

// ---- 17: centre message ----

void draw_centre_message(const Frame& f) {
    if (!chat_popup_active(f.now))
        return;
    hud_color(hud_color_from_game(chat_store.popup.color));
    hud_text(FONT_FIXEDSYS, f.W / 2, f.H / 2, HUD_LARGE * f.s, HUD_ALIGN_CENTER, chat_store.popup.text);
    hud_color(HUD_WHITE);
}

// ---- 18: frame counter ----

void draw_frame_counter(const Frame& f) {
    if (!settings.show_fps)
        return;
    hud_color(HUD_WHITE);
    hud_textf(FONT_FIXEDSYS, 11 * f.s, 0.33f * f.H, 20 * f.s, HUD_ALIGN_LEFT, "PING: %ims", network_ping());
    hud_textf(FONT_FIXEDSYS, 11 * f.s, 0.33f * f.H - 20 * f.s, 20 * f.s, HUD_ALIGN_LEFT, "FPS: %i", frames_per_second);
}

// ---- 19: the demo's time and speed ----

void draw_demo_line(const Frame& f) {
    const DemoPlayback& demo = demo_playback();
    if (!demo.active)
        return;
    char line[64];
    hud_demo_line(demo_play_seconds(), demo.length_ms / 1000.0, DEMO_SPEEDS[demo.speed], demo.paused, demo.ended,
                  line, int(sizeof line));
    hud_color(HUD_WHITE);
    hud_text(FONT_FIXEDSYS, f.W / 2, f.H - 4 * f.s, HUD_MEDIUM * f.s, HUD_ALIGN_CENTER, line);
}

} // namespace

void hud_demo_line(double played, double length, float speed, int paused, int ended, char* out, int size) {
    if (size <= 0)
        return;
    // Whole seconds, as a clock shows them: a second is shown once it has passed.
    const auto whole = [](double seconds) { return seconds > 0 ? long(seconds) : 0L; };
    const long at = whole(played), total = whole(length);
    char state[16];
    if (ended)
        snprintf(state, sizeof state, "END");
    else if (paused)
        snprintf(state, sizeof state, "PAUSED");
    else
        snprintf(state, sizeof state, "x%g", double(speed));
    snprintf(out, size_t(size), "DEMO %ld:%02ld / %ld:%02ld  %s", at / 60, at % 60, total / 60, total % 60, state);
}

HudNetworkBar hud_network_bar(int outgoing, int ingoing, int avg_ping, int largest_total) {
    HudNetworkBar bar{};
    // Every sample empty: there is nothing to scale the bytes against.
    if (largest_total > 0) {
        bar.total = STATS_SIDE * float(outgoing + ingoing) / float(largest_total);
        bar.in = STATS_SIDE * float(ingoing) / float(largest_total);
    }
    bar.ping = std::clamp(float(avg_ping) / STATS_PING_PER_UNIT, 0.0f, STATS_SIDE);
    return bar;
}

bool hud_scope(float since_shot, float fire_delay, int image_width, int image_height, float width, float height,
               HudScope* out) {
    if (image_width <= 0 || image_height <= 0)
        return false;
    float zoom = 1.0f;
    if (fire_delay > 0)
        zoom = std::max(1.0f, 1.0f + 0.25f * (1.0f - since_shot / fire_delay));
    out->zoom = zoom;
    out->h = height * zoom;
    out->w = out->h * float(image_width) / float(image_height);
    out->x = (width - out->w) / 2;
    out->y = height * (zoom / 2 + 0.5f);
    return true;
}

int hud_scoreboard_order(int ids[256]) {
    int n = 0;
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (players[id].connected)
            ids[n++] = id;
    std::stable_sort(ids, ids + n, [](int a, int b) { return players[a].score > players[b].score; });
    return n;
}

void hud_team_score(int team, char* out, int size) {
    if (gamestate.gamemode == GAMEMODE_CTF) {
        const int score = team == 0 ? gamestate.ctf.team_1_score : gamestate.ctf.team_2_score;
        snprintf(out, size_t(size), "%i-%i", score, gamestate.ctf.capture_limit);
    } else if (gamestate.gamemode == GAMEMODE_TC) {
        int owned = 0;
        for (int i = 0; i < gamestate.tc.territory_count; i++)
            owned += gamestate.tc.territory[i].team == team;
        snprintf(out, size_t(size), "%i-%i", owned, gamestate.tc.territory_count);
    } else if (size > 0) {
        out[0] = 0;
    }
}

float hud_capture_progress(float now) {
    if (gamestate.gamemode != GAMEMODE_TC)
        return -1;
    const GameStateTCProgress& progress = gamestate.tc.progress;
    if (progress.territory >= gamestate.tc.territory_count)
        return -1;
    const PacketTerritory& t = gamestate.tc.territory[progress.territory];
    if (t.team == progress.team || territory_distance2(t) >= NEAR_TERRITORY2)
        return -1;
    float q = progress.progress + (now - progress.update_time) * progress.rate * CAPTURE_RATE_UNIT;
    if (!(q >= 0)) // below 0, or no number at all
        q = 0;
    return q >= 1 ? -1 : q;
}

int hud_countdown_number(float now, float death_time, int respawn_time) {
    const float since = now - death_time;
    if (!(since <= float(respawn_time)) || since < 0)
        return -1;
    return respawn_time - int(std::trunc(since));
}

void hud_ingame_render_2D(mu_Context*, float scale_x, float scale_y) {
    const Frame f{800 * scale_x, 600 * scale_y, scale_y, scale_x, float(window_time())};
    draw_network_stats(f);
    if (network_world_pending()) {
        draw_loading(f);
        draw_frame_counter(f);
        return;
    }
    if (key_state[ACTION_HIDE_HUD])
        return;
    draw_selection_prompts(f);
    draw_scoreboard(f);
    draw_spectator_prompts(f);
    if (const Player* viewed = viewed_player()) {
        draw_sight(f, viewed);
        draw_hit_direction(f, viewed);
        draw_health(f, viewed);
        draw_tool_counter(f, viewed);
    }
    if (camera.mode == CAMERA_OVERVIEW)
        draw_controls_help(f);
    else
        draw_chat(f);
    draw_capture_bar(f);
    if (camera.mode != CAMERA_OVERVIEW)
        minimap_render(f.W, f.H);
    draw_target_name(f);
    draw_exit_prompt(f);
    draw_centre_message(f);
    draw_frame_counter(f);
    draw_demo_line(f);
}

