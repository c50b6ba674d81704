/*
 * Checks the client's side of joining a game: splitting a server address, wording a disconnect
 * reason and, for the most part, taking in a map. The map tests need no connection; they hand
 * payloads built in memory straight to the packet handlers. A transfer is a map start, then chunks
 * of a zlib stream, then the state data, which completes it by unpacking, loading and caching the
 * map. The handlers keep their progress in globals such as network_map_transfer,
 * network_map_received and gamestate, and the tests compare these with the log and the files in
 * the cache directory. Chunks or state data that come without a map start are dropped.
 */
#include "support/test_audio.h"
#include "support/test_network_fixture.h"

#include "game/player.h"

#include <AL/al.h>

#include <dirent.h>

#include <cstring>

using namespace net_test;

// A bare number is an IPv4 address with its first octet in the lowest byte: 16777343 is
// 0x0100007F, read from the low end as 127.0.0.1. Without a port the result is 32887, but a colon
// with nothing usable after it refuses the whole text.
TEST(NetworkAddress, Split) {
    struct Case {
        const char* text;
        int ok;
        const char* host;
        int port;
    } cases[] = {
        {"vxa://16777343", 1, "127.0.0.1", 32887},
        {"vxa://16777343:1234", 1, "127.0.0.1", 1234},
        {"vxa://play.example.org:1234", 1, "play.example.org", 1234},
        {"vxa://10.0.0.2", 1, "10.0.0.2", 32887},
        {"vxa://127.0.0.1:40000", 1, "127.0.0.1", 40000},
        {"xvxa://127.0.0.1:5", 1, "127.0.0.1", 5}, // the marker may follow anything
        {"vxa://localhost:7000", 1, "localhost", 7000},
        {"127.0.0.1:32887", 0, "", 0},
        {"vxa:/127.0.0.1", 0, "", 0},
        {"vxa://", 0, "", 0},
        {"vxa://127.0.0.1:", 0, "", 0},
        {"vxa://127.0.0.1:99999", 0, "", 0},
        {"vxa://127.0.0.1:port", 0, "", 0},
        {"vxa://:1234", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char host[64] = "unchanged";
        int port = -1;
        ASSERT_EQ(network_identifier_split(c.text, host, sizeof host, &port), c.ok);
        if (c.ok) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    // A host that does not fit is refused rather than cut.
    char small[8];
    int port;
    EXPECT_EQ(network_identifier_split("vxa://a.very.long.name", small, sizeof small, &port), 0);
    EXPECT_EQ(network_identifier_split(nullptr, small, sizeof small, &port), 0);
}

// The known codes have gaps between them, so 0, 7 and 255 check that a number outside the table
// still gives a printable text.
TEST(NetworkAddress, ReasonTexts) {
    struct {
        uint32_t code;
        const char* text;
    } cases[] = {{1, "Banned"},          {2, "Connection limit"}, {3, "Wrong protocol"}, {4, "Server full"},
                 {5, "Server shutdown"}, {10, "Kicked"},          {20, "Invalid name"},  {0, "Unknown"},
                 {7, "Unknown"},         {255, "Unknown"}};
    for (auto& c : cases)
        EXPECT_STREQ(network_reason_text(c.code), c.text) << c.code;
}

namespace {

// The handlers of the transfer, fed directly as the dispatcher would.
class NetworkMap : public NetworkFixture {
protected:
    Bytes map = make_vxl(5);
    // Must stay below map: members are initialised in the order of their declaration, and this one
    // reads map.
    Bytes compressed = zlib(map);

    // Builds either form of the map start. With a null crc it is just the 4 size bytes; otherwise
    // the checksum and the name with its terminator follow, which makes 4 + 4 + 5 = 13 bytes for
    // "test".
    static Bytes map_start(uint32_t size, const uint32_t* crc, const char* name = "test") {
        // The size goes out lowest byte first, so 1000 (0x3E8) becomes E8 03 00 00. The checksum
        // below has the opposite order, highest byte first.
        Bytes p = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        if (crc) {
            for (int shift : {24, 16, 8, 0})
                p.push_back(uint8_t(*crc >> shift));
            p.insert(p.end(), name, name + strlen(name) + 1);
        }
        return p;
    }

    // Builds a world state with values the tests look for afterwards: a green of 51 has to come
    // out as the fog value 51 / 255 = 0.2.
    static Bytes state_data(uint8_t mode, uint8_t player = 3) {
        PacketStateData s{};
        s.player_id = player;
        s.fog_red = 255;
        s.fog_green = 51;
        s.fog_blue = 0;
        snprintf(s.team_1_name, sizeof s.team_1_name, "Red");
        snprintf(s.team_2_name, sizeof s.team_2_name, "Blue");
        s.team_1_red = 200;
        s.gamemode = mode;
        // Both modes get a value of their own, so one helper serves the tests of mode 0, which
        // expect a limit of 7, and those of mode 1, which expect 5 territories.
        s.ctf.capture_limit = 7;
        s.tc.territory_count = 5;
        Bytes out(PACKET_MAX_PAYLOAD);
        int n = packet_write_PacketStateData(&s, out.data(), int(out.size()));
        if (n == 0) { // unknown modes: only the header
            s.gamemode = 0;
            n = packet_write_PacketStateData(&s, out.data(), int(out.size()));
            out[30] = mode;
        }
        // The buffer was sized for the largest payload; cutting it to the written length matters
        // because the handlers check the size.
        out.resize(size_t(n));
        return out;
    }

    // Plays a whole transfer in the order a server sends it. The last chunk carries the remainder:
    // 20000 bytes go as 8192, 8192 and 3616.
    void transfer(const Bytes& start, const Bytes& stream, size_t chunk = 8192) {
        read_PacketMapStart(start.data(), int(start.size()));
        for (size_t at = 0; at < stream.size(); at += chunk) {
            size_t n = std::min(chunk, stream.size() - at);
            read_PacketMapChunk(stream.data() + at, int(n));
        }
        // Mode 0 is capture the flag. This packet is the one that completes the transfer, so
        // results can be checked as soon as the function returns.
        Bytes s = state_data(0);
        read_PacketStateData(s.data(), int(s.size()));
    }

    static std::vector<std::string> cache_files() {
        std::vector<std::string> names;
        // A missing directory gives an empty list, just like an empty one, so tests can ask for
        // "no cache files" without creating it first.
        if (DIR* d = opendir("cache")) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

} // namespace

TEST_F(NetworkMap, DownloadIsCachedUnderItsChecksum) {
    // The checksum covers the unpacked map, while the size in the map start is that of the
    // compressed stream.
    uint32_t crc = crc32(map);
    transfer(map_start(uint32_t(compressed.size()), &crc), compressed);
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_EQ(network_map_transfer, 0);
    EXPECT_EQ(read_file(cache_name(crc)), map);
    EXPECT_TRUE(world_is(map));
    // Written through a temporary file: nothing else is left behind.
    EXPECT_EQ(cache_files(), std::vector<std::string>{cache_name(crc).substr(6)});
    std::string log = log_text();
    EXPECT_EQ(count(log, "map data was " + std::to_string(compressed.size()) + " bytes"), 1);
    char crc_line[64];
    snprintf(crc_line, sizeof crc_line, "map crc32: 0x%08X", crc);
    EXPECT_EQ(count(log, crc_line), 1);
    EXPECT_EQ(count(log, "map name: test"), 1);
    // The world state came along.
    EXPECT_STREQ(gamestate.team_1.name, "Red");
    EXPECT_EQ(gamestate.team_1.red, 200);
    EXPECT_EQ(gamestate.ctf.capture_limit, 7);
    EXPECT_FLOAT_EQ(fog_color[0], 1.0f);
    EXPECT_FLOAT_EQ(fog_color[1], 0.2f);
    EXPECT_FLOAT_EQ(fog_color[2], 0.0f);
    EXPECT_EQ(local_player_id, 3);
    EXPECT_EQ(players[3].block_color[0], 111);
}

TEST_F(NetworkMap, LookupNameFollowsTheWireBytes) {
    uint32_t crc = 0x12345678;
    Bytes start = map_start(100, &crc);
    // The first checksum byte follows the 4 size bytes and is the highest one. Read in the other
    // order, the lookup would go to 78563412.vxl.
    EXPECT_EQ(start[4], 0x12);
    read_PacketMapStart(start.data(), int(start.size()));
    EXPECT_EQ(count(log_text(), "cache/12345678.vxl"), 1);
}

TEST_F(NetworkMap, CacheHitSkipsTheDownload) {
    uint32_t crc = crc32(map);
    // Put in place before the map start, because that packet is what triggers the lookup.
    write_file(cache_name(crc), map);
    Bytes start = map_start(uint32_t(compressed.size()), &crc);
    read_PacketMapStart(start.data(), int(start.size()));
    EXPECT_EQ(network_map_cached, 1);
    EXPECT_TRUE(world_is(map)); // loaded at the map start already
    // Chunks still arrive and are dropped; a damaged stream cannot matter then.
    Bytes junk(5000, 0xEE);
    read_PacketMapChunk(junk.data(), int(junk.size()));
    // Dropped chunks are still counted, so the received total moves on during a cache hit as well.
    EXPECT_EQ(network_map_received, 5000);
    Bytes s = state_data(0);
    read_PacketStateData(s.data(), int(s.size()));
    EXPECT_EQ(network_map_transfer, 0);
    EXPECT_EQ(count(log_text(), "could not be decompressed"), 0);
    // The junk must not reach the cached file, which stays as it was written above.
    EXPECT_EQ(read_file(cache_name(crc)), map);
}

TEST_F(NetworkMap, CacheFileWithOtherBytesIsNotUsed) {
    uint32_t crc = crc32(map);
    // A valid map under the wrong name: only a checksum over the file's content can expose it, not
    // a test of its format.
    Bytes wrong = make_vxl(99);
    write_file(cache_name(crc), wrong);
    transfer(map_start(uint32_t(compressed.size()), &crc), compressed);
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_EQ(count(log_text(), "ignored"), 1);
    EXPECT_TRUE(world_is(map));
    // The downloaded map replaces the bad file.
    EXPECT_EQ(read_file(cache_name(crc)), map);
    // A truncated one is no better.
    write_file(cache_name(crc), Bytes(map.begin(), map.begin() + 1000));
    Bytes start = map_start(uint32_t(compressed.size()), &crc);
    read_PacketMapStart(start.data(), int(start.size()));
    EXPECT_EQ(network_map_cached, 0);
}

TEST_F(NetworkMap, ShortMapStartLooksNothingUpButStillCaches) {
    uint32_t crc = crc32(map);
    // The right file is present on purpose: a lookup would succeed, so network_map_cached staying
    // 0 shows that none was made.
    write_file(cache_name(crc), map);
    Bytes start = map_start(uint32_t(compressed.size()), nullptr);
    ASSERT_EQ(start.size(), 4u);
    read_PacketMapStart(start.data(), 4);
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_EQ(count(log_text(), "map crc32"), 0);
    // Removed so that the file read back at the end can only come from this transfer.
    remove(cache_name(crc).c_str());
    for (size_t at = 0; at < compressed.size(); at += 1000)
        read_PacketMapChunk(compressed.data() + at, int(std::min<size_t>(1000, compressed.size() - at)));
    Bytes s = state_data(1);
    read_PacketStateData(s.data(), int(s.size()));
    // No checksum was announced, so the name of the cache file has to come from the unpacked bytes
    // themselves.
    EXPECT_EQ(read_file(cache_name(crc)), map);
    EXPECT_EQ(gamestate.gamemode, GAMEMODE_TC);
    EXPECT_EQ(gamestate.tc.territory_count, 5);
}

TEST_F(NetworkMap, CorruptStreamKeepsThePreviousMapAndWritesNoCache) {
    Bytes previous = make_vxl(11);
    // Gives the world known content, so that "unchanged" can be told from "emptied" after the
    // failed transfers.
    map_load_vxl(previous.data(), previous.size());
    ASSERT_TRUE(world_is(previous));
    Bytes damaged = compressed;
    // Flips bits in 64 bytes from the middle on, so the stream starts out valid and the damage
    // only shows while unpacking is under way.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; i++)
        damaged[i] ^= 0x55;
    transfer(map_start(uint32_t(damaged.size()), nullptr), damaged);
    EXPECT_TRUE(cache_files().empty());
    EXPECT_EQ(count(log_text(), "could not be decompressed"), 1);
    // A stream cut short is as bad.
    transfer(map_start(uint32_t(compressed.size()), nullptr), Bytes(compressed.begin(), compressed.end() - 100));
    // Nothing may be stored for a partial result, or later joins would find a broken map in the
    // cache.
    EXPECT_TRUE(cache_files().empty());
    EXPECT_TRUE(world_is(previous));
}

TEST_F(NetworkMap, StreamLargerThanAnyMapIsRefused) {
    // Zeros compress to almost nothing; this decompresses past the largest valid map.
    Bytes previous = make_vxl(12);
    map_load_vxl(previous.data(), previous.size());
    Bytes bomb = zlib(Bytes(NETWORK_MAP_MAX_BYTES + 4096, 0));
    // The stream itself stays under 1 MiB, so what is too large is its unpacked content, not the
    // download.
    ASSERT_LT(bomb.size(), 1u << 20);
    transfer(map_start(uint32_t(bomb.size()), nullptr), bomb);
    EXPECT_TRUE(cache_files().empty());
    EXPECT_TRUE(world_is(previous));
    EXPECT_EQ(count(log_text(), "larger than any map"), 1);
    // Exactly the largest size is still a map as far as the transfer is concerned.
    Bytes largest = zlib(Bytes(NETWORK_MAP_MAX_BYTES, 0));
    transfer(map_start(uint32_t(largest.size()), nullptr), largest);
    // The limit is inclusive: a stream unpacking to exactly NETWORK_MAP_MAX_BYTES is accepted and
    // written to the cache.
    EXPECT_EQ(cache_files().size(), 1u);
}

// Progress is received bytes over announced bytes: 1000 of 4000 gives 0.25, 1000 of 10 is held at
// 1, and an announced 0 gives 0 instead of a division by zero. Each map start begins the count
// anew, even with a transfer still open.
TEST_F(NetworkMap, AnnouncedSizeIsOnlyAHint) {
    // A huge announcement allocates nothing from it; the transfer works as usual.
    transfer(map_start(0xFFFFFFF0u, nullptr), compressed);
    EXPECT_EQ(read_file(cache_name(crc32(map))), map);
    Bytes start = map_start(0xFFFFFFF0u, nullptr);
    read_PacketMapStart(start.data(), 4);
    read_PacketMapChunk(compressed.data(), 1000);
    // 0xFFFFFFF0 read as a signed number would be -16 and make the progress negative; as unsigned
    // it is about 4.29 billion, of which 1000 bytes are next to nothing.
    EXPECT_GE(network_map_progress(), 0.0f);
    EXPECT_LT(network_map_progress(), 0.001f);
    start = map_start(10, nullptr);
    read_PacketMapStart(start.data(), 4);
    read_PacketMapChunk(compressed.data(), 1000);
    EXPECT_FLOAT_EQ(network_map_progress(), 1.0f);
    start = map_start(0, nullptr);
    read_PacketMapStart(start.data(), 4);
    read_PacketMapChunk(compressed.data(), 1000);
    EXPECT_FLOAT_EQ(network_map_progress(), 0.0f);
    start = map_start(4000, nullptr);
    read_PacketMapStart(start.data(), 4);
    read_PacketMapChunk(compressed.data(), 1000);
    EXPECT_FLOAT_EQ(network_map_progress(), 0.25f);
}

TEST_F(NetworkMap, CompressedBytesStopAtTheCap) {
    Bytes start = map_start(1, nullptr);
    read_PacketMapStart(start.data(), 4);
    Bytes piece(NETWORK_MAP_STEP, 0x78);
    // The division rounds down and loses less than one step, so three extra pieces overshoot the
    // cap by more than two steps. That lets several chunks arrive after the limit, yet the message
    // may appear only once.
    int pieces = int(NETWORK_MAP_MAX_COMPRESSED / NETWORK_MAP_STEP) + 3;
    for (int i = 0; i < pieces; i++)
        read_PacketMapChunk(piece.data(), int(piece.size()));
    EXPECT_LE(uint32_t(network_map_received), NETWORK_MAP_MAX_COMPRESSED);
    EXPECT_EQ(count(log_text(), "more than any map compresses to"), 1);
    Bytes s = state_data(0);
    read_PacketStateData(s.data(), int(s.size()));
    // An overlong download is given up as a whole; the part below the cap is not unpacked or
    // stored.
    EXPECT_TRUE(cache_files().empty());
    EXPECT_EQ(count(log_text(), "could not be decompressed"), 0); // nothing was even tried
}

TEST_F(NetworkMap, ChunksAndStateWithoutMapStartAreIgnored) {
    snprintf(gamestate.team_1.name, sizeof gamestate.team_1.name, "Before");
    read_PacketMapChunk(compressed.data(), 100);
    // The second stray chunk is there to show that the warning is written once and not for each
    // chunk.
    read_PacketMapChunk(compressed.data(), 100);
    EXPECT_EQ(network_map_received, 0);
    Bytes s = state_data(0);
    read_PacketStateData(s.data(), int(s.size()));
    EXPECT_STREQ(gamestate.team_1.name, "Before");
    EXPECT_TRUE(cache_files().empty());
    std::string log = log_text();
    EXPECT_EQ(count(log, "Map data without a map start"), 1);
    EXPECT_EQ(count(log, "World state without a map start"), 1);
}

TEST_F(NetworkMap, UnknownModeKeepsThePreviousModeData) {
    // A full transfer first, so that there is a mode and a capture limit to keep.
    transfer(map_start(uint32_t(compressed.size()), nullptr), compressed);
    ASSERT_EQ(gamestate.ctf.capture_limit, 7);
    // The finished transfer no longer accepts state data, so a new map start has to open another
    // one; no chunks are needed for this check.
    Bytes start = map_start(1, nullptr);
    read_PacketMapStart(start.data(), 4);
    Bytes s = state_data(2);
    // 31 bytes are the header alone, without data of any mode behind it.
    ASSERT_EQ(s.size(), 31u);
    read_PacketStateData(s.data(), int(s.size()));
    EXPECT_EQ(count(log_text(), "Unknown gamemode!"), 1);
    EXPECT_EQ(gamestate.gamemode, GAMEMODE_CTF);
    EXPECT_EQ(gamestate.ctf.capture_limit, 7);
}

TEST_F(NetworkMap, TerritoryCountNeverExceedsTheStoredTerritories) {
    const struct {
        uint8_t wire;
        uint8_t kept;
        bool warned;
    } cases[] = {{0, 0, false}, {5, 5, false}, {PACKET_TERRITORY_MAX, PACKET_TERRITORY_MAX, false},
                 {PACKET_TERRITORY_MAX + 1, PACKET_TERRITORY_MAX, true}, {255, PACKET_TERRITORY_MAX, true}};
    // The log keeps growing over the loop, so the expected number of messages is a running total:
    // 0 for the first three rows, then 1 and 2.
    int warnings = 0;
    for (const auto& c : cases) {
        warnings += c.warned ? 1 : 0;
        Bytes start = map_start(1, nullptr);
        read_PacketMapStart(start.data(), 4);
        Bytes s = state_data(1);
        // Only the count byte changes; the payload keeps its length. A count of 255 thus claims
        // more entries than are there, and the handler must cut it to 16 before using it.
        s[PACKET_STATE_HEADER_SIZE] = c.wire; // the count is the first byte of the mode data
        read_PacketStateData(s.data(), int(s.size()));
        EXPECT_EQ(gamestate.gamemode, GAMEMODE_TC);
        EXPECT_EQ(gamestate.tc.territory_count, c.kept) << int(c.wire);
        EXPECT_EQ(count(log_text(), "territories, only 16 are kept"), warnings) << int(c.wire);
    }
}

TEST_F(NetworkMap, ShortPayloadsChangeNothing) {
    uint32_t crc = 1;
    Bytes start = map_start(100, &crc);
    // Six bytes are more than the short form's 4 but end inside the checksum. The packet is
    // refused outright and not taken as a short form, so no transfer begins.
    read_PacketMapStart(start.data(), 6); // a cut long form
    EXPECT_EQ(network_map_transfer, 0);
    start = map_start(100, nullptr);
    read_PacketMapStart(start.data(), 4);
    Bytes s = state_data(1);
    // One byte short of the full 240. The transfer stays open, so a complete state packet could
    // still finish it.
    read_PacketStateData(s.data(), int(s.size()) - 1);
    EXPECT_EQ(network_map_transfer, 1);
    std::string log = log_text();
    EXPECT_EQ(count(log, "Ignoring packet id 18: 6 bytes"), 1);
    EXPECT_EQ(count(log, "Ignoring packet id 15: 239 bytes"), 1);
}

// The end of a transfer greets the player with the intro, played at the listener.
TEST_F(NetworkMap, FinishedTransferPlaysTheIntro) {
    audio_test::wave_output();
    std::error_code ignored;
    // Makes the game's sound files reachable from the working directory before sound_init loads
    // them. The error is ignored because the link may exist already.
    std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / "wav", "wav", ignored);
    sound_init();
    ASSERT_TRUE(sound_enabled);
    // Buffer 0 is OpenAL's null buffer, so a missing sound file would show here and not as a
    // confusing failure further down.
    ASSERT_NE(sound_intro.buffer, 0u);
    uint32_t crc = crc32(map);
    Bytes start = map_start(uint32_t(compressed.size()), &crc);
    read_PacketMapStart(start.data(), int(start.size()));
    read_PacketMapChunk(compressed.data(), int(compressed.size()));
    EXPECT_EQ(sound_channels_busy(), 0) << "nothing plays before the world state";
    Bytes s = state_data(0);
    read_PacketStateData(s.data(), int(s.size()));
    ASSERT_EQ(sound_channels_busy(), 1);
    const SoundChannel* c = sound_channel(0);
    EXPECT_EQ(c->local, 1);
    ALint buffer = 0, state = 0;
    // Asks OpenAL itself, since a busy channel alone would not prove that the intro is the sound
    // being played.
    alGetSourcei(c->source, AL_BUFFER, &buffer);
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(ALuint(buffer), sound_intro.buffer);
    EXPECT_EQ(state, AL_PLAYING);
    sound_close();
}
