/*
 * Chooses a bot's enemy, turns its view at a limited speed and works its gun and grenades through
 * the match's hooks. devbrain_perceive picks the nearest enemy it notices and stamps him in the
 * brain as the target; devbrain_fight reads that and turns, throws, shoots or reloads. A target
 * lives half a second past its last sighting, so perceiving must come round more often than that
 * for a fight to hold. A throw spans several steps: it is planned once, kept in the brain's edit
 * state, and goes before the gun until it is done or given up.
 */
#include "brain.h"
#include "brain_state.h"

#include "physics.h"
#include "rules.h"
#include "sight.h"

#include "game/grenade.h"
#include "game/inventory.h"
#include "game/player.h"
#include "game/weapon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr float PITCH_LIMIT = 1.45f;        // never quite straight up or down
constexpr float FIELD_OF_VIEW = 0.5f;       // the cosine of half its angle across: 120 degrees
constexpr float HEARD = 4.0f;               // this near, an enemy is noticed behind its back too
constexpr double HURT_MEMORY = 3.0;         // it turns to whoever hurt it this recently
constexpr double TARGET_MEMORY = 0.5;       // a target out of sight this long is lost
constexpr double AIM_REDRAW = 0.6;          // the aim's error changes this often
constexpr float CHEST = 0.6f;               // aimed at, below the position
constexpr float ALIGNED_MIN = 0.03f;        // radians: the aim counts as on target within this
// Sets how far off the aim may be: atan(0.45 / distance) is 0.09 radians at 5 blocks and falls to
// ALIGNED_MIN at 15, which rules from there on.
constexpr float BODY_HALF = 0.45f;
constexpr float MOVING_SPREAD = 1.5f;       // shots on the run spread more
constexpr double IDLE_RELOAD = 2.0;         // with nothing in sight this long, a half magazine is topped up
// Grenades: at a group of at least this many, this far off, not more often than that.
constexpr int GROUP = 2;
constexpr float GROUP_RADIUS = 6.0f;
constexpr float THROW_NEAREST = 8.0f, THROW_FARTHEST = 35.0f;
constexpr double THROW_PAUSE = 10.0;
constexpr double THROW_PATIENCE = 2.0;
constexpr float THROW_PITCH_LOW = -0.8f, THROW_PITCH_HIGH = 0.4f, THROW_PITCH_STEP = 0.1f;
constexpr float THROW_FUSE_MIN = 0.5f, THROW_FUSE_LATE = 0.2f;
constexpr int THROW_STEPS = 180;            // three seconds of flight at most

bool in_team(const DevPlayer& p) { return p.joined && p.alive && (p.team == 0 || p.team == 1); }

float wrap_angle(float a) {
    while (a > PI)
        a -= 2.0f * PI;
    while (a < -PI)
        a += 2.0f * PI;
    return a;
}

void eye_of(const DevPlayer& p, float out[3]) {
    out[0] = p.position[0];
    out[1] = p.position[1];
    out[2] = p.position[2] - DEVSIGHT_EYE_RISE;
}

void chest_of(const DevPlayer& p, float out[3]) {
    out[0] = p.position[0];
    out[1] = p.position[1];
    out[2] = p.position[2] + CHEST;
}

// A unit vector from one point to another, and the distance; false when they coincide.
bool towards(const float from[3], const float to[3], float out[3], float* length) {
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(l > 1e-4f))
        return false;
    for (int a = 0; a < 3; a++)
        out[a] = d[a] / l;
    if (length)
        *length = l;
    return true;
}

bool visible(const PlayerMap& map, const float eye[3], const DevPlayer& p) {
    float head[3], chest[3];
    eye_of(p, head);
    chest_of(p, chest);
    return devsight_clear(map, eye, head) || devsight_clear(map, eye, chest);
}

// ---- sight ----

bool noticed(const DevBrain* b, const DevBrainWorld& w, int id, const float eye[3]) {
    const DevPlayer& p = w.players[id];
    float to[3], d = 0.0f;
    if (!towards(eye, p.position, to, &d) || d > b->skill.sight)
        return false;
    const bool hurt_by = id == b->attacker && w.now - b->hurt_at < HURT_MEMORY;
    float view[3];
    devbrain_view(b, view);
    const float lv = std::hypot(view[0], view[1]), lt = std::hypot(to[0], to[1]);
    // The angle is measured across only, so an enemy far above or below still counts as in front;
    // one straight overhead has no direction across and gets 1.
    const float facing = lv > 1e-4f && lt > 1e-4f ? (view[0] * to[0] + view[1] * to[1]) / (lv * lt) : 1.0f;
    // The field of view is waived for the current target, for a recent attacker and within HEARD,
    // but the line of sight below is still required.
    if (d > HEARD && facing < FIELD_OF_VIEW && !hurt_by && id != b->target)
        return false;
    return visible(w.match.map(w.match.context), eye, p);
}

// ---- aim ----

void redraw_aim(DevBrain* b, double now) {
    if (now - b->aim_offset_at < AIM_REDRAW)
        return;
    b->aim_offset_at = now;
    std::uniform_real_distribution<float> r(-1.0f, 1.0f);
    b->aim_offset[0] = r(b->random) * b->skill.aim_error;
    b->aim_offset[1] = r(b->random) * b->skill.aim_error;
}

// Where it wants to look at the target: at his chest, off by its aim's error.
void aim_direction(DevBrain* b, const DevBrainWorld& w, float out[3], float* distance) {
    float eye[3], chest[3], to[3];
    eye_of(w.players[b->id], eye);
    chest_of(w.players[b->target], chest);
    towards(eye, chest, to, distance);
    redraw_aim(b, w.now);
    const float yaw = std::atan2(to[1], to[0]) + b->aim_offset[0];
    const float pitch = std::atan2(to[2], std::hypot(to[0], to[1])) + b->aim_offset[1];
    out[0] = std::cos(pitch) * std::cos(yaw);
    out[1] = std::cos(pitch) * std::sin(yaw);
    out[2] = std::sin(pitch);
}

float angle_between(const float a[3], const float b[3]) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    const float d = std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0f, 1.0f);
    return std::acos(d);
}

// ---- the gun ----

void reload(DevBrain* b, const DevBrainWorld& w, const DevAmmo& ammo) {
    const DevPlayer& me = w.players[b->id];
    const WeaponInfo* weapon = weapon_info(me.weapon);
    if (ammo.reserve < 1 || ammo.magazine >= weapon->magazine || w.now < b->reload_until)
        return;
    const int missing = std::min(weapon->magazine - ammo.magazine, ammo.reserve);
    // A gun loaded shell by shell takes its time per missing shell: at 0.5 seconds each, 4 missing
    // shells take 2 seconds. A reserve smaller than the gap shortens it.
    const double seconds = weapon->reload_by_shell ? double(weapon->reload_seconds) * missing : weapon->reload_seconds;
    w.match.reload(w.match.context, b->id);
    b->reload_until = w.now + seconds;
}

void fire(DevBrain* b, const DevBrainWorld& w, const DevBrainMove& m, const float wanted[3], float distance) {
    const DevPlayer& me = w.players[b->id];
    const DevAmmo ammo = devplay_ammo(w.play, b->id);
    if (ammo.magazine < 1) {
        b->trigger = false;
        return reload(b, w, ammo);
    }
    float view[3];
    devbrain_view(b, view);
    const float tolerance = std::max(ALIGNED_MIN, std::atan(BODY_HALF / std::max(distance, 1.0f)));
    const bool engaged = angle_between(view, wanted) < tolerance && w.now - b->target_since >= b->skill.reaction &&
                         w.now >= b->reload_until && devbrain_tool_ready(b, TOOL_GUN, w.now);
    if (!engaged) {
        b->trigger = false;
        return;
    }
    // The button counts as held between shots too; fire_delay only spaces the shots below.
    b->trigger = true;
    if (w.now - b->last_shot < double(weapon_info(me.weapon)->fire_delay))
        return;
    b->last_shot = w.now;
    w.match.shoot(w.match.context, b->id, b->skill.spread * (m.moving ? MOVING_SPREAD : 1.0f));
}

// ---- grenades ----

int group_around(const DevBrainWorld& w, int team, const float at[3]) {
    // The target himself is counted, so a GROUP of 2 asks for one more enemy near him. Height is
    // ignored.
    int n = 0;
    for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
        const DevPlayer& p = w.players[id];
        if (in_team(p) && p.team != team && std::hypot(p.position[0] - at[0], p.position[1] - at[1]) < GROUP_RADIUS)
            n++;
    }
    return n;
}

// The pitch whose flight passes nearest the point, tried as the grenades fly (game/grenade.h); the
// fuse runs out just after it gets there.
void plan_throw(DevBrain* b, const DevBrainWorld& w, const float at[3]) {
    float eye[3];
    eye_of(w.players[b->id], eye);
    const float yaw = std::atan2(at[1] - eye[1], at[0] - eye[0]);
    float best = 1e30f;
    // Negative pitches go up, so the search runs from a high lob to a throw down at the ground.
    // Each pitch flies its own simulated grenade through the map for 180 steps.
    for (float pitch = THROW_PITCH_LOW; pitch <= THROW_PITCH_HIGH; pitch += THROW_PITCH_STEP) {
        const float v[3] = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
        Grenade g = devphysics_grenade_at(eye, v);
        for (int step = 1; step <= THROW_STEPS; step++) {
            grenade_move_on(&g, DEVBRAIN_STEP, w.match.map(w.match.context));
            float now_at[3];
            devphysics_grenade_wire(g, now_at);
            const float dx = now_at[0] - at[0], dy = now_at[1] - at[1], dz = now_at[2] - at[2];
            const float miss = dx * dx + dy * dy + dz * dz;
            if (miss < best) {
                best = miss;
                std::copy(v, v + 3, b->throw_velocity);
                // Step 60 is 1.0 second of flight, so the fuse becomes 1.2; a pass at step 6 would
                // give 0.3 and is raised to 0.5.
                b->throw_fuse = std::max(THROW_FUSE_MIN, float(step) * DEVBRAIN_STEP + THROW_FUSE_LATE);
            }
        }
    }
    b->throw_fuse = std::min(b->throw_fuse, WEAPON_GRENADE_FUSE);
}

void consider_throw(DevBrain* b, const DevBrainWorld& w, float distance) {
    const DevPlayer& me = w.players[b->id];
    const DevPlayer& t = w.players[b->target];
    if (b->edit != DEVBRAIN_NO_EDIT || w.now - b->grenade_at < THROW_PAUSE || distance < THROW_NEAREST ||
        distance > THROW_FARTHEST || w.match.grenades(w.match.context, b->id) < 1 ||
        group_around(w, me.team, t.position) < GROUP)
        return;
    // Stamped before the draw, so a lost draw also waits out THROW_PAUSE. Drawing again at each
    // step would turn even a small chance into a near certain throw.
    b->grenade_at = w.now;
    if (std::uniform_real_distribution<float>(0.0f, 1.0f)(b->random) >= b->skill.grenades)
        return;
    const float feet[3] = {t.position[0], t.position[1], t.position[2] + 2.0f};
    plan_throw(b, w, feet);
    b->edit = DEVBRAIN_THROWING;
    b->edit_since = w.now;
}

void throwing(DevBrain* b, const DevBrainWorld& w) {
    // The half second the grenade takes to be raised comes out of these two seconds, as does the
    // turn. Giving up frees the bot to shoot again.
    if (w.now - b->edit_since > THROW_PATIENCE) {
        b->edit = DEVBRAIN_NO_EDIT;
        return;
    }
    if (!devbrain_tool_ready(b, TOOL_GRENADE, w.now))
        return;
    devbrain_turn_to(b, b->throw_velocity);
    float view[3];
    devbrain_view(b, view);
    // Waits over several steps until the limited turn has brought the view onto the planned
    // direction; the planned pitches lie inside PITCH_LIMIT, so it can get there.
    if (angle_between(view, b->throw_velocity) > ALIGNED_MIN)
        return;
    w.match.throw_grenade(w.match.context, b->id, b->throw_velocity, b->throw_fuse);
    b->edit = DEVBRAIN_NO_EDIT;
}

} // namespace

void devbrain_view(const DevBrain* b, float out[3]) {
    out[0] = std::cos(b->pitch) * std::cos(b->yaw);
    out[1] = std::cos(b->pitch) * std::sin(b->yaw);
    out[2] = std::sin(b->pitch);
}

// Call it once a step: each call may turn by a whole step's share, so two would double the speed.
// At 6 radians a second the share is 0.1. Yaw and pitch are limited separately.
void devbrain_turn_to(DevBrain* b, const float d[3]) {
    const float across = std::hypot(d[0], d[1]);
    if (!(across > 1e-4f || std::fabs(d[2]) > 1e-4f))
        return;
    // Straight up or down has no yaw of its own, so the present one is kept.
    const float yaw = across > 1e-4f ? std::atan2(d[1], d[0]) : b->yaw;
    const float pitch = std::clamp(std::atan2(d[2], across), -PITCH_LIMIT, PITCH_LIMIT);
    const float most = b->skill.turn * DEVBRAIN_STEP;
    b->yaw = wrap_angle(b->yaw + std::clamp(wrap_angle(yaw - b->yaw), -most, most));
    b->pitch += std::clamp(pitch - b->pitch, -most, most);
}

bool devbrain_tool_ready(const DevBrain* b, int tool, double now) {
    return b->tool == tool && now - b->tool_at >= DEVBRAIN_TOOL_RAISE;
}

bool devbrain_has_target(const DevBrain* b, double now) {
    // The target's number stays set after it lapses, so ask here and not b->target alone. Within
    // the half second the fight goes on aiming at his present position, even when he is out of
    // sight.
    return b->target >= 0 && now - b->target_seen_at < TARGET_MEMORY;
}

void devbrain_perceive(DevBrain* b, const DevBrainWorld& w) {
    const DevPlayer& me = w.players[b->id];
    float eye[3];
    eye_of(me, eye);
    int best = -1;
    float best_distance = 0.0f;
    for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
        const DevPlayer& p = w.players[id];
        if (id == b->id || !in_team(p) || p.team == me.team || !noticed(b, w, id, eye))
            continue;
        const float d = std::hypot(p.position[0] - me.position[0], p.position[1] - me.position[1]);
        if (best < 0 || d < best_distance) {
            best = id;
            best_distance = d;
        }
    }
    if (best < 0)
        return;
    // Must run before target_seen_at is refreshed: an enemy out of sight for 0.3 seconds keeps his
    // target_since, one gone for 0.7 counts as new and costs the reaction delay again.
    if (best != b->target || !devbrain_has_target(b, w.now))
        b->target_since = w.now;
    b->target = best;
    b->target_seen_at = w.now;
}

void devbrain_fight(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m) {
    if (b->target >= 0 && !in_team(w.players[b->target]))
        b->target = -1;
    // A throw under way needs no target any more, so it goes on when he dies or hides.
    if (b->edit == DEVBRAIN_THROWING)
        return throwing(b, w);
    if (!devbrain_has_target(b, w.now)) {
        b->trigger = false;
        const bool hurt = b->attacker >= 0 && w.now - b->hurt_at < HURT_MEMORY && in_team(w.players[b->attacker]);
        float to[3];
        // Only while no tool is asked for: digging or building needs the view where the move
        // points.
        if (hurt && m->tool < 0) {
            float eye[3], at[3];
            eye_of(w.players[b->id], eye);
            eye_of(w.players[b->attacker], at);
            if (towards(eye, at, to, nullptr))
                devbrain_turn_to(b, to);
        } else {
            devbrain_turn_to(b, m->look);
        }
        if (w.now - b->target_seen_at > IDLE_RELOAD && m->tool < 0) {
            const DevAmmo ammo = devplay_ammo(w.play, b->id);
            // A magazine of 10 is topped up at 4 or fewer, not at 5.
            if (ammo.magazine * 2 < weapon_info(w.players[b->id].weapon)->magazine)
                reload(b, w, ammo);
        }
        return;
    }
    // A fight breaks off whatever it was building or digging.
    if (b->edit != DEVBRAIN_NO_EDIT) {
        // A throw has returned above, so this is digging or building. Clearing the tool asks for
        // the gun again, and fire waits until it is raised.
        b->edit = DEVBRAIN_NO_EDIT;
        m->tool = -1;
        m->secondary = false;
    }
    float wanted[3], distance = 0.0f;
    aim_direction(b, w, wanted, &distance);
    devbrain_turn_to(b, wanted);
    consider_throw(b, w, distance);
    // consider_throw may just have begun a throw, which then takes the place of this step's shot.
    if (b->edit != DEVBRAIN_THROWING)
        fire(b, w, *m, wanted, distance);
}
