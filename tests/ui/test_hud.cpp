// Screens under Xvfb: a kit frame built through the screens module is drawn with OpenGL and the
// pixels are checked against its own command list; style metrics follow the window height; screen
// changes reset toggles and contexts; window input reaches the active screen's kit context.
#include "base/config.h"
#include "render/font.h"
#include "render/gl_helpers.h"
#include "ui/hud.h"
#include "base/log.h"
#include "render/texture.h"
#include "ui/ui.h"
#include "support/settings_edit.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The channels are ints rather than bytes so that the checks below can subtract colours and add up
// their channels without wrapping at 0 or 255.
struct Rgb {
    int r, g, b;
};

// Takes the font from the game directory if it is there and a system font otherwise. The fallback
// is not checked, so with neither file present the copy in open() throws.
std::string font_source(const char* game_name, const char* fallback) {
    const std::string game = std::string(TW_GAME_DIR) + "/fonts/" + game_name;
    return std::filesystem::exists(game) ? game : fallback;
}

// What the screen under test builds each frame.
std::function<void(mu_Context*)> build_a;
std::function<void(mu_Context*)> build_b;
// Plain functions for the Hud table, which forward to whatever builder the test has stored. The
// builders capture the test's locals by reference, so each test sets its own before it draws a
// frame.
void render_a(mu_Context* ctx, float, float) { build_a(ctx); }
void render_b(mu_Context* ctx, float, float) { build_b(ctx); }

Texture icon_texture;
// Resolves the check mark alone; every other id gives null. It hands out the address of a global,
// so the texture outlives the single call.
const Texture* test_images(int id, bool* square) {
    *square = false;
    return id == MU_ICON_CHECK ? &icon_texture : nullptr;
}

// The window is made by open() and not by a SetUp, because the size differs from test to test. The
// usual course is open(), set the builder, hud_change(), frame(), and then compare the pixels read
// back with model() of the same context.
class HudGl : public ::testing::Test {
  protected:
    int width = 800;
    int height = 600;
    GLFWwindow* window = nullptr;
    std::filesystem::path old_dir;
    std::filesystem::path scratch;
    std::vector<uint8_t> pixels; // top row first
    // Each screen has a context of its own, so a test can tell which of the two was built or
    // received the input.
    mu_Context ctx_a, ctx_b;
    Hud screen_a{}, screen_b{};

    // The order matters: the working directory and font files come first, then the window and its
    // current context, and only then the calls that need OpenGL, such as loading the entry points
    // and creating the icon.
    void open(int w, int h) {
        width = w;
        height = h;
        config_settings_reset();
        test_settings_set(&Settings::xres, w);
        test_settings_set(&Settings::yres, h);
        // Remembered before the directory changes; TearDown takes an empty path to mean that
        // open() never got this far.
        old_dir = std::filesystem::current_path();
        // A writable array and not a literal, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/tw-hud-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        std::filesystem::current_path(scratch);
        std::filesystem::create_directories("fonts");
        std::filesystem::copy_file(font_source("Fixedsys.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                                   "fonts/Fixedsys.ttf");
        std::filesystem::copy_file(font_source("Terminal.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                   "fonts/Terminal.ttf");
        ASSERT_TRUE(glfwInit()) << "no window system (is DISPLAY set?)";
        // Hints act on windows created after them, so they stand between glfwInit and
        // glfwCreateWindow.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        window = glfwCreateWindow(w, h, "hud test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_TRUE(gl_load_entry_points());
        glViewport(0, 0, w, h);
        // The 2-D projection the frame renderer sets before the screen's 2-D pass.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel and y runs upwards from the bottom edge, while the kit's
        // rectangles count y downwards from the top.
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        font_init();
        font_select(FONT_FIXEDSYS);
        // A plain red icon, so its pixels are told from everything else.
        uint8_t* red = static_cast<uint8_t*>(malloc(4 * 4 * 4));
        ASSERT_NE(red, nullptr);
        // Sixteen texels, 4 x 4, each of four bytes: full red, no green or blue, opaque.
        for (int i = 0; i < 16; i++) {
            red[i * 4] = 255;
            red[i * 4 + 1] = red[i * 4 + 2] = 0;
            red[i * 4 + 3] = 255;
        }
        icon_texture = Texture{};
        texture_create_buffer(&icon_texture, 4, 4, red, true);
        // The values go by position, so they must follow the order of Hud's fields. Just the
        // render function, the image lookup and the context are filled in; the callbacks in
        // between stay null.
        screen_a = Hud{nullptr, nullptr, render_a, nullptr, nullptr, nullptr, nullptr, nullptr, test_images, 0, 0, &ctx_a};
        screen_b = Hud{nullptr, nullptr, render_b, nullptr, nullptr, nullptr, nullptr, nullptr, test_images, 0, 0, &ctx_b};
    }

    // Also runs when an assertion has stopped open() half way, hence the checks for a window and
    // for empty paths.
    void TearDown() override {
        if (window) {
            // The font module is reset while the context it drew with still exists; destroying the
            // window takes the context with it.
            font_reset();
            glfwDestroyWindow(window);
        }
        glfwTerminate();
        // Leaves the scratch directory before it is deleted. The deletion reports through an error
        // code, so a failed clean-up does not throw out of TearDown.
        if (!old_dir.empty())
            std::filesystem::current_path(old_dir);
        std::error_code ec;
        if (!scratch.empty())
            std::filesystem::remove_all(scratch, ec);
    }

    // OpenGL returns the bottom row first. The rows are turned over so that y means the same in
    // pixels as in the kit's rectangles: at a height of 600, row 0 here is row 599 as read.
    void read_back() {
        glFinish();
        std::vector<uint8_t> bottom_up(static_cast<size_t>(width) * height * 4);
        // Rows are packed without gaps, which the row offsets below rely on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        pixels.resize(bottom_up.size());
        const size_t row = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; y++)
            std::copy_n(&bottom_up[(height - 1 - y) * row], row, &pixels[y * row]);
    }

    // Takes coordinates from the top left corner and does not check them, so callers keep within
    // the window. It shows the state of the last read_back(), not of later drawing.
    Rgb at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // For looking at by eye; no check reads the file. Alpha is made opaque in a copy because
    // blending may leave other values in the framebuffer, which a viewer would show as
    // transparency.
    void save_png(const std::string& name) const {
        std::vector<uint8_t> opaque = pixels;
        for (size_t i = 3; i < opaque.size(); i += 4)
            opaque[i] = 255;
        lodepng::encode(std::string(TW_BINARY_DIR) + "/" + name + ".png", opaque, width, height);
    }

    // Draws whichever screen is active and reads the result straight back. The buffers are never
    // swapped, so what was just drawn is still there to be read.
    void frame() {
        glClear(GL_COLOR_BUFFER_BIT);
        hud_render_2D(width, height);
        read_back();
    }

    // Rasterises the rectangles of the command list in software, honouring clip commands, and marks
    // where texts and icons may have painted (their rectangles cut by the clip then in force).
    struct Model {
        std::vector<Rgb> colour;
        // 1 where no text or icon can have painted. Once cleared, a pixel stays 0 even if a later
        // rectangle covers it, so rect_mismatches() says nothing about text showing through a
        // window in front; text_pixels() is used for that.
        std::vector<char> free_of_glyphs;
    };
    // Starts from black, the clear colour of open(). The margin widens each text's rectangle on
    // all sides, as glyphs may reach a little beyond it.
    Model model(mu_Context* ctx, int glyph_margin) {
        Model m;
        m.colour.assign(static_cast<size_t>(width) * height, Rgb{0, 0, 0});
        m.free_of_glyphs.assign(static_cast<size_t>(width) * height, 1);
        mu_Rect clip = {0, 0, width, height};
        // Intersects a rectangle with the current clip and the window. For x 90 and width 30 under
        // a clip starting at 100, x 100 and width 20 remain. Without an overlap the size becomes
        // 0, so the loops below do nothing.
        auto cut = [&](mu_Rect r) {
            int x0 = std::max({r.x, clip.x, 0}), y0 = std::max({r.y, clip.y, 0});
            int x1 = std::min({r.x + r.w, clip.x + clip.w, width}), y1 = std::min({r.y + r.h, clip.y + clip.h, height});
            return mu_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        };
        // mu_next_command begins at the null pointer and follows the jumps between windows, so the
        // commands come in drawing order, from the rearmost window to the front one.
        for (mu_Command* cmd = nullptr; mu_next_command(ctx, &cmd);) {
            if (cmd->type == MU_COMMAND_CLIP) {
                // A clip command replaces the one before it; it is not cut by it.
                clip = cmd->rect;
            } else if (cmd->type == MU_COMMAND_RECT) {
                mu_Rect r = cut(cmd->rect);
                const float a = cmd->color.a / 255.0f;
                for (int y = r.y; y < r.y + r.h; y++)
                    for (int x = r.x; x < r.x + r.w; x++) {
                        Rgb& c = m.colour[static_cast<size_t>(y) * width + x];
                        // Ordinary alpha blending over what is already there, with 0.5 added to
                        // round. Grey 10 at alpha 192 over grey 50 gives 7.5 + 12.4, which becomes
                        // 20.
                        c = {static_cast<int>(cmd->color.r * a + c.r * (1 - a) + 0.5f),
                             static_cast<int>(cmd->color.g * a + c.g * (1 - a) + 0.5f),
                             static_cast<int>(cmd->color.b * a + c.b * (1 - a) + 0.5f)};
                    }
            } else {
                mu_Rect g = cmd->rect;
                if (cmd->type == MU_COMMAND_TEXT)
                    g = {g.x - glyph_margin, g.y - glyph_margin, g.w + 2 * glyph_margin, g.h + 2 * glyph_margin};
                mu_Rect r = cut(g);
                for (int y = r.y; y < r.y + r.h; y++)
                    for (int x = r.x; x < r.x + r.w; x++)
                        m.free_of_glyphs[static_cast<size_t>(y) * width + x] = 0;
            }
        }
        return m;
    }

    // Pixels outside every text and icon that differ from the software rectangles.
    int rect_mismatches(const Model& m, int* first_x = nullptr, int* first_y = nullptr) const {
        int bad = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                size_t i = static_cast<size_t>(y) * width + x;
                if (!m.free_of_glyphs[i])
                    continue;
                Rgb want = m.colour[i], got = at(x, y);
                // Two steps per channel are allowed, since OpenGL may round a blend differently
                // from the model.
                if (std::abs(want.r - got.r) > 2 || std::abs(want.g - got.g) > 2 || std::abs(want.b - got.b) > 2) {
                    // Keeps the first mismatch in reading order for the failure message. first_x
                    // alone is tested, so a caller passes both pointers or neither.
                    if (!bad && first_x) {
                        *first_x = x;
                        *first_y = y;
                    }
                    bad++;
                }
            }
        return bad;
    }

    // Pixels inside r that are clearly brighter than the rectangles under them (glyph pixels).
    int text_pixels(const Model& m, mu_Rect r) const {
        int n = 0;
        // Clamped to the window, as at() does not check. A rectangle of zero or negative width
        // counts nothing.
        for (int y = std::max(0, r.y); y < std::min(height, r.y + r.h); y++)
            for (int x = std::max(0, r.x); x < std::min(width, r.x + r.w); x++) {
                Rgb want = m.colour[static_cast<size_t>(y) * width + x], got = at(x, y);
                // Compares the sums of the three channels. Over the window's grey 50 the sum is
                // 150, so a pixel counts above 300; faint edges of smoothed glyphs do not, nor
                // does text darker than its background.
                n += got.r + got.g + got.b > want.r + want.g + want.b + 150;
            }
        return n;
    }

    // Finds the first command with exactly this string, or null. The pointer leads into the
    // context's command list, so it must be used before the next frame rebuilds that list.
    const mu_Command* text_command(mu_Context* ctx, const char* s) {
        for (mu_Command* cmd = nullptr; mu_next_command(ctx, &cmd);)
            if (cmd->type == MU_COMMAND_TEXT && strcmp(cmd->str, s) == 0)
                return cmd;
        return nullptr;
    }
};

TEST_F(HudGl, KitFrameDrawnToPixelsMatchesItsCommandList) {
    open(800, 600);
    int checked = 1;
    char field[32] = "typed";
    mu_Real slider = 40;
    build_a = [&](mu_Context* ctx) {
        if (mu_begin_window_ex(ctx, "Window", mu_rect(100, 50, 400, 300), MU_OPT_NOCLOSE)) {
            const int widths[] = {120, 40, -1};
            // A width of -1 stretches the cell to the right edge of the body, and a height of -1,
            // as in the last row, does the same towards the bottom.
            mu_layout_row(ctx, 3, widths, 30);
            mu_button_ex(ctx, "Apply", 0, MU_OPT_ALIGNCENTER);
            mu_checkbox(ctx, "", &checked);
            mu_textbox_ex(ctx, field, sizeof field, 0);
            const int narrow[] = {60, -1};
            mu_layout_row(ctx, 2, narrow, 0);
            mu_button_ex(ctx, "HHHHHHHHHHHH", 0, 0); // far wider than its cell: the scissor cuts it
            mu_slider_ex(ctx, &slider, 0, 100, 0, "%.0f", MU_OPT_ALIGNCENTER);
            const int fill[] = {-1};
            mu_layout_row(ctx, 1, fill, -1);
            mu_begin_panel_ex(ctx, "Panel", 0);
            mu_label(ctx, "Inside");
            mu_end_panel(ctx);
            mu_end_window(ctx);
        }
    };
    hud_change(&screen_a);
    EXPECT_EQ(hud_active, &screen_a);
    frame();
    frame(); // the second frame has last frame's sizes (scroll bars, hover root)
    save_png("hud_kit_frame");

    Model m = model(&ctx_a, 3);
    int fx = -1, fy = -1;
    EXPECT_EQ(rect_mismatches(m, &fx, &fy), 0) << "first at " << fx << "," << fy;
    // Spot checks against the kit's colours: window body, title bar, button, the panel's
    // translucent background over the window, outside the window.
    auto near = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; };
    // x 102 lies in the padding between the window's edge at 100 and its first cell at 105, where
    // nothing but the body is drawn.
    EXPECT_TRUE(near(at(102, 340), {50, 50, 50}));
    EXPECT_TRUE(near(at(490, 55), {25, 25, 25}));
    EXPECT_TRUE(near(at(107, 81), {75, 75, 75}));
    // The panel's grey 10 at alpha 192 over the body's 50. The integer divisions give 7 + 12 = 19,
    // within the tolerance of the 20 that rounding yields.
    EXPECT_TRUE(near(at(300, 340), {10 * 192 / 255 + 50 * 63 / 255, 10 * 192 / 255 + 50 * 63 / 255, 10 * 192 / 255 + 50 * 63 / 255}));
    EXPECT_TRUE(near(at(50, 50), {0, 0, 0}));

    // Every text was drawn inside its rectangle.
    for (const char* s : {"Window", "Apply", "typed", "40", "Inside"}) {
        const mu_Command* t = text_command(&ctx_a, s);
        ASSERT_NE(t, nullptr) << s;
        EXPECT_GT(text_pixels(m, t->rect), 10) << s;
        EXPECT_EQ(t->rect.h, 16) << s;
    }
    // The clipped label painted inside its cell and nowhere to the right of it.
    const mu_Command* wide = text_command(&ctx_a, "HHHHHHHHHHHH");
    ASSERT_NE(wide, nullptr);
    // The cell starts at 105, the window's 100 plus a padding of 5, and is 60 wide, so it ends at
    // 165. The second rectangle starts one pixel further, at 166, and runs to where the uncut text
    // would have ended.
    mu_Rect inside = {wide->rect.x, wide->rect.y, 105 + 60 - wide->rect.x, wide->rect.h};
    mu_Rect beyond = {105 + 60 + 1, wide->rect.y, wide->rect.x + wide->rect.w - 166, wide->rect.h};
    EXPECT_GT(text_pixels(m, inside), 10);
    EXPECT_EQ(text_pixels(m, beyond), 0);
    // The check icon is the red texture tinted by the text colour.
    const mu_Command* icon = nullptr;
    for (mu_Command* cmd = nullptr; mu_next_command(&ctx_a, &cmd);)
        if (cmd->type == MU_COMMAND_ICON && cmd->icon == MU_ICON_CHECK)
            icon = cmd;
    ASSERT_NE(icon, nullptr);
    Rgb c = at(icon->rect.x + icon->rect.w / 2, icon->rect.y + icon->rect.h / 2);
    // The texture's red of 255 times the text colour's 230 / 255 is 230; green and blue stay 0
    // whatever the tint.
    EXPECT_TRUE(near(c, {230, 0, 0})) << c.r << "," << c.g << "," << c.b;
    // Drawing leaves no scissor or blending behind.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// Texts are drawn in batches, but never over what the command list draws after them: a window in front
// hides the texts of the one behind it.
TEST_F(HudGl, TextsStayUnderWhatIsDrawnOverThem) {
    open(800, 600);
    build_a = [&](mu_Context* ctx) {
        if (mu_begin_window_ex(ctx, "Under", mu_rect(50, 50, 300, 200), MU_OPT_NOTITLE | MU_OPT_NORESIZE)) {
            const int fill[] = {-1};
            mu_layout_row(ctx, 1, fill, 0);
            for (int i = 0; i < 6; i++)
                mu_label(ctx, "WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
            mu_end_window(ctx);
        }
        if (mu_begin_window_ex(ctx, "Over", mu_rect(150, 60, 150, 150), MU_OPT_NOTITLE | MU_OPT_NORESIZE)) {
            // Raised on each build, so its commands come after those of "Under" and must cover
            // them.
            mu_bring_to_front(ctx, mu_get_current_container(ctx));
            mu_end_window(ctx);
        }
    };
    hud_change(&screen_a);
    frame();
    frame();
    Model m = model(&ctx_a, 3);
    EXPECT_EQ(rect_mismatches(m), 0);
    // This strip ends at x 145, short of the front window's edge at 150, and proves that the
    // labels were drawn at all; otherwise the next check would pass on an empty frame.
    EXPECT_GT(text_pixels(m, mu_rect(55, 55, 90, 190)), 50) << "the texts left of the window in front";
    // Two pixels inside the front window on each side, to keep clear of its border. That window
    // has no text of its own, so a bright pixel here can come only from the labels behind it.
    EXPECT_EQ(text_pixels(m, mu_rect(152, 62, 146, 146)), 0) << "a text drawn over the window in front";
}

TEST_F(HudGl, ScreenChangeInsideAFrameDrawsTheOldScreenFirst) {
    open(800, 600);
    mu_Rect button{};
    build_a = [&](mu_Context* ctx) {
        if (mu_begin_window_ex(ctx, "A", mu_rect(0, 0, 800, 600), MU_OPT_NOTITLE | MU_OPT_NORESIZE)) {
            // Changes the screen while the old screen's context is still being built, which is the
            // case under test.
            if (mu_button(ctx, "Go") & MU_RES_SUBMIT)
                hud_change(&screen_b);
            // Read right after the button, while last_rect is still its rectangle; the test aims
            // its click with it.
            button = ctx->last_rect;
            mu_end_window(ctx);
        }
    };
    build_b = [&](mu_Context* ctx) {
        // Set before the window begins, as its background is drawn there. Blue 200 tells this
        // screen from the other, whose body has blue 50.
        ctx->style->colors[MU_COLOR_WINDOWBG] = mu_color(0, 0, 200, 255);
        if (mu_begin_window_ex(ctx, "B", mu_rect(0, 0, 800, 600), MU_OPT_NOTITLE | MU_OPT_NORESIZE))
            mu_end_window(ctx);
    };
    hud_change(&screen_a);
    frame();
    mu_input_mousemove(&ctx_a, button.x + 3, button.y + 3);
    mu_input_mousedown(&ctx_a, button.x + 3, button.y + 3, MU_MOUSE_LEFT);
    frame();
    EXPECT_EQ(hud_active, &screen_b);
    EXPECT_EQ(at(700, 500).b, 50) << "the switching frame must show the old screen";
    frame();
    EXPECT_EQ(at(700, 500).b, 200);
}

// The kit's text height and padding follow the window height: 16 and 5 at 600 pixels, 8 and 0 at 300.
struct MetricCase {
    // Expected values for one window height. Text, scroll bar and thumb grow in proportion and
    // round down: at 200 pixels the text is 16 * 200 / 600 = 5. Padding, spacing and title bar
    // change faster: from their size at 600 they double at 900, reach 0 at 300 and stay 0 below
    // that.
    int height, text, padding, spacing, title, scrollbar, thumb;
};

class HudMetrics : public HudGl, public ::testing::WithParamInterface<MetricCase> {};

TEST_P(HudMetrics, TextHeightAndPaddingFollowTheWindow) {
    const MetricCase c = GetParam();
    open(800, c.height);
    EXPECT_EQ(hud_text_height(c.height), c.text);
    mu_Rect label{};
    build_a = [&](mu_Context* ctx) {
        if (mu_begin_window_ex(ctx, "M", mu_rect(40, 20, 300, c.height - 40), MU_OPT_NORESIZE | MU_OPT_NOCLOSE)) {
            const int widths[] = {-1};
            mu_layout_row(ctx, 1, widths, 0);
            mu_label(ctx, "HHHH");
            label = ctx->last_rect;
            mu_end_window(ctx);
        }
    };
    hud_change(&screen_a);
    frame();
    EXPECT_EQ(ctx_a.style->padding, c.padding);
    EXPECT_EQ(ctx_a.style->spacing, c.spacing);
    EXPECT_EQ(ctx_a.style->title_height, c.title);
    EXPECT_EQ(ctx_a.style->scrollbar_size, c.scrollbar);
    EXPECT_EQ(ctx_a.style->thumb_size, c.thumb);
    // The first cell starts one padding in from the body, below the title bar.
    EXPECT_EQ(label.x, 40 + c.padding);
    // At 600 pixels this is 20 + 24 + 5 = 49; at 300 the title bar and padding are gone and the
    // label starts at the window's own top, 20.
    EXPECT_EQ(label.y, 20 + c.title + c.padding);
    const mu_Command* t = text_command(&ctx_a, "HHHH");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rect.h, c.text);
    // The text's width is measured with the font at that height.
    EXPECT_EQ(t->rect.w, static_cast<int>(std::ceil(font_length(static_cast<float>(c.text), "HHHH"))));
    // The drawn glyphs are about as tall as the text height.
    Model m = model(&ctx_a, 0);
    // Start values that cross over: if no bright pixel is found, bottom stays below top and the
    // assertion after the loops fails.
    int top = height, bottom = -1;
    // Looks four rows above and below the rectangle too, so that glyphs drawn too tall or out of
    // place are noticed.
    for (int y = std::max(0, t->rect.y - 4); y < std::min(height, t->rect.y + t->rect.h + 4); y++)
        for (int x = t->rect.x; x < t->rect.x + t->rect.w; x++) {
            Rgb want = m.colour[static_cast<size_t>(y) * width + x], got = at(x, y);
            if (got.r + got.g + got.b > want.r + want.g + want.b + 150) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(bottom, top) << "no text drawn";
    EXPECT_LE(bottom - top + 1, c.text + 1);
    // An H has no descender and does not fill the whole text height, so half of it is enough. For
    // a text of 16 the test accepts 8 to 17 rows.
    EXPECT_GE(bottom - top + 1, c.text / 2);
    save_png("hud_metrics_" + std::to_string(c.height));
}

INSTANTIATE_TEST_SUITE_P(Heights, HudMetrics,
                         ::testing::Values(MetricCase{600, 16, 5, 4, 24, 12, 8}, MetricCase{300, 8, 0, 0, 0, 6, 4},
                                           MetricCase{900, 24, 10, 8, 48, 18, 12},
                                           MetricCase{200, 5, 0, 0, 0, 4, 2}),
                         [](const ::testing::TestParamInfo<MetricCase>& info) {
                             // Names the cases H600, H300 and so on; the names must be unique and
                             // made of letters, digits or underscores.
                             return "H" + std::to_string(info.param.height);
                         });

// Needs no window: it changes screens and looks at state without drawing a frame.
TEST(HudScreens, ChangeClearsToggledActionsAndRunsInit) {
    char pattern[] = "/tmp/tw-hud-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const auto old_dir = std::filesystem::current_path();
    // Moves into an empty directory before the reload, so that no settings file of the user's can
    // change the bindings.
    std::filesystem::current_path(pattern);
    config_settings_reset();
    config_reload(); // no config.ini here: the built-in bindings
    config_key_clear_states();
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    config_key_event(ACTION_HIDE_HUD, ACTION_PRESS);
    config_key_event(ACTION_NETWORK_STATS, ACTION_PRESS);
    config_key_event(ACTION_MOVE_FORWARD, ACTION_PRESS);
    // The two volumes differ on purpose, so a 3 in settings_tmp afterwards can only have been
    // copied from the settings.
    test_settings_set(&Settings::vol, 3);
    settings_tmp.vol = 9;
    hud_change(&hud_settings);
    EXPECT_EQ(hud_active, &hud_settings);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    EXPECT_EQ(key_state[ACTION_HIDE_HUD], 0);
    EXPECT_EQ(key_state[ACTION_NETWORK_STATS], 0);
    EXPECT_EQ(key_state[ACTION_MOVE_FORWARD], 1) << "held keys are no toggles";
    EXPECT_EQ(settings_tmp.vol, 3) << "the settings screen edits a fresh copy";
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    hud_change(&hud_controls);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    // The screen flags of the table.
    EXPECT_EQ(hud_ingame.render_world, 1);
    EXPECT_EQ(hud_serverlist.render_world, 0);
    EXPECT_EQ(hud_settings.render_world, 0);
    EXPECT_EQ(hud_controls.render_world, 0);
    EXPECT_NE(hud_controls.input_keyboard, nullptr);
    EXPECT_EQ(hud_settings.input_keyboard, nullptr);
    EXPECT_EQ(hud_ingame.ui_images, nullptr);
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(pattern);
}

TEST(HudScreens, MenuIconsResolve) {
    // Starts as true so that the false expected after the first lookup must have been written by
    // it. Only the textures' addresses are compared, so none has to be loaded.
    bool square = true;
    ASSERT_NE(hud_settings.ui_images, nullptr);
    EXPECT_EQ(hud_settings.ui_images(MU_ICON_CHECK, &square), &texture_ui_box_check);
    EXPECT_FALSE(square);
    EXPECT_EQ(hud_controls.ui_images(MU_ICON_COLLAPSED, &square), &texture_ui_collapsed);
    EXPECT_EQ(hud_settings.ui_images(MU_ICON_EXPANDED, &square), &texture_ui_expanded);
    EXPECT_EQ(hud_settings.ui_images(HUD_ICON_JOIN, &square), nullptr) << "join icon only in the browser";
    EXPECT_EQ(hud_serverlist.ui_images(HUD_ICON_JOIN, &square), &texture_ui_join);
    EXPECT_TRUE(square);
    EXPECT_EQ(hud_serverlist.ui_images(HUD_ICON_WAIT, &square), &texture_ui_wait);
    EXPECT_TRUE(square);
    EXPECT_EQ(hud_serverlist.ui_images(HUD_ICON_STAR, &square), &texture_ui_star);
    EXPECT_TRUE(square);
    // Ids around and beyond the known icons, which must give null rather than a neighbouring
    // texture.
    for (int id : {0, int(MU_ICON_CLOSE), 5, 15, 19, 31, int(HUD_ICON_NEWS), HUD_ICON_NEWS + 7}) {
        EXPECT_EQ(hud_serverlist.ui_images(id, &square), nullptr) << id;
    }
}

TEST_F(HudGl, WindowInputReachesTheActiveKitContext) {
    open(800, 600);
    build_a = [](mu_Context*) {};
    hud_change(&screen_a);
    // Fractions are cut towards zero: -3.7 becomes -3, not -4.
    hud_ui_mouse_move(12.9, -3.7);
    EXPECT_EQ(ctx_a.mouse_pos.x, 12);
    EXPECT_EQ(ctx_a.mouse_pos.y, -3);
    struct ButtonCase {
        int button, bit;
    };
    // Button 1 is the middle one and 2 the right one here, the reverse of GLFW's own numbering.
    for (ButtonCase b : {ButtonCase{0, MU_MOUSE_LEFT}, ButtonCase{1, MU_MOUSE_MIDDLE}, ButtonCase{2, MU_MOUSE_RIGHT}}) {
        hud_ui_mouse_button(30.5, 40.2, b.button, ACTION_PRESS);
        EXPECT_EQ(ctx_a.mouse_down, b.bit) << b.button;
        EXPECT_EQ(ctx_a.mouse_pos.x, 30);
        hud_ui_mouse_button(30.5, 40.2, b.button, ACTION_RELEASE);
        EXPECT_EQ(ctx_a.mouse_down, 0) << b.button;
    }
    hud_ui_mouse_button(1, 1, 3, ACTION_PRESS); // a fourth button has no kit bit
    EXPECT_EQ(ctx_a.mouse_down, 0);
    hud_ui_scroll(1.0, -2.5);
    // Each scroll step counts as 50 pixels with the sign turned: 1.0 gives -50 and -2.5 gives 125.
    EXPECT_EQ(ctx_a.scroll_delta.x, -50);
    EXPECT_EQ(ctx_a.scroll_delta.y, 125);
    hud_ui_char('a');
    hud_ui_char(0xE9);
    hud_ui_char(0x141); // no byte of its own: its low byte would be 'A'
    hud_ui_char(0x10A); // nor a line break
    // 0xE9 arrives as a single byte, not as the two bytes of UTF-8. The two characters above 0xFF
    // leave nothing behind.
    EXPECT_EQ(ctx_a.input_text, std::string("a\xE9"));

    struct KeyCase {
        int action_id, kit_key;
    };
    for (KeyCase k : {KeyCase{ACTION_CHAT_CONFIRM, MU_KEY_RETURN}, KeyCase{ACTION_CHAT_ERASE, MU_KEY_BACKSPACE},
                      KeyCase{ACTION_UI_SHIFT, MU_KEY_SHIFT}}) {
        // Presses collect until a frame ends, and none is drawn in this test, so the field is
        // cleared by hand before each check.
        ctx_a.key_pressed = 0;
        hud_ui_key(k.action_id, ACTION_PRESS, 0);
        EXPECT_EQ(ctx_a.key_down, k.kit_key);
        EXPECT_EQ(ctx_a.key_pressed, k.kit_key);
        ctx_a.key_pressed = 0;
        hud_ui_key(k.action_id, ACTION_REPEAT, 0);
        EXPECT_EQ(ctx_a.key_pressed, k.kit_key) << "a repeat is another key-down";
        hud_ui_key(k.action_id, ACTION_RELEASE, 0);
        EXPECT_EQ(ctx_a.key_down, 0);
    }
    ctx_a.key_pressed = 0;
    hud_ui_key(ACTION_MOVE_FORWARD, ACTION_PRESS, 0);
    EXPECT_EQ(ctx_a.key_pressed, 0);

    // V without Control, or a release, pastes nothing (the clipboard path is driven in the X test).
    ctx_a.input_text.clear();
    // The last argument tells whether Control is held: first a press without it, then a release
    // with it.
    hud_ui_key(ACTION_PASTE, ACTION_PRESS, 0);
    hud_ui_key(ACTION_PASTE, ACTION_RELEASE, 1);
    EXPECT_EQ(ctx_a.input_text, "");

    // A screen without a context takes none of it.
    Hud plain{};
    hud_change(&plain);
    ctx_a.input_text.clear();
    hud_ui_char('x');
    hud_ui_mouse_move(5, 5);
    EXPECT_EQ(ctx_a.input_text, "");
    // Still 30 from the button cases: neither the fourth button at (1, 1) nor the move to (5, 5)
    // has changed it.
    EXPECT_EQ(ctx_a.mouse_pos.x, 30);
}

} // namespace
