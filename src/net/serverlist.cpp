/*
 * Downloads the public server list, the newest version text and the news over HTTP, and offers the
 * results to readers through const references. serverlist_refresh begins a visit; after that
 * serverlist_poll must be called repeatedly, since it advances the requests, hands finished bodies
 * to their handlers, collects the decoded news and retries a failed list. Installing a list queues
 * a ping for each row whose address splits into host and port, and the ping thread writes times
 * and LAN rows back into the same vector, so the rows are guarded by serverlist_lock. News are
 * decoded on a thread of their own and swapped in by a later poll.
 */
#include "net/serverlist.h"

#include "base/config.h"
#include "base/file.h"
#include "base/image.h"
#include "base/log.h"
#include "net/http.h"
#include "net/json_read.h"
#include "net/network_address.h"
#include "net/network.h"
#include "net/ping.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

// Lock order: this one first, then ping_lock. serverlist_install and serverlist_refresh call into
// net/ping while holding it, and the ping callbacks that take it run without ping_lock; the
// reverse nesting could deadlock.
std::mutex serverlist_lock;


namespace {

// Guarded by serverlist_lock.
std::vector<ServerEntry> entries_listed;
int players_total = 0;

std::vector<NewsItem> news;
// Set once a news array has been installed, and then keeps later visits from requesting the news
// again until serverlist_forget_news.
bool news_arrived = false;
// Goes up with each installed set of news, but not when they are forgotten.
int news_serial = 0;
bool outdated = false;

using json = nlohmann::json;

constexpr size_t SERVERLIST_LOGGED_VERSION_MAX = 64;

// A request pointer is non-null exactly while its request is in flight; serverlist_start_requests
// relies on that to avoid starting a second one.
HttpRequest* request_list = nullptr;
HttpRequest* request_version = nullptr;
HttpRequest* request_news = nullptr;
bool version_checked = false; // the version arrived during this visit
double retry_at = -1.0;       // when a failed list is asked for again; negative: not due
// The news document being read (JSON, base64 and PNG) on a thread of its own: its pictures take their
// time to decode, never the frame's. Invalid while none is.
struct NewsRead {
    // False when the body was no JSON array; items is then empty and the news already shown stay.
    bool is_array;
    std::vector<NewsItem> items;
};
std::future<NewsRead> news_reading;

// An address given for this run; unset, the setting of the same name applies. Given empty, there is
// none (the news page then opens nothing).
struct GivenAddress {
    bool set = false;
    std::string text;
    void give(const char* address) {
        set = address != nullptr;
        text = address ? address : "";
    }
    // The pointer returned for a given address points into text, so the next give() invalidates
    // it.
    const char* or_setting(const char* setting) const { return set ? text.c_str() : setting; }
};

GivenAddress list_host_given;
GivenAddress services_host_given;
GivenAddress news_page_given;
GivenAddress download_page_given;
void (*url_opener)(const char*) = open_url;

double serverlist_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A base address and a path: "http://host:port" + "/serverlist.json", one slash between them.
std::string serverlist_url(const char* base, const char* path) {
    std::string url = base;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url + path;
}

HttpRequest* serverlist_request(const char* base, const char* path) {
    // An empty base switches the service off. The null result leaves the request slot free, so a
    // later serverlist_start_requests looks at the address again.
    if (!base[0]) {
        log_info("No service address for '%s': not requested", path);
        return nullptr;
    }
    std::string url = serverlist_url(base, path);
    HttpRequest* r = http_get(url.c_str(), 0);
    if (!r)
        log_warn("Cannot request '%s'", url.c_str());
    return r;
}

// Starts only what is neither in flight nor already here, so a retry of the list also asks again
// for a version or news that failed, and leaves the rest alone.
void serverlist_start_requests() {
    if (!request_list)
        request_list = serverlist_request(serverlist_list_host(), SERVERLIST_PATH);
    if (!request_version && !version_checked)
        request_version = serverlist_request(serverlist_services_host(), SERVERLIST_VERSION_PATH);
    // A reading in progress counts as news on their way; asking again would make
    // serverlist_handle_news replace an unfinished future, which blocks until its thread ends.
    if (!request_news && !news_arrived && !news_reading.valid())
        request_news = serverlist_request(serverlist_services_host(), SERVERLIST_NEWS_PATH);
}

void serverlist_release(HttpRequest** request) {
    http_release(*request);
    *request = nullptr;
}

// The caller holds serverlist_lock. The sort is stable so that rows comparing equal do not swap
// places each time a ping result triggers another sort.
void serverlist_sort_locked(int order) {
    std::stable_sort(entries_listed.begin(), entries_listed.end(),
                     [order](const ServerEntry& a, const ServerEntry& b) { return serverlist_compare(order, a, b) < 0; });
}

bool serverlist_is_lan(const ServerEntry& e) { return strcmp(e.country, "LAN") == 0; }

// Rounds up to whole milliseconds: 0.0123 s is 12.3 ms and becomes 13.
int32_t serverlist_ping_ms(float seconds) {
    double ms = std::ceil(static_cast<double>(seconds) * 1000.0);
    // Written as a negation so that NaN, for which every comparison is false, also ends as 0 and
    // never reaches the integer cast.
    if (!(ms >= 0.0))
        return 0;
    return ms >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

// Ping thread: a LAN server answered, or a listed server's time came back.
void serverlist_on_ping(const ServerEntry* entry, float seconds, const char* identifier) {
    // The main thread may hold this lock while it waits for ping_lock; that is why net/ping calls
    // here only after letting go of ping_lock.
    std::lock_guard<std::mutex> guard(serverlist_lock);
    if (entry) {
        // A server answering a later query again replaces its row instead of adding a second one.
        auto same = std::find_if(entries_listed.begin(), entries_listed.end(), [entry](const ServerEntry& e) {
            return serverlist_is_lan(e) && strcmp(e.identifier, entry->identifier) == 0;
        });
        // A known LAN row is overwritten even when the list is full. New ones may exceed the
        // public limit by PING_LAN_PORTS, so a full public list still leaves room for ten LAN
        // servers.
        if (same != entries_listed.end())
            *same = *entry;
        else if (static_cast<int>(entries_listed.size()) < SERVERLIST_MAX_ENTRIES + PING_LAN_PORTS)
            entries_listed.push_back(*entry);
    } else if (identifier) {
        // The listed server's time; the same server found on the local network has its own.
        for (ServerEntry& e : entries_listed) {
            // A late time for a server that has since left the list matches no row and is dropped.
            if (!serverlist_is_lan(e) && strcmp(e.identifier, identifier) == 0) {
                e.ping = serverlist_ping_ms(seconds);
                break;
            }
        }
    }
    serverlist_sort_locked(SERVERLIST_ORDER_DEFAULT);
}

void serverlist_on_ping_done() {
    std::lock_guard<std::mutex> guard(serverlist_lock);
    serverlist_sort_locked(SERVERLIST_ORDER_DEFAULT);
}

// The new list replaces the old one under the lock, after the pings of the old one have stopped: the
// ping thread appends LAN rows and writes pings under this lock too.
void serverlist_install(std::vector<ServerEntry>& entries) {
    std::lock_guard<std::mutex> guard(serverlist_lock);
    ping_stop();
    // The old rows, LAN ones included, go back to the caller in entries. The LAN query of
    // ping_start below finds the local servers again.
    entries_listed.swap(entries);
    // Summed in 64 bits because the counts come from the document and together may exceed an int;
    // the total is capped at INT_MAX below.
    long long players = 0;
    for (const ServerEntry& e : entries_listed) {
        char host[256];
        int port = 0;
        // A row whose identifier does not split into host and port stays listed with its ping at
        // -1.
        if (network_identifier_split(e.identifier, host, sizeof host, &port))
            ping_check(host, port, e.identifier);
        // Negative counts mean "unknown" and must not lower the total: 12, -1 and 5 players add up
        // to 17.
        if (e.players_current > 0)
            players += e.players_current;
    }
    players_total = players > INT_MAX ? INT_MAX : static_cast<int>(players);
    // ping_check has already sent the requests to numeric hosts; this makes sure a thread is
    // running to receive the answers. Its callbacks wait for serverlist_lock until the new rows
    // are in place and sorted.
    ping_start(serverlist_on_ping_done, serverlist_on_ping);
    serverlist_sort_locked(SERVERLIST_ORDER_DEFAULT);
}

void serverlist_list_failed() {
    // Only the time is noted here; serverlist_poll starts the new request once it has passed.
    retry_at = serverlist_now() + SERVERLIST_RETRY_SECONDS;
    // Servers on the local network can still be found while the public list is away.
    std::lock_guard<std::mutex> guard(serverlist_lock);
    ping_start(serverlist_on_ping_done, serverlist_on_ping);
}

void serverlist_handle_list(HttpRequest* r) {
    // A body that does not parse counts as a failed list. serverlist_advance still returns
    // HTTP_DONE for it, so serverlist_poll does not call serverlist_list_failed a second time.
    if (!serverlist_take(r->content, static_cast<size_t>(r->content_length))) {
        log_warn("The server list is not a JSON array");
        serverlist_list_failed();
    }
}

void serverlist_handle_version(HttpRequest* r) {
    // Only the logged copy is shortened and has bytes outside printable ASCII replaced by '?'; the
    // comparison below uses the whole body as received.
    std::string shown(r->content, std::min(static_cast<size_t>(r->content_length), SERVERLIST_LOGGED_VERSION_MAX));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~')
            c = '?';
    log_info("newest game version: %s", shown.c_str());
    log_info("current game version: %s", SERVERLIST_CLIENT_VERSION);
    outdated = serverlist_version_differs(r->content, static_cast<size_t>(r->content_length));
    version_checked = true;
}

void serverlist_handle_news(HttpRequest* r) {
    // The body is copied because serverlist_advance releases the request as soon as this handler
    // returns, while the reading goes on in its thread.
    std::string body(r->content, static_cast<size_t>(r->content_length));
    // std::launch::async is needed: a deferred task would never report ready to the zero wait in
    // serverlist_take_news, and the news would never arrive.
    news_reading = std::async(std::launch::async, [body = std::move(body)] {
        NewsRead read;
        read.is_array = serverlist_parse_news(body.data(), body.size(), &read.items);
        return read;
    });
}

// The news once their reading is done: they replace the old ones.
void serverlist_take_news() {
    // wait_for needs a valid future, hence the order of the two tests; the zero wait only asks for
    // the state and does not hold up the frame.
    if (!news_reading.valid() || news_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // get() leaves the future invalid, which permits the next news request. After a body that was
    // no array news_arrived is unchanged, so a later start asks again.
    NewsRead read = news_reading.get();
    if (!read.is_array) {
        log_warn("The news are not a JSON array");
        return;
    }
    news.swap(read.items);
    news_arrived = true;
    news_serial++;
}

// Polls one request; hands a finished body to its reader. Returns the state it ended in.
int serverlist_advance(HttpRequest** request, void (*handle)(HttpRequest*)) {
    // An empty slot reports HTTP_PENDING, so serverlist_poll does not take a request that was
    // never made for a failed one.
    if (!*request)
        return HTTP_PENDING;
    int state = http_process(*request);
    // The handler runs before the release because content belongs to the request.
    if (state == HTTP_DONE)
        handle(*request);
    if (state != HTTP_PENDING)
        serverlist_release(request);
    return state;
}

// Compares bytes, so capitals come before small letters: "Zed" sorts ahead of "alpha".
int serverlist_compare_text(const char* a, const char* b) { return strcmp(a, b); }

} // namespace

// Taking the array by reference keeps its size, so sizeof gives 32 and not the size of a pointer.
// LAN answers go through the same network_identifier_canonical, so both kinds of row spell an
// address alike, as the strcmp matching needs.
void serverlist_canonical_identifier(char (&identifier)[32]) {
    char canonical[sizeof identifier];
    // An address that is none, or whose canonical form is too long for the field, stays as it came.
    if (network_identifier_canonical(identifier, canonical, int(sizeof canonical)))
        memcpy(identifier, canonical, sizeof canonical);
}

namespace {

// Compares instead of subtracting, since the difference of two int32_t values can overflow.
int serverlist_compare_int(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

// Read-only views of the variables above. The ping thread changes the rows, so hold
// serverlist_lock while reading serverlist; the news change only in serverlist_poll and
// serverlist_forget_news.
const std::vector<ServerEntry>& serverlist = entries_listed;
const int& serverlist_players = players_total;
const std::vector<NewsItem>& news_items = news;
const bool& news_loaded = news_arrived;
const int& news_generation = news_serial;
const bool& version_outdated = outdated;

void serverlist_forget_news(void) {
    news.clear();
    news_arrived = false;
}

// Empties the rows at once and asks for everything anew, except news that have arrived or are
// still being read.
void serverlist_refresh(void) {
    {
        // The lock covers only the shared rows and is released before the HTTP requests are
        // dropped and started.
        std::lock_guard<std::mutex> guard(serverlist_lock);
        ping_stop();
        entries_listed.clear();
        players_total = 0;
    }
    outdated = false;
    version_checked = false;
    retry_at = -1.0;
    // A new visit starts its own requests; what the last one left pending is dropped.
    serverlist_release(&request_list);
    serverlist_release(&request_version);
    serverlist_release(&request_news);
    serverlist_start_requests();
}

void serverlist_poll(void) {
    if (serverlist_advance(&request_list, serverlist_handle_list) == HTTP_FAILED)
        serverlist_list_failed();
    serverlist_advance(&request_version, serverlist_handle_version);
    serverlist_advance(&request_news, serverlist_handle_news);
    serverlist_take_news();
    if (retry_at >= 0.0 && serverlist_now() >= retry_at) {
        // Cleared before the requests start, so one failure leads to one retry; only another
        // failure sets a new time.
        retry_at = -1.0;
        serverlist_start_requests();
    }
}

// Stays true after the thread has finished, until serverlist_poll collects the result.
bool serverlist_news_reading(void) { return news_reading.valid(); }

// False while a failed list waits for its retry, because no request exists then.
bool serverlist_pending(void) { return request_list != nullptr; }

// On false the current rows, pings and player total are untouched, since parsing goes into a local
// vector first.
bool serverlist_take(const char* body, size_t length) {
    std::vector<ServerEntry> entries;
    if (!serverlist_parse(body, length, &entries))
        return false;
    log_info("Server list: %zu servers", entries.size());
    serverlist_install(entries);
    return true;
}

void serverlist_sort(int order) {
    std::lock_guard<std::mutex> guard(serverlist_lock);
    serverlist_sort_locked(order);
}

// Negative puts a first. Players sort in descending order by passing b before a. An unmeasured
// ping is -1 and so sorts ahead of measured ones.
int serverlist_compare(int order, const ServerEntry& a, const ServerEntry& b) {
    switch (order) {
    case SERVERLIST_ORDER_PLAYERS: return serverlist_compare_int(b.players_current, a.players_current);
    case SERVERLIST_ORDER_NAME: return serverlist_compare_text(a.name, b.name);
    case SERVERLIST_ORDER_MAP: return serverlist_compare_text(a.map, b.map);
    case SERVERLIST_ORDER_MODE: return serverlist_compare_text(a.game_mode, b.game_mode);
    case SERVERLIST_ORDER_PING: return serverlist_compare_int(a.ping, b.ping);
    default: break;
    }
    // Default order: LAN rows first, then more players, lower ping and name. An empty LAN server
    // precedes a public one with 20 players; of two public ones with 12 each, 30 ms precedes 80
    // ms.
    bool lan_a = serverlist_is_lan(a), lan_b = serverlist_is_lan(b);
    if (lan_a != lan_b)
        return lan_a ? -1 : 1;
    if (int c = serverlist_compare_int(b.players_current, a.players_current))
        return c;
    if (int c = serverlist_compare_int(a.ping, b.ping))
        return c;
    return serverlist_compare_text(a.name, b.name);
}

// A new base address applies from the next request on; one in flight keeps the URL it was started
// with.
void serverlist_set_list_host(const char* base) { list_host_given.give(base); }
void serverlist_set_services_host(const char* base) { services_host_given.give(base); }
void serverlist_set_news_page(const char* url) { news_page_given.give(url); }
void serverlist_set_download_page(const char* url) { download_page_given.give(url); }

const char* serverlist_list_host(void) { return list_host_given.or_setting(settings.serverlist_host); }
const char* serverlist_services_host(void) { return services_host_given.or_setting(settings.services_host); }
const char* serverlist_news_page(void) { return news_page_given.or_setting(settings.news_page); }
const char* serverlist_download_page(void) { return download_page_given.or_setting(settings.download_page); }

void serverlist_show_news(void) { serverlist_open_page(serverlist_news_page()); }

void serverlist_open_page(const char* url) {
    if (url && url[0])
        url_opener(url);
}

void serverlist_set_url_opener(void (*opener)(const char* url)) { url_opener = opener ? opener : open_url; }

bool serverlist_parse(const char* body, size_t length, std::vector<ServerEntry>* entries) {
    // The last argument turns exceptions off: a syntax error yields a discarded value, tested
    // next. entries is cleared only after that test, so a failed parse leaves it as it was.
    json doc = json::parse(body, body + length, nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return false;
    if (doc.size() > static_cast<size_t>(SERVERLIST_MAX_ENTRIES))
        log_warn("The server list has %zu servers; only the first %d are shown", doc.size(), SERVERLIST_MAX_ENTRIES);
    entries->clear();
    for (const json& e : doc) {
        if (entries->size() >= static_cast<size_t>(SERVERLIST_MAX_ENTRIES))
            break;
        ServerEntry s{};
        s.players_current = json_read_int(e, "players_current");
        s.players_max = json_read_int(e, "players_max");
        // Zero would read as a measured ping, so the zeroed entry needs -1 set explicitly.
        s.ping = -1;
        json_read_text(e, "name", s.name, sizeof s.name);
        json_read_text(e, "map", s.map, sizeof s.map);
        json_read_text(e, "game_mode", s.game_mode, sizeof s.game_mode);
        json_read_text(e, "identifier", s.identifier, sizeof s.identifier);
        serverlist_canonical_identifier(s.identifier);
        json_read_text(e, "country", s.country, sizeof s.country);
        entries->push_back(s);
    }
    return true;
}

namespace {

// The item's link as the document has it, or none: a link cut to fit, or holding a control character,
// is never one to follow.
void serverlist_read_link(const json& e, NewsItem* item) {
    item->url[0] = 0;
    auto url = e.find("url");
    if (url == e.end() || !url->is_string())
        return;
    const std::string* text = url->get_ptr<const std::string*>();
    // Also rejects an embedded zero byte, which JSON text can express, so the copy below is not
    // cut short when read as a C string.
    if (!serverlist_link_usable(text->data(), text->size())) {
        log_warn("News item '%s': its link (%zu bytes) is longer than %zu bytes or holds control characters; "
                 "it is not followed",
                 item->caption, text->size(), sizeof item->url - 1);
        return;
    }
    memcpy(item->url, text->data(), text->size());
    item->url[text->size()] = 0;
}

} // namespace

bool serverlist_link_usable(const char* text, size_t length) {
    // A length equal to the field size is refused too, as the terminating zero needs the last
    // byte.
    if (length >= sizeof(NewsItem::url))
        return false;
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : 0;
        // The C1 controls in UTF-8 (C2 80..C2 9F), or as raw bytes where no sequence is under way.
        const bool c1 = c >= 0x80 && c <= 0x9F && (before == 0xC2 || before < 0x80);
        if (c < 0x20 || c == 0x7F || c1)
            return false;
    }
    return true;
}

bool serverlist_parse_news(const char* body, size_t length, std::vector<NewsItem>* items) {
    json doc = json::parse(body, body + length, nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return false;
    items->clear();
    for (const json& e : doc) {
        if (!e.is_object())
            continue;
        if (items->size() >= static_cast<size_t>(NEWS_MAX_ITEMS)) {
            log_warn("Only the first %d news items are shown", NEWS_MAX_ITEMS);
            break;
        }
        NewsItem item{};
        // Read before the link and the picture, because their warnings name the item by its
        // caption.
        json_read_text(e, "caption", item.caption, sizeof item.caption);
        serverlist_read_link(e, &item);
        // Keeps the low 24 bits, so a negative number gives a valid colour as well: -1 becomes
        // 0xFFFFFF.
        item.color = json_read_int(e, "color") & 0xFFFFFF;
        auto image = e.find("image");
        if (image != e.end() && image->is_string()) {
            const std::string* text = image->get_ptr<const std::string*>();
            std::vector<uint8_t> png;
            // A picture that fails to decode costs the item only its picture; width and height
            // stay 0 and the item is still listed.
            if (!serverlist_base64_decode(text->data(), text->size(), &png) || !serverlist_decode_image(png, &item))
                log_warn("News item '%s': its picture does not decode", item.caption);
        }
        // Without a usable width the picture keeps its own proportions.
        double tile = json_read_number(e, "tilesize", NAN);
        // A 200 by 100 picture gives 2.0 and an item without a picture 1.0, both before the clamp.
        // NaN has to be replaced here, as clamp would pass it through.
        if (!std::isfinite(tile) || tile <= 0.0)
            tile = item.height > 0 ? static_cast<double>(item.width) / item.height : 1.0;
        item.tile_size = static_cast<float>(std::clamp(tile, static_cast<double>(NEWS_TILE_SIZE_MIN),
                                                       static_cast<double>(NEWS_TILE_SIZE_MAX)));
        items->push_back(std::move(item));
    }
    return true;
}

// Compares exact bytes, not version order: an older, a newer or an empty text all count as
// different.
bool serverlist_version_differs(const char* body, size_t length) {
    size_t own = strlen(SERVERLIST_CLIENT_VERSION);
    return length != own || memcmp(body, SERVERLIST_CLIENT_VERSION, own) != 0;
}

// Collects 6 bits per character and emits a byte whenever 8 are there. For "TWFu" (19, 22, 5, 46)
// count goes 6, 12, 10, 8 and the bytes are 77, 97, 110, "Man". Leftover bits at the end are
// dropped. On false, out may hold the bytes decoded so far.
bool serverlist_base64_decode(const char* text, size_t length, std::vector<uint8_t>* out) {
    out->clear();
    out->reserve(length / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        else
            return false;
        bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out->push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return true;
}

bool serverlist_decode_image(const std::vector<uint8_t>& png, NewsItem* item) {
    // Reset first, so a failed decode leaves the item without a picture.
    item->rgba.clear();
    item->width = item->height = 0;
    uint8_t* pixels = nullptr;
    unsigned w = 0, h = 0;
    if (!image_decode_png(png.data(), png.size(), "news picture", NEWS_IMAGE_MAX_SIDE, &pixels, &w, &h))
        return false;
    // The cast makes the product size_t, so a large picture does not overflow 32-bit arithmetic.
    // The pixels are copied, four bytes each, and the decoder's buffer is freed here.
    item->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    item->width = w;
    item->height = h;
    free(pixels);
    return true;
}
