// The window events' handlers on their own, in a hidden GL window.
#include "support/gl_fixture.h"

#include "app/input.h"
#include "base/config.h"
#include "game/chat.h"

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

// The screenshot key's line: red, in the chat list (which logs it), or the failure in its place.
TEST(InputScreenshot, SavedScreenshotIsAChatLine) {
    chat_clear();
    on_screenshot("screenshots/1700000000.png", true);
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_CHAT][0].text, "Saved screenshot as screenshots/1700000000.png");
    EXPECT_EQ(chat_store.lines[CHAT_LIST_CHAT][0].color, 0x0000FFu);
    on_screenshot("screenshots/1700000000-2.png", false);
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_CHAT][0].text, "Could not save screenshot as screenshots/1700000000-2.png");
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_CHAT][1].text, "Saved screenshot as screenshots/1700000000.png");
    chat_clear();
}

} // namespace
