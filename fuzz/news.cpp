// Arbitrary bodies through the news reader (base64 and PNG decoding included): items are few, their
// pictures exactly width * height * 4 bytes within the allowed sides, their tile sizes usable.
#include "base/log.h"
#include "net/serverlist.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<NewsItem> items;
    if (serverlist_parse_news(text, size, &items)) {
        if (items.size() > size_t(NEWS_MAX_ITEMS))
            abort();
        for (const NewsItem& item : items) {
            if (!memchr(item.caption, 0, sizeof item.caption) || !memchr(item.url, 0, sizeof item.url))
                abort();
            if (item.rgba.size() != size_t(item.width) * item.height * 4 || item.width > NEWS_IMAGE_MAX_SIDE ||
                item.height > NEWS_IMAGE_MAX_SIDE)
                abort();
            if (!std::isfinite(item.tile_size) || item.tile_size < NEWS_TILE_SIZE_MIN ||
                item.tile_size > NEWS_TILE_SIZE_MAX || (item.color & ~0xFFFFFF) != 0)
                abort();
        }
    }
    // The same bytes as a picture of their own, raw and as base64 text.
    NewsItem item{};
    std::vector<uint8_t> png(data, data + size);
    if (serverlist_decode_image(png, &item) && item.rgba.size() != size_t(item.width) * item.height * 4)
        abort();
    std::vector<uint8_t> decoded;
    if (serverlist_base64_decode(text, size, &decoded) && decoded.size() > size / 4 * 3 + 2)
        abort();
    serverlist_version_differs(text, size);
    return 0;
}
