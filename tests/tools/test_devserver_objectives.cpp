// The match's objectives on their own, players placed by hand: where they stand on the map, and what
// players near a territory do to it: the team with more of them there takes it, as fast as it
// outnumbers the other, a team holding it undoes what the other took, and as many of both hold it still.
#include "objectives.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int GROUND = 62;

bool flat_solid(const void*, int, int, int z) { return z >= GROUND; }
const PlayerMap FLAT = {flat_solid, nullptr};

struct Field {
    DevObjectives o;
    std::vector<DevPlayer> players = std::vector<DevPlayer>(DEVPLAY_PLAYERS);

    explicit Field(int mode) { devobj_place(&o, mode, 10, FLAT); }

    // n players of the team standing a few blocks from the point.
    void near(int team, int n, const float at[3]) {
        for (int i = 0; i < n; i++) {
            DevPlayer& p = players[size_t(team * 16 + i)];
            p.joined = p.alive = true;
            p.team = team;
            p.position[0] = at[0] + 2.0f + float(i);
            p.position[1] = at[1];
            p.position[2] = at[2] - 2.255f;
        }
    }

    std::vector<DevObjEvent> step(float seconds = 1.0f / 60.0f) {
        std::vector<DevObjEvent> events;
        devobj_step(&o, players.data(), seconds, &events);
        return events;
    }
};

} // namespace

TEST(DevObjectives, EverythingStandsOnTheGroundOfItsSide) {
    Field ctf(0);
    for (int team = 0; team < 2; team++) {
        EXPECT_FLOAT_EQ(ctf.o.intel[team].home[2], float(GROUND));
        EXPECT_FLOAT_EQ(ctf.o.base[team][2], float(GROUND));
        EXPECT_EQ(ctf.o.intel[team].holder, -1);
        EXPECT_EQ(ctf.o.intel[team].at[0] < 256.0f, team == 0) << "each team's things on its own half";
        EXPECT_EQ(ctf.o.base[team][0] < 256.0f, team == 0);
    }
    Field tc(1);
    ASSERT_EQ(tc.o.territory_count, DEVOBJ_TERRITORIES);
    const int first_teams[DEVOBJ_TERRITORIES] = {0, 0, DEVOBJ_NEUTRAL, 1, 1};
    for (int i = 0; i < DEVOBJ_TERRITORIES; i++) {
        EXPECT_EQ(tc.o.territories[i].team, first_teams[i]);
        EXPECT_FLOAT_EQ(tc.o.territories[i].at[2], float(GROUND));
    }
}

TEST(DevObjectives, TheTeamThatOutnumbersTheOtherTakesATerritory) {
    struct Case {
        const char* what;
        int territory, team_0, team_1;
        int rate, capturing; // the bar's rate and team after the first step
    } cases[] = {
        {"one alone on nobody's", 2, 1, 0, 1, 0},
        {"three on the other team's", 3, 3, 0, 3, 0},
        {"five count as three", 3, 5, 0, 3, 0},
        {"two against one", 2, 1, 2, 1, 1},
        {"as many of both", 2, 2, 2, 0, DEVOBJ_NEUTRAL},
        {"the holders alone: nothing to undo", 0, 2, 0, 0, DEVOBJ_NEUTRAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field tc(1);
        tc.near(0, c.team_0, tc.o.territories[c.territory].at);
        tc.near(1, c.team_1, tc.o.territories[c.territory].at);
        tc.step();
        EXPECT_EQ(tc.o.territories[c.territory].rate, c.rate);
        EXPECT_EQ(tc.o.territories[c.territory].capturing, c.capturing);
    }
}

TEST(DevObjectives, HoldersUndoWhatTheOtherTeamTook) {
    Field tc(1);
    const float* at = tc.o.territories[3].at; // team 1's
    tc.near(0, 1, at);
    tc.step(10.0f); // half of it: 0.05 a second
    EXPECT_FLOAT_EQ(tc.o.territories[3].progress, 0.5f);
    // Team 1 comes back with two: the progress goes back at one a second's twentieth.
    tc.near(1, 2, at);
    const std::vector<DevObjEvent> events = tc.step(4.0f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DEVOBJ_PROGRESS);
    EXPECT_EQ(tc.o.territories[3].rate, -1);
    EXPECT_NEAR(tc.o.territories[3].progress, 0.3f, 1e-6f);
    EXPECT_EQ(tc.o.territories[3].team, 1);
}
