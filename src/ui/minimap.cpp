#include "ui/minimap.h"

#include "ui/hud_draw.h"
#include "ui/hud_layout.h"

#include "base/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tracer.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float MAP_BLOCKS = 512.0f;
constexpr float GRID_BLOCKS = 64.0f;
constexpr int GRID_CELLS = 8;
constexpr float MARKER = 12.0f;
constexpr float TRACER_MARKER = 15.0f;
constexpr float LABEL_SIZE = HUD_SMALL; // units of the text unit
// Grid labels: a letter over the middle of its column, a digit level with the middle of its row.
constexpr float LETTER_X = 32.0f, DIGIT_Y = 28.0f;
// A marker of a player points where he looks; the image points up.
constexpr float QUARTER_TURN = 1.57075f;
constexpr float HALF_TURN = 3.1415f;
constexpr float DIMMED = 0.94f; // bases and territories in their team colour, a little darker

// The minimap's frame and picture, in units of s from the right and the top edge.
constexpr float FRAME_RIGHT = HUD_MINIMAP_LEFT, FRAME_TOP = 586.0f, FRAME_SIDE = 130.0f;
constexpr float PICTURE_RIGHT = 143.0f, PICTURE_TOP = 585.0f;
constexpr float GRID_TEXT_RIGHT = 79.0f;
// The map view: 513 units square with its border, between the counters' row and the letters above
// it, which keep this far from the top edge.
constexpr float VIEW_SIDE = MAP_BLOCKS + 1.0f;
constexpr float VIEW_EDGE = 8.0f; // units of s

// Where the map view lies: its top-left corner and the pixels of one block, a block a unit of s
// where there is room for that.
struct ViewPlace {
    float x, y, unit;
};

ViewPlace view_place(float width, float s) {
    const HudFrame f = hud_frame(width, s * 600.0f, settings.hud_scale, 0);
    const float floor = hud_counters_top(f, true);
    const float ceiling = f.H - VIEW_EDGE * s - hud_line_height(FONT_TERMINAL, LABEL_SIZE * f.t);
    const float unit = std::max(0.0f, std::min(s, (ceiling - floor) / VIEW_SIDE));
    const float spare = std::max(0.0f, ceiling - floor - unit * VIEW_SIDE);
    return {(width - unit * VIEW_SIDE) / 2, floor + unit * VIEW_SIDE + spare / 2, unit};
}

float marker_angle(const PlayerVec3& orientation) { return -std::atan2(orientation.z, orientation.x) - QUARTER_TURN; }
float camera_marker_angle() { return camera.yaw + HALF_TURN; }

// A base the world state names lies on the map; (0, 0) and below means none is known.
bool base_known(float x, float y) { return x >= 0 && y >= 0 && x < MAP_BLOCKS && y < MAP_BLOCKS && (x > 0 || y > 0); }

// Markers wait here while they share an image and are drawn together (a few draws instead of one
// per marker), in the order they were given.
struct Sprites {
    const Texture* texture = nullptr;
    std::vector<TextureSprite> list;

    void add(const Texture* t, float x, float y, float size, float angle, HudColor c) {
        if (t != texture)
            flush();
        texture = t;
        list.push_back(TextureSprite{x, y, size, size, angle, {c.r, c.g, c.b, 255}});
    }
    void flush() {
        if (texture)
            texture_draw_sprites(texture, list.data(), int(list.size()));
        list.clear();
        texture = nullptr;
    }
};

HudColor dimmed(HudColor c) {
    auto dim = [](uint8_t v) { return uint8_t(float(v) * DIMMED + 0.5f); };
    return {dim(c.r), dim(c.g), dim(c.b)};
}

// The colour of a base or territory: its team's, dimmed; black for no team.
HudColor owner_marker_color(int team) { return team == 0 || team == 1 ? dimmed(hud_team_color(team)) : HUD_BLACK; }

// Where the markers of one view go, and whether objects stick to its border.
struct View {
    bool minimap;
    MinimapWindow window;
    float width, s;
    Sprites* sprites;

    bool place(float x, float z, bool clamp, float* px, float* py) const {
        if (!minimap) {
            minimap_view_to_screen(x, z, width, s, px, py);
            return true;
        }
        if (clamp)
            minimap_clamp(window, &x, &z);
        else if (!minimap_inside(window, x, z))
            return false;
        minimap_to_screen(window, x, z, width, s, px, py);
        return true;
    }

    void marker(const Texture* t, float x, float z, float size, float angle, bool clamp, HudColor c) const {
        float px, py;
        if (place(x, z, clamp, &px, &py))
            sprites->add(t, px, py, size * s, angle, c);
    }
};

void draw_tracers(const View& view) {
    for (int i = tracers_start; i != tracers_end; i = (i + 1) % TRACERS_MAX) {
        const Tracer& t = tracers[i];
        if (!t.active)
            continue;
        view.marker(&texture_tracer, t.position.x, t.position.z, TRACER_MARKER,
                    -std::atan2(t.direction.z, t.direction.x) - QUARTER_TURN, false, HUD_WHITE);
    }
}

// A square in the dimmed team colour with the white cross on it.
void draw_base(const View& view, int team, float x, float y) {
    if (!base_known(x, y))
        return;
    view.marker(&texture_white, x, y, MARKER, 0.0f, true, owner_marker_color(team));
    view.marker(&texture_medical, x, y, MARKER, 0.0f, true, HUD_WHITE);
}

void draw_intel(const View& view, int team, bool carried, float x, float y) {
    if (!carried)
        view.marker(&texture_intel, x, y, MARKER, 0.0f, true, hud_team_color(team));
}

void draw_ctf(const View& view, bool bases_first) {
    const PacketCTFState& ctf = gamestate.ctf;
    const bool carried_1 = ctf.intels & 1, carried_2 = ctf.intels & 2;
    if (bases_first) {
        draw_base(view, 0, ctf.team_1_base_x, ctf.team_1_base_y);
        draw_intel(view, 0, carried_1, ctf.team_1_intel_x, ctf.team_1_intel_y);
        draw_base(view, 1, ctf.team_2_base_x, ctf.team_2_base_y);
        draw_intel(view, 1, carried_2, ctf.team_2_intel_x, ctf.team_2_intel_y);
    } else {
        draw_intel(view, 0, carried_1, ctf.team_1_intel_x, ctf.team_1_intel_y);
        draw_base(view, 0, ctf.team_1_base_x, ctf.team_1_base_y);
        draw_intel(view, 1, carried_2, ctf.team_2_intel_x, ctf.team_2_intel_y);
        draw_base(view, 1, ctf.team_2_base_x, ctf.team_2_base_y);
    }
}

void draw_territories(const View& view) {
    for (int i = 0; i < gamestate.tc.territory_count; i++) {
        const PacketTerritory& t = gamestate.tc.territory[i];
        view.marker(&texture_command, t.x, t.y, MARKER, 0.0f, true, owner_marker_color(t.team));
    }
}

void draw_objectives(const View& view) {
    if (gamestate.gamemode == GAMEMODE_CTF)
        draw_ctf(view, view.minimap);
    else if (gamestate.gamemode == GAMEMODE_TC)
        draw_territories(view);
}

// Teammates of the local player; in the free spectator camera both teams.
bool player_shown(const Player& p, int local_team) {
    if (!p.connected || !p.alive || p.team == TEAM_SPECTATOR)
        return false;
    return camera.mode == CAMERA_SPECTATOR || p.team == local_team;
}

void draw_players(const View& view) {
    const int local_team = players[local_player_id].team;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = players[id];
        if (id == local_player_id)
            continue;
        if (!player_shown(p, local_team))
            continue;
        view.marker(&texture_player, p.position.x, p.position.z, MARKER, marker_angle(p.orientation), false,
                    hud_team_color(p.team));
    }
}

// The camera itself, in cyan. On the minimap only for a local player it would show, or the free camera.
void draw_camera(const View& view) {
    if (view.minimap) {
        const Player& me = players[local_player_id];
        const bool shown = camera.mode == CAMERA_SPECTATOR || (me.connected && me.alive);
        if (!shown)
            return;
    }
    view.marker(&texture_player, camera.x, camera.z, MARKER, camera_marker_angle(), false, HUD_CYAN);
}

void draw_markers(const View& view) {
    draw_tracers(view);
    draw_objectives(view);
    draw_players(view);
    draw_camera(view);
    view.sprites->flush();
}

void draw_map_view(float width, float s) {
    Sprites sprites;
    const ViewPlace place = view_place(width, s);
    View view{false, {}, width, s, &sprites};
    const float u = place.unit, mx = place.x, my = place.y;
    hud_color(HUD_WHITE);
    texture_draw(&texture_minimap, mx, my, MAP_BLOCKS * u, MAP_BLOCKS * u);
    // Letters above the columns, digits left of the rows.
    const float size = LABEL_SIZE * s * settings.hud_scale, line = hud_line_height(FONT_TERMINAL, size);
    const float digit_x = mx - hud_text_width(FONT_TERMINAL, size, "8");
    font_batch_begin();
    for (int i = 0; i < GRID_CELLS; i++) {
        const char letter[2] = {char('A' + i), 0};
        const char digit[2] = {char('1' + i), 0};
        hud_text(FONT_TERMINAL, mx + u * (LETTER_X + GRID_BLOCKS * i), my + line, size, HUD_ALIGN_CENTER, letter);
        hud_text(FONT_TERMINAL, digit_x, my - u * (DIGIT_Y + GRID_BLOCKS * i) + line / 2, size, HUD_ALIGN_CENTER,
                 digit);
    }
    font_batch_end();
    draw_markers(view);
}

void draw_minimap(float width, float s) {
    Sprites sprites;
    View view{true, minimap_window(camera.x, camera.z), width, s, &sprites};
    char square[3];
    minimap_grid_square(camera.x, camera.z, square);
    const int local_team = players[local_player_id].team;
    hud_color(local_team == TEAM_SPECTATOR ? HUD_BLACK : hud_team_color(local_team));
    hud_text(FONT_FIXEDSYS, width - GRID_TEXT_RIGHT * s, HUD_GRID_TEXT_TOP * s, HUD_GRID_TEXT_SIZE * s * settings.hud_scale,
             HUD_ALIGN_CENTER, square);

    hud_color(HUD_BLACK);
    glDisable(GL_TEXTURE_2D);
    texture_draw_empty(width - FRAME_RIGHT * s, FRAME_TOP * s, FRAME_SIDE * s, FRAME_SIDE * s);
    hud_color(HUD_WHITE);
    // The texture repeats: a window reaching past the map's edge shows the other side.
    texture_draw_sector(&texture_minimap, width - PICTURE_RIGHT * s, PICTURE_TOP * s, MINIMAP_WINDOW * s,
                        MINIMAP_WINDOW * s, view.window.ox / MAP_BLOCKS, view.window.oz / MAP_BLOCKS,
                        MINIMAP_WINDOW / MAP_BLOCKS, MINIMAP_WINDOW / MAP_BLOCKS);
    draw_markers(view);
}

} // namespace

MinimapWindow minimap_window(float camera_x, float camera_z) {
    return {camera_x - MINIMAP_WINDOW / 2, camera_z - MINIMAP_WINDOW / 2};
}

void minimap_grid_square(float x, float z, char out[3]) {
    auto cell = [](float v) {
        // trunc, then kept to the grid (a free camera may fly beyond the map; NaN gives the first cell)
        float c = std::trunc(v / GRID_BLOCKS);
        return c >= 0 && c < GRID_CELLS ? int(c) : c >= GRID_CELLS ? GRID_CELLS - 1 : 0;
    };
    out[0] = char('A' + cell(x));
    out[1] = char('1' + cell(z));
    out[2] = 0;
}

void minimap_to_screen(const MinimapWindow& window, float x, float z, float width, float s, float* sx, float* sy) {
    *sx = width - PICTURE_RIGHT * s + s * (x - window.ox);
    *sy = s * (PICTURE_TOP - (z - window.oz));
}

void minimap_view_to_screen(float x, float z, float width, float s, float* sx, float* sy) {
    const ViewPlace place = view_place(width, s);
    *sx = place.x + place.unit * x;
    *sy = place.y - place.unit * z;
}

float minimap_view_left(float width, float height) {
    const float s = height / 600.0f, size = LABEL_SIZE * s * settings.hud_scale;
    return view_place(width, s).x - 2 * hud_text_width(FONT_TERMINAL, size, "8");
}

bool minimap_inside(const MinimapWindow& window, float x, float z) {
    const float dx = x - window.ox, dz = z - window.oz;
    return dx > 0 && dx < MINIMAP_WINDOW && dz > 0 && dz < MINIMAP_WINDOW;
}

void minimap_clamp(const MinimapWindow& window, float* x, float* z) {
    *x = std::clamp(*x, window.ox, window.ox + MINIMAP_WINDOW);
    *z = std::clamp(*z, window.oz, window.oz + MINIMAP_WINDOW);
}

void minimap_render(float width, float height) {
    const float s = height / 600.0f;
    if (key_state[ACTION_VIEW_MAP])
        draw_map_view(width, s);
    else
        draw_minimap(width, s);
    hud_color(HUD_WHITE);
}
