// Arbitrary bytes through the development server's own readers: as an HTTP request (request line,
// path, the answer chosen for it) and as a UDP datagram.
#include "services.h"

#include "base/log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int kind = devservices_classify_datagram(data, size);
    if (kind < 0 || kind > 2 || (kind != 0 && size != 5 && size != 8))
        abort();

    std::string request(reinterpret_cast<const char*>(data), size);
    std::string path;
    if (!devservices_parse_request(request, &path))
        return 0;
    if (path.empty() || path[0] != '/' || path.find('?') != std::string::npos)
        abort();
    DevServiceOptions options;
    DevServiceGame game{"fuzz", 32887, "map", "ctf"};
    DevHttpAnswer answer = devservices_answer(options, game, 1, path);
    if (answer.status < 200 || answer.status > 599 || answer.body.size() > DEV_HTTP_BYTES_MAX)
        abort();
    std::string head = devservices_head(answer);
    if (head.compare(0, 9, "HTTP/1.1 ") != 0 || head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)
        abort();
    return 0;
}
