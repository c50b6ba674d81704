#pragma once
// The in-game screen drawn in a hidden window of a given size under Xvfb, as the frame draws it (the
// 3-D items, then the 2-D pass): for looking at its layout at several window sizes. Every text drawn
// reports its box (font_set_text_boxes); a frame is read back, and the 3-D items alone can be read back
// to find where the models lie.
#include "support/hud_probe.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"

#include "base/config.h"
#include "base/matrix.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/events.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_dispatch.h"
#include "net/network_map.h"
#include "net/network_packets.h"
#include "render/font.h"
#include "render/gl_helpers.h"
#include "render/kv6.h"
#include "render/texture.h"
#include "ui/chat_input.h"
#include "ui/hud_draw.h"
#include "ui/hud_ingame.h"
#include "ui/hud_ingame_draw.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct HudWindowSize {
    int width, height;
};
inline void PrintTo(const HudWindowSize& s, std::ostream* out) { *out << s.width << " x " << s.height; }

inline std::string size_name(const HudWindowSize& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Two boxes cover each other when they share more than the one pixel their outlines may touch in.
inline bool boxes_cover(const FontTextBox& a, const FontTextBox& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > 1.0f &&
           std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > 1.0f;
}

// Every pair of boxes that cover each other, as "text / text" lines.
inline std::vector<std::string> covering_pairs(const std::vector<FontTextBox>& boxes) {
    std::vector<std::string> out;
    for (size_t i = 0; i < boxes.size(); i++)
        for (size_t j = i + 1; j < boxes.size(); j++)
            if (boxes_cover(boxes[i], boxes[j]))
                out.push_back("'" + boxes[i].text + "' / '" + boxes[j].text + "'");
    return out;
}

class HudSizedFixture : public ::testing::TestWithParam<HudWindowSize> {
  protected:
    int W = 0, H = 0;
    GLFWwindow* window = nullptr;
    TempWorkDir workdir; // the working directory while the test runs, with the game's data linked in
    std::vector<uint8_t> pixels; // the last read-back, RGBA, top row first
    std::vector<FontTextBox> boxes; // the texts of the last frame

    void SetUp() override {
        W = GetParam().width;
        H = GetParam().height;
        config_settings_reset();
        test_settings_set(&Settings::xres, W);
        test_settings_set(&Settings::yres, H);
        ASSERT_TRUE(glfwInit()) << "no window system (is DISPLAY set?)";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        glfwWindowHint(GLFW_DEPTH_BITS, 24);
        window = glfwCreateWindow(W, H, "test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_TRUE(gl_load_entry_points());
        gl_probe_version();
        // Long after the start: nothing shows for having happened at time 0.
        glfwSetTime(1000.0);
        glViewport(0, 0, W, H);
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        glShadeModel(GL_FLAT);
        ASSERT_FALSE(workdir.path().empty());
        for (const char* folder : {"png", "fonts", "kv6"})
            std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / folder, folder);
        config_reload(); // the key bindings, as the program builds them
        texture_init();
        font_init();
        kv6_init();
        network_map_init();
        network_state_init();
        network_state_reset();
        players_reset();
        event_handlers_init();
        chat_clear();
        player_set_local_id(0);
        config_key_clear_states();
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
    }

    void TearDown() override {
        font_set_text_boxes(nullptr);
        chat_input_close();
        chat_clear();
        hud_ingame_select(HUD_SELECTION_NONE);
        network_disconnect();
        network_map_reset();
        network_state_reset();
        players_reset();
        config_key_clear_states();
        kv6_context_lost();
        font_reset();
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
        config_settings_reset();
    }

    static void deliver(int id, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> packet(payload.size() + 1);
        packet[0] = uint8_t(id);
        std::copy(payload.begin(), payload.end(), packet.begin() + 1);
        network_dispatch(packet.data(), int(packet.size()));
    }

    // The world state as the development server sends it: team 1 "Blue", team 2 "Green".
    static void world_state() {
        deliver(PACKET_MAP_START, {0, 0, 0, 0});
        PacketStateData s{};
        s.team_1_red = 16, s.team_1_green = 32, s.team_1_blue = 255;
        s.team_2_red = 32, s.team_2_green = 255, s.team_2_blue = 16;
        snprintf(s.team_1_name, sizeof s.team_1_name, "%s", "Blue");
        snprintf(s.team_2_name, sizeof s.team_2_name, "%s", "Green");
        s.ctf.capture_limit = 10;
        std::vector<uint8_t> payload(PACKET_MAX_PAYLOAD);
        payload.resize(size_t(packet_write(&s, payload.data(), int(payload.size()))));
        deliver(PacketTraits<PacketStateData>::id, payload);
    }

    static Player& put_player(int id, const char* name, int team, float x, float y, float z) {
        Player& p = players[id];
        snprintf(p.name, sizeof p.name, "%s", name);
        p.connected = 1;
        p.alive = 1;
        p.team = uint8_t(team);
        p.position = p.eye = {x, y, z};
        p.orientation = p.orientation_smooth = {1, 0, 0};
        return p;
    }

    void read_back() { pixels = hud_probe::read_back(W, H); }

    // The 3-D items over a black window, read back: where the models are.
    void draw_3d_alone() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        hud_ingame_render_3D();
        read_back();
    }

    // A whole frame of the in-game screen over a mid-grey world, with the boxes of its texts.
    void frame() {
        glClearColor(0.35f, 0.45f, 0.4f, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        hud_ingame_render_3D();
        glDisable(GL_DEPTH_TEST);
        matrix_load_2d(W, H);
        boxes.clear();
        font_set_text_boxes(&boxes);
        hud_ingame_render_2D(nullptr, float(W) / 800.0f, float(H) / 600.0f);
        font_set_text_boxes(nullptr);
        read_back();
    }

    std::string save(const std::string& name) const {
        const std::string path = std::string(TW_BINARY_DIR) + "/layout_" + name + "_" + size_name(GetParam()) + ".png";
        lodepng::encode(path, pixels, unsigned(W), unsigned(H));
        return path;
    }

    // Pixels of the last read-back inside a box (y upwards) that are not black.
    int lit_in(const FontTextBox& b) const {
        int n = 0;
        for (int y = std::max(0, int(H - b.top)); y < std::min(H, int(H - b.bottom)); y++)
            for (int x = std::max(0, int(b.left)); x < std::min(W, int(b.right)); x++) {
                const uint8_t* p = &pixels[(size_t(y) * W + x) * 4];
                n += p[0] + p[1] + p[2] > 30;
            }
        return n;
    }

    const FontTextBox* box_of(const std::string& text) const {
        for (const FontTextBox& b : boxes)
            if (b.text == text)
                return &b;
        return nullptr;
    }
};
