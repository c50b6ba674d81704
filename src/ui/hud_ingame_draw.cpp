#include "ui/hud_ingame_draw.h"

#include "ui/chat_input.h"
#include "ui/hud_draw.h"
#include "ui/minimap.h"

#include "base/config.h"
#include "base/version.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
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
    hud_color(HUD_WHITE);
}

// ---- 6: spectator prompts ----

bool following() {
    return camera.mode == CAMERA_BODY_VIEW || (camera.mode == CAMERA_SPECTATOR && camera.follow);
}

void draw_spectator_prompts(const Frame& f) {
    if (!following())
        return;
    const int id = camera.follow_id;
    if (id >= 0 && id < PLAYERS_MAX && id != local_player_id) {
        hud_color(hud_team_color(players[id].team));
        hud_text(FONT_TERMINAL, f.W / 2, f.H / 4, HUD_SMALL * f.s, HUD_ALIGN_CENTER, players[id].name);
    }
    hud_color(HUD_YELLOW);
    hud_text(FONT_FIXEDSYS, f.W / 2, f.H, HUD_MEDIUM * f.s, HUD_ALIGN_CENTER, "Click to switch players");
    hud_color(HUD_WHITE);
}

// ---- 7: the player whose view is shown ----

const Player* viewed_player() {
    if (camera.mode == CAMERA_FIRST_PERSON)
        return &players[local_player_id];
    if (following() && camera.follow_id >= 0 && camera.follow_id < PLAYERS_MAX)
        return &players[camera.follow_id];
    return nullptr;
}

// ---- 8: crosshair ----

constexpr float CROSSHAIR_SIDE = 16.0f; // pixels, whatever the window size

void draw_crosshair(const Frame& f) {
    hud_color(HUD_WHITE);
    texture_draw(&texture_target, (f.W - CROSSHAIR_SIDE) / 2, (f.H + CROSSHAIR_SIDE) / 2, CROSSHAIR_SIDE,
                 CROSSHAIR_SIDE);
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

void draw_chat(const Frame& f) { draw_chat_input(f); }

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

// ---- 18: frame counter ----

void draw_frame_counter(const Frame& f) {
    if (!settings.show_fps)
        return;
    hud_color(HUD_WHITE);
    hud_textf(FONT_FIXEDSYS, 11 * f.s, 0.33f * f.H, 20 * f.s, HUD_ALIGN_LEFT, "PING: %ims", network_ping());
    hud_textf(FONT_FIXEDSYS, 11 * f.s, 0.33f * f.H - 20 * f.s, 20 * f.s, HUD_ALIGN_LEFT, "FPS: %i", frames_per_second);
}

} // namespace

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
    draw_scoreboard(f);
    draw_spectator_prompts(f);
    if (viewed_player())
        draw_crosshair(f);
    if (camera.mode == CAMERA_OVERVIEW)
        draw_controls_help(f);
    else
        draw_chat(f);
    draw_capture_bar(f);
    if (camera.mode != CAMERA_OVERVIEW)
        minimap_render(f.W, f.H);
    draw_frame_counter(f);
}

void hud_ingame_render_3D(void) {}
