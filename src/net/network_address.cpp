/*
 * Turns the text of a server address into a host and a port, and prints the two back in one
 * canonical spelling. network_identifier_split cuts the text after the scheme and at the first
 * colon; parse_host then tries the host as a packed number, as a dotted quad and as a name, in
 * that order. network_identifier_canonical runs the same split and writes its result out, so both
 * functions accept exactly the same texts. Nothing is kept between calls.
 */
#include "net/network_address.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SCHEME = "vxa://";
// The DNS limits for a whole name and for one label between dots, neither counting a terminating
// zero.
constexpr size_t HOST_NAME_MAX_LENGTH = 253;
constexpr size_t LABEL_MAX_LENGTH = 63;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// All digits, at most max_digits of them, and the value within max. Nothing may follow.
bool parse_decimal(const char* s, size_t length, size_t max_digits, uint64_t max, uint64_t* out) {
    // The digit limit also keeps the sum below from overflowing: callers allow at most 10 digits,
    // far less than 64 bits hold. Leading zeros pass, so "007" gives 7.
    if (length == 0 || length > max_digits)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (!is_digit(s[i]))
            return false;
        value = value * 10 + uint64_t(s[i] - '0');
    }
    if (value > max)
        return false;
    *out = value;
    return true;
}

// Reads up to the end of the text, so anything after the digits fails, as does a colon with
// nothing behind it. Zero needs its own test because parse_decimal only checks the upper bound.
bool parse_port(const char* s, int* port) {
    uint64_t value;
    if (!parse_decimal(s, strlen(s), 5, 65535, &value) || value == 0)
        return false;
    *port = int(value);
    return true;
}

// Four decimals of at most three digits, each 0-255, joined by single dots.
bool parse_dotted_quad(const char* s, size_t length, uint32_t* parts) {
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        size_t end = start;
        while (end < length && s[end] != '.')
            end++;
        uint64_t value;
        if (!parse_decimal(s + start, end - start, 3, 255, &value))
            return false;
        parts[i] = uint32_t(value);
        // The text ended before the fourth part; going on would move start past the terminator.
        if (i < 3 && end == length)
            return false;
        start = end + 1;
    }
    return start == length + 1;
}

// The caller must pass at least one character, since s[0] is read unchecked.
bool parse_host_name(const char* s, size_t length) {
    if (length > HOST_NAME_MAX_LENGTH)
        return false;
    bool dotted = memchr(s, '.', length) != nullptr;
    if (!dotted && !is_letter(s[0]))
        return false; // "1e9" or "12abc" is no number and no name
    size_t start = 0;
    bool last_has_letter = false;
    // Runs once more when start equals length, so a trailing dot yields an empty label and is
    // refused.
    while (start <= length) {
        size_t end = start;
        while (end < length && s[end] != '.')
            end++;
        size_t label = end - start;
        if (label == 0 || label > LABEL_MAX_LENGTH || s[start] == '-' || s[end - 1] == '-')
            return false;
        // Reset for each label, so that after the loop it speaks for the last one: "a.b1" passes,
        // "a.1" does not.
        last_has_letter = false;
        for (size_t i = start; i < end; i++) {
            if (!is_letter(s[i]) && !is_digit(s[i]) && s[i] != '-')
                return false;
            last_has_letter |= is_letter(s[i]);
        }
        start = end + 1;
    }
    return last_has_letter;
}

bool all_digits_or_dots(const char* s, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (!is_digit(s[i]) && s[i] != '.')
            return false;
    return true;
}

// The host as the connection needs it, into out; false when it is no host.
bool parse_host(const char* s, size_t length, char* out, size_t size) {
    if (length == 0)
        return false;
    uint64_t packed;
    uint32_t parts[4];
    if (parse_decimal(s, length, 10, UINT32_MAX, &packed)) {
        snprintf(out, size, "%u.%u.%u.%u", unsigned(packed & 255), unsigned(packed >> 8 & 255),
                 unsigned(packed >> 16 & 255), unsigned(packed >> 24 & 255));
        return true;
    }
    if (all_digits_or_dots(s, length)) {
        if (!parse_dotted_quad(s, length, parts))
            return false;
        snprintf(out, size, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
        return true;
    }
    if (!parse_host_name(s, length) || length >= size)
        return false;
    memcpy(out, s, length);
    out[length] = 0;
    return true;
}

} // namespace

int network_identifier_split(const char* text, char* host, int host_size, int* port) {
    if (!text || !host || host_size < 1 || !port || strncmp(text, SCHEME, strlen(SCHEME)) != 0)
        return 0;
    const char* rest = text + strlen(SCHEME);
    const char* colon = strchr(rest, ':');
    size_t host_length = colon ? size_t(colon - rest) : strlen(rest);
    int port_value = NETWORK_DEFAULT_PORT;
    if (colon && !parse_port(colon + 1, &port_value))
        return 0;
    // The host goes into a local buffer first, so the caller's host and port stay untouched until
    // every check has passed.
    char canonical[HOST_NAME_MAX_LENGTH + 1];
    if (!parse_host(rest, host_length, canonical, sizeof canonical))
        return 0;
    size_t n = strlen(canonical);
    if (n >= size_t(host_size))
        return 0;
    memcpy(host, canonical, n + 1);
    *port = port_value;
    return 1;
}

bool network_identifier_canonical(const char* text, char* out, int size) {
    if (!out || size < 1)
        return false;
    out[0] = 0;
    char host[HOST_NAME_MAX_LENGTH + 1];
    int port = 0;
    if (!network_identifier_split(text, host, int(sizeof host), &port))
        return false;
    const int n = snprintf(out, size_t(size), "%s%s:%d", SCHEME, host, port);
    // snprintf returns the length the full text needs, so n >= size means it was cut; a partial
    // address is cleared rather than handed out.
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}
