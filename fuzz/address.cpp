// Arbitrary text as a server address: whatever is accepted must be a plain host and a port in range,
// and must split to the same again when written back as an address.
#include "net/network_address.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool host_characters_only(const char* host) {
    for (const char* c = host; *c; c++) {
        bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' ||
                  *c == '.';
        if (!ok)
            return false;
    }
    return host[0] != 0;
}

} // namespace

// The first byte sets the host buffer's size; the rest is the text, given the scheme half the time
// so that the parser behind it is reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int host_size = 1 + data[0] % 80;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    if (data[0] & 0x80)
        text = "vxa://" + text;
    char host[80];
    memset(host, 'Z', sizeof host);
    int port = -7;
    int ok = network_identifier_split(text.c_str(), host, host_size, &port);
    if (!ok) {
        if (port != -7)
            abort();
        return 0;
    }
    if (memchr(host, 0, size_t(host_size)) == nullptr || !host_characters_only(host) || port < 1 || port > 65535)
        abort();
    char again_host[80];
    int again_port = 0;
    std::string again = "vxa://" + std::string(host) + ":" + std::to_string(port);
    if (!network_identifier_split(again.c_str(), again_host, sizeof again_host, &again_port) ||
        strcmp(again_host, host) != 0 || again_port != port)
        abort();
    return 0;
}
