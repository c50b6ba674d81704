// Arbitrary packets into the dispatcher: random ids and payloads, with map starts, map chunks and
// world states mixed in so that the transfer runs through all its states, the cache included, and
// repeats that carry a transfer to the cap on compressed bytes.
#include "fuzz_workdir.h"

#include "base/config.h"
#include "base/log.h"
#include "net/network.h"
#include "world/map.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

namespace {

// Large enough for a decompression bomb of the largest map (about 70 KB compressed) in its chunks.
constexpr int MAX_INPUT = 131072;
// A repeated packet stops here: a little beyond the cap on compressed map bytes.
constexpr size_t MAX_BYTES_PER_INPUT = size_t(NETWORK_MAP_MAX_COMPRESSED) + (4u << 20);
constexpr size_t OTHER_REPEATS = 16;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_private_dir(argc, argv, "packet", MAX_INPUT);
    mkdir("cache", 0755);
    log_threshold_set(LOG_FATAL);
    { Settings s = settings; s.cache_budget = 64; config_settings_set(&s); }
    map_init();
    network_init();
    network_map_set_server("127.0.0.1", 32887);
    return 0;
}

// Each packet: a length byte (bit 7 set: the low bits times 8), a kind byte, then the payload. Kinds
// below 0xC0 pick a favoured id; 0xC0..0xEF take the id from the next byte; 0xF0 and above repeat the
// previous packet (length byte + 1) * (kind - 0xEF) times without reading a payload (other packets than
// map chunks at most OTHER_REPEATS times).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t favoured[] = {18, 19, 15, 19, 19, 60, 31, 33, 17, 2, 9, 12, 27, 10};
    size_t at = 0, sent = 0;
    std::vector<uint8_t> packet;
    while (at + 2 <= size && sent < MAX_BYTES_PER_INPUT) {
        size_t length = data[at];
        uint8_t kind = data[at + 1];
        at += 2;
        if (kind >= 0xF0) {
            // Only map chunks need thousands of repeats (to reach the cap); other packets get a few,
            // so that no input spends its time allocating a transfer buffer per map start.
            size_t repeats = (length + 1) * size_t(kind - 0xEF);
            if (!packet.empty() && packet[0] != PACKET_MAP_CHUNK && repeats > OTHER_REPEATS)
                repeats = OTHER_REPEATS;
            for (size_t i = 0; i < repeats && !packet.empty() && sent < MAX_BYTES_PER_INPUT; i++) {
                network_dispatch(packet.data(), int(packet.size()));
                sent += packet.size();
            }
            continue;
        }
        if (length & 0x80)
            length = (length & 0x7F) * 8;
        packet.clear();
        if (kind < 0xC0) {
            packet.push_back(favoured[kind % sizeof favoured]);
        } else {
            if (at >= size)
                break;
            packet.push_back(data[at++]);
        }
        size_t n = length < size - at ? length : size - at;
        packet.insert(packet.end(), data + at, data + at + n);
        at += n;
        network_dispatch(packet.data(), int(packet.size()));
        sent += packet.size();
    }
    network_dispatch(nullptr, 0);
    network_map_reset();
    network_dispatch_new_session();
    return 0;
}
