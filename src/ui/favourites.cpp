/*
 * Keeps two server lists in memory, read from the settings on first use and written back whole
 * after each change. Changes bring the address to canonical form first, while the lookups compare
 * plain strings and so depend on callers passing that form.
 */
#include "ui/favourites.h"

#include "base/config.h"
#include "net/network_address.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* FAVOURITES_SECTION = "favourites";
constexpr const char* RECENT_SECTION = "recent";
constexpr const char* SERVER_KEY = "server";
constexpr int ADDRESS_SIZE = 288; // vxa://, the longest host name, a port

std::vector<std::string> favourite;
std::vector<std::string> recent;
bool loaded = false;

// The form lists compare in; an address that is none stays as it is.
std::string canonical(const char* address) {
    char out[ADDRESS_SIZE];
    // Null becomes an empty string, which the callers take as nothing to do.
    return network_identifier_canonical(address, out, int(sizeof out)) ? out : address ? address : "";
}

// What the file holds, each once, in its order, the ones that are no address left out.
std::vector<std::string> read_list(const char* section, size_t most) {
    std::vector<std::string> out;
    for (const std::string& value : config_list(section, SERVER_KEY)) {
        char address[ADDRESS_SIZE];
        // The limit counts accepted entries, so repeated or invalid lines use up no place.
        if (out.size() < most && network_identifier_canonical(value.c_str(), address, int(sizeof address)) &&
            std::find(out.begin(), out.end(), address) == out.end())
            out.push_back(address);
    }
    return out;
}

// The lists are read from the file's lines when first asked for.
void load_once() {
    if (!loaded)
        favourites_load();
}

void save(const char* section, const std::vector<std::string>& list) {
    config_set_list(section, SERVER_KEY, list);
    config_save();
}

} // namespace

void favourites_load(void) {
    favourite = read_list(FAVOURITES_SECTION, SIZE_MAX);
    recent = read_list(RECENT_SECTION, FAVOURITES_RECENT_MAX);
    loaded = true;
}

bool favourites_is(const char* address) {
    load_once();
    return address && std::find(favourite.begin(), favourite.end(), address) != favourite.end();
}

void favourites_toggle(const char* address) {
    load_once();
    // A copy, so the address may point into the very list that is changed below.
    const std::string key = canonical(address);
    if (key.empty())
        return;
    const auto at = std::find(favourite.begin(), favourite.end(), key);
    if (at != favourite.end())
        favourite.erase(at);
    else
        favourite.push_back(key);
    save(FAVOURITES_SECTION, favourite);
}

void favourites_joined(const char* address) {
    load_once();
    const std::string key = canonical(address);
    if (key.empty())
        return;
    // Removing the old entry first makes a repeated join a move: A, B, C becomes C, A, B when C is
    // joined. A new server on a full list makes 11 entries for a moment, and the resize drops the
    // oldest.
    recent.erase(std::remove(recent.begin(), recent.end(), key), recent.end());
    recent.insert(recent.begin(), key);
    if (recent.size() > size_t(FAVOURITES_RECENT_MAX))
        recent.resize(FAVOURITES_RECENT_MAX);
    save(RECENT_SECTION, recent);
}

int favourites_recent_rank(const char* address) {
    load_once();
    if (!address)
        return -1;
    const auto at = std::find(recent.begin(), recent.end(), address);
    return at == recent.end() ? -1 : int(at - recent.begin());
}

// This is the live list, not a copy: toggling a favourite while looping over it invalidates the
// loop's iterators.
const std::vector<std::string>& favourites_list(void) {
    load_once();
    return favourite;
}

const std::vector<std::string>& favourites_recent(void) {
    load_once();
    return recent;
}
