// Players and objects as the running client draws them: the real program on a private X server
// joins the development server, whose bots stand in a row 8 blocks before it, each in a pose of its
// own, or whose intels, bases and territories are moved to a row 12 blocks before it; screenshots
// are probed where each must appear. The client joins the first team, so it looks along +x from
// its eyes 2.35 above the flat ground (grey here, so that team colours stand out), and every
// place works out by hand to a screen position. The screenshots stay in the build directory
// (e2e_poses*.png, e2e_objects_*.png) for looking at.
#include "support/e2e_game.h"
#include "support/test_client_process.h"
#include "support/test_network_fixture.h"

#include "game/player.h"
#include "poses.h"

#include <cmath>
#include <functional>
#include <string>

using namespace net_test;
using namespace e2e;

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr int GROUND = 62;                  // the first solid layer of the map
constexpr float EYE_ABOVE_GROUND = 2.35f;   // a standing player's camera: 1.25 + 1.1
// 70 degrees of vertical view over 600 pixels.
const float FOCAL = 300.0f / std::tan(35.0f * 3.1415927f / 180.0f);
constexpr float ROW = 8.0f, SPACING = 1.5f;             // the bots
constexpr float OBJECT_ROW = 12.0f, OBJECT_SPACING = 3.0f; // the objects

// A flat map of one grey.
Bytes grey_vxl(void) {
    Bytes out;
    out.reserve(512 * 512 * 12);
    for (int i = 0; i < 512 * 512; i++) {
        const uint8_t column[] = {0, GROUND, GROUND + 1, 0, 0x70, 0x70, 0x70, 0, 0x60, 0x60, 0x60, 0};
        out.insert(out.end(), column, column + sizeof column);
    }
    return out;
}

struct Rgb {
    int r, g, b;
};
// The development server's teams: Blue (16, 32, 255) and Green (32, 255, 16); both dimmed and
// lit, their hue stays.
bool blue(Rgb c) { return c.b > 60 && c.b > 3 * c.r && c.b > 3 * c.g; }
bool green(Rgb c) { return c.g > 60 && c.g > 3 * c.r && c.g > 3 * c.b; }
bool skin(Rgb c) { return c.r > 150 && c.g > 100 && c.b > 70 && c.r > c.g + 25 && c.g > c.b + 15; }

struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    size_t count = 0;
    bool empty() const { return count == 0; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << b.count << " in [" << b.left << ".." << b.right << " x " << b.top << ".." << b.bottom << "]";
}

Rgb pixel(const Image& img, int x, int y) {
    const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The pixels of a kind within columns x0..x1 (and rows y0..y1).
Box find(const Image& img, int x0, int x1, const std::function<bool(Rgb)>& which, int y0 = 0, int y1 = HEIGHT - 1) {
    Box b;
    for (int y = std::max(0, y0); y <= std::min(int(img.height) - 1, y1); y++)
        for (int x = std::max(0, x0); x <= std::min(int(img.width) - 1, x1); x++)
            if (which(pixel(img, x, y))) {
                b.count++;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// Screen position of a point `ahead` blocks in front of the camera, `side` to its right and `up`
// above the ground.
float screen_x(float ahead, float side) { return WIDTH / 2.0f + FOCAL * side / ahead; }
float screen_y(float ahead, float up) { return HEIGHT / 2.0f - FOCAL * (up - EYE_ABOVE_GROUND) / ahead; }

class E2EPosesThread : public e2e::ClientFixture {
  protected:
    int id = -1;

    DevServerOptions flat_options(void) {
        DevServerOptions o = options();
        map = grey_vxl();
        write_file("served.vxl", map);
        return o;
    }

    // The client joins the first team with the rifle, looks along +x from its spawn and hides the HUD.
    void play(const DevServerOptions& o, const std::string& config = "") {
        start(o);
        ASSERT_TRUE(client.start(x.display, argument(), config));
        ASSERT_TRUE(client.wait_for("map data was")) << client.text();
        ASSERT_NO_FATAL_FAILURE(focus_client());
        ASSERT_TRUE(key(KEYCODE_1));
        wait_ms(200);
        ASSERT_TRUE(key(KEYCODE_1));
        // The client's own join (bots join that team too, and are said to).
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (id < 0 && std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < DEVPLAY_CLIENT_IDS && id < 0; i++)
                if (devserver_player(server, i).joined)
                    id = i;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GE(id, 0) << client.text();
        // The pictures are of the world alone: the HUD's coloured texts and markers hidden.
        ASSERT_TRUE(x.xdotool(std::string("key ") + twx::KEYCODE_F6));
    }

    // Waits for what the server did to settle in the client, then takes the screen.
    Image shot(const std::string& name, const std::function<bool()>& ready) {
        Image img;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ready() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(ready()) << client.text();
        // Two world updates and the smoothing of the views.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(screenshot(x.display, &img));
        lodepng::encode(std::string(TW_BINARY_DIR) + "/" + name + ".png", img.rgba, img.width, img.height);
        return img;
    }
};

DevServerOptions with_poses(DevServerOptions o) {
    o.bots = DEVPOSE_COUNT;
    o.bot_script = {DEVBOT_POSE};
    o.bot_step_ms = 600000;
    o.bot_start_ms = 0;
    return o;
}

} // namespace

// Bot n stands (n - 3.5) x 1.5 to the side, 8 ahead; bots of even numbers are Blue, odd Green. The
// poses by number: standing, dead, crouched, sprinting, looking up, spade, block, grenade.
TEST_F(E2EPosesThread, BotsInTheirPosesAreDrawnWhereTheyStand) {
    ASSERT_NO_FATAL_FAILURE(play(with_poses(flat_options())));
    const Image img = shot("e2e_poses", [&] {
        return devserver_player(server, DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_DEAD)).alive == false &&
               devserver_player(server, DEVPLAY_FIRST_BOT_ID + int(DEVPOSE_CROUCH)).keys != 0;
    });
    Box team[DEVPOSE_COUNT];
    for (int n = 0; n < DEVPOSE_COUNT; n++) {
        const float centre = screen_x(ROW, (float(n) - 3.5f) * SPACING);
        team[n] = find(img, int(centre) - 30, int(centre) + 30, n % 2 ? green : blue);
        SCOPED_TRACE("bot " + std::to_string(n) + " " + (n % 2 ? "green" : "blue"));
        ASSERT_FALSE(team[n].empty()) << "nothing of its team's colour at x " << centre;
        // Of the other team's colour nothing in its place.
        EXPECT_TRUE(find(img, int(centre) - 20, int(centre) + 20, n % 2 ? blue : green).empty());
        // Within its own column.
        EXPECT_NEAR((team[n].left + team[n].right) / 2.0f, centre, 12.0f) << team[n];
    }
    // Standing: the shirt from the shoulders (0.25 below the eyes' height) down to the belt.
    const float shoulders = screen_y(ROW, EYE_ABOVE_GROUND - 0.25f);
    for (int n : {DEVPOSE_STAND, DEVPOSE_SPRINT, DEVPOSE_SPADE, DEVPOSE_BLOCK, DEVPOSE_GRENADE}) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(team[n].top, shoulders, 8.0f) << team[n];
    }
    // Crouched, the body hangs 0.95 lower (0.9 lower eyes, 0.05 less above them), its sleeves a
    // little above the shirt.
    EXPECT_NEAR(team[DEVPOSE_CROUCH].top, screen_y(ROW, EYE_ABOVE_GROUND - 0.25f - 0.9f), 8.0f) << team[DEVPOSE_CROUCH];
    EXPECT_GT(team[DEVPOSE_CROUCH].top, team[DEVPOSE_STAND].top + 35) << team[DEVPOSE_CROUCH];
    // The body lies on the ground, lower than anybody's shirt, and not as high as a standing one.
    const Box& dead = team[DEVPOSE_DEAD];
    EXPECT_GT(dead.top, screen_y(ROW, 1.0f)) << dead;
    EXPECT_LE(dead.bottom, screen_y(ROW - 1.4f, 0.0f) + 2) << dead;
    // The faces: every living bot shows one (skin) above its shirt.
    for (int n = 0; n < DEVPOSE_COUNT; n++) {
        if (n == DEVPOSE_DEAD)
            continue;
        SCOPED_TRACE(n);
        const float centre = screen_x(ROW, (float(n) - 3.5f) * SPACING);
        const Box face = find(img, int(centre) - 20, int(centre) + 20, skin);
        ASSERT_FALSE(face.empty());
        EXPECT_LT(face.top, team[n].top);
    }
    EXPECT_TRUE(client.running());
}

// The client's own view: the rifle in the lower right; the hands holding it with show_held_item.
TEST_F(E2EPosesThread, FirstPersonGunWithAndWithoutTheHands) {
    for (int show : {0, 1}) {
        SCOPED_TRACE(show);
        if (show) {
            client.stop();
            devserver_stop(server);
            server = nullptr;
            id = -1;
        }
        ASSERT_NO_FATAL_FAILURE(play(flat_options(), show ? "show_held_item = 1\n" : "show_held_item = 0\n"));
        const Image img = shot(std::string("e2e_first_person_") + (show ? "hands" : "gun"), [] { return true; });
        // The flat ground fades into the fog the same way on both sides of the view: what is not
        // the mirror image of the other half is the gun, all of it in the lower right.
        // (The hands reach a little left of the middle.)
        size_t right = 0, lower = 0, lower_right = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = WIDTH / 2; x < WIDTH; x++) {
                const Rgb a = pixel(img, x, y), b = pixel(img, WIDTH - 1 - x, y);
                const bool differs = std::abs(a.r - b.r) > 12 || std::abs(a.g - b.g) > 12 || std::abs(a.b - b.b) > 12;
                right += differs;
                lower += differs && y > HEIGHT / 2;
                lower_right += differs && y > HEIGHT / 2 && x > WIDTH / 2 + 40;
            }
        EXPECT_GT(right, 20000u);
        EXPECT_EQ(lower, right) << "all of it below the middle";
        if (!show) {
            EXPECT_EQ(lower_right, right) << "the gun alone: all of it in the lower right";
        }
        const int near_ground = int(screen_y(40.0f, 0.0f));
        const Box hands = find(img, 0, WIDTH - 1, skin, near_ground);
        if (show)
            EXPECT_GT(hands.count, 1000u) << hands;
        else
            EXPECT_EQ(hands.count, 0u) << hands;
    }
}

// The objects event: capture the flag moves team 1's intel, team 2's, then the two bases, to -4.5,
// -1.5, 1.5 and 4.5 across, 12 ahead; territorial control the four territories there, whose owners
// go round for three rounds and end as nobody, Blue, Green and nobody.
TEST_F(E2EPosesThread, ObjectsOfBothModesStandWhereTheyWereMoved) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "territorial control" : "capture the flag");
        if (mode) {
            client.stop();
            devserver_stop(server);
            server = nullptr;
            id = -1;
        }
        DevServerOptions o = flat_options();
        o.gamemode = mode;
        o.events = {DEVEVENT_OBJECTS};
        o.event_ms = 250;
        ASSERT_NO_FATAL_FAILURE(play(o));
        // Twelve moves, one a quarter second after the other, once the client is in.
        auto moved = std::chrono::steady_clock::now();
        const Image img = shot(std::string("e2e_objects_") + (mode ? "tc" : "ctf"),
                               [&] { return twx::seconds_since(moved) > 3.5; });
        const std::function<bool(Rgb)> colours[2][4] = {{blue, green, blue, green}, {nullptr, blue, green, nullptr}};
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            const float centre = screen_x(OBJECT_ROW, (float(k) - 1.5f) * OBJECT_SPACING);
            const Box b = find(img, int(centre) - 25, int(centre) + 25, [&](Rgb c) { return blue(c) || green(c); });
            if (!colours[mode][k]) {
                EXPECT_TRUE(b.empty()) << "a territory of nobody's: no team's colour " << b;
                continue;
            }
            const Box own = find(img, int(centre) - 25, int(centre) + 25, colours[mode][k]);
            ASSERT_FALSE(own.empty()) << "nothing of its colour at x " << centre;
            EXPECT_EQ(own.count, b.count) << "only its own team's colour there";
            // Standing on the ground, 12 ahead: its team's colour starts low (an intel's rim and a
            // base's pad are of their own colours, 0.2 and 0.28 high).
            EXPECT_GT(own.bottom, screen_y(OBJECT_ROW, 0.6f)) << own;
            EXPECT_LE(own.bottom, screen_y(OBJECT_ROW - 1.5f, 0.0f)) << own;
            EXPECT_LT(own.top, screen_y(OBJECT_ROW, 0.8f)) << own;
        }
    }
}
