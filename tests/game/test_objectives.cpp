// The game mode's objects on the real gamestate: intels and bases moved, picked up, dropped and
// captured in capture the flag; territories moved, captured and in progress in territorial control;
// the messages, the scores and the positions that are none.
#include "support/events_fixture.h"

#include "game/objectives.h"

#include <limits>

using namespace events_test;

namespace {

// NaN fails every ordered comparison, so a range check written as "reject if too small or too
// large" would let it through; the tests send it to prove that it is caught.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One player for each side: Ann (1) in the first team, Ben (2) in the second and Cy (3) with team
// 255, a spectator. Ids such as 9 stay free for players who are not there.
class Objectives : public EventsTest {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base version, so it has to be called by hand, and before
        // the joins that build on it.
        EventsTest::SetUp();
        join(1, 0, WEAPON_RIFLE, "Ann");
        join(2, 1, WEAPON_RIFLE, "Ben");
        join(3, 255, WEAPON_RIFLE, "Cy");
        // Each join writes a chat line of its own. Clearing them lets the tests count from zero.
        chat_clear();
    }
};

} // namespace

// A sector is 64 blocks wide: the letter comes from x / 64 and the digit from y / 64 plus one. 130
// / 64 gives column 2, C; 511.9 / 64 gives 7, H and 8. Coordinates off the map go to the nearest
// edge, NaN to the first sector.
TEST(ObjectivesSector, GridNamesOfWirePositions) {
    struct Case {
        float x, y;
        const char* name;
    } cases[] = {{0, 0, "A1"},       {63.9f, 64.0f, "A2"}, {130.0f, 10.0f, "C1"}, {511.9f, 511.9f, "H8"},
                 {-5.0f, 600.0f, "A8"}, {NaN, NaN, "A1"},  {1e30f, -1e30f, "H1"}};
    for (const Case& c : cases) {
        // Room for the letter, the digit and the terminating zero.
        char out[3];
        objectives_sector(c.x, c.y, out);
        EXPECT_STREQ(out, c.name) << c.x << " " << c.y;
    }
}

TEST_F(Objectives, MoveObjectPlacesIntelsAndBasesInCaptureTheFlag) {
    send(PacketIntelPickup{1}); // Ann carries the second team's intel
    send(PacketIntelPickup{2});
    // intels is a set of bits: 1 while the first team's intel is carried, 2 while the second
    // team's is. Both carried make 3.
    ASSERT_EQ(gamestate.ctf.intels, 3);
    // Placing an intel on the map also takes it from its carrier: 3 without bit 1 leaves 2.
    send(PacketMoveObject{0, 0, 1.0f, 2.0f, 3.0f});
    EXPECT_EQ(gamestate.ctf.intels, 2);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_1_intel_x, 1.0f);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_1_intel_z, 3.0f);
    // The object id alone picks the intel: the team field says 0 here, yet the second team's intel
    // moves and its bit goes, 2 to 0.
    send(PacketMoveObject{1, 0, 4.0f, 5.0f, 6.0f});
    EXPECT_EQ(gamestate.ctf.intels, 0);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_2_intel_y, 5.0f);
    send(PacketMoveObject{2, 0, 7.0f, 8.0f, 9.0f});
    send(PacketMoveObject{3, 1, 10.0f, 11.0f, 12.0f});
    EXPECT_FLOAT_EQ(gamestate.ctf.team_1_base_x, 7.0f);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_2_base_z, 12.0f);
    // Objects that are none, and positions that are none.
    const PacketCTFState before = gamestate.ctf;
    // Capture the flag has four objects, ids 0 to 3, so 4 names nothing.
    send(PacketMoveObject{4, 0, 1.0f, 1.0f, 1.0f});
    send(PacketMoveObject{0, 0, NaN, 1.0f, 1.0f});
    // Finite, but far outside the accepted range. Only z is bad, so the comparison below also
    // shows that x and y are not written before the whole position has been checked.
    send(PacketMoveObject{2, 0, 1.0f, 1.0f, 1e9f});
    EXPECT_EQ(memcmp(&before, &gamestate.ctf, sizeof before), 0);
    // Several refusals of one packet type share a single warning.
    EXPECT_EQ(logged_at("WARN", "Packet id 11: "), 1);
}

TEST_F(Objectives, IntelPickupDropAndCapture) {
    clock_value = 150.0;
    send(PacketIntelPickup{1});
    EXPECT_EQ(gamestate.ctf.intels, 2);
    // The holder is filed under the team that owns the intel, not under the carrier's own: Ann is
    // in the first team and stands in team_2_holder.
    EXPECT_EQ(gamestate.ctf.team_2_holder, 1);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann has the Green Intel");
    EXPECT_EQ(newest(CHAT_LIST_CHAT).color, EVENTS_RED);
    send(PacketIntelPickup{2});
    EXPECT_EQ(gamestate.ctf.intels, 3);
    EXPECT_EQ(gamestate.ctf.team_1_holder, 2);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ben has the Blue Intel");
    // Spectators and players who are not there take nothing.
    send(PacketIntelPickup{3});
    send(PacketIntelPickup{9});
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 2);

    // The drop clears the carrier's bit (3 becomes 1) and stores the place for the intel he had.
    send(PacketIntelDrop{1, 30.0f, 40.0f, 50.0f});
    EXPECT_EQ(gamestate.ctf.intels, 1);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_2_intel_x, 30.0f);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_2_intel_z, 50.0f);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann has dropped the Green Intel");
    // The carrier left just before his intel fell: it falls all the same.
    send(PacketPlayerLeft{2});
    // The line below still names Ben, so leaving must not wipe the name from his record.
    send(PacketIntelDrop{2, 1.0f, 2.0f, 3.0f});
    EXPECT_EQ(gamestate.ctf.intels, 0);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_1_intel_x, 1.0f);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ben has dropped the Blue Intel");
    // Dropped where no place is: refused.
    send(PacketIntelPickup{1});
    // The refused drop leaves Ann as the carrier, so bit 2 stays set.
    send(PacketIntelDrop{1, NaN, 0.0f, 0.0f});
    EXPECT_EQ(gamestate.ctf.intels, 2);

    const int score = players[1].score;
    // The last field marks the winning capture. With 0 the team gains a point, the player gains 10
    // and no popup appears.
    send(PacketIntelCapture{1, 0});
    EXPECT_EQ(gamestate.ctf.team_1_score, 1);
    EXPECT_EQ(gamestate.ctf.team_2_score, 0);
    EXPECT_EQ(players[1].score, score + 10);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann has captured the Green Intel");
    EXPECT_FALSE(chat_popup_active(150.0f));
    // A winning capture still writes its chat line; the victory goes to the popup. Both team
    // scores then return to 0, while the player keeps his points, 10 for each of the two captures.
    send(PacketIntelCapture{1, 1});
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann has captured the Green Intel");
    EXPECT_STREQ(chat_store.popup.text, "Blue Team Wins!");
    EXPECT_EQ(chat_store.popup.color, EVENTS_RED);
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 5.0f);
    // Shown at 150 for 5 seconds, the popup lasts until 155.
    EXPECT_TRUE(chat_popup_active(154.9f));
    EXPECT_EQ(gamestate.ctf.team_1_score, 0);
    EXPECT_EQ(gamestate.ctf.team_2_score, 0);
    EXPECT_EQ(players[1].score, score + 20);
}

// No pickup comes before these captures: the server's word is enough, and the client does not ask
// who holds the intel.
TEST_F(Objectives, SecondTeamCapturesAndScoresOnItsSide) {
    join(2, 1, WEAPON_RIFLE, "Ben");
    send(PacketIntelCapture{2, 0});
    send(PacketIntelCapture{2, 0});
    EXPECT_EQ(gamestate.ctf.team_2_score, 2);
    EXPECT_EQ(gamestate.ctf.team_1_score, 0);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ben has captured the Blue Intel");
    send(PacketIntelCapture{2, 1});
    EXPECT_STREQ(chat_store.popup.text, "Green Team Wins!");
    // A spectator captures nothing.
    send(PacketIntelCapture{3, 0});
    EXPECT_EQ(gamestate.ctf.team_1_score, 0);
    EXPECT_EQ(gamestate.ctf.team_2_score, 0);
}

TEST_F(Objectives, CaptureTheFlagEventsMeanNothingInTerritorialControl) {
    start_map(GAMEMODE_TC, 4);
    // Starting a map forgets the players. Without this join the packets would be ignored because
    // Ann is missing, and the test would prove nothing about the game mode.
    join(1, 0, WEAPON_RIFLE, "Ann");
    chat_clear();
    const GameStateTC before = gamestate.tc;
    send(PacketIntelPickup{1});
    send(PacketIntelCapture{1, 1});
    send(PacketIntelDrop{1, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0);
    EXPECT_EQ(gamestate.ctf.intels, 0);
    EXPECT_EQ(memcmp(&before, &gamestate.tc, sizeof before), 0);
}

TEST_F(Objectives, TerritoriesMoveAndFallToTheirCaptors) {
    start_map(GAMEMODE_TC, 4);
    chat_clear();
    // In this mode the second field counts: it becomes the territory's team.
    send(PacketMoveObject{2, 1, 200.0f, 300.0f, 40.0f});
    EXPECT_FLOAT_EQ(gamestate.tc.territory[2].x, 200.0f);
    EXPECT_EQ(gamestate.tc.territory[2].team, 1);
    send(PacketMoveObject{4, 1, 1.0f, 1.0f, 1.0f}); // beyond the count
    EXPECT_FLOAT_EQ(gamestate.tc.territory[4].x, 266.0f) << "left as the world state had it";

    // Territory 2 at wire (200, 300): sector D5.
    send(PacketTerritoryCapture{2, 0, 0});
    EXPECT_EQ(gamestate.tc.territory[2].team, 0);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Blue have captured D5");
    EXPECT_EQ(newest(CHAT_LIST_CHAT).color, EVENTS_RED);
    send(PacketTerritoryCapture{1, 1, 1}); // (74, 100): B2, and the game is won
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Green have captured B2");
    EXPECT_STREQ(chat_store.popup.text, "Green Team Wins!");
    // A territory that falls to neither team is nobody's capture.
    send(PacketTerritoryCapture{3, 0, 2});
    EXPECT_EQ(gamestate.tc.territory[3].team, 2);
    send(PacketTerritoryCapture{9, 0, 0});
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 2);
}

// The fraction is held within 0 and 1, with NaN taken as 0. The rate is kept as sent, negative
// values included.
TEST_F(Objectives, ProgressIsAFractionStampedNow) {
    start_map(GAMEMODE_TC, 3);
    struct Case {
        float sent, kept;
    } cases[] = {{0.25f, 0.25f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {NaN, 0.0f}, {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // The clock moves before each packet, so a stamp left from the case before would be
        // noticed.
        clock_value += 1.0;
        send(PacketProgressBar{1, 0, -3, c.sent});
        EXPECT_FLOAT_EQ(gamestate.tc.progress.progress, c.kept);
        EXPECT_EQ(gamestate.tc.progress.territory, 1);
        EXPECT_EQ(gamestate.tc.progress.team, 0);
        EXPECT_FLOAT_EQ(gamestate.tc.progress.rate, -3.0f);
        EXPECT_FLOAT_EQ(gamestate.tc.progress.update_time, float(clock_value));
    }
    const GameStateTCProgress before = gamestate.tc.progress;
    // With three territories the last id is 2, so the whole progress record stays as it was.
    send(PacketProgressBar{3, 1, 1, 0.5f});
    EXPECT_EQ(memcmp(&before, &gamestate.tc.progress, sizeof before), 0);
}

TEST_F(Objectives, WorldStateObjectsThatAreNoPositionsArePlacedAtTheCorner) {
    send_raw(PACKET_MAP_START, {0, 0, 0, 0});
    PacketStateData s{};
    s.player_id = LOCAL;
    s.gamemode = GAMEMODE_CTF;
    // Two objects get one bad coordinate each, the other two a good one that has to come through
    // unchanged.
    s.ctf.team_1_intel_x = NaN;
    s.ctf.team_2_intel_y = 5.0f;
    s.ctf.team_1_base_z = std::numeric_limits<float>::infinity();
    s.ctf.team_2_base_x = 7.0f;
    send(s);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_1_intel_x, 0.0f);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_2_intel_y, 5.0f);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_1_base_z, 0.0f);
    EXPECT_FLOAT_EQ(gamestate.ctf.team_2_base_x, 7.0f);
    // One warning covers both bad objects of this state. After the next map start a bad state
    // warns again, which makes the total 2 below.
    EXPECT_EQ(logged_at("WARN", "World state: objects at positions that are not positions"), 1);

    send_raw(PACKET_MAP_START, {0, 0, 0, 0});
    s.gamemode = GAMEMODE_TC;
    s.tc.territory_count = 2;
    s.tc.territory[0] = PacketTerritory{NaN, 1.0f, 1.0f, 0};
    s.tc.territory[1] = PacketTerritory{3.0f, 1.0f, 1.0f, 1};
    send(s);
    EXPECT_FLOAT_EQ(gamestate.tc.territory[0].x, 0.0f);
    EXPECT_FLOAT_EQ(gamestate.tc.territory[1].x, 3.0f);
    EXPECT_EQ(logged_at("WARN", "World state: objects at positions that are not positions"), 2);
}
