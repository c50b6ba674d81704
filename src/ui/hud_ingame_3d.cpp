// The in-game screen's 3-D items, drawn in eye space in front of the world: the tool bar while a
// tool comes up, the models of the team and weapon selections, and in a corner the intel the local
// player carries or the command post near him.
#include "ui/hud_ingame_draw.h"

#include "ui/hud_ingame_state.h"

#include "base/config.h"
#include "base/matrix.h"
#include "game/camera.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/kv6.h"
#include "render/player_render.h"

#include <GL/glew.h>

#include <cfloat>

namespace {

constexpr double ITEMS_DEPTH_FAR = 0.05; // everything lands in front of the world
constexpr float ITEMS_NEAR = 0.1f, ITEMS_FAR = 128.0f;

constexpr float TOOLBAR_DEGREES_PER_SECOND = 57.4f;
constexpr float TOOLBAR_FIRST_X = -2.25f, TOOLBAR_STEP = 1.5f, TOOLBAR_Z = -6.0f;
constexpr float TOOLBAR_HELD_Y = -2.0f, TOOLBAR_OTHER_Y = -1.5f, TOOLBAR_HELD_SCALE = 1.5f;
constexpr float TOOLBAR_ITEM_SCALE = 0.05f;

constexpr float SELECTION_DEGREES_PER_SECOND = 90.0f;
constexpr float NEAR_TERRITORY2 = 400.0f; // 20 blocks

// Draws a model with the current matrices, moved so that it turns about its middle: by (pivot - half
// the size) times unit in each of its axes (across, up, depth).
void draw_centred(KV6Model* m, float unit, uint8_t team) {
    matrix_translate((m->xpiv - m->xsiz * 0.5f) * unit, (m->zpiv - m->zsiz * 0.5f) * unit,
                     (m->ypiv - m->ysiz * 0.5f) * unit);
    matrix_send_modelview();
    kv6_render(m, team);
}

uint8_t team_of(const Player& p) { return p.team == 0 || p.team == 1 ? p.team : 2; }

// ---- 2: tool bar ----

void draw_tool_bar(float now) {
    const Player& me = players[local_player_id];
    if (camera.mode != CAMERA_FIRST_PERSON || !me.item_raising)
        return;
    KV6Model* block = &kv6_models[KV6_BLOCK];
    block->red = me.block_color[0] / 255.0f;
    block->green = me.block_color[1] / 255.0f;
    block->blue = me.block_color[2] / 255.0f;
    const struct {
        int tool;
        KV6Model* model;
        bool available;
    } items[] = {
        {TOOL_SPADE, &kv6_models[KV6_SPADE], true},
        {TOOL_BLOCK, block, local_blocks > 0},
        {TOOL_GUN, &kv6_models[KV6_SEMI + (me.weapon < WEAPON_COUNT ? me.weapon : 0)],
         local_ammo + local_ammo_reserved > 0},
        {TOOL_GRENADE, &kv6_models[KV6_GRENADE], local_grenades > 0},
    };
    int k = 0;
    for (const auto& item : items) {
        const float x = TOOLBAR_FIRST_X + TOOLBAR_STEP * float(k++);
        if (!item.available)
            continue;
        const bool held = me.held_item == item.tool;
        matrix_set_identity();
        matrix_translate(x, held ? TOOLBAR_HELD_Y : TOOLBAR_OTHER_Y, TOOLBAR_Z);
        matrix_rotate(now * TOOLBAR_DEGREES_PER_SECOND, 0, 1, 0);
        if (held)
            matrix_scale_uniform(TOOLBAR_HELD_SCALE);
        draw_centred(item.model, TOOLBAR_ITEM_SCALE, team_of(me));
    }
}

// ---- 3: team selection ----

void draw_team_selection(void) {
    const struct {
        float x, degrees;
        uint8_t team;
    } sides[] = {{-HUD_TEAM_MODEL_X, -67.5f, 0}, {HUD_TEAM_MODEL_X, -112.5f, 1}};
    for (const auto& side : sides) {
        // A standing body at the origin, looking along x, without a spade swing. Its position only
        // picks the light: outside the map it is the models' default, not the map's at (0, 0, 0).
        Player model{};
        model.position = {-1, -1, -1};
        model.orientation = {1, 0, 0};
        model.orientation_smooth = {1, 0, 0};
        model.alive = 1;
        model.spade_time = FLT_MAX;
        model.team = side.team;
        // The drawing starts its own model matrix: the place goes into the view.
        matrix_use(view_matrix);
        matrix_set_identity();
        matrix_translate(side.x, HUD_TEAM_MODEL_Y, HUD_TEAM_MODEL_Z);
        matrix_rotate(side.degrees, 0, 1, 0);
        matrix_use(model_matrix);
        matrix_set_identity();
        player_render(model, PLAYERS_MAX);
    }
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_use(model_matrix);
}

// ---- 4: weapon selection ----

void draw_weapon_selection(float now) {
    for (int w = 0; w < WEAPON_COUNT; w++) {
        KV6Model* m = &kv6_models[KV6_SEMI + w];
        matrix_set_identity();
        matrix_translate(HUD_WEAPON_MODEL_STEP * float(w - 1), HUD_WEAPON_MODEL_Y, HUD_WEAPON_MODEL_Z);
        matrix_rotate(now * SELECTION_DEGREES_PER_SECOND, 0, 1, 0);
        draw_centred(m, m->scale, team_of(players[local_player_id]));
    }
}

// ---- 5: the corner model ----

// The model the corner shows and its team, or null.
KV6Model* corner_model(uint8_t* team) {
    const Player& me = players[local_player_id];
    if (gamestate.gamemode == GAMEMODE_TC) {
        for (int i = 0; i < gamestate.tc.territory_count; i++) {
            const PacketTerritory& t = gamestate.tc.territory[i];
            const float dx = me.position.x - t.x, dz = me.position.z - t.y, dy = me.position.y - (63.0f - t.z);
            if (dx * dx + dy * dy + dz * dz <= NEAR_TERRITORY2) {
                *team = t.team == 0 || t.team == 1 ? t.team : 2;
                return &kv6_models[KV6_CP];
            }
        }
    } else if (gamestate.gamemode == GAMEMODE_CTF && (me.team == 0 || me.team == 1)) {
        // The enemy's intel: team 1's for a player of team 0, and the other way round.
        const PacketCTFState& ctf = gamestate.ctf;
        const bool held = me.team == 0 ? ctf.intels & 2 : ctf.intels & 1;
        const uint8_t holder = me.team == 0 ? ctf.team_2_holder : ctf.team_1_holder;
        if (held && holder == local_player_id) {
            *team = me.team == 0 ? 1 : 0;
            return &kv6_models[KV6_INTEL];
        }
    }
    return nullptr;
}

void draw_corner_model(float now, int width, int height) {
    uint8_t team = 2;
    KV6Model* m = corner_model(&team);
    if (!m)
        return;
    // The lower left of the window: the same viewport moved left and up.
    glViewport(int(-0.4f * float(width)), int(0.2f * float(height)), width, height);
    matrix_set_identity();
    matrix_translate(0, -(m->zsiz * 0.5f + m->zpiv) * m->scale, -10.0f);
    matrix_rotate(now * SELECTION_DEGREES_PER_SECOND, 0, 1, 0);
    matrix_send_modelview();
    kv6_render(m, team);
    glViewport(0, 0, width, height);
}

} // namespace

void hud_ingame_render_3D(void) {
    const int width = settings.xres, height = settings.yres;
    glDepthRange(0.0, ITEMS_DEPTH_FAR);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(HUD_ITEMS_FOV, height > 0 ? float(width) / float(height) : 1.0f, ITEMS_NEAR, ITEMS_FAR);
    matrix_send_projection();
    matrix_use(view_matrix);
    matrix_set_identity();
    matrix_use(model_matrix);
    matrix_set_identity();
    if (!network_world_pending()) {
        const float now = float(window_time());
        glEnable(GL_DEPTH_TEST);
        kv6_calclight(-1, -1, -1);
        draw_tool_bar(now);
        if (hud_selection == HUD_SELECTION_TEAM)
            draw_team_selection();
        else if (hud_selection == HUD_SELECTION_WEAPON)
            draw_weapon_selection(now);
        draw_corner_model(now, width, height);
        glDisable(GL_DEPTH_TEST);
    }
    matrix_set_identity();
    glDepthRange(0.0, 1.0);
}
