#include "net/network_dispatch.h"

#include "base/log.h"

#include <bitset>
#include <string>

namespace {

// ---- value ranges ----

NetworkKnownPlayer known_player = nullptr;

bool passes(int range, int64_t value) {
    const PacketRange& r = packet_ranges[range];
    if (!((value >= r.lowest && value <= r.highest) || value == r.also))
        return false;
    return range != PACKET_RANGE_KNOWN_PLAYER || !known_player || known_player(int(value));
}

void replace_all(std::string* text, const char* placeholder, const std::string& with) {
    const size_t n = std::char_traits<char>::length(placeholder);
    for (size_t at = text->find(placeholder); at != std::string::npos; at = text->find(placeholder, at + with.size()))
        text->replace(at, n, with);
}

// A server can repeat a value outside a range at will: the warnings of each range are one kind of
// rate-limited line (the debug lines stay whole, for whoever follows a session that closely).
LogLimit range_limits[PACKET_RANGE_COUNT];

// Logs the range's line about a value outside it.
void say(int range, const char* packet, int64_t player, int64_t value) {
    const PacketRange& r = packet_ranges[range];
    if (!r.line || r.level < log_threshold_get())
        return;
    std::string text = r.line;
    replace_all(&text, "{packet}", packet);
    replace_all(&text, "{player}", std::to_string(player));
    replace_all(&text, "{value}", std::to_string(value));
    replace_all(&text, "{highest}", std::to_string(r.highest));
    if (r.level >= LOG_WARN)
        log_message_limited(&range_limits[range], r.level, __FILE__, __LINE__, "%s", text.c_str());
    else
        log_message(r.level, __FILE__, __LINE__, "%s", text.c_str());
}

// The packet's player, as the lines name him: its first player field; -1 when it has none.
int64_t packet_player(const PacketRangedField* fields, int n) {
    for (int i = 0; i < n; i++)
        if (fields[i].range == PACKET_RANGE_PLAYER || fields[i].range == PACKET_RANGE_KNOWN_PLAYER)
            return packet_ranged_get(fields[i]);
    return -1;
}

// Holds the record's ranged fields to their ranges, in wire order; false when one refuses the packet.
bool within_ranges(const PacketLayout& layout, void* record) {
    PacketRangedField fields[PACKET_RANGED_MAX];
    const int n = packet_ranged_fields(layout, record, fields);
    const int64_t player = packet_player(fields, n);
    for (int i = 0; i < n; i++) {
        const int64_t value = packet_ranged_get(fields[i]);
        if (passes(fields[i].range, value))
            continue;
        const PacketRange& r = packet_ranges[fields[i].range];
        say(fields[i].range, layout.name, player, value);
        if (r.instead == PACKET_REFUSE)
            return false;
        packet_ranged_set(fields[i], r.instead);
    }
    return true;
}

// ---- routes ----

enum Delivery { DELIVERED, TOO_SHORT, REFUSED };

// Decodes the payload as T, holds it to its ranges and calls every handler with the record.
template <typename T>
Delivery decode_and_call(const PacketLayout& layout, const uint8_t* payload, int length,
                         const NetworkAnyHandler* handlers, int count) {
    T record;
    if (!packet_read(payload, length, &record))
        return TOO_SHORT;
    if (!within_ranges(layout, &record))
        return REFUSED;
    for (int i = 0; i < count; i++)
        reinterpret_cast<void (*)(const T*)>(handlers[i])(&record);
    return DELIVERED;
}

struct Route {
    const char* name; // nullptr: the client receives no packet with this id
    const PacketLayout* layout;
    Delivery (*decode_and_call)(const PacketLayout&, const uint8_t*, int, const NetworkAnyHandler*, int);
    NetworkAnyHandler handlers[NETWORK_HANDLERS_PER_ID];
    int handler_count;
};

// One route per id, from the table's rows the client receives.
struct Routes {
    Route by_id[256] = {};
    Routes() {
#define NETWORK_ROUTE(NAME, ID, T, DIR)                                      \
    if ((DIR) & PACKET_TO_CLIENT) {                                          \
        by_id[ID].name = #T;                                                 \
        by_id[ID].layout = packet_info(ID, PACKET_TO_CLIENT)->layout;        \
        by_id[ID].decode_and_call = decode_and_call<T>;                      \
    }
        PACKET_TABLE(NETWORK_ROUTE)
#undef NETWORK_ROUTE
    }
};

Routes& routes() {
    static Routes r;
    return r;
}

std::bitset<256> warned_short;

// What the frame has handed to handlers so far.
struct FrameWork {
    int packets;
    int64_t bytes;
    int maps;
} frame_work = {};

} // namespace

void network_dispatch_new_frame(void) { frame_work = FrameWork{}; }

bool network_dispatch_has_room(void) {
    return frame_work.packets < NETWORK_FRAME_PACKETS && frame_work.bytes < NETWORK_FRAME_BYTES;
}

bool network_dispatch_takes(const uint8_t* data, int length) {
    const bool starts_map = data && length > 0 && data[0] == PACKET_MAP_START;
    return network_dispatch_has_room() && !(starts_map && frame_work.maps >= NETWORK_FRAME_MAPS);
}

void network_dispatch_map_loaded(void) { frame_work.maps++; }

void network_on_id(int id, NetworkAnyHandler handler) {
    Route& route = routes().by_id[id & 255];
    // The search for a duplicate comes before the check for a full list, so repeating a
    // registration on a full list stays silent.
    for (int i = 0; i < route.handler_count; i++)
        if (route.handlers[i] == handler)
            return;
    if (route.handler_count == NETWORK_HANDLERS_PER_ID) {
        log_error("Packet id %i (%s) has %i handlers already; another is not added", id, route.name,
                  NETWORK_HANDLERS_PER_ID);
        return;
    }
    route.handlers[route.handler_count++] = handler;
}

void network_off_id(int id, NetworkAnyHandler handler) {
    Route& route = routes().by_id[id & 255];
    for (int i = 0; i < route.handler_count; i++) {
        if (route.handlers[i] != handler)
            continue;
        // Closes the gap by shifting rather than swapping, which keeps the call order of the rest.
        for (int k = i + 1; k < route.handler_count; k++)
            route.handlers[k - 1] = route.handlers[k];
        route.handler_count--;
        return;
    }
}

int network_handler_count(int id) { return id >= 0 && id < 256 ? routes().by_id[id].handler_count : 0; }

void network_known_players(NetworkKnownPlayer known) { known_player = known; }

void network_dispatch_new_session(void) { warned_short.reset(); }

void network_dispatch(const uint8_t* data, int length) {
    frame_work.packets++;
    frame_work.bytes += length > 0 ? length : 0;
    if (!data || length < 1) {
        log_error_limited("Invalid packet id %i, length: %i", -1, length - 1);
        return;
    }
    const int id = data[0];
    const Route& route = routes().by_id[id];
    if (!route.name) {
        log_error_limited("Invalid packet id %i, length: %i", id, length - 1);
        return;
    }
    if (route.handler_count > 0)
        log_debug("Packet id %i", id);
    else
        log_debug("Packet id %i (%s) has no handler, ignored", id, route.name);
    // The handlers may register or remove handlers: they run from a copy of the list.
    NetworkAnyHandler handlers[NETWORK_HANDLERS_PER_ID];
    int count = route.handler_count;
    for (int i = 0; i < count; i++)
        handlers[i] = route.handlers[i];
    if (route.decode_and_call(*route.layout, data + 1, length - 1, handlers, count) != TOO_SHORT)
        return;
    if (!warned_short[size_t(id)]) {
        warned_short[size_t(id)] = true;
        log_warn("Ignoring packet id %i: %i bytes are shorter than its layout (%s); later ones are ignored quietly",
                 id, length - 1, route.name);
    } else {
        log_debug("Ignoring packet id %i: %i bytes are shorter than its layout (%s)", id, length - 1, route.name);
    }
}
