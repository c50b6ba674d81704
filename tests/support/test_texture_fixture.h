#pragma once
// The shared hidden-window fixture plus a scratch working directory, a captured log and a pixel
// projection (window pixels, y growing upwards, as the HUD draws), for the texture and font tests.
#include "support/gl_fixture.h"
#include "base/log.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

class TexfontGl : public GlFixture {
  protected:
    std::filesystem::path old_dir;
    std::filesystem::path scratch;
    FILE* log_capture = nullptr;

    // Fixtures that need the driver without non-power-of-two textures say so; the override must be in
    // the environment before the driver starts.
    virtual bool without_npot() const { return false; }

    void SetUp() override {
        old_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/tw-texfont-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        std::filesystem::current_path(scratch);
        log_capture = tmpfile();
        ASSERT_NE(log_capture, nullptr);
        log_file_set(log_capture);

        if (without_npot())
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two", 1);
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (without_npot() && driver_has_npot())
            GTEST_SKIP() << "the driver was started earlier in this process; run this test on its own";
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override {
        log_file_set(nullptr);
        if (log_capture)
            fclose(log_capture);
        GlFixture::TearDown();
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
        fseek(log_capture, 0, SEEK_END);
        return out;
    }

    static int count_of(const std::string& text, const std::string& needle) {
        int n = 0;
        for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
            n++;
        return n;
    }

    // RGBA of the back buffer, bottom row first, so y runs upwards as in the pixel projection.
    std::vector<uint8_t> read_pixels() {
        glFinish();
        std::vector<uint8_t> px(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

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
