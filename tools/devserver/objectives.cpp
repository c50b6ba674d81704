/*
 * Runs the objectives of a match on one DevObjectives: intels carried to a base in mode 0,
 * territories won by numbers in mode 1. devobj_place sets the points on the map's ground and opens
 * the first round; devobj_step then looks at the players and appends what changed to the caller's
 * event list. A winning event ends nothing here: play goes on until devobj_new_round is called. An
 * intel keeps its holder until a capture, a devobj_drop or a new round. Levels count downward, z 0
 * being the highest.
 */
#include "objectives.h"

#include "sight.h"

#include "net/network_packets.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int EXTENT = 512;
constexpr int DEPTH = 64;
constexpr float REACH_LEVELS = 3.0f;    // a touch finds the feet this far above or below the point
constexpr float TOUCH_INTEL = 2.5f;     // across: walking onto an intel
constexpr float TOUCH_BASE = 3.5f;      // a base is larger
// The client draws the capture bar within 20 blocks of a territory: there it is taken too.
constexpr float TERRITORY_REACH = 20.0f;
constexpr int RATE_MAX = 3;             // more players than this take a territory no faster
// One player alone needs 1 / 0.05 = 20 seconds for a territory, three or more about 6.7.
constexpr float PROGRESS_PER_RATE = 0.05f; // each second, per player taking it (as the client's bar runs)
constexpr float CELL_MIDDLE = 0.5f;

// The teams' places along the map's middle row, west and east (mirrored for the second team).
constexpr float ROW_Y = 256.0f;
// Each pair in these tables adds up to 512, the map's width, which keeps both sides equally far
// from their edge.
constexpr float SPAWN_X[2] = {96.0f, 416.0f};
constexpr float INTEL_X[2] = {120.0f, 392.0f};
constexpr float BASE_X[2] = {72.0f, 440.0f};
constexpr float TERRITORY_X[DEVOBJ_TERRITORIES] = {64.0f, 160.0f, 256.0f, 352.0f, 448.0f};
// The middle territory starts with no team, so neither side begins a round one capture from
// holding them all.
constexpr int TERRITORY_TEAM[DEVOBJ_TERRITORIES] = {0, 0, DEVOBJ_NEUTRAL, 1, 1};

// The team test also guards indexing: callers use p.team as an index into arrays of two.
bool in_game(const DevPlayer& p) { return p.joined && p.alive && (p.team == 0 || p.team == 1); }

// Centres the point in its cell and puts it on the column's highest solid block: x 96.0 becomes
// 96.5. A column with nothing solid gives level 64.
void stand(const PlayerMap& map, float x, float y, float out[3]) {
    out[0] = std::floor(x) + CELL_MIDDLE;
    out[1] = std::floor(y) + CELL_MIDDLE;
    out[2] = float(devobj_column_top(map, int(x), int(y)));
}

bool all_held_by(const DevObjectives& o, int team) {
    for (int i = 0; i < o.territory_count; i++)
        if (o.territories[i].team != team)
            return false;
    return true;
}

// ---- capture the flag ----

void intel_home(DevIntel* intel) {
    intel->holder = -1;
    std::copy(intel->home, intel->home + 3, intel->at);
}

// Exact float comparison works because intel_home copies the very same values. An intel dropped in
// its home cell at the home level counts as home too.
bool lies_home(const DevIntel& intel) { return std::equal(intel.at, intel.at + 3, intel.home); }

// The holder is not tested for being alive or in the game, so devobj_drop has to be called when he
// dies or leaves; otherwise his last position could still score.
void carried_intel(DevObjectives* o, int team, const DevPlayer* players, std::vector<DevObjEvent>* events) {
    DevIntel& intel = o->intel[team];
    const int taker_team = 1 - team;
    const DevPlayer& carrier = players[intel.holder];
    if (!devobj_touches(carrier, o->base[taker_team], TOUCH_BASE))
        return;
    o->score[taker_team]++;
    const bool winning = o->score[taker_team] >= o->capture_limit;
    events->push_back({DEVOBJ_CAPTURE, intel.holder, team, taker_team, winning});
    intel_home(&intel);
}

// The lowest player id in reach decides, and one change ends the search. An enemy takes the intel
// wherever it lies; a teammate only sends it home, and touching it there does nothing.
void lying_intel(DevObjectives* o, int team, const DevPlayer* players, std::vector<DevObjEvent>* events) {
    DevIntel& intel = o->intel[team];
    for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
        const DevPlayer& p = players[id];
        if (!in_game(p) || !devobj_touches(p, intel.at, TOUCH_INTEL))
            continue;
        if (p.team != team && devobj_carried(*o, id) < 0) {
            intel.holder = id;
            events->push_back({DEVOBJ_PICKUP, id, team, p.team, false});
            return;
        }
        if (p.team == team && !lies_home(intel)) {
            intel_home(&intel);
            events->push_back({DEVOBJ_RETURN, id, team, team, false});
            return;
        }
    }
}

void capture_the_flag(DevObjectives* o, const DevPlayer* players, std::vector<DevObjEvent>* events) {
    for (int team = 0; team < 2; team++) {
        if (o->intel[team].holder >= 0)
            carried_intel(o, team, players, events);
        else
            lying_intel(o, team, players, events);
    }
}

// ---- territorial control ----

float distance_squared(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The rate of a territory from the players near it: the team with more of them there takes it, as
// fast as it outnumbers the other (or, holding it, undoes what the other team took); as many of both,
// or nobody, and nothing moves.
int territory_rate(DevTerritory* t, const int near[2]) {
    // Progress already made stays as it is while the sides are even. With 5 players against 1 the
    // lead of 4 is cut to 3.
    if (near[0] == near[1])
        return 0;
    const int team = near[0] > near[1] ? 0 : 1;
    const int n = std::min(std::abs(near[0] - near[1]), int(RATE_MAX));
    if (team == t->team)
        return t->progress > 0.0f ? -n : 0;
    // What the other team has taken must be undone first. Capturing changes hands only once
    // progress is back at 0, so one team never inherits the other's progress.
    if (t->progress > 0.0f && t->capturing != team)
        return -n;
    t->capturing = team;
    return n;
}

void territory_step(DevObjectives* o, int index, const DevPlayer* players, float dt, std::vector<DevObjEvent>* events) {
    DevTerritory& t = o->territories[index];
    int near[2] = {0, 0};
    for (int id = 0; id < DEVPLAY_PLAYERS; id++)
        if (in_game(players[id]) && distance_squared(players[id].position, t.at) <= TERRITORY_REACH * TERRITORY_REACH)
            near[players[id].team]++;
    const int before = t.capturing;
    const int rate = territory_rate(&t, near);
    // An event goes out only when the rate or the capturing team changes, not at every step.
    if (rate != t.rate || t.capturing != before) {
        t.rate = rate;
        events->push_back({DEVOBJ_PROGRESS, -1, index, t.capturing, false});
    }
    // The clamp makes an undone capture stop at exactly 0, where the next step's rate turns to 0
    // or to the other team's gain.
    t.progress = std::clamp(t.progress + float(rate) * PROGRESS_PER_RATE * dt, 0.0f, 1.0f);
    if (t.progress < 1.0f)
        return;
    // Progress reaches 1 only on a positive rate, for which territory_rate has just set the
    // capturing team. The new owner must be stored before all_held_by looks at the territories.
    t.team = t.capturing;
    t.progress = 0.0f;
    t.rate = 0;
    events->push_back({DEVOBJ_TERRITORY, -1, index, t.team, all_held_by(*o, t.team)});
}

} // namespace

// Coordinates outside the map are answered here and never reach map.solid.
int devobj_column_top(const PlayerMap& map, int x, int y) {
    if (x < 0 || y < 0 || x >= EXTENT || y >= EXTENT)
        return DEPTH;
    for (int z = 0; z < DEPTH; z++)
        if (map.solid(map.context, x, y, z))
            return z;
    return DEPTH;
}

// Searches down from the given level instead of from the sky, so a roof overhead is not taken for
// the ground. The negated test also turns away NaN in x or y before the cast to int.
int devobj_ground_under(const PlayerMap& map, const float at[3]) {
    if (!(at[0] >= 0.0f && at[0] < EXTENT && at[1] >= 0.0f && at[1] < EXTENT))
        return DEPTH;
    const int x = int(at[0]), y = int(at[1]);
    for (int z = std::clamp(int(std::floor(at[2])), 0, DEPTH); z < DEPTH; z++)
        if (map.solid(map.context, x, y, z))
            return z;
    return DEPTH;
}

// Distance across is a circle, while height is compared separately and at the feet.
bool devobj_touches(const DevPlayer& p, const float at[3], float reach) {
    const float dx = p.position[0] - at[0], dy = p.position[1] - at[1];
    return dx * dx + dy * dy <= reach * reach && std::fabs(p.position[2] + DEVSIGHT_FEET - at[2]) <= REACH_LEVELS;
}

// The heights are read from the map once, here. Later rounds reuse them, even if the ground has
// since been dug or built on.
void devobj_place(DevObjectives* o, int mode, int capture_limit, const PlayerMap& map) {
    *o = DevObjectives{};
    o->mode = mode;
    o->capture_limit = capture_limit;
    for (int team = 0; team < 2; team++) {
        stand(map, SPAWN_X[team], ROW_Y, o->spawn[team]);
        stand(map, INTEL_X[team], ROW_Y, o->intel[team].home);
        stand(map, BASE_X[team], ROW_Y, o->base[team]);
    }
    if (mode == 1) {
        o->territory_count = DEVOBJ_TERRITORIES;
        for (int i = 0; i < DEVOBJ_TERRITORIES; i++)
            stand(map, TERRITORY_X[i], ROW_Y, o->territories[i].at);
    }
    // Must come last: it copies the intels' home points and walks the territories counted above.
    devobj_new_round(o);
}

void devobj_step(DevObjectives* o, const DevPlayer* players, float dt, std::vector<DevObjEvent>* events) {
    if (o->mode == 0) {
        capture_the_flag(o, players, events);
        return;
    }
    for (int i = 0; i < o->territory_count; i++)
        territory_step(o, i, players, dt, events);
}

// Returns the team whose intel fell, or -1 if the player carried none.
int devobj_drop(DevObjectives* o, const PlayerMap& map, int carrier, const float at[3]) {
    const int team = devobj_carried(*o, carrier);
    if (team < 0)
        return -1;
    DevIntel& intel = o->intel[team];
    intel.holder = -1;
    const float feet[3] = {at[0], at[1], at[2] + DEVSIGHT_FEET};
    stand(map, at[0], at[1], intel.at);
    // Replaces the column top that stand chose: a carrier who falls inside a building leaves the
    // intel on the floor under him, not on the roof.
    intel.at[2] = float(devobj_ground_under(map, feet));
    return team;
}

int devobj_carried(const DevObjectives& o, int player) {
    for (int team = 0; team < 2; team++)
        if (o.mode == 0 && o.intel[team].holder == player)
            return team;
    return -1;
}

void devobj_new_round(DevObjectives* o) {
    o->score[0] = o->score[1] = 0;
    for (DevIntel& intel : o->intel)
        intel_home(&intel);
    for (int i = 0; i < o->territory_count; i++) {
        DevTerritory& t = o->territories[i];
        t.team = t.first_team = TERRITORY_TEAM[i];
        t.progress = 0.0f;
        t.capturing = DEVOBJ_NEUTRAL;
        t.rate = 0;
    }
}

// In mode 1 every territory the team holds serves as a base, but within the 3.5 blocks of a base,
// not the 20 of a capture.
bool devobj_at_restock(const DevObjectives& o, const DevPlayer& p) {
    if (p.team != 0 && p.team != 1)
        return false;
    if (o.mode == 0)
        return devobj_touches(p, o.base[p.team], TOUCH_BASE);
    for (int i = 0; i < o.territory_count; i++)
        if (o.territories[i].team == p.team && devobj_touches(p, o.territories[i].at, TOUCH_BASE))
            return true;
    return false;
}

void devobj_fill_state(const DevObjectives& o, PacketStateData* s) {
    s->gamemode = uint8_t(o.mode);
    if (o.mode == 1) {
        s->tc.territory_count = uint8_t(o.territory_count);
        for (int i = 0; i < o.territory_count; i++) {
            const DevTerritory& t = o.territories[i];
            s->tc.territory[i] = PacketTerritory{t.at[0], t.at[1], t.at[2], uint8_t(t.team)};
        }
        return;
    }
    PacketCTFState& c = s->ctf;
    // Capped to fit a byte: a score of 256 would otherwise be sent as 0.
    c.team_1_score = uint8_t(std::min(o.score[0], 255));
    c.team_2_score = uint8_t(std::min(o.score[1], 255));
    c.capture_limit = uint8_t(std::clamp(o.capture_limit, 0, 255));
    // Bit 1 is set while team 0's intel is carried, bit 2 while team 1's is; both give 3.
    c.intels = uint8_t((o.intel[0].holder >= 0 ? 1 : 0) | (o.intel[1].holder >= 0 ? 2 : 0));
    // With no holder, -1 is sent as 0, which is also a player's id, so only the bits above tell
    // the two apart.
    c.team_1_holder = uint8_t(std::max(o.intel[0].holder, 0));
    c.team_2_holder = uint8_t(std::max(o.intel[1].holder, 0));
    // While an intel is carried this is still the place it was picked up from, as a pickup does
    // not move the point.
    c.team_1_intel_x = o.intel[0].at[0];
    c.team_1_intel_y = o.intel[0].at[1];
    c.team_1_intel_z = o.intel[0].at[2];
    c.team_2_intel_x = o.intel[1].at[0];
    c.team_2_intel_y = o.intel[1].at[1];
    c.team_2_intel_z = o.intel[1].at[2];
    c.team_1_base_x = o.base[0][0];
    c.team_1_base_y = o.base[0][1];
    c.team_1_base_z = o.base[0][2];
    c.team_2_base_x = o.base[1][0];
    c.team_2_base_y = o.base[1][1];
    c.team_2_base_z = o.base[1][2];
}
