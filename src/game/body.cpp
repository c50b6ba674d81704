// Every part is placed by the transforms the body has always been drawn with, worked on a matrix of
// the part's own from the identity: translate to where it hangs, aim it, move and turn it by the
// animation.
#include "game/body.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/matrix.h"
#include "game/box.h"
#include "platform/window.h"


namespace {

double (*body_clock)(void) = nullptr;

// Stances: how far above the eye the body hangs from. The local player's own record hangs from his
// eye height instead (so his view model sits at the camera).
constexpr float BODY_HEIGHT_STANDING = 0.85f;
constexpr float BODY_HEIGHT_CROUCHED = 0.8f;
// How far above the standing body height an anchor may lie (the eye height, 1.1), and a little more.
constexpr float EYE_HEIGHT_MARGIN = 0.3f;

// Body models are 0.1 to a voxel; half of that places a part by half its width.
constexpr float BODY_VOXEL = 0.1f;
constexpr float BODY_HALF_VOXEL = 0.05f;
// Held items are 0.05 to a voxel.
constexpr float ITEM_VOXEL = 0.05f;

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
constexpr float ITEM_RAISE_FROM = 45.0f;       // degrees below when the item starts coming up

constexpr float ITEM_X = -0.34f, ITEM_Z = 1.0f; // the item in the right fist
constexpr float TOOL_BESIDE[3] = {-0.16f, -0.08f, -0.1f}; // a tool in third person: out of the face's way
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

BodyShape shapes[BODY_MODEL_COUNT] = {};

float frac(float v) { return v - std::trunc(v); }

// The triangle wave of a fraction t: -1 at 0, 1 at 0.5, -1 at 1.
float triangle(float t) { return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t; }

PlayerVec3 normalised(const PlayerVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(l > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {v.x / l, v.y / l, v.z / l};
}

bool crouching(const Player& p) { return (p.keys & PLAYER_KEY_CROUCH) != 0; }
bool sprinting(const Player& p) { return (p.keys & PLAYER_KEY_SPRINT) != 0; }
bool aiming(const Player& p) { return p.held_item == TOOL_GUN && (p.buttons & PLAYER_BUTTON_SECONDARY) && !sprinting(p); }

int bit_index(int bit) {
    int i = 0;
    while (bit > 1) {
        bit >>= 1;
        i++;
    }
    return i;
}

// One placement under way: the record, the view, and the parts placed so far.
struct Placing {
    const Player& p;
    const BodyView& view;
    BodyPlacement* out;
    bool crouched;
    PlayerVec3 facing; // the smoothed view, normalised
    PlayerVec3 anchor; // where the body hangs from
};

// A part's matrix, starting at a point of the world.
struct Placed {
    float m[16];
    explicit Placed(const PlayerVec3& at) {
        matrix_identity(m);
        matrix_translate_of(m, at.x, at.y, at.z);
    }
    void translate(float x, float y, float z) { matrix_translate_of(m, x, y, z); }
    void rotate(float angle, float x, float y, float z) { matrix_rotate_of(m, angle, x, y, z); }
    void scale(float s) { matrix_scale_of(m, s); }
    void aim(float x, float y, float z) { matrix_aim_of(m, x, y, z); }
    // Aimed along a direction, then turned so that the model's depth points along it.
    void face(float x, float y, float z) {
        aim(x, y, z);
        rotate(90.0f, 0.0f, 1.0f, 0.0f);
    }
};

void add(Placing& s, int model, const Placed& placed, uint8_t team, int bit) {
    if (s.out->count >= BODY_PARTS_MAX)
        return;
    BodyPart& part = s.out->parts[s.out->count++];
    part.model = model;
    part.hit_bit = bit;
    part.team = team;
    std::memcpy(part.matrix, placed.m, sizeof part.matrix);
}

int torso_model(const Placing& s) { return s.crouched ? BODY_TORSO_CROUCHED : BODY_TORSO; }
int leg_model(const Placing& s) { return s.crouched ? BODY_LEG_CROUCHED : BODY_LEG; }

// A corpse lies where the body fell; in the bottom layer it floats and rocks.
void dead_body(Placing& s) {
    const Player& p = s.p;
    if (s.view.hide_corpse)
        return;
    Placed placed({p.position.x, p.position.y + DEAD_LIFT, p.position.z});
    placed.face(s.facing.x, 0.0f, s.facing.z);
    if (p.velocity.y < FLOATING_BODY_SPEED && p.position.y < FLOATING_BODY_HEIGHT) {
        const float wave = std::sin(FLOAT_RATE * s.view.now);
        placed.translate(0.0f, (wave - 1.0f) * FLOAT_DEPTH, 0.0f);
        placed.rotate(wave * FLOAT_ROLL, 1.0f, 0.0f, 0.0f);
    }
    add(s, BODY_DEAD, placed, p.team, 0);
}

void head(Placing& s) {
    const PlayerVec3& o = s.p.orientation;
    const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    Placed placed(s.anchor);
    placed.translate(0.0f, (BODY_VOXEL * length - BODY_VOXEL) * shapes[BODY_HEAD].zpiv, 0.0f);
    placed.scale(length);
    placed.face(s.facing.x, s.facing.y, s.facing.z);
    add(s, BODY_HEAD, placed, s.p.team, PLAYER_PART_BIT_HEAD);
}

void torso(Placing& s) {
    Placed placed({s.anchor.x, s.anchor.y, s.anchor.z - TORSO_SET_BACK});
    placed.face(s.facing.x, 0.0f, s.facing.z);
    add(s, torso_model(s), placed, s.p.team, PLAYER_PART_BIT_TORSO);
}

// An intel its carrier holds, on his back, in the colour of the team it belongs to.
void carried_intel(Placing& s, uint8_t intel_team) {
    const BodyShape& t = shapes[torso_model(s)];
    const BodyShape& intel = shapes[BODY_INTEL];
    const float scale = t.scale;
    const float lift = s.crouched ? INTEL_LIFT_CROUCHED : INTEL_LIFT_STANDING;
    Placed placed(s.anchor);
    placed.aim(-s.facing.z, 0.0f, s.facing.x);
    placed.translate((t.xsiz - intel.xsiz) * 0.5f * scale, -(intel.zsiz * lift + t.zpiv - t.zsiz * 0.5f) * scale,
                     (t.ypiv + intel.ypiv) * scale);
    // A model that did not load has no size to scale by.
    placed.scale(intel.scale > 0.0f ? scale / intel.scale : 0.0f);
    if (s.crouched)
        placed.rotate(INTEL_TILT_CROUCHED, 1.0f, 0.0f, 0.0f);
    add(s, BODY_INTEL, placed, intel_team, 0);
}

void carried_intels(Placing& s) {
    if (s.view.intels & 1)
        carried_intel(s, 0);
    if (s.view.intels & 2)
        carried_intel(s, 1);
}

// How far the legs swing now: the stride's phase (-1 .. 1), and the swing forward (about x) and
// sideways (about z) from the velocity along and across the facing. Facing straight up or down
// there is no horizontal facing and no swing.
void leg_swing(const Placing& s, float* forward, float* sideways) {
    const Player& p = s.p;
    *forward = *sideways = 0.0f;
    const float ox = p.orientation.x, oz = p.orientation.z;
    const float length = std::sqrt(ox * ox + oz * oz);
    if (!(length > 0.0f))
        return;
    const float fx = ox / length, fz = oz / length;
    const float n = fx * fx + fz * fz;
    const float vx = p.velocity.x, vz = p.velocity.z;
    const float along = (vx * fx + vz * fz) / n;
    const float across = LEG_SWING_FORWARD * (vz * fx - vx * fz) / n;
    const float interval = sprinting(p) ? STRIDE_SPRINTING : STRIDE_WALKING;
    // Within a stride the phase runs from -1 to 1. Strides change only while a movement key is
    // held, so a body drifting on without one would swing its legs round and round: it keeps the
    // stride's end.
    float phase = std::clamp(2.0f * (s.view.now - p.stride_time) / interval - 1.0f, -1.0f, 1.0f);
    if (p.stride_phase == 0)
        phase = -phase;
    *forward = phase * LEG_SWING * LEG_SWING_FORWARD * along;
    *sideways = phase * LEG_SWING * across;
}

void legs(Placing& s) {
    const BodyShape& t = shapes[torso_model(s)];
    const int leg = leg_model(s);
    const float side = (t.xsiz - shapes[leg].xsiz) * BODY_HALF_VOXEL;
    const float drop = t.zsiz * BODY_VOXEL;
    float forward, sideways;
    leg_swing(s, &forward, &sideways);
    for (int i = 0; i < 2; i++) {
        const float sign = i == 0 ? 1.0f : -1.0f;
        Placed placed(s.anchor);
        placed.face(s.facing.x, 0.0f, s.facing.z);
        if (s.crouched)
            placed.translate(sign * side, -CROUCHED_LEG_DROP * drop, -CROUCHED_LEG_BACK * drop);
        else
            placed.translate(sign * side, -drop, 0.0f);
        placed.rotate(sign * forward, 1.0f, 0.0f, 0.0f);
        placed.rotate(sign * sideways, 0.0f, 0.0f, 1.0f);
        add(s, leg, placed, s.p.team, i == 0 ? PLAYER_PART_BIT_LEG_1 : PLAYER_PART_BIT_LEG_2);
    }
}

// The model in the player's hand, or -1 for none.
int held_model(const Placing& s) {
    const Player& p = s.p;
    switch (p.held_item) {
    case TOOL_SPADE: return BODY_SPADE;
    case TOOL_BLOCK: return BODY_BLOCK;
    case TOOL_GUN:
        // The scope takes the place of the gun while aiming through it.
        if (p.weapon > WEAPON_SHOTGUN || (s.view.first_person && aiming(p)))
            return -1;
        return BODY_SEMI + p.weapon;
    case TOOL_GRENADE: return BODY_GRENADE;
    default: return -1;
    }
}

// The spade in first person turns about its own pivot once it is up.
void spade_about_pivot(const Placing& s, Placed& placed) {
    const Player& p = s.p;
    if (!s.view.first_person || p.held_item != TOOL_SPADE || s.view.now - p.item_lowered_time < PLAYER_ITEM_PAUSE)
        return;
    const BodyShape& spade = shapes[BODY_SPADE];
    const float lift = (spade.zpiv - spade.zsiz) * ITEM_VOXEL;
    float angles[2];
    body_spade_angles(p, s.view, angles);
    placed.translate(0.0f, lift, 0.0f);
    placed.rotate(angles[0], 1.0f, 0.0f, 0.0f);
    placed.rotate(angles[1], 0.0f, 1.0f, 0.0f);
    placed.translate(0.0f, -lift, 0.0f);
}

void casing_data(Placing& s, const Placed& item) {
    float from[4] = {CASING_FROM[0], CASING_FROM[1], CASING_FROM[2], 1.0f};
    float towards[4] = {CASING_TOWARDS[0], CASING_TOWARDS[1], CASING_TOWARDS[2], 1.0f};
    matrix_transform_point_by(item.m, from);
    matrix_transform_point_by(item.m, towards);
    s.out->has_casing = true;
    s.out->casing_origin = {from[0], from[1], from[2]};
    s.out->casing_direction = {from[0] - towards[0], from[1] - towards[1], from[2] - towards[2]};
}

// The arms where the placement stands, then the held item in the right fist.
void arms_and_item(Placing& s, Placed placed) {
    if (!s.view.first_person || s.view.show_held_item)
        add(s, BODY_ARMS, placed, s.p.team, PLAYER_PART_BIT_ARMS);
    placed.translate(ITEM_X, 0.0f, ITEM_Z);
    // Seen by others, a tool sits on the outside of the fist: however high he raises it, it stays
    // beside his face, not in front of it. The gun stays in line with his aim.
    if (!s.view.first_person && s.p.held_item != TOOL_GUN)
        placed.translate(TOOL_BESIDE[0], TOOL_BESIDE[1], TOOL_BESIDE[2]);
    spade_about_pivot(s, placed);
    const int item = held_model(s);
    if (item >= 0)
        add(s, item, placed, s.p.team, 0);
    if (s.p.held_item == TOOL_GUN)
        casing_data(s, placed);
}

void third_person_arms(Placing& s) {
    const Player& p = s.p;
    Placed placed({s.anchor.x, s.anchor.y + ARMS_CROUCH_LIFT * (s.crouched ? 1.0f : 0.0f) - ARMS_DROP, s.anchor.z});
    placed.face(s.facing.x, s.facing.y, s.facing.z);
    if (sprinting(p) && !s.crouched)
        placed.rotate(SPRINT_TILT, 1.0f, 0.0f, 0.0f);
    if (p.held_item == TOOL_SPADE) {
        float angles[2];
        body_spade_angles(p, s.view, angles);
        placed.rotate(angles[0], 1.0f, 0.0f, 0.0f);
        placed.rotate(angles[1], 0.0f, 1.0f, 0.0f);
    }
    arms_and_item(s, placed);
}

// The item comes up from below until it can act: over the gun's pause, or until a tool's pause
// after the switch window is over.
float raise_angle(const Player& p, const BodyView& view) {
    const float since = view.now - p.item_lowered_time;
    const float span = view.raise_seconds;
    if (!(since < span) || !(span > 0.0f))
        return 0.0f;
    return ITEM_RAISE_FROM - ITEM_RAISE_FROM / span * since;
}

void first_person_view(Placing& s) {
    const Player& p = s.p;
    Placed placed(s.anchor);
    placed.face(s.facing.x, s.facing.y, s.facing.z);
    placed.translate(0.0f, -VIEW_DROP, -VIEW_BACK);
    if (p.alive) {
        float offset[3];
        body_view_offset(p, s.view, offset);
        const float speed = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z);
        const float bob = triangle(frac(s.view.now)) * VIEW_BOB * speed;
        placed.translate(offset[0], offset[1], offset[2] + bob);
    }
    if (sprinting(p) && !s.crouched)
        placed.rotate(SPRINT_TILT, 1.0f, 0.0f, 0.0f);
    const float raise = raise_angle(p, s.view);
    if (raise != 0.0f)
        placed.rotate(raise, 1.0f, 0.0f, 0.0f);
    arms_and_item(s, placed);
}

void living_body(Placing& s) {
    const Player& p = s.p;
    const float height = s.view.own_record ? player_height(&p) : (s.crouched ? BODY_HEIGHT_CROUCHED : BODY_HEIGHT_STANDING);
    s.anchor = {p.eye.x, s.view.eye_y + height, p.eye.z};
    if (s.view.first_person) {
        first_person_view(s);
        return;
    }
    head(s);
    torso(s);
    carried_intels(s);
    legs(s);
    third_person_arms(s);
}

} // namespace

float body_shape_entry(const BodyShape& shape, const float matrix[16], const Ray& ray) {
    float corners[8][3];
    body_shape_corners(shape, corners);
    BoundingBox box{};
    for (int i = 0; i < 8; i++) {
        float v[4] = {corners[i][0], corners[i][1], corners[i][2], 1.0f};
        matrix_transform_point_by(matrix, v);
        if (i == 0) {
            box = {v[0], v[1], v[2], v[0], v[1], v[2]};
            continue;
        }
        box.min_x = std::min(box.min_x, v[0]);
        box.min_y = std::min(box.min_y, v[1]);
        box.min_z = std::min(box.min_z, v[2]);
        box.max_x = std::max(box.max_x, v[0]);
        box.max_y = std::max(box.max_y, v[1]);
        box.max_z = std::max(box.max_z, v[2]);
    }
    return box_ray_entry(&box, &ray);
}

namespace {

// The farthest corner of a model's box from its pivot, in world units.
float corner_reach(const BodyShape& m) {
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
// orientation's length. Worked out again whenever a box changes.
float parts_reach(void) {
    float reach = 0.0f;
    for (int t : {BODY_TORSO, BODY_TORSO_CROUCHED}) {
        const BodyShape& torso = shapes[t];
        reach = std::max(reach, corner_reach(torso) + TORSO_SET_BACK);
        for (int l : {BODY_LEG, BODY_LEG_CROUCHED}) {
            const BodyShape& leg = shapes[l];
            const float side = std::fabs(static_cast<float>(torso.xsiz - leg.xsiz)) * BODY_HALF_VOXEL;
            const float drop = torso.zsiz * BODY_VOXEL;
            const float down = std::max(drop, std::hypot(CROUCHED_LEG_DROP * drop, CROUCHED_LEG_BACK * drop));
            reach = std::max(reach, corner_reach(leg) + std::hypot(side, down));
        }
    }
    return std::max(reach, corner_reach(shapes[BODY_ARMS]) + ARMS_DROP);
}

float reach_of_parts = 0.0f;

float body_reach(const Player& p) {
    const BodyShape& head = shapes[BODY_HEAD];
    const float o = std::sqrt(p.orientation.x * p.orientation.x + p.orientation.y * p.orientation.y +
                              p.orientation.z * p.orientation.z);
    return std::max(reach_of_parts, o * corner_reach(head) + std::fabs((BODY_VOXEL * o - BODY_VOXEL) * head.zpiv));
}

// Whether the ray passes near enough to the body for any part to be hit: most rays of a shot pass
// far from most players, and this spares them the placement of every part.
bool ray_near_body(const Player& p, const BodyView& view, const Ray& ray) {
    // The first-person view moves the arms with the dig, the walk and the raise: no bound here.
    if (view.first_person)
        return true;
    const float dl = std::sqrt(ray.direction_x * ray.direction_x + ray.direction_y * ray.direction_y +
                               ray.direction_z * ray.direction_z);
    if (!(dl > 0.0f) || !std::isfinite(dl))
        return true; // nothing to measure along: the placement decides
    const float ux = ray.direction_x / dl, uy = ray.direction_y / dl, uz = ray.direction_z / dl;
    // The anchor hangs at most the standing eye height above the eye.
    const float cx = p.eye.x - ray.origin_x, cy = view.eye_y + BODY_HEIGHT_STANDING - ray.origin_y,
                cz = p.eye.z - ray.origin_z;
    const float along = std::max(0.0f, cx * ux + cy * uy + cz * uz);
    const float qx = cx - along * ux, qy = cy - along * uy, qz = cz - along * uz;
    const float reach = body_reach(p) + EYE_HEIGHT_MARGIN;
    const float miss2 = qx * qx + qy * qy + qz * qz;
    return !(miss2 > reach * reach);
}

} // namespace

void body_set_clock(double (*clock)(void)) { body_clock = clock; }

float body_now(void) { return static_cast<float>(body_clock ? body_clock() : window_time()); }

void body_set_shape(int model, const BodyShape& shape) {
    if (model < 0 || model >= BODY_MODEL_COUNT)
        return;
    shapes[model] = shape;
    reach_of_parts = parts_reach();
}

const BodyShape& body_shape(int model) { return shapes[model >= 0 && model < BODY_MODEL_COUNT ? model : 0]; }

void body_shape_corners(const BodyShape& shape, float corners[8][3]) {
    const float s = shape.scale;
    const float x[2] = {-shape.xpiv * s, (shape.xsiz - shape.xpiv) * s};
    const float y[2] = {-shape.zpiv * s, (shape.zsiz - shape.zpiv) * s};
    const float z[2] = {-shape.ypiv * s, (shape.ysiz - shape.ypiv) * s};
    for (int i = 0; i < 8; i++) {
        corners[i][0] = x[i & 1];
        corners[i][1] = y[i >> 1 & 1];
        corners[i][2] = z[i >> 2 & 1];
    }
}

int body_hit_part(const PlayerBodyHit* hit, float* distance) {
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

void body_place(const Player& p, const BodyView& view, BodyPlacement* out) {
    out->count = 0;
    out->has_casing = false;
    Placing s{p, view, out, crouching(p), normalised(p.orientation_smooth), {}};
    if (p.alive)
        living_body(s);
    else
        dead_body(s);
}

void body_ray_hits(const BodyPlacement& placement, const Ray& ray, PlayerBodyHit* hit) {
    for (int i = 0; i < placement.count; i++) {
        const BodyPart& part = placement.parts[i];
        // A model without a box (one that did not load) cannot be hit.
        const BodyShape& shape = shapes[part.model];
        if (!part.hit_bit || shape.xsiz == 0 || shape.ysiz == 0 || shape.zsiz == 0)
            continue;
        const float d = body_shape_entry(shape, part.matrix, ray);
        if (d >= 0.0f) {
            hit->parts |= static_cast<uint8_t>(part.hit_bit);
            hit->distance[bit_index(part.hit_bit)] = d;
        }
    }
}

void body_hit(const Player& p, const BodyView& view, const Ray& ray, PlayerBodyHit* hit) {
    if (!p.alive)
        return;
    BodyPlacement placement;
    body_place(p, view, &placement);
    body_ray_hits(placement, ray, hit);
}

int body_ray_part(const Player& p, const BodyView& view, const Ray& ray, float* distance) {
    if (!p.alive || !ray_near_body(p, view, ray))
        return PLAYER_PART_NONE;
    PlayerBodyHit hit = {};
    body_hit(p, view, ray, &hit);
    return body_hit_part(&hit, distance);
}

void body_view_offset(const Player& p, const BodyView& view, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    const float now = view.now;
    if (!view.local || now - p.tool_use_time < PLAYER_ITEM_PAUSE)
        return;
    switch (p.held_item) {
    case TOOL_GUN: {
        const BodyGun& gun = view.gun;
        const float since = now - gun.last_shot;
        if (gun.magazine > 0 && gun.fire_delay > 0.0f && since < gun.fire_delay)
            out[2] = -gun.kick * (1.0f - since / gun.fire_delay);
        return;
    }
    case TOOL_SPADE: {
        const float a = now - p.spade_time;
        if (p.spade_action != SPADE_DIG || a > SPADE_DIG_END)
            return;
        if (a > SPADE_DIG_OUT && a <= SPADE_DIG_HOLD)
            out[2] = (a - SPADE_DIG_OUT) / SPADE_DIG_STEP * SPADE_DIG_PUSH;
        else if (a > SPADE_DIG_HOLD)
            out[2] = (SPADE_DIG_STEP - (a - SPADE_DIG_HOLD)) / SPADE_DIG_STEP * SPADE_DIG_PUSH;
        return;
    }
    case TOOL_GRENADE:
        if (p.buttons & PLAYER_BUTTON_PRIMARY) {
            const float c = (now - p.primary_time) * GRENADE_DRAW_BACK;
            out[0] = -c;
            out[1] = c;
        }
        return;
    default: return;
    }
}

namespace {

void own_spade_angles(uint8_t action, float a, float out[2]) {
    if (action == SPADE_HIT) {
        out[0] = (1.0f - frac(SPADE_HIT_RATE * a)) * SPADE_HIT_SWING;
    } else if (action == SPADE_DIG) {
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
}

} // namespace

void body_spade_angles(const Player& p, const BodyView& view, float out[2]) {
    out[0] = out[1] = 0.0f;
    const float a = view.now - p.spade_time;
    if ((p.spade_action == SPADE_HIT && a > SPADE_HIT_SECONDS) || (p.spade_action == SPADE_DIG && a > SPADE_DIG_END))
        return;
    if (view.local) {
        own_spade_angles(p.spade_action, a, out);
        return;
    }
    float t;
    if (p.buttons & PLAYER_BUTTON_PRIMARY)
        t = frac(SPADE_REMOTE_HIT_RATE * a);
    else if (p.buttons & PLAYER_BUTTON_SECONDARY)
        t = frac(SPADE_REMOTE_DIG_RATE * a);
    else
        return;
    out[0] = (triangle(t) + 1.0f) * 0.5f * SPADE_REMOTE_SWING;
}
