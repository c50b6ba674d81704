// The crosshair of the settings: the image, a dot or a cross, in the colour and at the side chosen,
// in the middle of the window whatever its size, with a dark border around what it draws.
#include "support/hud_fixture.h"

#include "ui/crosshair.h"

namespace {

class CrosshairGl : public HudFixture {
  protected:
    void draw(int style, int colour, int size) {
        test_settings_set(&Settings::crosshair_style, style);
        test_settings_set(&Settings::crosshair_color, colour);
        test_settings_set(&Settings::crosshair_size, size);
        glClearColor(HUD_TEST_BACKGROUND.r / 255.0f, HUD_TEST_BACKGROUND.g / 255.0f, HUD_TEST_BACKGROUND.b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        set_2d_projection();
        crosshair_draw(WIDTH, HEIGHT);
        read_back();
    }
    // Pixels of a colour inside a rectangle given as the shapes give it (y upwards, bottom edge).
    int in_rect(const CrosshairRect& r, Rgba c) const {
        return count_near_in(int(r.x), row(r.y + r.h), int(r.x + r.w), row(r.y), c, 8);
    }
};

constexpr Rgba GREEN = {0, 255, 0, 255};
constexpr int GREEN_INDEX = 1, WHITE_INDEX = 0, BLACK_INDEX = 7;

} // namespace

// The shapes at side 16 in the middle of 800 x 600, worked out by hand: a dot a quarter of the side,
// a cross of lines an eighth of the side thick with a gap of a quarter of it in the middle.
TEST(CrosshairShape, DotAndCrossOfASide) {
    CrosshairRect r[4];
    ASSERT_EQ(crosshair_shape(CROSSHAIR_DOT, 16, 400, 300, r), 1);
    EXPECT_FLOAT_EQ(r[0].x, 398);
    EXPECT_FLOAT_EQ(r[0].y, 298);
    EXPECT_FLOAT_EQ(r[0].w, 4);
    EXPECT_FLOAT_EQ(r[0].h, 4);
    ASSERT_EQ(crosshair_shape(CROSSHAIR_CROSS, 16, 400, 300, r), 4);
    const CrosshairRect expected[4] = {{392, 299, 6, 2}, {402, 299, 6, 2}, {399, 292, 2, 6}, {399, 302, 2, 6}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(r[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(r[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(r[i].w, expected[i].w) << i;
        EXPECT_FLOAT_EQ(r[i].h, expected[i].h) << i;
    }
    // The smallest still shows: a dot of 2, lines of 1 with a gap of 1.
    ASSERT_EQ(crosshair_shape(CROSSHAIR_DOT, 4, 400, 300, r), 1);
    EXPECT_FLOAT_EQ(r[0].w, 2);
    ASSERT_EQ(crosshair_shape(CROSSHAIR_CROSS, 4, 400, 300, r), 4);
    EXPECT_FLOAT_EQ(r[0].h, 1);
    EXPECT_FLOAT_EQ(r[1].x, 401);
    EXPECT_EQ(crosshair_shape(CROSSHAIR_IMAGE, 16, 400, 300, r), 0);
}

TEST_F(CrosshairGl, EachStyleInItsColourAndSize) {
    for (int size : {16, 40}) {
        SCOPED_TRACE(size);
        CrosshairRect r[4];
        // The image, tinted: its white lines in the colour, within the square of the side.
        draw(CROSSHAIR_IMAGE, GREEN_INDEX, size);
        const int half = size / 2;
        EXPECT_GT(count_near_in(400 - half, 300 - half, 400 + half, 300 + half, GREEN, 8), size);
        EXPECT_EQ(count_near_in(0, 0, WIDTH, HEIGHT, GREEN, 8),
                  count_near_in(400 - half, 300 - half, 400 + half, 300 + half, GREEN, 8)) << "nothing beyond it";
        // The dot: filled in the colour, with a dark border a pixel around it.
        draw(CROSSHAIR_DOT, GREEN_INDEX, size);
        ASSERT_EQ(crosshair_shape(CROSSHAIR_DOT, float(size), 400, 300, r), 1);
        EXPECT_EQ(in_rect(r[0], GREEN), int(r[0].w * r[0].h));
        EXPECT_EQ(count_near(GREEN, 8), size_t(r[0].w * r[0].h));
        const CrosshairRect border = {r[0].x - 1, r[0].y - 1, r[0].w + 2, r[0].h + 2};
        EXPECT_EQ(count_in(int(border.x), row(border.y + border.h), int(border.x + border.w), row(border.y),
                           [](Rgba c) { return c.r + c.g + c.b < 150; }),
                  int(border.w * border.h - r[0].w * r[0].h));
        // The cross: four arms in the colour, the middle left open.
        draw(CROSSHAIR_CROSS, GREEN_INDEX, size);
        ASSERT_EQ(crosshair_shape(CROSSHAIR_CROSS, float(size), 400, 300, r), 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(in_rect(r[i], GREEN), int(r[i].w * r[i].h)) << "arm " << i;
        EXPECT_FALSE(near_color(at(400, row(300)), GREEN, 8)) << "the middle is open";
    }
}

// A white crosshair has a black border; a black one a white border, so it shows on a dark wall.
TEST_F(CrosshairGl, TheBorderIsTheOppositeOfTheColour) {
    CrosshairRect r[4];
    crosshair_shape(CROSSHAIR_DOT, 16, 400, 300, r);
    draw(CROSSHAIR_DOT, WHITE_INDEX, 16);
    EXPECT_TRUE(near_color(at(int(r[0].x) - 1, row(r[0].y + 1)), {0, 0, 0, 255}, 50)) << at(int(r[0].x) - 1, row(r[0].y + 1));
    draw(CROSSHAIR_DOT, BLACK_INDEX, 16);
    EXPECT_TRUE(near_color(at(int(r[0].x), row(r[0].y + 1)), {0, 0, 0, 255}, 2));
    EXPECT_GT(at(int(r[0].x) - 1, row(r[0].y + 1)).r, 180) << "a light border";
}

// A colour or style beyond the tables (a hand-edited file is kept within the range on reading, but
// the record may hold anything) draws the nearest colour and the image rather than reading past them.
TEST_F(CrosshairGl, ValuesBeyondTheTablesStayWithinThem) {
    draw(99, 99, 16);
    EXPECT_GT(count_near_in(392, 292, 408, 308, {0, 0, 0, 255}, 20), 0) << "the image in the last colour, black";
    draw(-5, -5, 16);
    EXPECT_GT(count_near_in(392, 292, 408, 308, {255, 255, 255, 255}, 8), 0) << "the image in the first, white";
}
