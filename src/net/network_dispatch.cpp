/*
 * Turns a received buffer into a typed record and passes it to the handlers registered for its
 * first byte, the id. A table of 256 routes, built on first use, ties an id to a decoder
 * instantiated for its record type and to a short list of handlers. Registration edits those
 * lists; dispatching looks up the route, copies its list and lets the decoder make the calls. The
 * set of ids already warned about lasts until a new session clears it.
 */
#include "net/network_dispatch.h"

#include "base/log.h"

#include <bitset>

namespace {

// Decodes the payload as T and calls every handler with the record; false when it is too short.
template <typename T>
bool decode_and_call(const uint8_t* payload, int length, const NetworkAnyHandler* handlers, int count) {
    // The record lives in this stack frame, so a handler must copy whatever it needs after
    // returning.
    T record;
    if (!packet_read(payload, length, &record))
        return false;
    // network_on cast the handler from this very type, so casting it back before the call is well
    // defined.
    for (int i = 0; i < count; i++)
        reinterpret_cast<void (*)(const T*)>(handlers[i])(&record);
    return true;
}

struct Route {
    const char* name; // nullptr: the client receives no packet with this id
    bool (*decode_and_call)(const uint8_t*, int, const NetworkAnyHandler*, int);
    // Filled from the front without gaps, in registration order; handler_count marks the end.
    NetworkAnyHandler handlers[NETWORK_HANDLERS_PER_ID];
    int handler_count;
};

// One route per id, from the table's rows the client receives.
struct Routes {
    Route by_id[256] = {};
    Routes() {
#define NETWORK_ROUTE(NAME, ID, T, DIR)                  \
    if ((DIR) & PACKET_TO_CLIENT) {                      \
        by_id[ID].name = #T;                             \
        by_id[ID].decode_and_call = decode_and_call<T>;  \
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

} // namespace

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

void network_dispatch_new_session(void) { warned_short.reset(); }

void network_dispatch(const uint8_t* data, int length) {
    if (!data || length < 1) {
        log_error("Invalid packet id %i, length: %i", -1, length - 1);
        return;
    }
    const int id = data[0];
    const Route& route = routes().by_id[id];
    if (!route.name) {
        log_error("Invalid packet id %i, length: %i", id, length - 1);
        return;
    }
    if (route.handler_count > 0)
        log_debug("Packet id %i", id);
    else
        log_debug("Packet id %i (%s) has no handler, ignored", id, route.name);
    // The handlers may register or remove handlers: they run from a copy of the list.
    NetworkAnyHandler handlers[NETWORK_HANDLERS_PER_ID];
    // A handler removed by an earlier one is therefore still called for this packet, and one added
    // now waits for the next.
    int count = route.handler_count;
    for (int i = 0; i < count; i++)
        handlers[i] = route.handlers[i];
    if (route.decode_and_call(data + 1, length - 1, handlers, count))
        return;
    if (!warned_short[size_t(id)]) {
        warned_short[size_t(id)] = true;
        log_warn("Ignoring packet id %i: %i bytes are shorter than its layout (%s); later ones are ignored quietly",
                 id, length - 1, route.name);
    } else {
        log_debug("Ignoring packet id %i: %i bytes are shorter than its layout (%s)", id, length - 1, route.name);
    }
}
