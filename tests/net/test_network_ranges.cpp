// The value ranges of the packet table as the dispatcher holds received records to them: every ranged
// field of every packet the client receives, the values at the ends of its range passing, values
// beyond refused or replaced with the range's line, before any handler sees the record; and what the
// readers and writers carry regardless (a faulty server, and the development server, may send it).
#include "support/test_network_fixture.h"

#include "game/inventory.h"
#include "game/player.h"
#include "game/player_events.h"
#include "game/world_events.h"
#include "net/network_dispatch.h"

#include <set>
#include <utility>

using namespace net_test;

namespace {

// The last record of each type a handler saw, and how many it saw.
template <typename T>
struct Seen {
    static inline T record{};
    static inline int count = 0;
};
template <typename T>
void remember(const T* r) {
    Seen<T>::record = *r;
    Seen<T>::count++;
}
template <typename T>
void listen() {
    Seen<T>::count = 0;
    network_on(remember<T>);
}

// The one player the game does not know.
constexpr int STRANGER = 77;
bool all_but_the_stranger(int id) { return id != STRANGER; }

// The player the payloads of the cases name in their first byte, where the case does not set it.
constexpr uint8_t PLAYER = 9;

constexpr int64_t REFUSED = -1;

struct RangeCase {
    const char* what;
    int id;    // the packet
    int range; // the field's range
    int at;    // the field's offset in the payload, and its bytes (little-endian)
    int size;
    std::vector<int64_t> pass;   // each reaches the handler as it is
    std::vector<int64_t> beyond; // each is refused, or reaches the handler as `becomes`
    int64_t becomes;
    const char* line; // what the log says of a value beyond, "%v" standing for it; nullptr: nothing
    void (*listen)(); // registers the handler that remembers, and forgets what it saw
    void (*forget)(); // removes it
    int64_t (*seen)(); // the field in the record the handler saw last
    int (*seen_count)();
    Bytes base = {}; // the payload before the field is set; empty: zeros, PLAYER in the first byte
};

#define SEEN(T, member)                                                   \
    listen<T>, [] { network_off(remember<T>); },                          \
    [] { return int64_t(Seen<T>::record.member); }, [] { return Seen<T>::count; }

// A state data of territory control: mode 1 at offset 30, then 209 bytes of mode data.
Bytes territory_state() {
    Bytes b(31 + 209, 0);
    b[0] = PLAYER;
    b[30] = 1;
    return b;
}

const std::vector<int64_t> ANY_PLAYER = {0, 255};
const std::vector<int64_t> KNOWN = {0, 255};
const std::vector<int64_t> STRANGERS = {STRANGER};
#define NOT_IN_GAME(T) #T " of player %v, who is not in the game, ignored"

const RangeCase CASES[] = {
    {"input of a stranger", PACKET_INPUT_DATA, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketInputData), SEEN(PacketInputData, player_id)},
    {"buttons of a stranger", PACKET_WEAPON_INPUT, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketWeaponInput), SEEN(PacketWeaponInput, player_id)},
    {"a stranger's grenade", PACKET_GRENADE, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketGrenade), SEEN(PacketGrenade, player_id)},
    {"a stranger's tool", PACKET_SET_TOOL, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketSetTool), SEEN(PacketSetTool, player_id)},
    {"a tool that is none", PACKET_SET_TOOL, PACKET_RANGE_TOOL, 1, 1, {0, 3}, {4, 255}, REFUSED,
     "PacketSetTool of player 9 names tool %v, which does not exist, ignored", SEEN(PacketSetTool, tool)},
    {"a stranger's colour", PACKET_SET_COLOR, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketSetColor), SEEN(PacketSetColor, player_id)},
    {"any player exists", PACKET_EXISTING_PLAYER, PACKET_RANGE_PLAYER, 0, 1, ANY_PLAYER, {}, REFUSED, nullptr,
     SEEN(PacketExistingPlayer, player_id)},
    {"an existing player's team", PACKET_EXISTING_PLAYER, PACKET_RANGE_TEAM, 1, 1, {0, 1, 255}, {2, 254}, 255,
     "Player 9 joins team %v, which does not exist; he watches as a spectator", SEEN(PacketExistingPlayer, team)},
    {"an existing player's weapon", PACKET_EXISTING_PLAYER, PACKET_RANGE_WEAPON_OR_RIFLE, 2, 1, {0, 2}, {3, 255}, 0,
     "Player 9 has weapon %v, which does not exist; he gets the rifle", SEEN(PacketExistingPlayer, weapon)},
    {"an existing player's tool", PACKET_EXISTING_PLAYER, PACKET_RANGE_TOOL_OR_GUN, 3, 1, {0, 3}, {4, 255}, 2,
     "Player 9 holds tool %v, which does not exist; he gets the gun", SEEN(PacketExistingPlayer, tool)},
    {"kills beyond an int", PACKET_EXISTING_PLAYER, PACKET_RANGE_KILLS, 4, 4, {0, 2147483647},
     {2147483648, 4294967295}, 2147483647, "Player 9 has %v kills, counted as 2147483647",
     SEEN(PacketExistingPlayer, kills)},
    {"any player is created", PACKET_CREATE_PLAYER, PACKET_RANGE_PLAYER, 0, 1, ANY_PLAYER, {}, REFUSED, nullptr,
     SEEN(PacketCreatePlayer, player_id)},
    {"a created player's weapon", PACKET_CREATE_PLAYER, PACKET_RANGE_WEAPON_OR_RIFLE, 1, 1, {0, 2}, {3, 9}, 0,
     "Player 9 has weapon %v, which does not exist; he gets the rifle", SEEN(PacketCreatePlayer, weapon)},
    {"a created player's team", PACKET_CREATE_PLAYER, PACKET_RANGE_TEAM, 2, 1, {0, 1, 255}, {2, 7}, 255,
     "Player 9 joins team %v, which does not exist; he watches as a spectator", SEEN(PacketCreatePlayer, team)},
    {"a stranger's block action", PACKET_BLOCK_ACTION, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketBlockAction), SEEN(PacketBlockAction, player_id)},
    {"a block action that is none", PACKET_BLOCK_ACTION, PACKET_RANGE_BLOCK_ACTION, 1, 1, {0, 3}, {4, 255}, REFUSED,
     "Block action %v is not one, ignored", SEEN(PacketBlockAction, action)},
    {"a stranger's block line", PACKET_BLOCK_LINE, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketBlockLine), SEEN(PacketBlockLine, player_id)},
    {"any local player", PACKET_STATE_DATA, PACKET_RANGE_PLAYER, 0, 1, ANY_PLAYER, {}, REFUSED, nullptr,
     SEEN(PacketStateData, player_id), territory_state()},
    {"more territories than stored", PACKET_STATE_DATA, PACKET_RANGE_TERRITORY_COUNT, 31, 1, {0, 16}, {17, 255}, 16,
     "World state names %v territories, only 16 are kept", SEEN(PacketStateData, tc.territory_count),
     territory_state()},
    {"a stranger killed", PACKET_KILL_ACTION, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketKillAction), SEEN(PacketKillAction, victim_id)},
    {"any killer", PACKET_KILL_ACTION, PACKET_RANGE_PLAYER, 1, 1, {0, STRANGER, 255}, {}, REFUSED, nullptr,
     SEEN(PacketKillAction, killer_id)},
    {"a kill type that is none", PACKET_KILL_ACTION, PACKET_RANGE_KILL_TYPE, 2, 1, {0, 6}, {7, 255}, REFUSED,
     "PacketKillAction of player 9 has kill type %v, which does not exist, ignored", SEEN(PacketKillAction, kill_type)},
    {"chat from anybody", PACKET_CHAT_MESSAGE, PACKET_RANGE_PLAYER, 0, 1, {0, STRANGER, 255}, {}, REFUSED, nullptr,
     SEEN(PacketChatMessage, player_id)},
    {"a stranger leaves", PACKET_PLAYER_LEFT, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketPlayerLeft), SEEN(PacketPlayerLeft, player_id)},
    {"a stranger captures", PACKET_INTEL_CAPTURE, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketIntelCapture), SEEN(PacketIntelCapture, player_id)},
    {"a stranger picks up", PACKET_INTEL_PICKUP, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketIntelPickup), SEEN(PacketIntelPickup, player_id)},
    // The carrier may have left just before his intel fell.
    {"anybody drops", PACKET_INTEL_DROP, PACKET_RANGE_PLAYER, 0, 1, {0, STRANGER, 255}, {}, REFUSED, nullptr,
     SEEN(PacketIntelDrop, player_id)},
    {"a stranger reloads", PACKET_WEAPON_RELOAD, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(PacketWeaponReload), SEEN(PacketWeaponReload, player_id)},
    {"a stranger's weapon", PACKET_CHANGE_WEAPON, PACKET_RANGE_KNOWN_PLAYER, 0, 1, KNOWN, STRANGERS, REFUSED,
     NOT_IN_GAME(ChangeWeaponPacket), SEEN(ChangeWeaponPacket, player_id)},
    {"a weapon that is none", PACKET_CHANGE_WEAPON, PACKET_RANGE_WEAPON, 1, 1, {0, 2}, {3, 255}, REFUSED,
     "ChangeWeaponPacket of player 9 names weapon %v, which does not exist, ignored",
     SEEN(ChangeWeaponPacket, weapon)},
};

std::string filled(const char* line, int64_t value) {
    std::string text = line;
    const size_t at = text.find("%v");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(value));
    return text;
}

// The level of the log line that holds the text ("" when none does).
std::string level_of(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return "";
    const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    const std::string line = log.substr(start, at - start);
    for (const char* level : {"DEBUG", "INFO", "WARN", "ERROR"})
        if (line.find(std::string(" ") + level + " ") != std::string::npos)
            return level;
    return "?";
}

// The game's names for the wire's values agree with what the ranges pass and map to.
static_assert(packet_ranges[PACKET_RANGE_TEAM].also == TEAM_SPECTATOR);
static_assert(packet_ranges[PACKET_RANGE_TEAM].instead == TEAM_SPECTATOR);
static_assert(packet_ranges[PACKET_RANGE_WEAPON].highest == WEAPON_COUNT - 1);
static_assert(packet_ranges[PACKET_RANGE_WEAPON_OR_RIFLE].highest == WEAPON_COUNT - 1);
static_assert(packet_ranges[PACKET_RANGE_WEAPON_OR_RIFLE].instead == WEAPON_RIFLE);
static_assert(packet_ranges[PACKET_RANGE_TOOL].highest == TOOL_GRENADE);
static_assert(packet_ranges[PACKET_RANGE_TOOL_OR_GUN].highest == TOOL_GRENADE);
static_assert(packet_ranges[PACKET_RANGE_TOOL_OR_GUN].instead == TOOL_GUN);
static_assert(packet_ranges[PACKET_RANGE_KILL_TYPE].highest == KILL_WEAPON_CHANGE);
static_assert(packet_ranges[PACKET_RANGE_BLOCK_ACTION].highest == BLOCK_GRENADE_DESTROY);
static_assert(packet_ranges[PACKET_RANGE_KNOWN_PLAYER].highest == PLAYERS_MAX - 1);

class NetworkRanges : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        log_threshold_set(LOG_DEBUG);
        network_known_players(all_but_the_stranger);
    }
    void TearDown() override {
        for (const RangeCase& c : CASES)
            c.forget();
        network_known_players(nullptr);
        log_threshold_set(LOG_INFO);
        NetworkFixture::TearDown();
    }

    // The case's packet with the field set to the value.
    static Bytes payload(const RangeCase& c, int64_t value) {
        Bytes p = c.base;
        if (p.empty()) {
            p.assign(size_t(packet_info(c.id, PACKET_TO_CLIENT)->layout->size), 0);
            p[0] = PLAYER;
        }
        for (int i = 0; i < c.size; i++)
            p[size_t(c.at + i)] = uint8_t(uint64_t(value) >> (8 * i));
        return p;
    }

    // The log's lines since the mark.
    std::string log_since(size_t* mark) {
        const std::string text = log_text();
        const std::string fresh = text.substr(*mark);
        *mark = text.size();
        return fresh;
    }
};

// Every ranged field of a layout, its parts' among them, as (packet id, range) pairs.
void ranged_fields_of(int id, const PacketLayout& layout, std::multiset<std::pair<int, int>>* out) {
    for (const PacketField* f = layout.fields; f->kind != PACKET_FIELD_END; f++) {
        if (f->range != PACKET_RANGE_NONE)
            out->insert({id, f->range});
        if (f->kind == PACKET_FIELD_RECORD_IF || f->kind == PACKET_FIELD_ARRAY)
            ranged_fields_of(id, *f->part, out);
    }
}

} // namespace

TEST_F(NetworkRanges, EveryRangedFieldPassesItsRangeAndNothingBeyond) {
    size_t mark = 0;
    for (const RangeCase& c : CASES) {
        SCOPED_TRACE(c.what);
        c.listen();
        // What the line says up to the value, to see it was not said.
        const std::string said = c.line ? std::string(c.line).substr(0, std::string(c.line).find("%v")) : "";
        for (int64_t v : c.pass) {
            SCOPED_TRACE(v);
            const int before = c.seen_count();
            deliver(c.id, payload(c, v));
            EXPECT_EQ(c.seen_count(), before + 1);
            EXPECT_EQ(c.seen(), v);
            if (c.line) {
                EXPECT_EQ(count(log_since(&mark), said), 0);
            }
        }
        for (int64_t v : c.beyond) {
            SCOPED_TRACE(v);
            const int before = c.seen_count();
            deliver(c.id, payload(c, v));
            if (c.becomes == REFUSED) {
                EXPECT_EQ(c.seen_count(), before);
            } else {
                EXPECT_EQ(c.seen_count(), before + 1);
                EXPECT_EQ(c.seen(), c.becomes);
            }
            const std::string log = log_since(&mark);
            ASSERT_NE(c.line, nullptr);
            EXPECT_EQ(count(log, filled(c.line, v)), 1) << log;
            EXPECT_EQ(level_of(log, filled(c.line, v)), packet_ranges[c.range].level == LOG_WARN ? "WARN" : "DEBUG");
        }
    }
}

TEST_F(NetworkRanges, TheCasesCoverEveryRangedFieldOfTheTable) {
    std::multiset<std::pair<int, int>> table, cases;
    for (int i = 0; i < packet_info_count; i++)
        if (packet_infos[i].direction & PACKET_TO_CLIENT)
            ranged_fields_of(packet_infos[i].id, *packet_infos[i].layout, &table);
    for (const RangeCase& c : CASES)
        cases.insert({c.id, c.range});
    EXPECT_EQ(cases, table);
}

TEST_F(NetworkRanges, ThePartOfAnotherModeHasNoRange) {
    listen<PacketStateData>();
    // Capture the flag: the byte after the mode is the first team's score, not a territory count.
    Bytes ctf(31 + 52, 0);
    ctf[31] = 200;
    deliver(PACKET_STATE_DATA, ctf);
    ASSERT_EQ(Seen<PacketStateData>::count, 1);
    EXPECT_EQ(Seen<PacketStateData>::record.ctf.team_1_score, 200);
    EXPECT_EQ(count(log_text(), "territories, only"), 0);
}

void second_join_handler(const PacketExistingPlayer* e) { EXPECT_EQ(e->team, TEAM_SPECTATOR); }
void no_weapon_handler(const ChangeWeaponPacket*) { ADD_FAILURE() << "a refused packet reached a handler"; }

TEST_F(NetworkRanges, RefusedBeforeEveryHandlerAndMappedForAll) {
    listen<PacketExistingPlayer>();
    network_on(second_join_handler);
    // Two values out of range: both are mapped, each with its line, in wire order.
    deliver(PACKET_EXISTING_PLAYER, {4, 7, 9, 6, 0, 0, 0, 0, 1, 2, 3, 'O', 0});
    ASSERT_EQ(Seen<PacketExistingPlayer>::count, 1);
    EXPECT_EQ(Seen<PacketExistingPlayer>::record.weapon, 0);
    EXPECT_EQ(Seen<PacketExistingPlayer>::record.tool, 2);
    EXPECT_STREQ(Seen<PacketExistingPlayer>::record.name, "O");
    std::string log = log_text();
    const size_t team = log.find("Player 4 joins team 7"), weapon = log.find("Player 4 has weapon 9");
    ASSERT_NE(team, std::string::npos);
    ASSERT_NE(weapon, std::string::npos);
    EXPECT_LT(team, weapon);
    // The first refusal ends the checks: the weapon of a stranger is not looked at.
    listen<ChangeWeaponPacket>();
    network_on(no_weapon_handler);
    deliver(PACKET_CHANGE_WEAPON, {STRANGER, 9});
    EXPECT_EQ(Seen<ChangeWeaponPacket>::count, 0);
    log = log_text();
    EXPECT_EQ(count(log, "ChangeWeaponPacket of player 77, who is not in the game, ignored"), 1);
    EXPECT_EQ(count(log, "names weapon 9"), 0);
    // A short payload is short before it is out of range.
    deliver(PACKET_CHANGE_WEAPON, {STRANGER});
    EXPECT_EQ(count(log_text(), "Ignoring packet id 30: 1 bytes are shorter than its layout"), 1);
    EXPECT_EQ(count(log_text(), "who is not in the game"), 1);
    network_off(second_join_handler);
    network_off(no_weapon_handler);
}

TEST_F(NetworkRanges, WithoutTheGameEveryPlayerIsKnown) {
    listen<PacketPlayerLeft>();
    deliver(PACKET_PLAYER_LEFT, {STRANGER});
    EXPECT_EQ(Seen<PacketPlayerLeft>::count, 0);
    network_known_players(nullptr);
    deliver(PACKET_PLAYER_LEFT, {STRANGER});
    EXPECT_EQ(Seen<PacketPlayerLeft>::count, 1);
    EXPECT_EQ(Seen<PacketPlayerLeft>::record.player_id, STRANGER);
}

TEST_F(NetworkRanges, ReadersAndWritersCarryEveryValue) {
    // What a faulty server sends, the development server can send too: the ranges are the receiver's.
    uint8_t b[64];
    const PacketSetTool sent{STRANGER, 7};
    ASSERT_EQ(write_PacketSetTool(&sent, b, int(sizeof b)), 2);
    EXPECT_EQ(b[0], STRANGER);
    EXPECT_EQ(b[1], 7);
    PacketSetTool tool{};
    ASSERT_TRUE(read_PacketSetTool(b, 2, &tool));
    EXPECT_EQ(tool.player_id, STRANGER);
    EXPECT_EQ(tool.tool, 7);
    PacketExistingPlayer odd{};
    odd.team = 7;
    odd.weapon = 9;
    odd.kills = 0xFFFFFFFFu;
    const int n = write_PacketExistingPlayer(&odd, b, int(sizeof b));
    ASSERT_GT(n, 0);
    PacketExistingPlayer back{};
    ASSERT_TRUE(read_PacketExistingPlayer(b, n, &back));
    EXPECT_EQ(back.team, 7);
    EXPECT_EQ(back.weapon, 9);
    EXPECT_EQ(back.kills, 0xFFFFFFFFu);
}
