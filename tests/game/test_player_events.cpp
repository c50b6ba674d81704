// The player events on the real player records, chat store and camera: joins, creation, leaving,
// positions and world updates, input, tools, colours, weapons, kills and reloads, and what a faulty
// server sends.
#include "support/events_fixture.h"

#include <climits>
#include <limits>

using namespace events_test;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Infinity, unlike NaN, does compare as too large or too small, so the two reach a range check in
// different ways.
constexpr float INF = std::numeric_limits<float>::infinity();

// Adds two helpers to the events fixture: one builds the payload of a world update by hand, so
// that tests can choose its length and form, the other checks a position in game coordinates.
class PlayerEvents : public EventsTest {
protected:
    // Writes the records one after another in wire form. Without ids, a record's place in the
    // payload is its player's id; with them, one id byte goes before each record, making 25 bytes
    // of 24. ids must then be at least as long as records, as it is indexed without a check.
    static Bytes world_records(const std::vector<PacketWorldUpdateRecord>& records, bool with_ids = false,
                               const std::vector<uint8_t>& ids = {}) {
        Bytes out;
        for (size_t i = 0; i < records.size(); i++) {
            if (with_ids)
                out.push_back(ids[i]);
            uint8_t b[PACKET_WORLD_RECORD_SIZE];
            write_PacketWorldUpdateRecord(&records[i], b, int(sizeof b));
            out.insert(out.end(), b, b + sizeof b);
        }
        return out;
    }

    // Takes game coordinates, not wire ones: a wire height of 40 has to be given as y = 23.
    static void expect_at(const Player& p, float x, float y, float z) {
        EXPECT_FLOAT_EQ(p.position.x, x);
        EXPECT_FLOAT_EQ(p.position.y, y);
        EXPECT_FLOAT_EQ(p.position.z, z);
    }
};

} // namespace

// The packet describes a player who is already in the game. Values outside their range are
// replaced and the player is still taken in: team 7 becomes 255, weapon 9 becomes 0, tool 6
// becomes 2, and kills stop at INT_MAX. The name is cut to 19 characters.
TEST_F(PlayerEvents, ExistingPlayerFillsTheRecordAndAnnouncesOnlyNewcomers) {
    struct Case {
        const char* what;
        bool connected_before;
        uint8_t team, weapon, tool;
        uint32_t kills;
        const char* name;
        uint8_t want_team, want_weapon, want_tool;
        int want_score;
        const char* want_name;
        const char* want_line; // nullptr: no join line
    } cases[] = {
        {"a newcomer of the first team", false, 0, 1, 3, 7, "Anna", 0, 1, 3, 7, "Anna", "Anna joined the Blue team"},
        {"a newcomer of the second team", false, 1, 2, 0, 0, "Bert", 1, 2, 0, 0, "Bert", "Bert joined the Green team"},
        {"a spectator", false, 255, 0, 2, 0, "Cleo", 255, 0, 2, 0, "Cleo", "Cleo joined the Spectator team"},
        {"one already in", true, 1, 0, 1, 4, "Dora", 1, 0, 1, 4, "Dora", nullptr},
        {"a team that is none", false, 7, 0, 2, 0, "Eve", 255, 0, 2, 0, "Eve", "Eve joined the Spectator team"},
        {"a weapon and a tool that are none", false, 0, 9, 6, 0, "Finn", 0, 0, 2, 0, "Finn", "Finn joined the Blue team"},
        {"kills beyond an int", false, 0, 0, 2, 0xFFFFFFFFu, "Gus", 0, 0, 2, INT_MAX, "Gus", "Gus joined the Blue team"},
        {"a name longer than the record", false, 0, 0, 2, 0, "Abcdefghijklmnopqrstuvwxyz", 0, 0, 2, 0,
         "Abcdefghijklmnopqrs", "Abcdefghijklmnopqrs joined the Blue team"},
    };
    // Every case gets a record of its own, from 10 upwards, so nothing left by one case can
    // satisfy the next.
    uint8_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chat_clear();
        Player& p = players[id];
        // The old name shows that the record of a connected player is still overwritten; it is
        // just the join line that is left out.
        if (c.connected_before) {
            p.connected = 1;
            snprintf(p.name, sizeof p.name, "Old");
        }
        // The three colour bytes travel in the reverse order of block_color: 30, 20, 10 are stored
        // as 10, 20, 30.
        PacketExistingPlayer e{id, c.team, c.weapon, c.tool, c.kills, 30, 20, 10, {}, 0};
        snprintf(e.name, sizeof e.name, "%s", c.name);
        send(e);
        EXPECT_EQ(p.connected, 1);
        EXPECT_EQ(p.alive, 1);
        EXPECT_EQ(p.team, c.want_team);
        EXPECT_EQ(p.weapon, c.want_weapon);
        EXPECT_EQ(p.held_item, c.want_tool);
        EXPECT_EQ(p.score, c.want_score);
        EXPECT_STREQ(p.name, c.want_name);
        EXPECT_EQ(p.block_color[0], 10);
        EXPECT_EQ(p.block_color[1], 20);
        EXPECT_EQ(p.block_color[2], 30);
        // The counts follow the weapon that was kept, not the one sent: the player with weapon 9
        // gets the magazine of weapon 0.
        EXPECT_EQ(p.ammo, weapon_info(c.want_weapon)->magazine);
        EXPECT_EQ(p.ammo_reserve, weapon_info(c.want_weapon)->reserve);
        if (c.want_line) {
            EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, c.want_line);
            EXPECT_EQ(newest(CHAT_LIST_CHAT).color, EVENTS_RED);
            // Join lines also go to the log, once each.
            EXPECT_EQ(logged(c.want_line), 1);
        } else {
            EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0);
        }
        id++;
    }
    // The log is not cleared between the cases, so these counts cover the whole table.
    EXPECT_EQ(logged_at("WARN", "joins team 7"), 1);
    EXPECT_EQ(logged_at("WARN", "has weapon 9"), 1);
}

// The first team looks along +x; the second team and the spectators look along -x.
TEST_F(PlayerEvents, CreatedPlayerStandsAtTheSpawnFacingHisSide) {
    struct Case {
        uint8_t team, weapon;
        float facing;
        int magazine, reserve;
    } cases[] = {{0, WEAPON_RIFLE, 1.0f, 10, 50}, {1, WEAPON_SMG, -1.0f, 30, 120}, {255, WEAPON_SHOTGUN, -1.0f, 6, 48}};
    uint8_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        // Leftovers of an earlier player: creation has to put the gun and the default colour 111
        // in their place.
        players[id].held_item = TOOL_SPADE;
        players[id].block_color[0] = 1;
        create(id, c.team, c.weapon, 100.5f, 200.25f, 40.0f, "Hugo");
        const Player& p = players[id];
        EXPECT_EQ(p.connected, 1);
        EXPECT_EQ(p.alive, 1);
        EXPECT_EQ(p.team, c.team);
        EXPECT_EQ(p.weapon, c.weapon);
        EXPECT_EQ(p.held_item, TOOL_GUN);
        // Wire (x, y, z) is game (x, 63 - z, y).
        expect_at(p, 100.5f, 23.0f, 200.25f);
        // physics_z keeps the wire height, 40, beside the converted y of 63 - 40 = 23.
        EXPECT_FLOAT_EQ(p.physics_z, 40.0f);
        EXPECT_FLOAT_EQ(p.orientation.x, c.facing);
        EXPECT_FLOAT_EQ(p.orientation.y, 0.0f);
        // The smoothed direction is set along with the real one, so the new player does not start
        // out turning from an old view.
        EXPECT_FLOAT_EQ(p.orientation_smooth.x, c.facing);
        EXPECT_EQ(p.block_color[0], 111);
        EXPECT_EQ(p.block_color[2], 111);
        EXPECT_EQ(p.ammo, c.magazine);
        EXPECT_EQ(p.ammo_reserve, c.reserve);
        id++;
    }
    // Nobody of them is the local player: the view and the session stay.
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);
    EXPECT_EQ(network_logged_in, 0);
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 3);
}

// Creating the local player does more than fill his record: it logs the session in, resets the
// inventory and picks the camera mode from the team. The yaw matches the facing of the other
// players, a quarter turn for +x and three quarters for -x.
TEST_F(PlayerEvents, LocalPlayerCreatedLogsInWithAFreshInventoryAndHisView) {
    struct Case {
        uint8_t team, weapon;
        int mode;
        float yaw;
        int magazine, reserve;
    } cases[] = {{0, WEAPON_SMG, CAMERA_FIRST_PERSON, 1.57075f, 30, 120},
                 {1, WEAPON_SHOTGUN, CAMERA_FIRST_PERSON, 4.71225f, 6, 48},
                 {255, WEAPON_RIFLE, CAMERA_SPECTATOR, 4.71225f, 10, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.team));
        // Every value checked below is first set to something else, so each case has to produce it
        // anew.
        network_set_logged_in(0);
        inventory_set_ammo(1, 2);
        inventory_set_blocks(3);
        inventory_set_grenades(0);
        inventory_set_previous_tool(TOOL_SPADE);
        camera_set_position(1.0f, 1.0f, 1.0f);
        create(LOCAL, c.team, c.weapon, 300.0f, 310.0f, 50.0f, "Me");
        EXPECT_EQ(network_logged_in, 1);
        EXPECT_EQ(camera.mode, c.mode);
        EXPECT_FLOAT_EQ(camera.yaw, c.yaw);
        EXPECT_FLOAT_EQ(camera.polar, 1.57075f);
        // A spectator's camera goes to the spawn point itself, with the height converted: 63 - 50
        // = 13.
        if (c.mode == CAMERA_SPECTATOR) {
            EXPECT_FLOAT_EQ(camera.x, 300.0f);
            EXPECT_FLOAT_EQ(camera.y, 13.0f);
            EXPECT_FLOAT_EQ(camera.z, 310.0f);
        }
        EXPECT_EQ(local_health, 100);
        // Health, blocks and grenades are the same for every weapon; the two ammunition counts
        // come from the weapon's table.
        EXPECT_EQ(local_blocks, 50);
        EXPECT_EQ(local_grenades, 3);
        EXPECT_EQ(local_ammo, c.magazine);
        EXPECT_EQ(local_ammo_reserved, c.reserve);
        EXPECT_EQ(local_inventory.previous_tool, TOOL_GUN);
    }
}

TEST_F(PlayerEvents, SpawnThatIsNoPositionIsRefusedWithOneWarning) {
    // The last row is finite but far too large, so a test for NaN and infinity alone would not be
    // enough.
    const float bad[][3] = {{NaN, 10, 10}, {10, INF, 10}, {10, 10, -INF}, {2e6f, 10, 10}};
    for (const auto& b : bad)
        create(30, 0, WEAPON_RIFLE, b[0], b[1], b[2], "Nan");
    create(LOCAL, 0, WEAPON_RIFLE, NaN, NaN, NaN, "Me");
    EXPECT_EQ(players[30].connected, 0);
    EXPECT_EQ(players[LOCAL].connected, 0);
    EXPECT_EQ(network_logged_in, 0);
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0);
    // Five spawns are refused, four for player 30 and one for the local player. The first is
    // logged as a warning and the other four as debug lines, so a server that repeats the fault
    // does not flood the log.
    EXPECT_EQ(logged_at("WARN", "Packet id 12: "), 1);
    EXPECT_EQ(logged_at("DEBUG", "Packet id 12: "), 4);
    // A later map warns afresh.
    start_map(GAMEMODE_CTF);
    create(30, 0, WEAPON_RIFLE, NaN, 1, 1, "Nan");
    // The log still holds the warning of the first map, hence 2.
    EXPECT_EQ(logged_at("WARN", "Packet id 12: "), 2);
}

TEST_F(PlayerEvents, PlayerLeftEndsTheRecordWithALine) {
    join(40, 0, WEAPON_RIFLE, "Ida");
    chat_clear();
    // The line needs the player's name, so the name must still be readable when the record is
    // ended.
    send(PacketPlayerLeft{40});
    EXPECT_EQ(players[40].connected, 0);
    EXPECT_EQ(players[40].alive, 0);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ida disconnected");
    EXPECT_EQ(newest(CHAT_LIST_CHAT).color, EVENTS_RED);
    // Once gone, a second notice of it changes nothing.
    send(PacketPlayerLeft{40});
    // Player 41 never joined. Like the repeated notice for 40, this adds no line.
    send(PacketPlayerLeft{41});
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 1);
}

TEST_F(PlayerEvents, ServerPlacesAndTurnsTheLocalPlayer) {
    // The packet has no player id: it is meant for the local player. He has not joined here, so
    // the handler does not ask whether he is connected. Height 30 becomes y = 63 - 30 = 33.
    send(PacketPositionData{10.5f, 20.5f, 30.0f});
    expect_at(players[LOCAL], 10.5f, 33.0f, 20.5f);
    EXPECT_FLOAT_EQ(players[LOCAL].physics_z, 30.0f);
    // Directions have no offset: wire (x, y, z) is game (x, -z, y).
    send(PacketOrientationData{0.6f, 0.0f, 0.8f});
    EXPECT_FLOAT_EQ(players[LOCAL].orientation.x, 0.6f);
    EXPECT_FLOAT_EQ(players[LOCAL].orientation.y, -0.8f);
    EXPECT_FLOAT_EQ(players[LOCAL].orientation.z, 0.0f);
    // Values that are no position or direction leave the record as it was, with one warning each.
    send(PacketPositionData{NaN, 1, 1});
    // Only the last coordinate is bad. All three have to be checked before the first is stored, or
    // x would be 1 afterwards.
    send(PacketPositionData{1, 1, INF});
    send(PacketOrientationData{1, NaN, 0});
    expect_at(players[LOCAL], 10.5f, 33.0f, 20.5f);
    EXPECT_FLOAT_EQ(players[LOCAL].orientation.x, 0.6f);
    // Warnings are counted for each packet id on its own: two bad positions give one, and the bad
    // direction gives another.
    EXPECT_EQ(logged_at("WARN", "Packet id 0: "), 1);
    EXPECT_EQ(logged_at("WARN", "Packet id 1: "), 1);
}

// The records carry no ids, so the record at index 1 belongs to player 1. Four kinds of player are
// covered: one who barely moved, one who moved, a dead one and the local one; a fifth record meets
// an empty slot.
TEST_F(PlayerEvents, WorldUpdateMovesOthersWhoAreThereAndAlive) {
    join(0, 0);
    join(1, 1);
    join(2, 0);
    join(LOCAL, 0);
    players[2].alive = 0;
    players[0].position = {50.0f, 30.0f, 60.0f};
    players[1].position = {10.0f, 10.0f, 10.0f};
    players[2].position = {1.0f, 1.0f, 1.0f};
    players[LOCAL].position = {7.0f, 7.0f, 7.0f};
    std::vector<PacketWorldUpdateRecord> r(6, PacketWorldUpdateRecord{100.0f, 200.0f, 30.0f, 0.0f, 1.0f, 0.0f});
    // Player 0 within 0.1 of where he is: he stays (only his view turns).
    r[0] = {50.05f, 60.05f, 33.0f, 1.0f, 0.0f, 0.0f};
    send_raw(PACKET_WORLD_UPDATE, world_records(r));
    expect_at(players[0], 50.0f, 30.0f, 60.0f);
    EXPECT_FLOAT_EQ(players[0].orientation.x, 1.0f);
    // The height turns into 63 - 30 = 33 and wire y into game z, for the position as for the
    // direction.
    expect_at(players[1], 100.0f, 33.0f, 200.0f);
    EXPECT_FLOAT_EQ(players[1].orientation.z, 1.0f);
    EXPECT_FLOAT_EQ(players[1].physics_z, 30.0f);
    expect_at(players[2], 1.0f, 1.0f, 1.0f);             // dead
    expect_at(players[LOCAL], 7.0f, 7.0f, 7.0f);         // his own
    EXPECT_EQ(players[3].connected, 0);                  // not there: nothing starts
    EXPECT_FLOAT_EQ(players[3].position.x, 0.0f);
}

// The payload does not name its form; the length tells. 600 divides by 24 and by 25, and the form
// without ids wins, giving 25 records. 625 divides only by 25, so its records have ids. 601
// divides by neither and is dropped whole.
TEST_F(PlayerEvents, WorldUpdateLengthDecidesTheRecordForm) {
    join(1, 0);
    join(24, 1);
    struct Case {
        const char* what;
        size_t length;
        bool moves_1, moves_24;
    } cases[] = {
        {"600 bytes: 25 records of 24 bytes", 600, true, true},
        {"625 bytes: 25 records of 25 bytes", 625, true, true},
        {"601 bytes: neither", 601, false, false},
        {"24 bytes: player 0 only", 24, false, false},
        {"23 bytes: too short", 23, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both go back to zero, so that a move in one case is not taken for a move in the next.
        players[1].position = {0.0f, 0.0f, 0.0f};
        players[24].position = {0.0f, 0.0f, 0.0f};
        Bytes payload;
        if (c.length == 625) {
            std::vector<PacketWorldUpdateRecord> r(25, PacketWorldUpdateRecord{5.0f, 6.0f, 7.0f, 1.0f, 0.0f, 0.0f});
            // Most records name player 2, who is not there. Record 3 names player 1 and record 20
            // names player 24, so a reader that went by the index instead of the id would miss
            // player 1.
            std::vector<uint8_t> ids(25, 2);
            ids[3] = 1;
            ids[20] = 24;
            payload = world_records(r, true, ids);
        } else {
            // 26 records are 624 bytes, enough to cut every length of this form from, 601
            // included.
            std::vector<PacketWorldUpdateRecord> r(26, PacketWorldUpdateRecord{5.0f, 6.0f, 7.0f, 1.0f, 0.0f, 0.0f});
            payload = world_records(r);
            payload.resize(c.length);
        }
        send_raw(PACKET_WORLD_UPDATE, payload);
        // Exact comparison is fine here, as 5 has an exact float value and is copied without
        // arithmetic.
        EXPECT_EQ(players[1].position.x == 5.0f, c.moves_1);
        EXPECT_EQ(players[24].position.x == 5.0f, c.moves_24);
    }
}

// Ids fit in a byte, so index 256 would wrap round to player 0 and overwrite what his own record
// set. The extra record holds 9s to make that visible. The 256 before it still count.
TEST_F(PlayerEvents, WorldUpdatePastTheLastPlayerReadsOnly256Records) {
    join(0, 1);
    join(255, 0);
    std::vector<PacketWorldUpdateRecord> r(257, PacketWorldUpdateRecord{5.0f, 6.0f, 7.0f, 1.0f, 0.0f, 0.0f});
    // Record 256 belongs to nobody: not to player 0 either, whose record comes first.
    r[256] = {9.0f, 9.0f, 9.0f, 0.0f, 0.0f, 1.0f};
    send_raw(PACKET_WORLD_UPDATE, world_records(r));
    // Sent a second time to show that the warning about surplus records comes once.
    send_raw(PACKET_WORLD_UPDATE, world_records(r));
    expect_at(players[0], 5.0f, 56.0f, 6.0f);
    EXPECT_FLOAT_EQ(players[0].orientation.x, 1.0f);
    expect_at(players[255], 5.0f, 56.0f, 6.0f);
    EXPECT_FLOAT_EQ(players[255].orientation.x, 1.0f);
    EXPECT_EQ(logged_at("WARN", "records past the last player"), 1);
}

// A bad record costs its own player the update and nobody else.
TEST_F(PlayerEvents, WorldUpdateRecordThatIsNoPositionIsSkippedAlone) {
    for (uint8_t id = 0; id < 3; id++) {
        join(id, 0);
        players[id].position = {0.0f, 0.0f, 0.0f};
        players[id].orientation = {0.0f, 0.0f, 0.0f};
    }
    std::vector<PacketWorldUpdateRecord> r(3, PacketWorldUpdateRecord{5.0f, 6.0f, 7.0f, 1.0f, 0.0f, 0.0f});
    r[0].y = NaN;
    // The position of this record is good and just its direction is bad, yet player 1 does not
    // move either: a record is taken whole or not at all.
    r[1].oz = INF;
    send_raw(PACKET_WORLD_UPDATE, world_records(r));
    send_raw(PACKET_WORLD_UPDATE, world_records(r));
    EXPECT_FLOAT_EQ(players[0].position.x, 0.0f);
    EXPECT_FLOAT_EQ(players[1].position.x, 0.0f);
    EXPECT_FLOAT_EQ(players[1].orientation.x, 0.0f);
    EXPECT_FLOAT_EQ(players[2].position.x, 5.0f);
    // Two bad records in two packets make four faults and one warning.
    EXPECT_EQ(logged_at("WARN", "Packet id 2: "), 1);
    // Another fault of the same packet has its own warning.
    r.resize(257);
    send_raw(PACKET_WORLD_UPDATE, world_records(r));
    EXPECT_EQ(logged_at("WARN", "Packet id 2: "), 2);
    EXPECT_EQ(logged_at("WARN", "records past the last player"), 1);
    // One step of the physics later every position is still a number.
    for (int id = 0; id < 3; id++) {
        // Had NaN or infinity got into a record, the physics would carry it on from step to step.
        // Testing the sum is enough, since one such term makes the whole sum not finite.
        player_move(&players[id], 1.0f / 60.0f, id);
        EXPECT_TRUE(std::isfinite(players[id].position.x + players[id].position.y + players[id].position.z));
    }
}

// The local player's keys and buttons come from his own input, so the server's copy must not
// overwrite them. The jump is the exception and is taken from the packet.
TEST_F(PlayerEvents, InputAndButtonsOfOthersButOnlyTheJumpOfTheLocalPlayer) {
    join(3, 0);
    join(LOCAL, 0);
    players[LOCAL].keys = PLAYER_KEY_SPRINT;
    send(PacketInputData{3, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP});
    send(PacketInputData{LOCAL, PLAYER_KEY_BACKWARD | PLAYER_KEY_JUMP});
    send(PacketInputData{9, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP});
    EXPECT_EQ(players[3].keys, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP);
    EXPECT_EQ(players[3].jump_request, 1);
    EXPECT_EQ(players[LOCAL].keys, PLAYER_KEY_SPRINT);
    EXPECT_EQ(players[LOCAL].jump_request, 1);
    EXPECT_EQ(players[9].keys, 0);
    EXPECT_EQ(players[9].jump_request, 0);
    // The request follows the latest packet: without the jump key it is withdrawn.
    send(PacketInputData{3, PLAYER_KEY_LEFT});
    EXPECT_EQ(players[3].jump_request, 0);

    // A bit outside the two buttons, set beforehand to show that the packet touches just its own
    // two.
    players[3].buttons = 0x04;
    clock_value = 120.0;
    // Of 0xFF the two low bits are taken: 0x04 with 0x03 gives 0x07. Both buttons are stamped with
    // the time.
    send(PacketWeaponInput{3, 0xFF});
    EXPECT_EQ(players[3].buttons, 0x07) << "bits beyond the two buttons stay";
    EXPECT_FLOAT_EQ(players[3].primary_time, 120.0f);
    EXPECT_FLOAT_EQ(players[3].secondary_time, 120.0f);
    clock_value = 121.0;
    // The primary button is released and keeps its old time. The secondary was down already and is
    // stamped again, so the time is that of the latest packet with the button down, not of the
    // first press.
    send(PacketWeaponInput{3, PLAYER_BUTTON_SECONDARY});
    EXPECT_EQ(players[3].buttons, 0x06);
    EXPECT_FLOAT_EQ(players[3].primary_time, 120.0f);
    EXPECT_FLOAT_EQ(players[3].secondary_time, 121.0f);
    send(PacketWeaponInput{LOCAL, PLAYER_BUTTON_PRIMARY});
    EXPECT_EQ(players[LOCAL].buttons, 0);
}

// The rows run in order: the second expects the grenade that the first one put in the hand, left
// there because item 4 is refused.
TEST_F(PlayerEvents, ToolsColoursAndWeaponsWithinTheirRanges) {
    join(3, 0, WEAPON_RIFLE);
    join(LOCAL, 1, WEAPON_SMG);
    struct Case {
        const char* what;
        uint8_t id, tool;
        uint8_t want;
    } tools[] = {{"the grenade", 3, TOOL_GRENADE, TOOL_GRENADE},
                 {"item 4 is none", 3, 4, TOOL_GRENADE},
                 {"the local player's too", LOCAL, TOOL_SPADE, TOOL_SPADE},
                 {"somebody not there", 8, TOOL_BLOCK, TOOL_GUN}};
    for (const Case& c : tools) {
        SCOPED_TRACE(c.what);
        send(PacketSetTool{c.id, c.tool});
        EXPECT_EQ(players[c.id].held_item, c.want);
    }
    // Again in reverse order, 3, 2, 1 stored as 1, 2, 3. Unlike keys and buttons, the colour is
    // accepted for the local player.
    send(PacketSetColor{LOCAL, 3, 2, 1});
    EXPECT_EQ(players[LOCAL].block_color[0], 1);
    EXPECT_EQ(players[LOCAL].block_color[1], 2);
    EXPECT_EQ(players[LOCAL].block_color[2], 3);
    send(PacketSetColor{8, 3, 2, 1});
    EXPECT_EQ(players[8].block_color[0], 111);

    send(ChangeWeaponPacket{3, WEAPON_SHOTGUN});
    EXPECT_EQ(players[3].weapon, WEAPON_SHOTGUN);
    // Weapon ids end at 2, so the shotgun stays.
    send(ChangeWeaponPacket{3, 3});
    EXPECT_EQ(players[3].weapon, WEAPON_SHOTGUN);
    // This packet does not change the local player's weapon: he keeps the SMG he joined with.
    send(ChangeWeaponPacket{LOCAL, WEAPON_RIFLE});
    EXPECT_EQ(players[LOCAL].weapon, WEAPON_SMG);
    EXPECT_EQ(logged_at("WARN", "Unexpected ChangeWeaponPacket"), 1);
}

// The packet names the victim first and the killer second. Type 0 prints the killer's weapon, 1 to
// 3 print a fixed word, and 4 to 6 are deaths by one's own doing with one name in the line. The
// colour is that of the killer's team.
TEST_F(PlayerEvents, KillFeedLineByKillType) {
    join(1, 0, WEAPON_SHOTGUN, "Kate");
    join(2, 1, WEAPON_RIFLE, "Vic");
    join(3, 1, WEAPON_SMG, "Sam");
    struct Case {
        uint8_t victim, killer, type;
        const char* line;
        uint32_t color;
    } cases[] = {
        {2, 1, 0, "Kate killed Vic (Shotgun)", BLUE_COLOR},
        {1, 3, 0, "Sam killed Kate (SMG)", GREEN_COLOR},
        {1, 2, 0, "Vic killed Kate (Rifle)", GREEN_COLOR},
        {2, 1, 1, "Kate killed Vic (Headshot)", BLUE_COLOR},
        {2, 1, 2, "Kate killed Vic (Spade)", BLUE_COLOR},
        {2, 1, 3, "Kate killed Vic (Grenade)", BLUE_COLOR},
        {2, 2, 4, "Vic fell too far", GREEN_COLOR},
        {2, 2, 5, "Vic changed teams", GREEN_COLOR},
        {1, 1, 6, "Kate changed weapons", BLUE_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // An earlier row may have killed him, so he is revived, and given input that his death has
        // to clear.
        players[c.victim].alive = 1;
        players[c.victim].keys = PLAYER_KEY_FORWARD;
        players[c.victim].buttons = PLAYER_BUTTON_PRIMARY;
        const int killer_score = players[c.killer].score;
        send(PacketKillAction{c.victim, c.killer, c.type, 5});
        EXPECT_STREQ(newest(CHAT_LIST_KILLS).text, c.line);
        EXPECT_EQ(newest(CHAT_LIST_KILLS).color, c.color);
        EXPECT_EQ(players[c.victim].alive, 0);
        EXPECT_EQ(players[c.victim].keys, 0);
        EXPECT_EQ(players[c.victim].buttons, 0);
        // A death of one's own doing earns no point: in the last three rows killer and victim are
        // the same.
        EXPECT_EQ(players[c.killer].score, killer_score + (c.killer != c.victim ? 1 : 0));
        // The kill feed is not the chat: not logged as a chat line.
        EXPECT_EQ(logged(c.line), 0);
    }
    // The feed is not cleared in the loop, so each of the nine rows added exactly one line.
    EXPECT_EQ(lines_in(CHAT_LIST_KILLS), 9);
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 3); // the joins
}

TEST_F(PlayerEvents, KillsThatCountWithoutALineOrNotAtAll) {
    join(1, 0, WEAPON_RIFLE, "Kate");
    join(2, 1, WEAPON_RIFLE, "Vic");
    join(3, 255, WEAPON_RIFLE, "Spec");
    join(4, 0, WEAPON_RIFLE, "Gone");
    // Leaving ends the connection but not the slot, which gives a killer who is known by id and no
    // longer there.
    send(PacketPlayerLeft{4});
    // A spectator's kill of another player: counted, but no line in the kill feed.
    send(PacketKillAction{2, 3, 0, 5});
    EXPECT_EQ(players[2].alive, 0);
    EXPECT_EQ(players[3].score, 1);
    EXPECT_EQ(lines_in(CHAT_LIST_KILLS), 0);
    // A kill type beyond the table: nothing at all.
    send(PacketKillAction{1, 2, 7, 5});
    EXPECT_EQ(players[1].alive, 1);
    EXPECT_EQ(players[2].score, 0);
    // A victim who is not there: nothing.
    send(PacketKillAction{9, 1, 0, 5});
    EXPECT_EQ(players[1].score, 0);
    EXPECT_EQ(players[9].alive, 0);
    // A killer who has left: the victim dies, the score and the line stay away.
    send(PacketKillAction{1, 4, 0, 5});
    EXPECT_EQ(players[1].alive, 0);
    EXPECT_EQ(players[4].score, 0);
    EXPECT_EQ(lines_in(CHAT_LIST_KILLS), 0);
}

// The local player's death sets the feed line, the respawn countdown, the hit marker and the
// camera, all from one packet. Its last field is the respawn time in seconds.
TEST_F(PlayerEvents, LocalPlayerKilledStartsTheDeathViewAndTheCountdown) {
    join(LOCAL, 0, WEAPON_RIFLE, "Me");
    join(7, 1, WEAPON_SMG, "Foe");
    players[7].position = {110.0f, 20.0f, 100.0f};
    camera_set_position(100.0f, 20.0f, 100.0f);
    // Pretends that a countdown was already announced at 3. The death has to reset this for the
    // new one.
    inventory_countdown_announce(3);
    clock_value = 130.0;
    send(PacketKillAction{LOCAL, 7, 0, 8});
    EXPECT_STREQ(newest(CHAT_LIST_KILLS).text, "Foe killed Me (SMG)");
    // Red replaces the green of the killer's team because the local player is involved.
    EXPECT_EQ(newest(CHAT_LIST_KILLS).color, EVENTS_RED);
    EXPECT_FLOAT_EQ(local_death_time, 130.0f);
    EXPECT_EQ(local_respawn_time, 8);
    EXPECT_EQ(local_inventory.countdown_announced, INVENTORY_COUNTDOWN_NONE);
    EXPECT_FLOAT_EQ(local_hit_time, 130.0f);
    // The hit comes from where the killer stands.
    EXPECT_FLOAT_EQ(local_hit_source.x, 110.0f);
    EXPECT_EQ(camera.mode, CAMERA_DEATH);
    EXPECT_EQ(camera.follow_id, LOCAL);
    // Away from the killer at 3 blocks per second: he stands 10 blocks along +x.
    EXPECT_FLOAT_EQ(camera.fall_velocity_x, -3.0f);
    EXPECT_FLOAT_EQ(camera.fall_velocity_y, 0.0f);
    EXPECT_EQ(players[7].score, 1);

    // Killed by himself: no hit, and the view falls away from the origin.
    players[LOCAL].alive = 1;
    clock_value = 140.0;
    send(PacketKillAction{LOCAL, LOCAL, 4, 3});
    EXPECT_FLOAT_EQ(local_death_time, 140.0f);
    // Still the time of the first death: without another player as the killer no hit is recorded.
    EXPECT_FLOAT_EQ(local_hit_time, 130.0f);
    // The distance of the camera from the origin, about 142.8. Scaled to a speed of 3, the parts
    // are about 2.1 along x and 0.42 along y.
    const float l = std::sqrt(100.0f * 100.0f + 20.0f * 20.0f + 100.0f * 100.0f);
    EXPECT_FLOAT_EQ(camera.fall_velocity_x, 100.0f * (3.0f / l));
    EXPECT_FLOAT_EQ(camera.fall_velocity_y, 20.0f * (3.0f / l));
    EXPECT_STREQ(newest(CHAT_LIST_KILLS).text, "Me fell too far");
    EXPECT_EQ(newest(CHAT_LIST_KILLS).color, EVENTS_RED);

    // The local player as the killer: his line is red too.
    send(PacketKillAction{7, LOCAL, 2, 3});
    EXPECT_STREQ(newest(CHAT_LIST_KILLS).text, "Me killed Foe (Spade)");
    EXPECT_EQ(newest(CHAT_LIST_KILLS).color, EVENTS_RED);
}

TEST_F(PlayerEvents, ReloadSetsTheLocalCountsAndRefillsOthers) {
    join(LOCAL, 0, WEAPON_SMG);
    join(6, 1, WEAPON_SHOTGUN);
    players[6].ammo = 1;
    players[6].ammo_reserve = 2;
    // For the local player the packet's counts go to the inventory that he plays with, not to his
    // player record.
    send(PacketWeaponReload{LOCAL, 17, 90});
    EXPECT_EQ(local_ammo, 17);
    EXPECT_EQ(local_ammo_reserved, 90);
    EXPECT_EQ(players[LOCAL].ammo, 30) << "the record keeps what its join gave";
    // For others the counts in the packet are ignored: it says 0 and 0, and the shotgun is filled
    // to 6 and 48.
    send(PacketWeaponReload{6, 0, 0});
    EXPECT_EQ(players[6].ammo, 6);
    EXPECT_EQ(players[6].ammo_reserve, 48);
    // Nobody has id 9, so no weapon is filled there.
    send(PacketWeaponReload{9, 1, 1});
    EXPECT_EQ(players[9].ammo, 0);
}

// Scores go along with the connections, so a player has to be announced again on the new map. The
// local player's id is in place once the new map has started.
TEST_F(PlayerEvents, MapStartForgetsThePlayers) {
    join(3, 0);
    players[3].score = 4;
    start_map(GAMEMODE_CTF);
    EXPECT_EQ(players[3].connected, 0);
    EXPECT_EQ(players[3].score, 0);
    EXPECT_EQ(local_player_id, LOCAL);
}
