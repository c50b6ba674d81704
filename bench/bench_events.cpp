// The game events at the rate a full server sends them: a world update of 256 players handed to
// the dispatcher and its handler (ten of these a second), and a chat line added to the store.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "base/log.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/events.h"
#include "game/player.h"
#include "net/network.h"

namespace {

void join_all(void) {
    players_reset();
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = players[id];
        p.connected = 1;
        p.alive = 1;
        p.team = uint8_t(id % 2);
    }
    player_set_local_id(0);
}

void bench_world_update_256(benchmark::State& state) {
    network_init();
    event_handlers_init();
    join_all();
    std::vector<uint8_t> packet(1, PACKET_WORLD_UPDATE);
    for (int id = 0; id < PLAYERS_MAX; id++) {
        PacketWorldUpdateRecord r{100.0f + id, 200.0f, 40.0f, 1.0f, 0.0f, 0.0f};
        uint8_t b[PACKET_WORLD_RECORD_SIZE];
        write_PacketWorldUpdateRecord(&r, b, int(sizeof b));
        packet.insert(packet.end(), b, b + sizeof b);
    }
    float shift = 0.0f;
    for (auto _ : state) {
        // Every record moves its player, as in a game where everybody walks.
        shift = shift > 0.5f ? 0.0f : shift + 0.25f;
        for (int id = 0; id < PLAYERS_MAX; id++)
            players[id].position.x = shift;
        network_dispatch(packet.data(), int(packet.size()));
        benchmark::DoNotOptimize(players[PLAYERS_MAX - 1].position);
    }
    state.counters["players"] = PLAYERS_MAX;
}
BENCHMARK(bench_world_update_256);

// The small events of players in the game, each packet held to its fields' ranges before its
// handler: input, buttons, tool, block colour and a player record, for all 256 players in turn.
void bench_player_events_256(benchmark::State& state) {
    network_init();
    event_handlers_init();
    join_all();
    std::vector<std::vector<uint8_t>> packets;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const uint8_t p = uint8_t(id);
        packets.push_back({PACKET_INPUT_DATA, p, 0x11});
        packets.push_back({PACKET_WEAPON_INPUT, p, 1});
        packets.push_back({PACKET_SET_TOOL, p, uint8_t(id % 4)});
        packets.push_back({PACKET_SET_COLOR, p, 1, 2, 3});
        packets.push_back({PACKET_EXISTING_PLAYER, p, uint8_t(id % 2), uint8_t(id % 3), 2, 5, 0, 0, 0, 1, 2, 3, 'P', 0});
    }
    for (auto _ : state) {
        for (const std::vector<uint8_t>& packet : packets)
            network_dispatch(packet.data(), int(packet.size()));
        benchmark::DoNotOptimize(players[PLAYERS_MAX - 1].held_item);
    }
    state.counters["packets"] = double(packets.size());
}
BENCHMARK(bench_player_events_256);

void bench_chat_add(benchmark::State& state) {
    // The chat list logs each line; the benchmark measures the store, not the console.
    log_threshold_set(LOG_WARN);
    for (auto _ : state)
        chat_add(CHAT_LIST_CHAT, EVENTS_WHITE, "Somebody (Blue): a line of an ordinary length for a chat");
    log_threshold_set(LOG_INFO);
}
BENCHMARK(bench_chat_add);

} // namespace
