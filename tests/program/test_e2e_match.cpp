// A match against bots, whole: the development server runs a match of 7 bots on the generated map,
// a client in this process joins it and stands still, and every world update it receives is checked:
// no bot ever stands inside a block of the client's map, and none moves faster than the player
// physics lets a body move. Within a minute every bot has gone more than 20 blocks, bots have fired,
// and the server's log has a kill or a capture; the server counts the bots among its players.
#include "support/test_network_fixture.h"

#include "game/event_handlers.h"
#include "game/player.h"
#include "world/map.h"
#include "world/map_physics.h"

#include <nlohmann/json.hpp>

#include <cmath>

using namespace net_test;

namespace {

constexpr int BOTS = 7;
constexpr double MATCH_SECONDS = 60.0;
constexpr float ENOUGH_WALKED = 20.0f;
// The fastest a body goes across: sprinting on the ground, the speed v where v = (v + 1.3 dt) /
// (4 dt + 1) holds, 1.3 / 4 blocks per 1/32 s, times 32. Falls go up to 32 blocks a second.
constexpr float FASTEST_ACROSS = 1.3f / 4.0f * 32.0f;
constexpr float FASTEST_DOWN = 32.0f;
constexpr float CLIMB = 1.0f;
// World updates come ten times a second, each where the server's steps left the bodies; the client
// sees them when they arrive, which a loaded machine may hold up. Speeds are measured over a second
// or more of arrivals, given this much time more; from one update to the next, no body jumps farther
// than a second's worth.
constexpr double SPEED_WINDOW = 1.0;
constexpr double ARRIVAL_SLACK = 0.2;
// The body's clip points as the physics tests them, a hair inside: its corners across and its levels
// from the head (0.45 above the position) to the feet (2.25 below it).
constexpr float BODY_HALF = 0.44f;
constexpr float BODY_LEVELS[] = {-0.44f, 0.46f, 1.36f, 2.24f};

using Clock = std::chrono::steady_clock;

struct Sample {
    float at[3];
    Clock::time_point when;
};

struct BotTrack {
    std::vector<Sample> life; // since its spawn, at most a little more than the speed window
    float walked = 0.0f;
    int inside_updates = 0;   // updates in a row it stood inside a block
};

struct MatchWatch {
    BotTrack bots[PLAYERS_MAX];
    int checked_moves = 0;
    int too_fast = 0;
    int inside = 0;
    int shots = 0;
    std::string first_fault;
};
MatchWatch* watch = nullptr;

bool solid_at(float x, float y, float z) {
    if (!(x >= 0.0f && x < 512.0f && y >= 0.0f && y < 512.0f) || !(z < 64.0f))
        return true;
    if (z < 0.0f)
        return false;
    const int layer = z >= 63.0f ? 62 : int(z); // the physics' own rule for the bottom layer
    return !map_isair(int(x), 63 - layer, int(y));
}

bool inside_a_block(const float at[3]) {
    for (float level : BODY_LEVELS)
        for (float dx : {-BODY_HALF, BODY_HALF})
            for (float dy : {-BODY_HALF, BODY_HALF})
                if (solid_at(at[0] + dx, at[1] + dy, at[2] + level))
                    return true;
    return false;
}

void fault(const std::string& what) {
    if (watch->first_fault.empty())
        watch->first_fault = what;
}

bool faster_than_a_body(const Sample& from, const float at[3], Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - from.when).count() + ARRIVAL_SLACK;
    const float across = std::hypot(at[0] - from.at[0], at[1] - from.at[1]);
    const float down = std::fabs(at[2] - from.at[2]);
    return across > FASTEST_ACROSS * seconds || down > FASTEST_DOWN * seconds + CLIMB;
}

void check_move(int id, BotTrack& t, const float at[3], Clock::time_point now) {
    const Sample& last = t.life.back();
    t.walked += std::hypot(at[0] - last.at[0], at[1] - last.at[1]);
    // Against the newest sample a whole window old, and against the last one with a window's slack.
    const Sample* window = nullptr;
    for (const Sample& s : t.life)
        if (std::chrono::duration<double>(now - s.when).count() >= SPEED_WINDOW)
            window = &s;
    Sample last_but_slack = last;
    last_but_slack.when -= std::chrono::milliseconds(int(SPEED_WINDOW * 1000));
    watch->checked_moves++;
    if ((window && faster_than_a_body(*window, at, now)) || faster_than_a_body(last_but_slack, at, now)) {
        watch->too_fast++;
        const Sample& from = window ? *window : last;
        fault("bot " + std::to_string(id) + " from " + std::to_string(from.at[0]) + " " + std::to_string(from.at[1]) +
              " to " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " in " +
              std::to_string(std::chrono::duration<double>(now - from.when).count()) + " s");
    }
}

void check_bot(int id, const float at[3], Clock::time_point now) {
    BotTrack& t = watch->bots[id];
    if (!t.life.empty())
        check_move(id, t, at, now);
    t.inside_updates = inside_a_block(at) ? t.inside_updates + 1 : 0;
    // One update may come before the client's map has let go of blocks that no longer hang on anything.
    if (t.inside_updates == 2) {
        watch->inside++;
        fault("bot " + std::to_string(id) + " inside a block at " + std::to_string(at[0]) + " " +
              std::to_string(at[1]) + " " + std::to_string(at[2]));
    }
    t.life.push_back({{at[0], at[1], at[2]}, now});
    while (t.life.size() > 2 && std::chrono::duration<double>(now - t.life[1].when).count() > SPEED_WINDOW)
        t.life.erase(t.life.begin());
}

// After the game's own handler: records of player i, 24 bytes each, for the bots alive on the client.
void on_world_update(const PacketWorldUpdate* u) {
    const auto now = Clock::now();
    if (u->length % PACKET_WORLD_RECORD_SIZE != 0)
        return;
    for (int id = DEVPLAY_FIRST_BOT_ID; id < DEVPLAY_FIRST_BOT_ID + BOTS; id++) {
        PacketWorldUpdateRecord r;
        if ((id + 1) * PACKET_WORLD_RECORD_SIZE > u->length ||
            !read_PacketWorldUpdateRecord(u->records + id * PACKET_WORLD_RECORD_SIZE, PACKET_WORLD_RECORD_SIZE, &r))
            continue;
        if (!players[id].connected || !players[id].alive) {
            watch->bots[id].life.clear();
            continue;
        }
        const float at[3] = {r.x, r.y, r.z};
        check_bot(id, at, now);
    }
}

// A spawn moves a body without walking: its track starts again.
void on_create(const PacketCreatePlayer* c) { watch->bots[c->player_id].life.clear(); }

void on_weapon_input(const PacketWeaponInput* w) {
    if (w->player_id >= DEVPLAY_FIRST_BOT_ID && (w->buttons & PLAYER_BUTTON_PRIMARY))
        watch->shots++;
}

class E2EMatchThread : public SessionFixture {
protected:
    MatchWatch seen;

    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }

    void SetUp() override {
        SessionFixture::SetUp();
        event_handlers_init();
        players_reset();
        watch = &seen;
        network_on(on_world_update);
        network_on(on_create);
        network_on(on_weapon_input);
    }

    void TearDown() override {
        network_off(on_world_update);
        network_off(on_create);
        network_off(on_weapon_input);
        watch = nullptr;
        SessionFixture::TearDown();
    }

    bool enter_team(uint8_t team) {
        PacketExistingPlayer e{};
        e.player_id = local_player_id;
        e.team = team;
        e.weapon = WEAPON_RIFLE;
        e.tool = TOOL_GUN;
        snprintf(e.name, sizeof e.name, "Watcher");
        network_send_record(e);
        return pump([] { return network_logged_in != 0; }, 5000);
    }

    bool all_walked() const {
        for (int id = DEVPLAY_FIRST_BOT_ID; id < DEVPLAY_FIRST_BOT_ID + BOTS; id++)
            if (seen.bots[id].walked <= ENOUGH_WALKED)
                return false;
        return true;
    }

    bool fought() { return log_text().find("killed by player") != std::string::npos || log_text().find("captures the intel") != std::string::npos; }
};

} // namespace

TEST_F(E2EMatchThread, BotsPlayTheMatchByThePhysicsAlone) {
    DevServerOptions o = options();
    o.map_path = std::string(TW_GAME_DIR) + "/maps/default.vxl";
    ASSERT_TRUE(exists(o.map_path));
    o.match = true;
    o.bots = BOTS;
    start(o);
    ASSERT_TRUE(join());
    ASSERT_TRUE(enter_team(0));
    // The bots are players of the game for everybody who asks: the LAN answer counts them and the
    // client beside them.
    auto lan = nlohmann::json::parse(udp_ask(devserver_port(server), "HELLOLAN"), nullptr, false);
    ASSERT_TRUE(lan.is_object());
    EXPECT_EQ(lan.value("players_current", 0), BOTS + 1);

    // The client stands still and watches.
    const bool played = pump([&] { return all_walked() && seen.shots > 0 && fought(); }, int(MATCH_SECONDS * 1000));
    for (int id = DEVPLAY_FIRST_BOT_ID; id < DEVPLAY_FIRST_BOT_ID + BOTS; id++) {
        EXPECT_TRUE(players[id].connected) << id;
        EXPECT_GT(seen.bots[id].walked, ENOUGH_WALKED) << "bot " << id << " (" << players[id].name << ")";
    }
    EXPECT_GT(seen.shots, 0) << "no bot fired";
    EXPECT_TRUE(fought()) << "no kill and no capture in the server's log";
    EXPECT_TRUE(played);
    EXPECT_GT(seen.checked_moves, 100);
    EXPECT_EQ(seen.too_fast, 0) << seen.first_fault;
    EXPECT_EQ(seen.inside, 0) << seen.first_fault;
}
