// The guns and the grenade, end to end: the real client program on a private X server joins the
// development server on loopback and is played with real X input (xdotool). A click on a bot before
// the cross-hair reaches the server as a hit on the part the cross-hair covers; R sends the reload
// and the server answers it; the tracers of a burst show in the screenshot; a grenade explodes where
// the path worked out by hand from the throw's packet ends. Screenshots are kept in the build folder.
#include "support/e2e_game.h"
#include "support/player_scene.h"

#include "game/camera.h"
#include "game/events.h"
#include "game/player.h"
#include "render/player_render.h"
#include "world/map.h"
#include "world/map_store.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <regex>

using namespace net_test;
using namespace e2e;

namespace {

constexpr int BOT = GAME_BOT;
// The bot stands this far ahead of the client's spawn, along the +x it looks.
constexpr float BOT_AHEAD = 6.0f;
constexpr int GROUND_TOP_Z = FLAT_GROUND_TOP_Z;

struct Rect {
    unsigned left, top, right, bottom;
};
// The middle of the 800 x 600 screen, where the shots fly off to; the gun and its cases are lower
// right, outside it.
constexpr Rect CENTRE = {300, 200, 500, 340};

// The tracers' warm yellows and oranges (body and head of all three models), shaded or not; the sky
// is blue and the ground, a dull brown, lies below the view.
bool tracer_coloured(int r, int g, int b) { return r > 120 && r > g + 20 && b < g - 20; }

size_t count_in(const Image& img, Rect r, const std::function<bool(int, int, int)>& match) {
    size_t n = 0;
    for (unsigned y = r.top; y < r.bottom && y < img.height; y++)
        for (unsigned x = r.left; x < r.right && x < img.width; x++) {
            const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
            n += match(p[0], p[1], p[2]);
        }
    return n;
}

float float_at(const std::vector<uint8_t>& b, size_t at) {
    float f;
    std::memcpy(&f, &b[at], sizeof f);
    return f;
}

// A grenade's flight over the flat ground, step by step in the server's frame as the formulas of
// the bounce give it for this map: gravity first, then the move; a step into the ground's layers
// turns the vertical velocity round (the cell beside in the old layer is always free here), goes back
// to the old position and keeps 0.36 of the velocity.
struct Flight {
    float x, y, z, vx, vy, vz;
};
Flight fly_over_flat_ground(Flight f, int steps) {
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < steps; i++) {
        f.vz += dt;
        const float nx = f.x + f.vx * 32.0f * dt, ny = f.y + f.vy * 32.0f * dt, nz = f.z + f.vz * 32.0f * dt;
        if (std::floor(nz) >= float(GROUND_TOP_Z)) {
            if (std::floor(nz) != std::floor(f.z))
                f.vz = -f.vz;
            f.vx *= 0.36f;
            f.vy *= 0.36f;
            f.vz *= 0.36f;
        } else {
            f.x = nx;
            f.y = ny;
            f.z = nz;
        }
    }
    return f;
}

class E2EGunsThread : public GameFixture {
  protected:
    DevServerOptions guns_options(int bots) { return game_options(bots); }

    static void keep(const std::string& name) {
        if (system(("cp shot.png " + std::string(TW_BINARY_DIR) + "/" + name + ".png").c_str()) != 0)
            ADD_FAILURE() << "could not keep the screenshot";
    }

    Image shot(const std::string& keep_as) {
        Image img;
        EXPECT_TRUE(screenshot(x.display, &img));
        keep(keep_as);
        return img;
    }

    void place_bot() { GameFixture::place_bot(BOT_AHEAD); }
};

// The part the client's cross-hair covers on the bot, worked out here with the same drawing
// transforms the client hit-tests with: the client at its spawn looking along +x (yaw and polar of a
// new player of the first team), the bot where the server put it, facing the client.
int part_under_crosshair(const DevPlayer& client, const DevPlayer& bot, float polar_offset) {
    players_reset();
    player_set_local_id(0);
    Player& b = players[1];
    b.connected = b.alive = 1;
    b.team = 0;
    b.held_item = TOOL_GUN;
    b.position = b.eye = {bot.position[0], 63.0f - bot.position[2], bot.position[1]};
    b.orientation = b.orientation_smooth = {-1.0f, 0.0f, 0.0f};
    const float eye_x = client.position[0], eye_y = 63.0f - client.position[2] + 1.1f, eye_z = client.position[1];
    const float yaw = 1.57075f, polar = 1.57075f + polar_offset;
    const float dx = std::sin(polar) * std::sin(yaw), dy = std::cos(polar), dz = std::sin(polar) * std::cos(yaw);
    HitResult hit;
    camera_hit(&hit, 0, eye_x, eye_y, eye_z, dx, dy, dz, 128.0f);
    return hit.type == HIT_PLAYER ? hit.part : -1;
}

TEST_F(E2EGunsThread, AClickOnABotSendsAHitOnThePartUnderTheCrossHair) {
    start(guns_options(1));
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1));
    ASSERT_NO_FATAL_FAILURE(place_bot());
    // The expected part, and the same a rifle's spread away on either side (the shot may go there).
    player_scene::load_models();
    map_init();
    const DevPlayer me = devplay_player(play(), id), bot = devplay_player(play(), BOT);
    const int part = part_under_crosshair(me, bot, 0.0f);
    ASSERT_GE(part, 0) << "the bot stands before the cross-hair";
    ASSERT_EQ(part_under_crosshair(me, bot, 0.015f), part) << "the aim is well inside the part";
    ASSERT_EQ(part_under_crosshair(me, bot, -0.015f), part);

    ASSERT_NO_FATAL_FAILURE(hold(1, 100));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_HIT, 5000)) << client.text();
    const std::vector<DevServerPacket> hits = received(PACKET_HIT);
    ASSERT_EQ(hits.size(), 1u) << "one rifle shot";
    ASSERT_EQ(hits[0].payload.size(), 2u);
    EXPECT_EQ(hits[0].payload[0], BOT);
    EXPECT_EQ(hits[0].payload[1], part);
    const std::vector<DevHit> taken = devplay_hits(play());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].shooter, id);
    EXPECT_EQ(taken[0].type, part);
    // The orientation went with it: along +x.
    const std::vector<DevServerPacket> aims = received(PACKET_ORIENTATION_DATA);
    ASSERT_FALSE(aims.empty());
    EXPECT_NEAR(float_at(aims.back().payload, 0), 1.0f, 0.01f);
    EXPECT_TRUE(client.running());
}

TEST_F(E2EGunsThread, RSendsTheReloadWithTheCountsAndTheServerAnswers) {
    start(guns_options(0));
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1));
    ASSERT_NO_FATAL_FAILURE(hold(1, 100)); // one round gone
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_ORIENTATION_DATA, 5000));
    wait_ms(700);
    ASSERT_TRUE(key(KEYCODE_R));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_WEAPON_RELOAD, 5000)) << client.text();
    const std::vector<DevServerPacket> r = received(PACKET_WEAPON_RELOAD);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].payload.size(), 3u);
    EXPECT_EQ(r[0].payload[0], id);
    EXPECT_EQ(r[0].payload[1], 9) << "the magazine before the reload";
    EXPECT_EQ(r[0].payload[2], 50) << "the reserve before it";
    // The server's own count after it: the magazine full again from its reserve.
    EXPECT_TRUE(devserver_wait_for(server, [&](DevPlay* g) { return devplay_ammo(g, id).reserve == 49; }, 5000));
    EXPECT_EQ(devplay_ammo(play(), id).magazine, 10);
    // A second R during the reload sends nothing more.
    ASSERT_TRUE(key(KEYCODE_R));
    wait_ms(500);
    EXPECT_EQ(received(PACKET_WEAPON_RELOAD).size(), 1u);
}

TEST_F(E2EGunsThread, ABurstLeavesTracersInTheScreenshot) {
    start(guns_options(0));
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_2)); // the SMG: ten tracers a second
    ASSERT_TRUE(key(twx::KEYCODE_F6));            // no HUD: its counters are yellow too
    // A little above the horizon, where the tracers fly for their half second without a hit.
    ASSERT_TRUE(x.xdotool("mousemove_relative -- 0 -60"));
    wait_ms(500);
    const Image before = shot("e2e_guns_before_burst");
    const size_t warm_before = count_in(before, CENTRE, tracer_coloured);

    ASSERT_TRUE(x.xdotool("mousedown 1"));
    size_t warm = 0;
    Image during;
    for (int tries = 0; tries < 20 && warm < warm_before + 2; tries++) {
        during = shot("e2e_guns_burst");
        warm = count_in(during, CENTRE, tracer_coloured);
    }
    ASSERT_TRUE(x.xdotool("mouseup 1"));
    EXPECT_GE(warm, warm_before + 2) << "tracers in the middle of the screen";
    EXPECT_GT(received(PACKET_ORIENTATION_DATA).size(), 1u);
    EXPECT_TRUE(client.running());
}

TEST_F(E2EGunsThread, AThrownGrenadeExplodesWhereTheHandComputedPathEnds) {
    start(guns_options(0));
    ASSERT_NO_FATAL_FAILURE(join_game(KEYCODE_1));
    ASSERT_TRUE(key(KEYCODE_4));
    wait_ms(900); // the grenade comes up
    // Pin out, held for two and a half seconds: about half a second of fuse left for the flight.
    ASSERT_NO_FATAL_FAILURE(hold(1, 2500));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_GRENADE, 5000)) << client.text();
    const std::vector<DevServerPacket> g = received(PACKET_GRENADE);
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].payload.size(), 29u);
    const float fuse = float_at(g[0].payload, 1);
    ASSERT_GT(fuse, 0.0f);
    ASSERT_LT(fuse, 1.5f);
    const Flight thrown = {float_at(g[0].payload, 5),  float_at(g[0].payload, 9),  float_at(g[0].payload, 13),
                           float_at(g[0].payload, 17), float_at(g[0].payload, 21), float_at(g[0].payload, 25)};
    EXPECT_NEAR(thrown.vx, 1.0f, 0.05f) << "thrown along +x";

    ASSERT_TRUE(client.wait_for("explodes at", 5000)) << client.text();
    const std::regex line("Grenade of player (\\d+) explodes at ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)");
    std::smatch m;
    const std::string text = client.text();
    ASSERT_TRUE(std::regex_search(text, m, line)) << text;
    EXPECT_EQ(std::stoi(m[1]), id);
    const float ex = std::stof(m[2]), ey = std::stof(m[3]), ez = std::stof(m[4]);
    // It explodes in the first fixed step whose frame's clock is past the fuse: about fuse x 60 steps,
    // one fewer or more by where the throw fell between two steps, and more when a slow frame runs
    // several steps at the same reading of the clock (a loaded machine, a sanitizer).
    const int steps = int(std::floor(fuse * 60.0f));
    bool matched = false;
    std::string tried;
    for (int n = steps - 1; n <= steps + 12 && !matched; n++) {
        const Flight f = fly_over_flat_ground(thrown, n);
        // Client coordinates: (x, 63 - z, y).
        matched = std::fabs(f.x - ex) < 2e-3f && std::fabs((63.0f - f.z) - ey) < 2e-3f && std::fabs(f.y - ez) < 2e-3f;
        tried += " " + std::to_string(n) + ": " + std::to_string(f.x) + "," + std::to_string(63.0f - f.z) + "," +
                 std::to_string(f.y);
    }
    EXPECT_TRUE(matched) << "exploded at " << ex << "," << ey << "," << ez << "; the path after" << tried;
    EXPECT_GT(ex, thrown.x + 3.0f) << "it flew";
    EXPECT_LT(ey, 2.5f) << "and came down to the ground (its top at y 2)";
    EXPECT_TRUE(client.running());
}

} // namespace
