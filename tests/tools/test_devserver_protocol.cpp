// The development server's reading of client packets: every packet checked against its layout, and
// what the answers to its handshake, version request and extension list say.
#include "devserver.h"
#include "net/network_packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds the packets in order to one status, so what one packet sets stays while the next is read,
// and the malformed count adds up over the list. The length goes in separately from the pointer,
// so an empty packet arrives as length 0. A null challenge is passed on as it is.
DevServerStatus read_all(const std::vector<Bytes>& packets, const uint8_t* challenge) {
    DevServerStatus status;
    for (const Bytes& p : packets)
        devserver_read_client_packet(&status, challenge, p.data(), int(p.size()));
    return status;
}

Bytes version_answer(uint8_t major, uint8_t minor, uint8_t revision, const char* os) {
    PacketVersionSend v{};
    v.client = 'T';
    v.major = major;
    v.minor = minor;
    v.revision = revision;
    snprintf(v.os, sizeof v.os, "%s", os);
    // The id takes byte 0 and the writer may use the full PACKET_MAX_PAYLOAD behind it, hence one
    // byte more. The resize then cuts the packet to the id plus the bytes written.
    Bytes out(PACKET_MAX_PAYLOAD + 1);
    out[0] = PACKET_VERSION_SEND;
    out.resize(size_t(1 + write_PacketVersionSend(&v, out.data() + 1, PACKET_MAX_PAYLOAD)));
    return out;
}

} // namespace

TEST(DevServerProtocol, AnswersAreChecked) {
    const uint8_t challenge[DEVSERVER_CHALLENGE_SIZE] = {9, 8, 7, 6};
    // The flags and counts are what must hold after the last packet. A readable answer with the
    // wrong content just leaves its flag false, while one that breaks its layout adds 1 to
    // malformed: the challenge ending in 5 expects 0, the two packets with ids no client sends
    // expect 2. A map_cached of -1 means no cache answer was read.
    struct Case {
        const char* what;
        std::vector<Bytes> packets;
        bool handshake, version, extensions;
        int map_cached;
        int malformed;
    } cases[] = {
        {"a good client",
         {{PACKET_HANDSHAKE_RETURN, 9, 8, 7, 6},
          version_answer(0, 1, 4, "Tarnwick (Windows) tw0104a"),
          {PACKET_EXT_INFO, 3, 0xC0, 1, 0xC1, 1, 0xC2, 1},
          {PACKET_MAP_CACHED, 1}},
         true, true, true, 1, 0},
        {"wrong challenge", {{PACKET_HANDSHAKE_RETURN, 9, 8, 7, 5}}, false, false, false, -1, 0},
        {"challenge with a byte more", {{PACKET_HANDSHAKE_RETURN, 9, 8, 7, 6, 0}}, false, false, false, -1, 0},
        {"another version", {version_answer(0, 1, 3, "x")}, false, false, false, -1, 0},
        {"two extensions", {{PACKET_EXT_INFO, 2, 0xC0, 1, 0xC1, 1}}, false, false, false, -1, 0},
        {"extension list cut short", {{PACKET_EXT_INFO, 3, 0xC0, 1, 0xC1}}, false, false, false, -1, 1},
        {"version answer cut short", {{PACKET_VERSION_SEND, 'T', 0, 1}}, false, false, false, -1, 1},
        {"empty cache answer", {{PACKET_MAP_CACHED}}, false, false, false, -1, 1},
        {"id no client sends", {{PACKET_STATE_DATA, 1, 2, 3}, {PACKET_MAP_CHUNK, 1}}, false, false, false, -1, 2},
        {"nothing at all", {{}}, false, false, false, -1, 1},
        {"short position", {{PACKET_POSITION_DATA, 1, 2, 3}}, false, false, false, -1, 1},
        {"position", {{PACKET_POSITION_DATA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, false, false, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevServerStatus s = read_all(c.packets, challenge);
        EXPECT_EQ(s.handshake_ok, c.handshake);
        EXPECT_EQ(s.version_ok, c.version);
        EXPECT_EQ(s.extensions_ok, c.extensions);
        EXPECT_EQ(s.map_cached, c.map_cached);
        EXPECT_EQ(s.malformed, c.malformed);
    }
    // The version text as the client sent it, without the control bytes a client might add.
    DevServerStatus s = read_all({version_answer(0, 1, 4, "Tarnwick\x1b[2J (Windows) abc")}, challenge);
    // Just the escape byte 0x1b is dropped: the [2J after it is printable text and stays.
    EXPECT_EQ(s.client_os, "Tarnwick[2J (Windows) abc");
    // Without a challenge sent, no handshake answer is right.
    EXPECT_FALSE(read_all({{PACKET_HANDSHAKE_RETURN, 9, 8, 7, 6}}, nullptr).handshake_ok);
}
