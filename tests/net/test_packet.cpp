/*
 * Checks the packet readers and writers against payloads built by hand, against a hand-written
 * copy of the protocol's table, and against each other. Two routes lead to the code under test:
 * loops over packet_infos reach a record's reader and writer through the name-keyed map from
 * codecs(), while tests of single fields call the read_ and write_ functions directly. Payloads
 * are put together from little-endian pieces with le32, lef and cat, so an expected byte order
 * never comes from the writer being tested. Tests share no state, since each builds its own codecs
 * and records.
 */
#include "net/network_packets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads bytes into the record, writes it back: the codec of one record, reached by its name.
struct Codec {
    // Returns the reader's verdict; on true the record behind this codec holds the payload's
    // fields for the next write().
    std::function<bool(const uint8_t*, int)> read;
    // Writes whatever the record holds at that moment, so a meaningful result needs a successful
    // read first.
    std::function<Bytes()> write;
};

// Hides the record type T behind two closures, so that one loop can handle records of different
// types. The reader and writer are passed as function pointers whose signatures must fit T
// exactly.
template <typename T>
Codec make_codec(bool (*r)(const uint8_t*, int, T*), int (*w)(const T*, uint8_t*, int)) {
    // Both closures capture this shared pointer by value: they work on the same record, and it
    // lives as long as either of them, also after the Codec has been copied into the map.
    auto rec = std::make_shared<T>();
    return Codec{[rec, r](const uint8_t* p, int n) { return r(p, n, rec.get()); },
                 [rec, w]() {
                     // The writer gets the largest payload as room, then the vector is cut to the
                     // count it returned. A writer that refuses returns 0 and so yields an empty
                     // vector.
                     Bytes out(PACKET_MAX_PAYLOAD);
                     out.resize(size_t(w(rec.get(), out.data(), int(out.size()))));
                     return out;
                 }};
}

// Every record of the table, reached by its name.
std::map<std::string, Codec> codecs() {
    std::map<std::string, Codec> all;
// The type's name is both the map key and the tail of the two function names: PacketHit gives the
// key "PacketHit", read_PacketHit and write_PacketHit. emplace keeps the first of two equal keys,
// so a type listed twice shows up as a map smaller than the table.
#define CODEC(NAME, ID, T, DIR) all.emplace(#T, make_codec<T>(read_##T, write_##T));
    PACKET_TABLE(CODEC)
#undef CODEC
    return all;
}

// Linear search by record name, since an id alone is ambiguous. The result points into
// packet_infos; nullptr means that no row has the name.
const PacketInfo* info_named(const std::string& name) {
    for (int i = 0; i < packet_info_count; i++)
        if (name == packet_infos[i].layout->name)
            return &packet_infos[i];
    return nullptr;
}

// Least significant byte first, whatever the host's byte order: 300 is 0x12C and becomes 2C 01 00
// 00.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Sends the float's bit pattern through le32: 1.0f is 0x3F800000 and becomes 00 00 80 3F. memcpy
// gets at the bits without the undefined behaviour of a pointer cast.
Bytes lef(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return le32(v);
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// The protocol's packet table by hand: id, direction and the payload bytes of the fixed fields (the
// long form where there are two; 0 for packets of any length).
TEST(Packet, TableMatchesTheProtocol) {
    struct Row {
        int id;
        int direction;
        int size;
    };
    // Keyed by record name because ids 5 and 31 stand for two packets each, told apart by
    // direction.
    const std::map<std::string, Row> table = {
        {"PacketPositionData", {0, PACKET_BOTH, 12}},      {"PacketOrientationData", {1, PACKET_BOTH, 12}},
        {"PacketWorldUpdate", {2, PACKET_TO_CLIENT, 0}},   {"PacketInputData", {3, PACKET_BOTH, 2}},
        {"PacketWeaponInput", {4, PACKET_BOTH, 2}},        {"PacketSetHP", {5, PACKET_TO_CLIENT, 14}},
        {"PacketHit", {5, PACKET_TO_SERVER, 2}},           {"PacketGrenade", {6, PACKET_BOTH, 29}},
        {"PacketSetTool", {7, PACKET_BOTH, 2}},            {"PacketSetColor", {8, PACKET_BOTH, 4}},
        {"PacketExistingPlayer", {9, PACKET_BOTH, 11}},    {"ShortPlayerDataPacket", {10, PACKET_TO_CLIENT, 3}},
        {"PacketMoveObject", {11, PACKET_TO_CLIENT, 14}},  {"PacketCreatePlayer", {12, PACKET_TO_CLIENT, 15}},
        {"PacketBlockAction", {13, PACKET_BOTH, 14}},      {"PacketBlockLine", {14, PACKET_BOTH, 25}},
        {"PacketStateData", {15, PACKET_TO_CLIENT, 31}},   {"PacketKillAction", {16, PACKET_TO_CLIENT, 4}},
        {"PacketChatMessage", {17, PACKET_BOTH, 2}},       {"PacketMapStart", {18, PACKET_TO_CLIENT, 8}},
        {"PacketMapChunk", {19, PACKET_TO_CLIENT, 0}},     {"PacketPlayerLeft", {20, PACKET_TO_CLIENT, 1}},
        {"PacketTerritoryCapture", {21, PACKET_TO_CLIENT, 3}}, {"PacketProgressBar", {22, PACKET_TO_CLIENT, 7}},
        {"PacketIntelCapture", {23, PACKET_TO_CLIENT, 2}}, {"PacketIntelPickup", {24, PACKET_TO_CLIENT, 1}},
        {"PacketIntelDrop", {25, PACKET_TO_CLIENT, 13}},   {"PacketRestock", {26, PACKET_TO_CLIENT, 0}},
        {"PacketFogColor", {27, PACKET_TO_CLIENT, 4}},     {"PacketWeaponReload", {28, PACKET_BOTH, 3}},
        {"PacketChangeTeam", {29, PACKET_TO_SERVER, 2}},   {"ChangeWeaponPacket", {30, PACKET_BOTH, 2}},
        {"PacketHandshakeInit", {31, PACKET_TO_CLIENT, 0}}, {"PacketMapCached", {31, PACKET_TO_SERVER, 1}},
        {"PacketHandshakeReturn", {32, PACKET_TO_SERVER, 0}}, {"PacketVersionGet", {33, PACKET_TO_CLIENT, 0}},
        {"PacketVersionSend", {34, PACKET_TO_SERVER, 4}},  {"PacketExtInfo", {60, PACKET_BOTH, 1}}};
    auto all = codecs();
    // The loop below walks packet_infos only, so a row that exists just in the hand-made table
    // would go unseen there; comparing the counts catches it.
    EXPECT_EQ(int(table.size()), packet_info_count);
    EXPECT_EQ(all.size(), table.size());
    for (int i = 0; i < packet_info_count; i++) {
        const PacketInfo& info = packet_infos[i];
        const std::string name = info.layout->name;
        SCOPED_TRACE(name);
        // ASSERT ends the test here, before at() below would throw on an unknown name.
        ASSERT_TRUE(table.count(name));
        EXPECT_EQ(info.id, table.at(name).id);
        EXPECT_EQ(info.direction, table.at(name).direction);
        EXPECT_EQ(info.layout->size, table.at(name).size);
        ASSERT_TRUE(all.count(name));
        // A payload of exactly the fixed size is read and written back at that size (texts add their
        // zero byte; the state data adds the 52 bytes of its mode 0).
        if (info.layout->size > 0 && name != "PacketStateData") {
            // Zeros are the simplest payload that is valid for the records tested here: texts are
            // empty and the extension list announces 0 pairs. A PacketChatMessage thus reads 2
            // bytes and writes 3, its empty text being sent as a single zero.
            Bytes zeros(size_t(info.layout->size), 0);
            Codec& c = all.at(name);
            ASSERT_TRUE(c.read(zeros.data(), int(zeros.size())));
            int text_zero = name == "PacketExistingPlayer" || name == "PacketCreatePlayer" ||
                                    name == "PacketChatMessage" || name == "PacketMapStart"
                                ? 1
                                : 0;
            EXPECT_EQ(int(c.write().size()), info.layout->size + text_zero);
        }
    }
    // The enumerators follow from the same rows.
    EXPECT_EQ(PACKET_FOG_COLOR, 27);
    // Equal on purpose: the two ids are shared by a packet to the client and another to the
    // server.
    EXPECT_EQ(PACKET_HIT, PACKET_SET_HP);
    EXPECT_EQ(PACKET_MAP_CACHED, PACKET_HANDSHAKE_INIT);
    EXPECT_EQ(PACKET_EXT_INFO, 60);
    EXPECT_EQ(PacketTraits<PacketFogColor>::id, 27);
    EXPECT_EQ(PacketTraits<PacketHit>::direction, PACKET_TO_SERVER);
}

TEST(Packet, ShortPayloadsAreRefusedLongerOnesRead) {
    auto all = codecs();
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < packet_info_count; i++) {
        const PacketInfo& info = packet_infos[i];
        const std::string name = info.layout->name;
        SCOPED_TRACE(name);
        Codec& c = all.at(name);
        int size = info.layout->size;
        if (size > 0) {
            // One byte below the fixed size is the tightest case a reader has to refuse;
            // packet_check must come to the same verdict without a record.
            Bytes shorter(size_t(size - 1), 0x11);
            if (name != "PacketMapStart") { // its short form is 4 bytes
                EXPECT_FALSE(c.read(shorter.data(), int(shorter.size())));
                EXPECT_FALSE(packet_check(info, shorter.data(), int(shorter.size())));
            }
        }
        // Twenty trailing bytes beyond the layout are ignored.
        Bytes longer(size_t(size + 240 + 20));
        // Values run from 1 to 50, so the only zero bytes are the two set below.
        for (auto& b : longer)
            b = uint8_t(rng() % 50 + 1);
        // The mode is the last of the 31 fixed bytes: 1 for the player, 3 colours of 3 bytes and 2
        // names of 10 put it at index 30. Mode 0 needs 83 bytes in all, which this buffer exceeds.
        longer[30] = 0; // a state data of game mode 0
        longer[0] = 0;  // an extension list of 0 entries
        EXPECT_TRUE(c.read(longer.data(), int(longer.size())));
        EXPECT_TRUE(packet_check(info, longer.data(), int(longer.size())));
    }
}

// A reader must check the length before it stores anything. The records are filled with 0x5A
// first, so a field written ahead of a refusal would show; comparing with 0x5A works because the
// fields looked at are one byte wide.
TEST(Packet, RefusedPayloadLeavesTheRecordAlone) {
    PacketSetHP hp;
    memset(&hp, 0x5A, sizeof hp);
    Bytes shorter(13, 1);
    ASSERT_FALSE(read_PacketSetHP(shorter.data(), int(shorter.size()), &hp));
    EXPECT_EQ(hp.health, 0x5A);
    PacketExtInfo ext;
    memset(&ext, 0x5A, sizeof ext);
    // Three pairs need 1 + 3 * 2 = 7 bytes and 6 are here, so the count must not be stored before
    // the length is known to suffice.
    Bytes pairs = {3, 1, 2, 3, 4, 5}; // three pairs announced, two and a half present
    ASSERT_FALSE(read_PacketExtInfo(pairs.data(), int(pairs.size()), &ext));
    EXPECT_EQ(ext.count, 0x5A);
    // A plausible length does not help a null buffer, and a negative length must not pass as a
    // huge unsigned one.
    EXPECT_FALSE(read_PacketSetHP(nullptr, 14, &hp));
    EXPECT_FALSE(read_PacketSetHP(shorter.data(), -1, &hp));
    // Packets of any length read an empty payload, also without a buffer.
    PacketRestock r;
    EXPECT_TRUE(read_PacketRestock(nullptr, 0, &r));
}

// Random bytes must come back unchanged, so no byte of the layout may be dropped or normalised.
// Four random bytes can form a NaN, which means floats have to travel as bit patterns.
TEST(Packet, FixedRecordsRoundTripByteForByte) {
    auto all = codecs();
    std::mt19937 rng(3);
    // Records with texts, lists, raw payloads or a mode-dependent tail are left out: their output
    // may rightly differ from the input, for example by an added zero byte.
    const char* plain[] = {"PacketPositionData", "PacketOrientationData", "PacketInputData", "PacketWeaponInput",
                           "PacketSetHP", "PacketHit", "PacketGrenade", "PacketSetTool", "PacketSetColor",
                           "PacketMoveObject", "PacketBlockAction", "PacketBlockLine", "PacketKillAction",
                           "PacketPlayerLeft", "PacketTerritoryCapture", "PacketProgressBar", "PacketIntelCapture",
                           "PacketIntelPickup", "PacketIntelDrop", "PacketFogColor", "PacketWeaponReload",
                           "PacketChangeTeam", "ChangeWeaponPacket", "PacketMapCached", "ShortPlayerDataPacket"};
    for (const char* name : plain) {
        SCOPED_TRACE(name);
        const PacketInfo* info = info_named(name);
        ASSERT_NE(info, nullptr);
        for (int round = 0; round < 20; round++) {
            Bytes in(size_t(info->layout->size));
            for (auto& b : in)
                b = uint8_t(rng());
            // The same record serves all 20 rounds, so a field left over from the round before
            // would also break the comparison.
            Codec& c = all.at(name);
            ASSERT_TRUE(c.read(in.data(), int(in.size())));
            EXPECT_EQ(c.write(), in);
        }
    }
}

// A round trip cannot see two fields swapped alike in reader and writer. Here distinct values at
// known offsets pin the order down.
TEST(Packet, FieldsAreReadInWireOrder) {
    // One byte and seven floats, 29 in all; y is the third float and starts at offset 1 + 2 * 4 =
    // 9.
    Bytes grenade = cat({{7}, lef(2.5f), lef(10), lef(20), lef(30), lef(-1), lef(-2), lef(-3)});
    PacketGrenade g;
    ASSERT_TRUE(read_PacketGrenade(grenade.data(), int(grenade.size()), &g));
    EXPECT_EQ(g.player_id, 7);
    EXPECT_FLOAT_EQ(g.fuse, 2.5f);
    EXPECT_FLOAT_EQ(g.y, 20);
    EXPECT_FLOAT_EQ(g.vz, -3);

    // As unsigned, -5 is 0xFFFFFFFB and travels as FB FF FF FF; the reader has to give it back as
    // a signed number.
    Bytes action = cat({{3, 1}, le32(uint32_t(-5)), le32(300), le32(62)});
    PacketBlockAction a;
    ASSERT_TRUE(read_PacketBlockAction(action.data(), int(action.size()), &a));
    EXPECT_EQ(a.x, -5);
    EXPECT_EQ(a.y, 300);
    EXPECT_EQ(a.z, 62);

    Bytes color = {9, 0x10, 0x20, 0x30}; // blue, green, red
    PacketSetColor c;
    ASSERT_TRUE(read_PacketSetColor(color.data(), 4, &c));
    EXPECT_EQ(c.blue, 0x10);
    EXPECT_EQ(c.red, 0x30);

    // 0xFE is 254 unsigned and 254 - 256 = -2 as a signed byte, so rate must be read as signed.
    Bytes bar = {2, 1, 0xFE, 0, 0, 0, 0};
    PacketProgressBar p;
    ASSERT_TRUE(read_PacketProgressBar(bar.data(), 7, &p));
    EXPECT_EQ(p.rate, -2);
}

// The payload's length selects the form: 4 bytes are the short one with the size alone, 8 or more
// the long one with checksum and name. Lengths below 4 and from 5 to 7 are refused.
TEST(Packet, MapStartForms) {
    // The checksum travels most significant byte first.
    Bytes longer = cat({le32(123456), {0x12, 0x34, 0x56, 0x78}, {'h', 'a', 'l', 'l', 0}});
    PacketMapStart m;
    ASSERT_TRUE(read_PacketMapStart(longer.data(), int(longer.size()), &m));
    EXPECT_EQ(m.map_size, 123456u);
    EXPECT_EQ(m.long_form, 1);
    EXPECT_EQ(m.crc32, 0x12345678u);
    EXPECT_STREQ(m.name, "hall");
    uint8_t out[64];
    ASSERT_EQ(write_PacketMapStart(&m, out, sizeof out), int(longer.size()));
    EXPECT_EQ(Bytes(out, out + longer.size()), longer);

    Bytes shorter = le32(99);
    // m still holds the long form, so the reader has to clear long_form itself; the writer goes by
    // that flag and would otherwise send more than 4 bytes.
    ASSERT_TRUE(read_PacketMapStart(shorter.data(), 4, &m));
    EXPECT_EQ(m.long_form, 0);
    EXPECT_EQ(m.map_size, 99u);
    EXPECT_EQ(write_PacketMapStart(&m, out, sizeof out), 4);

    // Between the two forms: a cut long form.
    for (int n : {0, 3, 5, 6, 7})
        EXPECT_FALSE(read_PacketMapStart(longer.data(), n, &m)) << n;
    // A name that runs to the end of the payload without its zero.
    ASSERT_TRUE(read_PacketMapStart(longer.data(), int(longer.size()) - 1, &m));
    // The last byte left out was the zero, so the reader must end the name itself.
    EXPECT_STREQ(m.name, "hall");
}

TEST(Packet, TextsAreCutToFitAndCopiedWithTheirLength) {
    // A name far longer than a player record holds, without a terminating zero.
    Bytes p = cat({{1, 0, 2, 2}, le32(5), {1, 2, 3}});
    // Follows 11 fixed bytes, 4 + 4 + 3, and has no zero, so only the reader's own limit ends the
    // name.
    Bytes name(100, 'n');
    p.insert(p.end(), name.begin(), name.end());
    PacketExistingPlayer e;
    ASSERT_TRUE(read_PacketExistingPlayer(p.data(), int(p.size()), &e));
    EXPECT_EQ(strlen(e.name), size_t(PACKET_NAME_SIZE - 1));
    EXPECT_EQ(e.kills, 5u);
    uint8_t out[PACKET_MAX_PAYLOAD];
    // 11 fixed bytes, PACKET_NAME_SIZE - 1 characters and the closing zero, which is where the 12
    // comes from.
    EXPECT_EQ(write_PacketExistingPlayer(&e, out, sizeof out), 12 + PACKET_NAME_SIZE - 1);

    // Chat text runs to the end of the payload: copied with its length, terminated.
    Bytes chat = {3, 0, 'h', 'e', 'y'};
    PacketChatMessage m;
    // Filling the record with 'X' makes a missing terminator visible: the text would run on past
    // "hey".
    memset(&m, 'X', sizeof m);
    ASSERT_TRUE(read_PacketChatMessage(chat.data(), int(chat.size()), &m));
    EXPECT_EQ(m.text_length, 3);
    EXPECT_STREQ(m.text, "hey");
    Bytes huge(2 + 1000, 'a');
    huge[0] = 1;
    huge[1] = 0;
    ASSERT_TRUE(read_PacketChatMessage(huge.data(), int(huge.size()), &m));
    // The last place of the text array is kept for the zero, and text_length counts the characters
    // without it.
    EXPECT_EQ(m.text_length, PACKET_CHAT_SIZE - 1);
    EXPECT_EQ(strlen(m.text), size_t(PACKET_CHAT_SIZE - 1));
    // The client's chat carries a zero byte.
    int n = write_PacketChatMessage(&m, out, sizeof out);
    EXPECT_EQ(n, 2 + PACKET_CHAT_SIZE - 1 + 1);
    EXPECT_EQ(out[n - 1], 0);
}

// Texts from the server reach the log and the screen: terminal escapes, line breaks and forged log
// lines lose their control bytes as they are read; bytes of 0x80 and above are characters.
TEST(Packet, ReceivedTextsLoseTheirControlBytes) {
    // 31 characters, five of which are control bytes: escape, 0x7F, carriage return, line feed and
    // tab.
    const std::string evil = "a\x1b[31mb\x7f\r\n2024-01-01 ERROR c\tX\xe9";
    // 26 characters remain. Only the escape byte goes, so the printable rest of its sequence,
    // "[31m", stays as plain text.
    const std::string clean = "a[31mb2024-01-01 ERROR cX\xe9";
    Bytes chat = cat({{3, 0}, Bytes(evil.begin(), evil.end())});
    PacketChatMessage m;
    ASSERT_TRUE(read_PacketChatMessage(chat.data(), int(chat.size()), &m));
    EXPECT_EQ(std::string(m.text), clean);
    // The length is that of the text after cleaning, 26, not the 31 bytes received.
    EXPECT_EQ(m.text_length, int(clean.size()));

    Bytes player = cat({{1, 0, 2, 2}, le32(5), {1, 2, 3}, Bytes(evil.begin(), evil.end()), {0}});
    PacketExistingPlayer e;
    ASSERT_TRUE(read_PacketExistingPlayer(player.data(), int(player.size()), &e));
    // The cut is applied to the cleaned text: control bytes must not use up room in the name.
    EXPECT_EQ(std::string(e.name), clean.substr(0, PACKET_NAME_SIZE - 1));
    Bytes created = cat({{1, 0, 2}, lef(1), lef(2), lef(3), Bytes(evil.begin(), evil.end())});
    PacketCreatePlayer cp;
    ASSERT_TRUE(read_PacketCreatePlayer(created.data(), int(created.size()), &cp));
    EXPECT_EQ(std::string(cp.name), clean.substr(0, PACKET_NAME_SIZE - 1));

    Bytes start = cat({le32(1), {1, 2, 3, 4}, Bytes(evil.begin(), evil.end()), {0}});
    PacketMapStart ms;
    ASSERT_TRUE(read_PacketMapStart(start.data(), int(start.size()), &ms));
    EXPECT_EQ(std::string(ms.name), clean);

    Bytes version = cat({{'x', 0, 1, 4}, Bytes(evil.begin(), evil.end())});
    PacketVersionSend v;
    ASSERT_TRUE(read_PacketVersionSend(version.data(), int(version.size()), &v));
    EXPECT_EQ(std::string(v.os), clean);

    // Team names are ten bytes exactly; what is left of them after the control bytes is kept.
    PacketStateData s{};
    uint8_t out[PACKET_MAX_PAYLOAD];
    // An all-zero record gives a valid mode 0 payload whose two name fields, at offsets 10 and 20,
    // are then overwritten in place.
    int n = write_PacketStateData(&s, out, sizeof out);
    ASSERT_EQ(n, 83);
    // The literal is split because a hex escape swallows the hex digits after it: "\x1be" would be
    // read as one escape. Five of the ten bytes are control bytes, which leaves "Redab".
    memcpy(out + 10, "R\x1b" "e\nd\x7f\x01\x02" "ab", 10);
    // Nine characters and the literal's own zero make up the ten bytes.
    memcpy(out + 20, "\x1b[2J\x1b[Hxy", 10);
    PacketStateData r;
    ASSERT_TRUE(read_PacketStateData(out, n, &r));
    EXPECT_STREQ(r.team_1_name, "Redab");
    EXPECT_STREQ(r.team_2_name, "[2J[Hxy");

    char text[] = "tab\there\x1b[0m";
    // Works in place on a zero-terminated array; the text can only get shorter.
    packet_text_clean(text);
    EXPECT_STREQ(text, "tabhere[0m");
}

// Both modes share the first 31 bytes. Mode 0 adds 52 bytes, giving 83; mode 1 adds a count and 16
// territories of 13 bytes, 1 + 208 = 209, giving 240.
TEST(Packet, StateDataBothModes) {
    PacketStateData s{};
    s.player_id = 4;
    s.fog_blue = 1;
    s.fog_green = 2;
    s.fog_red = 3;
    s.team_1_red = 200;
    memcpy(s.team_1_name, "0123456789", 10); // exactly ten bytes, no room for a zero on the wire
    snprintf(s.team_2_name, sizeof s.team_2_name, "Green");
    s.gamemode = 0;
    s.ctf.team_1_score = 3;
    // With the value 1 the first team's intel is held and the second's is not, so one payload
    // covers both uses of an intel's bytes: a holder and a position.
    s.ctf.intels = 1;
    s.ctf.team_1_holder = 17;
    s.ctf.team_2_intel_x = 5.5f;
    s.ctf.team_2_base_z = 60;
    uint8_t out[PACKET_MAX_PAYLOAD];
    int n = write_PacketStateData(&s, out, sizeof out);
    ASSERT_EQ(n, 83);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 1); // fog blue first
    EXPECT_EQ(out[3], 3);
    EXPECT_EQ(out[6], 200);
    EXPECT_EQ(out[31 + 4], 17); // the holder takes the first byte of a held intel
    PacketStateData r;
    ASSERT_TRUE(read_PacketStateData(out, n, &r));
    // Ten wire bytes without a zero must come back terminated, so the record's array needs room
    // for an eleventh.
    EXPECT_STREQ(r.team_1_name, "0123456789");
    EXPECT_STREQ(r.team_2_name, "Green");
    EXPECT_EQ(r.ctf.team_1_holder, 17);
    EXPECT_FLOAT_EQ(r.ctf.team_2_intel_x, 5.5f);
    EXPECT_FLOAT_EQ(r.ctf.team_2_base_z, 60);
    EXPECT_FALSE(read_PacketStateData(out, 82, &r));

    s.gamemode = 1;
    s.tc.territory_count = 3;
    s.tc.territory[2] = PacketTerritory{1, 2, 3, 1};
    // Slot 15 lies beyond the count of 3, yet is expected back: the 16 slots travel whatever the
    // count says.
    s.tc.territory[15] = PacketTerritory{9, 8, 7, 255};
    n = write_PacketStateData(&s, out, sizeof out);
    ASSERT_EQ(n, 240);
    ASSERT_TRUE(read_PacketStateData(out, n, &r));
    EXPECT_EQ(r.tc.territory_count, 3);
    EXPECT_FLOAT_EQ(r.tc.territory[2].y, 2);
    EXPECT_EQ(r.tc.territory[15].team, 255);
    EXPECT_FALSE(read_PacketStateData(out, 239, &r));
    // Twenty bytes more than the layout: read as far as it goes.
    ASSERT_TRUE(read_PacketStateData(out, 260, &r));
    EXPECT_FLOAT_EQ(r.tc.territory[15].x, 9);
}

TEST(Packet, VariablePackets) {
    // The extension list: count pairs, refused when the pairs do not fit.
    Bytes ext = {2, 0xC0, 1, 0x10, 3};
    // Ids and versions alternate after the count, so the second pair sits at indices 3 and 4. A
    // length of 4 cuts off its version and the whole list is refused.
    PacketExtInfo e;
    ASSERT_TRUE(read_PacketExtInfo(ext.data(), 5, &e));
    EXPECT_EQ(e.ids[1], 0x10);
    EXPECT_EQ(e.versions[1], 3);
    EXPECT_FALSE(read_PacketExtInfo(ext.data(), 4, &e));
    uint8_t out[PACKET_MAX_PAYLOAD];
    ASSERT_EQ(write_PacketExtInfo(&e, out, sizeof out), 5);
    EXPECT_EQ(Bytes(out, out + 5), ext);

    // The version answer: four bytes and the text without a zero.
    PacketVersionSend v{};
    v.client = 'T';
    v.revision = 4;
    // The text has 26 characters, while os_length stays 0 from the initialisation: the writer has
    // to measure the text itself.
    snprintf(v.os, sizeof v.os, "Tarnwick (Windows) abcdefg");
    int n = write_PacketVersionSend(&v, out, sizeof out);
    ASSERT_EQ(n, 4 + 26);
    EXPECT_EQ(out[n - 1], 'g');
    PacketVersionSend back;
    ASSERT_TRUE(read_PacketVersionSend(out, n, &back));
    EXPECT_EQ(back.os_length, 26);
    EXPECT_STREQ(back.os, v.os);

    // Raw payloads keep pointer and length.
    Bytes chunk = {1, 2, 3, 4, 5};
    PacketMapChunk c;
    ASSERT_TRUE(read_PacketMapChunk(chunk.data(), 5, &c));
    // The record points into the caller's buffer instead of copying, so that buffer must outlive
    // the record.
    EXPECT_EQ(c.data, chunk.data());
    EXPECT_EQ(c.length, 5);
    PacketHandshakeReturn h{chunk.data(), 4};
    ASSERT_EQ(write_PacketHandshakeReturn(&h, out, sizeof out), 4);
    EXPECT_EQ(out[3], 4);

    // Writers refuse what does not fit.
    EXPECT_EQ(write_PacketHandshakeReturn(&h, out, 3), 0);
    PacketStateData s{};
    EXPECT_EQ(write_PacketStateData(&s, out, 82), 0);

    // World update records.
    Bytes rec = cat({lef(1), lef(2), lef(3), lef(0.5f), lef(0), lef(-0.5f)});
    // This record is a part of a packet and has no row in the table, so the loops over
    // packet_infos do not reach it. Its six floats take 24 bytes.
    PacketWorldUpdateRecord w;
    ASSERT_TRUE(read_PacketWorldUpdateRecord(rec.data(), 24, &w));
    EXPECT_FLOAT_EQ(w.oz, -0.5f);
    EXPECT_FALSE(read_PacketWorldUpdateRecord(rec.data(), 23, &w));
}

// An id is found only together with a matching direction. Id 59 has no row at all, while 29 exists
// but goes to the server only, and both must give nullptr.
TEST(Packet, LookupByDirection) {
    EXPECT_STREQ(packet_info(5, PACKET_TO_CLIENT)->layout->name, "PacketSetHP");
    EXPECT_STREQ(packet_info(5, PACKET_TO_SERVER)->layout->name, "PacketHit");
    EXPECT_STREQ(packet_info(31, PACKET_TO_CLIENT)->layout->name, "PacketHandshakeInit");
    EXPECT_STREQ(packet_info(31, PACKET_TO_SERVER)->layout->name, "PacketMapCached");
    EXPECT_EQ(packet_info(59, PACKET_TO_CLIENT), nullptr);
    EXPECT_EQ(packet_info(29, PACKET_TO_CLIENT), nullptr);
}
