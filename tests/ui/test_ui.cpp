// The UI kit driven headlessly: input is fed frame by frame and the widget results and the command
// list are checked. Text measures 8 pixels per byte and 10 pixels high.
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fixed sizes let the expected places be worked out by hand: "abcd" is 32 pixels wide whatever the
// font.
constexpr int CHAR_W = 8;
constexpr int TEXT_H = 10;

// A negative length means the whole terminated string; otherwise just the first len bytes are
// measured.
int fixed_width(mu_Font, const char* str, int len) {
    return CHAR_W * static_cast<int>(len < 0 ? strlen(str) : static_cast<size_t>(len));
}
int fixed_height(mu_Font) { return TEXT_H; }

// Without a title bar the window's body starts right at the padding, so the first widget sits at
// (5, 5).
constexpr int WINDOW_OPT = MU_OPT_NOTITLE | MU_OPT_NORESIZE | MU_OPT_NOCLOSE;

// Holds one context and drives it a frame at a time. Input is fed between frames and taken up by
// the next frame; the command list can be read after a frame, until the next one rebuilds it.
struct Kit {
    mu_Context ctx;
    Kit() { reset(); }
    // The measuring callbacks are set after mu_init, since the kit needs them before the first
    // text is laid out. Tests also call this to start over with the same Kit.
    void reset() {
        mu_init(&ctx);
        ctx.text_width = fixed_width;
        ctx.text_height = fixed_height;
    }
    // One frame with one window "W" at (0, 0, 300, 400) holding whatever body() builds.
    void frame(const std::function<void()>& body, mu_Rect rect = {0, 0, 300, 400}, int opt = WINDOW_OPT) {
        mu_begin(&ctx);
        // mu_end_window belongs to a window that did open, so it is called only on a non-zero
        // result; mu_end closes the frame in both cases.
        if (mu_begin_window_ex(&ctx, "W", rect, opt)) {
            body();
            mu_end_window(&ctx);
        }
        mu_end(&ctx);
    }
    std::vector<mu_Command> commands() {
        std::vector<mu_Command> out;
        // A null command starts the walk, and mu_next_command moves it on until the list ends. The
        // commands are copied so that a test can index them and look at neighbours.
        for (mu_Command* cmd = nullptr; mu_next_command(&ctx, &cmd);)
            out.push_back(*cmd);
        return out;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const mu_Command& c : commands())
            if (c.type == MU_COMMAND_TEXT)
                out.emplace_back(c.str);
        return out;
    }
    // Gives the first text command with exactly this string, or null. The pointer leads into the
    // context's own list, so it must be used before the next frame.
    const mu_Command* find_text(const std::string& s) {
        for (mu_Command* cmd = nullptr; mu_next_command(&ctx, &cmd);)
            if (cmd->type == MU_COMMAND_TEXT && s == cmd->str)
                return cmd;
        return nullptr;
    }
    // The pointer is moved to the place first, so that the widget there can be hovered when the
    // press is handled.
    void press(int x, int y, int btn = MU_MOUSE_LEFT) {
        mu_input_mousemove(&ctx, x, y);
        mu_input_mousedown(&ctx, x, y, btn);
    }
    void release(int x, int y, int btn = MU_MOUSE_LEFT) { mu_input_mouseup(&ctx, x, y, btn); }
};

// Halves are cut to whole pixels: a width of 78 at x = 5 gives 44.
mu_Vec2 centre(mu_Rect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

TEST(UiKit, ButtonClickAnswersOnceOnPress) {
    Kit k;
    mu_Rect r{};
    int res = 0;
    auto body = [&] {
        // The result and the place are taken out of the frame through captured variables, so input
        // can be aimed at the button once one frame has laid it out.
        res = mu_button_ex(&k.ctx, "Go", 0, MU_OPT_ALIGNCENTER);
        r = k.ctx.last_rect;
    };
    k.frame(body);
    EXPECT_EQ(res, 0);
    // Default cell: width 68 + 2 * padding, height 10 + 2 * padding, inside the padded body.
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 5);
    // 68 + 2 * 5 = 78 wide, and 10 + 2 * 5 = 20 high.
    EXPECT_EQ(r.w, 78);
    EXPECT_EQ(r.h, 20);

    // Motion and press arriving in the same frame still count.
    k.press(centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_EQ(res, MU_RES_SUBMIT);
    // The button answers to the moment of the press, not to the button being down, so a held press
    // must not submit again.
    k.frame(body); // held
    EXPECT_EQ(res, 0);
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_EQ(res, 0);

    // Press and release within one frame (a quick click) answers once.
    k.press(centre(r).x, centre(r).y);
    // The release arrives before a frame has run, so the press must be remembered on its own and
    // not read from the held state.
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_EQ(res, MU_RES_SUBMIT);
    k.frame(body);
    EXPECT_EQ(res, 0);

    // A press beside the button, a right click, and a press dragged onto it do nothing.
    k.press(r.x + r.w + 5, centre(r).y);
    k.frame(body);
    EXPECT_EQ(res, 0);
    // The button is still held from the press beside the widget. Moving onto it is no new press,
    // so nothing is submitted.
    mu_input_mousemove(&k.ctx, centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_EQ(res, 0);
    k.release(centre(r).x, centre(r).y);
    k.press(centre(r).x, centre(r).y, MU_MOUSE_RIGHT);
    k.frame(body);
    EXPECT_EQ(res, 0);
    k.release(centre(r).x, centre(r).y, MU_MOUSE_RIGHT);

    // No-interact buttons are drawn but never answer.
    auto inert = [&] {
        // The label is the same and the button is again the first widget, so the place found above
        // is still where to press.
        res = mu_button_ex(&k.ctx, "Go", 0, MU_OPT_NOINTERACT);
        r = k.ctx.last_rect;
    };
    k.press(centre(r).x, centre(r).y);
    k.frame(inert);
    EXPECT_EQ(res, 0);
    ASSERT_NE(k.find_text("Go"), nullptr);
}

TEST(UiKit, ButtonCommandsAndAlignment) {
    Kit k;
    const int widths[] = {200};
    // Builds one button in a cell of fixed size, 200 x 30 at (5, 5), so that only the options
    // differ between calls.
    auto build = [&](int opt) {
        k.frame([&] {
            mu_layout_row(&k.ctx, 1, widths, 30);
            mu_button_ex(&k.ctx, "abcd", 0, opt);
        });
    };
    build(MU_OPT_ALIGNCENTER);
    std::vector<mu_Command> cmds = k.commands();
    // Window background, the button's fill and its four border lines, then the text.
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].type, MU_COMMAND_RECT);
    EXPECT_EQ(cmds[0].rect.w, 300);
    EXPECT_EQ(cmds[0].color.r, 50);
    const mu_Command* fill = nullptr;
    // The fill is recognised by covering the whole cell. The pointer leads into cmds and holds as
    // long as that vector is unchanged.
    for (const mu_Command& c : cmds)
        if (c.type == MU_COMMAND_RECT && c.rect.x == 5 && c.rect.y == 5 && c.rect.w == 200 && c.rect.h == 30)
            fill = &c;
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->color.r, 75); // button colour, not hovered
    const mu_Command* text = k.find_text("abcd");
    ASSERT_NE(text, nullptr);
    // (200 - 32) / 2 = 84 pixels of space on the left put the text at x = 89; 10 above it put it
    // at y = 15.
    EXPECT_EQ(text->rect.x, 5 + (200 - 32) / 2);
    EXPECT_EQ(text->rect.y, 5 + (30 - TEXT_H) / 2);
    EXPECT_EQ(text->color.r, 230);

    build(MU_OPT_ALIGNRIGHT);
    // Right-aligned text keeps the padding of 5 from the edge: 205 - 32 - 5 = 168.
    EXPECT_EQ(k.find_text("abcd")->rect.x, 5 + 200 - 32 - 5);
    build(0);
    EXPECT_EQ(k.find_text("abcd")->rect.x, 5 + 5);
    build(MU_OPT_NOFRAME);
    // The width tells the button's fill from the window background, which is 300 wide.
    for (const mu_Command& c : k.commands())
        EXPECT_FALSE(c.type == MU_COMMAND_RECT && c.rect.w == 200) << "frameless button drew a frame";

    // The style text colour is read when the widget is built.
    k.ctx.style->colors[MU_COLOR_TEXT] = mu_color(255, 255, 0, 255);
    build(0);
    EXPECT_EQ(k.find_text("abcd")->color.b, 0);
}

TEST(UiKit, LayoutWidthsAndHeights) {
    Kit k;
    std::vector<mu_Rect> cells;
    // The first frame collects five cells and the second one more; the checks below go by this
    // order.
    k.frame([&] {
        // A positive width is in pixels. A negative one is measured back from the right edge, with
        // -1 reaching the edge itself, so -50 stops 49 pixels short of it.
        const int widths[] = {100, -50, -1};
        mu_layout_row(&k.ctx, 3, widths, 25);
        for (int i = 0; i < 3; i++)
            cells.push_back(mu_layout_next(&k.ctx));
        mu_layout_next(&k.ctx); // the row repeats with the same widths
        // This cell is taken from last_rect and not from the return value, so the test also checks
        // that mu_layout_next records it.
        cells.push_back(k.ctx.last_rect);
        const int fill[] = {-1};
        mu_layout_row(&k.ctx, 1, fill, -1);
        cells.push_back(mu_layout_next(&k.ctx));
    });
    k.frame([&] {
        const int fill[] = {-1};
        // Heights follow the same rule: -11 ends 10 pixels above the bottom of the body.
        mu_layout_row(&k.ctx, 1, fill, -11);
        cells.push_back(mu_layout_next(&k.ctx));
    });
    // Body: 300 x 400 less 5 padding on each side = (5, 5, 290, 390); spacing 4.
    EXPECT_EQ(cells[0].x, 5);
    EXPECT_EQ(cells[0].w, 100);
    EXPECT_EQ(cells[0].h, 25);
    EXPECT_EQ(cells[1].x, 109);
    // The right edge is at 295, so the cell ends at 246 and is 137 wide.
    EXPECT_EQ(cells[1].x + cells[1].w, 5 + 290 - 49); // ends 49 pixels before the right edge
    EXPECT_EQ(cells[2].x + cells[2].w, 5 + 290);      // -1 fills
    EXPECT_EQ(cells[3].x, 5);
    EXPECT_EQ(cells[3].y, 5 + 25 + 4);
    // Two rows of 25 with their spacing of 4 lie above: 5 + 58 = 63.
    EXPECT_EQ(cells[4].y, 5 + 2 * (25 + 4));
    EXPECT_EQ(cells[4].y + cells[4].h, 5 + 390); // height -1 fills the rest
    EXPECT_EQ(cells[5].y, 5);
    EXPECT_EQ(cells[5].y + cells[5].h, 5 + 390 - 10);
}

TEST(UiKit, TextBoxTypingBackspacePasteAndSubmit) {
    Kit k;
    // Room for seven characters and the terminator, which the paste below fills exactly.
    char buf[8] = "ab";
    int res = 0;
    mu_Rect r{};
    auto body = [&] {
        res = mu_textbox_ex(&k.ctx, buf, sizeof buf, 0);
        r = k.ctx.last_rect;
    };
    k.frame(body);
    // Typing does nothing before the box has the focus.
    mu_input_text(&k.ctx, "zz");
    // The text must be thrown away with this frame. If it were kept, "zz" would show up in the box
    // once it gets the focus.
    k.frame(body);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(res, 0);

    k.press(centre(r).x, centre(r).y);
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    // The text box is the last widget built with an id, so last_id is its own.
    EXPECT_EQ(k.ctx.focus, k.ctx.last_id);
    // Two inputs before one frame are joined, not replaced: both letters arrive together and count
    // as one change.
    mu_input_text(&k.ctx, "c");
    mu_input_text(&k.ctx, "d");
    k.frame(body);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(res, MU_RES_CHANGE);
    // The focused box shows the text and a caret right after it.
    const mu_Command* text = k.find_text("abcd");
    ASSERT_NE(text, nullptr);
    bool caret = false;
    // The caret is a rectangle one pixel wide and as high as the text, 4 * 8 = 32 pixels right of
    // where the text starts.
    for (const mu_Command& c : k.commands())
        caret |= c.type == MU_COMMAND_RECT && c.rect.w == 1 && c.rect.h == TEXT_H && c.rect.x == text->rect.x + 32;
    EXPECT_TRUE(caret);

    mu_input_keydown(&k.ctx, MU_KEY_BACKSPACE);
    k.frame(body);
    EXPECT_STREQ(buf, "abc");
    k.frame(body); // held, no repeat: nothing more
    EXPECT_STREQ(buf, "abc");
    // A second key-down without a key-up between is how a repeat arrives, and it deletes one more
    // character.
    mu_input_keydown(&k.ctx, MU_KEY_BACKSPACE); // a repeat
    k.frame(body);
    mu_input_keyup(&k.ctx, MU_KEY_BACKSPACE);
    EXPECT_STREQ(buf, "ab");

    // A paste arrives as text; line breaks are dropped and the buffer is never overrun.
    mu_input_text(&k.ctx, "x\ny\tzzzzzzzz");
    k.frame(body);
    // "ab" and "xy" take four of the seven places, the line break and the tab are dropped, and
    // three of the eight z's still fit.
    EXPECT_STREQ(buf, "abxyzzz");
    EXPECT_EQ(strlen(buf), sizeof buf - 1);

    // Return submits and also gives up the focus, which the backspace after it shows by deleting
    // nothing.
    mu_input_keydown(&k.ctx, MU_KEY_RETURN);
    k.frame(body);
    mu_input_keyup(&k.ctx, MU_KEY_RETURN);
    EXPECT_EQ(res, MU_RES_SUBMIT);
    mu_input_keydown(&k.ctx, MU_KEY_BACKSPACE);
    k.frame(body);
    EXPECT_STREQ(buf, "abxyzzz") << "box kept the focus after Enter";

    // Focus survives releasing the button and goes with a click elsewhere.
    k.press(centre(r).x, centre(r).y);
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    // A frame without input or a held button: the box must still have the focus for the backspace
    // that follows.
    k.frame(body);
    mu_input_keydown(&k.ctx, MU_KEY_BACKSPACE);
    k.frame(body);
    EXPECT_STREQ(buf, "abxyzz");
    // This point is inside the window but on no widget, so the click takes the focus away and the
    // "q" goes nowhere.
    k.press(250, 350);
    k.release(250, 350);
    k.frame(body);
    mu_input_text(&k.ctx, "q");
    k.frame(body);
    EXPECT_STREQ(buf, "abxyzz");
}

TEST(UiKit, SliderDragStaysWithinBounds) {
    Kit k;
    mu_Real v = 5;
    int res = 0;
    mu_Rect r{};
    const int widths[] = {200};
    auto body = [&] {
        mu_layout_row(&k.ctx, 1, widths, 20);
        res = mu_slider_ex(&k.ctx, &v, 0, 10, 0, "%.1f", MU_OPT_ALIGNCENTER);
        r = k.ctx.last_rect;
    };
    k.frame(body);
    EXPECT_EQ(res, 0);
    ASSERT_NE(k.find_text("5.0"), nullptr);

    // A quarter of the bar is 50 of 200 pixels, so the value is 0 + 10 * 50 / 200 = 2.5.
    k.press(r.x + r.w / 4, centre(r).y);
    k.frame(body);
    EXPECT_NEAR(v, 2.5, 0.01);
    EXPECT_EQ(res, MU_RES_CHANGE);
    // The slider keeps following the pointer while the button is held, even off the bar. 300
    // pixels along would be 15, which is cut to the upper bound of 10.
    mu_input_mousemove(&k.ctx, r.x + r.w + 100, centre(r).y); // dragged past the right end
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 10);
    mu_input_mousemove(&k.ctx, r.x - 100, centre(r).y + 50); // and past the left, off the bar
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 0);
    ASSERT_NE(k.find_text("0.0"), nullptr);
    k.release(r.x - 100, centre(r).y + 50);
    // The centre would mean 5 if the slider still followed the pointer after the release.
    mu_input_mousemove(&k.ctx, centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 0) << "moving without the button held changed the value";

    // With a step the value snaps to its multiples.
    auto stepped = [&] {
        mu_layout_row(&k.ctx, 1, widths, 20);
        res = mu_slider_ex(&k.ctx, &v, 0, 10, 2, "%.1f", 0);
        r = k.ctx.last_rect;
    };
    // 74 of 200 pixels stand for 3.7, and the nearest multiple of 2 is 4. Cutting down instead of
    // rounding would give 2.
    k.press(r.x + r.w * 37 / 100, centre(r).y);
    k.frame(stepped);
    k.release(r.x + r.w * 37 / 100, centre(r).y);
    EXPECT_FLOAT_EQ(v, 4);

    // Shift+click types a value; typed values are held to the bounds too; junk changes nothing.
    struct Case {
        const char* typed;
        mu_Real expect;
    };
    // The value is carried from one case to the next, so the order matters: "-3" leaves 0, and
    // that is what "abc" and "nan" must then leave alone.
    for (Case c : {Case{"7.5", 7.5f}, Case{"99", 10.0f}, Case{"-3", 0.0f}, Case{"abc", 0.0f}, Case{"nan", 0.0f}}) {
        // Shift has to be down in the frame that handles the click, since it turns the click into
        // typing; it is let go before the text is entered.
        mu_input_keydown(&k.ctx, MU_KEY_SHIFT);
        k.press(centre(r).x, centre(r).y);
        k.release(centre(r).x, centre(r).y);
        k.frame(body);
        mu_input_keyup(&k.ctx, MU_KEY_SHIFT);
        // A backspace removes one character a frame, so each needs its own frame. Twelve are more
        // than the shown value has, and the rest do nothing on an empty text.
        for (int i = 0; i < 12; i++) { // clear the shown value
            mu_input_keydown(&k.ctx, MU_KEY_BACKSPACE);
            k.frame(body);
        }
        mu_input_text(&k.ctx, c.typed);
        k.frame(body);
        mu_input_keydown(&k.ctx, MU_KEY_RETURN);
        k.frame(body);
        mu_input_keyup(&k.ctx, MU_KEY_RETURN);
        EXPECT_FLOAT_EQ(v, c.expect) << c.typed;
        // One quiet frame lets the slider be built as a slider again before the next case clicks
        // it.
        k.frame(body);
    }
}

TEST(UiKit, NumberFieldDragAndTyping) {
    Kit k;
    mu_Real v = 1;
    int res = 0;
    mu_Rect r{};
    auto body = [&] {
        res = mu_number_ex(&k.ctx, &v, 0.5f, "%.2f", MU_OPT_ALIGNCENTER);
        r = k.ctx.last_rect;
    };
    k.frame(body);
    ASSERT_NE(k.find_text("1.00"), nullptr);
    k.press(centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 1) << "a press alone changes nothing";
    mu_input_mousemove(&k.ctx, centre(r).x + 10, centre(r).y);
    k.frame(body);
    // 1 + 10 * 0.5 = 6.
    EXPECT_FLOAT_EQ(v, 6); // 10 pixels at 0.5 per pixel
    EXPECT_EQ(res, MU_RES_CHANGE);
    mu_input_mousemove(&k.ctx, centre(r).x + 6, centre(r).y);
    k.frame(body);
    // The drag counts the movement since the frame before, not since the press: 4 pixels back take
    // off 2, and 6 becomes 4.
    EXPECT_FLOAT_EQ(v, 4);
    k.release(centre(r).x + 6, centre(r).y);
    mu_input_mousemove(&k.ctx, centre(r).x + 30, centre(r).y);
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 4);

    // Shift+click, the shown value is edited and a click elsewhere takes it.
    mu_input_keydown(&k.ctx, MU_KEY_SHIFT);
    k.press(centre(r).x, centre(r).y);
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    mu_input_keyup(&k.ctx, MU_KEY_SHIFT);
    // The text being edited is "4" and not the "4.00" shown before: editing writes the number in
    // its own short format.
    ASSERT_NE(k.find_text("4"), nullptr); // the text being edited
    // Typing adds to the end of the text, so "4" becomes "42".
    mu_input_text(&k.ctx, "2");
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 4) << "value changed before the typing ended";
    // The click lands outside the field, which takes the focus from it and so ends the typing with
    // the text accepted.
    k.press(250, 350);
    k.release(250, 350);
    k.frame(body);
    EXPECT_FLOAT_EQ(v, 42);
    EXPECT_EQ(res, MU_RES_CHANGE);
}

// Typed text becomes the value only when the value can hold it: no number, a non-finite one, or one
// beyond the float range (finite as a double, infinite once stored) leaves the value as it was.
TEST(UiKit, TypedNumbersTheValueCannotHoldLeaveIt) {
    // An expected 4 is the starting value, meaning that the typed text was refused. 1e39 is above
    // the largest float, about 3.4e38, while 1e20 still fits.
    struct Case {
        const char* typed;
        float expected;
    } cases[] = {
        {"12.5", 12.5f}, {"-3", -3.0f}, {"1e20", 1e20f}, {"1e39", 4.0f}, {"-1e39", 4.0f},
        {"inf", 4.0f},   {"nan", 4.0f}, {"abc", 4.0f},   {"", 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh Kit and value for each case, so a refused text is compared with 4 and not with
        // what the case before left.
        Kit k;
        mu_Real v = 4;
        mu_Rect r{};
        auto body = [&] {
            mu_number_ex(&k.ctx, &v, 1.0f, "%.2f", MU_OPT_ALIGNCENTER);
            r = k.ctx.last_rect;
        };
        k.frame(body);
        mu_input_keydown(&k.ctx, MU_KEY_SHIFT);
        k.press(centre(r).x, centre(r).y);
        k.release(centre(r).x, centre(r).y);
        k.frame(body);
        mu_input_keyup(&k.ctx, MU_KEY_SHIFT);
        // This holds the id of the field being typed in, and 0 when there is none.
        ASSERT_NE(k.ctx.number_edit, 0u);
        // Emptying the buffer directly saves the backspaces. The case "" then submits a text with
        // nothing in it, which must count as no number.
        k.ctx.number_edit_buf[0] = 0; // the shown "4" erased
        mu_input_text(&k.ctx, c.typed);
        k.frame(body);
        mu_input_keydown(&k.ctx, MU_KEY_RETURN);
        k.frame(body);
        mu_input_keyup(&k.ctx, MU_KEY_RETURN);
        EXPECT_EQ(k.ctx.number_edit, 0u) << "Return ends the typing";
        EXPECT_FLOAT_EQ(v, c.expected);
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(UiKit, CheckboxToggles) {
    Kit k;
    // One box starts clear and the other ticked, so the single check icon below must belong to the
    // second.
    int a = 0, b = 1;
    int res_a = 0, res_b = 0;
    mu_Rect ra{}, rb{};
    auto body = [&] {
        res_a = mu_checkbox(&k.ctx, "first", &a);
        ra = k.ctx.last_rect;
        // The second box has an empty label, which must still give it an id of its own: each click
        // has to change its own box only.
        res_b = mu_checkbox(&k.ctx, "", &b);
        rb = k.ctx.last_rect;
    };
    k.frame(body);
    int icons = 0;
    for (const mu_Command& c : k.commands())
        icons += c.type == MU_COMMAND_ICON && c.icon == MU_ICON_CHECK;
    EXPECT_EQ(icons, 1);
    k.press(ra.x + 2, ra.y + 2);
    k.release(ra.x + 2, ra.y + 2);
    k.frame(body);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(res_a, MU_RES_CHANGE);
    EXPECT_EQ(res_b, 0);
    k.press(rb.x + 2, rb.y + 2);
    k.release(rb.x + 2, rb.y + 2);
    k.frame(body);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

TEST(UiKit, HeaderCollapsesAndExpands) {
    Kit k;
    int open_default = 0, closed_default = 0;
    mu_Rect hr{};
    auto body = [&] {
        open_default = mu_header_ex(&k.ctx, "Section", MU_OPT_EXPANDED);
        hr = k.ctx.last_rect;
        if (open_default)
            mu_label(&k.ctx, "inside");
        // The second header has no expanded option and starts closed, so its label must not be
        // built.
        closed_default = mu_header_ex(&k.ctx, "Other", 0);
        if (closed_default)
            mu_label(&k.ctx, "hidden");
    };
    k.frame(body);
    EXPECT_EQ(open_default, MU_RES_ACTIVE);
    EXPECT_EQ(closed_default, 0);
    EXPECT_NE(k.find_text("inside"), nullptr);
    EXPECT_EQ(k.find_text("hidden"), nullptr);
    bool expanded_icon = false;
    // The icon is tied to the first header by its y, since the other header draws an icon too.
    for (const mu_Command& c : k.commands())
        expanded_icon |= c.type == MU_COMMAND_ICON && c.icon == MU_ICON_EXPANDED && c.rect.y == hr.y;
    EXPECT_TRUE(expanded_icon);

    k.press(centre(hr).x, centre(hr).y);
    k.release(centre(hr).x, centre(hr).y);
    k.frame(body);
    EXPECT_EQ(open_default, 0);
    EXPECT_EQ(k.find_text("inside"), nullptr);
    // No click this time: the closed state has to come from what the context remembers, because
    // the caller still passes MU_OPT_EXPANDED.
    k.frame(body);
    EXPECT_EQ(open_default, 0) << "header did not stay closed";

    k.press(centre(hr).x, centre(hr).y);
    k.release(centre(hr).x, centre(hr).y);
    k.frame(body);
    EXPECT_EQ(open_default, MU_RES_ACTIVE);
    EXPECT_NE(k.find_text("inside"), nullptr);

    // Re-initialising forgets the toggles.
    k.press(centre(hr).x, centre(hr).y);
    k.release(centre(hr).x, centre(hr).y);
    k.frame(body);
    EXPECT_EQ(open_default, 0);
    // Reset runs mu_init again, so the header falls back to its option and is open without a
    // click.
    k.reset();
    k.frame(body);
    EXPECT_EQ(open_default, MU_RES_ACTIVE);
}

TEST(UiKit, PopupOpensInFrontAndClosesOnOutsideClick) {
    Kit k;
    int shown = 0;
    mu_Rect br{};
    auto body = [&] {
        // The popup is opened in the same frame that reports the click, before mu_begin_popup is
        // reached, so it already shows in that frame.
        if (mu_button(&k.ctx, "?"))
            mu_open_popup(&k.ctx, "Help");
        br = k.ctx.last_rect;
        shown = mu_begin_popup(&k.ctx, "Help");
        if (shown) {
            const int widths[] = {80};
            mu_layout_row(&k.ctx, 1, widths, 0);
            mu_label(&k.ctx, "help text");
            mu_end_popup(&k.ctx);
        }
        // Built after the popup in the code but belonging to the window, so its text must come
        // earlier in the command list.
        mu_label(&k.ctx, "after");
    };
    k.frame(body);
    EXPECT_EQ(shown, 0) << "popup shown before it was opened";
    k.press(centre(br).x, centre(br).y);
    k.release(centre(br).x, centre(br).y);
    k.frame(body);
    EXPECT_NE(shown, 0);
    // Idle frames: the popup stays open by itself and not only while the click lasts.
    k.frame(body);
    k.frame(body);
    ASSERT_NE(shown, 0);
    // The popup's commands follow the window's (drawn on top), and it sits at the click.
    std::vector<std::string> texts = k.texts();
    auto help = std::find(texts.begin(), texts.end(), "help text");
    auto after = std::find(texts.begin(), texts.end(), "after");
    ASSERT_NE(help, texts.end());
    ASSERT_NE(after, texts.end());
    EXPECT_GT(help, after);
    const mu_Container* popup = mu_get_container(&k.ctx, "Help");
    EXPECT_EQ(popup, nullptr) << "popup id must depend on where it was opened (inside the window)";
    const mu_Command* ht = k.find_text("help text");
    // The popup's corner is at the pointer, so its text can lie only to the right of and below the
    // click.
    EXPECT_GE(ht->rect.x, centre(br).x);
    EXPECT_GE(ht->rect.y, centre(br).y);

    // A click inside the popup keeps it; one outside closes it.
    k.press(ht->rect.x + 2, ht->rect.y + 2);
    k.release(ht->rect.x + 2, ht->rect.y + 2);
    k.frame(body);
    EXPECT_NE(shown, 0);
    // Inside the window but far from the popup, so this counts as a click outside it.
    k.press(280, 380);
    k.release(280, 380);
    k.frame(body);
    EXPECT_EQ(shown, 0);
    // Another frame without input shows that the popup stays closed.
    k.frame(body);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(k.find_text("help text"), nullptr);
}

TEST(UiKit, PanelScrollsWithTheWheelWithinItsContent) {
    Kit k;
    mu_Container* panel = nullptr;
    mu_Rect panel_rect{};
    auto body = [&] {
        const int fill[] = {-1};
        mu_layout_row(&k.ctx, 1, fill, 100);
        mu_begin_panel_ex(&k.ctx, "Content", 0);
        // The container belongs to the context and outlives the frame, so its content size and
        // scroll can be read after the frame has ended.
        panel = mu_get_current_container(&k.ctx);
        panel_rect = panel->rect;
        for (int i = 0; i < 20; i++) {
            std::string s = "row " + std::to_string(i);
            mu_label(&k.ctx, s.c_str());
        }
        mu_end_panel(&k.ctx);
        mu_label(&k.ctx, "below");
    };
    k.frame(body);
    k.frame(body); // content size known from the first frame
    ASSERT_NE(panel, nullptr);
    // 20 rows of 20 + 4 spacing: 476 of content, the padded body holds 100.
    EXPECT_EQ(panel->content_size.y, 20 * 24 - 4);
    const int row0_y = k.find_text("row 0")->rect.y;
    EXPECT_EQ(k.find_text("row 19"), nullptr) << "rows outside the panel are clipped away";
    int scroll_cmds = 0;
    // The scroll bar is recognised by its width of 12: the base and the thumb are both that wide.
    for (const mu_Command& c : k.commands())
        scroll_cmds += c.type == MU_COMMAND_RECT && c.rect.w == 12;
    EXPECT_GE(scroll_cmds, 2) << "scroll base and thumb";

    // The wheel over the panel scrolls it; outside, it does not.
    mu_input_mousemove(&k.ctx, 250, 300);
    mu_input_scroll(&k.ctx, 0, 50);
    // Two frames are run after each wheel input: one takes it up, the next lays the rows out with
    // the new offset.
    k.frame(body);
    k.frame(body);
    EXPECT_EQ(panel->scroll.y, 0);
    mu_input_mousemove(&k.ctx, centre(panel_rect).x, centre(panel_rect).y);
    mu_input_scroll(&k.ctx, 0, 50);
    k.frame(body);
    k.frame(body);
    EXPECT_EQ(panel->scroll.y, 50);
    // Row 2 lies 48 pixels below row 0, and scrolling by 50 moves it up to 2 pixels above where
    // row 0 started.
    EXPECT_EQ(k.find_text("row 2")->rect.y, row0_y + 2 * 24 - 50);
    EXPECT_NE(k.find_text("below"), nullptr);

    // Far past the end: held to the last row.
    mu_input_scroll(&k.ctx, 0, 10000);
    k.frame(body);
    k.frame(body);
    // The 476 pixels of content and the padding of 5 at both ends, less the 100 visible, leave 386
    // to scroll.
    const int maxscroll = (20 * 24 - 4 + 10) - 100;
    EXPECT_EQ(panel->scroll.y, maxscroll);
    EXPECT_NE(k.find_text("row 19"), nullptr);
    // Scrolling back too far stops at the top, never at a negative offset.
    mu_input_scroll(&k.ctx, 0, -10000);
    k.frame(body);
    k.frame(body);
    EXPECT_EQ(panel->scroll.y, 0);
}

TEST(UiKit, PushedIdsKeepSameLabelsApart) {
    Kit k;
    int res[2] = {0, 0};
    mu_Rect r[2]{};
    const int keys[2] = {11, 22};
    auto body = [&] {
        for (int i = 0; i < 2; i++) {
            // The id is hashed from the bytes of the key, so 11 and 22 give the two equal labels
            // different ids. Each push needs its pop, or the second button would be hashed on top
            // of the first key.
            mu_push_id(&k.ctx, &keys[i], sizeof keys[i]);
            res[i] = mu_button(&k.ctx, "Same");
            r[i] = k.ctx.last_rect;
            mu_pop_id(&k.ctx);
        }
    };
    k.frame(body);
    // The second button is clicked. With equal ids the first one could answer for it.
    k.press(centre(r[1]).x, centre(r[1]).y);
    k.release(centre(r[1]).x, centre(r[1]).y);
    k.frame(body);
    EXPECT_EQ(res[0], 0);
    EXPECT_EQ(res[1], MU_RES_SUBMIT);

    // The same data under different pushed ids hashes differently; under the same, the same.
    mu_Id a = mu_get_id(&k.ctx, "x", 1);
    mu_push_id(&k.ctx, "p", 1);
    mu_Id b = mu_get_id(&k.ctx, "x", 1);
    mu_pop_id(&k.ctx);
    EXPECT_NE(a, b);
    // After the pop the hash starts from the same place as before the push, so the first id comes
    // back.
    EXPECT_EQ(a, mu_get_id(&k.ctx, "x", 1));
}

TEST(UiKit, WindowsStackAndComeToFrontOnClick) {
    Kit k;
    // Kit::frame builds a single window, so this test opens and closes the frame itself to have
    // two.
    auto body = [&] {
        mu_begin(&k.ctx);
        if (mu_begin_window_ex(&k.ctx, "A", mu_rect(0, 0, 200, 200), WINDOW_OPT)) {
            mu_label(&k.ctx, "in A");
            mu_end_window(&k.ctx);
        }
        // The windows share the square from (100, 100) to (200, 200), where only the front one may
        // take a click.
        if (mu_begin_window_ex(&k.ctx, "B", mu_rect(100, 100, 200, 200), WINDOW_OPT)) {
            mu_label(&k.ctx, "in B");
            mu_end_window(&k.ctx);
        }
        mu_end(&k.ctx);
    };
    body();
    auto order = [&] {
        std::vector<std::string> t = k.texts();
        // The text found earlier in the list is drawn first and so lies behind: "AB" means that B
        // is in front.
        return std::find(t.begin(), t.end(), "in A") < std::find(t.begin(), t.end(), "in B") ? "AB" : "BA";
    };
    EXPECT_STREQ(order(), "AB");
    k.press(50, 50); // only A is here
    k.release(50, 50);
    // Run twice: the click is taken up in one frame, and the order is read after another.
    body();
    body();
    EXPECT_STREQ(order(), "BA");
    // If B took this click it would come to the front and the order would be "AB" again.
    k.press(150, 150); // both; A is on top now and takes it
    k.release(150, 150);
    body();
    body();
    EXPECT_STREQ(order(), "BA");
}

TEST(UiKit, TitleBarDragsAndCloseButtonCloses) {
    Kit k;
    int shown = 0;
    mu_Container* win = nullptr;
    auto body = [&] {
        mu_begin(&k.ctx);
        // With no options the window has both its title bar and its close button.
        shown = mu_begin_window_ex(&k.ctx, "Title", mu_rect(10, 10, 200, 150), 0);
        if (shown) {
            win = mu_get_current_container(&k.ctx);
            mu_end_window(&k.ctx);
        }
        mu_end(&k.ctx);
    };
    body();
    ASSERT_NE(shown, 0);
    ASSERT_NE(k.find_text("Title"), nullptr);
    EXPECT_EQ(win->body.y, 10 + 24); // below the title bar
    // A point on the title bar, which runs from y = 10 to 34. The press gets its own frame so that
    // the movement after it counts as a drag.
    k.press(60, 20);
    body();
    mu_input_mousemove(&k.ctx, 90, 45);
    body();
    k.release(90, 45);
    body();
    // The pointer moved by (30, 25), so the window goes from (10, 10) to (40, 35).
    EXPECT_EQ(win->rect.x, 40);
    EXPECT_EQ(win->rect.y, 35);
    // The close button is the square at the right end of the title bar.
    k.press(40 + 200 - 12, 35 + 12);
    // The title bar is 24 high, so 12 in from the right and 12 down is the middle of the button,
    // counted from the dragged window.
    k.release(40 + 200 - 12, 35 + 12);
    body();
    body();
    EXPECT_EQ(shown, 0);
}

TEST(UiKit, ClippedTextIsFencedByClipCommands) {
    Kit k;
    const int widths[] = {40};
    k.frame([&] {
        mu_layout_row(&k.ctx, 1, widths, 20);
        mu_button_ex(&k.ctx, "a long label", 0, 0); // 96 pixels of text in a 40-pixel cell
        mu_label(&k.ctx, "ok");
    });
    std::vector<mu_Command> cmds = k.commands();
    size_t i = 0;
    // Looks for the place of the text in the list, because the clip commands are checked as its
    // direct neighbours.
    while (i < cmds.size() && !(cmds[i].type == MU_COMMAND_TEXT && std::string(cmds[i].str) == "a long label"))
        i++;
    ASSERT_LT(i, cmds.size());
    ASSERT_GE(i, 1u);
    ASSERT_LT(i + 1, cmds.size());
    EXPECT_EQ(cmds[i - 1].type, MU_COMMAND_CLIP);
    EXPECT_EQ(cmds[i - 1].rect.x, 5);
    EXPECT_EQ(cmds[i - 1].rect.w, 40);
    EXPECT_EQ(cmds[i + 1].type, MU_COMMAND_CLIP);
    // The clip put back is so large that it cuts nothing; otherwise the widgets drawn later would
    // be cut to this cell.
    EXPECT_GE(cmds[i + 1].rect.w, 0x100000) << "clip must be lifted after the clipped text";
    // Text that fits needs no clip command around it: these two are the only ones.
    int clips = 0;
    for (const mu_Command& c : cmds)
        clips += c.type == MU_COMMAND_CLIP;
    EXPECT_EQ(clips, 2);
    // Rectangles are cut to the clip rectangle themselves: the button's frame stays in its cell.
    k.frame([&] {
        mu_layout_row(&k.ctx, 1, widths, 20);
        mu_begin_panel_ex(&k.ctx, "P", MU_OPT_NOFRAME);
        const int wide[] = {500};
        mu_layout_row(&k.ctx, 1, wide, 20);
        // The cell is 500 wide inside a panel of 40, so the fill has to be cut before it enters
        // the list.
        mu_button_ex(&k.ctx, "b", 0, 0);
        mu_end_panel(&k.ctx);
    });
    int rects = 0;
    for (const mu_Command& c : k.commands())
        if (c.type == MU_COMMAND_RECT && c.color.r == 75) {
            rects++;
            EXPECT_GE(c.rect.x, 5);
            EXPECT_LE(c.rect.x + c.rect.w, 5 + 40);
        }
    EXPECT_EQ(rects, 1);
}

TEST(UiKit, TextWrapsAtWordsAndLineBreaks) {
    Kit k;
    const int widths[] = {100}; // 12 characters of 8 pixels
    k.frame([&] {
        mu_layout_row(&k.ctx, 1, widths, 0);
        // "one two three" would take 104 pixels, so the line breaks after "two"; "three four"
        // takes 80 and fits.
        mu_text(&k.ctx, "one two three four\n\nfive");
        mu_label(&k.ctx, "next");
    });
    std::vector<std::string> t = k.texts();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], "one two");
    EXPECT_EQ(t[1], "three four");
    EXPECT_EQ(t[2], "five");
    EXPECT_EQ(t[3], "next");
    // "five" is the fourth line: the empty one between draws no text but still takes its height,
    // so there are three steps of 14 pixels.
    EXPECT_EQ(k.find_text("five")->rect.y - k.find_text("one two")->rect.y, 3 * (TEXT_H + 4));
    EXPECT_GT(k.find_text("next")->rect.y, k.find_text("five")->rect.y);
}

TEST(UiKit, ReinitialisingForgetsWindowsAndFocus) {
    Kit k;
    char buf[16] = "";
    mu_Rect r{};
    auto body = [&] {
        mu_textbox(&k.ctx, buf, sizeof buf);
        r = k.ctx.last_rect;
    };
    k.frame(body);
    k.press(centre(r).x, centre(r).y);
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_NE(k.ctx.focus, 0u);
    k.reset();
    EXPECT_EQ(k.ctx.focus, 0u);
    // Checked before another frame runs, because the next one would create the window's container
    // again.
    EXPECT_TRUE(k.ctx.containers.empty());
    EXPECT_EQ(k.ctx.style->padding, 5);
    mu_input_text(&k.ctx, "x");
    k.frame(body);
    // The box is at the same place with the same buffer, but without a new click it has no focus
    // and ignores the text.
    EXPECT_STREQ(buf, "");
}

} // namespace

namespace {

TEST(UiKit, LongTextInAFocusedBoxKeepsItsEndInView) {
    Kit k;
    char buf[64] = "";
    mu_Rect r{};
    const int widths[] = {100};
    auto body = [&] {
        mu_layout_row(&k.ctx, 1, widths, 20);
        mu_textbox(&k.ctx, buf, sizeof buf);
        r = k.ctx.last_rect;
    };
    k.frame(body);
    k.press(centre(r).x, centre(r).y);
    k.release(centre(r).x, centre(r).y);
    k.frame(body);
    mu_input_text(&k.ctx, "0123456789abcdefghij"); // 160 pixels in a 100-pixel box
    k.frame(body);
    const mu_Command* text = k.find_text("0123456789abcdefghij");
    ASSERT_NE(text, nullptr);
    EXPECT_LT(text->rect.x, r.x) << "text should be shifted left";
    // The caret stands at the end of the text, so its place follows from the text's left edge and
    // its width of 160.
    const int caret_x = text->rect.x + text->rect.w;
    EXPECT_LT(caret_x, r.x + r.w);
    // Both bounds together keep the caret just inside the right edge: shifting too far would hide
    // more text than needed.
    EXPECT_GT(caret_x, r.x + r.w - 10);
}

TEST(UiKit, TreeNodesIndentTheirContents) {
    Kit k;
    mu_Rect inside{}, after{};
    k.frame([&] {
        if (mu_begin_treenode_ex(&k.ctx, "Node", MU_OPT_EXPANDED)) {
            mu_label(&k.ctx, "child");
            inside = k.ctx.last_rect;
            mu_end_treenode(&k.ctx);
        }
        // Built after mu_end_treenode, which takes the indent back, so this label starts at the
        // body's left edge again.
        mu_label(&k.ctx, "sibling");
        after = k.ctx.last_rect;
    });
    EXPECT_EQ(inside.x, 5 + 24);
    EXPECT_EQ(after.x, 5);
}

TEST(UiKit, PopupTakesTheSizeOfItsContents) {
    Kit k;
    mu_Container* popup = nullptr;
    auto body = [&] {
        if (mu_button(&k.ctx, "open"))
            mu_open_popup(&k.ctx, "P");
        if (mu_begin_popup(&k.ctx, "P")) {
            // Taken only while the popup is open, so the pointer stays null if the click never
            // opened it.
            popup = mu_get_current_container(&k.ctx);
            const int widths[] = {150};
            mu_layout_row(&k.ctx, 1, widths, 30);
            mu_label(&k.ctx, "x");
            mu_end_popup(&k.ctx);
        }
    };
    k.frame(body);
    // The button starts at (5, 5), so this point is on it, and it is also where the popup's corner
    // must appear.
    k.press(10, 10);
    k.release(10, 10);
    // The popup's size follows from contents that are measured as they are laid out, so it gets a
    // few frames to settle.
    for (int i = 0; i < 4; i++)
        k.frame(body);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->rect.x, 10);
    EXPECT_EQ(popup->rect.y, 10);
    // 150 + 10 = 160 wide and 30 + 10 = 40 high: the contents with the padding on both sides.
    EXPECT_EQ(popup->rect.w, 150 + 2 * 5);
    EXPECT_EQ(popup->rect.h, 30 + 2 * 5);
}

TEST(UiKit, SurvivesMisuseAndKeepsWorking) {
    Kit k;
    char buf[4] = {'a', 'b', 'c', 'd'}; // not terminated
    mu_begin(&k.ctx);
    // With no window open the widget has nowhere to go: it answers 0 and draws nothing, as the
    // search for "outside" confirms below.
    EXPECT_EQ(mu_button(&k.ctx, "outside"), 0); // no window
    mu_label(&k.ctx, "outside");
    mu_begin_window_ex(&k.ctx, "Left open", mu_rect(0, 0, 100, 100), WINDOW_OPT);
    // The widths live in a vector that outlasts the calls reading them. Forty cells are asked for
    // to go past the row's limit.
    std::vector<int> many(40, 2);
    mu_layout_row(&k.ctx, 40, many.data(), 10); // more cells than a row holds
    for (int i = 0; i < 40; i++)
        mu_layout_next(&k.ctx);
    mu_begin_panel(&k.ctx, "open panel");
    mu_textbox(&k.ctx, buf, sizeof buf);
    // mu_end has to close what was left open, or the leftovers would still be on the stacks in the
    // next frame.
    mu_end(&k.ctx); // window and panel never ended
    // The last byte becomes the terminator, so the "d" is lost and the text reads "abc".
    EXPECT_EQ(buf[3], '\0') << "unterminated text is cut to the buffer";
    EXPECT_EQ(k.find_text("outside"), nullptr);
    EXPECT_EQ(mu_begin_popup(&k.ctx, "never opened"), 0);
    // The next frame works normally.
    int res = -1;
    mu_Rect r{};
    auto body = [&] {
        res = mu_button(&k.ctx, "fine");
        r = k.ctx.last_rect;
    };
    k.frame(body);
    k.press(centre(r).x, centre(r).y);
    k.frame(body);
    EXPECT_EQ(res, MU_RES_SUBMIT);
    // Both stacks must be back to empty after a balanced frame, with nothing left from the broken
    // one.
    EXPECT_TRUE(k.ctx.container_stack.empty());
    EXPECT_TRUE(k.ctx.clip_stack.empty());
}

} // namespace
