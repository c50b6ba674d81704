#pragma once
// The in-game screen's drawing under Xvfb: a hidden 800 x 600 window (gl_fixture.h) in a scratch
// working directory that links the game's images and fonts, the world state delivered as the
// server sends it, and the 2-D pass drawn as the frame draws it, then read back.
#include "support/gl_fixture.h"
#include "support/hud_probe.h"

#include "base/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud_draw.h"
#include "ui/hud_ingame_draw.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the window shows where the HUD draws nothing.
constexpr Rgba HUD_TEST_BACKGROUND = {hud_probe::BACKGROUND.r, hud_probe::BACKGROUND.g, hud_probe::BACKGROUND.b, 255};

class HudFixture : public GlFixture {
  protected:
    std::filesystem::path old_dir;
    std::filesystem::path scratch;

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        old_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/tw-hud-ingame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        for (const char* folder : {"png", "fonts", "kv6"})
            std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / folder, scratch / folder);
        std::filesystem::current_path(scratch);
        config_reload(); // the key bindings the help texts name
        texture_init();
        font_init();
        network_map_init();
        network_state_init();
        network_state_reset();
        players_reset();
        player_set_local_id(0);
        config_key_clear_states();
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
    }

    void TearDown() override {
        network_disconnect();
        network_map_reset();
        network_state_reset();
        players_reset();
        config_key_clear_states();
        font_reset();
        if (!old_dir.empty())
            std::filesystem::current_path(old_dir);
        std::error_code ignored;
        if (!scratch.empty())
            std::filesystem::remove_all(scratch, ignored);
        GlFixture::TearDown();
    }

    static void deliver(int id, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> packet(payload.size() + 1);
        packet[0] = uint8_t(id);
        std::copy(payload.begin(), payload.end(), packet.begin() + 1);
        network_dispatch(packet.data(), int(packet.size()));
    }

    template <typename T>
    static void deliver_record(const T& record) {
        std::vector<uint8_t> payload(PACKET_MAX_PAYLOAD);
        payload.resize(size_t(packet_write(&record, payload.data(), int(payload.size()))));
        deliver(PacketTraits<T>::id, payload);
    }

    // A map start with this announced size (the short form: no cache is looked up).
    static void map_start(uint32_t total) {
        deliver(PACKET_MAP_START, {uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)});
    }

    // The world state as the development server sends it: team 1 "Blue" in (16, 32, 255) and team 2
    // "Green" in (32, 255, 16), unless the record is changed by edit before it is sent.
    static void world_state(const std::function<void(PacketStateData&)>& edit = nullptr) {
        map_start(0);
        PacketStateData s{};
        s.player_id = 0;
        s.team_1_red = 16;
        s.team_1_green = 32;
        s.team_1_blue = 255;
        s.team_2_red = 32;
        s.team_2_green = 255;
        s.team_2_blue = 16;
        snprintf(s.team_1_name, sizeof s.team_1_name, "%s", "Blue");
        snprintf(s.team_2_name, sizeof s.team_2_name, "%s", "Green");
        s.ctf.capture_limit = 10;
        if (edit)
            edit(s);
        deliver_record(s);
    }

    // A connected, living player.
    static Player& put_player(int id, const char* name, int team, float x, float y, float z) {
        Player& p = players[id];
        snprintf(p.name, sizeof p.name, "%s", name);
        p.connected = 1;
        p.alive = 1;
        p.team = uint8_t(team);
        p.position = {x, y, z};
        p.orientation = {1, 0, 0};
        return p;
    }

    // The 2-D pass of the in-game screen over the background colour, read back.
    void draw_2d() {
        glDisable(GL_DEPTH_TEST);
        glClearColor(HUD_TEST_BACKGROUND.r / 255.0f, HUD_TEST_BACKGROUND.g / 255.0f, HUD_TEST_BACKGROUND.b / 255.0f, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_2d_projection();
        hud_ingame_render_2D(nullptr, WIDTH / 800.0f, HEIGHT / 600.0f);
        read_back();
    }

    static void set_2d_projection() { matrix_load_2d(WIDTH, HEIGHT); }

    // The last frame against the text drawn alone (hud_probe::text_mismatch); the last read-back
    // stays the frame's.
    int text_mismatch(int font, float x, float y_up, float size, int align, const char* text, HudColor colour) {
        const std::vector<uint8_t> frame = pixels;
        const int result = hud_probe::text_mismatch(frame, WIDTH, HEIGHT, font, x, y_up, size, align, text, colour);
        pixels = frame;
        return result;
    }

    // Pixels in the rectangle (x0, y0)..(x1, y1) exclusive, y from the top, for which pred holds.
    template <typename Pred>
    int count_in(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(HEIGHT, y1); y++)
            for (int x = std::max(0, x0); x < std::min(WIDTH, x1); x++)
                n += pred(at(x, y));
        return n;
    }
    int count_near_in(int x0, int y0, int x1, int y1, Rgba c, int tolerance) const {
        return count_in(x0, y0, x1, y1, [&](Rgba p) { return near_color(p, c, tolerance); });
    }
    // Pixels in the rectangle that are not the background.
    int drawn_in(int x0, int y0, int x1, int y1) const {
        return count_in(x0, y0, x1, y1, [](Rgba p) { return !near_color(p, HUD_TEST_BACKGROUND, 2); });
    }
    // Where the HUD's y (upwards from the bottom edge) lies in the read-back rows.
    static int row(float y_up) { return HEIGHT - int(y_up); }
};
