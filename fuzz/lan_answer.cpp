// Arbitrary datagrams (as many bytes as the ping thread reads) through the LAN answer reader.
#include "base/log.h"
#include "net/ping.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PING_DATAGRAM_MAX)
        size = PING_DATAGRAM_MAX;
    ServerEntry e;
    memset(&e, 0xA5, sizeof e);
    ping_parse_lan_answer(reinterpret_cast<const char*>(data), size, &e);
    if (!memchr(e.name, 0, sizeof e.name) || !memchr(e.map, 0, sizeof e.map) ||
        !memchr(e.game_mode, 0, sizeof e.game_mode) || e.identifier[0] || e.country[0])
        abort();
    return 0;
}
