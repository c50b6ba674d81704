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
    std::function<bool(const uint8_t*, int)> read;
    std::function<Bytes()> write;
};

template <typename T>
Codec make_codec(bool (*r)(const uint8_t*, int, T*), int (*w)(const T*, uint8_t*, int)) {
    auto rec = std::make_shared<T>();
    return Codec{[rec, r](const uint8_t* p, int n) { return r(p, n, rec.get()); },
                 [rec, w]() {
                     Bytes out(PACKET_MAX_PAYLOAD);
                     out.resize(size_t(w(rec.get(), out.data(), int(out.size()))));
                     return out;
                 }};
}

#define CODEC(T) {#T, make_codec<T>(packet_read_##T, packet_write_##T)}

std::map<std::string, Codec> codecs() {
    return {CODEC(PacketPositionData), CODEC(PacketOrientationData), CODEC(PacketWorldUpdate),
            CODEC(PacketInputData),    CODEC(PacketWeaponInput),     CODEC(PacketSetHP),
            CODEC(PacketHit),          CODEC(PacketGrenade),         CODEC(PacketSetTool),
            CODEC(PacketSetColor),     CODEC(PacketExistingPlayer),  CODEC(ShortPlayerDataPacket),
            CODEC(PacketMoveObject),   CODEC(PacketCreatePlayer),    CODEC(PacketBlockAction),
            CODEC(PacketBlockLine),    CODEC(PacketStateData),       CODEC(PacketKillAction),
            CODEC(PacketChatMessage),  CODEC(PacketMapStart),        CODEC(PacketMapChunk),
            CODEC(PacketPlayerLeft),   CODEC(PacketTerritoryCapture), CODEC(PacketProgressBar),
            CODEC(PacketIntelCapture), CODEC(PacketIntelPickup),     CODEC(PacketIntelDrop),
            CODEC(PacketRestock),      CODEC(PacketFogColor),        CODEC(PacketWeaponReload),
            CODEC(PacketChangeTeam),   CODEC(ChangeWeaponPacket),    CODEC(PacketHandshakeInit),
            CODEC(PacketMapCached),    CODEC(PacketHandshakeReturn), CODEC(PacketVersionGet),
            CODEC(PacketVersionSend),  CODEC(PacketExtInfo)};
}

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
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

// The sizes of the protocol's packet table, payload bytes without the id byte.
TEST(Packet, FixedSizesMatchTheTable) {
    const std::map<std::string, int> table = {
        {"PacketPositionData", 12}, {"PacketOrientationData", 12}, {"PacketInputData", 2},
        {"PacketWeaponInput", 2},   {"PacketSetHP", 14},           {"PacketHit", 2},
        {"PacketGrenade", 29},      {"PacketSetTool", 2},          {"PacketSetColor", 4},
        {"PacketExistingPlayer", 11}, {"PacketMoveObject", 14},    {"PacketCreatePlayer", 15},
        {"PacketBlockAction", 14},  {"PacketBlockLine", 25},       {"PacketKillAction", 4},
        {"PacketChatMessage", 2},   {"PacketMapStart", 8},         {"PacketPlayerLeft", 1},
        {"PacketTerritoryCapture", 3}, {"PacketProgressBar", 7},   {"PacketIntelCapture", 2},
        {"PacketIntelPickup", 1},   {"PacketIntelDrop", 13},       {"PacketFogColor", 4},
        {"PacketWeaponReload", 3},  {"PacketChangeTeam", 2},       {"ChangeWeaponPacket", 2},
        {"PacketMapCached", 1},     {"PacketVersionSend", 4},      {"PacketExtInfo", 1},
        {"PacketStateData", 31},    {"PacketWorldUpdate", 0},      {"PacketMapChunk", 0},
        {"PacketRestock", 0},       {"PacketHandshakeInit", 0},    {"PacketHandshakeReturn", 0},
        {"PacketVersionGet", 0},    {"ShortPlayerDataPacket", 3}};
    auto all = codecs();
    EXPECT_EQ(int(table.size()), packet_layout_count);
    for (int i = 0; i < packet_layout_count; i++) {
        const PacketLayout& L = packet_layouts[i];
        SCOPED_TRACE(L.name);
        ASSERT_TRUE(table.count(L.name));
        EXPECT_EQ(L.fixed_size, table.at(L.name));
        ASSERT_TRUE(all.count(L.name));
        // Fields end exactly at the fixed size.
        int end = 0;
        for (int f = 0; f < L.field_count; f++) {
            int w = L.fields[f].kind == PACKET_FIELD_U8 || L.fields[f].kind == PACKET_FIELD_I8 ? 1
                    : L.fields[f].kind == PACKET_FIELD_CHARS                                   ? L.fields[f].size
                    : L.fields[f].kind <= PACKET_FIELD_F32                                     ? 4
                                                                                               : 0;
            end = std::max(end, L.fields[f].wire_offset + w);
        }
        if (L.fixed_size > 0) {
            EXPECT_EQ(end, L.fixed_size);
        }
        // A payload of exactly the fixed size is read and written back at that size.
        if (L.fixed_size > 0 && std::string(L.name) != "PacketStateData" && std::string(L.name) != "PacketMapStart") {
            Bytes zeros(size_t(L.fixed_size), 0);
            Codec& c = all.at(L.name);
            ASSERT_TRUE(c.read(zeros.data(), int(zeros.size())));
            int text_zero = (std::string(L.name) == "PacketExistingPlayer" || std::string(L.name) == "PacketCreatePlayer" ||
                             std::string(L.name) == "PacketChatMessage")
                                ? 1
                                : 0;
            EXPECT_EQ(int(c.write().size()), L.fixed_size + text_zero);
        }
    }
}

TEST(Packet, ShortPayloadsAreRefusedLongerOnesRead) {
    auto all = codecs();
    std::mt19937 rng(7);
    for (int i = 0; i < packet_layout_count; i++) {
        const PacketLayout& L = packet_layouts[i];
        SCOPED_TRACE(L.name);
        Codec& c = all.at(L.name);
        if (L.fixed_size > 0) {
            Bytes shorter(size_t(L.fixed_size - 1), 0x11);
            if (std::string(L.name) != "PacketMapStart") { // its short form is 4 bytes
                EXPECT_FALSE(c.read(shorter.data(), int(shorter.size())));
            }
        }
        // Twenty trailing bytes beyond the layout are ignored.
        Bytes longer(size_t(L.fixed_size + 240 + 20));
        for (auto& b : longer)
            b = uint8_t(rng() % 50 + 1);
        longer[30] = 0; // a state data of game mode 0
        longer[0] = 0;  // an extension list of 0 entries
        EXPECT_TRUE(c.read(longer.data(), int(longer.size())));
    }
}

TEST(Packet, FixedRecordsRoundTripByteForByte) {
    auto all = codecs();
    std::mt19937 rng(3);
    const char* plain[] = {"PacketPositionData", "PacketOrientationData", "PacketInputData", "PacketWeaponInput",
                           "PacketSetHP", "PacketHit", "PacketGrenade", "PacketSetTool", "PacketSetColor",
                           "PacketMoveObject", "PacketBlockAction", "PacketBlockLine", "PacketKillAction",
                           "PacketPlayerLeft", "PacketTerritoryCapture", "PacketProgressBar", "PacketIntelCapture",
                           "PacketIntelPickup", "PacketIntelDrop", "PacketFogColor", "PacketWeaponReload",
                           "PacketChangeTeam", "ChangeWeaponPacket", "PacketMapCached", "ShortPlayerDataPacket"};
    for (const char* name : plain) {
        SCOPED_TRACE(name);
        const PacketLayout* L = nullptr;
        for (int i = 0; i < packet_layout_count; i++)
            if (std::string(packet_layouts[i].name) == name)
                L = &packet_layouts[i];
        ASSERT_NE(L, nullptr);
        for (int round = 0; round < 20; round++) {
            Bytes in(size_t(L->fixed_size));
            for (auto& b : in)
                b = uint8_t(rng());
            Codec& c = all.at(name);
            ASSERT_TRUE(c.read(in.data(), int(in.size())));
            EXPECT_EQ(c.write(), in);
        }
    }
}

TEST(Packet, FieldsAreReadInWireOrder) {
    Bytes grenade = cat({{7}, lef(2.5f), lef(10), lef(20), lef(30), lef(-1), lef(-2), lef(-3)});
    PacketGrenade g;
    ASSERT_TRUE(packet_read_PacketGrenade(grenade.data(), int(grenade.size()), &g));
    EXPECT_EQ(g.player_id, 7);
    EXPECT_FLOAT_EQ(g.fuse, 2.5f);
    EXPECT_FLOAT_EQ(g.y, 20);
    EXPECT_FLOAT_EQ(g.vz, -3);

    Bytes action = cat({{3, 1}, le32(uint32_t(-5)), le32(300), le32(62)});
    PacketBlockAction a;
    ASSERT_TRUE(packet_read_PacketBlockAction(action.data(), int(action.size()), &a));
    EXPECT_EQ(a.x, -5);
    EXPECT_EQ(a.y, 300);
    EXPECT_EQ(a.z, 62);

    Bytes color = {9, 0x10, 0x20, 0x30}; // blue, green, red
    PacketSetColor c;
    ASSERT_TRUE(packet_read_PacketSetColor(color.data(), 4, &c));
    EXPECT_EQ(c.blue, 0x10);
    EXPECT_EQ(c.red, 0x30);

    Bytes bar = {2, 1, 0xFE, 0, 0, 0, 0};
    PacketProgressBar p;
    ASSERT_TRUE(packet_read_PacketProgressBar(bar.data(), 7, &p));
    EXPECT_EQ(p.rate, -2);
}

TEST(Packet, MapStartForms) {
    // The checksum travels most significant byte first.
    Bytes longer = cat({le32(123456), {0x12, 0x34, 0x56, 0x78}, {'h', 'a', 'l', 'l', 0}});
    PacketMapStart m;
    ASSERT_TRUE(packet_read_PacketMapStart(longer.data(), int(longer.size()), &m));
    EXPECT_EQ(m.map_size, 123456u);
    EXPECT_EQ(m.long_form, 1);
    EXPECT_EQ(m.crc32, 0x12345678u);
    EXPECT_STREQ(m.name, "hall");
    uint8_t out[64];
    ASSERT_EQ(packet_write_PacketMapStart(&m, out, sizeof out), int(longer.size()));
    EXPECT_EQ(Bytes(out, out + longer.size()), longer);

    Bytes shorter = le32(99);
    ASSERT_TRUE(packet_read_PacketMapStart(shorter.data(), 4, &m));
    EXPECT_EQ(m.long_form, 0);
    EXPECT_EQ(m.map_size, 99u);
    EXPECT_EQ(packet_write_PacketMapStart(&m, out, sizeof out), 4);

    // Between the two forms: a cut long form.
    for (int n : {0, 3, 5, 6, 7})
        EXPECT_FALSE(packet_read_PacketMapStart(longer.data(), n, &m)) << n;
    // A name that runs to the end of the payload without its zero.
    ASSERT_TRUE(packet_read_PacketMapStart(longer.data(), int(longer.size()) - 1, &m));
    EXPECT_STREQ(m.name, "hall");
}

TEST(Packet, TextsAreCutToFitAndCopiedWithTheirLength) {
    // A name far longer than a player record holds, without a terminating zero.
    Bytes p = cat({{1, 0, 2, 2}, le32(5), {1, 2, 3}});
    Bytes name(100, 'n');
    p.insert(p.end(), name.begin(), name.end());
    PacketExistingPlayer e;
    ASSERT_TRUE(packet_read_PacketExistingPlayer(p.data(), int(p.size()), &e));
    EXPECT_EQ(strlen(e.name), size_t(PACKET_NAME_SIZE - 1));
    EXPECT_EQ(e.kills, 5u);
    uint8_t out[PACKET_MAX_PAYLOAD];
    EXPECT_EQ(packet_write_PacketExistingPlayer(&e, out, sizeof out), 12 + PACKET_NAME_SIZE - 1);

    // Chat text runs to the end of the payload: copied with its length, terminated.
    Bytes chat = {3, 0, 'h', 'e', 'y'};
    PacketChatMessage m;
    memset(&m, 'X', sizeof m);
    ASSERT_TRUE(packet_read_PacketChatMessage(chat.data(), int(chat.size()), &m));
    EXPECT_EQ(m.text_length, 3);
    EXPECT_STREQ(m.text, "hey");
    Bytes huge(2 + 1000, 'a');
    huge[0] = 1;
    huge[1] = 0;
    ASSERT_TRUE(packet_read_PacketChatMessage(huge.data(), int(huge.size()), &m));
    EXPECT_EQ(m.text_length, PACKET_CHAT_SIZE - 1);
    EXPECT_EQ(strlen(m.text), size_t(PACKET_CHAT_SIZE - 1));
    // The client's chat carries a zero byte.
    int n = packet_write_PacketChatMessage(&m, out, sizeof out);
    EXPECT_EQ(n, 2 + PACKET_CHAT_SIZE - 1 + 1);
    EXPECT_EQ(out[n - 1], 0);
}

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
    s.ctf.intels = 1;
    s.ctf.team_1_holder = 17;
    s.ctf.team_2_intel_x = 5.5f;
    s.ctf.team_2_base_z = 60;
    uint8_t out[PACKET_MAX_PAYLOAD];
    int n = packet_write_PacketStateData(&s, out, sizeof out);
    ASSERT_EQ(n, 83);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 1); // fog blue first
    EXPECT_EQ(out[3], 3);
    EXPECT_EQ(out[6], 200);
    EXPECT_EQ(out[31 + 4], 17); // the holder takes the first byte of a held intel
    PacketStateData r;
    ASSERT_TRUE(packet_read_PacketStateData(out, n, &r));
    EXPECT_STREQ(r.team_1_name, "0123456789");
    EXPECT_STREQ(r.team_2_name, "Green");
    EXPECT_EQ(r.ctf.team_1_holder, 17);
    EXPECT_FLOAT_EQ(r.ctf.team_2_intel_x, 5.5f);
    EXPECT_FLOAT_EQ(r.ctf.team_2_base_z, 60);
    EXPECT_FALSE(packet_read_PacketStateData(out, 82, &r));

    s.gamemode = 1;
    s.tc.territory_count = 3;
    s.tc.territory[2] = PacketTerritory{1, 2, 3, 1};
    s.tc.territory[15] = PacketTerritory{9, 8, 7, 255};
    n = packet_write_PacketStateData(&s, out, sizeof out);
    ASSERT_EQ(n, 240);
    ASSERT_TRUE(packet_read_PacketStateData(out, n, &r));
    EXPECT_EQ(r.tc.territory_count, 3);
    EXPECT_FLOAT_EQ(r.tc.territory[2].y, 2);
    EXPECT_EQ(r.tc.territory[15].team, 255);
    EXPECT_FALSE(packet_read_PacketStateData(out, 239, &r));
    // Twenty bytes more than the layout: read as far as it goes.
    ASSERT_TRUE(packet_read_PacketStateData(out, 260, &r));
    EXPECT_FLOAT_EQ(r.tc.territory[15].x, 9);
}

TEST(Packet, VariablePackets) {
    // The extension list: count pairs, refused when the pairs do not fit.
    Bytes ext = {2, 0xC0, 1, 0x10, 3};
    PacketExtInfo e;
    ASSERT_TRUE(packet_read_PacketExtInfo(ext.data(), 5, &e));
    EXPECT_EQ(e.ids[1], 0x10);
    EXPECT_EQ(e.versions[1], 3);
    EXPECT_FALSE(packet_read_PacketExtInfo(ext.data(), 4, &e));
    uint8_t out[PACKET_MAX_PAYLOAD];
    ASSERT_EQ(packet_write_PacketExtInfo(&e, out, sizeof out), 5);
    EXPECT_EQ(Bytes(out, out + 5), ext);

    // The version answer: four bytes and the text without a zero.
    PacketVersionSend v{};
    v.client = 'T';
    v.revision = 4;
    snprintf(v.os, sizeof v.os, "Tarnwick (Windows) abcdefg");
    int n = packet_write_PacketVersionSend(&v, out, sizeof out);
    ASSERT_EQ(n, 4 + 26);
    EXPECT_EQ(out[n - 1], 'g');
    PacketVersionSend back;
    ASSERT_TRUE(packet_read_PacketVersionSend(out, n, &back));
    EXPECT_EQ(back.os_length, 26);
    EXPECT_STREQ(back.os, v.os);

    // Raw payloads keep pointer and length.
    Bytes chunk = {1, 2, 3, 4, 5};
    PacketMapChunk c;
    ASSERT_TRUE(packet_read_PacketMapChunk(chunk.data(), 5, &c));
    EXPECT_EQ(c.data, chunk.data());
    EXPECT_EQ(c.length, 5);
    PacketHandshakeReturn h{chunk.data(), 4};
    ASSERT_EQ(packet_write_PacketHandshakeReturn(&h, out, sizeof out), 4);
    EXPECT_EQ(out[3], 4);

    // Writers refuse what does not fit.
    EXPECT_EQ(packet_write_PacketHandshakeReturn(&h, out, 3), 0);
    PacketStateData s{};
    EXPECT_EQ(packet_write_PacketStateData(&s, out, 82), 0);

    // World update records.
    Bytes rec = cat({lef(1), lef(2), lef(3), lef(0.5f), lef(0), lef(-0.5f)});
    PacketWorldUpdateRecord w;
    ASSERT_TRUE(packet_read_PacketWorldUpdateRecord(rec.data(), 24, &w));
    EXPECT_FLOAT_EQ(w.oz, -0.5f);
    EXPECT_FALSE(packet_read_PacketWorldUpdateRecord(rec.data(), 23, &w));
}

TEST(Packet, LayoutLookupByDirection) {
    EXPECT_STREQ(packet_layout_find(5, PACKET_TO_CLIENT)->name, "PacketSetHP");
    EXPECT_STREQ(packet_layout_find(5, PACKET_TO_SERVER)->name, "PacketHit");
    EXPECT_STREQ(packet_layout_find(31, PACKET_TO_CLIENT)->name, "PacketHandshakeInit");
    EXPECT_STREQ(packet_layout_find(31, PACKET_TO_SERVER)->name, "PacketMapCached");
    EXPECT_EQ(packet_layout_find(59, PACKET_TO_CLIENT), nullptr);
    EXPECT_EQ(packet_layout_find(29, PACKET_TO_CLIENT), nullptr);
}
