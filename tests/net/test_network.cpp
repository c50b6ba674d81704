#include "support/test_audio.h"
#include "support/test_network_fixture.h"

#include "game/camera.h"
#include "game/player.h"
#include "world/chunk.h"

#include <AL/al.h>

#include <cstring>
#include <filesystem>

using namespace net_test;

TEST(NetworkAddress, Split) {
    struct Case {
        const char* text;
        int ok;
        const char* host;
        int port;
    } cases[] = {
        {"vxa://16777343", 1, "127.0.0.1", 32887},
        {"vxa://16777343:1234", 1, "127.0.0.1", 1234},
        {"vxa://4294967295", 1, "255.255.255.255", 32887},
        {"vxa://0", 1, "0.0.0.0", 32887},
        {"vxa://play.example.org:1234", 1, "play.example.org", 1234},
        {"vxa://10.0.0.2", 1, "10.0.0.2", 32887},
        {"vxa://127.0.0.1:40000", 1, "127.0.0.1", 40000},
        {"vxa://010.000.0.1:1", 1, "10.0.0.1", 1}, // decimal, never octal
        {"vxa://localhost:7000", 1, "localhost", 7000},
        {"vxa://my-host:65535", 1, "my-host", 65535},
        {"vxa://1password.example:5", 1, "1password.example", 5},
        {"vxa://127.0.0.1:0080", 1, "127.0.0.1", 80},
        // Refused: the scheme not at the start, or not exactly.
        {"xvxa://127.0.0.1:5", 0, "", 0},
        {"xxvxa://127.0.0.1", 0, "", 0},
        {"VXA://127.0.0.1", 0, "", 0},
        {"127.0.0.1:32887", 0, "", 0},
        {"vxa:/127.0.0.1", 0, "", 0},
        {" vxa://127.0.0.1", 0, "", 0},
        // Refused: ports that are not all digits within 1-65535.
        {"vxa://127.0.0.1:", 0, "", 0},
        {"vxa://127.0.0.1:12abc", 0, "", 0},
        {"vxa://127.0.0.1:32887:55", 0, "", 0},
        {"vxa://127.0.0.1:99999", 0, "", 0},
        {"vxa://127.0.0.1:65536", 0, "", 0},
        {"vxa://127.0.0.1:0", 0, "", 0},
        {"vxa://127.0.0.1:-5", 0, "", 0},
        {"vxa://127.0.0.1:+5", 0, "", 0},
        {"vxa://127.0.0.1: 5", 0, "", 0},
        {"vxa://127.0.0.1:port", 0, "", 0},
        {"vxa://127.0.0.1:999999999999999999999", 0, "", 0},
        // Refused: hosts that are no number and no name.
        {"vxa://", 0, "", 0},
        {"vxa://:1234", 0, "", 0},
        {"vxa://1e9", 0, "", 0},
        {"vxa://12abc", 0, "", 0},
        {"vxa://4294967296", 0, "", 0},
        {"vxa://256.0.0.1", 0, "", 0},
        {"vxa://1.2.3", 0, "", 0},
        {"vxa://1.2.3.4.5", 0, "", 0},
        {"vxa://1..2.3", 0, "", 0},
        {"vxa://1.2.3.4.", 0, "", 0},
        {"vxa://1234.0.0.1", 0, "", 0},
        {"vxa://host name", 0, "", 0},
        {"vxa://host/path", 0, "", 0},
        {"vxa://127.0.0.1/", 0, "", 0},
        {"vxa://-host", 0, "", 0},
        {"vxa://host-.org", 0, "", 0},
        {"vxa://a..b", 0, "", 0},
        {"vxa://exa_mple.org", 0, "", 0},
        {"vxa://ho\x1bst", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char host[64] = "unchanged";
        int port = -1;
        ASSERT_EQ(network_identifier_split(c.text, host, sizeof host, &port), c.ok);
        if (c.ok) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_STREQ(host, "unchanged");
            EXPECT_EQ(port, -1);
        }
    }
    // A host that does not fit is refused rather than cut.
    char small[8];
    int port;
    EXPECT_EQ(network_identifier_split("vxa://a.very.long.name", small, sizeof small, &port), 0);
    EXPECT_EQ(network_identifier_split("vxa://1234567", small, sizeof small, &port), 0); // 135.214.18.0
    EXPECT_EQ(network_identifier_split("vxa://1", small, sizeof small, &port), 1);
    EXPECT_STREQ(small, "1.0.0.0");
    EXPECT_EQ(network_identifier_split(nullptr, small, sizeof small, &port), 0);
    // Labels of more than 63 characters and names of more than 253 are no host names.
    std::string label(64, 'a');
    EXPECT_EQ(network_identifier_split(("vxa://" + label + ".org").c_str(), small, sizeof small, &port), 0);
    char big[512];
    std::string name;
    while (name.size() < 254)
        name += "abcdefg.";
    name += "org";
    EXPECT_EQ(network_identifier_split(("vxa://" + name).c_str(), big, sizeof big, &port), 0);
}

// The form the lists show and compare: the scheme, a numeric host as a dotted quad (also where it
// came packed into one number), the port always written out; a host name as it is.
TEST(NetworkAddress, CanonicalForm) {
    struct Case {
        const char* text;
        const char* canonical; // "" when it is no server address
    } cases[] = {
        {"vxa://16777343:32983", "vxa://127.0.0.1:32983"},
        {"vxa://16777343", "vxa://127.0.0.1:32887"},
        {"vxa://127.0.0.1", "vxa://127.0.0.1:32887"},
        {"vxa://010.000.0.1:1", "vxa://10.0.0.1:1"},
        {"vxa://127.0.0.1:0080", "vxa://127.0.0.1:80"},
        {"vxa://play.example.org:1234", "vxa://play.example.org:1234"},
        {"16777343:11", ""},
        {"vxa://127.0.0.1:70000", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        char out[64] = "left over";
        EXPECT_EQ(network_identifier_canonical(c.text, out, sizeof out), c.canonical[0] != 0);
        EXPECT_STREQ(out, c.canonical);
    }
    // Too long for the room given: nothing, rather than a cut address.
    char small[12] = "left over";
    EXPECT_FALSE(network_identifier_canonical("vxa://16777343:32983", small, sizeof small));
    EXPECT_STREQ(small, "");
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

TEST_F(NetworkMap, DownloadIsCachedUnderItsServerAndChecksum) {
    uint32_t crc = crc32(map);
    transfer(map_start(uint32_t(compressed.size()), &crc), compressed);
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_EQ(network_map_transfer, 0);
    EXPECT_EQ(read_file(entry(crc)), map);
    EXPECT_TRUE(world_is(map));
    // Written through a temporary file: nothing else is left behind.
    char name[32];
    snprintf(name, sizeof name, "127.0.0.1_32887/%08X.vxl", crc);
    EXPECT_EQ(cache_files(), std::vector<std::string>{name});
    std::string log = log_text();
    EXPECT_EQ(count(log, "map data was " + std::to_string(compressed.size()) + " bytes"), 1);
    char crc_line[64];
    snprintf(crc_line, sizeof crc_line, "map crc32: 0x%08X", crc);
    EXPECT_EQ(count(log, crc_line), 1);
    EXPECT_EQ(count(log, "map name: test"), 1);
    // A miss, then a write: two lines of their own.
    EXPECT_EQ(count(log, "No cached map " + entry(crc)), 1);
    EXPECT_EQ(count(log, "Map written to the cache: " + entry(crc)), 1);
    EXPECT_EQ(count(log, "Map loaded from the cache"), 0);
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
    EXPECT_EQ(start[4], 0x12);
    deliver(PACKET_MAP_START, start);
    EXPECT_EQ(count(log_text(), "Looking for the cached map cache/127.0.0.1_32887/12345678.vxl"), 1);
}

TEST_F(NetworkMap, CacheHitSkipsTheDownload) {
    uint32_t crc = crc32(map);
    put_entry(crc, map);
    deliver(PACKET_MAP_START, map_start(uint32_t(compressed.size()), &crc));
    EXPECT_EQ(network_map_cached, 1);
    EXPECT_TRUE(world_is(map)); // loaded at the map start already
    // Chunks still arrive and are dropped; a damaged stream cannot matter then.
    deliver(PACKET_MAP_CHUNK, Bytes(5000, 0xEE));
    EXPECT_EQ(network_map_received, 5000);
    deliver(PACKET_STATE_DATA, state_data(0));
    EXPECT_EQ(network_map_transfer, 0);
    std::string log = log_text();
    EXPECT_EQ(count(log, "could not be decompressed"), 0);
    EXPECT_EQ(count(log, "Map loaded from the cache: " + entry(crc)), 1);
    EXPECT_EQ(count(log, "Map written to the cache"), 0);
    EXPECT_EQ(read_file(entry(crc)), map);
}

TEST_F(NetworkMap, CacheFileWithOtherBytesIsNotUsedAndReplacedAloud) {
    uint32_t crc = crc32(map);
    put_entry(crc, make_vxl(99));
    transfer(map_start(uint32_t(compressed.size()), &crc), compressed);
    EXPECT_EQ(network_map_cached, 0);
    std::string log = log_text();
    EXPECT_EQ(count(log, "ignored"), 1);
    EXPECT_EQ(count(log, "does not hold the bytes its name says: replaced by the download"), 1);
    EXPECT_TRUE(world_is(map));
    EXPECT_EQ(read_file(entry(crc)), map);
    // A truncated one is no better.
    write_file(entry(crc), Bytes(map.begin(), map.begin() + 1000));
    deliver(PACKET_MAP_START, map_start(uint32_t(compressed.size()), &crc));
    EXPECT_EQ(network_map_cached, 0);
}

TEST_F(NetworkMap, ShortMapStartLooksNothingUpButStillCaches) {
    uint32_t crc = crc32(map);
    put_entry(crc, map);
    Bytes start = map_start(uint32_t(compressed.size()), nullptr);
    ASSERT_EQ(start.size(), 4u);
    deliver(PACKET_MAP_START, start);
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_EQ(count(log_text(), "map crc32"), 0);
    EXPECT_EQ(count(log_text(), "Looking for"), 0);
    remove(entry(crc).c_str());
    chunks(compressed, 1000);
    deliver(PACKET_STATE_DATA, state_data(1));
    EXPECT_EQ(read_file(entry(crc)), map);
    EXPECT_EQ(gamestate.gamemode, GAMEMODE_TC);
    EXPECT_EQ(gamestate.tc.territory_count, 5);
    // The same map once more (servers of protocol 3 never say the checksum): the entry stays as it is.
    struct stat before, after;
    ASSERT_EQ(stat(entry(crc).c_str(), &before), 0);
    transfer(start, compressed);
    ASSERT_EQ(stat(entry(crc).c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(count(log_text(), "Map already in the cache: " + entry(crc)), 1);
    EXPECT_EQ(count(log_text(), "Map written to the cache"), 1);
}

TEST_F(NetworkMap, CorruptStreamKeepsThePreviousMapAndWritesNoCache) {
    Bytes previous = make_vxl(11);
    map_load_vxl(previous.data(), previous.size());
    ASSERT_TRUE(world_is(previous));
    Bytes damaged = compressed;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; i++)
        damaged[i] ^= 0x55;
    transfer(map_start(uint32_t(damaged.size()), nullptr), damaged);
    EXPECT_TRUE(cache_files().empty());
    EXPECT_EQ(count(log_text(), "could not be decompressed"), 1);
    // A stream cut short is as bad.
    transfer(map_start(uint32_t(compressed.size()), nullptr), Bytes(compressed.begin(), compressed.end() - 100));
    EXPECT_TRUE(cache_files().empty());
    EXPECT_TRUE(world_is(previous));
    // So is no stream at all.
    transfer(map_start(0, nullptr), Bytes{});
    EXPECT_TRUE(cache_files().empty());
    EXPECT_TRUE(world_is(previous));
}

// A stream that decompresses to what is not exactly one map is shown as far as it goes, never cached:
// nothing (0 bytes), random bytes, and a real map followed by zeros (which once filled the disk).
TEST_F(NetworkMap, MapThatIsNotExactlyOneMapIsShownButNotCached) {
    std::mt19937 rng(4);
    Bytes random(1000);
    for (auto& b : random)
        b = uint8_t(rng());
    Bytes padded = map;
    padded.insert(padded.end(), 1 << 20, 0);
    struct Case {
        const char* what;
        Bytes vxl;
        const char* line;
    } cases[] = {{"empty", Bytes{}, "did not decode completely"},
                 {"random", random, "did not decode completely"},
                 {"padded", padded, "1048576 bytes beyond its last column"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes previous = make_vxl(11);
        map_load_vxl(previous.data(), previous.size());
        int lines = count(log_text(), c.line);
        transfer(map_start(1, nullptr), zlib(c.vxl));
        EXPECT_FALSE(world_is(previous)); // the new map replaced it, as far as it goes
        EXPECT_TRUE(cache_files().empty());
        EXPECT_EQ(count(log_text(), c.line), lines + 1);
    }
    EXPECT_TRUE(world_is(map)); // the padded map is the whole map
}

TEST_F(NetworkMap, StreamLargerThanAnyMapIsRefused) {
    // Zeros compress to almost nothing; this decompresses past the largest valid map.
    Bytes previous = make_vxl(12);
    map_load_vxl(previous.data(), previous.size());
    Bytes bomb = zlib(Bytes(MAP_VXL_MAX_BYTES + 4096, 0));
    ASSERT_LT(bomb.size(), 1u << 20);
    transfer(map_start(uint32_t(bomb.size()), nullptr), bomb);
    EXPECT_TRUE(cache_files().empty());
    EXPECT_TRUE(world_is(previous));
    EXPECT_EQ(count(log_text(), "larger than any map"), 1);
    // Exactly the largest size still decompresses (in one pass into the capped buffer); being mostly
    // beyond the last column, it is not cached.
    Bytes largest = zlib(Bytes(MAP_VXL_MAX_BYTES, 0));
    transfer(map_start(uint32_t(largest.size()), nullptr), largest);
    EXPECT_EQ(count(log_text(), "larger than any map"), 1);
    EXPECT_EQ(count(log_text(), "beyond its last column"), 1);
    EXPECT_TRUE(cache_files().empty());
    EXPECT_FALSE(world_is(previous));
}

TEST_F(NetworkMap, AnnouncedSizeIsOnlyAHint) {
    // A huge announcement allocates nothing from it; the transfer works as usual.
    transfer(map_start(0xFFFFFFF0u, nullptr), compressed);
    EXPECT_EQ(read_file(entry(crc32(map))), map);
    Bytes part(compressed.begin(), compressed.begin() + 1000);
    struct {
        uint32_t announced;
        float low, high;
    } cases[] = {{0xFFFFFFF0u, 0.0f, 0.001f}, {10, 1.0f, 1.0f}, {0, 0.0f, 0.0f}, {4000, 0.25f, 0.25f}};
    for (const auto& c : cases) {
        deliver(PACKET_MAP_START, map_start(c.announced, nullptr));
        deliver(PACKET_MAP_CHUNK, part);
        EXPECT_GE(network_map_progress(), c.low) << c.announced;
        EXPECT_LE(network_map_progress(), c.high) << c.announced;
    }
}

TEST_F(NetworkMap, CompressedBytesStopAtTheCap) {
    deliver(PACKET_MAP_START, map_start(1, nullptr));
    Bytes piece(NETWORK_MAP_STEP, 0x78);
    int pieces = int(NETWORK_MAP_MAX_COMPRESSED / NETWORK_MAP_STEP) + 3;
    for (int i = 0; i < pieces; i++)
        deliver(PACKET_MAP_CHUNK, piece);
    EXPECT_LE(uint32_t(network_map_received), NETWORK_MAP_MAX_COMPRESSED);
    EXPECT_EQ(count(log_text(), "more than any map compresses to"), 1);
    deliver(PACKET_STATE_DATA, state_data(0));
    EXPECT_TRUE(cache_files().empty());
    EXPECT_EQ(count(log_text(), "could not be decompressed"), 0); // nothing was even tried
}

// A map start makes the previous map's work not yet done useless: its chunk builds still queued and
// the chunks its edits marked are dropped at once, not meshed for a world that is gone.
TEST_F(NetworkMap, MapStartAbandonsThePreviousMapsChunkWork) {
    chunks_start_with(0); // queues only: the requests stay where the test can read them
    transfer(map_start(uint32_t(compressed.size()), nullptr), compressed);
    ChunkRequest request;
    ASSERT_TRUE(chunk_take_request(&request)) << "the loaded map queued its chunks";
    chunk_block_update(100, 10, 100);
    ASSERT_EQ(chunk_pending_count(), 1);
    deliver(PACKET_MAP_START, map_start(uint32_t(compressed.size()), nullptr));
    EXPECT_FALSE(chunk_take_request(&request));
    EXPECT_EQ(chunk_pending_count(), 0);
    EXPECT_EQ(chunk_results_count(), 0);
    // The next map queues its own.
    chunks(compressed);
    deliver(PACKET_STATE_DATA, state_data(0));
    int queued = 0;
    while (chunk_take_request(&request))
        queued++;
    EXPECT_EQ(queued, CHUNK_COUNT);
}

TEST_F(NetworkMap, ChunksAndStateWithoutMapStartAreIgnored) {
    deliver(PACKET_MAP_CHUNK, Bytes(compressed.begin(), compressed.begin() + 100));
    deliver(PACKET_MAP_CHUNK, Bytes(compressed.begin(), compressed.begin() + 100));
    EXPECT_EQ(network_map_received, 0);
    deliver(PACKET_STATE_DATA, state_data(0));
    EXPECT_STREQ(gamestate.team_1.name, "");
    EXPECT_TRUE(cache_files().empty());
    std::string log = log_text();
    EXPECT_EQ(count(log, "Map data without a map start"), 1);
    EXPECT_EQ(count(log, "World state without a map start"), 1);
}

TEST_F(NetworkMap, UnknownModeKeepsThePreviousModeData) {
    transfer(map_start(uint32_t(compressed.size()), nullptr), compressed);
    ASSERT_EQ(gamestate.ctf.capture_limit, 7);
    deliver(PACKET_MAP_START, map_start(1, nullptr));
    Bytes s = state_data(2);
    ASSERT_EQ(s.size(), 31u);
    deliver(PACKET_STATE_DATA, s);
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
    int warnings = 0;
    for (const auto& c : cases) {
        warnings += c.warned ? 1 : 0;
        deliver(PACKET_MAP_START, map_start(1, nullptr));
        Bytes s = state_data(1);
        s[31] = c.wire; // the count is the first byte of the mode data
        deliver(PACKET_STATE_DATA, s);
        EXPECT_EQ(gamestate.gamemode, GAMEMODE_TC);
        EXPECT_EQ(gamestate.tc.territory_count, c.kept) << int(c.wire);
        EXPECT_EQ(count(log_text(), "territories, only 16 are kept"), warnings) << int(c.wire);
    }
}

TEST_F(NetworkMap, ShortPayloadsChangeNothing) {
    uint32_t crc = 1;
    Bytes start = map_start(100, &crc);
    deliver(PACKET_MAP_START, Bytes(start.begin(), start.begin() + 6)); // a cut long form
    EXPECT_EQ(network_map_transfer, 0);
    deliver(PACKET_MAP_START, map_start(100, nullptr));
    Bytes s = state_data(1);
    s.pop_back();
    deliver(PACKET_STATE_DATA, s);
    EXPECT_EQ(network_map_transfer, 1);
    std::string log = log_text();
    EXPECT_EQ(count(log, "Ignoring packet id 18: 6 bytes"), 1);
    EXPECT_EQ(count(log, "Ignoring packet id 15: 239 bytes"), 1);
}

// The end of a transfer greets the player with the intro, played at the listener.
TEST_F(NetworkMap, FinishedTransferPlaysTheIntro) {
    audio_test::wave_output();
    std::error_code ignored;
    std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / "wav", "wav", ignored);
    sound_init();
    ASSERT_TRUE(sound_enabled);
    ASSERT_NE(sound_intro.buffer, 0u);
    uint32_t crc = crc32(map);
    deliver(PACKET_MAP_START, map_start(uint32_t(compressed.size()), &crc));
    deliver(PACKET_MAP_CHUNK, compressed);
    EXPECT_EQ(sound_channels_busy(), 0) << "nothing plays before the world state";
    deliver(PACKET_STATE_DATA, state_data(0));
    ASSERT_EQ(sound_channels_busy(), 1);
    const SoundChannel* c = sound_channel(0);
    EXPECT_EQ(c->local, 1);
    ALint buffer = 0, state = 0;
    alGetSourcei(c->source, AL_BUFFER, &buffer);
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(ALuint(buffer), sound_intro.buffer);
    EXPECT_EQ(state, AL_PLAYING);
    sound_close();
}

TEST_F(NetworkMap, MapNameReachesTheLogWithoutControlBytes) {
    uint32_t crc = 7;
    deliver(PACKET_MAP_START, map_start(1, &crc, "hall\x1b[2J\r\nERROR forged\x07"));
    std::string log = log_text();
    EXPECT_EQ(count(log, "map name: hall[2JERROR forged\n"), 1);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\x07'), std::string::npos);
}

TEST_F(NetworkMap, FogColourPacketSetsTheFog) {
    ASSERT_FLOAT_EQ(fog_color[1], 0.9098f);
    deliver(PACKET_FOG_COLOR, {0x77, 0x10, 0x80, 0xFF}); // unused, blue, green, red
    EXPECT_FLOAT_EQ(fog_color[0], 1.0f);
    EXPECT_FLOAT_EQ(fog_color[1], 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(fog_color[2], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(fog_color[3], 1.0f);
    deliver(PACKET_FOG_COLOR, {1, 2, 3}); // too short: nothing changes
    EXPECT_FLOAT_EQ(fog_color[0], 1.0f);
    network_state_reset();
    EXPECT_FLOAT_EQ(fog_color[0], 0.5f);
}

namespace {

// What the layers above are told, counted.
struct HookLog {
    int map_started = 0;
    int state_received = 0;
    int state_player = -1;
    bool transfer_during_state = false;
    float fog_red_during_state = -1;
} hook_log;

class NetworkHooksSeen : public NetworkMap {
protected:
    void SetUp() override {
        NetworkMap::SetUp();
        hook_log = HookLog{};
        NetworkHooks hooks{};
        hooks.map_started = [] { hook_log.map_started++; };
        hooks.state_received = [](const PacketStateData* s) {
            hook_log.state_received++;
            hook_log.state_player = s->player_id;
            hook_log.transfer_during_state = network_map_transfer != 0;
            hook_log.fog_red_during_state = fog_color[0];
        };
        network_hooks_set(hooks);
    }
    void TearDown() override {
        network_hooks_set(app_network_hooks());
        NetworkMap::TearDown();
    }
};

} // namespace

TEST_F(NetworkHooksSeen, TransferTellsTheLayersAbove) {
    deliver(PACKET_MAP_START, map_start(1, nullptr));
    EXPECT_EQ(hook_log.map_started, 1);
    EXPECT_EQ(hook_log.state_received, 0);
    deliver(PACKET_STATE_DATA, state_data(0, 9));
    EXPECT_EQ(hook_log.state_received, 1);
    EXPECT_EQ(hook_log.state_player, 9);
    // The world state is in place when the hook runs; the map is decompressed after it.
    EXPECT_TRUE(hook_log.transfer_during_state);
    EXPECT_FLOAT_EQ(hook_log.fog_red_during_state, 1.0f);
    // Without hooks the network layer runs alone.
    network_hooks_set(NetworkHooks{});
    transfer(map_start(uint32_t(compressed.size()), nullptr), compressed);
    EXPECT_TRUE(world_is(map));
    EXPECT_EQ(hook_log.map_started, 1);
}

namespace {

std::vector<std::string> handled;
void first_kill_handler(const PacketKillAction* k) { handled.push_back("first " + std::to_string(k->victim_id)); }
void second_kill_handler(const PacketKillAction* k) { handled.push_back("second " + std::to_string(k->killer_id)); }
void extra_kill_handler(const PacketKillAction*) { handled.push_back("extra"); }
void more_kill_handler(const PacketKillAction*) { handled.push_back("more"); }
void last_kill_handler(const PacketKillAction*) { handled.push_back("last"); }

class NetworkDispatch : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        handled.clear();
        log_threshold_set(LOG_DEBUG);
    }
    void TearDown() override {
        for (auto h : {first_kill_handler, second_kill_handler, extra_kill_handler, more_kill_handler,
                       last_kill_handler})
            network_off(h);
        log_threshold_set(LOG_INFO);
        NetworkFixture::TearDown();
    }
};

} // namespace

TEST_F(NetworkDispatch, HandlersGetTheDecodedRecordInTheirOrder) {
    ASSERT_EQ(network_handler_count(PACKET_KILL_ACTION), 0);
    network_on(first_kill_handler);
    network_on(second_kill_handler);
    network_on(first_kill_handler); // once is enough
    EXPECT_EQ(network_handler_count(PACKET_KILL_ACTION), 2);
    deliver(PACKET_KILL_ACTION, {4, 5, 0, 3, 0xAA}); // a byte more than the layout: read as far as it goes
    EXPECT_EQ(handled, (std::vector<std::string>{"first 4", "second 5"}));
    // A short payload reaches no handler.
    deliver(PACKET_KILL_ACTION, {4, 5, 0});
    EXPECT_EQ(handled.size(), 2u);
    network_off(first_kill_handler);
    deliver(PACKET_KILL_ACTION, {6, 7, 0, 3});
    EXPECT_EQ(handled.back(), "second 7");
    EXPECT_EQ(handled.size(), 3u);
    // An id has room for a few handlers; one more is refused aloud.
    network_on(first_kill_handler);
    network_on(extra_kill_handler);
    network_on(more_kill_handler);
    network_on(last_kill_handler);
    EXPECT_EQ(network_handler_count(PACKET_KILL_ACTION), NETWORK_HANDLERS_PER_ID);
    EXPECT_EQ(count(log_text(), "Packet id 16 (PacketKillAction) has 4 handlers already"), 1);
}

TEST_F(NetworkDispatch, EveryIdIsCheckedAndWarnsOncePerSession) {
    // Ids without a handler are decoded and checked all the same, then ignored quietly.
    ASSERT_EQ(network_handler_count(PACKET_SET_HP), 0);
    deliver(PACKET_SET_HP, Bytes(14, 1));
    std::string log = log_text();
    EXPECT_EQ(count(log, "Packet id 5 (PacketSetHP) has no handler, ignored"), 1);
    EXPECT_EQ(count(log, "WARN"), 0);
    for (int i = 0; i < 3; i++) {
        deliver(PACKET_SET_HP, {100, 1, 0});
        deliver(PACKET_EXT_INFO, {3, 0xC0, 1}); // with a handler
    }
    log = log_text();
    EXPECT_EQ(count(log, "Ignoring packet id 5: 3 bytes are shorter than its layout (PacketSetHP); later ones"), 1);
    EXPECT_EQ(count(log, "Ignoring packet id 60: 3 bytes are shorter than its layout (PacketExtInfo); later ones"), 1);
    EXPECT_EQ(count(log, "Ignoring packet id 5: 3 bytes"), 3); // the later ones at DEBUG
    EXPECT_EQ(count(log, "Server supports"), 0);
    // A new session warns again.
    network_dispatch_new_session();
    deliver(PACKET_SET_HP, {100});
    EXPECT_EQ(count(log_text(), "Ignoring packet id 5: 1 bytes are shorter than its layout (PacketSetHP); later"), 1);
    // Ids the client never receives, and empty packets, are errors.
    deliver(77, {1, 2});
    deliver(PACKET_CHANGE_TEAM, {1, 2});
    network_dispatch(nullptr, 0);
    log = log_text();
    EXPECT_EQ(count(log, "Invalid packet id 77, length: 2"), 1);
    EXPECT_EQ(count(log, "Invalid packet id 29, length: 2"), 1);
    EXPECT_EQ(count(log, "Invalid packet id -1, length: -1"), 1);
}

TEST_F(NetworkDispatch, SessionKeepsTheServersReasonCut) {
    deliver(PACKET_CHAT_MESSAGE, {255, 2, 'G', 'o', '\x1b', ' ', 'a', 'w', 'a', 'y', ',', ' ', 'y', 'o', 'u', ' ', 'a',
                                  'r', 'e', ' ', 's', 'l', 'o', 'w'});
    EXPECT_STREQ(network_custom_reason, "Go away, you are");
    // Other chat is not the session's.
    deliver(PACKET_CHAT_MESSAGE, {3, 2, 'h', 'i'});
    deliver(PACKET_CHAT_MESSAGE, {255, 0, 'h', 'i'});
    EXPECT_STREQ(network_custom_reason, "Go away, you are");
    deliver(PACKET_SHORT_PLAYER_DATA, {1, 2, 3});
    EXPECT_EQ(count(log_text(), "Unexpected ShortPlayerDataPacket"), 1);
}
