#pragma once
// Shared pieces of the network tests: a temporary working directory with its "cache" folder, a
// captured log, a generated VXL map, and a client joined to the development server on loopback.
#include "game/session.h"
#include "app/app_network.h"
#include "support/settings_edit.h"
#include "base/config.h"
#include "base/log.h"
#include "devserver.h"
#include "net/network.h"
#include "net/network_cache.h"
#include "world/map.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes a file, creating its folder first (the cache keeps a folder per server).
inline void write_entry(const std::string& path, const Bytes& bytes) {
    mkdir(path.substr(0, path.find_last_of('/')).c_str(), 0755);
    write_file(path, bytes);
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The cache entry of a map delivered by the server at 127.0.0.1 and that port.
inline std::string cache_name(uint32_t crc, int port) {
    char name[NETWORK_CACHE_PATH_SIZE];
    if (!network_cache_path("127.0.0.1", port, crc, name, sizeof name))
        return "";
    return name;
}

// A valid 512 x 512 x 64 VXL stream: every column air down to `top`, then two coloured cells and
// solid below. Random colours keep it from compressing to nothing.
inline Bytes make_vxl(uint32_t seed, int top = 62) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(512 * 512 * 12);
    for (int i = 0; i < 512 * 512; i++) {
        uint8_t header[4] = {0, uint8_t(top), uint8_t(top + 1), 0};
        out.insert(out.end(), header, header + 4);
        for (int c = 0; c < 2; c++) {
            uint32_t v = rng();
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v >> 16));
            out.push_back(0);
        }
    }
    return out;
}

// Whether the world holds the map of make_vxl: the two coloured cells of sampled columns (game y 1
// and 0) and the air above them.
inline bool world_is(const Bytes& vxl) {
    for (int i = 0; i < 512 * 512; i += 4099) {
        int x = i % 512, z = i / 512;
        size_t at = size_t(i) * 12 + 4;
        uint32_t top = uint32_t(vxl[at + 2]) | uint32_t(vxl[at + 1]) << 8 | uint32_t(vxl[at]) << 16;
        if (map_get(x, 1, z) != top || map_isair(x, 1, z) || !map_isair(x, 2, z))
            return false;
    }
    return true;
}

// One datagram to the server and its answer, if any arrives within half a second.
inline std::string udp_ask(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    std::string answer;
    if (poll(&p, 1, 500) == 1) {
        char buffer[512];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.assign(buffer, size_t(n));
    }
    close(fd);
    return answer;
}

inline Bytes zlib(const Bytes& in) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes out(libdeflate_zlib_compress_bound(c, in.size()));
    out.resize(libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

inline uint32_t crc32(const Bytes& b) { return libdeflate_crc32(0, b.data(), b.size()); }

// Runs the test in a fresh directory of its own and captures the log into a file there; the network
// layer's hooks are the game's own.
class NetworkFixture : public ::testing::Test {
protected:
    std::string dir;
    std::string old_dir;
    FILE* log = nullptr;

    void SetUp() override {
        char cwd[4096];
        old_dir = getcwd(cwd, sizeof cwd);
        char tmpl[] = "/tmp/tw-network-XXXXXX";
        dir = mkdtemp(tmpl);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir("cache", 0755);
        log = fopen("test.log", "w+");
        log_file_set(log);
        test_settings_set(&Settings::cache_budget, 256);
        network_hooks_set(app_network_hooks());
        ASSERT_EQ(network_init(), 1);
        session_init(); // the reset at a map start, as start-up wires it
        network_state_reset();
    }

    void TearDown() override {
        network_disconnect();
        network_map_reset();
        network_map_set_server("", 0);
        log_file_set(nullptr);
        fclose(log);
        if (chdir(old_dir.c_str()) != 0)
            perror("chdir");
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            perror("rm");
    }

    std::string log_text() {
        fflush(log);
        Bytes b = read_file("test.log");
        return std::string(b.begin(), b.end());
    }

    // Hands one packet to the dispatcher as the session's service loop does.
    static void deliver(int id, const Bytes& payload) {
        Bytes packet(payload.size() + 1);
        packet[0] = uint8_t(id);
        std::copy(payload.begin(), payload.end(), packet.begin() + 1);
        network_dispatch(packet.data(), int(packet.size()));
    }

    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    // Services the session until done() holds or the time is up.
    static bool pump(const std::function<bool()>& done, int timeout_ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            network_update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

// The handlers of the transfer and the world state, fed packet by packet as the service loop does.
class NetworkMap : public NetworkFixture {
protected:
    static constexpr int PORT = 32887;
    Bytes map = make_vxl(5);
    Bytes compressed = zlib(map);

    void SetUp() override {
        NetworkFixture::SetUp();
        network_map_set_server("127.0.0.1", PORT);
    }

    static std::string entry(uint32_t crc) { return cache_name(crc, PORT); }

    static void put_entry(uint32_t crc, const Bytes& bytes) {
        mkdir("cache/127.0.0.1_32887", 0755);
        write_file(entry(crc), bytes);
    }

    static Bytes map_start(uint32_t size, const uint32_t* crc, const char* name = "test") {
        Bytes p = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        if (crc) {
            for (int shift : {24, 16, 8, 0})
                p.push_back(uint8_t(*crc >> shift));
            p.insert(p.end(), name, name + strlen(name) + 1);
        }
        return p;
    }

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
        s.ctf.capture_limit = 7;
        s.tc.territory_count = 5;
        Bytes out(PACKET_MAX_PAYLOAD);
        out.resize(size_t(write_PacketStateData(&s, out.data(), int(out.size()))));
        return out;
    }

    static void chunks(const Bytes& stream, size_t chunk = 8192) {
        for (size_t at = 0; at < stream.size(); at += chunk) {
            size_t n = std::min(chunk, stream.size() - at);
            deliver(PACKET_MAP_CHUNK, Bytes(stream.begin() + long(at), stream.begin() + long(at + n)));
        }
    }

    static void transfer(const Bytes& start, const Bytes& stream, size_t chunk = 8192, uint8_t mode = 0) {
        deliver(PACKET_MAP_START, start);
        chunks(stream, chunk);
        deliver(PACKET_STATE_DATA, state_data(mode));
    }

    // Every file below the cache folder, as "folder/name" or "name".
    static std::vector<std::string> cache_files(const std::string& dir = "cache", const std::string& prefix = "") {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == "..")
                    continue;
                struct stat st;
                if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    auto inner = cache_files(dir + "/" + name, prefix + name + "/");
                    names.insert(names.end(), inner.begin(), inner.end());
                } else {
                    names.push_back(prefix + name);
                }
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};


// A client joined to a development server that serves a generated map.
class SessionFixture : public NetworkFixture {
protected:
    DevServer* server = nullptr;
    Bytes map;

    DevServerOptions options(uint32_t seed = 1) {
        map = make_vxl(seed);
        write_file("served.vxl", map);
        DevServerOptions o;
        o.port = 0;
        o.map_path = "served.vxl";
        return o;
    }

    void start(const DevServerOptions& o) {
        server = devserver_start(o);
        ASSERT_NE(server, nullptr);
    }

    std::string address() const { return "vxa://127.0.0.1:" + std::to_string(devserver_port(server)); }
    std::string served_cache_name() const { return cache_name(crc32(map), devserver_port(server)); }

    // Connects and waits for the end of the map transfer (the world state).
    bool join() {
        network_state_reset();
        if (!network_connect_string(address().c_str()))
            return false;
        return pump([] { return !network_map_transfer && std::string(gamestate.team_1.name) == "Blue"; });
    }

    void TearDown() override {
        network_disconnect();
        devserver_stop(server);
        NetworkFixture::TearDown();
    }
};

} // namespace net_test
