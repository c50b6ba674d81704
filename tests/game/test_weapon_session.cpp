// The guns against the development server on loopback: the packets of a shot (an orientation per
// pellet, the buttons once, a hit with the part the client's own hit test found), the server's
// answer to them (health, kills with their kill type), the reload and its acknowledgement, which may
// arrive in the middle of a shotgun's reload, and a bot that shoots back.
#include "game/weapon.h"

#include "game/camera.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/inventory.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "render/player_render.h"
#include "support/player_scene.h"
#include "support/test_network_fixture.h"

#include <cmath>

using namespace net_test;

namespace {

constexpr int BOT = DEVPLAY_FIRST_BOT_ID;
// The bot stands this far ahead of the local player (who faces -x in team 1).
constexpr float BOT_AHEAD = 6.0f;

double weapon_test_time = 0.0;
double weapon_test_clock(void) { return static_cast<double>(static_cast<float>(weapon_test_time)); }

class WeaponSessionThread : public SessionFixture {
  protected:
    static void SetUpTestSuite() { map_init(); }

    void SetUp() override {
        SessionFixture::SetUp();
        player_scene::load_models();
        weapon_test_time = 100.0;
        tool_set_clock(weapon_test_clock);
        effects_set_clock(weapon_test_clock);
        body_set_clock(weapon_test_clock);
        weapon_set_hooks({});
        event_handlers_init();
        tool_init();
        tracer_init();
    }

    void TearDown() override {
        tool_set_clock(nullptr);
        effects_set_clock(nullptr);
        body_set_clock(nullptr);
        SessionFixture::TearDown();
    }

    DevServerOptions fight_options() {
        DevServerOptions o = options();
        o.bots = 1;
        o.bot_script = {DEVBOT_JOIN};
        o.bot_start_ms = 50;
        o.spawn_spread = 0.0f;
        o.respawn_seconds = 1;
        return o;
    }

    // Into team 1 with the weapon, and the bot placed before the local player's eyes.
    void enter(const DevServerOptions& o, int weapon) {
        start(o);
        ASSERT_TRUE(join());
        PacketExistingPlayer e{};
        e.player_id = local_player_id;
        e.team = 1;
        e.weapon = static_cast<uint8_t>(weapon);
        e.tool = TOOL_GUN;
        e.red = e.green = e.blue = 111;
        snprintf(e.name, sizeof e.name, "Shooter");
        network_send_record(e);
        ASSERT_TRUE(pump([] { return network_logged_in && players[local_player_id].connected; }));
        id = local_player_id;
        me().eye = me().position;
        me().held_item = TOOL_GUN;
        me().item_lowered_time = me().tool_use_time = 0.0f;
        ASSERT_TRUE(pump([] { return players[BOT].connected && players[BOT].alive; }));
        place_bot();
    }

    // The bot stands on the ground BOT_AHEAD blocks along -x from the local player, facing him.
    void place_bot() {
        const DevPlayer d = devplay_player(play(), id);
        const float x = d.position[0] - BOT_AHEAD, y = d.position[1];
        devserver_command(server, [x, y](DevPlay* p) {
            const float at[3] = {x, y, devplay_ground(p, x, y)};
            const float facing[3] = {1.0f, 0.0f, 0.0f};
            devplay_move(p, BOT, at, facing);
        });
        ASSERT_TRUE(pump([&] { return std::fabs(players[BOT].position.x - x) < 0.01f; }));
        players[BOT].eye = players[BOT].position;
        players[BOT].orientation_smooth = players[BOT].orientation;
    }

    int id = 0;
    static Player& me() { return players[local_player_id]; }
    DevPlay* play() { return devserver_play(server); }

    // Aims the local player at the middle of the stretch of polar angles over which his own hit test
    // finds that part of the bot; false when no angle finds it.
    static bool aim_at(int part) {
        Player& p = me();
        const float eye_y = p.eye.y + player_height(&p);
        const float dx = players[BOT].position.x - p.eye.x, dz = players[BOT].position.z - p.eye.z;
        const float yaw = std::atan2(dx, dz);
        float first = -1.0f, last = -1.0f;
        for (float polar = 1.0f; polar < 2.2f; polar += 0.002f) {
            const PlayerVec3 d = {std::sin(polar) * std::sin(yaw), std::cos(polar), std::sin(polar) * std::cos(yaw)};
            HitResult hit;
            camera_hit(&hit, local_player_id, p.eye.x, eye_y, p.eye.z, d.x, d.y, d.z, WEAPON_RANGE);
            if (hit.type == HIT_PLAYER && hit.player == BOT && hit.part == part) {
                if (first < 0.0f)
                    first = polar;
                last = polar;
            }
        }
        if (first < 0.0f)
            return false;
        const float polar = (first + last) / 2;
        p.orientation = {std::sin(polar) * std::sin(yaw), std::cos(polar), std::sin(polar) * std::cos(yaw)};
        p.orientation_smooth = p.orientation;
        camera_set_angles(yaw, polar);
        return true;
    }

    void settle(int ms = 300) {
        pump([] { return false; }, ms);
    }

    std::vector<DevServerPacket> received(int packet_id) {
        std::vector<DevServerPacket> out;
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == packet_id)
                out.push_back(p);
        return out;
    }

    std::vector<DevHit> hits_by(int shooter) {
        std::vector<DevHit> out;
        for (const DevHit& h : devplay_hits(play()))
            if (h.shooter == shooter)
                out.push_back(h);
        return out;
    }

    static void later(double seconds) { weapon_test_time += seconds; }

    // One frame of the local weapon with the trigger held.
    static void fire_once() {
        me().buttons = PLAYER_BUTTON_PRIMARY;
        later(1.5);
        weapon_update(tool_now());
    }
};

TEST_F(WeaponSessionThread, ARifleHeadshotReachesTheServerWithItsPartAndKills) {
    enter(fight_options(), WEAPON_RIFLE);
    ASSERT_TRUE(aim_at(1)) << "the head is in reach";
    settle();
    fire_once();
    EXPECT_EQ(local_ammo, 9);
    ASSERT_TRUE(pump([&] { return !received(PACKET_HIT).empty(); }));
    const std::vector<DevServerPacket> hits = received(PACKET_HIT);
    ASSERT_EQ(hits.size(), 1u);
    ASSERT_EQ(hits[0].payload.size(), 2u);
    EXPECT_EQ(hits[0].payload[0], BOT);
    EXPECT_EQ(hits[0].payload[1], 1) << "the head";
    ASSERT_EQ(hits_by(id).size(), 1u);
    EXPECT_EQ(hits_by(id)[0].type, 1);

    // A headshot kills at once, and the kill feed says so.
    ASSERT_TRUE(pump([] { return !players[BOT].alive; }));
    EXPECT_NE(std::string(chat_store.lines[CHAT_LIST_KILLS][0].text).find("Shooter killed Bot 1 (Headshot)"),
              std::string::npos)
        << chat_store.lines[CHAT_LIST_KILLS][0].text;
    EXPECT_EQ(players[id].score, 1);
    // And the bot comes back after the respawn time.
    EXPECT_TRUE(pump([] { return players[BOT].alive != 0; }, 5000));
}

TEST_F(WeaponSessionThread, AShotgunShotSendsEightOrientationsOneButtonChangeAndItsHits) {
    enter(fight_options(), WEAPON_SHOTGUN);
    ASSERT_TRUE(aim_at(0)) << "the torso is in reach";
    settle(); // the aim goes out with the regular updates first
    const size_t orientations = received(PACKET_ORIENTATION_DATA).size();
    const size_t inputs = received(PACKET_WEAPON_INPUT).size();
    fire_once();
    ASSERT_TRUE(pump([&] { return received(PACKET_ORIENTATION_DATA).size() >= orientations + 8; }));
    settle();
    EXPECT_EQ(received(PACKET_ORIENTATION_DATA).size(), orientations + 8);
    EXPECT_EQ(received(PACKET_WEAPON_INPUT).size(), inputs + 1);
    EXPECT_EQ(tracers_count(), 8);
    // Every pellet the client saw hit went to the server with the victim and the part it hit.
    const std::vector<DevServerPacket> hits = received(PACKET_HIT);
    ASSERT_GE(hits.size(), 1u);
    EXPECT_LE(hits.size(), 8u);
    for (const DevServerPacket& h : hits) {
        ASSERT_EQ(h.payload.size(), 2u);
        EXPECT_EQ(h.payload[0], BOT);
        EXPECT_LE(h.payload[1], 3);
    }
    // The server took them until the bot was dead: two torso hits kill.
    EXPECT_GE(hits_by(id).size(), 1u);
}

TEST_F(WeaponSessionThread, TheServersReloadCountsAreTakenAndTheShotgunNeverOverfills) {
    enter(fight_options(), WEAPON_SHOTGUN);
    inventory_set_ammo(2, 48);
    weapon_reload();
    ASSERT_EQ(local_inventory.reloading, 1);
    ASSERT_TRUE(pump([&] { return !received(PACKET_WEAPON_RELOAD).empty(); }));
    const DevServerPacket r = received(PACKET_WEAPON_RELOAD)[0];
    ASSERT_EQ(r.payload.size(), 3u);
    EXPECT_EQ(r.payload[1], 2) << "the counts before the reload";
    EXPECT_EQ(r.payload[2], 48);
    // The server's answer comes at once, with the magazine full: in the middle of the shell steps.
    ASSERT_TRUE(pump([] { return local_ammo == 6; }));
    EXPECT_EQ(local_ammo_reserved, 44);
    EXPECT_EQ(local_inventory.reloading, 1);
    later(0.5);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 6) << "no seventh shell";
    EXPECT_EQ(local_ammo_reserved, 44);
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(devplay_ammo(play(), id).magazine, 6);
    EXPECT_EQ(devplay_ammo(play(), id).reserve, 44);
}

TEST_F(WeaponSessionThread, ARifleReloadEndsWithTheServersCounts) {
    enter(fight_options(), WEAPON_RIFLE);
    inventory_set_ammo(3, 50);
    weapon_reload();
    ASSERT_TRUE(pump([] { return local_ammo == 10; }));
    EXPECT_EQ(local_ammo_reserved, 43);
    later(2.5);
    weapon_update(tool_now());
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(local_ammo, 10);
    EXPECT_EQ(local_ammo_reserved, 43);
}

TEST_F(WeaponSessionThread, AHitBotShootsBackWhenAsked) {
    DevServerOptions o = fight_options();
    o.shoot_back = true;
    o.bot_step_ms = 3000;
    enter(o, WEAPON_RIFLE);
    ASSERT_TRUE(aim_at(0));
    settle();
    fire_once();
    ASSERT_TRUE(pump([&] { return hits_by(id).size() == 1; }));
    // The bot turns, holds its trigger and hits back: the client hears of its health from the server.
    ASSERT_TRUE(pump([] { return local_health < 100; }, 5000));
    EXPECT_FALSE(hits_by(BOT).empty());
    EXPECT_EQ(hits_by(BOT)[0].victim, id);
    ASSERT_TRUE(pump([] { return (players[BOT].buttons & PLAYER_BUTTON_PRIMARY) != 0; }));
    EXPECT_EQ(players[BOT].held_item, TOOL_GUN);
    // Its shots are simulated on the client: a tracer for each.
    const int before = tracers_count();
    later(1.0);
    remote_fire_update(&players[BOT], BOT, tool_now());
    EXPECT_EQ(tracers_count(), before + 1);
    // Two of its rifle's torso hits kill the local player.
    ASSERT_TRUE(pump([] { return local_health == 0; }, 5000));
    EXPECT_TRUE(pump([] { return !players[local_player_id].alive; }));
}

} // namespace
