#pragma once
// The development server's services beside the game: the HTTP documents of the server browser and
// the UDP answers to pings and LAN queries. They run on a thread of their own, so that a slow answer
// never holds up the game.
//
// HTTP paths: "/serverlist.json", "/tw/version/" and "/tw/news/" (the documents, shaped by the
// options below), and for tests of clients:
//   "/status/N"     status N with a short body
//   "/bytes/N"      a body of N bytes (at most DEV_HTTP_BYTES_MAX)
//   "/slow/N"       N bytes, DEV_HTTP_SLOW_PIECE at a time every slow_ms (10 ms when 0)
//   "/truncated/N"  announces N bytes, sends half of them and closes
//   "/endless"      a body without end
//   "/redirect/N"   N redirects, then "/tw/version/"
//   "/silent"       reads the request and never answers
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum { DEV_LAN_FULL = 0, DEV_LAN_EMPTY = 1, DEV_LAN_MALFORMED = 2, DEV_LAN_NONE = 3 };

constexpr size_t DEV_HTTP_REQUEST_MAX = 8192;
constexpr size_t DEV_HTTP_BYTES_MAX = 64u << 20;
constexpr size_t DEV_HTTP_SLOW_PIECE = 256;
constexpr const char* DEV_VERSION = "v0.1.4";

struct DevServiceOptions {
    std::vector<int> udp_ports;  // answer "HELLO" with "HI" and "HELLOLAN" with the JSON (0: any port)
    int http_port = -1;          // serve the documents on this port (0: any free port)
    std::string serverlist_json; // body of "/serverlist.json"; empty: a list with this server
    std::string version = DEV_VERSION; // body of "/tw/version/"
    std::string news_json;       // body of "/tw/news/"; empty: one item with a generated picture
    int http_status = 200;       // status of the three documents
    int http_slow_ms = 0;        // > 0: the documents trickle in pieces this far apart
    int ping_delay_ms = 0;       // the ping answer leaves this long after the request came
    std::string ping_answer = "HI";
    bool ping_silent = false;    // pings go unanswered
    int lan_answer = DEV_LAN_FULL;
};

// What the services tell about the game server beside them.
struct DevServiceGame {
    std::string name;
    int port = 0; // the game's ENet port, for the listed identifier
    std::string map_name;
    std::string game_mode; // "ctf" or "tc"
};

struct DevServices;

// Sockets that cannot be bound are logged and left out; the services run with the others.
DevServices* devservices_start(const DevServiceOptions& options, const DevServiceGame& game);
void devservices_stop(DevServices* services);
// The number of players the list and the LAN answers report; safe from any thread.
void devservices_set_players(DevServices* services, int players);
int devservices_http_port(const DevServices* services);
// The UDP ports answering pings, in the order of DevServiceOptions::udp_ports (0 there: chosen here).
std::vector<int> devservices_udp_ports(const DevServices* services);
// A datagram that reached the game's own UDP socket (fd) and is not the game protocol's: pings and
// LAN queries are answered on that socket, as real servers do on their game port. True when it was
// one of them. Safe from the game's thread.
bool devservices_datagram(DevServices* services, int fd, uint32_t from_host, uint16_t from_port,
                          const uint8_t* data, size_t length);
// Pings answered and LAN queries answered so far.
int devservices_pings(const DevServices* services);
int devservices_lan_queries(const DevServices* services);
// Complete HTTP requests for this path so far (the query left out).
int devservices_requests(DevServices* services, const std::string& path);

// How an HTTP answer goes out.
enum { DEV_SEND_WHOLE = 0, DEV_SEND_SLOW, DEV_SEND_TRUNCATED, DEV_SEND_ENDLESS, DEV_SEND_SILENT };

struct DevHttpAnswer {
    int status;
    std::string content_type;
    std::string location; // for redirects
    std::string body;
    int send;             // DEV_SEND_*
};

// The request line of a complete request ("GET <path> HTTP/1.x", then headers up to an empty
// line): the path, or false for anything else (the caller answers 400).
bool devservices_parse_request(const std::string& request, std::string* path);
// The answer to a path, from the options and the game.
DevHttpAnswer devservices_answer(const DevServiceOptions& options, const DevServiceGame& game, int players,
                                 const std::string& path);
// The whole response text before the body: status line and headers.
std::string devservices_head(const DevHttpAnswer& answer);
// What a datagram asks for: 0 nothing, 1 a ping ("HELLO"), 2 the LAN query ("HELLOLAN").
int devservices_classify_datagram(const uint8_t* data, size_t length);
// The LAN answer for the options' form (empty text for DEV_LAN_NONE).
std::string devservices_lan_answer(const DevServiceOptions& options, const DevServiceGame& game, int players);
// The news document with a generated PNG tile in base64.
std::string devservices_news(const DevServiceGame& game);
std::string devservices_base64(const std::vector<uint8_t>& bytes);
