// Arbitrary packets into the dispatcher: random ids and payloads, with map starts, map chunks and
// world states mixed in so that the transfer runs through all its states.
#include "base/log.h"
#include "net/network.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The cache is written relative to the working directory, so the fuzzer runs in a directory of
    // its own; corpus directories and crash files keep the places they were given relative to.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        abort();
    bool prefix = false;
    for (int i = 0; i < *argc; i++) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/')
            a = std::string(cwd) + "/" + a;
        prefix |= a.rfind("-artifact_prefix=", 0) == 0;
        args.push_back(a);
    }
    if (!prefix)
        args.push_back(std::string("-artifact_prefix=") + cwd + "/");
    for (auto& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
    static char tmpl[] = "/tmp/tw-fuzz-packet-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
        abort();
    atexit([] { std::filesystem::remove_all(tmpl); });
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
