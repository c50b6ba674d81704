// Arbitrary packets into the dispatcher: random ids and payloads, with map starts, map chunks and
// world states mixed in so that the transfer runs through all its states.
#include "log.h"
#include "network.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The cache is written relative to the working directory: keep it out of the source tree.
    char tmpl[] = "/tmp/tw-fuzz-packet-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
        abort();
    mkdir("cache", 0755);
    log_threshold_set(LOG_FATAL);
    network_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each packet: a length byte (a small multiple for larger packets), a kind byte that picks the
    // id or takes the next byte as the id, then the payload.
    static const uint8_t favoured[] = {18, 19, 15, 19, 19, 60, 31, 33, 17, 2, 9, 12};
    size_t at = 0;
    std::vector<uint8_t> packet;
    while (at + 2 <= size) {
        size_t length = data[at];
        if (length & 0x80)
            length = (length & 0x7F) * 8;
        uint8_t kind = data[at + 1];
        at += 2;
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
    }
    network_dispatch(nullptr, 0);
    network_map_reset();
    return 0;
}
