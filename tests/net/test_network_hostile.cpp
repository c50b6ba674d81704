// Hostile rates from a server: floods of packets the client can only log and drop, and of tiny
// complete maps, from the development server's fault modes on loopback. The session must survive
// them with a log of bounded size and a frame whose work is bounded.
#include "support/test_network_fixture.h"

#include <sys/stat.h>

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
constexpr long LOG_FLOOD_LIMIT = 1024 * 1024;

TEST_F(NetworkHostileThread, PacketFloodLeavesTheLogSmall) {
    DevServerOptions o = options();
    o.packet_flood = FLOOD_PACKETS;
    start(o);
    ASSERT_TRUE(join());
    const int before = network_received_packets;
    ASSERT_TRUE(pump([&] { return network_received_packets - before >= FLOOD_PACKETS; }, 120000))
        << network_received_packets - before << " of the flood arrived";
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
