/*
 * Gives each test a private working directory and a temporary file that collects the log, and
 * undoes both afterwards. The OpenGL context is separate: a test calls open_context itself, and
 * only then can it draw, read pixels back or query the driver. Pixel coordinates count from the
 * bottom-left corner, in drawing as in reading back.
 */
#pragma once
// Hidden-window OpenGL context, a scratch working directory and a captured log, shared by the texture
// and font tests.
#include "log.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class TexfontGl : public ::testing::Test {
  protected:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;

    GLFWwindow* window = nullptr;
    std::filesystem::path old_dir;
    std::filesystem::path scratch;
    FILE* log_capture = nullptr;

    // Environment that must be in place before the driver starts (extension overrides) is set by the
    // test before calling this.
    void open_context() {
        // A failed ASSERT returns from this function only, so the test body carries on unless it
        // checks for the failure.
        ASSERT_TRUE(glfwInit());
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(WIDTH, HEIGHT, "texfont test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, WIDTH, 0, HEIGHT, -1, 1); // window pixels, y growing upwards
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void SetUp() override {
        old_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/tw-texfont-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        std::filesystem::current_path(scratch);
        log_capture = tmpfile();
        ASSERT_NE(log_capture, nullptr);
        log_file_set(log_capture);
    }

    // Also runs when SetUp stopped at a failed ASSERT or the test opened no window, hence the null
    // checks.
    void TearDown() override {
        // The logger must let go of the file before it is closed.
        log_file_set(nullptr);
        if (log_capture)
            fclose(log_capture);
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
        // Step out of the scratch directory before deleting it; otherwise the process would be
        // left in a removed directory.
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

    std::string log_text() {
        log_flush();
        fflush(log_capture);
        std::string out;
        rewind(log_capture);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), log_capture)) > 0)
            out.append(buf, n);
        // Reading moved the shared file position; back at the end, later log lines append instead
        // of overwriting earlier ones.
        fseek(log_capture, 0, SEEK_END);
        return out;
    }

    // Overlapping matches count, since the search resumes one character on: "aa" occurs 3 times in
    // "aaaa".
    static int count_of(const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
            n++;
        return n;
    }

    // RGBA of the back buffer, bottom row first (OpenGL order).
    std::vector<uint8_t> read_pixels() {
        glFinish();
        std::vector<uint8_t> px(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // Row 0 is the bottom one: x 10, y 2 gives byte (2 * 640 + 10) * 4 = 5160.
    static const uint8_t* pixel_at(const std::vector<uint8_t>& px, int x, int y) {
        return &px[(static_cast<size_t>(y) * WIDTH + x) * 4];
    }

    static bool driver_has_npot() {
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return ext && std::string(ext).find("ARB_texture_non_power_of_two") != std::string::npos;
    }

    static int max_texture_size() {
        GLint v = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        return v;
    }
};
