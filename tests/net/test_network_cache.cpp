// The map cache: entries by delivering server and checksum, their reading within the size of any map,
// the budget with its least-recently-used removal, and what the transfer makes of all of it.
#include "support/test_network_fixture.h"
#include "support/settings_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace net_test;

namespace {

// Changes the four bytes at `at` so that the CRC-32 of the whole becomes target. CRC-32 is affine
// over GF(2): the effect of each of the 32 bits is found by flipping it, then the bits that add up to
// the needed change are solved for.
bool forge_crc(Bytes& data, size_t at, uint32_t target) {
    const uint32_t base = crc32(data);
    uint32_t basis[32] = {}, combination[32] = {};
    for (int bit = 0; bit < 32; bit++) {
        data[at + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
        uint32_t effect = crc32(data) ^ base;
        data[at + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
        uint32_t mask = 1u << bit;
        for (int b = 31; b >= 0 && effect; b--) {
            if (!(effect >> b & 1))
                continue;
            if (!basis[b]) {
                basis[b] = effect;
                combination[b] = mask;
                break;
            }
            effect ^= basis[b];
            mask ^= combination[b];
        }
    }
    uint32_t need = base ^ target, flips = 0;
    for (int b = 31; b >= 0; b--) {
        if (!(need >> b & 1))
            continue;
        if (!basis[b])
            return false;
        need ^= basis[b];
        flips ^= combination[b];
    }
    for (int bit = 0; bit < 32; bit++)
        if (flips >> bit & 1)
            data[at + size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
    return crc32(data) == target;
}

constexpr uint64_t MB = 1024 * 1024;

class NetworkCache : public NetworkMap {
protected:
    static std::string entry_of(int port, uint32_t crc) { return cache_name(crc, port); }
    static void set_server(int port) { network_map_set_server("127.0.0.1", port); }
};

} // namespace

TEST(NetworkCacheNames, FoldersStayInsideTheCache) {
    struct Case {
        const char* host;
        int port;
        const char* folder;
    } cases[] = {
        {"127.0.0.1", 32887, "127.0.0.1_32887"},
        {"Play.Example.ORG", 7000, "play.example.org_7000"},
        {"../../etc", 1, "_._.._etc_1"},
        {"..", 2, "_._2"},
        {".hidden", 3, "_hidden_3"},
        {"a/b\\c", 4, "a_b_c_4"},
        {"\x1b[31m\n", 5, "__31m__5"},
        {"", 6, "__6"},
        {"caf\xc3\xa9", 7, "caf___7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        char folder[64];
        ASSERT_TRUE(network_cache_folder(c.host, c.port, folder, sizeof folder));
        EXPECT_STREQ(folder, c.folder);
        EXPECT_EQ(strchr(folder, '/'), nullptr);
        EXPECT_NE(folder[0], '.');
        char path[NETWORK_CACHE_PATH_SIZE];
        ASSERT_TRUE(network_cache_path(c.host, c.port, 0xAB, path, sizeof path));
        EXPECT_EQ(std::string(path), std::string("cache/") + c.folder + "/000000AB.vxl");
    }
    char tiny[8];
    EXPECT_FALSE(network_cache_folder("127.0.0.1", 32887, tiny, sizeof tiny));
    EXPECT_FALSE(network_cache_folder("x", 70000, tiny, sizeof tiny));
}

// A hostile server delivers another map forged to the checksum of a real one. The honest server that
// announces that checksum later must get its own map, not the forged one.
TEST_F(NetworkCache, ForgedChecksumStaysWithTheServerThatSentIt) {
    const Bytes real = map;
    const uint32_t crc = crc32(real);
    Bytes forged = make_vxl(6);
    ASSERT_TRUE(forge_crc(forged, 4, crc)); // the first colour of the first column
    ASSERT_EQ(crc32(forged), crc);
    ASSERT_NE(forged, real);

    set_server(40001); // hostile
    transfer(map_start(1, &crc), zlib(forged));
    ASSERT_TRUE(world_is(forged));
    EXPECT_EQ(read_file(entry_of(40001, crc)), forged);

    set_server(40002); // honest, announcing the same checksum
    deliver(PACKET_MAP_START, map_start(1, &crc));
    EXPECT_EQ(network_map_cached, 0);
    EXPECT_TRUE(world_is(forged)); // nothing was loaded from the other server's entry
    chunks(zlib(real));
    deliver(PACKET_STATE_DATA, state_data(0));
    EXPECT_TRUE(world_is(real));
    EXPECT_EQ(read_file(entry_of(40002, crc)), real);
    EXPECT_EQ(read_file(entry_of(40001, crc)), forged);

    // Each finds what it delivered on the next join.
    for (int port : {40002, 40001}) {
        set_server(port);
        deliver(PACKET_MAP_START, map_start(1, &crc));
        EXPECT_EQ(network_map_cached, 1) << port;
        EXPECT_TRUE(world_is(port == 40002 ? real : forged)) << port;
        deliver(PACKET_STATE_DATA, state_data(0));
    }
}

// Entries of the earlier layout (named by checksum alone) belong to no server: never shown.
TEST_F(NetworkCache, EntriesOfNoServerAreNeverShown) {
    uint32_t crc = crc32(map);
    write_file("cache/" + cache_name(crc, PORT).substr(cache_name(crc, PORT).find_last_of('/') + 1), map);
    deliver(PACKET_MAP_START, map_start(1, &crc));
    EXPECT_EQ(network_map_cached, 0);
    // Without a server (no session) nothing is looked up or written at all.
    network_map_set_server("", 0);
    transfer(map_start(1, &crc), compressed);
    EXPECT_TRUE(world_is(map));
    EXPECT_EQ(cache_files().size(), 1u);
}

// What cannot be read whole at once, quickly and within the size of any map, is not read: the
// download is used instead and the entry then replaced.
TEST_F(NetworkCache, EntriesThatAreNoPlainMapFilesAreRefused) {
    const uint32_t crc = crc32(map);
    const std::string path = entry(crc);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
        {"directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
        {"larger than any map",
         [&] {
             int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(ftruncate(fd, off_t(MAP_VXL_MAX_BYTES) + 1), 0); // sparse: no disk taken
             close(fd);
         }},
    };
    mkdir("cache/127.0.0.1_32887", 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        size_t size = 0;
        EXPECT_EQ(network_cache_load("127.0.0.1", PORT, crc, &size), nullptr);
        int refused = count(log_text(), "cannot be used; downloading it instead");
        transfer(map_start(uint32_t(compressed.size()), &crc), compressed);
        EXPECT_EQ(network_map_cached, 0);
        EXPECT_TRUE(world_is(map));
        EXPECT_EQ(count(log_text(), "cannot be used; downloading it instead"), refused + 1);
        if (std::string(c.what) != "directory") {
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)); // the entry is a plain file with the download now
            EXPECT_EQ(read_file(path), map);
        }
        std::string cmd = "rm -rf '" + path + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
}

TEST_F(NetworkCache, BudgetRemovesTheLeastRecentlyUsed) {
    const Bytes a = make_vxl(21), b = make_vxl(22), c = make_vxl(23);
    const uint64_t budget = a.size() * 2 + a.size() / 2; // room for two
    ASSERT_TRUE(network_cache_store("127.0.0.1", 1, a.data(), a.size(), budget));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(network_cache_store("127.0.0.1", 2, b.data(), b.size(), budget));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Using a makes b the least recently used.
    size_t size = 0;
    uint8_t* got = network_cache_load("127.0.0.1", 1, crc32(a), &size);
    ASSERT_NE(got, nullptr);
    free(got);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(network_cache_store("127.0.0.1", 3, c.data(), c.size(), budget));
    EXPECT_TRUE(exists(entry_of(1, crc32(a))));
    EXPECT_FALSE(exists(entry_of(2, crc32(b))));
    EXPECT_FALSE(exists("cache/127.0.0.1_2")); // its folder went with it
    EXPECT_TRUE(exists(entry_of(3, crc32(c))));
    EXPECT_LE(network_cache_total(), budget);
    EXPECT_EQ(count(log_text(), "removed " + entry_of(2, crc32(b)) + ", the least recently used"), 1);
    // Files that are not maps of the cache are never removed; old maps outside a server folder count.
    write_file("cache/notes.txt", Bytes(3 * MB, 'x'));
    write_file("cache/0000ABCD.vxl", Bytes(10, 1));
    network_cache_trim(0, nullptr);
    EXPECT_EQ(network_cache_total(), 0u);
    EXPECT_TRUE(exists("cache/notes.txt"));
    EXPECT_FALSE(exists("cache/0000ABCD.vxl"));
}

TEST_F(NetworkCache, BudgetComesFromTheSettings) {
    const uint32_t crc = crc32(map);
    struct Case {
        int budget_mb;
        bool kept;
        const char* line;
    } cases[] = {{0, false, "The map cache is off (cache_budget 0)"},
                 {-5, false, "The map cache is off (cache_budget 0)"},
                 {1, false, "more than the cache's budget of 1 MB: not written"},
                 {4, true, "Map written to the cache"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget_mb);
        test_settings_set(&Settings::cache_budget, c.budget_mb);
        int lines = count(log_text(), c.line);
        transfer(map_start(1, nullptr), compressed);
        EXPECT_TRUE(world_is(map));
        EXPECT_EQ(exists(entry(crc)), c.kept);
        EXPECT_EQ(count(log_text(), c.line), lines + 1);
    }
    // Six servers' worth of 3 MiB maps under a budget of 8 MB: the cache never holds more.
    test_settings_set(&Settings::cache_budget, 8);
    for (int port = 1; port <= 6; port++) {
        set_server(port);
        Bytes other = make_vxl(uint32_t(100 + port));
        transfer(map_start(1, nullptr), zlib(other));
        EXPECT_LE(network_cache_total(), 8 * MB);
        EXPECT_TRUE(exists(entry_of(port, crc32(other))));
    }
}

TEST_F(NetworkCache, SameBytesStayDifferentBytesAreReplacedAloud) {
    const uint64_t budget = 256 * MB;
    ASSERT_TRUE(network_cache_store("127.0.0.1", PORT, map.data(), map.size(), budget));
    struct stat first, second;
    ASSERT_EQ(stat(entry(crc32(map)).c_str(), &first), 0);
    ASSERT_TRUE(network_cache_store("127.0.0.1", PORT, map.data(), map.size(), budget));
    ASSERT_EQ(stat(entry(crc32(map)).c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(count(log_text(), "Map already in the cache"), 1);
    // A damaged entry under the map's name.
    Bytes damaged = map;
    damaged[100] ^= 1;
    write_file(entry(crc32(map)), damaged);
    ASSERT_TRUE(network_cache_store("127.0.0.1", PORT, map.data(), map.size(), budget));
    EXPECT_EQ(read_file(entry(crc32(map))), map);
    EXPECT_EQ(count(log_text(), "does not hold the bytes its name says: replaced by the download"), 1);
    // No bytes at all, twice (the second time compared with the first).
    EXPECT_TRUE(network_cache_store("127.0.0.1", PORT, nullptr, 0, budget));
    EXPECT_TRUE(network_cache_store("127.0.0.1", PORT, nullptr, 0, budget));
    EXPECT_EQ(read_file(entry(0)), Bytes{});
}

// A cache folder, or a server's folder in it, that is a link leads to files that are no entries of the
// cache: the budget never removes them and they take none of it.
TEST_F(NetworkCache, LinkedFoldersAreNoPartOfTheCache) {
    ASSERT_EQ(mkdir("outside", 0755), 0);
    ASSERT_EQ(mkdir("outside/127.0.0.1_9", 0755), 0);
    const std::vector<std::string> outside = {"outside/0000ABCD.vxl", "outside/127.0.0.1_9/0000ABCE.vxl"};
    for (const std::string& path : outside)
        write_file(path, Bytes(1000, 7));
    ASSERT_EQ(symlink("../outside/127.0.0.1_9", "cache/127.0.0.1_9"), 0);
    EXPECT_EQ(network_cache_total(), 0u);
    network_cache_trim(0, nullptr);
    ASSERT_EQ(unlink("cache/127.0.0.1_9"), 0);
    ASSERT_EQ(rmdir("cache"), 0);
    ASSERT_EQ(symlink("outside", "cache"), 0);
    EXPECT_EQ(network_cache_total(), 0u);
    network_cache_trim(0, nullptr);
    const Bytes map = make_vxl(31);
    EXPECT_FALSE(network_cache_store("127.0.0.1", 9, map.data(), map.size(), 64 * MB));
    for (const std::string& path : outside)
        EXPECT_EQ(read_file(path), Bytes(1000, 7)) << path;
    EXPECT_FALSE(exists("outside/127.0.0.1_9/" + cache_name(crc32(map), 9).substr(strlen("cache/127.0.0.1_9/"))));
}
