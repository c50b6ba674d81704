#pragma once
// The game's event handlers on the real modules: packets go through the dispatcher as the session
// hands them over, after a map start and a world state that name the teams ("Blue" and "Green") and
// the local player. The clock stands still unless a test moves it; blocks a test places are put back
// afterwards; the log is captured from DEBUG up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_network.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/event_handlers.h"
#include "game/events.h"
#include "game/session.h"
#include "game/inventory.h"
#include "game/particle.h"
#include "game/player.h"
#include "net/network.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace events_test {

using Bytes = std::vector<uint8_t>;

inline double clock_value = 100.0;
inline double held_clock(void) { return clock_value; }

// Team colours of the world state (red, green, blue) and as game colours.
constexpr uint8_t BLUE_TEAM[3] = {16, 32, 255};
constexpr uint8_t GREEN_TEAM[3] = {32, 255, 16};
constexpr uint32_t BLUE_COLOR = 16u | 32u << 8 | 255u << 16;
constexpr uint32_t GREEN_COLOR = 32u | 255u << 8 | 16u << 16;

// The local player's id in the world state of start_map.
constexpr uint8_t EVENTS_LOCAL = 5;

inline void send_raw(int id, const Bytes& payload) {
    Bytes packet(payload.size() + 1);
    packet[0] = uint8_t(id);
    std::copy(payload.begin(), payload.end(), packet.begin() + 1);
    network_dispatch(packet.data(), int(packet.size()));
}

// Lays a record out as the server would and hands it to the dispatcher.
template <typename T>
void send(const T& record) {
    uint8_t buffer[8192];
    int n = packet_write(&record, buffer, int(sizeof buffer));
    send_raw(PacketTraits<T>::id, Bytes(buffer, buffer + n));
}

inline void join(uint8_t id, uint8_t team, uint8_t weapon = WEAPON_RIFLE, const char* name = nullptr) {
    PacketExistingPlayer e{};
    e.player_id = id;
    e.team = team;
    e.weapon = weapon;
    e.tool = TOOL_GUN;
    e.red = e.green = e.blue = 111;
    if (name)
        snprintf(e.name, sizeof e.name, "%s", name);
    else
        snprintf(e.name, sizeof e.name, "P%d", id);
    send(e);
}

inline void create(uint8_t id, uint8_t team, uint8_t weapon, float x, float y, float z, const char* name) {
    PacketCreatePlayer c{};
    c.player_id = id;
    c.team = team;
    c.weapon = weapon;
    c.x = x;
    c.y = y;
    c.z = z;
    snprintf(c.name, sizeof c.name, "%s", name);
    send(c);
}

// A map start and the world state of a game in that mode; TC has territory_count territories at
// (64 i + 10, 100, 40) of team i % 2.
inline void start_map(int mode, int territory_count = 4) {
    send_raw(PACKET_MAP_START, {0, 0, 0, 0});
    PacketStateData s{};
    s.player_id = EVENTS_LOCAL;
    snprintf(s.team_1_name, sizeof s.team_1_name, "Blue");
    snprintf(s.team_2_name, sizeof s.team_2_name, "Green");
    s.team_1_red = BLUE_TEAM[0];
    s.team_1_green = BLUE_TEAM[1];
    s.team_1_blue = BLUE_TEAM[2];
    s.team_2_red = GREEN_TEAM[0];
    s.team_2_green = GREEN_TEAM[1];
    s.team_2_blue = GREEN_TEAM[2];
    s.gamemode = uint8_t(mode);
    s.ctf.capture_limit = 3;
    s.ctf.team_1_intel_x = 10;
    s.ctf.team_2_intel_x = 20;
    s.tc.territory_count = uint8_t(territory_count);
    for (int i = 0; i < 16; i++)
        s.tc.territory[i] = PacketTerritory{64.0f * i + 10.0f, 100.0f, 40.0f, uint8_t(i % 2)};
    send(s);
}

class EventsTest : public ::testing::Test {
protected:
    static constexpr uint8_t LOCAL = EVENTS_LOCAL;
    FILE* log = nullptr;

    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }

    void SetUp() override {
        log = tmpfile();
        ASSERT_NE(log, nullptr);
        log_file_set(log);
        log_threshold_set(LOG_DEBUG);
        clock_value = 100.0;
        effects_set_clock(held_clock);
        network_hooks_set(app_network_hooks());
        ASSERT_EQ(network_init(), 1);
        event_handlers_init();
        session_init(); // the reset at a map start, as start-up wires it
        network_state_reset();
        particle_init();
        camera_set_mode(CAMERA_OVERVIEW);
        start_map(GAMEMODE_CTF);
    }

    void TearDown() override {
        map_physics_wait_idle(2000);
        for (auto b = placed.rbegin(); b != placed.rend(); ++b)
            map_set(b->x, b->y, b->z, b->color);
        placed.clear();
        network_map_reset();
        network_set_logged_in(0);
        effects_set_clock(nullptr);
        log_file_set(nullptr);
        log_threshold_set(LOG_INFO);
        fclose(log);
    }

    static void start_map(int mode, int territory_count = 4) { events_test::start_map(mode, territory_count); }
    static void send_raw(int id, const Bytes& payload) { events_test::send_raw(id, payload); }
    template <typename T>
    static void send(const T& record) {
        events_test::send(record);
    }
    static void join(uint8_t id, uint8_t team, uint8_t weapon = WEAPON_RIFLE, const char* name = nullptr) {
        events_test::join(id, team, weapon, name);
    }
    static void create(uint8_t id, uint8_t team, uint8_t weapon, float x, float y, float z, const char* name) {
        events_test::create(id, team, weapon, x, y, z, name);
    }

    std::string log_text() {
        log_flush();
        fflush(log);
        std::string out;
        rewind(log);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, log)) > 0)
            out.append(buf, n);
        fseek(log, 0, SEEK_END);
        return out;
    }

    int logged(const std::string& what) {
        const std::string text = log_text();
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    // Lines of the log at that level ("WARN", "DEBUG", ...) that contain what.
    int logged_at(const char* level, const std::string& what) {
        const std::string text = log_text();
        int n = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.find(std::string(" ") + level + " ") != std::string::npos && line.find(what) != std::string::npos)
                n++;
            start = end + 1;
        }
        return n;
    }

    // The newest line of a list.
    static const ChatLine& newest(int list) { return chat_store.lines[list][0]; }
    static int lines_in(int list) {
        int n = 0;
        for (const ChatLine& l : chat_store.lines[list])
            n += l.text[0] != 0;
        return n;
    }

    // Sets a block (game coordinates, game colour or MAP_COLOR_AIR); TearDown puts back what was there.
    void put(int x, int y, int z, uint32_t color) {
        uint32_t was = map_isair(x, y, z) ? MAP_COLOR_AIR : map_get(x, y, z);
        placed.push_back({x, y, z, was});
        map_set(x, y, z, color);
    }

private:
    struct Placed {
        int x, y, z;
        uint32_t color;
    };
    std::vector<Placed> placed;
};

} // namespace events_test
