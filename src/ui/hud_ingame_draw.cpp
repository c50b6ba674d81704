// The in-game screen's 2-D pass. Every text has its outline and a size that follows the window's
// height and the hud_scale setting; the places come from hud_layout.h, so that nothing covers
// anything else. The order is that of the layers, from the lowest: the sight (scope or crosshair)
// and the hit direction, the counters, the maps, the prompts, the chat, the scoreboard, the frame
// counter and the demo's time, the centre message; the game menu over all of them.
#include "ui/hud_ingame_draw.h"

#include "ui/chat_input.h"
#include "ui/crosshair.h"
#include "ui/hud_draw.h"
#include "ui/hud_ingame_parts.h"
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

using Frame = HudFrame;

constexpr HudColor LOADING_GREY = {68, 68, 68};
constexpr HudColor LOADING_YELLOW = {255, 255, 50};
constexpr HudColor LOADING_TEXT = {69, 69, 69};
constexpr HudColor SCORE_DEAD = {153, 153, 153}; // grey 0.6
constexpr const char* CREDIT_TEXT =
    "Tarnwick " TARNWICK_VERSION " - drawn with OpenGL, heard through OpenAL Soft, spoken over ENet";
constexpr float GAP = 6.0f;  // between neighbouring things, units of s
constexpr float EDGE = 8.0f; // kept off the window's edges, units of s

// ---- network statistics ----

// At the right, below the minimap and its column of texts.
constexpr float STATS_RIGHT = 8.0f, STATS_TOP = 360.0f, STATS_SIDE = 160.0f;
constexpr float STATS_BAR_WIDTH = 4.0f;
// An average ping of 500 gives a bar of 20 units; from 4000 on, it fills the whole height of 160.
constexpr float STATS_PING_PER_UNIT = 25.0f;

float stats_left(const Frame& f) { return f.W - (STATS_RIGHT + STATS_SIDE) * f.s; }

// The frame around the graph: a square filling the depth buffer, then a larger one drawn only where
// the depth differs, which leaves the ring between them.
void draw_stats_frame(const Frame& f) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_ALWAYS);
    texture_draw_empty(stats_left(f), STATS_TOP * f.s, STATS_SIDE * f.s, STATS_SIDE * f.s);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_NOTEQUAL);
    hud_color(network_map_transfer ? HUD_WHITE : HUD_BLACK);
    texture_draw_empty(stats_left(f) - f.s, (STATS_TOP + 1) * f.s, (STATS_SIDE + 2) * f.s, (STATS_SIDE + 2) * f.s);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
}

// Takes the bottom edge, while the drawing call wants the top one, hence base + height. Bars grow
// upward and an empty one is skipped.
void draw_stats_bar(float x, float base, float width, float height) {
    if (height > 0)
        texture_draw_empty(x, base + height, width, height);
}

// The newest complete second under the graph, a line each.
void draw_stats_texts(const Frame& f, const NetworkStat& shown) {
    const float size = HUD_SMALL * f.t, line = hud_line_height(FONT_TERMINAL, size);
    const float x = stats_left(f), top = (STATS_TOP - STATS_SIDE - GAP) * f.s;
    font_batch_begin();
    hud_color(HUD_GREEN);
    hud_textf(FONT_TERMINAL, x, top, size, HUD_ALIGN_LEFT, "in: %i b/s", shown.ingoing);
    hud_color(HUD_BLUE);
    hud_textf(FONT_TERMINAL, x, top - line, size, HUD_ALIGN_LEFT, "out: %i b/s", shown.outgoing);
    hud_color(HUD_RED);
    hud_textf(FONT_TERMINAL, x, top - 2 * line, size, HUD_ALIGN_LEFT, "ping: %i", shown.avg_ping);
    font_batch_end();
}

void draw_network_stats(const Frame& f) {
    if (!key_state[ACTION_NETWORK_STATS])
        return;
    draw_stats_frame(f);
    int largest = 0;
    for (const NetworkStat& st : network_stats)
        largest = std::max(largest, st.outgoing + st.ingoing);
    const float base = (STATS_TOP - STATS_SIDE) * f.s, width = STATS_BAR_WIDTH * f.s;
    for (int j = 0; j < NETWORK_STATS_COUNT; j++) {
        const NetworkStat& st = network_stats[NETWORK_STATS_COUNT - 1 - j];
        const HudNetworkBar bar = hud_network_bar(st.outgoing, st.ingoing, st.avg_ping, largest);
        const float x = stats_left(f) + STATS_BAR_WIDTH * f.s * j;
        glDisable(GL_TEXTURE_2D);
        hud_color(HUD_BLUE);
        draw_stats_bar(x, base, width, bar.total * f.s);
        hud_color(HUD_GREEN);
        draw_stats_bar(x, base, width, bar.in * f.s);
        hud_color(HUD_RED);
        draw_stats_bar(x, base, width, bar.ping * f.s);
    }
    draw_stats_texts(f, network_stats[1]);
    hud_color(HUD_WHITE);
}

// ---- the loading screen ----

constexpr float LOADING_BAR_WIDTH = 440.0f, LOADING_BAR_HEIGHT = 20.0f;
constexpr float SPLASH_SHARE = 0.6f, SPLASH_TOP = 590.0f; // of the window height; units of s

// A bar of the loading screen's size with its top at y: the part from the left in one colour, the
// rest in another.
void draw_progress_bar(const Frame& f, float y, float progress, HudColor done, HudColor rest) {
    const float w = LOADING_BAR_WIDTH * f.s, h = LOADING_BAR_HEIGHT * f.s;
    const float x = (f.W - w) / 2;
    hud_color(rest);
    texture_draw(&texture_white, x + w * progress, y, w * (1 - progress), h);
    hud_color(done);
    texture_draw(&texture_white, x, y, w * progress, h);
}

void draw_loading(const Frame& f) {
    const float h = SPLASH_SHARE * f.H, w = h * 4 / 3;
    hud_color(HUD_WHITE);
    texture_draw(&texture_splash, (f.W - w) / 2, SPLASH_TOP * f.s, w, h);
    // Until the map start comes the server is still being asked; the bar stays grey meanwhile.
    const bool asking = !network_map_transfer;
    const float bar_top = f.H / 4;
    draw_progress_bar(f, bar_top, asking ? 0.0f : network_map_progress(), LOADING_YELLOW, LOADING_GREY);
    const float title_top = bar_top - (LOADING_BAR_HEIGHT + GAP) * f.s, title = HUD_TITLE * f.t;
    hud_color(LOADING_TEXT);
    if (asking)
        hud_text(FONT_FIXEDSYS, f.W / 2, title_top, title, HUD_ALIGN_CENTER, "Connecting...");
    else
        hud_textf(FONT_FIXEDSYS, f.W / 2, title_top, title, HUD_ALIGN_CENTER, "Loading Map %iKB/%iKB",
                  network_map_received / 1024, int(network_map_total / 1024));
    const NetworkSession& session = network_session();
    hud_textf(FONT_FIXEDSYS, f.W / 2, title_top - title - GAP * f.s, HUD_MEDIUM * f.t, HUD_ALIGN_CENTER, "%s:%i",
              session.host, session.port);
    hud_color(HUD_YELLOW);
    const float credit = HUD_SMALL * f.t;
    hud_text(FONT_TERMINAL, EDGE * f.s, EDGE * f.s + hud_line_height(FONT_TERMINAL, credit), credit, HUD_ALIGN_LEFT,
             CREDIT_TEXT);
    hud_color(HUD_WHITE);
}

// ---- the player whose view is shown ----

bool following() {
    // The body view always counts as following, the spectator camera only while its follow flag is
    // set. Neither says that follow_id is a valid index, so callers check its range before using
    // it.
    return camera.mode == CAMERA_BODY_VIEW || (camera.mode == CAMERA_SPECTATOR && camera.follow);
}

const Player* viewed_player() {
    // The result decides whose sight, health and tool counter appear. In first person it is the
    // local player, otherwise the followed one.
    if (camera.mode == CAMERA_FIRST_PERSON)
        return &players[local_player_id];
    if (following() && camera.follow_id >= 0 && camera.follow_id < PLAYERS_MAX)
        return &players[camera.follow_id];
    // Nobody's view is shown, for instance with a free spectator camera; the caller then skips the
    // sight, hit direction, health and tool counter.
    return nullptr;
}

// Compares addresses, so it holds only for pointers into the players array; a copy of the local
// player would count as somebody else.
bool is_local(const Player* p) { return p == &players[local_player_id]; }

// ---- sight ----

// The scope picture with its first and last columns stretched over the window's sides.
void draw_scope(const Frame& f, const Texture* t, const HudScope& scope) {
    // The side is the strip left free on each side of the picture: 100 for a picture 600 wide in a
    // window of 800. The column is the width of one pixel column in texture coordinates, which run
    // from 0 to 1.
    const float side = (f.W - scope.w) / 2, column = 1.0f / float(t->width);
    hud_color(HUD_WHITE);
    texture_draw(t, scope.x, scope.y, scope.w, scope.h);
    texture_draw_sector(t, 0, scope.y, side, scope.h, 0, 0, column, 1);
    // The last column starts at (width - 1) / width, so only that one column is spread over the
    // right strip.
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
    crosshair_draw(f.W, f.H);
}

// ---- hit direction ----

constexpr float HIT_SHOWN_SECONDS = 0.5f;
constexpr float INDICATOR_SIDE = 200.0f; // pixels, whatever the window size

void draw_hit_direction(const Frame& f, const Player* viewed) {
    // The negated comparison also hides the mark when the difference is not a number.
    if (!is_local(viewed) || !(f.now - local_hit_time <= HIT_SHOWN_SECONDS))
        return;
    // The direction the player faces, minus the direction from the source to the camera, plus half
    // a turn because the mark has to point towards the source. Facing along x with the source
    // straight ahead, this is 0 - 3.14 + 3.14, so the picture is not turned.
    const float angle = std::atan2(viewed->orientation.z, viewed->orientation.x) -
                        std::atan2(camera.z - local_hit_source.z, camera.x - local_hit_source.x) + 3.1415f;
    hud_color(HUD_WHITE);
    texture_draw_rotated(&texture_indicator, f.W / 2, f.H / 2, INDICATOR_SIDE, INDICATOR_SIDE, angle);
}

// ---- health ----

constexpr int HEALTH_LOW = 30;

void draw_health(const Frame& f, const Player* viewed) {
    const int health = !viewed->alive ? 0 : is_local(viewed) ? local_health : INVENTORY_HEALTH;
    hud_color(viewed->alive && health > HEALTH_LOW ? HUD_WHITE : HUD_RED);
    const float u = hud_counters_unit(f);
    hud_textf(FONT_FIXEDSYS, f.W / 2, HUD_COUNTER_TOP * u, HUD_LARGE * u, HUD_ALIGN_RIGHT, "%i", health);
    texture_draw(&texture_health, f.W / 2, HUD_ICON_TOP * u, HUD_ICON * u, HUD_ICON * u);
    hud_color(HUD_WHITE);
}

// ---- tool counter and palette ----

constexpr int PALETTE_CELLS = 8;
constexpr float PALETTE_SIDE = 64.0f;

// Packs red into the lowest byte: {255, 128, 0} becomes 0x0080FF. The palette search compares
// whole values, so the cells' colours must use the same byte order.
uint32_t game_color(const uint8_t rgb[3]) { return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16; }

void draw_palette(const Frame& f, const Player* viewed) {
    const uint32_t colour = game_color(viewed->block_color);
    for (int l = 0; l < PALETTE_CELLS; l++)
        for (int k = 0; k < PALETTE_CELLS; k++) {
            // A block colour that is not in the palette matches no cell, and then nothing is
            // marked.
            if (texture_block_color(l, k) != colour)
                continue;
            // The selected cell blinks: white when trunc(now * 4) is odd.
            hud_color(int(std::trunc(f.now * 4)) % 2 ? HUD_WHITE : HUD_BLACK);
            glDisable(GL_TEXTURE_2D);
            // The square lies one unit left of and above its cell: cell (0, 0) starts 64 units
            // from the right edge with its top at 64, the square at 65 and 65. The palette picture
            // is drawn afterwards, over it.
            texture_draw_empty(f.W + (8.0f * l - 65) * f.s, (65 - 8.0f * k) * f.s, 8 * f.s, 8 * f.s);
            l = k = PALETTE_CELLS; // the first match only
        }
    hud_color(HUD_WHITE);
    texture_draw(&texture_color_selection, f.W - PALETTE_SIDE * f.s, PALETTE_SIDE * f.s, PALETTE_SIDE * f.s,
                 PALETTE_SIDE * f.s);
}

void draw_tool_counter(const Frame& f, const Player* viewed) {
    const bool local = is_local(viewed);
    const float o = viewed->held_item == TOOL_BLOCK ? HUD_BLOCK_TOOL_SHIFT * f.s : 0;
    const float x = f.W - HUD_TOOL_COUNTER_RIGHT * f.s - o;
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
    const float u = hud_counters_unit(f);
    texture_draw(icon, x, HUD_ICON_TOP * u, HUD_ICON * u, HUD_ICON * u);
    hud_text(FONT_FIXEDSYS, x, HUD_COUNTER_TOP * u, HUD_LARGE * u, HUD_ALIGN_RIGHT, text);
    hud_color(HUD_WHITE);
    if (viewed->held_item == TOOL_BLOCK)
        draw_palette(f, viewed);
}

// ---- the column above the counters ----

// What goes above the counters, in the middle, one above the other from the bottom up: each item
// takes its height from the top of the one before.
struct Stack {
    const Frame& f;
    float floor; // the lowest an item may reach

    // The top of a text of this font and size laid on the stack, and the stack raised over it.
    float place(int font, float size) {
        const float top = floor + hud_line_height(font, size);
        floor = top + GAP * f.s;
        return top;
    }
};

// ---- territory capture bar ----

constexpr float CAPTURE_RATE_UNIT = 0.05f;
constexpr float NEAR_TERRITORY2 = 400.0f; // 20 blocks

// The local player's squared distance to a territory (kept in wire orientation, z down from 63).
float territory_distance2(const PacketTerritory& t) {
    const Player& me = players[local_player_id];
    // The axes differ: the territory's y is compared with the player's z, and its z counts
    // downward, so a z of 20 lies at height 43.
    const float dx = me.position.x - t.x, dz = me.position.z - t.y, dy = me.position.y - (63.0f - t.z);
    return dx * dx + dy * dy + dz * dz;
}

// Anything but team 0 or 1 counts as no owner and is black.
HudColor owner_color(int team) { return team == 0 || team == 1 ? hud_team_color(team) : HUD_BLACK; }

void draw_capture_bar(Stack& stack) {
    const float q = hud_capture_progress(stack.f.now);
    if (q < 0)
        return;
    const GameStateTCProgress& progress = gamestate.tc.progress;
    const PacketTerritory& t = gamestate.tc.territory[progress.territory];
    const float top = stack.floor + LOADING_BAR_HEIGHT * stack.f.s;
    stack.floor = top + GAP * stack.f.s;
    draw_progress_bar(stack.f, top, q, owner_color(progress.team), owner_color(t.team));
    hud_color(HUD_WHITE);
}

// ---- the name of the player under the cross-hair ----

const char* part_name(int part) {
    switch (part) {
    case PLAYER_PART_TORSO: return "torso";
    case PLAYER_PART_HEAD: return "head";
    case PLAYER_PART_ARMS: return "arms";
    case PLAYER_PART_LEGS: return "legs";
    // Null stands for no body part under the cross-hair, and the caller then draws no name.
    default: return nullptr;
    }
}

void draw_target_name(Stack& stack) {
    const PlayerTarget& t = player_target;
    const char* part = part_name(t.part);
    if (!part || t.player < 0 || t.player >= PLAYERS_MAX)
        return;
    const Player& target = players[t.player];
    const int local_team = players[local_player_id].team;
    if (local_team != TEAM_SPECTATOR && local_team != target.team)
        return;
    const float size = HUD_SMALL * stack.f.t;
    hud_color(hud_team_color(target.team));
    hud_textf(FONT_TERMINAL, stack.f.W / 2, stack.place(FONT_TERMINAL, size), size, HUD_ALIGN_CENTER, "%s's %s",
              target.name, part);
    hud_color(HUD_WHITE);
}

// ---- respawn countdown and the followed player ----

constexpr int COUNTDOWN_BEEPS_FROM = 3;

// The respawn countdown, in whatever view the dead player watches; each number from 3 down beeps
// once (beep1 for the 1).
void draw_countdown(Stack& stack) {
    const int n = hud_countdown_number(stack.f.now, local_death_time, local_respawn_time);
    if (n < 0)
        return;
    if (n != local_inventory.countdown_announced) {
        inventory_countdown_announce(n);
        if (n <= COUNTDOWN_BEEPS_FROM)
            sound_create(nullptr, 1, n == 1 ? &sound_beep1 : &sound_beep2, 0.0f, 0.0f, 0.0f);
    }
    const float size = HUD_LARGE * stack.f.t;
    hud_color(HUD_RED);
    hud_textf(FONT_FIXEDSYS, stack.f.W / 2, stack.place(FONT_FIXEDSYS, size), size, HUD_ALIGN_CENTER,
              "INSERT COIN:%i", n);
    hud_color(HUD_WHITE);
}

void draw_followed(Stack& stack) {
    if (!following())
        return;
    const Frame& f = stack.f;
    const int id = camera.follow_id;
    if (id >= 0 && id < PLAYERS_MAX && id != local_player_id) {
        const float size = HUD_SMALL * f.t;
        hud_color(hud_team_color(players[id].team));
        hud_text(FONT_TERMINAL, f.W / 2, stack.place(FONT_TERMINAL, size), size, HUD_ALIGN_CENTER, players[id].name);
    }
    const float size = HUD_MEDIUM * f.t;
    hud_color(HUD_YELLOW);
    hud_text(FONT_FIXEDSYS, f.W / 2, stack.place(FONT_FIXEDSYS, size), size, HUD_ALIGN_CENTER,
             "Click to switch players");
    hud_color(HUD_WHITE);
}

// ---- scoreboard ----

constexpr float OVERVIEW_SCORES_TOP = 580.0f;
constexpr float SCORE_TEAMS_TOP = 487.0f, SCORE_TOP = 427.0f, SCORE_ROW = 18.0f;
constexpr float SCORE_ID_OFFSET = 8.82f, SCORE_POINTS_OFFSET = 44.1f;
constexpr float SCORE_BACKDROP_ALPHA = 0.45f;
constexpr float SCORE_LEADING = 1.3f; // a row is this many text sizes high: room for the outlines

// Gives the column in quarters of the window's width: team 0 at one quarter, team 1 at three
// quarters, and everyone else in the middle.
int scoreboard_column(int team) { return team == 0 ? 1 : team == 1 ? 3 : 2; }

void draw_team_scores(const Frame& f, float top) {
    char score[32];
    for (int team = 0; team < 2; team++) {
        hud_team_score(team, score, sizeof score);
        hud_color(hud_team_color(team));
        hud_text(FONT_FIXEDSYS, f.W * (team == 0 ? 0.25f : 0.75f), top, HUD_LARGE * f.t, HUD_ALIGN_CENTER, score);
    }
}

// The lists darken what lies behind them, from the team scores down to the floor.
void draw_score_backdrop(const Frame& f, float floor) {
    const float top = (SCORE_TEAMS_TOP + GAP) * f.s;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, SCORE_BACKDROP_ALPHA);
    texture_draw_empty(f.W / 8, top, f.W * 3 / 4, top - floor);
    glDisable(GL_BLEND);
    hud_color(HUD_WHITE);
}

// Every connected player by score in the column of his team, from SCORE_TOP down to the floor: rows
// closer together (and smaller) when there are too many for that.
void draw_player_rows(const Frame& f, float floor) {
    int ids[PLAYERS_MAX];
    const int count = hud_scoreboard_order(ids);
    int per_column[4] = {};
    for (int i = 0; i < count; i++)
        per_column[scoreboard_column(players[ids[i]].team)]++;
    const int most = std::max({per_column[1], per_column[2], per_column[3], 1});
    const float row = std::min(SCORE_ROW * SCORE_LEADING * f.t, (SCORE_TOP * f.s - floor) / float(most));
    const float size = row / SCORE_LEADING, space = hud_text_width(FONT_FIXEDSYS, size, " ");
    int rows[4] = {};
    for (int i = 0; i < count; i++) {
        const Player& p = players[ids[i]];
        const int column = scoreboard_column(p.team);
        const float x = column * f.W / 4, y = SCORE_TOP * f.s - row * float(rows[column]++);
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
}

// While the score key is held: the team scores with the ping between them, and every player.
void draw_scoreboard(const Frame& f, float floor) {
    draw_score_backdrop(f, floor);
    // Over a hundred short texts: drawn together.
    font_batch_begin();
    draw_team_scores(f, SCORE_TEAMS_TOP * f.s);
    if (network_connected && network_logged_in) {
        hud_color(HUD_RED);
        hud_textf(FONT_TERMINAL, f.W / 2, SCORE_TEAMS_TOP * f.s, HUD_SMALL * f.t, HUD_ALIGN_CENTER, "PING: %ims",
                  network_ping());
    }
    draw_player_rows(f, floor);
    font_batch_end();
}

// ---- the column under the minimap: the demo's time and the frame counter ----

// Its texts end this far from the right edge (units of s) and begin no further left than the
// middle.
constexpr float COLUMN_RIGHT = 14.0f;
constexpr float FPS_SIZE = 20.0f;

// A text of the column at its size, or smaller where that would reach past the column's left edge.
float column_size(const Frame& f, float size, const char* text) {
    const float room = f.W / 2 - COLUMN_RIGHT * f.s, width = hud_text_width(FONT_FIXEDSYS, size, text);
    return width > room ? size * room / width : size;
}

float draw_demo_line(const Frame& f, float top) {
    const DemoPlayback& demo = demo_playback();
    if (!demo.active)
        return top;
    char line[64];
    hud_demo_line(demo_play_seconds(), demo.length_ms / 1000.0, DEMO_SPEEDS[demo.speed], demo.paused, demo.ended,
                  line, int(sizeof line));
    hud_color(HUD_WHITE);
    const float size = column_size(f, HUD_MEDIUM * f.t, line);
    hud_text(FONT_FIXEDSYS, f.W - COLUMN_RIGHT * f.s, top, size, HUD_ALIGN_RIGHT, line);
    return top - size - GAP * f.s;
}

void draw_frame_counter(const Frame& f, float top) {
    if (!settings.show_fps)
        return;
    char ping[32], fps[32];
    snprintf(ping, sizeof ping, "PING: %ims", network_ping());
    snprintf(fps, sizeof fps, "FPS: %i", frames_per_second);
    const float size = std::min(column_size(f, FPS_SIZE * f.t, ping), column_size(f, FPS_SIZE * f.t, fps));
    const float x = f.W - COLUMN_RIGHT * f.s;
    hud_color(HUD_WHITE);
    hud_text(FONT_FIXEDSYS, x, top, size, HUD_ALIGN_RIGHT, ping);
    hud_text(FONT_FIXEDSYS, x, top - size, size, HUD_ALIGN_RIGHT, fps);
}

void draw_right_column(const Frame& f) {
    draw_frame_counter(f, draw_demo_line(f, hud_column_top(f)));
}

// ---- centre message ----

// Above the crosshair, which takes this many pixels from the middle at most.
constexpr float CROSSHAIR_HALF_MAX = 32.0f;

void draw_centre_message(const Frame& f) {
    if (!chat_popup_active(f.now))
        return;
    hud_color(hud_color_from_game(chat_store.popup.color));
    hud_text(FONT_FIXEDSYS, f.W / 2, f.H / 2 + CROSSHAIR_HALF_MAX + HUD_LARGE * f.t, HUD_LARGE * f.t,
             HUD_ALIGN_CENTER, chat_store.popup.text);
    hud_color(HUD_WHITE);
}

// ---- the layers in order ----

// The sight, the hit direction and the counters of the player whose view is shown; the selection
// menus' models take their place while a menu is open. Returns where the stack above them starts.
float draw_view(const Frame& f) {
    const Player* viewed = viewed_player();
    const bool shown = viewed && hud_selection == HUD_SELECTION_NONE;
    if (shown) {
        draw_sight(f, viewed);
        draw_hit_direction(f, viewed);
        draw_health(f, viewed);
        draw_tool_counter(f, viewed);
    }
    return hud_counters_top(f, shown);
}

// The map view's left edge while it shows, else the window's right edge.
float map_left(const Frame& f) {
    if (!key_state[ACTION_VIEW_MAP] || camera.mode == CAMERA_OVERVIEW)
        return f.W;
    return minimap_view_left(f.W, f.H);
}

void draw_in_game(const Frame& f) {
    const float floor = draw_view(f);
    const bool overview = camera.mode == CAMERA_OVERVIEW;
    if (!overview)
        minimap_render(f.W, f.H);
    const float menu_top = hud_draw_selection(f);
    Stack stack{f, floor};
    draw_capture_bar(stack);
    draw_target_name(stack);
    draw_countdown(stack);
    draw_followed(stack);
    // While a line is typed Tab completes it: the scoreboard waits.
    const bool scores = key_state[ACTION_VIEW_SCORE] != 0 && !chat_input_is_open();
    if (overview && !scores) {
        hud_draw_controls_help(f, std::max(menu_top, stack.floor));
        // Beside the splash, above the controls.
        font_batch_begin();
        draw_team_scores(f, OVERVIEW_SCORES_TOP * f.s);
        font_batch_end();
    } else if (!overview) {
        hud_draw_kill_feed(f, hud_kill_feed_place(f, map_left(f)));
        // The scoreboard covers the chat while it shows.
        if (!scores)
            hud_draw_chat(f, hud_chat_place(f, std::max(menu_top, stack.floor), map_left(f)));
    }
    if (scores)
        draw_scoreboard(f, std::max(menu_top, stack.floor));
    draw_right_column(f);
    draw_centre_message(f);
}

} // namespace

// The end of the demo takes precedence over a pause, and a pause over the speed. With 65.9 seconds
// played of 600 at speed 0.5 the text is "DEMO 1:05 / 10:00  x0.5". A text too long for the buffer
// is cut, and a size of 0 or less leaves it untouched.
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

// Gives heights in units, before the caller multiplies by s. With 300 out, 100 in and a largest
// total of 800, the total is 160 * 400 / 800 = 80 and the incoming part 20. Without traffic both
// stay 0, but the ping still counts.
HudNetworkBar hud_network_bar(int outgoing, int ingoing, int avg_ping, int largest_total) {
    HudNetworkBar bar{};
    // Every sample empty: there is nothing to scale the bytes against.
    if (largest_total > 0) {
        bar.total = STATS_SIDE * float(outgoing + ingoing) / float(largest_total);
        bar.in = STATS_SIDE * float(ingoing) / float(largest_total);
    }
    // The ping has a fixed scale rather than one relative to the other samples, so it needs the
    // clamp to stay inside the frame.
    bar.ping = std::clamp(float(avg_ping) / STATS_PING_PER_UNIT, 0.0f, STATS_SIDE);
    return bar;
}

// Works out the scope's rectangle, enlarged by a quarter at the moment of a shot and shrinking
// back over the weapon's fire delay: zoom is 1.25 at the shot, 1.125 halfway and 1 from the full
// delay on. When the picture has no size it returns false and leaves the output unset.
bool hud_scope(float since_shot, float fire_delay, int image_width, int image_height, float width, float height,
               HudScope* out) {
    if (image_width <= 0 || image_height <= 0)
        return false;
    float zoom = 1.0f;
    if (fire_delay > 0)
        zoom = std::max(1.0f, 1.0f + 0.25f * (1.0f - since_shot / fire_delay));
    out->zoom = zoom;
    out->h = height * zoom;
    // The width follows from the height and the picture's proportions, not from the window's
    // width; the caller fills what remains at the sides.
    out->w = out->h * float(image_width) / float(image_height);
    out->x = (width - out->w) / 2;
    // The top edge that keeps the picture centred: half the window plus half the height. At zoom
    // 1.25 in a window 600 high the picture is 750 high with its top at 675, so 75 are cut off
    // above and below.
    out->y = height * (zoom / 2 + 0.5f);
    return true;
}

// Fills the array from the front with the connected players, best score first, and returns how
// many there are; entries after that are not written.
int hud_scoreboard_order(int ids[256]) {
    int n = 0;
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (players[id].connected)
            ids[n++] = id;
    // The sort is stable and the ids went in ascending, so equal scores stay in id order and rows
    // do not swap places between frames.
    std::stable_sort(ids, ids + n, [](int a, int b) { return players[a].score > players[b].score; });
    return n;
}

// Writes the captures against the limit, or the territories held against their number: a team
// owning 3 of 7 gets "3-7". In other modes the text is empty.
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

// Returns the progress as at least 0 and below 1, or -1 when no bar should appear.
float hud_capture_progress(float now) {
    if (gamestate.gamemode != GAMEMODE_TC)
        return -1;
    const GameStateTCProgress& progress = gamestate.tc.progress;
    // A number outside the list means that there is no capture to show, and it must not reach the
    // array access below.
    if (progress.territory >= gamestate.tc.territory_count)
        return -1;
    const PacketTerritory& t = gamestate.tc.territory[progress.territory];
    // Nothing is shown when the capturing team already owns the territory, or when the local
    // player is 20 blocks or more away.
    if (t.team == progress.team || territory_distance2(t) >= NEAR_TERRITORY2)
        return -1;
    // Carries the last reported progress forward, so the bar moves smoothly between updates: 0.2
    // at rate 2, seen 3 seconds later, is 0.2 + 3 * 2 * 0.05 = 0.5.
    float q = progress.progress + (now - progress.update_time) * progress.rate * CAPTURE_RATE_UNIT;
    if (!(q >= 0)) // below 0, or no number at all
        q = 0;
    // A full bar disappears at once, without waiting for the next report.
    return q >= 1 ? -1 : q;
}

int hud_countdown_number(float now, float death_time, int respawn_time) {
    const float since = now - death_time;
    // Written as a negation so that a time that is not a number also ends here, as do a death
    // still to come and a respawn time already past.
    if (!(since <= float(respawn_time)) || since < 0)
        return -1;
    // With a respawn time of 5 the number is 5 right after death, 4 after 1.5 seconds and 1 after
    // 4.2.
    return respawn_time - int(std::trunc(since));
}

void hud_ingame_render_2D(mu_Context*, float scale_x, float scale_y) {
    const Frame f = hud_frame(800 * scale_x, 600 * scale_y, settings.hud_scale, float(window_time()));
    draw_network_stats(f);
    if (network_world_pending()) {
        draw_loading(f);
        draw_right_column(f);
        return;
    }
    if (key_state[ACTION_HIDE_HUD])
        return;
    draw_in_game(f);
}
