// Arbitrary client packets through the development server's reader: length-prefixed packets (id byte
// first) against a fixed challenge; every packet is either read or counted as malformed. The same
// packets then go to its game, from clients in turn, with its clock running and its bots playing, and
// to a match with its rules and bots of its own; what either sends out must be packets a client can
// read.
#include "devserver.h"
#include "game.h"

#include "net/network_packets.h"

#include "base/log.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Every packet the game sends must read as what its id says it is.
void check_sent(int, int, int id, const uint8_t* payload, int length) {
    const PacketInfo* info = packet_info(id, PACKET_TO_CLIENT);
    if (!info || !packet_check(*info, payload, length))
        abort();
}

DevPlay* game(void) {
    static DevPlay* play = [] {
        DevPlayOptions o;
        o.bots = 3;
        o.bot_start_ms = 0;
        o.bot_step_ms = 50;
        o.bot_loop = true;
        o.bot_script = {DEVBOT_JOIN, DEVBOT_WALK, DEVBOT_JUMP, DEVBOT_DIE, DEVBOT_CHAT, DEVBOT_LEAVE};
        o.respawn_seconds = 0;
        o.events = {DEVEVENT_KILL, DEVEVENT_CHAT, DEVEVENT_HP, DEVEVENT_INTEL, DEVEVENT_LEFT};
        o.event_ms = 10;
        o.faults.unknown_ids = true;
        // No map: every column reads as the bottom layer.
        return devgame_create(o, {}, 0, check_sent)->play;
    }();
    return play;
}

DevPlay* match(void) {
    static DevPlay* play = [] {
        DevPlayOptions o;
        o.match = true;
        o.bots = 3;
        o.respawn_seconds = 0;
        o.capture_limit = 1;
        return devgame_create(o, {}, 0, check_sent)->play;
    }();
    return play;
}

// The packets from clients 0 to 3 in turn, a 60th of a second apart.
void play_packets(DevPlay* play, double* now, const uint8_t* data, size_t size) {
    for (int id = 0; id < 4; id++)
        devplay_client_ready(play, id);
    size_t at = 0;
    int packets = 0;
    while (at < size) {
        size_t length = data[at++];
        size_t n = length < size - at ? length : size - at;
        devplay_client_packet(play, packets % 4, data + at, int(n));
        *now += 1.0 / 60.0;
        devplay_tick(play, *now);
        at += n;
        packets++;
    }
    for (int id = 0; id < 4; id++)
        devplay_client_left(play, id);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t challenge[DEVSERVER_CHALLENGE_SIZE] = {1, 2, 3, 4};
    DevServerStatus status;
    size_t at = 0;
    int packets = 0;
    while (at < size) {
        size_t length = data[at++];
        size_t n = length < size - at ? length : size - at;
        devserver_read_client_packet(&status, (packets & 1) ? nullptr : challenge, data + at, int(n));
        at += n;
        packets++;
    }
    if (status.malformed > packets || (status.map_cached != -1 && status.map_cached > 255))
        abort();

    static double game_now = 0.0, match_now = 0.0;
    play_packets(game(), &game_now, data, size);
    play_packets(match(), &match_now, data, size);
    return 0;
}
