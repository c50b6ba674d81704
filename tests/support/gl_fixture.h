#pragma once
// Shared test fixture: a hidden 800 x 600 GLFW window with a current OpenGL context (Mesa's
// software renderer under the Xvfb that ./test starts), plus read-back of what was drawn.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/config.h"
#include "render/gl_helpers.h"
#include "base/matrix.h"
#include "support/settings_edit.h"

struct Rgba {
    uint8_t r, g, b, a;
};

inline bool operator==(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

inline std::ostream& operator<<(std::ostream& out, Rgba c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// The 8-bit value a float colour channel becomes in the framebuffer.
inline int gl_channel(float v) {
    if (v <= 0.0f)
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<int>(v * 255.0f + 0.5f);
}

inline bool near_color(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class GlFixture : public ::testing::Test {
  protected:
    static constexpr int WIDTH = 800;
    static constexpr int HEIGHT = 600;

    GLFWwindow* window = nullptr;
    std::vector<uint8_t> pixels; // last read-back, RGBA, top row first

    void SetUp() override {
        config_settings_reset();
        test_settings_set(&Settings::xres, WIDTH);
        test_settings_set(&Settings::yres, HEIGHT);
#ifdef __SANITIZE_THREAD__
        // The software renderer's own rasterizer threads are not instrumented and their locking
        // shows up as races; rasterizing on the calling thread keeps the reports to our code.
        setenv("LP_NUM_THREADS", "0", 0);
#endif
        ASSERT_TRUE(glfwInit()) << "no window system (is DISPLAY set?)";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        glfwWindowHint(GLFW_DEPTH_BITS, 24);
        window = glfwCreateWindow(WIDTH, HEIGHT, "test", nullptr, nullptr);
        ASSERT_NE(window, nullptr) << "could not create a hidden window";
        glfwMakeContextCurrent(window);
        ASSERT_TRUE(gl_load_entry_points());
        gl_probe_version();
        glViewport(0, 0, WIDTH, HEIGHT);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The fixed state the program sets at start-up that drawing relies on.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glDepthFunc(GL_LEQUAL);
        glShadeModel(GL_FLAT);
    }

    void TearDown() override {
        if (window)
            glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
    }

    // Reads the whole back buffer; returns a reference to the pixels (top row first).
    const std::vector<uint8_t>& read_back() {
        glFinish();
        std::vector<uint8_t> bottom_up(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        pixels.resize(bottom_up.size());
        const size_t row = static_cast<size_t>(WIDTH) * 4;
        for (int y = 0; y < HEIGHT; y++)
            std::copy_n(&bottom_up[(HEIGHT - 1 - y) * row], row, &pixels[y * row]);
        return pixels;
    }

    // Pixel of the last read-back, x from the left, y from the top.
    Rgba at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Number of pixels of the last read-back close to c.
    size_t count_near(Rgba c, int tolerance) const {
        size_t n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            n += near_color({pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}, c, tolerance);
        return n;
    }

    // Writes the last read-back as a PNG into the build directory (for looking at it).
    std::string save_png(const std::string& name) const {
        std::string path = std::string(TW_BINARY_DIR) + "/" + name + ".png";
        lodepng::encode(path, pixels, WIDTH, HEIGHT);
        return path;
    }

    static Rgba fog_rgba() {
        return {static_cast<uint8_t>(gl_channel(fog_color[0])), static_cast<uint8_t>(gl_channel(fog_color[1])),
                static_cast<uint8_t>(gl_channel(fog_color[2])), 255};
    }

    // Projection and view of a perspective camera at eye looking at centre (rendering coordinates).
    static void look(float ex, float ey, float ez, float cx, float cy, float cz, float far_plane = 200.0f) {
        matrix_use(projection_matrix);
        matrix_set_identity();
        matrix_perspective_fov(70.0f, static_cast<float>(WIDTH) / HEIGHT, 0.1f, far_plane);
        matrix_send_projection();
        matrix_use(view_matrix);
        matrix_set_identity();
        matrix_look_at(ex, ey, ez, cx, cy, cz, 0, 1, 0);
        matrix_use(model_matrix);
        matrix_set_identity();
        matrix_send_modelview();
        matrix_use(view_matrix);
    }
};
