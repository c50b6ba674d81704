#include "brain.h"
#include "brain_state.h"

#include "objectives.h"
#include "physics.h"
#include "rules.h"
#include "sight.h"

#include "game/player.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr DevBrainSkill SKILLS[4] = {
    {0.9f, 2.5f, 0.09f, 2.0f, 60.0f, 0.0f, 25},
    {0.6f, 4.0f, 0.05f, 1.5f, 80.0f, 0.4f, 35},
    {0.35f, 6.0f, 0.025f, 1.0f, 100.0f, 0.7f, 40},
    {0.2f, 9.0f, 0.012f, 1.0f, 120.0f, 1.0f, 45},
};

constexpr float CELL_MIDDLE = 0.5f;
// Choosing and following the way.
constexpr double GOAL_SECONDS = 0.5;      // the objective is looked at again this often
constexpr float GOAL_MOVED = 4.0f;        // a goal that moved this far is planned for again
constexpr double PLAN_REFRESH = 12.0;     // and any way this old
constexpr double ANSWER_PATIENCE = 3.0;   // an answer this late is asked for again
constexpr double NO_WAY_PAUSE = 3.0;      // after no way was found, straight on for this long
constexpr float ARRIVED = 0.45f;          // across, a step's cell counts as reached
constexpr int LOOK_AHEAD = 4;             // steps ahead whose cells count too
constexpr int CHANGE_AHEAD = 64;          // steps ahead a block change may lie on
constexpr float JUMP_REACH = 1.4f;        // a jump starts this near the wall
constexpr float EDIT_REACH = 1.7f;        // the spade reaches the wall from this near
constexpr float BRIDGE_EDGE = 0.8f;       // a block is built ahead from this near the middle of the cell
constexpr double DIG_HOLD = 1.0;          // the spade's dig comes after the button is held this long
constexpr double EDIT_PATIENCE = 4.0;     // an edit that took longer failed
constexpr int PILLAR_TRIES = 3;
constexpr float PILLAR_CLEARANCE = 0.05f; // the feet this far above the block's top before it is built
// Stuck: moved less than this in that long.
constexpr float STUCK_DISTANCE = 0.7f;
constexpr double STUCK_SECONDS = 1.5;
constexpr int STUCK_GIVE_UP = 3;
// The objectives.
constexpr float PATROL_RADIUS = 10.0f;
constexpr double PATROL_SECONDS = 8.0;
constexpr float ESCORT_REACH = 4.0f;
constexpr float CHASE_RANGE = 30.0f;
constexpr float INTEL_REACH = 1.0f;
constexpr float BASE_REACH = 2.0f;
constexpr float TERRITORY_REACH = 6.0f;
constexpr int HUNTERS = 2;               // bots that hunt an enemy carrying their intel
constexpr double THREAT_MEMORY = 3.0;    // whoever hurt it this recently still threatens it
constexpr float COVER_DISTANCE = 15.0f;  // a hurt bot backs off this far from the threat
constexpr float COVER_REACH = 3.0f;
constexpr float MIDDLE_X = 256.0f, MIDDLE_Y = 256.0f;
constexpr int LANE_COUNT = 3;
constexpr float LANES[LANE_COUNT] = {0.0f, -48.0f, 48.0f}; // across the middle, from its centre
constexpr float LANE_PAST = 16.0f;       // this far before the middle a lane is left for the intel
constexpr float LANE_REACH = 8.0f;
constexpr float COMMITTED = 30.0f;       // this near the enemy intel an attacker runs for it, whatever comes
// Keys from a direction: 8 sectors, each key held within 67.5 degrees of its own way.
constexpr float KEY_SECTOR = 0.38268343f;

enum { BLOCK_BUILD = 0, BLOCK_DIG = 2 };

float across(const float a[3], const float b[3]) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

void set3(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// A body standing on an object (objects stand on the top of their block).
void standing_at(const float object[3], float out[3]) { set3(out, object[0], object[1], object[2] - DEVSIGHT_STANDING); }

bool in_team(const DevPlayer& p) { return p.joined && p.alive && (p.team == 0 || p.team == 1); }

int feet_cell(const DevPlayer& me) { return int(std::floor(me.position[2] + DEVSIGHT_FEET + 0.05f)); }

// ---- the objective ----

// How many players of the team, bots and clients, are nearer to the point than this one.
int rank_near(const DevBrain* b, const DevBrainWorld& w, const float at[3]) {
    const DevPlayer& me = w.players[b->id];
    const float mine = across(me.position, at);
    int nearer = 0;
    for (int id = 0; id < DEVPLAY_PLAYERS; id++)
        if (id != b->id && in_team(w.players[id]) && w.players[id].team == me.team &&
            across(w.players[id].position, at) < mine)
            nearer++;
    return nearer;
}

void aim_for(DevBrain* b, const float at[3], float reach) {
    std::copy(at, at + 3, b->goal);
    b->goal_reach = reach;
}

void patrol_near(DevBrain* b, const DevBrainWorld& w, const float centre[3]) {
    if (w.now - b->patrol_at > PATROL_SECONDS) {
        std::uniform_real_distribution<float> r(-PATROL_RADIUS, PATROL_RADIUS);
        set3(b->patrol, centre[0] + r(b->random), centre[1] + r(b->random), centre[2]);
        b->patrol_at = w.now;
    }
    aim_for(b, b->patrol, 2.0f);
}

bool near_their_intel(const DevBrain* b, const DevBrainWorld& w, const DevObjectives& o) {
    if (o.mode != 0)
        return false;
    const DevIntel& theirs = o.intel[1 - w.players[b->id].team];
    return theirs.holder < 0 && across(w.players[b->id].position, theirs.at) < COMMITTED;
}

// Whoever threatens it now: what it sees, or whoever hurt it a moment ago; -1: nobody.
int threat(const DevBrain* b, const DevBrainWorld& w) {
    if (devbrain_has_target(b, w.now))
        return b->target;
    if (b->attacker >= 0 && w.now - b->hurt_at < THREAT_MEMORY && in_team(w.players[b->attacker]))
        return b->attacker;
    return -1;
}

// A point some way off, on the far side from the threat.
bool take_cover(DevBrain* b, const DevBrainWorld& w) {
    const int from = threat(b, w);
    if (from < 0)
        return false;
    const float* me = w.players[b->id].position;
    const float* them = w.players[from].position;
    const float dx = me[0] - them[0], dy = me[1] - them[1];
    const float l = std::hypot(dx, dy);
    if (!(l > 1e-3f))
        return false;
    const float at[3] = {me[0] + dx / l * COVER_DISTANCE, me[1] + dy / l * COVER_DISTANCE, me[2]};
    aim_for(b, at, COVER_REACH);
    return true;
}

// Attackers go by lanes of their own across the middle of the map, so that they do not all meet the
// defence head on: on its own half, a bot makes for its lane's point in the middle first.
bool by_lane(DevBrain* b, const DevBrainWorld& w, int team) {
    const float x = w.players[b->id].position[0];
    const bool own_half = team == 0 ? x < MIDDLE_X - LANE_PAST : x > MIDDLE_X + LANE_PAST;
    if (!own_half)
        return false;
    const float at[3] = {MIDDLE_X, MIDDLE_Y + LANES[b->id % LANE_COUNT], w.players[b->id].position[2]};
    aim_for(b, at, LANE_REACH);
    return true;
}

void capture_the_flag(DevBrain* b, const DevBrainWorld& w, const DevObjectives& o) {
    const DevPlayer& me = w.players[b->id];
    const int team = me.team, enemy = 1 - team;
    const DevIntel& mine = o.intel[team];
    const DevIntel& theirs = o.intel[enemy];
    float at[3];
    if (theirs.holder == b->id) {
        standing_at(o.base[team], at);
        aim_for(b, at, BASE_REACH);
    } else if (mine.holder >= 0 && (b->defends || rank_near(b, w, w.players[mine.holder].position) < HUNTERS)) {
        aim_for(b, w.players[mine.holder].position, 1.5f);
    } else if (theirs.holder >= 0 && rank_near(b, w, w.players[theirs.holder].position) < 1) {
        aim_for(b, w.players[theirs.holder].position, ESCORT_REACH);
    } else if (mine.holder < 0 && !std::equal(mine.at, mine.at + 3, mine.home) && rank_near(b, w, mine.at) < 1) {
        standing_at(mine.at, at);
        aim_for(b, at, INTEL_REACH);
    } else if (b->defends) {
        standing_at(mine.home, at);
        patrol_near(b, w, at);
    } else if (theirs.holder < 0) {
        if (by_lane(b, w, team))
            return;
        standing_at(theirs.at, at);
        aim_for(b, at, INTEL_REACH);
    } else {
        standing_at(o.base[team], at);
        patrol_near(b, w, at);
    }
}

// The territory the team does not hold that is nearest (every other bot the second nearest, so that
// they spread); all held: the one nearest the enemy's spawn, to keep it.
void territorial_control(DevBrain* b, const DevBrainWorld& w, const DevObjectives& o) {
    const DevPlayer& me = w.players[b->id];
    int best[2] = {-1, -1};
    for (int i = 0; i < o.territory_count; i++) {
        if (o.territories[i].team == me.team)
            continue;
        const float d = across(me.position, o.territories[i].at);
        if (best[0] < 0 || d < across(me.position, o.territories[best[0]].at)) {
            best[1] = best[0];
            best[0] = i;
        } else if (best[1] < 0 || d < across(me.position, o.territories[best[1]].at)) {
            best[1] = i;
        }
    }
    int pick = best[b->id % 2 && best[1] >= 0 ? 1 : 0];
    if (pick < 0) {
        for (int i = 0; i < o.territory_count; i++)
            if (pick < 0 || across(o.spawn[1 - me.team], o.territories[i].at) <
                                across(o.spawn[1 - me.team], o.territories[pick].at))
                pick = i;
    }
    float at[3];
    standing_at(o.territories[pick].at, at);
    aim_for(b, at, TERRITORY_REACH);
}

void choose_goal(DevBrain* b, const DevBrainWorld& w) {
    if (w.now - b->goal_chosen_at < GOAL_SECONDS)
        return;
    b->goal_chosen_at = w.now;
    const DevPlayer& me = w.players[b->id];
    const DevObjectives& o = w.match.objectives(w.match.context);
    // Carrying the intel home, or all but at the enemy's: nothing turns it aside.
    const bool carrying = devobj_carried(o, b->id) >= 0 || near_their_intel(b, w, o);
    // Hurt and under fire: away from the threat, out of its sight, unless it carries the intel home.
    if (!carrying && devplay_health(w.play, b->id) < b->skill.cover_health && take_cover(b, w))
        return;
    // Close guns go for the enemy they see.
    if (!carrying && me.weapon != WEAPON_RIFLE && devbrain_has_target(b, w.now) &&
        across(me.position, w.players[b->target].position) < CHASE_RANGE) {
        aim_for(b, w.players[b->target].position, 2.0f);
        return;
    }
    if (o.mode == 0)
        capture_the_flag(b, w, o);
    else if (o.territory_count > 0)
        territorial_control(b, w, o);
}

// ---- the way ----

void ask_way(DevBrain* b, const DevBrainWorld& w) {
    DevPathQuery q;
    std::copy(w.players[b->id].position, w.players[b->id].position + 3, q.from);
    std::copy(b->goal, b->goal + 3, q.to);
    q.reach = b->goal_reach;
    q.dig = b->may_dig;
    q.build = b->may_build && devplay_blocks(w.play, b->id) > 0;
    w.match.request_path(w.match.context, b->id, ++b->serial, q);
    b->asked = true;
    b->asked_at = w.now;
    b->replan = false;
    std::copy(b->goal, b->goal + 3, b->planned_goal);
}

void plan(DevBrain* b, const DevBrainWorld& w) {
    if (b->asked && w.now - b->asked_at < ANSWER_PATIENCE)
        return;
    const bool done = b->next >= b->path.size();
    const bool moved = across(b->goal, b->planned_goal) > GOAL_MOVED || std::fabs(b->goal[2] - b->planned_goal[2]) > 3.0f;
    const bool stale = w.now - b->planned_at > PLAN_REFRESH;
    const bool far = across(w.players[b->id].position, b->goal) > b->goal_reach;
    if (b->replan || moved || stale || (done && far && w.now >= b->no_way_until))
        ask_way(b, w);
}

bool in_cell(const DevPlayer& me, const DevPathStep& s, bool exact_level) {
    const int level = feet_cell(me);
    return int(std::floor(me.position[0])) == s.x && int(std::floor(me.position[1])) == s.y &&
           (exact_level ? level == s.z : std::abs(level - s.z) <= 1);
}

bool changes_map(uint8_t move) { return move == DEVPATH_DIG || move == DEVPATH_BRIDGE || move == DEVPATH_PILLAR; }

// Past the steps already reached: in a later step's cell, or near the middle of the next one.
void advance(DevBrain* b, const DevPlayer& me) {
    for (size_t ahead = 0; ahead < size_t(LOOK_AHEAD) && b->next + ahead < b->path.size(); ahead++) {
        const DevPathStep& s = b->path[b->next + ahead];
        if (changes_map(s.move) && ahead > 0)
            break;
        if (in_cell(me, s, s.move == DEVPATH_PILLAR)) {
            b->next += ahead + 1;
            return;
        }
    }
    if (b->next < b->path.size() && !changes_map(b->path[b->next].move)) {
        const DevPathStep& s = b->path[b->next];
        const float middle[3] = {s.x + CELL_MIDDLE, s.y + CELL_MIDDLE, 0.0f};
        if (across(me.position, middle) < ARRIVED && std::abs(feet_cell(me) - s.z) <= 1)
            b->next++;
    }
}

void head_for(DevBrainMove* m, const float from[3], float x, float y) {
    const float dx = x - from[0], dy = y - from[1];
    const float l = std::hypot(dx, dy);
    if (!(l > 1e-3f))
        return;
    m->moving = true;
    m->direction[0] = dx / l;
    m->direction[1] = dy / l;
    set3(m->look, dx / l, dy / l, 0.0f);
}

void start_edit(DevBrain* b, int kind, int x, int y, int z, double now) {
    b->edit = kind;
    b->edit_since = now;
    b->edit_cell[0] = x;
    b->edit_cell[1] = y;
    b->edit_cell[2] = z;
    b->edit_tries = 0;
    b->jumped = false;
}

void follow(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m) {
    const DevPlayer& me = w.players[b->id];
    advance(b, me);
    if (b->next >= b->path.size()) {
        head_for(m, me.position, b->goal[0], b->goal[1]);
        return;
    }
    const DevPathStep& s = b->path[b->next];
    const float middle[3] = {s.x + CELL_MIDDLE, s.y + CELL_MIDDLE, 0.0f};
    const float d = across(me.position, middle);
    const DevPathStep& from = b->path[b->next - 1];
    const float here[3] = {from.x + CELL_MIDDLE, from.y + CELL_MIDDLE, 0.0f};
    switch (s.move) {
    case DEVPATH_DIG:
        if (d < EDIT_REACH)
            return start_edit(b, DEVBRAIN_DIGGING, s.x, s.y, s.z - 2, w.now);
        break;
    case DEVPATH_BRIDGE:
        if (across(me.position, here) < BRIDGE_EDGE)
            return start_edit(b, DEVBRAIN_BRIDGING, s.x, s.y, s.z, w.now);
        head_for(m, me.position, here[0], here[1]);
        return;
    case DEVPATH_PILLAR:
        if (int(std::floor(me.position[0])) == s.x && int(std::floor(me.position[1])) == s.y)
            return start_edit(b, DEVBRAIN_PILLARING, s.x, s.y, s.z, w.now);
        break;
    case DEVPATH_JUMP: m->jump = d < JUMP_REACH && !w.body->airborne; break;
    default: break;
    }
    head_for(m, me.position, middle[0], middle[1]);
    const bool level = s.move == DEVPATH_WALK &&
                       (b->next + 1 >= b->path.size() || b->path[b->next + 1].move == DEVPATH_WALK);
    m->sprint = level && !devbrain_has_target(b, w.now);
}

// ---- changing the map ----

void edit_failed(DevBrain* b) {
    if (b->edit == DEVBRAIN_DIGGING)
        b->may_dig = false;
    else
        b->may_build = false;
    b->edit = DEVBRAIN_NO_EDIT;
    b->replan = true;
}

void edit_done(DevBrain* b) {
    b->edit = DEVBRAIN_NO_EDIT;
    b->may_dig = b->may_build = true;
}

// The block action on the edit's cell; the edit is done, or failed when the server refused it.
void act_on_cell(DevBrain* b, const DevBrainWorld& w, int action) {
    const int* c = b->edit_cell;
    if (w.match.block(w.match.context, b->id, action, c[0], c[1], c[2]))
        edit_done(b);
    else
        edit_failed(b);
}

// Whether the tool is in hand and raised; until it is, it is taken.
bool holding(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m, int tool) {
    m->tool = tool;
    return devbrain_tool_ready(b, tool, w.now);
}

// The spade's dig comes after its button has been held a while, as a player's does.
void dig_through(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m) {
    if (!holding(b, w, m, TOOL_SPADE))
        return;
    m->secondary = true;
    if (w.now - std::max(b->edit_since, b->tool_at + DEVBRAIN_TOOL_RAISE) >= DIG_HOLD)
        act_on_cell(b, w, BLOCK_DIG);
}

void bridge(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m) {
    if (holding(b, w, m, TOOL_BLOCK))
        act_on_cell(b, w, BLOCK_BUILD);
}

// A jump, and the block under the feet once they are above it.
void pillar(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m) {
    if (!holding(b, w, m, TOOL_BLOCK))
        return;
    const float feet = w.players[b->id].position[2] + DEVSIGHT_FEET;
    if (w.body->airborne && b->jumped && feet < float(b->edit_cell[2]) - PILLAR_CLEARANCE)
        return act_on_cell(b, w, BLOCK_BUILD);
    if (!w.body->airborne) {
        if (b->jumped && ++b->edit_tries >= PILLAR_TRIES)
            return edit_failed(b);
        m->jump = true;
        b->jumped = true;
    }
}

void edit(DevBrain* b, const DevBrainWorld& w, DevBrainMove* m) {
    if (w.now - b->edit_since > EDIT_PATIENCE)
        return edit_failed(b);
    const DevPlayer& me = w.players[b->id];
    const int* c = b->edit_cell;
    const float eye[3] = {me.position[0], me.position[1], me.position[2] - DEVSIGHT_EYE_RISE};
    const float to[3] = {c[0] + CELL_MIDDLE - eye[0], c[1] + CELL_MIDDLE - eye[1], c[2] + CELL_MIDDLE - eye[2]};
    const float l = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    if (l > 1e-3f && b->edit != DEVBRAIN_PILLARING)
        set3(m->look, to[0] / l, to[1] / l, to[2] / l);
    switch (b->edit) {
    case DEVBRAIN_DIGGING: dig_through(b, w, m); break;
    case DEVBRAIN_BRIDGING: bridge(b, w, m); break;
    case DEVBRAIN_PILLARING: pillar(b, w, m); break;
    default: break;
    }
}

// ---- stuck ----

void watch_progress(DevBrain* b, const DevBrainWorld& w, const DevBrainMove& m) {
    const DevPlayer& me = w.players[b->id];
    if (!m.moving || b->edit != DEVBRAIN_NO_EDIT) {
        std::copy(me.position, me.position + 3, b->last_position);
        b->progress_at = w.now;
        return;
    }
    if (w.now - b->progress_at < STUCK_SECONDS)
        return;
    const float moved = across(me.position, b->last_position);
    std::copy(me.position, me.position + 3, b->last_position);
    b->progress_at = w.now;
    if (moved >= STUCK_DISTANCE) {
        b->stuck = 0;
        return;
    }
    b->stuck++;
    b->replan = true;
    // Given up on this way: the next step is skipped, as a person would try another way round.
    if (b->stuck >= STUCK_GIVE_UP && b->next < b->path.size()) {
        b->next++;
        b->stuck = 0;
    }
}

// ---- the body ----

uint8_t keys_for(const DevBrain* b, const DevBrainMove& m) {
    if (!m.moving)
        return 0;
    float view[3];
    devbrain_view(b, view);
    const float l = std::hypot(view[0], view[1]);
    const float fx = l > 1e-4f ? view[0] / l : 1.0f, fy = l > 1e-4f ? view[1] / l : 0.0f;
    const float ahead = m.direction[0] * fx + m.direction[1] * fy;
    // The physics moves to the right along (-fy, fx).
    const float side = m.direction[0] * -fy + m.direction[1] * fx;
    uint8_t keys = 0;
    if (ahead > KEY_SECTOR)
        keys |= PLAYER_KEY_FORWARD;
    else if (ahead < -KEY_SECTOR)
        keys |= PLAYER_KEY_BACKWARD;
    if (side > KEY_SECTOR)
        keys |= PLAYER_KEY_RIGHT;
    else if (side < -KEY_SECTOR)
        keys |= PLAYER_KEY_LEFT;
    if (m.sprint && keys == PLAYER_KEY_FORWARD)
        keys |= PLAYER_KEY_SPRINT;
    return keys;
}

void apply(DevBrain* b, const DevBrainWorld& w, const DevBrainMove& m) {
    const int tool = m.tool >= 0 ? m.tool : b->edit == DEVBRAIN_THROWING ? TOOL_GRENADE : TOOL_GUN;
    if (tool != b->tool) {
        b->tool = tool;
        b->tool_at = w.now;
        devplay_set_tool(w.play, b->id, tool);
    }
    uint8_t keys = keys_for(b, m);
    if (m.jump)
        keys |= PLAYER_KEY_JUMP;
    if (keys != b->keys) {
        b->keys = keys;
        devplay_set_keys(w.play, b->id, keys);
    }
    const uint8_t buttons = uint8_t((b->trigger ? PLAYER_BUTTON_PRIMARY : 0) | (m.secondary ? PLAYER_BUTTON_SECONDARY : 0));
    if (buttons != b->buttons) {
        b->buttons = buttons;
        devplay_set_buttons(w.play, b->id, buttons);
    }
    float view[3];
    devbrain_view(b, view);
    devplay_set_orientation(w.play, b->id, view);
}

void forget_plan(DevBrain* b) {
    b->path.clear();
    b->next = 0;
    b->asked = false;
    b->edit = DEVBRAIN_NO_EDIT;
    b->target = -1;
    b->attacker = -1;
    b->keys = b->buttons = 0;
    b->trigger = false;
    b->stuck = 0;
    b->goal_chosen_at = -1e9;
    b->may_dig = b->may_build = true;
}

} // namespace

DevBrain* devbrain_create(int id, int skill, bool defends, uint32_t seed) {
    auto* b = new DevBrain{};
    b->id = id;
    b->skill = SKILLS[std::clamp(skill, 0, 3)];
    b->defends = defends;
    b->random.seed(seed);
    return b;
}

void devbrain_destroy(DevBrain* brain) { delete brain; }

void devbrain_think(DevBrain* b, const DevBrainHooks& match, DevPlay* play, const DevPhysics* physics, double now) {
    const DevPlayer* players = devplay_players(play);
    const DevPlayer& me = players[b->id];
    const Player* body = devphysics_player(physics, b->id);
    if (!b->alive || !in_team(me) || !body)
        return;
    const DevBrainWorld w{match, play, players, body, now};
    if (b->steps++ % 6 == b->id % 6)
        devbrain_perceive(b, w);
    choose_goal(b, w);
    plan(b, w);
    DevBrainMove m;
    if (b->edit != DEVBRAIN_NO_EDIT && b->edit != DEVBRAIN_THROWING)
        edit(b, w, &m);
    else if (!b->path.empty())
        follow(b, w, &m);
    else if (across(me.position, b->goal) > b->goal_reach)
        head_for(&m, me.position, b->goal[0], b->goal[1]);
    watch_progress(b, w, m);
    if (b->stuck > 0 && m.moving && !body->airborne)
        m.jump = true;
    devbrain_fight(b, w, &m);
    apply(b, w, m);
}

void devbrain_path(DevBrain* b, DevPathAnswer&& answer) {
    if (answer.serial != b->serial)
        return;
    b->asked = false;
    b->planned_at = b->asked_at;
    b->path = std::move(answer.steps);
    b->next = b->path.empty() ? 0 : 1;
    if (answer.result == DEVPATH_NONE)
        b->no_way_until = b->asked_at + NO_WAY_PAUSE;
}

void devbrain_spawned(DevBrain* b, double now) {
    forget_plan(b);
    b->alive = true;
    b->tool = TOOL_GUN;
    b->tool_at = now;
    b->progress_at = now;
    b->reload_until = -1e9;
}

void devbrain_died(DevBrain* b) {
    forget_plan(b);
    b->alive = false;
}

void devbrain_hurt(DevBrain* b, int attacker, double now) {
    if (attacker == b->id)
        return;
    b->attacker = attacker;
    b->hurt_at = now;
}

void devbrain_map_changed(DevBrain* b, int x, int y, int z) {
    if (b->path.empty() || b->replan)
        return;
    // Its own edit is what the way counts on.
    if (b->edit != DEVBRAIN_NO_EDIT && x == b->edit_cell[0] && y == b->edit_cell[1])
        return;
    const size_t end = std::min(b->path.size(), b->next + size_t(CHANGE_AHEAD));
    for (size_t i = b->next > 0 ? b->next - 1 : 0; i < end; i++) {
        const DevPathStep& s = b->path[i];
        if (std::abs(x - s.x) <= 1 && std::abs(y - s.y) <= 1 && z <= s.z && z >= s.z - DEVPATH_JUMP_ROOM) {
            b->replan = true;
            return;
        }
    }
}
