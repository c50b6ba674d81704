// The window events' handlers on their own, in a hidden GL window.
#include "support/gl_fixture.h"

#include "app/input.h"
#include "base/config.h"

namespace {

class Input : public GlFixture {};

TEST_F(Input, FramebufferResizeKeepsSizeAndViewportInStep) {
    on_framebuffer_resize(640, 480);
    EXPECT_EQ(settings.xres, 640);
    EXPECT_EQ(settings.yres, 480);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    // A minimised window reports 0 x 0; the window size to restore (and save) stays.
    on_framebuffer_resize(0, 0);
    EXPECT_EQ(settings.xres, 640);
    EXPECT_EQ(settings.yres, 480);
    on_framebuffer_resize(WIDTH, HEIGHT);
}

} // namespace
