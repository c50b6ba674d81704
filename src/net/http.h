#pragma once
// A small HTTP client for the documents of the server browser. It never blocks: a request is
// created, polled once per frame until it is done or failed, then released. Each request runs its
// own transfer with connect and total time-outs, follows redirects, and caps the body.
#include <cstddef>
#include <cstdint>

enum { HTTP_PENDING = 0, HTTP_DONE = 1, HTTP_FAILED = 2 };

constexpr size_t HTTP_STATUS_TEXT_SIZE = 1024;
constexpr size_t HTTP_CONTENT_TYPE_SIZE = 256;
constexpr size_t HTTP_HOST_MAX = 255;   // characters of the host part of a URL
constexpr size_t HTTP_PORT_MAX = 15;    // characters of the port part
constexpr size_t HTTP_BODY_MAX = 4u << 20; // a longer body fails the request

// Limits of one request; http_get uses HTTP_LIMITS_DEFAULT.
struct HttpLimits {
    long connect_timeout_ms; // until the connection stands
    long total_timeout_ms;   // the whole transfer, redirects included
    size_t body_max;         // bytes; a longer body fails
};
constexpr HttpLimits HTTP_LIMITS_DEFAULT = {5000, 20000, HTTP_BODY_MAX};

struct HttpTransfer; // the library's handles and the growing buffer, owned by the request

struct HttpRequest {
    int32_t state;       // HTTP_PENDING, HTTP_DONE (a 2xx answer, body complete) or HTTP_FAILED
    int32_t status_code; // of the last answer (after redirects), 0 until one arrived
    char* status_text;   // reason phrase of that answer, at most 1023 characters
    char* content_type;  // the Content-Type header, at most 255 characters, empty if absent
    int32_t content_length; // body bytes; 0 unless done
    const char* content;    // the body followed by one 0 byte; empty unless done
    int32_t user_data;      // given at creation, not used here
    HttpTransfer* transfer;
};

// Starts a GET of an "http://" or "https://" URL (host shorter than 256 characters, port of at most
// 15 digits). nullptr for any other URL or when the transfer cannot be set up.
HttpRequest* http_get(const char* url, int32_t user_data);
HttpRequest* http_get_limited(const char* url, int32_t user_data, const HttpLimits& limits);
// Advances the transfer without blocking and returns the state. Failures are logged once.
int http_process(HttpRequest* request);
// Ends the transfer and frees the request; nullptr is ignored.
void http_release(HttpRequest* request);
