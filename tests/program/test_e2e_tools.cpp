// Digging and building, end to end: the real client program on a private X server joins the
// development server on loopback and is played with real X input (xdotool): the tool keys, the
// mouse buttons, the arrow keys. What the server receives and does with it on its own map, and what
// the screen shows of it, are checked; the screenshots are kept in the build folder.
#include "support/e2e_game.h"
#include "support/test_client_process.h"
#include "support/test_map_util.h"
#include "support/test_network_fixture.h"

#include "game/event_handlers.h"
#include "game/player.h"
#include "world/map.h"
#include "world/map_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace net_test;
using namespace e2e;

namespace {

// Arrow keys by name: every key map has them, so nothing is remapped.
constexpr const char* KEY_DOWN = "Down";
constexpr const char* KEY_RIGHT = "Right";

// The served map, in store colours (blue in the low byte): brown ground in the two bottom layers
// and a green pillar from the ground up to game y 8, four blocks ahead of the first team's spawn
// (the spawn is in the middle of column (96, 256) and looks along +x).
constexpr uint32_t GROUND = 0x644632;  // red 0x64, green 0x46, blue 0x32
constexpr uint32_t PILLAR = 0x28B428;  // green
constexpr int PILLAR_X = 100, PILLAR_Y = 256;      // wire x, y
constexpr int PILLAR_TOP_Z = 55, PILLAR_FOOT_Z = 61; // game y 8 down to 2

Bytes tools_map() {
    MapStore store{};
    map_store_create(&store, 512, 512, 64, nullptr, 0);
    for (int x = 0; x < 512; x++)
        for (int y = 0; y < 512; y++)
            for (int z = 62; z <= 63; z++)
                map_store_set_block(&store, x, y, z, GROUND);
    for (int z = PILLAR_TOP_Z; z <= PILLAR_FOOT_Z; z++)
        map_store_set_block(&store, PILLAR_X, PILLAR_Y, z, PILLAR);
    return test_map_to_vxl(&store);
}

struct Rect {
    unsigned left, top, right, bottom; // right and bottom excluded
};
// Around the middle of the screen, where the view points; the held item is drawn lower right.
constexpr Rect MIDDLE = {250, 150, 550, 420};
constexpr Rect WHOLE = {0, 0, 800, 600};

size_t count_in(const Image& img, Rect r, const std::function<bool(int, int, int)>& match) {
    size_t n = 0;
    for (unsigned y = r.top; y < r.bottom && y < img.height; y++)
        for (unsigned x = r.left; x < r.right && x < img.width; x++) {
            const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
            n += match(p[0], p[1], p[2]);
        }
    return n;
}

// Shaded faces keep a colour's hue: these look at the proportions of the channels.
bool greyish(int r, int g, int b) { return r > 40 && std::abs(r - g) < 10 && std::abs(g - b) < 10; }
bool reddish(int r, int g, int b) { return r > 60 && g < r / 4 && b < r / 4; }
bool greenish(int r, int g, int b) { return g > 60 && r < g / 2 && b < g / 2; }

class E2EToolsThread : public e2e::ClientFixture {
  protected:
    int id = -1;

    void SetUp() override {
        ClientFixture::SetUp();
        event_handlers_init();
    }

    DevServerOptions tools_options() {
        map = tools_map();
        write_file("served.vxl", map);
        DevServerOptions o;
        o.port = 0;
        o.map_path = "served.vxl";
        o.spawn_spread = 0.0f;
        return o;
    }

    // The client in the game, spawned in the first team with the rifle, the keyboard on its window.
    void join_game() {
        ASSERT_TRUE(client.start(x.display, argument()));
        ASSERT_TRUE(client.wait_for(" successful")) << client.text();
        ASSERT_NO_FATAL_FAILURE(focus_client());
        ASSERT_TRUE(key(KEYCODE_1));
        wait_ms(200);
        ASSERT_TRUE(key(KEYCODE_1));
        ASSERT_TRUE(client.wait_for("joined the Blue team")) << client.text();
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == PACKET_EXISTING_PLAYER && !p.payload.empty())
                id = p.payload[0];
        ASSERT_GE(id, 0);
        ASSERT_TRUE(devserver_wait_for(server, [&](DevPlay* g) { return devplay_player(g, id).alive; }, 5000));
        wait_ms(500); // the first frames in first person
    }

    // Turns the view down by about `pixels` of mouse movement (0.002 rad each at the default
    // sensitivity), in steps the pointer's way back to the middle of the window can follow.
    void look_down(int pixels) {
        while (pixels > 0) {
            const int step = std::min(pixels, 100);
            ASSERT_TRUE(x.xdotool("mousemove_relative -- 0 " + std::to_string(step)));
            wait_ms(150);
            pixels -= step;
        }
        wait_ms(300);
    }
    void look_side(int pixels) {
        ASSERT_TRUE(x.xdotool("mousemove_relative -- " + std::to_string(pixels) + " 0"));
        wait_ms(400);
    }

    // Holds a mouse button (1 left, 3 right) for ms milliseconds.
    void hold(int button, int ms) {
        ASSERT_TRUE(x.xdotool("mousedown " + std::to_string(button)));
        wait_ms(ms);
        ASSERT_TRUE(x.xdotool("mouseup " + std::to_string(button)));
    }

    std::vector<DevServerPacket> received(int packet_id) {
        std::vector<DevServerPacket> out;
        for (const DevServerPacket& p : devserver_received(server))
            if (p.id == packet_id)
                out.push_back(p);
        return out;
    }

    static int32_t int_at(const std::vector<uint8_t>& b, size_t at) {
        return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
    }

    // The last screenshot, kept in the build folder to be looked at.
    static void keep(const std::string& name) {
        if (system(("cp shot.png " + std::string(TW_BINARY_DIR) + "/" + name + ".png").c_str()) != 0)
            ADD_FAILURE() << "could not keep the screenshot";
    }

    // Which pixels of the screen match.
    static std::vector<bool> mask(const Image& img, const std::function<bool(int, int, int)>& match) {
        std::vector<bool> out(size_t(img.width) * img.height);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = match(img.rgba[i * 4], img.rgba[i * 4 + 1], img.rgba[i * 4 + 2]);
        return out;
    }

    // Separate patches of set pixels (side by side counts as one).
    static int spots(std::vector<bool> m, unsigned width) {
        int n = 0;
        std::vector<size_t> stack;
        for (size_t i = 0; i < m.size(); i++) {
            if (!m[i])
                continue;
            n++;
            stack.push_back(i);
            m[i] = false;
            while (!stack.empty()) {
                const size_t k = stack.back();
                stack.pop_back();
                const size_t x = k % width;
                const size_t around[4] = {k + 1, k - 1, k + width, k - width};
                for (int a = 0; a < 4; a++) {
                    const size_t j = around[a];
                    if ((a == 0 && x + 1 == width) || (a == 1 && x == 0) || j >= m.size() || !m[j])
                        continue;
                    m[j] = false;
                    stack.push_back(j);
                }
            }
        }
        return n;
    }

    Image shot(const std::string& keep_as) {
        Image img;
        EXPECT_TRUE(screenshot(x.display, &img));
        keep(keep_as);
        return img;
    }

    // Screenshots until the count in the rectangle passes the test, or the time is up.
    Image shot_until(const std::string& keep_as, Rect r, const std::function<bool(int, int, int)>& match,
                     const std::function<bool(size_t)>& done, int timeout_ms = 5000) {
        Image img;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            img = shot(keep_as);
            if (done(count_in(img, r, match)))
                break;
            wait_ms(100);
        } while (std::chrono::steady_clock::now() < end);
        return img;
    }
};

TEST_F(E2EToolsThread, KeyTwoAndALeftClickBuildABlockTheServerEchoes) {
    start(tools_options());
    ASSERT_NO_FATAL_FAILURE(join_game());
    ASSERT_NO_FATAL_FAILURE(look_down(390)); // about 45 degrees
    ASSERT_TRUE(key(KEYCODE_2));
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).tool == TOOL_BLOCK; }, 5000)) << "the server hears of the block";
    wait_ms(900); // the new item rises
    const Image before = shot("e2e_tools_before_build");
    const size_t grey_before = count_in(before, MIDDLE, greyish);

    ASSERT_NO_FATAL_FAILURE(hold(1, 200));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_BLOCK_ACTION, 5000)) << client.text();
    wait_ms(300);
    // One block per half second the button is held: one, or two when the machine is slow to let go.
    const auto actions = received(PACKET_BLOCK_ACTION);
    ASSERT_GE(actions.size(), 1u);
    ASSERT_LE(actions.size(), 2u);
    const std::vector<uint8_t>& a = actions[0].payload;
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(a[0], id);
    EXPECT_EQ(a[1], 0) << "a build";
    const int bx = int_at(a, 2), by = int_at(a, 6), bz = int_at(a, 10);
    // On the ground (wire z 61), a little ahead of the player along +x.
    EXPECT_EQ(bz, 61);
    EXPECT_EQ(by, 256);
    EXPECT_GT(bx, 96);
    EXPECT_LT(bx, 100);
    EXPECT_TRUE(devplay_block_solid(play(), bx, by, bz));
    EXPECT_EQ(devplay_blocks(play(), id), 50 - int(actions.size()));
    // The echo builds it in the client's map: the grey of a new player's blocks in the middle.
    const Image after = shot_until("e2e_tools_after_build", MIDDLE, greyish,
                                   [&](size_t n) { return n > grey_before + 2000; });
    EXPECT_GT(count_in(after, MIDDLE, greyish), grey_before + 2000);
    EXPECT_TRUE(client.running());
}

TEST_F(E2EToolsThread, TheArrowKeysSendAColourAndTheNextBlockHasIt) {
    start(tools_options());
    ASSERT_NO_FATAL_FAILURE(join_game());
    ASSERT_NO_FATAL_FAILURE(look_down(390));
    ASSERT_TRUE(key(KEYCODE_2));
    wait_ms(900);
    // From the grey of a new player (shade 3 of hue 0) one hue down: shade 3 of the reds, (223, 0, 0).
    ASSERT_TRUE(key(KEY_DOWN));
    ASSERT_TRUE(pump([&] { return !received(PACKET_SET_COLOR).empty(); }, 5000)) << client.text();
    const std::vector<uint8_t> c = received(PACKET_SET_COLOR).back().payload;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], id);
    EXPECT_EQ(c[1], 0);   // blue
    EXPECT_EQ(c[2], 0);   // green
    EXPECT_EQ(c[3], 223); // red
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).color[0] == 223; }, 5000));
    wait_ms(300);
    const Image before = shot("e2e_tools_before_red");
    const size_t red_before = count_in(before, MIDDLE, reddish);

    ASSERT_NO_FATAL_FAILURE(hold(1, 200));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_BLOCK_ACTION, 5000)) << client.text();
    const std::vector<uint8_t> a = received(PACKET_BLOCK_ACTION).front().payload;
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(devplay_block_color(play(), int_at(a, 2), int_at(a, 6), int_at(a, 10)), 0x0000DFu);
    const Image after = shot_until("e2e_tools_after_red", MIDDLE, reddish,
                                   [&](size_t n) { return n > red_before + 2000; });
    EXPECT_GT(count_in(after, MIDDLE, reddish), red_before + 2000) << "a red block in the middle";
}

TEST_F(E2EToolsThread, ARightDragSendsABlockLineAndCostsItsBlocks) {
    start(tools_options());
    ASSERT_NO_FATAL_FAILURE(join_game());
    ASSERT_NO_FATAL_FAILURE(look_down(390));
    ASSERT_TRUE(key(KEYCODE_2));
    wait_ms(900);
    const Image before = shot("e2e_tools_before_line");
    const size_t grey_before = count_in(before, WHOLE, greyish);
    // Pressed on the cell ahead, dragged to the right, let go.
    ASSERT_TRUE(x.xdotool("mousedown 3"));
    wait_ms(300);
    ASSERT_NO_FATAL_FAILURE(look_side(250));
    const Image dragging = shot("e2e_tools_dragging_line");
    ASSERT_TRUE(x.xdotool("mouseup 3"));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_BLOCK_LINE, 5000)) << client.text();
    const std::vector<uint8_t> l = received(PACKET_BLOCK_LINE).back().payload;
    ASSERT_EQ(l.size(), 25u);
    EXPECT_EQ(l[0], id);
    const int sx = int_at(l, 1), sy = int_at(l, 5), sz = int_at(l, 9);
    const int ex = int_at(l, 13), ey = int_at(l, 17), ez = int_at(l, 21);
    EXPECT_EQ(sz, 61);
    EXPECT_EQ(ez, 61);
    EXPECT_EQ(sy, 256);
    EXPECT_NE(ey, sy) << "the view turned to the right, across the first team's look along +x";
    const int n = map_cube_line(sx, sy, sz, ex, ey, ez, nullptr);
    ASSERT_GE(n, 2);
    EXPECT_TRUE(pump([&] { return devplay_blocks(play(), id) == 50 - n; }, 5000));
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(devplay_block_solid(play(), i ? ex : sx, i ? ey : sy, 61));
    EXPECT_EQ(received(PACKET_BLOCK_ACTION).size(), 0u) << "the line alone, no single block";
    const Image after = shot_until("e2e_tools_after_line", WHOLE, greyish,
                                   [&](size_t m) { return m > grey_before + 3000; });
    EXPECT_GT(count_in(after, WHOLE, greyish), grey_before + 3000) << "the line of grey blocks";
    (void)dragging;
}

TEST_F(E2EToolsThread, HoldingTheSpadeOnABlockSendsTheDestroyAction) {
    start(tools_options());
    ASSERT_NO_FATAL_FAILURE(join_game());
    ASSERT_NO_FATAL_FAILURE(look_down(390));
    ASSERT_TRUE(key(KEYCODE_2));
    wait_ms(900);
    ASSERT_NO_FATAL_FAILURE(hold(1, 200));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_BLOCK_ACTION, 5000)) << client.text();
    wait_ms(300);
    // The block in view is the last one built (a slow machine may have built a second, nearer one).
    const size_t builds = received(PACKET_BLOCK_ACTION).size();
    const std::vector<uint8_t> built = received(PACKET_BLOCK_ACTION).back().payload;
    const int bx = int_at(built, 2), by = int_at(built, 6), bz = int_at(built, 10);
    ASSERT_TRUE(pump([&] { return devplay_blocks(play(), id) == 50 - int(builds); }, 5000));
    const Image with_block = shot_until("e2e_tools_before_spade", MIDDLE, greyish, [](size_t n) { return n > 3000; });
    const size_t grey_with_block = count_in(with_block, MIDDLE, greyish);

    ASSERT_TRUE(key(KEYCODE_1));
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).tool == TOOL_SPADE; }, 5000));
    wait_ms(900);
    // Two hits a fifth of a second apart break it.
    ASSERT_NO_FATAL_FAILURE(hold(1, 1000));
    ASSERT_TRUE(pump([&] { return received(PACKET_BLOCK_ACTION).size() > builds; }, 5000)) << client.text();
    const std::vector<uint8_t> d = received(PACKET_BLOCK_ACTION)[builds].payload;
    EXPECT_EQ(d[1], 1) << "a destroy";
    EXPECT_EQ(int_at(d, 2), bx);
    EXPECT_EQ(int_at(d, 6), by);
    EXPECT_EQ(int_at(d, 10), bz);
    EXPECT_TRUE(pump([&] { return !devplay_block_solid(play(), bx, by, bz); }, 5000));
    EXPECT_TRUE(pump([&] { return devplay_blocks(play(), id) == 51 - int(builds); }, 5000)) << "the block came back";
    const Image gone = shot_until("e2e_tools_after_spade", MIDDLE, greyish,
                                  [&](size_t n) { return n + 2000 < grey_with_block; });
    EXPECT_LT(count_in(gone, MIDDLE, greyish) + 2000, grey_with_block) << "the block is gone from the screen";
}

TEST_F(E2EToolsThread, UnderminingAPillarMakesItFallAndCrumble) {
    start(tools_options());
    ASSERT_NO_FATAL_FAILURE(join_game());
    // The pillar's foot, 3.5 blocks ahead and two below the eyes.
    ASSERT_NO_FATAL_FAILURE(look_down(250));
    ASSERT_TRUE(key(KEYCODE_1)); // the spade
    // The HUD hidden: the map's green marker is not the pillar.
    ASSERT_TRUE(key(twx::KEYCODE_F6));
    ASSERT_TRUE(pump([&] { return devplay_player(play(), id).tool == TOOL_SPADE; }, 5000));
    wait_ms(900);
    const Image standing = shot("e2e_tools_pillar_standing");
    const size_t green_standing = count_in(standing, WHOLE, greenish);
    ASSERT_GT(green_standing, 5000u) << "the pillar in view";

    ASSERT_NO_FATAL_FAILURE(hold(1, 600));
    ASSERT_TRUE(devserver_wait_packet(server, PACKET_BLOCK_ACTION, 5000)) << client.text();
    const std::vector<uint8_t> d = received(PACKET_BLOCK_ACTION).back().payload;
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(int_at(d, 2), PILLAR_X);
    EXPECT_EQ(int_at(d, 6), PILLAR_Y);
    EXPECT_EQ(int_at(d, 10), PILLAR_FOOT_Z);
    // The server let the rest go.
    EXPECT_TRUE(pump([&] { return !devplay_block_solid(play(), PILLAR_X, PILLAR_Y, PILLAR_TOP_Z); }, 5000));

    // Screenshots until it is all over: first the pillar falls and spins away from where it stood (a
    // large green shape in a new place), then it lies broken into cubes (a few small green spots),
    // which shrink away within two seconds.
    const std::vector<bool> stood = mask(standing, greenish);
    int falling = -1, crumbled = -1;
    size_t last_green = 0;
    Image img;
    auto start_at = std::chrono::steady_clock::now();
    for (int i = 0; twx::seconds_since(start_at) < 10.0 && !(crumbled >= 0 && last_green == 0); i++) {
        ASSERT_TRUE(screenshot(x.display, &img));
        const std::vector<bool> now = mask(img, greenish);
        const size_t green = size_t(std::count(now.begin(), now.end(), true));
        size_t moved = 0;
        for (size_t k = 0; k < now.size(); k++)
            moved += now[k] && !stood[k];
        if (falling < 0 && green > green_standing / 3 && moved > green_standing / 10) {
            falling = i;
            keep("e2e_tools_pillar_falling");
        }
        if (falling >= 0 && crumbled < 0 && green > 0 && green < green_standing / 5 && spots(now, img.width) >= 4) {
            crumbled = i;
            keep("e2e_tools_pillar_crumbled");
        }
        last_green = green;
        wait_ms(30);
    }
    keep("e2e_tools_pillar_gone");
    EXPECT_GE(falling, 0) << "the pillar never fell";
    EXPECT_GT(crumbled, falling) << "it never broke into cubes";
    EXPECT_EQ(last_green, 0u) << "its cubes never went";
}

} // namespace
