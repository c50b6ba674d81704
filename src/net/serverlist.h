#pragma once
// The documents behind the server browser: the public list of game servers, the news tiles and the
// newest client version, fetched over HTTP as JSON. serverlist_refresh starts the requests on each
// visit of the browser; serverlist_poll, once per frame, turns finished ones into the shared list
// (pinged by ping.h), the news and the version flag. Everything here runs on the main thread except
// the ping callbacks, which run on the ping thread under serverlist_lock.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "net/server_entry.h"

constexpr const char* SERVERLIST_CLIENT_VERSION = "v0.1.4";
constexpr const char* SERVERLIST_PATH = "/serverlist.json";
constexpr const char* SERVERLIST_VERSION_PATH = "/tw/version/";
constexpr const char* SERVERLIST_NEWS_PATH = "/tw/news/";
// After a failed list the requests start again this much later (the browser keeps its address field).
constexpr double SERVERLIST_RETRY_SECONDS = 5.0;
// A longer list is cut here, with a warning.
constexpr int SERVERLIST_MAX_ENTRIES = 4096;
constexpr int NEWS_MAX_ITEMS = 16;
// News images whose header names a larger side are not decoded.
constexpr unsigned NEWS_IMAGE_MAX_SIDE = 1024;
// Tile widths as a multiple of the tile's height are kept within this range.
constexpr float NEWS_TILE_SIZE_MIN = 0.1f;
constexpr float NEWS_TILE_SIZE_MAX = 8.0f;

struct NewsItem {
    std::vector<uint8_t> rgba; // decoded picture, width * height * 4 bytes; empty when there is none
    uint32_t width;
    uint32_t height;
    char caption[65];
    char url[129];    // "vxa://..." joins a server, anything else is a web page
    float tile_size;  // tile width as a multiple of its height
    int32_t color;    // caption colour, 0x00BBGGRR
};

// The list and its count are read and sorted only under serverlist_lock. This module writes them
// under it, on the main thread and in the ping callbacks (on the ping thread); the main thread takes
// ping_lock (ping.h) while holding it, never the other way. The lock is taken by every reader.
extern std::mutex serverlist_lock;
extern const std::vector<ServerEntry>& serverlist;
extern const int& serverlist_players; // sum of players_current over the public entries

// Written only here, read by the browser on the main thread.
extern const std::vector<NewsItem>& news_items;
extern const bool& news_loaded;      // the news arrived during this run; they are not fetched again
extern const int& news_generation;   // grows each time news_items is rebuilt, so pictures are uploaded anew
extern const bool& version_outdated; // the service names another version than this client's
// The news are fetched again at the next refresh, as if none had arrived in this run.
void serverlist_forget_news(void);

// Column orders of the browser; SERVERLIST_ORDER_DEFAULT is restored by every update.
enum {
    SERVERLIST_ORDER_DEFAULT = 0, // LAN first, then more players, lower ping, name
    SERVERLIST_ORDER_PLAYERS,     // more players first
    SERVERLIST_ORDER_NAME,
    SERVERLIST_ORDER_MAP,
    SERVERLIST_ORDER_MODE,
    SERVERLIST_ORDER_PING, // lower first
};

// Part of the browser's activation: stops the pings, empties the list, and starts the requests for
// the list and the version, and for the news while they have not arrived.
void serverlist_refresh(void);
// Advances the pending requests; handles the finished ones. After a failed list, the requests start
// again SERVERLIST_RETRY_SECONDS later. Once per browser frame.
void serverlist_poll(void);
// True while the list request is on its way (the browser's Refresh waits for it).
bool serverlist_pending(void);
// True while the news that arrived are being read, off the frame on a thread of their own (a later
// poll takes them).
bool serverlist_news_reading(void);
// Installs a list document as if its request had just finished: the pings of the old list stop,
// the new list replaces it and its servers are pinged. False (nothing changed) unless it is a list.
bool serverlist_take(const char* body, size_t length);
// Sorts under serverlist_lock; call without holding it.
void serverlist_sort(int order);
// The comparison behind each order: negative when a goes first.
int serverlist_compare(int order, const ServerEntry& a, const ServerEntry& b);

// Service addresses for this run: a base such as "http://127.0.0.1:8080"; "" for none (no request is
// made, no page opens); nullptr returns to the setting of the same name (serverlist_host,
// services_host, news_page, download_page).
void serverlist_set_list_host(const char* base);
void serverlist_set_services_host(const char* base);
void serverlist_set_news_page(const char* url);
void serverlist_set_download_page(const char* url);
// The addresses in force: the setting unless one was given above.
const char* serverlist_list_host(void);
const char* serverlist_services_host(void);
const char* serverlist_news_page(void);
const char* serverlist_download_page(void); // where the update notice sends the player

// Opens the news page (the exit hook calls this while show_news is set). Nothing for an empty address.
void serverlist_show_news(void);
// Opens a web page in the system's browser through the page opener (the update notice's download
// page, a news tile's link). Nothing for an empty address.
void serverlist_open_page(const char* url);
// Replaces the page opener (open_url) for every page above; nullptr restores it. Tests give their own.
void serverlist_set_url_opener(void (*opener)(const char* url));

// A server's address as every row gives it: the canonical form of network_identifier_canonical
// ("vxa://127.0.0.1:32887", never the packed number some lists send) where it has one that fits.
void serverlist_canonical_identifier(char (&identifier)[32]);

// Readers of the three documents, also used by the fuzz targets. Each is safe for any bytes.
// The list: false (and entries untouched) unless the body is a JSON array. Elements that are not
// objects give empty entries; at most SERVERLIST_MAX_ENTRIES are read.
bool serverlist_parse(const char* body, size_t length, std::vector<ServerEntry>* entries);
// The news: false unless the body is a JSON array; elements that are not objects are skipped, at
// most NEWS_MAX_ITEMS are read. A picture that does not decode leaves its item without one; a link
// that is no usable one (serverlist_link_usable) leaves it without a link. Safe from any thread.
bool serverlist_parse_news(const char* body, size_t length, std::vector<NewsItem>* items);
// Whether a news link can be followed as it stands: it fits NewsItem::url whole and holds no control
// character (C0, DEL, or a C1 control in UTF-8), which could end or bend the address a browser is
// given. A link that is not usable is refused, never cut to fit.
bool serverlist_link_usable(const char* text, size_t length);
// Whether a version body names another version than this client's (byte for byte).
bool serverlist_version_differs(const char* body, size_t length);
// Standard base64 ('=' and white space skipped); false on any other character.
bool serverlist_base64_decode(const char* text, size_t length, std::vector<uint8_t>* out);
// A PNG into 8-bit RGBA under the image loader's limits (base/image.h), its sides at most
// NEWS_IMAGE_MAX_SIDE. Safe from any thread.
bool serverlist_decode_image(const std::vector<uint8_t>& png, NewsItem* item);
