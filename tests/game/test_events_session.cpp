// The game's events over a real session with the development server on loopback: joining and
// spawning, the local player's reports, bots joining, walking and leaving, events on request, and
// the faulty servers the development server imitates. The server runs on a thread of its own.
#include "support/test_network_fixture.h"

#include "bots.h"

#include "game/camera.h"
#include "game/controller.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/events.h"
#include "game/inventory.h"
#include "game/player.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>

using namespace net_test;

namespace {

constexpr float STEP = 1.0f / 60.0f;
// Bots take consecutive ids from here, so the second bot is FIRST_BOT + 1.
constexpr uint8_t FIRST_BOT = DEVPLAY_FIRST_BOT_ID;
// The served map (make_vxl with its top at 62) is flat: a standing player rests at wire z 62 - 2.255.
constexpr float STANDING_Z = 62.0f - 2.255f;

class EventsSessionThread : public SessionFixture {
protected:
    static void SetUpTestSuite() { map_init(); }

    void SetUp() override {
        SessionFixture::SetUp();
        event_handlers_init();
        players_reset();
        chat_clear();
    }

    // Settings for a server with bots. Without a script the bots keep the server's default
    // behaviour; a script that does not parse fails the test with the parser's message. step_ms is
    // the pace of the script: a very long step holds a bot where it is.
    DevServerOptions bot_options(int bots, const char* script, int step_ms = 300) {
        DevServerOptions o = options();
        o.bots = bots;
        std::string error;
        if (script) {
            EXPECT_TRUE(devbots_parse_script(script, &o.bot_script, &error)) << error;
        }
        o.bot_step_ms = step_ms;
        // Long enough for the map transfer and the session's first second, so tests see the
        // scripts from their start.
        o.bot_start_ms = 1500;
        // Farther than the 3 blocks BotJoinsWalksAndLeaves waits for, so that wait can be met.
        o.walk_blocks = 4.0f;
        // Short enough for the tests that wait for a dead player to come back.
        o.respawn_seconds = 1;
        return o;
    }

    // The session and the players' physics as the main loop runs them, until done() or the time is up.
    static bool play(const std::function<bool()>& done, int timeout_ms = 10000) {
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::milliseconds(timeout_ms);
        double simulated = 0.0;
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            network_update();
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (; simulated + STEP <= elapsed; simulated += STEP) {
                controller_step(float(simulated));
                players_update(STEP, 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Not a plain sleep: the condition is never met, so the session and the physics keep running
    // for the full time.
    static void idle(int ms) { play([] { return false; }, ms); }

    // Joins the game in a team as the join flow does; true once the server created the player.
    bool enter_team(uint8_t team, uint8_t weapon, const char* name) {
        // Needs a finished join(), since the record carries the player id the server gave out. The
        // three colour bytes differ so that a swapped channel would show on the server side.
        PacketExistingPlayer e{};
        e.player_id = local_player_id;
        e.team = team;
        e.weapon = weapon;
        e.tool = TOOL_GUN;
        e.blue = 10;
        e.green = 20;
        e.red = 30;
        snprintf(e.name, sizeof e.name, "%s", name);
        network_send_record(e);
        return play([] { return network_logged_in != 0; }, 5000);
    }

    static bool finite(const Player& p) {
        return std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z) &&
               std::isfinite(p.orientation.x) && std::isfinite(p.orientation.y) && std::isfinite(p.orientation.z);
    }

    // Height is left out, so a jump or a fall does not count as walking.
    static float horizontal_distance(PlayerVec3 a, PlayerVec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

} // namespace

TEST_F(EventsSessionThread, ClientJoinsSpawnsAndIsLoggedIn) {
    start(options());
    ASSERT_TRUE(join());
    // Being connected with the world loaded is not yet being in the game: that takes the team
    // choice sent by enter_team().
    EXPECT_EQ(network_logged_in, 0);
    const uint8_t me = local_player_id;
    ASSERT_TRUE(enter_team(1, WEAPON_SMG, "Tester"));
    const Player& p = players[me];
    EXPECT_EQ(p.connected, 1);
    EXPECT_EQ(p.alive, 1);
    EXPECT_EQ(p.team, 1);
    EXPECT_EQ(p.weapon, WEAPON_SMG);
    EXPECT_STREQ(p.name, "Tester");
    // At the second team's spawn (wire x 400..432, y 240..272), standing on the ground.
    EXPECT_GE(p.position.x, 400.0f);
    EXPECT_LE(p.position.x, 432.0f);
    EXPECT_GE(p.position.z, 240.0f);
    EXPECT_LE(p.position.z, 272.0f);
    // The client's y points up and the wire's z down, so y = 63 - z. Here that is 63 - 59.745 =
    // 3.255.
    EXPECT_FLOAT_EQ(p.position.y, 63.0f - STANDING_Z);
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
    EXPECT_EQ(local_ammo, 30);
    EXPECT_EQ(count(log_text(), "Tester joined the Green team"), 1);
    const DevPlayer server_side = devserver_player(server, me);
    EXPECT_TRUE(server_side.joined);
    EXPECT_EQ(server_side.team, 1);
    EXPECT_EQ(server_side.name, "Tester");
    // The server keeps red first, while the record was filled blue, green, red; 30 is the red sent
    // by enter_team().
    EXPECT_EQ(server_side.color[0], 30);
}

TEST_F(EventsSessionThread, WalkingLocalPlayerReachesTheServer) {
    start(options());
    ASSERT_TRUE(join());
    const uint8_t me = local_player_id;
    ASSERT_TRUE(enter_team(0, WEAPON_RIFLE, "Walker"));
    camera_set_mode(CAMERA_SPECTATOR); // the keys are the test's, not the camera's
    Player& p = players[me];
    const PlayerVec3 spawn = p.position;
    // Facing straight along x with only the forward key down, the player moves along x alone. The
    // check of the last report against the distance walked relies on this.
    p.orientation = {1.0f, 0.0f, 0.0f};
    p.keys = PLAYER_KEY_FORWARD;
    // Walking for over two seconds gives several reports at one a second. The longer stand
    // afterwards lets the player stop and leaves time for one more report from the resting place.
    idle(2200);
    p.keys = 0;
    idle(2500);
    const float walked = horizontal_distance(p.position, spawn);
    EXPECT_GT(walked, 10.0f);
    const std::vector<DevPositionReport> reports = devserver_positions(server, me);
    // The loop and the use of the last report below need these entries, so the test stops here if
    // they are missing.
    ASSERT_GE(reports.size(), 2u);
    // At most one report a second.
    for (size_t i = 1; i < reports.size(); i++)
        EXPECT_GE(reports[i].time - reports[i - 1].time, 0.9) << i;
    // The last one is where the player came to rest, in wire coordinates (x, z, 63 - y).
    const DevPositionReport& last = reports.back();
    EXPECT_NEAR(last.position[0], p.position.x, 0.1f);
    EXPECT_NEAR(last.position[1], p.position.z, 0.1f);
    EXPECT_NEAR(last.position[2], 63.0f - p.position.y, 0.1f);
    EXPECT_NEAR(last.position[0] - spawn.x, walked, 0.1f);
    // The keys went with it, and the server turned them into an input event for the others.
    bool forward = false;
    // The payload is two bytes with the keys in the second. They are compared whole, because
    // forward was the only key held.
    for (const DevServerPacket& packet : devserver_received(server))
        forward |= packet.id == PACKET_INPUT_DATA && packet.payload.size() == 2 && packet.payload[1] == PLAYER_KEY_FORWARD;
    EXPECT_TRUE(forward);
}

TEST_F(EventsSessionThread, BotJoinsWalksAndLeaves) {
    // The whole visit is played once for each of the two world record sizes, with a new server
    // each time.
    for (int form : {24, 25}) {
        SCOPED_TRACE(form);
        DevServerOptions o = bot_options(1, "join,walk,leave");
        o.world_record_size = form;
        start(o);
        // The log keeps the first round's lines, so the second round has to count what was added,
        // not the total.
        const int joins_before = count(log_text(), "Bot 1 joined the Blue team");
        const int leaves_before = count(log_text(), "Bot 1 disconnected");
        ASSERT_TRUE(join());
        const Player& bot = players[FIRST_BOT];
        ASSERT_TRUE(play([&] { return bot.connected != 0; }));
        DevPlay* game = devserver_play(server);
        // Clock and update count are read together here and again after the bot has left; the rate
        // is the difference of the two pairs.
        const double first_time = devplay_now(game);
        const int first_updates = devplay_world_updates_sent(game);
        EXPECT_EQ(bot.team, 0);
        EXPECT_STREQ(bot.name, "Bot 1");
        const PlayerVec3 start_at = bot.position;
        bool forward = false;
        // The forward key is noted on the way, as the bot may have let go of it by the time the
        // distance is reached.
        ASSERT_TRUE(play([&] {
            forward |= (bot.keys & PLAYER_KEY_FORWARD) != 0;
            return horizontal_distance(bot.position, start_at) > 3.0f;
        }));
        EXPECT_TRUE(forward);
        EXPECT_TRUE(finite(bot));
        ASSERT_TRUE(play([&] { return bot.connected == 0; }));
        const std::string log = log_text();
        EXPECT_EQ(count(log, "Bot 1 joined the Blue team"), joins_before + 1);
        EXPECT_EQ(count(log, "Bot 1 disconnected"), leaves_before + 1);
        // About ten world updates a second.
        const double seconds = devplay_now(game) - first_time;
        const int updates = devplay_world_updates_sent(game) - first_updates;
        // Too short a span would make the rate below meaningless, as one update more or less would
        // swing it.
        ASSERT_GT(seconds, 1.0);
        EXPECT_GE(updates / seconds, 8.0);
        EXPECT_LE(updates / seconds, 11.0);
        // The client leaves before its server is stopped. The pointer is cleared so that nothing
        // later uses the stopped server, and the next round starts a fresh one.
        network_disconnect();
        devserver_stop(server);
        server = nullptr;
        chat_clear();
    }
}

TEST_F(EventsSessionThread, PlayersAlreadyInAreAnnouncedToNewcomers) {
    start(bot_options(2, nullptr));
    ASSERT_TRUE(join());
    ASSERT_TRUE(play([] { return players[FIRST_BOT].connected && players[FIRST_BOT + 1].connected; }));
    network_disconnect();
    // The next session finds them in the game: they come as existing players with the world state.
    ASSERT_TRUE(join());
    // Checked right after join() with no further waiting: players already in must be there once
    // joining is done.
    EXPECT_EQ(players[FIRST_BOT].connected, 1);
    EXPECT_EQ(players[FIRST_BOT + 1].connected, 1);
    EXPECT_EQ(players[FIRST_BOT + 1].team, 1);
    EXPECT_EQ(players[FIRST_BOT + 1].weapon, WEAPON_SMG);
    const std::string log = log_text();
    // One line from the first session, when the bot came in, and one from the second, when it was
    // already there.
    EXPECT_EQ(count(log, "Bot 1 joined the Blue team"), 2);
    EXPECT_EQ(count(log, "Bot 2 joined the Green team"), 2);
}

TEST_F(EventsSessionThread, BotScriptStepsReachTheClient) {
    start(bot_options(1, "join,jump,crouch,tool,color,chat,die,wait", 400));
    ASSERT_TRUE(join());
    const Player& bot = players[FIRST_BOT];
    ASSERT_TRUE(play([&] { return bot.connected != 0; }));
    const float ground_y = 63.0f - STANDING_Z;
    // Jump and crouch are over before the tool step ends this wait, so both are recorded while
    // polling; looking afterwards would find the bot standing on the ground.
    float highest = bot.position.y;
    bool crouched = false;
    ASSERT_TRUE(play([&] {
        highest = std::max(highest, bot.position.y);
        crouched |= (bot.keys & PLAYER_KEY_CROUCH) != 0;
        return bot.held_item == TOOL_GRENADE;
    }));
    EXPECT_GT(highest, ground_y + 0.5f) << "the jump";
    EXPECT_TRUE(crouched);
    ASSERT_TRUE(play([&] { return bot.block_color[0] != 111; }));
    // The waits follow the script's order. The chat line stays in the log and could be found late,
    // but the death lasts only about a second and has to be caught in passing.
    ASSERT_TRUE(play([&] { return count(log_text(), "Bot 1 (Blue): Hello from Bot 1") == 1; }));
    ASSERT_TRUE(play([&] { return bot.alive == 0; }));
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][0].text, "Bot 1 fell too far");
    // Respawned a second later by a new create-player.
    ASSERT_TRUE(play([&] { return bot.alive != 0; }));
    // The script had switched the bot to the grenade, so holding the gun again shows that the new
    // spawn resets the held item.
    EXPECT_EQ(bot.held_item, TOOL_GUN);
}

TEST_F(EventsSessionThread, EventsOnRequest) {
    // A step of one minute keeps the bot in the game without moving on in its script, so the
    // events below come from the test's requests.
    start(bot_options(1, "join,wait", 60000));
    ASSERT_TRUE(join());
    const uint8_t me = local_player_id;
    ASSERT_TRUE(enter_team(0, WEAPON_SHOTGUN, "Me"));
    ASSERT_TRUE(play([] { return players[FIRST_BOT].connected != 0; }));

    devserver_send_chat(server, FIRST_BOT, 0, "hello there");
    ASSERT_TRUE(play([] { return std::string(chat_store.lines[0][0].text) == "Bot 1 (Blue): hello there"; }));
    devserver_send_set_hp(server, me, 40, 1, 100.0f, 200.0f, 30.0f);
    ASSERT_TRUE(play([] { return local_health == 40; }));
    // The source of the hit is sent in wire coordinates with height 30 and turned over like a
    // position: 63 - 30 = 33.
    EXPECT_FLOAT_EQ(local_hit_source.y, 33.0f);
    devserver_send_restock(server, me);
    ASSERT_TRUE(play([] { return local_health == 100; }));

    // The arguments are victim, killer, kill type and respawn time. Type 0 gives the "(Rifle)" in
    // the kill line, and the 1 comes back as local_respawn_time.
    devserver_send_kill(server, me, FIRST_BOT, 0, 1);
    ASSERT_TRUE(play([me] { return players[me].alive == 0; }));
    EXPECT_EQ(camera.mode, CAMERA_DEATH);
    EXPECT_EQ(local_respawn_time, 1);
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][0].text, "Bot 1 killed Me (Rifle)");
    // Three seconds leave room for the one-second respawn. Being alive again also has to bring the
    // camera back from the death view.
    ASSERT_TRUE(play([me] { return players[me].alive != 0; }, 3000)) << "respawned by the server";
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);

    devserver_send_intel_pickup(server, FIRST_BOT);
    // Bit 1 is the second team's intel: the bot plays for the first team and carries the other
    // side's.
    ASSERT_TRUE(play([] { return (gamestate.ctf.intels & 2) != 0; }));
    EXPECT_EQ(gamestate.ctf.team_2_holder, FIRST_BOT);
    devserver_send_intel_capture(server, FIRST_BOT, true);
    ASSERT_TRUE(play([] { return std::string(chat_store.popup.text) == "Blue Team Wins!"; }));
    devserver_send_player_left(server, FIRST_BOT);
    ASSERT_TRUE(play([] { return players[FIRST_BOT].connected == 0; }));
    EXPECT_EQ(count(log_text(), "Bot 1 disconnected"), 1);

    // The server's reason ahead of its kick is what the disconnect shows, for 10 seconds.
    devserver_send_chat(server, 255, 2, "Closing time");
    // The reason travels as an ordinary chat message and has to be handled before the kick ends
    // the session, so the client is pumped in between.
    idle(200);
    devserver_kick(server, 10);
    ASSERT_TRUE(play([] { return network_connected == 0; }));
    EXPECT_STREQ(chat_store.popup.text, "Closing time");
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 10.0f);
    EXPECT_EQ(chat_store.popup.color, EVENTS_RED);
}

TEST_F(EventsSessionThread, TerritoriesOnRequest) {
    DevServerOptions o = options();
    o.gamemode = 1;
    start(o);
    ASSERT_TRUE(join());
    // The checks below read the territory part of the game state, so the test stops if the server
    // did not start in that mode.
    ASSERT_EQ(gamestate.gamemode, GAMEMODE_TC);
    devserver_send_progress(server, 1, 0, 2, 0.75f);
    // 0.75 has an exact float value, so comparing with == is sound here; the same goes for the
    // 10.0 further down.
    ASSERT_TRUE(play([] { return gamestate.tc.progress.progress == 0.75f; }));
    devserver_send_territory_capture(server, 1, false, 1);
    ASSERT_TRUE(play([] { return gamestate.tc.territory[1].team == 1; }));
    // Territory 1 of the development server lies at wire (192, 256): sector D5.
    EXPECT_EQ(count(log_text(), "Green have captured D5"), 1);
    devserver_send_move_object(server, 0, 1, 10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(play([] { return gamestate.tc.territory[0].x == 10.0f; }));
}

TEST_F(EventsSessionThread, FaultyServersAreSurvived) {
    struct Case {
        const char* what;
        const char* fault;
    } cases[] = {{"NaN and infinite floats", "nan"},
                 {"a view straight up or down", "vertical"},
                 {"257 world records", "257"},
                 {"unknown players and values out of range", "unknown-ids"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevServerOptions o = bot_options(2, nullptr);
        char* argv[] = {const_cast<char*>("--bad"), const_cast<char*>(c.fault)};
        int i = 0;
        ASSERT_EQ(devplay_parse_option(&o, 2, argv, &i), 1);
        start(o);
        ASSERT_TRUE(join());
        const uint8_t me = local_player_id;
        ASSERT_TRUE(enter_team(0, WEAPON_RIFLE, "Me"));
        camera_set_mode(CAMERA_SPECTATOR);
        const PlayerVec3 bot_at = players[FIRST_BOT].position;
        float bot_moved = 0.0f;
        // Two seconds of play for each fault; with 257 records, until the bot is seen walking (its
        // script starts a moment after the join, later on a loaded machine).
        const bool wait_for_walk = std::string(c.fault) == "257";
        play([&] {
            bot_moved = std::max(bot_moved, horizontal_distance(players[FIRST_BOT].position, bot_at));
            return wait_for_walk && bot_moved > 1.0f;
        }, wait_for_walk ? 8000 : 2000);
        EXPECT_EQ(network_connected, 1);
        EXPECT_EQ(players[me].connected, 1);
        for (int id = 0; id < PLAYERS_MAX; id++) {
            if (!players[id].connected)
                continue;
            EXPECT_TRUE(finite(players[id])) << id;
            EXPECT_TRUE(players[id].team <= 1 || players[id].team == TEAM_SPECTATOR) << id;
            EXPECT_LE(players[id].weapon, WEAPON_SHOTGUN) << id;
            EXPECT_LE(players[id].held_item, TOOL_GRENADE) << id;
        }
        const std::string log = log_text();
        const std::string fault = c.fault;
        if (fault == "nan") {
            for (const char* id : {"Packet id 0: ", "Packet id 1: ", "Packet id 2: ", "Packet id 5: ", "Packet id 6: ",
                                   "Packet id 11: ", "Packet id 12: "})
                EXPECT_EQ(count(log, id), 1) << id;
            EXPECT_EQ(players[250].connected, 0);
            EXPECT_TRUE(std::isfinite(gamestate.ctf.team_1_intel_x));
            // The bots' records were all refused: they stand where they joined.
            EXPECT_FLOAT_EQ(players[FIRST_BOT].position.y, 63.0f - STANDING_Z);
        } else if (fault == "vertical") {
            EXPECT_FLOAT_EQ(std::fabs(players[FIRST_BOT].orientation.y), 1.0f);
            EXPECT_FLOAT_EQ(players[FIRST_BOT].orientation.x, 0.0f);
            EXPECT_NE(players[FIRST_BOT].keys & PLAYER_KEY_FORWARD, 0);
        } else if (fault == "257") {
            EXPECT_EQ(count(log, "records past the last player"), 1);
            EXPECT_GT(bot_moved, 1.0f) << "the records of the players were read";
        } else {
            for (int id = 200; id <= 211; id++)
                EXPECT_EQ(players[id].connected, 0) << id;
            EXPECT_EQ(players[212].connected, 1);
            EXPECT_EQ(players[212].team, TEAM_SPECTATOR);
            EXPECT_EQ(players[212].weapon, WEAPON_RIFLE);
            EXPECT_EQ(players[212].held_item, TOOL_GUN);
            EXPECT_EQ(players[FIRST_BOT].alive, 1) << "kill type 9 is no kill";
            // Team chat from somebody who is not there has no name to show.
            EXPECT_GE(count(log, ": from nobody"), 1);
            EXPECT_EQ(count(log, "(Blue): from nobody") + count(log, "(Green): from nobody"), 0);
        }
        network_disconnect();
        devserver_stop(server);
        server = nullptr;
    }
}

TEST_F(EventsSessionThread, SilentServerShowsNoResponse) {
    // A port nobody answers on: held bound (and never read) through the attempt, so no other
    // test's server can be handed the same port meanwhile.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // The port stays 0, which lets the system pick a free one; getsockname() then tells which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string address = "vxa://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    EXPECT_EQ(network_connect_string(address.c_str()), 0);
    // Closed only after the connection attempt has returned, since closing earlier would free the
    // port while it is still being tried.
    close(fd);
    // After the second attempt the browser shows why, as long as a disconnect reason.
    EXPECT_STREQ(chat_store.popup.text, "No response");
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 10.0f);
    EXPECT_EQ(chat_store.popup.color, EVENTS_RED);
}
