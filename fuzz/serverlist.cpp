// Arbitrary bodies through the server-list reader: whatever it accepts is a list of terminated,
// cut fields with an unmeasured ping.
#include "base/log.h"
#include "net/serverlist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check_text(const char* text, size_t size) {
    if (!memchr(text, 0, size))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ServerEntry> entries;
    if (!serverlist_parse(reinterpret_cast<const char*>(data), size, &entries)) {
        if (!entries.empty())
            abort();
        return 0;
    }
    if (entries.size() > size_t(SERVERLIST_MAX_ENTRIES))
        abort();
    for (const ServerEntry& e : entries) {
        check_text(e.name, sizeof e.name);
        check_text(e.map, sizeof e.map);
        check_text(e.game_mode, sizeof e.game_mode);
        check_text(e.identifier, sizeof e.identifier);
        check_text(e.country, sizeof e.country);
        if (e.ping != -1)
            abort();
    }
    return 0;
}
