#pragma once
// The objectives of a match. Capture the flag: each team's intel and base; a player picks the other
// team's intel up by walking onto it, and captures it by bringing it to his own base; a team mate
// walking onto his team's dropped intel returns it home. Territorial control: territories along the
// map, taken by the team with more players near one (the more it has over the other, the faster),
// held until the other team takes them. Where they all stand, who carries what and the scores live here; what
// the players' positions do to them is worked out step by step, and the match (match.h) tells the
// clients of each event. Wire coordinates (z down). Server thread only.
#include "play_player.h"
#include "game/player.h"

#include <vector>

struct PacketStateData;

enum {
    DEVOBJ_TERRITORIES = 5,
    DEVOBJ_NEUTRAL = 2, // the team of a territory nobody holds
};

struct DevIntel {
    float home[3];
    float at[3];     // where it lies when nobody carries it
    int holder = -1; // the player carrying it
};

struct DevTerritory {
    float at[3];
    int team;         // 0, 1 or DEVOBJ_NEUTRAL
    int first_team;   // whom it belongs to when a round begins
    float progress;   // 0 .. 1 of the capturing team's take
    int capturing;    // the team whose progress it is
    int rate;         // the bar's rate: players taking it (negative: its progress going back)
};

struct DevObjectives {
    int mode = 0; // 0 capture the flag, 1 territorial control
    int capture_limit = 10;
    int score[2] = {0, 0};
    DevIntel intel[2];      // intel[t] is team t's, which the other team takes
    float base[2][3] = {};
    int territory_count = 0;
    DevTerritory territories[DEVOBJ_TERRITORIES] = {};
    float spawn[2][3] = {}; // the middle of each team's spawn area
};

enum DevObjEventKind {
    DEVOBJ_PICKUP,    // player takes the intel of team `index`
    DEVOBJ_RETURN,    // player returns his team's intel (index) home
    DEVOBJ_CAPTURE,   // player brings the intel of team `index` to his base; winning at the limit
    DEVOBJ_PROGRESS,  // territory `index` is being taken by `team` at a new rate
    DEVOBJ_TERRITORY, // territory `index` falls to `team`; winning when the team holds all of them
};

struct DevObjEvent {
    int kind;
    int player;
    int index;
    int team;
    bool winning;
};

// The objectives of a mode placed on the map: the spawn areas, intels and bases, or the territories,
// each standing on the topmost block of its column.
void devobj_place(DevObjectives* o, int mode, int capture_limit, const PlayerMap& map);
// One step of the players (DEVPLAY_PLAYERS records) over dt seconds: the events it makes, in order.
void devobj_step(DevObjectives* o, const DevPlayer* players, float dt, std::vector<DevObjEvent>* events);
// A carrier died or left: the intel he carried falls on the ground under him. The intel's team, or -1
// when he carried none.
int devobj_drop(DevObjectives* o, const PlayerMap& map, int carrier, const float at[3]);
// The intel a player carries (its team), or -1.
int devobj_carried(const DevObjectives& o, int player);
// A new round: no scores, the intels home, every territory its first team's.
void devobj_new_round(DevObjectives* o);
// Whether a player stands where his team restocks: its base, or a territory it holds.
bool devobj_at_restock(const DevObjectives& o, const DevPlayer& p);
// The mode data of the world state as it is now.
void devobj_fill_state(const DevObjectives& o, PacketStateData* s);
// The wire z of the topmost solid cell of a column (64: none), and of the first one under a point.
int devobj_column_top(const PlayerMap& map, int x, int y);
int devobj_ground_under(const PlayerMap& map, const float at[3]);
// Whether a player's feet are near a point on the ground: close across and a few blocks up or down.
bool devobj_touches(const DevPlayer& p, const float at[3], float reach);
