// Arbitrary client packets through the development server's reader: length-prefixed packets (id byte
// first) against a fixed challenge; every packet is either read or counted as malformed.
#include "devserver.h"

#include "base/log.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t challenge[DEVSERVER_CHALLENGE_SIZE] = {1, 2, 3, 4};
    DevServerStatus status;
    size_t at = 0;
    int packets = 0;
    while (at < size) {
        size_t length = data[at++];
        size_t n = length < size - at ? length : size - at;
        devserver_read_client_packet(&status, (packets & 1) ? nullptr : challenge, data + at, int(n));
        at += n;
        packets++;
    }
    if (status.malformed > packets || (status.map_cached != -1 && status.map_cached > 255))
        abort();
    return 0;
}
