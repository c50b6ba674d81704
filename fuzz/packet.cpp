// Arbitrary packets into the dispatcher: random ids and payloads, with map starts, map chunks and
// world states mixed in so that the transfer runs through all its states, the cache included, and
// repeats that carry a transfer to the cap on compressed bytes; every game event reaches its handler
// with the game's own hooks, and after each input the records the handlers keep must still hold only
// what they may hold.
#include "fuzz_workdir.h"

#include "app/app_network.h"
#include "base/config.h"
#include "base/log.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/inventory.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "net/network.h"
#include "world/map.h"
#include "world/map_physics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <cstdint>
#include <vector>

namespace {

// Large enough for a decompression bomb of the largest map (about 70 KB compressed) in its chunks.
constexpr int MAX_INPUT_BYTES = 131072;
// A repeated packet stops here: a little beyond the cap on compressed map bytes.
constexpr size_t MAX_BYTES_PER_INPUT = size_t(NETWORK_MAP_MAX_COMPRESSED) + (4u << 20);
constexpr size_t OTHER_REPEATS = 16;
constexpr uint8_t LONG_KIND = 0xE0;
constexpr size_t LONG_UNIT = 32;

bool finite3(const PlayerVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What the handlers promise about the records they fill, whatever came in.
void check_records(void) {
    for (const Player& p : players) {
        if (!p.connected)
            continue;
        if (!(p.team == 0 || p.team == 1 || p.team == TEAM_SPECTATOR) || p.weapon > WEAPON_SHOTGUN ||
            p.held_item > TOOL_GRENADE || !finite3(p.position) || !finite3(p.orientation) ||
            memchr(p.name, 0, sizeof p.name) == nullptr)
            abort();
    }
    for (const auto& list : chat_store.lines)
        for (const ChatLine& line : list)
            if (memchr(line.text, 0, sizeof line.text) == nullptr)
                abort();
    if (memchr(chat_store.popup.text, 0, sizeof chat_store.popup.text) == nullptr)
        abort();
    const float progress = gamestate.tc.progress.progress;
    if (gamestate.tc.territory_count > PACKET_TERRITORY_MAX || !(progress >= 0.0f && progress <= 1.0f))
        abort();
    for (int i = 0; i < gamestate.tc.territory_count; i++) {
        const PacketTerritory& t = gamestate.tc.territory[i];
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z))
            abort();
    }
    const PacketCTFState& c = gamestate.ctf;
    for (float v : {c.team_1_base_x, c.team_1_base_y, c.team_1_base_z, c.team_2_base_x, c.team_2_base_y, c.team_2_base_z})
        if (!std::isfinite(v))
            abort();
    if ((!(c.intels & 1) && !(std::isfinite(c.team_1_intel_x) && std::isfinite(c.team_1_intel_y) && std::isfinite(c.team_1_intel_z))) ||
        (!(c.intels & 2) && !(std::isfinite(c.team_2_intel_x) && std::isfinite(c.team_2_intel_y) && std::isfinite(c.team_2_intel_z))))
        abort();
    if (!finite3(local_hit_source))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_private_dir(argc, argv, "packet", MAX_INPUT_BYTES);
    mkdir("cache", 0755);
    log_threshold_set(LOG_FATAL);
    { Settings s = settings; s.cache_budget = 64; config_settings_set(&s); }
    map_init();
    map_physics_init();
    particle_init();
    network_hooks_set(app_network_hooks());
    network_init();
    event_handlers_init();
    session_init();
    network_map_set_server("127.0.0.1", 32887);
    return 0;
}

// Each packet: a length byte (bit 7 set: the low bits times 8), a kind byte, then the payload. Kinds
// below 0xC0 pick a favoured id; 0xC0..0xEF take the id from the next byte, and for 0xE0..0xEF the
// length byte counts 32-byte units instead (world updates of more records than players reach beyond a
// kilobyte); 0xF0 and above repeat the previous packet (length byte + 1) * (kind - 0xEF) times without
// reading a payload (other packets than map chunks at most OTHER_REPEATS times).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The map transfer's ids, then every game event's.
    static const uint8_t favoured[] = {18, 19, 15, 19, 19, 60, 31, 33, 17, 2, 9, 12, 27, 10, 19, 19, 0, 1,
                                       3,  4,  5,  6,  7,  8,  11, 13, 14, 16, 20, 21, 22, 23, 24, 25, 26, 28, 30, 9, 12};
    size_t at = 0, sent = 0;
    std::vector<uint8_t> packet;
    while (at + 2 <= size && sent < MAX_BYTES_PER_INPUT) {
        size_t length = data[at];
        uint8_t kind = data[at + 1];
        at += 2;
        if (kind >= 0xF0) {
            // Only map chunks need thousands of repeats (to reach the cap); other packets get a few,
            // so that no input spends its time allocating a transfer buffer per map start.
            size_t repeats = (length + 1) * size_t(kind - 0xEF);
            if (!packet.empty() && packet[0] != PACKET_MAP_CHUNK && repeats > OTHER_REPEATS)
                repeats = OTHER_REPEATS;
            for (size_t i = 0; i < repeats && !packet.empty() && sent < MAX_BYTES_PER_INPUT; i++) {
                network_dispatch(packet.data(), int(packet.size()));
                sent += packet.size();
            }
            continue;
        }
        if (kind >= LONG_KIND)
            length *= LONG_UNIT;
        else if (length & 0x80)
            length = (length & 0x7F) * 8;
        packet.clear();
        if (kind < 0xC0) {
            packet.push_back(favoured[kind % sizeof favoured]);
        } else {
            if (at >= size)
                break;
            packet.push_back(data[at++]);
        }
        size_t n = length < size - at ? length : size - at;
        packet.insert(packet.end(), data + at, data + at + n);
        at += n;
        network_dispatch(packet.data(), int(packet.size()));
        sent += packet.size();
    }
    network_dispatch(nullptr, 0);
    check_records();
    network_map_reset();
    network_dispatch_new_session();
    return 0;
}
