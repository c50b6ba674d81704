// Hostile rates from a server: floods of packets the client can only log and drop, and of tiny
// complete maps, from the development server's fault modes on loopback. The session must survive
// them with a log of bounded size and a frame whose work is bounded.
#include "support/test_network_fixture.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

using namespace net_test;

class NetworkHostileThread : public SessionFixture {
  protected:
    static long file_size(const char* path) {
        struct stat st;
        return stat(path, &st) == 0 ? long(st.st_size) : -1;
    }
};

constexpr int FLOOD_PACKETS = 20000;
constexpr int FLOOD_MAPS = 40;

// World states seen since the counter was last read: one for each map that arrived whole.
int states_seen = 0;
void count_state(const PacketStateData* state) {
    states_seen++;
    app_network_hooks().state_received(state);
}
constexpr long LOG_FLOOD_LIMIT = 1024 * 1024;

// A server that sends tiny complete maps as fast as it can: each network update takes at most one of
// them whole (and so at most one map's decompression, loading and cache write), the rest wait in
// order, the session stays up throughout, and the last map is the world in the end.
TEST_F(NetworkHostileThread, MapFloodLoadsOneMapAFrame) {
    DevServerOptions o = options();
    o.map_flood = FLOOD_MAPS;
    start(o);
    NetworkHooks hooks = app_network_hooks();
    hooks.state_received = count_state;
    network_hooks_set(hooks);
    // Connected frame by frame, as the browser's join does: the flood follows the first map at once.
    const uint32_t starts = network_map_state().starts;
    ASSERT_TRUE(network_connect_start(address().c_str()));
    int most = 0, updates = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (network_map_state().starts < starts + 1 + FLOOD_MAPS || network_map_transfer) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << network_map_state().starts - starts << " maps arrived";
        states_seen = 0;
        ASSERT_EQ(network_update(), 1);
        most = std::max(most, states_seen);
        updates++;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(most, NETWORK_FRAME_MAPS);
    EXPECT_GE(updates, FLOOD_MAPS);
    EXPECT_TRUE(network_connected);
    EXPECT_EQ(map_get(5, 0, 5), 0x708090u) << "the flood's map: one cell of that colour in each column";
    EXPECT_TRUE(map_isair(5, 1, 5));
}

TEST_F(NetworkHostileThread, PacketFloodLeavesTheLogSmall) {
    DevServerOptions o = options();
    o.packet_flood = FLOOD_PACKETS;
    start(o);
    ASSERT_TRUE(join());
    const int before = network_received_packets;
    int most = 0;
    ASSERT_TRUE(pump(
        [&] {
            static int last = before;
            most = std::max(most, network_received_packets - last);
            last = network_received_packets;
            return network_received_packets - before >= FLOOD_PACKETS;
        },
        120000))
        << network_received_packets - before << " of the flood arrived";
    EXPECT_LE(most, NETWORK_FRAME_PACKETS) << "packets handled in one update";
    EXPECT_TRUE(network_connected);
    log_flush();
    const long size = file_size("test.log");
    RecordProperty("log_bytes", std::to_string(size));
    EXPECT_LT(size, LOG_FLOOD_LIMIT) << "the log after " << FLOOD_PACKETS << " bad packets";
    const std::string log = log_text();
    // Each kind still shows, and says how many of its lines were left out.
    EXPECT_GE(count(log, "Extension 0x05 of version 1"), 1);
    EXPECT_GE(count(log, "Invalid packet id 254, length: 511"), 1);
    EXPECT_GE(count(log, "more like it left out"), 1);
}

} // namespace
