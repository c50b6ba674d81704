#pragma once
// The development server's game in the test's process, with the packets it sends caught instead of
// sent: clients join and send packets by hand, the server's clock is stepped by hand.
#include "game.h"

#include "net/network_packets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace devplay_test {

using Bytes = std::vector<uint8_t>;

struct Sent {
    int to, except, id;
    Bytes payload;
};

class DevPlayFixture : public ::testing::Test {
protected:
    std::vector<Sent> sent;
    DevGame* game = nullptr;
    DevPlay* play = nullptr; // the game's
    double now = 0.0;

    void TearDown() override { devgame_destroy(game); }

    void make(const DevPlayOptions& o, const Bytes& map, int gamemode = 0) {
        game = devgame_create(o, map, gamemode, [this](int to, int except, int id, const uint8_t* p, int n) {
            sent.push_back({to, except, id, Bytes(p, p + n)});
        });
        play = game->play;
    }

    // A packet from the client with this id: the packet id, then the payload as it stands.
    void client_sends(int id, int packet_id, const Bytes& payload) {
        Bytes data(payload.size() + 1);
        data[0] = uint8_t(packet_id);
        std::copy(payload.begin(), payload.end(), data.begin() + 1);
        devplay_client_packet(play, id, data.data(), int(data.size()));
    }

    template <typename T>
    void client_sends(int id, const T& record) {
        uint8_t buffer[PACKET_MAX_PAYLOAD];
        const int n = packet_write(&record, buffer, int(sizeof buffer));
        client_sends(id, PacketTraits<T>::id, Bytes(buffer, buffer + n));
    }

    // A client with its map joins a team with a weapon.
    void join(int id, uint8_t team, uint8_t weapon) {
        devplay_client_ready(play, id);
        PacketExistingPlayer e{};
        e.player_id = uint8_t(id);
        e.team = team;
        e.weapon = weapon;
        e.tool = 2;
        snprintf(e.name, sizeof e.name, "Client %d", id);
        client_sends(id, e);
    }

    // Runs the server's clock on to t in steps of a 60th of a second.
    void run_until(double t, const std::function<void()>& each = nullptr) {
        while (now + 1.0 / 60.0 <= t + 1e-9) {
            now += 1.0 / 60.0;
            devplay_tick(play, now);
            if (each)
                each();
        }
    }

    std::vector<Sent> of(int id) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.id == id)
                out.push_back(s);
        return out;
    }

    template <typename T>
    std::vector<T> records() const {
        std::vector<T> out;
        for (const Sent& s : of(PacketTraits<T>::id))
            out.push_back(read<T>(s));
        return out;
    }

    template <typename T>
    static T read(const Sent& s) {
        T record{};
        EXPECT_TRUE(packet_read(s.payload.data(), int(s.payload.size()), &record));
        return record;
    }
};

} // namespace devplay_test
