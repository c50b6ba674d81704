// Players as stacked voxel models. One walk over a player's parts serves drawing and hit testing:
// every part is placed by the same transforms on model_matrix, then drawn, tested against the
// ray, or both.
#include "render/player_render.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/matrix.h"
#include "game/box.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/kv6.h"

PlayerRenderHooks player_render_hooks = {};
double (*player_render_clock)(void) = nullptr;

namespace {

constexpr float DEGREES_PER_RADIAN = 180.0f / 3.1415f;

// Stances: how far above the eye the body hangs from, and the eye height the local player's own
// record uses instead (so his view model sits at the camera).
constexpr float BODY_HEIGHT_STANDING = 0.85f;
constexpr float BODY_HEIGHT_CROUCHED = 0.8f;
// The local player's own record hangs from his eye height (1.1) instead: the most above the standing
// body height that an anchor may lie, and a little more.
constexpr float EYE_HEIGHT_MARGIN = 0.3f;

// Body models are 0.1 to a voxel; half of that places a part by half its width.
constexpr float BODY_VOXEL = 0.1f;
constexpr float BODY_HALF_VOXEL = 0.05f;
// Held items are 0.05 to a voxel.
constexpr float ITEM_VOXEL = 0.05f;

constexpr float NAME_TAG_LIFT = 1.25f;          // above the eye height
constexpr float NAME_TAG_SCALE = 0.010869565f;  // 1/92: a 64-pixel name is 0.7 blocks tall
constexpr float NAME_TAG_SIZE = 64.0f;
constexpr float NAME_TAG_ALPHA = 0.5f;

constexpr float DEAD_LIFT = 0.25f;
constexpr float FLOATING_BODY_SPEED = 0.05f;  // slower than this upwards, in the bottom layer: afloat
constexpr float FLOATING_BODY_HEIGHT = 1.5f;
constexpr float FLOAT_RATE = 1.5f;            // radians per second of the bob
constexpr float FLOAT_DEPTH = 0.15f;
constexpr float FLOAT_ROLL = 5.0f;            // degrees

constexpr float TORSO_SET_BACK = 0.01f;

constexpr float INTEL_LIFT_STANDING = 0.25f;  // of the intel's height, above the torso's middle
constexpr float INTEL_LIFT_CROUCHED = 0.125f;
constexpr float INTEL_TILT_CROUCHED = -45.0f;

constexpr float CROUCHED_LEG_DROP = 0.6f;     // of the torso's height
constexpr float CROUCHED_LEG_BACK = 0.75f;
constexpr float STRIDE_SPRINTING = 0.3846154f; // seconds per stride, as the footsteps
constexpr float STRIDE_WALKING = 0.5f;
constexpr float LEG_SWING = 45.0f;             // degrees per unit of swing
constexpr float LEG_SWING_FORWARD = 4.0f;      // the forward speed counts four times

constexpr float ARMS_DROP = 0.2f;              // the third-person arms hang from the shoulders
constexpr float ARMS_CROUCH_LIFT = 0.1f;
constexpr float SPRINT_TILT = 45.0f;           // the item held low while sprinting

constexpr float VIEW_DROP = 0.2f;              // first person: the arms below and behind the eye
constexpr float VIEW_BACK = 0.2f;
constexpr float VIEW_BOB = 0.4f;               // 0.1 of the horizontal speed, four times
constexpr float ITEM_RAISE_SECONDS = 0.5f;
constexpr float ITEM_RAISE_FROM = 45.0f;       // degrees below, coming up at 90 per second
constexpr float ITEM_RAISE_RATE = 90.0f;
constexpr float TOOL_READY_SECONDS = 0.5f;

constexpr float ITEM_X = -0.34f, ITEM_Z = 1.0f; // the item in the right fist
constexpr float CASING_FROM[3] = {0.1f, 0.0f, -0.3f};
constexpr float CASING_TOWARDS[3] = {1.1f, 0.0f, -0.3f};

// The view kick and the spade's dig.
constexpr float SPADE_DIG_PUSH = 0.8f;
constexpr float SPADE_DIG_OUT = 0.4f, SPADE_DIG_HOLD = 0.7f, SPADE_DIG_END = 1.0f;
constexpr float SPADE_DIG_STEP = 0.3f;
constexpr float GRENADE_DRAW_BACK = 1.3f; // per second the pin is out

// Spade swings.
constexpr float SPADE_HIT_SECONDS = 0.2f;
constexpr float SPADE_HIT_SWING = 90.0f;
constexpr float SPADE_HIT_RATE = 5.0f;
constexpr float SPADE_DIG_SWING = 60.0f;
constexpr float SPADE_DIG_RATE = 2.5f;
constexpr float SPADE_DIG_TURN = 22.5f;
constexpr float SPADE_REMOTE_HIT_RATE = 2.5f;
constexpr float SPADE_REMOTE_DIG_RATE = 0.5f;
constexpr float SPADE_REMOTE_SWING = 60.0f;

constexpr float VIEW_MODEL_PROJECTION_DROP = 0.25f;
constexpr double VIEW_MODEL_DEPTH_FAR = 0.05;

constexpr float FRUSTUM_HALF_WIDTH = 1.0f, FRUSTUM_HEIGHT = 2.0f;
constexpr float DRAW_BEYOND_RENDER_DISTANCE = 2.0f;

constexpr uint8_t SPADE_ACTION_HIT = 1;
constexpr uint8_t SPADE_ACTION_DIG = 2;

PlayerTarget target = {0, PLAYER_PART_NONE, PLAYER_TARGET_NONE};

float clock_now(void) { return static_cast<float>(player_render_clock ? player_render_clock() : window_time()); }

float frac(float v) { return v - std::trunc(v); }

// The triangle wave of a fraction t: -1 at 0, 1 at 0.5, -1 at 1.
float triangle(float t) { return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t; }

struct Vec3 {
    float x, y, z;
};

Vec3 normalised(const PlayerVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(l > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {v.x / l, v.y / l, v.z / l};
}

// A block cell of a position, or -1 (the default light) where it is no number.
int cell_of(float v) { return std::isfinite(v) && v >= 0.0f && v < 1e6f ? static_cast<int>(v) : -1; }

bool crouching(const Player* p) { return (p->keys & PLAYER_KEY_CROUCH) != 0; }
bool sprinting(const Player* p) { return (p->keys & PLAYER_KEY_SPRINT) != 0; }
bool aiming(const Player* p) {
    return p->held_item == TOOL_GUN && (p->buttons & PLAYER_BUTTON_SECONDARY) && !sprinting(p);
}
bool local_in_first_person(int id) { return id == local_player_id && camera.mode == CAMERA_FIRST_PERSON; }
bool is_local_in_first_person(const Player* p) {
    return p == &players[local_player_id] && camera.mode == CAMERA_FIRST_PERSON;
}

// Whether the player is seen through his own eyes: arms and item only.
bool seen_in_first_person(int id) {
    if (local_in_first_person(id))
        return true;
    return (camera.mode == CAMERA_SPECTATOR || camera.mode == CAMERA_BODY_VIEW) && camera.follow &&
           camera.follow_id == id;
}

int bit_index(int bit) {
    int i = 0;
    while (bit > 1) {
        bit >>= 1;
        i++;
    }
    return i;
}

// One walk over a player.
struct Pass {
    const Player* p;
    int id;
    const Ray* ray;      // null: no hit test
    PlayerBodyHit* hit;  // null: no hit test
    bool draw;
    float now;
    bool crouched;
    bool first_person;
    Vec3 facing;         // the smoothed view, normalised
    Vec3 anchor;         // where the body hangs from
    bool casing_written;
    PlayerVec3 casing_origin, casing_direction;
};

// The current placement of one model: drawn, and tested when it has a part bit.
void part(Pass& pass, KV6Model* model, uint8_t team, int bit) {
    if (pass.draw) {
        matrix_send_modelview();
        kv6_render(model, team);
    }
    if (bit && pass.ray && pass.hit) {
        const float d = kv6_intersect(model, pass.ray);
        if (d >= 0.0f) {
            pass.hit->parts |= static_cast<uint8_t>(bit);
            pass.hit->distance[bit_index(bit)] = d;
        }
    }
}

void face_along(float x, float y, float z) {
    matrix_aim(x, y, z);
    matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
}

void set_team_color(uint8_t team) {
    const Team* t = network_state_team(team);
    if (t)
        glColor3ub(t->red, t->green, t->blue);
    else
        glColor3ub(255, 255, 255);
}

// The name over a player, turned to the free camera, drawn over everything.
void name_tag(const Pass& pass) {
    const Player* p = pass.p;
    if (!pass.draw || camera.mode != CAMERA_SPECTATOR || camera.follow || p->team == TEAM_SPECTATOR)
        return;
    matrix_save();
    matrix_translate(p->position.x, p->eye.y + player_height(p) + NAME_TAG_LIFT, p->position.z);
    matrix_rotate(camera.yaw * DEGREES_PER_RADIAN + 180.0f, 0.0f, 1.0f, 0.0f);
    matrix_rotate(-camera.polar * DEGREES_PER_RADIAN + 90.0f, 1.0f, 0.0f, 0.0f);
    matrix_scale_uniform(NAME_TAG_SCALE);
    matrix_send_modelview();
    set_team_color(p->team);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, NAME_TAG_ALPHA);
    glDisable(GL_DEPTH_TEST);
    font_select(FONT_FIXEDSYS);
    font_centered(0.0f, 0.0f, NAME_TAG_SIZE, p->name);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    matrix_restore();
}

// A corpse lies where the body fell; in the bottom layer it floats and rocks.
void dead_body(Pass& pass) {
    const Player* p = pass.p;
    if (!pass.draw || (pass.id == local_player_id && camera.mode == CAMERA_DEATH))
        return;
    matrix_save();
    matrix_translate(p->position.x, p->position.y + DEAD_LIFT, p->position.z);
    face_along(pass.facing.x, 0.0f, pass.facing.z);
    if (p->velocity.y < FLOATING_BODY_SPEED && p->position.y < FLOATING_BODY_HEIGHT) {
        const float wave = std::sin(FLOAT_RATE * pass.now);
        matrix_translate(0.0f, (wave - 1.0f) * FLOAT_DEPTH, 0.0f);
        matrix_rotate(wave * FLOAT_ROLL, 1.0f, 0.0f, 0.0f);
    }
    part(pass, &kv6_models[KV6_PLAYERDEAD], p->team, 0);
    matrix_restore();
}

void head(Pass& pass) {
    const Player* p = pass.p;
    const KV6Model* m = &kv6_models[KV6_PLAYERHEAD];
    const PlayerVec3& o = p->orientation;
    const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    matrix_save();
    matrix_translate(pass.anchor.x, pass.anchor.y, pass.anchor.z);
    matrix_translate(0.0f, (BODY_VOXEL * length - BODY_VOXEL) * m->zpiv, 0.0f);
    matrix_scale_uniform(length);
    face_along(pass.facing.x, pass.facing.y, pass.facing.z);
    part(pass, &kv6_models[KV6_PLAYERHEAD], p->team, PLAYER_PART_BIT_HEAD);
    matrix_restore();
}

KV6Model* torso_model(const Pass& pass) { return &kv6_models[pass.crouched ? KV6_PLAYERTORSOC : KV6_PLAYERTORSO]; }
KV6Model* leg_model(const Pass& pass) { return &kv6_models[pass.crouched ? KV6_PLAYERLEGC : KV6_PLAYERLEG]; }

void torso(Pass& pass) {
    matrix_save();
    matrix_translate(pass.anchor.x, pass.anchor.y, pass.anchor.z - TORSO_SET_BACK);
    face_along(pass.facing.x, 0.0f, pass.facing.z);
    part(pass, torso_model(pass), pass.p->team, PLAYER_PART_BIT_TORSO);
    matrix_restore();
}

// An intel its carrier holds, on his back, in the colour of the team it belongs to.
void carried_intel(Pass& pass, uint8_t intel_team) {
    const KV6Model* t = torso_model(pass);
    KV6Model* intel = &kv6_models[KV6_INTEL];
    const float s = t->scale;
    const float lift = pass.crouched ? INTEL_LIFT_CROUCHED : INTEL_LIFT_STANDING;
    matrix_save();
    matrix_translate(pass.anchor.x, pass.anchor.y, pass.anchor.z);
    matrix_aim(-pass.facing.z, 0.0f, pass.facing.x);
    matrix_translate((t->xsiz - intel->xsiz) * 0.5f * s, -(intel->zsiz * lift + t->zpiv - t->zsiz * 0.5f) * s,
                     (t->ypiv + intel->ypiv) * s);
    matrix_scale_uniform(s / intel->scale);
    if (pass.crouched)
        matrix_rotate(INTEL_TILT_CROUCHED, 1.0f, 0.0f, 0.0f);
    part(pass, intel, intel_team, 0);
    matrix_restore();
}

void carried_intels(Pass& pass) {
    if (!pass.draw || gamestate.gamemode != GAMEMODE_CTF)
        return;
    const PacketCTFState& ctf = gamestate.ctf;
    if ((ctf.intels & 1) && ctf.team_1_holder == pass.id)
        carried_intel(pass, 0);
    if ((ctf.intels & 2) && ctf.team_2_holder == pass.id)
        carried_intel(pass, 1);
}

// How far the legs swing now: the stride's phase (-1 .. 1), and the swing forward (about x) and
// sideways (about z) from the velocity along and across the facing. Facing straight up or down
// there is no horizontal facing and no swing.
void leg_swing(const Pass& pass, float* forward, float* sideways) {
    const Player* p = pass.p;
    *forward = *sideways = 0.0f;
    const float ox = p->orientation.x, oz = p->orientation.z;
    const float length = std::sqrt(ox * ox + oz * oz);
    if (!(length > 0.0f))
        return;
    const float fx = ox / length, fz = oz / length;
    const float n = fx * fx + fz * fz;
    const float vx = p->velocity.x, vz = p->velocity.z;
    const float along = (vx * fx + vz * fz) / n;
    const float across = LEG_SWING_FORWARD * (vz * fx - vx * fz) / n;
    const float interval = sprinting(p) ? STRIDE_SPRINTING : STRIDE_WALKING;
    // Within a stride the phase runs from -1 to 1. Strides change only while a movement key is
    // held, so a body drifting on without one would swing its legs round and round: it keeps the
    // stride's end.
    float phase = std::clamp(2.0f * (pass.now - p->stride_time) / interval - 1.0f, -1.0f, 1.0f);
    if (p->stride_phase == 0)
        phase = -phase;
    *forward = phase * LEG_SWING * LEG_SWING_FORWARD * along;
    *sideways = phase * LEG_SWING * across;
}

void legs(Pass& pass) {
    const KV6Model* t = torso_model(pass);
    KV6Model* leg = leg_model(pass);
    const float side = (t->xsiz - leg->xsiz) * BODY_HALF_VOXEL;
    const float drop = t->zsiz * BODY_VOXEL;
    float forward, sideways;
    leg_swing(pass, &forward, &sideways);
    for (int i = 0; i < 2; i++) {
        const float sign = i == 0 ? 1.0f : -1.0f;
        matrix_save();
        matrix_translate(pass.anchor.x, pass.anchor.y, pass.anchor.z);
        face_along(pass.facing.x, 0.0f, pass.facing.z);
        if (pass.crouched)
            matrix_translate(sign * side, -CROUCHED_LEG_DROP * drop, -CROUCHED_LEG_BACK * drop);
        else
            matrix_translate(sign * side, -drop, 0.0f);
        matrix_rotate(sign * forward, 1.0f, 0.0f, 0.0f);
        matrix_rotate(sign * sideways, 0.0f, 0.0f, 1.0f);
        part(pass, leg, pass.p->team, i == 0 ? PLAYER_PART_BIT_LEG_1 : PLAYER_PART_BIT_LEG_2);
        matrix_restore();
    }
}

KV6Model* held_model(const Pass& pass) {
    const Player* p = pass.p;
    switch (p->held_item) {
    case TOOL_SPADE:
        return &kv6_models[KV6_SPADE];
    case TOOL_BLOCK: {
        KV6Model* block = &kv6_models[KV6_BLOCK];
        block->red = p->block_color[0] / 255.0f;
        block->green = p->block_color[1] / 255.0f;
        block->blue = p->block_color[2] / 255.0f;
        return block;
    }
    case TOOL_GUN:
        // The scope takes the place of the gun while aiming through it.
        if (p->weapon > WEAPON_SHOTGUN || (pass.first_person && aiming(p)))
            return nullptr;
        return &kv6_models[KV6_SEMI + p->weapon];
    case TOOL_GRENADE:
        return &kv6_models[KV6_GRENADE];
    default:
        return nullptr;
    }
}

// The spade in first person turns about its own pivot.
void spade_about_pivot(const Pass& pass) {
    const Player* p = pass.p;
    if (!pass.first_person || p->held_item != TOOL_SPADE || pass.now - p->item_lowered_time < TOOL_READY_SECONDS)
        return;
    const KV6Model* spade = &kv6_models[KV6_SPADE];
    const float lift = (spade->zpiv - spade->zsiz) * ITEM_VOXEL;
    float angles[2];
    player_spade_angles(p, angles);
    matrix_translate(0.0f, lift, 0.0f);
    matrix_rotate(angles[0], 1.0f, 0.0f, 0.0f);
    matrix_rotate(angles[1], 0.0f, 1.0f, 0.0f);
    matrix_translate(0.0f, -lift, 0.0f);
}

void casing_data(Pass& pass) {
    float from[4] = {CASING_FROM[0], CASING_FROM[1], CASING_FROM[2], 1.0f};
    float towards[4] = {CASING_TOWARDS[0], CASING_TOWARDS[1], CASING_TOWARDS[2], 1.0f};
    matrix_transform_point(from);
    matrix_transform_point(towards);
    pass.casing_written = true;
    pass.casing_origin = {from[0], from[1], from[2]};
    pass.casing_direction = {from[0] - towards[0], from[1] - towards[1], from[2] - towards[2]};
}

// The arms where the placement stands, then the held item in the right fist.
void arms_and_item(Pass& pass) {
    if (!pass.first_person || settings.show_held_item)
        part(pass, &kv6_models[KV6_PLAYERARMS], pass.p->team, PLAYER_PART_BIT_ARMS);
    if (!pass.draw)
        return;
    matrix_translate(ITEM_X, 0.0f, ITEM_Z);
    spade_about_pivot(pass);
    if (KV6Model* item = held_model(pass))
        part(pass, item, pass.p->team, 0);
    casing_data(pass);
}

void third_person_arms(Pass& pass) {
    const Player* p = pass.p;
    matrix_save();
    matrix_translate(pass.anchor.x, pass.anchor.y + ARMS_CROUCH_LIFT * (pass.crouched ? 1.0f : 0.0f) - ARMS_DROP,
                     pass.anchor.z);
    face_along(pass.facing.x, pass.facing.y, pass.facing.z);
    if (sprinting(p) && !pass.crouched)
        matrix_rotate(SPRINT_TILT, 1.0f, 0.0f, 0.0f);
    if (p->held_item == TOOL_SPADE) {
        float angles[2];
        player_spade_angles(p, angles);
        matrix_rotate(angles[0], 1.0f, 0.0f, 0.0f);
        matrix_rotate(angles[1], 0.0f, 1.0f, 0.0f);
    }
    arms_and_item(pass);
    matrix_restore();
}

void first_person_view(Pass& pass) {
    const Player* p = pass.p;
    matrix_save();
    matrix_translate(pass.anchor.x, pass.anchor.y, pass.anchor.z);
    face_along(pass.facing.x, pass.facing.y, pass.facing.z);
    matrix_translate(0.0f, -VIEW_DROP, -VIEW_BACK);
    if (p->alive) {
        float offset[3];
        player_view_offset(p, offset);
        const float speed = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
        const float bob = triangle(frac(pass.now)) * VIEW_BOB * speed;
        matrix_translate(offset[0], offset[1], offset[2] + bob);
    }
    if (sprinting(p) && !pass.crouched)
        matrix_rotate(SPRINT_TILT, 1.0f, 0.0f, 0.0f);
    const float raised = pass.now - p->item_lowered_time;
    if (raised < ITEM_RAISE_SECONDS)
        matrix_rotate(ITEM_RAISE_FROM - ITEM_RAISE_RATE * raised, 1.0f, 0.0f, 0.0f);
    arms_and_item(pass);
    matrix_restore();
}

// The walk over one player, on model_matrix, leaving every matrix as it found it.
void walk(Pass& pass) {
    const Player* p = pass.p;
    float* previous = matrix_current();
    matrix_use(model_matrix);
    matrix_save();
    matrix_set_identity();
    if (pass.draw)
        kv6_calclight(cell_of(p->position.x), cell_of(p->position.y), cell_of(p->position.z));
    name_tag(pass);
    if (!p->alive) {
        dead_body(pass);
    } else {
        pass.first_person = seen_in_first_person(pass.id);
        const float height = pass.id == local_player_id
                                 ? player_height(p)
                                 : (pass.crouched ? BODY_HEIGHT_CROUCHED : BODY_HEIGHT_STANDING);
        pass.anchor = {p->eye.x, p->eye.y + height, p->eye.z};
        if (pass.first_person) {
            first_person_view(pass);
        } else {
            head(pass);
            torso(pass);
            carried_intels(pass);
            legs(pass);
            third_person_arms(pass);
        }
    }
    matrix_use(model_matrix);
    matrix_restore();
    matrix_use(previous);
}

Pass pass_of(const Player* p, int id, const Ray* ray, bool draw, PlayerBodyHit* hit) {
    Pass pass{};
    pass.p = p;
    pass.id = id;
    pass.ray = ray;
    pass.hit = hit;
    pass.draw = draw;
    pass.now = clock_now();
    pass.crouched = crouching(p);
    pass.facing = normalised(p->orientation_smooth);
    return pass;
}

} // namespace

const PlayerTarget& player_target = target;

int player_body_hit_part(const PlayerBodyHit* hit, float* distance) {
    struct Order {
        int bit, code;
    };
    static constexpr Order ORDER[] = {{PLAYER_PART_BIT_HEAD, PLAYER_PART_HEAD},
                                      {PLAYER_PART_BIT_TORSO, PLAYER_PART_TORSO},
                                      {PLAYER_PART_BIT_LEG_2, PLAYER_PART_LEGS},
                                      {PLAYER_PART_BIT_LEG_1, PLAYER_PART_LEGS},
                                      {PLAYER_PART_BIT_ARMS, PLAYER_PART_ARMS}};
    for (const Order& o : ORDER) {
        if (hit->parts & o.bit) {
            if (distance)
                *distance = hit->distance[bit_index(o.bit)];
            return o.code;
        }
    }
    return PLAYER_PART_NONE;
}

void player_render(Player* p, int id, const Ray* ray, bool draw, PlayerBodyHit* hit) {
    Pass pass = pass_of(p, id, ray, draw, hit);
    walk(pass);
    if (pass.casing_written) {
        p->casing_origin = pass.casing_origin;
        p->casing_direction = pass.casing_direction;
        p->casing_fresh = 1;
    }
}

void player_body_hit(const Player* p, int id, const Ray* ray, PlayerBodyHit* hit) {
    Pass pass = pass_of(p, id, ray, false, hit);
    walk(pass);
}

namespace {

// The farthest corner of a model's box from its pivot, in world units.
float corner_reach(const KV6Model& m) {
    float reach = 0.0f;
    for (int corner = 0; corner < 8; corner++) {
        const float x = ((corner & 1) ? m.xsiz : 0) - m.xpiv, y = ((corner & 2) ? m.ysiz : 0) - m.ypiv,
                    z = ((corner & 4) ? m.zsiz : 0) - m.zpiv;
        reach = std::max(reach, std::sqrt(x * x + y * y + z * z) * m.scale);
    }
    return reach;
}

// How far from the body's anchor any box the hit test of a body seen from outside can lie, part by
// part: the farthest corner of the model from its pivot (rotations keep that distance) plus how far
// the part's pivot is moved from the anchor. Legs go down by the torso's height (or, crouched, down
// and back by shares of it) and sideways; the arms hang a little lower; the head grows with the
// orientation's length.
float parts_reach(void) {
    float reach = 0.0f;
    for (int t : {KV6_PLAYERTORSO, KV6_PLAYERTORSOC}) {
        const KV6Model& torso = kv6_models[t];
        reach = std::max(reach, corner_reach(torso) + TORSO_SET_BACK);
        for (int l : {KV6_PLAYERLEG, KV6_PLAYERLEGC}) {
            const KV6Model& leg = kv6_models[l];
            const float side = std::fabs(static_cast<float>(torso.xsiz - leg.xsiz)) * BODY_HALF_VOXEL;
            const float drop = torso.zsiz * BODY_VOXEL;
            const float down = std::max(drop, std::hypot(CROUCHED_LEG_DROP * drop, CROUCHED_LEG_BACK * drop));
            reach = std::max(reach, corner_reach(leg) + std::hypot(side, down));
        }
    }
    return std::max(reach, corner_reach(kv6_models[KV6_PLAYERARMS]) + ARMS_DROP);
}

float body_reach(const Player* p) {
    // The models load once; their reach is worked out again only should their boxes change.
    static float cached = 0.0f;
    static float cached_boxes[5][6] = {};
    static bool known = false;
    float boxes[5][6];
    int i = 0;
    for (int m : {KV6_PLAYERTORSO, KV6_PLAYERTORSOC, KV6_PLAYERLEG, KV6_PLAYERLEGC, KV6_PLAYERARMS}) {
        const KV6Model& k = kv6_models[m];
        const float box[6] = {float(k.xsiz), float(k.ysiz), float(k.zsiz), k.xpiv, k.ypiv, k.zpiv};
        std::copy(box, box + 6, boxes[i++]);
    }
    if (!known || !std::equal(&boxes[0][0], &boxes[0][0] + 30, &cached_boxes[0][0])) {
        cached = parts_reach();
        std::copy(&boxes[0][0], &boxes[0][0] + 30, &cached_boxes[0][0]);
        known = true;
    }
    const KV6Model& head = kv6_models[KV6_PLAYERHEAD];
    const float o = std::sqrt(p->orientation.x * p->orientation.x + p->orientation.y * p->orientation.y +
                              p->orientation.z * p->orientation.z);
    return std::max(cached, o * corner_reach(head) + std::fabs((BODY_VOXEL * o - BODY_VOXEL) * head.zpiv));
}

// Whether the ray passes near enough to the body for any part to be hit: most rays of a shot pass
// far from most players, and this spares them the walk through every part.
bool ray_near_body(const Player* p, int id, const Ray* ray) {
    // The first-person view moves the arms with the dig, the walk and the raise: no bound here.
    if (seen_in_first_person(id))
        return true;
    const float dl = std::sqrt(ray->direction_x * ray->direction_x + ray->direction_y * ray->direction_y +
                               ray->direction_z * ray->direction_z);
    if (!(dl > 0.0f) || !std::isfinite(dl))
        return true; // nothing to measure along: the walk decides
    const float ux = ray->direction_x / dl, uy = ray->direction_y / dl, uz = ray->direction_z / dl;
    // The anchor hangs at most the standing eye height above the eye.
    const float cx = p->eye.x - ray->origin_x, cy = p->eye.y + BODY_HEIGHT_STANDING - ray->origin_y,
                cz = p->eye.z - ray->origin_z;
    const float along = std::max(0.0f, cx * ux + cy * uy + cz * uz);
    const float qx = cx - along * ux, qy = cy - along * uy, qz = cz - along * uz;
    const float reach = body_reach(p) + EYE_HEIGHT_MARGIN;
    const float miss2 = qx * qx + qy * qy + qz * qz;
    return !(miss2 > reach * reach);
}

} // namespace

int player_ray_part(const Player* p, int id, const Ray* ray, float* distance) {
    if (!ray_near_body(p, id, ray))
        return PLAYER_PART_NONE;
    PlayerBodyHit hit = {};
    player_body_hit(p, id, ray, &hit);
    return player_body_hit_part(&hit, distance);
}

namespace {

// One remote player within the view and the render distance: drawn, and the cross-hair target when
// the camera's ray hits him nearer than anyone before.
void draw_and_target(Player* p, int id, const Ray& ray, float reach) {
    if (frustum_box_test(p->position.x, p->position.y, p->position.z, FRUSTUM_HALF_WIDTH, FRUSTUM_HEIGHT) == 0)
        return;
    const float hx = p->position.x - camera.x, hz = p->position.z - camera.z;
    if (!(hx * hx + hz * hz <= reach * reach))
        return;
    PlayerBodyHit hit = {};
    player_render(p, id, &ray, true, &hit);
    float distance = 0.0f;
    const int part = player_body_hit_part(&hit, &distance);
    if (part != PLAYER_PART_NONE && distance < target.distance) {
        target.player = id;
        target.part = part;
        target.distance = distance;
    }
}

} // namespace

void players_render(void) {
    target.part = PLAYER_PART_NONE;
    target.distance = PLAYER_TARGET_NONE;
    float dx, dy, dz;
    camera_direction(&dx, &dy, &dz);
    const Ray ray = {camera.x, camera.y, camera.z, dx, dy, dz};
    const float reach = settings.render_distance + DRAW_BEYOND_RENDER_DISTANCE;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player* p = &players[id];
        // Every connected player's spade and shots are simulated, drawn or not; his shots after his
        // drawing, which places the cartridge cases.
        if (!p->connected)
            continue;
        spade_update(p, id);
        if (id == local_player_id)
            continue;
        if (p->team != TEAM_SPECTATOR)
            draw_and_target(p, id, ray, reach);
        remote_fire_update(p, id);
    }
}

void player_render_local(void) {
    Player* p = &players[local_player_id];
    if (!p->connected || p->team == TEAM_SPECTATOR)
        return;
    // The view model is drawn over the world, a little lower, trailing vertical moves. Only the
    // first-person camera keeps its height; a body seen from outside stays where it is.
    const bool first_person = camera.mode == CAMERA_FIRST_PERSON;
    const float eye_y = p->eye.y;
    float* previous = matrix_current();
    if (first_person) {
        p->eye.y = camera.view_model_y;
        glDepthRange(0.0, VIEW_MODEL_DEPTH_FAR);
        matrix_use(projection_matrix);
        matrix_save();
        matrix_translate(0.0f, -VIEW_MODEL_PROJECTION_DROP, 0.0f);
        matrix_send_projection();
        matrix_use(previous);
    }
    player_render(p, local_player_id, nullptr, true, nullptr);
    if (first_person) {
        matrix_use(projection_matrix);
        matrix_restore();
        matrix_send_projection();
        matrix_use(previous);
        glDepthRange(0.0, 1.0);
        p->eye.y = eye_y;
    }
}

void player_view_offset(const Player* p, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    const float now = clock_now();
    if (!is_local_in_first_person(p) || now - p->tool_use_time < TOOL_READY_SECONDS)
        return;
    switch (p->held_item) {
    case TOOL_GUN: {
        if (!player_render_hooks.local_gun)
            return;
        const PlayerRenderGun gun = player_render_hooks.local_gun();
        const float since = now - gun.last_shot;
        if (gun.magazine > 0 && gun.fire_delay > 0.0f && since < gun.fire_delay)
            out[2] = -gun.kick * (1.0f - since / gun.fire_delay);
        return;
    }
    case TOOL_SPADE: {
        const float a = now - p->spade_time;
        if (p->spade_action != SPADE_ACTION_DIG || a > SPADE_DIG_END)
            return;
        if (a > SPADE_DIG_OUT && a <= SPADE_DIG_HOLD)
            out[2] = (a - SPADE_DIG_OUT) / SPADE_DIG_STEP * SPADE_DIG_PUSH;
        else if (a > SPADE_DIG_HOLD)
            out[2] = (SPADE_DIG_STEP - (a - SPADE_DIG_HOLD)) / SPADE_DIG_STEP * SPADE_DIG_PUSH;
        return;
    }
    case TOOL_GRENADE:
        if (p->buttons & PLAYER_BUTTON_PRIMARY) {
            const float c = (now - p->primary_time) * GRENADE_DRAW_BACK;
            out[0] = -c;
            out[1] = c;
        }
        return;
    default:
        return;
    }
}

void player_spade_angles(const Player* p, float out[2]) {
    out[0] = out[1] = 0.0f;
    const float a = clock_now() - p->spade_time;
    if ((p->spade_action == SPADE_ACTION_HIT && a > SPADE_HIT_SECONDS) ||
        (p->spade_action == SPADE_ACTION_DIG && a > SPADE_DIG_END))
        return;
    if (is_local_in_first_person(p)) {
        if (p->spade_action == SPADE_ACTION_HIT) {
            out[0] = (1.0f - frac(SPADE_HIT_RATE * a)) * SPADE_HIT_SWING;
        } else if (p->spade_action == SPADE_ACTION_DIG) {
            if (a <= SPADE_DIG_OUT) {
                out[0] = SPADE_DIG_SWING - (1.0f - frac(SPADE_DIG_RATE * a)) * SPADE_DIG_SWING;
                out[1] = -a / SPADE_DIG_OUT * SPADE_DIG_TURN;
            } else if (a <= SPADE_DIG_HOLD) {
                out[0] = SPADE_DIG_SWING;
                out[1] = -SPADE_DIG_TURN;
            } else {
                const float b = a - SPADE_DIG_HOLD;
                out[0] = (1.0f - frac(b / SPADE_DIG_STEP)) * SPADE_DIG_SWING;
                out[1] = b / SPADE_DIG_OUT * SPADE_DIG_TURN - SPADE_DIG_TURN;
            }
        }
        return;
    }
    float t;
    if (p->buttons & PLAYER_BUTTON_PRIMARY)
        t = frac(SPADE_REMOTE_HIT_RATE * a);
    else if (p->buttons & PLAYER_BUTTON_SECONDARY)
        t = frac(SPADE_REMOTE_DIG_RATE * a);
    else
        return;
    out[0] = (triangle(t) + 1.0f) * 0.5f * SPADE_REMOTE_SWING;
}
