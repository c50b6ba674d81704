#include "support/test_texture_fixture.h"

#include "render/font.h"
#include "support/test_ttf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

// The game's own fonts when the asset step has put them in place, else free fonts of the system.
std::string font_source(int type) {
    const std::string game = std::string(TW_GAME_DIR) + (type == FONT_FIXEDSYS ? "/fonts/Fixedsys.ttf" : "/fonts/Terminal.ttf");
    if (std::filesystem::exists(game))
        return game;
    return type == FONT_FIXEDSYS ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
                                 : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

struct Extent {
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
    int lit = 0;
};

} // namespace

class FontTest : public TexfontGl {
  protected:
    void SetUp() override {
        TexfontGl::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories("fonts");
        for (int type : {FONT_FIXEDSYS, FONT_TERMINAL}) {
            const std::string src = font_source(type);
            ASSERT_TRUE(std::filesystem::exists(src)) << src;
            std::filesystem::copy_file(src, type == FONT_FIXEDSYS ? "fonts/Fixedsys.ttf" : "fonts/Terminal.ttf");
        }
        font_init();
        font_select(FONT_FIXEDSYS);
        // Each bake's atlas line is a debug line: these tests count them.
        log_threshold_set(LOG_DEBUG);
    }

    void TearDown() override {
        log_threshold_set(LOG_INFO);
        if (window)
            font_reset();
        font_select(FONT_FIXEDSYS);
        TexfontGl::TearDown();
    }

    static Extent extent_of(const std::vector<uint8_t>& shot, int x0 = 0, int y0 = 0, int x1 = WIDTH, int y1 = HEIGHT) {
        Extent e;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                if (pixel_at(shot, x, y)[0] > 64) {
                    e.lit++;
                    e.min_x = std::min(e.min_x, x);
                    e.max_x = std::max(e.max_x, x);
                    e.min_y = std::min(e.min_y, y);
                    e.max_y = std::max(e.max_y, y);
                }
        return e;
    }

    std::vector<uint8_t> render(float x, float y, float size, const std::string& text) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        font_render(x, y, size, text.c_str());
        return read_pixels();
    }
};

// Every window resize bakes the fonts again: at the usual threshold that leaves no line in the log.
TEST_F(FontTest, AtlasLineIsADebugLine) {
    log_threshold_set(LOG_INFO);
    const std::string before = log_text();
    ASSERT_NE(font_find(17), nullptr);
    EXPECT_EQ(count_of(log_text().substr(before.size()), "font texsize:"), 0) << log_text();
    log_threshold_set(LOG_DEBUG);
    ASSERT_NE(font_find(19), nullptr);
    EXPECT_TRUE(std::regex_search(log_text(), std::regex(R"(DEBUG \S+:\d+: font texsize:)"))) << log_text();
}

TEST_F(FontTest, AtlasGrowsUntilEveryGlyphFitsWithOneInfoLinePerBake) {
    const int limit = max_texture_size();
    const float sizes[] = {6, 13, 24, 40, 72, 130};
    int previous_area = 0;
    for (float size : sizes) {
        SCOPED_TRACE(size);
        const std::string before = log_text();
        Font* f = font_find(size);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->size, size);
        EXPECT_EQ(f->type, FONT_FIXEDSYS);
        EXPECT_TRUE(glIsTexture(f->texture_id));
        char line[128];
        snprintf(line, sizeof(line), "font texsize: %i:%ipx [size %f] type: 0\n", f->texture_width, f->texture_height,
                 size);
        const std::string added = log_text().substr(before.size());
        EXPECT_EQ(count_of(added, "font texsize:"), 1) << added;
        EXPECT_EQ(count_of(added, line), 1) << added;

        // The atlas is a step of 64x64, 64x128, 128x128, ... and the first step that holds every glyph.
        int w = 64, h = 64, pw = 0, ph = 0;
        while (w != f->texture_width || h != f->texture_height) {
            ASSERT_LE(w * static_cast<int64_t>(h), static_cast<int64_t>(f->texture_width) * f->texture_height);
            pw = w;
            ph = h;
            if (w < h)
                w *= 2;
            else
                h *= 2;
        }
        ASSERT_LT(w, limit);
        // Every glyph with ink has its own rectangle inside the atlas, apart from every other one.
        std::vector<std::array<int, 4>> rects;
        for (int i = 0; i < 224; i++) {
            const FontGlyph& g = f->chars[i];
            if (g.x1 == g.x0 || g.y1 == g.y0)
                continue;
            ASSERT_LT(g.x0, g.x1);
            ASSERT_LT(g.y0, g.y1);
            ASSERT_LE(g.x1, w) << i;
            ASSERT_LE(g.y1, h) << i;
            for (const auto& r : rects)
                ASSERT_TRUE(g.x1 <= r[0] || r[2] <= g.x0 || g.y1 <= r[1] || r[3] <= g.y0) << "glyph " << i << " overlaps";
            rects.push_back({g.x0, g.y0, g.x1, g.y1});
        }
        EXPECT_GT(rects.size(), 90u) << "the printable ASCII glyphs have ink";
        // The step before could not hold the same boxes placed the same way: rows left to right, a pixel
        // apart.
        if (pw) {
            int x = 1, y = 1, bottom = 1;
            bool fits = true;
            for (int i = 0; i < 224 && fits; i++) {
                const FontGlyph& g = f->chars[i];
                const int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
                if (gw == 0 || gh == 0)
                    continue;
                if (x + gw + 1 >= pw) {
                    y = bottom;
                    x = 1;
                }
                fits = x + gw + 1 < pw && y + gh + 1 < ph;
                x += gw + 1;
                bottom = std::max(bottom, y + gh + 1);
            }
            EXPECT_FALSE(fits) << "the glyphs fit " << pw << "x" << ph << " already";
        }
        // Glyph 'A' has ink in its rectangle of the uploaded atlas, and the space between glyphs none.
        std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
        glBindTexture(GL_TEXTURE_2D, f->texture_id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        const FontGlyph& a = f->chars['A' - 31];
        int ink = 0, stray = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const bool inside = std::any_of(rects.begin(), rects.end(), [&](const auto& r) {
                    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
                });
                const uint8_t v = alpha[static_cast<size_t>(y) * w + x];
                stray += !inside && v != 0;
                ink += x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1 && v > 128;
            }
        EXPECT_GT(ink, 0);
        EXPECT_EQ(stray, 0);
        EXPECT_GE(w * h, previous_area);
        previous_area = w * h;
        // The uploaded atlas is the baked one.
        GLint tw = 0, format = 0;
        glBindTexture(GL_TEXTURE_2D, f->texture_id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(tw, w);
        EXPECT_EQ(format, GL_ALPHA);
    }
    EXPECT_GT(previous_area, 64 * 64) << "the sizes never made the atlas grow";
}

TEST_F(FontTest, CacheReusesEntriesPerTypeAndSize) {
    Font* a = font_find(16);
    Font* b = font_find(16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    Font* c = font_find(17);
    EXPECT_NE(c, a);
    font_select(FONT_TERMINAL);
    Font* t = font_find(16);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, a);
    EXPECT_EQ(t->type, FONT_TERMINAL);
    EXPECT_EQ(t->size, 24.0f);
    Font* t20 = font_find(20);
    ASSERT_NE(t20, nullptr);
    EXPECT_EQ(t20->size, 30.0f);
    EXPECT_EQ(font_find(20), t20);
    font_select(FONT_FIXEDSYS);
    // Entries stay where they are however many more sizes are baked.
    for (int s = 30; s < 120; s++)
        ASSERT_NE(font_find(static_cast<float>(s)), nullptr);
    EXPECT_EQ(font_find(16), a);
    EXPECT_EQ(a->size, 16.0f);
    EXPECT_TRUE(glIsTexture(a->texture_id));

    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "font texsize:"), 4 + 90) << log;
    EXPECT_EQ(count_of(log, "[size 30.000000] type: 1\n"), 1) << log;
    EXPECT_EQ(count_of(log, "[size 16.000000] type: 0\n"), 1) << log;
}

TEST_F(FontTest, ResetDropsEveryAtlasAndBakesAgain) {
    Font* a = font_find(16);
    ASSERT_NE(a, nullptr);
    const GLuint old_texture = a->texture_id;
    font_select(FONT_TERMINAL);
    ASSERT_NE(font_find(16), nullptr);
    const GLuint old_terminal = font_find(16)->texture_id;
    font_reset();
    EXPECT_FALSE(glIsTexture(old_texture));
    EXPECT_FALSE(glIsTexture(old_terminal));
    const std::string before = log_text();
    Font* again = font_find(16);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size, 24.0f);
    EXPECT_EQ(font_find(16), again);
    const std::string added = log_text().substr(before.size());
    EXPECT_EQ(count_of(added, "font texsize:"), 1) << added;
    // The rebaked atlas draws text.
    font_select(FONT_FIXEDSYS);
    EXPECT_GT(extent_of(render(10, 200, 16, "HELLO")).lit, 20);
}

TEST_F(FontTest, HugeSizeIsAcceptedAtTheDriverMaximum) {
    const int limit = max_texture_size();
    ASSERT_GT(limit, 0);
    // 224 glyphs this large cannot share even the largest atlas.
    const float size = 3000;
    Font* f = font_find(size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->texture_width, limit);
    EXPECT_EQ(f->texture_height, limit);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "font texsize:"), 1) << log;
    EXPECT_EQ(count_of(log, "font texsize: " + std::to_string(limit) + ":" + std::to_string(limit) + "px"), 1) << log;
}

TEST_F(FontTest, LengthMeasuresTheWidestLine) {
    const float size = 20;
    Font* f = font_find(size);
    ASSERT_NE(f, nullptr);
    auto advance = [&](char c) { return f->chars[c - 31].xadvance; };
    EXPECT_FLOAT_EQ(font_length(size, "A"), advance('A') + size * 0.125f);
    EXPECT_FLOAT_EQ(font_length(size, ""), size * 0.125f);
    EXPECT_FLOAT_EQ(font_length(size, "AB"), advance('A') + advance('B') + size * 0.125f);

    struct Case {
        const char* text;
        const char* same_as;
    } cases[] = {
        {"ab\nlonger line", "longer line"},
        {"longer line\nab", "longer line"},
        {"x\n\n\nlonger line\n", "longer line"},
        {"caf\xe9", "caf"},
        {"\xe9\xff\x80name", "name"},
        {"tab\there", "tabhere"},
        {"\x01\x1e" "abc", "abc"},
        {"\x1f", "\x1f"},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(font_length(size, c.text), font_length(size, c.same_as)) << c.same_as;
    EXPECT_GT(font_length(size, "\x1f"), size * 0.125f) << "byte 31 is a drawn glyph";

    // Terminal is measured with its own, larger glyphs.
    font_select(FONT_TERMINAL);
    Font* t = font_find(size);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(font_length(size, "A"), t->chars['A' - 31].xadvance + size * 0.125f);
}

TEST_F(FontTest, UnknownTypeDrawsAndMeasuresNothing) {
    font_select(7);
    EXPECT_EQ(font_find(16), nullptr);
    EXPECT_EQ(font_length(16, "text"), 0.0f);
    EXPECT_EQ(extent_of(render(10, 200, 16, "text")).lit, 0);
    EXPECT_EQ(count_of(log_text(), "font texsize:"), 0);
    font_select(FONT_FIXEDSYS);
    EXPECT_NE(font_find(16), nullptr);
}

TEST_F(FontTest, RenderPlacesTextBelowItsTopLeftCorner) {
    const float size = 32;
    std::vector<uint8_t> shot = render(100, 300, size, "HELLO");
    Extent e = extent_of(shot);
    ASSERT_GT(e.lit, 50);
    // Capitals sit on the baseline three quarters of a size below the top.
    EXPECT_GE(e.min_x, 100);
    EXPECT_LE(e.min_x, 100 + size * 0.25f);
    EXPECT_LE(e.max_y, 300);
    EXPECT_GE(e.max_y, 300 - size * 0.25f);
    EXPECT_NEAR(e.min_y, 300 - 0.75f * size, 2);
    EXPECT_LE(e.max_x, 100 + font_length(size, "HELLO"));
    // The next line starts one size lower at the same x.
    Extent two = extent_of(render(100, 300, size, "HELLO\nHELLO"));
    EXPECT_NEAR(two.min_y, e.min_y - size, 1);
    EXPECT_EQ(two.min_x, e.min_x);
    EXPECT_NEAR(two.lit, 2 * e.lit, e.lit / 10);
    // Bytes that are not drawn leave no mark and take no room.
    EXPECT_EQ(render(100, 300, size, "HEL\xe9LO\x01"), shot);

    // Drawn in the caller's colour, with the state left as it was found.
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 0, 0, 1);
    font_render(100, 300, size, "HELLO");
    std::vector<uint8_t> red = read_pixels();
    int red_lit = 0, other = 0;
    for (size_t i = 0; i < red.size(); i += 4) {
        red_lit += red[i] > 64;
        other += red[i + 1] > 0 || red[i + 2] > 0;
    }
    EXPECT_GT(red_lit, 50);
    EXPECT_EQ(other, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float texture_matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(texture_matrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    glColor4f(1, 1, 1, 1);
}

TEST_F(FontTest, CenteredTextIsCentredOnX) {
    const float size = 24;
    glClear(GL_COLOR_BUFFER_BIT);
    font_centered(320, 300, size, "centred words");
    Extent e = extent_of(read_pixels());
    ASSERT_GT(e.lit, 50);
    // The measured width carries a margin of size / 8 on the right, so the ink sits size / 16 left.
    EXPECT_NEAR((e.min_x + e.max_x) / 2.0f, 320 - size / 16, 3);
}

TEST_F(FontTest, LongStringsAreDrawnWholeAcrossSeveralBatches) {
    // 12 lines of 60 glyphs: 720 glyphs, more than two draw calls' worth.
    const float size = 10;
    std::vector<std::string> lines;
    for (int i = 0; i < 12; i++) {
        std::string line;
        for (int j = 0; j < 60; j++)
            line += static_cast<char>('!' + (i * 7 + j) % 90);
        lines.push_back(line);
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += lines[i] + (i + 1 < lines.size() ? "\n" : "");

    std::vector<uint8_t> whole = render(4, 470, size, text);
    // The same lines drawn one by one, each well within one batch.
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < lines.size(); i++)
        font_render(4, 470 - size * i, size, lines[i].c_str());
    std::vector<uint8_t> separate = read_pixels();
    EXPECT_TRUE(whole == separate) << "the long string differs from its lines drawn one by one";
    // Every line has ink, the last one (beyond the second batch) included, reaching its last glyphs.
    for (size_t i = 0; i < lines.size(); i++) {
        const int top = static_cast<int>(470 - size * i), bottom = static_cast<int>(470 - size * (i + 1));
        Extent e = extent_of(whole, 0, bottom, WIDTH, top);
        EXPECT_GT(e.lit, 100) << "line " << i;
        EXPECT_GT(e.max_x, 4 + font_length(size, lines[i].c_str()) - 2 * size) << "line " << i;
    }
}

// Texts collected in a batch come out as the same pixels as drawn one by one, each in its own colour
// from the batch, both fonts and two sizes among them.
TEST_F(FontTest, BatchDrawsTheSamePixelsAsTextsOneByOne) {
    struct Text {
        int type;
        float x, y, size;
        const char* text;
        uint8_t r, g, b;
    } texts[] = {
        {FONT_FIXEDSYS, 10, 470, 18, "Player #12  7", 255, 255, 0},
        {FONT_TERMINAL, 10, 400, 8, "a chat line, small", 255, 255, 255},
        {FONT_FIXEDSYS, 200, 300, 53, "100", 255, 0, 0},
        {FONT_FIXEDSYS, 300, 470, 18, "overlapping", 0, 255, 255},
        {FONT_FIXEDSYS, 305, 470, 18, "  spaces  ", 255, 0, 255},
        // Across the edges of the window: the glyphs there are cut, not lost.
        {FONT_FIXEDSYS, -9, 250, 27, "Wedge", 255, 128, 0},
        {FONT_FIXEDSYS, WIDTH - 40, 150, 27, "West", 0, 128, 255},
        {FONT_FIXEDSYS, 300, 12, 27, "gyp", 128, 255, 0},
    };
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Text& t : texts) {
        font_select(t.type);
        glColor4ub(t.r, t.g, t.b, 255);
        font_render(t.x, t.y, t.size, t.text);
    }
    std::vector<uint8_t> separate = read_pixels();
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4ub(10, 20, 30, 255); // the OpenGL colour does not reach batched texts
    const uint64_t points_before = font_points_drawn;
    font_batch_begin();
    for (const Text& t : texts) {
        font_select(t.type);
        font_batch_color(t.r, t.g, t.b, 255);
        font_render(t.x, t.y, t.size, t.text);
    }
    // Nothing is drawn until the batch ends.
    EXPECT_EQ(extent_of(read_pixels()).lit, 0);
    font_batch_end();
    font_select(FONT_FIXEDSYS);
    std::vector<uint8_t> batched = read_pixels();
    EXPECT_GT(extent_of(batched).lit, 500);
    // Texts of different sizes may overlap in another order; these do not, except the two of one
    // size, which keep theirs.
    EXPECT_TRUE(separate == batched) << "the batch differs from the texts drawn one by one";
    // Drawn in window pixels, the batch sent its glyphs as points.
    EXPECT_GT(font_points_drawn - points_before, 40u);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // An empty batch draws nothing and leaves the colour alone.
    glColor4ub(10, 20, 30, 255);
    font_batch_begin();
    font_batch_end();
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], 10 / 255.0f, 1e-6f);
    glColor4f(1, 1, 1, 1);
}

// Under a transform that does not draw in window pixels (scaled, or half a pixel off) the batch
// keeps the triangles; with points turned off it does too; the pixels are those of the texts drawn
// one by one under the same transform.
TEST_F(FontTest, BatchOutsideWindowPixelsKeepsTheTriangles) {
    struct Case {
        const char* name;
        float scale, shift;
        bool points;
    } cases[] = {
        {"scaled", 1.5f, 0.0f, true},
        {"half a pixel off", 1.0f, 0.5f, true},
        {"points off", 1.0f, 0.0f, false},
    };
    font_select(FONT_FIXEDSYS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(c.shift, 0.0f, 0.0f);
        glScalef(c.scale, c.scale, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4ub(255, 200, 0, 255);
        font_render(20, 300, 18, "Player #12  7");
        font_render(20, 200, 27, "overlapping");
        const std::vector<uint8_t> separate = read_pixels();
        glClear(GL_COLOR_BUFFER_BIT);
        font_set_batch_as_points(c.points);
        const uint64_t points_before = font_points_drawn;
        font_batch_begin();
        font_batch_color(255, 200, 0, 255);
        font_render(20, 300, 18, "Player #12  7");
        font_render(20, 200, 27, "overlapping");
        font_batch_end();
        font_set_batch_as_points(true);
        const std::vector<uint8_t> batched = read_pixels();
        EXPECT_EQ(font_points_drawn, points_before);
        EXPECT_GT(extent_of(batched).lit, 200);
        EXPECT_TRUE(separate == batched);
    }
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
}

TEST_F(FontTest, FileThatIsNoFontIsReportedOnceAndSurvived) {
    // Replaced before its first bake: garbage, then a real font cut short.
    std::filesystem::remove("fonts/Fixedsys.ttf");
    std::ofstream("fonts/Fixedsys.ttf", std::ios::binary) << "definitely not a TrueType font file";
    EXPECT_EQ(font_find(16), nullptr);
    EXPECT_EQ(font_find(18), nullptr);
    EXPECT_EQ(font_length(16, "abc"), 0.0f);
    EXPECT_EQ(extent_of(render(10, 200, 16, "abc")).lit, 0);
    std::string log = log_text();
    EXPECT_EQ(count_of(log, "Not a usable TrueType font: fonts/Fixedsys.ttf"), 1) << log;
    EXPECT_EQ(count_of(log, "font texsize:"), 0) << log;

    // The other font still works, and a fixed file is picked up after a reset.
    font_select(FONT_TERMINAL);
    EXPECT_NE(font_find(16), nullptr);
    font_select(FONT_FIXEDSYS);
    const std::vector<unsigned char> real = read_file(font_source(FONT_FIXEDSYS));
    ASSERT_GT(real.size(), 4096u);
    std::ofstream("fonts/Fixedsys.ttf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(real.data()), 2048);
    font_reset();
    EXPECT_EQ(font_find(16), nullptr);
    std::ofstream("fonts/Fixedsys.ttf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(real.data()), static_cast<std::streamsize>(real.size()));
    font_reset();
    EXPECT_NE(font_find(16), nullptr);
    EXPECT_EQ(count_of(log_text(), "Not a usable TrueType font"), 2);
}

TEST_F(FontTest, SizesThatAreNotPositiveBakeNothing) {
    for (float size : {0.0f, -12.0f, NAN, INFINITY}) {
        EXPECT_EQ(font_find(size), nullptr) << size;
        EXPECT_EQ(font_length(size, "abc"), 0.0f);
    }
    EXPECT_EQ(count_of(log_text(), "font texsize:"), 0);
}

TEST_F(FontTest, FontWhoseGlyphsLiePastTheFileIsReportedAndSurvived) {
    // Offsets into the glyph table far beyond the end of a file of some 500 bytes.
    TtfOptions options;
    options.glyph_start = 0x40000000; // a gigabyte past the start of its table
    options.glyph_end = 0x40000100;
    const std::string bad = ttf_build(options);
    ASSERT_LT(bad.size(), 600u);
    std::filesystem::remove("fonts/Fixedsys.ttf");
    std::ofstream("fonts/Fixedsys.ttf", std::ios::binary) << bad;
    EXPECT_EQ(font_find(16), nullptr);
    EXPECT_EQ(font_find(24), nullptr);
    EXPECT_EQ(extent_of(render(10, 200, 16, "abc")).lit, 0);
    EXPECT_EQ(count_of(log_text(), "Not a usable TrueType font: fonts/Fixedsys.ttf"), 1);
    font_select(FONT_TERMINAL);
    EXPECT_GT(extent_of(render(10, 200, 16, "abc")).lit, 20);
}

TEST(FontBake, MadeUpFontGivesItsGlyphsAtTheirExactSize) {
    // 1000 units from ascender to descender at 100 pixels: a tenth of a pixel per unit.
    const std::string ttf = ttf_build();
    FontAtlas atlas;
    ASSERT_TRUE(font_bake(reinterpret_cast<const uint8_t*>(ttf.data()), ttf.size(), 100, 4096, &atlas));
    // The square (400 x 700 units from x 100, y 0 up) is 40 x 70 pixels, 10 right of the pen, 70 above it.
    for (char c : {'!', 'A', 'z', '~'}) {
        SCOPED_TRACE(c);
        const FontGlyph& g = atlas.chars[c - FONT_FIRST_CHAR];
        EXPECT_EQ(g.x1 - g.x0, 40);
        EXPECT_EQ(g.y1 - g.y0, 70);
        EXPECT_EQ(g.xoff, 10.0f);
        EXPECT_EQ(g.yoff, -70.0f);
        EXPECT_EQ(g.xadvance, 60.0f);
        // Solid inside, every pixel of its rectangle.
        for (int y = g.y0; y < g.y1; y++)
            for (int x = g.x0; x < g.x1; x++)
                ASSERT_EQ(atlas.pixels[static_cast<size_t>(y) * atlas.width + x], 255) << x << "," << y;
    }
    // The space and the characters without a glyph of their own take the empty glyph 0.
    for (int c : {32, 31, 127, 200, 254}) {
        const FontGlyph& g = atlas.chars[c - FONT_FIRST_CHAR];
        EXPECT_EQ(g.x1, g.x0) << c;
        EXPECT_EQ(g.xadvance, 60.0f) << c;
    }
    // 94 squares taking 41 x 71 each with the pixel between them, in rows from (1, 1) that keep a pixel
    // free at the right and bottom: 512 x 512 holds 12 in each of 7 rows, 84; 512 x 1024 holds 14 rows.
    EXPECT_EQ(atlas.width, 512);
    EXPECT_EQ(atlas.height, 1024);
    font_atlas_free(&atlas);
}

TEST(FontBake, HostileInputsEndWithoutAnAtlasOrWithAConsistentOne) {
    const std::string good = ttf_build();
    auto bake = [](const std::string& bytes, float size, int limit, FontAtlas* atlas) {
        return font_bake(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), size, limit, atlas);
    };
    auto consistent = [](const FontAtlas& atlas, int limit) {
        if (atlas.width > limit || atlas.height > limit || atlas.width < 64 || atlas.height < 64)
            return false;
        for (int i = 0; i < FONT_CHAR_COUNT; i++) {
            const FontGlyph& g = atlas.chars[i];
            if (g.x1 < g.x0 || g.y1 < g.y0 || g.x1 > atlas.width || g.y1 > atlas.height || !std::isfinite(g.xadvance))
                return false;
        }
        return true;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool usable;
    } cases[] = {
        {"empty", "", false},
        {"text", "definitely not a TrueType font file", false},
        {"table directory only", good.substr(0, 124), false},
        {"cut in the middle", good.substr(0, good.size() / 2), false},
        {"glyphs past the file", [] { TtfOptions o; o.glyph_start = 0x40000000u; o.glyph_end = 0x40000100u; return ttf_build(o); }(), false},
        {"glyphs past any offset", [] { TtfOptions o; o.glyph_start = 0xFFFFFF00u; o.glyph_end = 0xFFFFFFF0u; return ttf_build(o); }(), false},
        {"glyph ends before it starts", [] { TtfOptions o; o.glyph_start = 30; o.glyph_end = 4; return ttf_build(o); }(), false},
        {"no height between ascender and descender", [] { TtfOptions o; o.ascender = 0; o.descender = 0; return ttf_build(o); }(), true},
        {"em square of one unit", [] { TtfOptions o; o.units_per_em = 1; return ttf_build(o); }(), false},
        {"good", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontAtlas atlas;
        const bool ok = bake(c.bytes, 20, 256, &atlas);
        EXPECT_TRUE(ok || !c.usable);
        if (ok) {
            EXPECT_TRUE(consistent(atlas, 256));
        } else {
            EXPECT_EQ(atlas.chars, nullptr);
            EXPECT_EQ(atlas.pixels, nullptr);
        }
        EXPECT_TRUE(c.usable || !ok);
        font_atlas_free(&atlas);
    }
    // Sizes far beyond any atlas end at once with the limit's atlas and nothing placed.
    for (float size : {1e5f, 1e9f, 3.4e38f}) {
        FontAtlas atlas;
        ASSERT_TRUE(bake(good, size, 256, &atlas)) << size;
        EXPECT_TRUE(consistent(atlas, 256));
        EXPECT_EQ(atlas.width, 256);
        EXPECT_EQ(atlas.chars['A' - FONT_FIRST_CHAR].x1, 0);
        font_atlas_free(&atlas);
    }
    for (float size : {0.0f, -1.0f, NAN, INFINITY}) {
        FontAtlas atlas;
        EXPECT_FALSE(bake(good, size, 256, &atlas)) << size;
    }
}

TEST(FontBake, MutatedRealFontsNeverReadOutsideTheFile) {
    // Each mutation overwrites a few bytes of a real font (table directory, offsets, glyph data alike);
    // the sanitizer build sees any read outside the copy, which is exactly as large as the file.
    for (int type : {FONT_FIXEDSYS, FONT_TERMINAL}) {
        const std::vector<unsigned char> real = read_file(font_source(type));
        ASSERT_GT(real.size(), 4096u);
        uint32_t seed = 12345u + static_cast<uint32_t>(type);
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        int usable = 0;
        for (int round = 0; round < 60; round++) {
            std::vector<unsigned char> copy = real;
            const int changes = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < changes; i++) {
                // Half of the changes hit the first 1 KiB, where the directory and the small tables are.
                const size_t at = (next() & 1) ? next() % 1024 : next() % copy.size();
                copy[at] = static_cast<unsigned char>(next());
            }
            FontAtlas atlas;
            if (font_bake(copy.data(), copy.size(), static_cast<float>(8 + round % 24), 512, &atlas)) {
                usable++;
                EXPECT_LE(atlas.width, 512);
                font_atlas_free(&atlas);
            }
        }
        EXPECT_GT(usable, 0) << "no mutation left a usable font: the mutations are too harsh to test much";
    }
}
