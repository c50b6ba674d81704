/*
 * Fetches a document over HTTP or HTTPS with one curl easy handle driven by its own multi handle,
 * so progress happens just inside calls to http_process. A transfer record on the heap holds the
 * handles, the body buffer and the texts, and the request's pointers lead into it. Curl's
 * callbacks fill the record during a poll, then http_finish turns the outcome into a final state
 * and publishes the body. The caller must poll until the state leaves HTTP_PENDING, read what it
 * needs, and release the request last.
 */
#include "net/http.h"

#include "base/log.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr size_t HTTP_BUFFER_START = 65536;
// Body bytes taken in by one poll; the rest waits in the library for the next frame, so a large body
// that is already waiting never costs one frame much.
constexpr size_t HTTP_POLL_BUDGET = 256 * 1024;
constexpr long HTTP_MAX_REDIRECTS = 5;
constexpr const char* HTTP_PROTOCOLS = "http,https";
constexpr const char* HTTP_USER_AGENT = "Tarnwick/v0.1.4";
// A proxy from the environment must never carry what is meant for this machine.
constexpr const char* HTTP_NO_PROXY = "localhost,127.0.0.0/8,::1";

// Shared content of requests without a body, so content can be read as a string in any state. It
// is static and must not be freed.
const char http_empty[1] = "";

// Curl's global set-up runs once per process, and its result is kept: after a failure it is not
// tried again, and later requests are refused too.
bool http_library_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// After the scheme: a host up to ':' or '/', an optional numeric port, then the path.
bool http_url_valid(const char* url) {
    const char* rest;
    if (strncmp(url, "http://", 7) == 0)
        rest = url + 7;
    else if (strncmp(url, "https://", 8) == 0)
        rest = url + 8;
    else
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail as if
    // they were control characters.
    for (const char* c = url; *c; c++)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F)
            return false;
    size_t host = strcspn(rest, ":/");
    if (host == 0 || host > HTTP_HOST_MAX)
        return false;
    if (rest[host] == ':') {
        const char* port = rest + host + 1;
        size_t digits = strcspn(port, "/");
        if (digits == 0 || digits > HTTP_PORT_MAX || strspn(port, "0123456789") < digits)
            return false;
        long value = strtol(port, nullptr, 10);
        if (value < 1 || value > 65535)
            return false;
    }
    return true;
}

} // namespace

// Lives at a fixed heap address until release, because curl holds pointers to it and to its error
// buffer. Between callbacks used stays at or below body_max, and capacity counts one byte more
// than the body for the closing 0.
struct HttpTransfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    std::string url;
    size_t body_max = HTTP_BODY_MAX;
    char* buffer = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    bool too_large = false;
    bool paused = false;     // the budget of this poll is spent
    size_t this_poll = 0;    // body bytes taken in by the current poll
    char status_text[HTTP_STATUS_TEXT_SIZE] = {};
    char content_type[HTTP_CONTENT_TYPE_SIZE] = {};
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

size_t http_on_body(char* data, size_t size, size_t count, void* user) {
    HttpTransfer* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    // Written as a subtraction from the cap, which cannot wrap because used never exceeds
    // body_max.
    if (n > t->body_max - t->used) {
        t->too_large = true;
        return 0; // ends the transfer with a write error
    }
    // Checked before the chunk is counted, so a poll may pass the budget by one chunk: at 250 KiB
    // a 16 KiB chunk is still taken, and the next one pauses.
    if (t->this_poll >= HTTP_POLL_BUDGET) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE; // the library keeps these bytes and hands them over again
    }
    // An announced length is allocated once instead of growing towards it.
    curl_off_t announced = -1;
    // Only tried before the first byte, and only if the announced size exceeds the starting
    // buffer. It is just a hint: a compressed body can unpack to more, and the growth below then
    // takes over.
    if (t->used == 0 && curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && static_cast<size_t>(announced) <= t->body_max &&
        static_cast<size_t>(announced) + 1 > t->capacity) {
        char* sized = static_cast<char*>(realloc(t->buffer, static_cast<size_t>(announced) + 1));
        if (!sized)
            LOG_OUT_OF_MEMORY();
        t->buffer = sized;
        t->capacity = static_cast<size_t>(announced) + 1;
    }
    t->this_poll += n;
    if (t->used + n + 1 > t->capacity) {
        // Doubling keeps the number of copies low. With capacity 65536, used 60000 and n 16384,
        // 76385 bytes are needed and 131072 are allocated.
        size_t capacity = t->capacity * 2 > t->used + n + 1 ? t->capacity * 2 : t->used + n + 1;
        char* grown = static_cast<char*>(realloc(t->buffer, capacity));
        if (!grown)
            LOG_OUT_OF_MEMORY();
        t->buffer = grown;
        t->capacity = capacity;
    }
    memcpy(t->buffer + t->used, data, n);
    t->used += n;
    return n;
}

// Every status line (one per answer when redirects are followed) replaces the reason phrase.
size_t http_on_header(char* data, size_t size, size_t count, void* user) {
    HttpTransfer* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    // Curl's header data has no closing 0, so the length must be passed.
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        // The text after the second space: "HTTP/1.1 404 Not Found" gives "Not Found". A line
        // without a reason phrase gives an empty text.
        std::string text = second == std::string::npos ? "" : line.substr(second + 1);
        text = text.substr(0, text.find_first_of("\r\n"));
        snprintf(t->status_text, sizeof t->status_text, "%s", text.c_str());
    }
    return n;
}

void http_fail(HttpRequest* r, const char* why) {
    log_warn("HTTP request for %s failed: %s", r->transfer->url.c_str(), why);
    r->state = HTTP_FAILED;
}

void http_finish(HttpRequest* r, CURLcode result) {
    HttpTransfer* t = r->transfer;
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    r->status_code = static_cast<int32_t>(code);
    // This string belongs to the easy handle, hence the copy into the transfer.
    char* type = nullptr;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        snprintf(t->content_type, sizeof t->content_type, "%s", type);

    // Tested first because a body stopped by http_on_body reaches here as a plain write error,
    // which would hide the real cause.
    if (t->too_large || result == CURLE_FILESIZE_EXCEEDED) {
        http_fail(r, ("the body is larger than " + std::to_string(t->body_max) + " bytes").c_str());
    } else if (result != CURLE_OK) {
        http_fail(r, t->error[0] ? t->error : curl_easy_strerror(result));
    } else if (code < 200 || code > 299) {
        http_fail(r, ("status " + std::to_string(code) + " " + t->status_text).c_str());
    } else {
        if (!t->buffer) {
            t->buffer = static_cast<char*>(malloc(1));
            if (!t->buffer)
                LOG_OUT_OF_MEMORY();
        }
        // Always fits, since each allocation leaves room for one byte beyond the body.
        t->buffer[t->used] = 0;
        r->content = t->buffer;
        r->content_length = static_cast<int32_t>(t->used);
        r->state = HTTP_DONE;
    }
}

} // namespace

HttpRequest* http_get(const char* url, int32_t user_data) {
    return http_get_limited(url, user_data, HTTP_LIMITS_DEFAULT);
}

HttpRequest* http_get_limited(const char* url, int32_t user_data, const HttpLimits& limits) {
    if (!url || !http_url_valid(url) || !http_library_ready())
        return nullptr;
    HttpTransfer* t = new HttpTransfer;
    t->url = url;
    t->body_max = limits.body_max;
    // A cap of 1000 bytes allocates 1001, while the default cap starts at 65536.
    t->capacity = HTTP_BUFFER_START < limits.body_max + 1 ? HTTP_BUFFER_START : limits.body_max + 1;
    t->buffer = static_cast<char*>(malloc(t->capacity));
    if (!t->buffer)
        LOG_OUT_OF_MEMORY();
    t->easy = curl_easy_init();
    t->multi = curl_multi_init();
    if (!t->easy || !t->multi) {
        if (t->easy)
            curl_easy_cleanup(t->easy);
        if (t->multi)
            curl_multi_cleanup(t->multi);
        free(t->buffer);
        delete t;
        return nullptr;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, HTTP_PROTOCOLS);
    // Redirects are held to the same schemes, so an answer cannot lead to a file or another
    // protocol.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, HTTP_PROTOCOLS);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, HTTP_MAX_REDIRECTS);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
    // Lets curl refuse early when the announced length is too big; http_on_body enforces the cap
    // on the bytes that really arrive.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.body_max));
    // Keeps curl from using signals for time-outs, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, HTTP_NO_PROXY);
    curl_easy_setopt(e, CURLOPT_USERAGENT, HTTP_USER_AGENT);
    // Compressed answers are welcome; the cap applies to what they unpack to.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, http_on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, http_on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    if (curl_multi_add_handle(t->multi, e) != CURLM_OK) {
        curl_easy_cleanup(t->easy);
        curl_multi_cleanup(t->multi);
        free(t->buffer);
        delete t;
        return nullptr;
    }

    HttpRequest* r = new HttpRequest;
    r->state = HTTP_PENDING;
    r->status_code = 0;
    r->status_text = t->status_text;
    r->content_type = t->content_type;
    r->content_length = 0;
    r->content = http_empty;
    r->user_data = user_data;
    r->transfer = t;
    return r;
}

int http_process(HttpRequest* r) {
    if (!r)
        return HTTP_FAILED;
    if (r->state != HTTP_PENDING)
        return r->state;
    HttpTransfer* t = r->transfer;
    t->this_poll = 0;
    if (t->paused) {
        // Cleared before resuming, because curl_easy_pause may call http_on_body at once, and that
        // may set it again.
        t->paused = false;
        curl_easy_pause(t->easy, CURLPAUSE_CONT); // delivers what was held back, within the budget
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(t->multi, &running);
    if (mc != CURLM_OK) {
        http_fail(r, curl_multi_strerror(mc));
        return r->state;
    }
    int queued = 0;
    // Completion is taken from the message queue, not from the running count, since only the
    // message carries the result code.
    while (CURLMsg* message = curl_multi_info_read(t->multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == t->easy)
            http_finish(r, message->data.result);
    return r->state;
}

// Also valid while pending, which abandons the transfer. The content, status text and content type
// die with the request, so copy them before this call.
void http_release(HttpRequest* r) {
    if (!r)
        return;
    HttpTransfer* t = r->transfer;
    // Detached first: curl wants an easy handle out of its multi handle before either is cleaned
    // up.
    curl_multi_remove_handle(t->multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_multi_cleanup(t->multi);
    free(t->buffer);
    delete t;
    delete r;
}
