/*
 * Exercises the path from image data to GL texture: resizing to dimensions the driver takes,
 * decoding PNG files, generating the built-in textures, drawing them and updating part of one.
 * Source images mostly get colours computed from pixel position or file number, so a swapped row,
 * neighbour or record shows as a wrong value. Results are checked in the Texture record, in texels
 * or screen pixels read back from GL, and in the log. The image tests write their files under
 * relative paths before they call texture_create or texture_init, so the working directory matters
 * to them.
 */
#include "support/test_texture_fixture.h"

#include "world/map.h"
#include "render/texture.h"
#include "support/test_png_craft.h"

#include <lodepng.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Red sits in the lowest byte, so on a little-endian machine the word has the byte order of
// GL_RGBA with GL_UNSIGNED_BYTE: rgba(1, 2, 3) is 0xFF030201. Larger arguments wrap to 8 bits, so
// an x of 299 is stored as 43. Alpha is widened before the shift because 255 << 24 doesn't fit a
// signed int.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return r | g << 8 | b << 16 | static_cast<uint32_t>(a) << 24;
}

// A malloc'd image of exactly w * h pixels, so a read past its end shows under the address sanitizer.
uint8_t* make_image(int w, int h, uint32_t (*colour)(int x, int y)) {
    // Allocated with malloc because the tests and release hand the record's pixels to free.
    // Widening w first keeps the product out of int arithmetic.
    uint8_t* p = static_cast<uint8_t*>(malloc(static_cast<size_t>(w) * h * 4));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t c = colour(x, y);
            memcpy(p + (static_cast<size_t>(y) * w + x) * 4, &c, 4);
        }
    return p;
}

// Reads the CPU copy, not the driver's: pixels must be non-null and x, y inside the image, as
// nothing is checked here. memcpy avoids any alignment demand on the byte buffer.
uint32_t word_at(const Texture& t, int x, int y) {
    uint32_t c;
    memcpy(&c, t.pixels + (static_cast<size_t>(y) * t.width + x) * 4, 4);
    return c;
}

// The ASSERT at the end returns from this helper only; the calling test goes on after a failed
// write.
void write_png(const std::string& path, int w, int h, uint32_t fill) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        memcpy(&px[i], &fill, 4);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(lodepng::encode(path, px, w, h), 0u) << path;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before a test loads it. Binary mode and the string's own length keep zero bytes and
    // line endings as they are.
    std::ofstream(path, std::ios::binary) << bytes;
}

// glGetTexImage writes the whole of level 0 whatever the vector's size, so the record's width and
// height must match the uploaded texture. Texture 0 is bound again afterwards.
std::vector<uint8_t> texture_contents(const Texture& t) {
    std::vector<uint8_t> out(static_cast<size_t>(t.width) * t.height * 4);
    glBindTexture(GL_TEXTURE_2D, t.texture_id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

GLint texture_parameter(const Texture& t, GLenum name) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, t.texture_id);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// Clearing the record after the deletes means a second call finds name 0 and a null pointer and
// does nothing.
void release(Texture* t) {
    if (t->texture_id)
        glDeleteTextures(1, &t->texture_id);
    free(t->pixels);
    *t = Texture{};
}

} // namespace

using TextureTest = TexfontGl;

// The driver without the non-power-of-two extension.
class TextureNoNpotTest : public TexfontGl {
  protected:
    bool without_npot() const override { return true; }
};

TEST_F(TextureNoNpotTest, ResizeWithoutNpotRoundsUpToPowersOfTwo) {
    Texture t{};
    t.width = 300;
    t.height = 200;
    // The colour encodes the source position, with the coordinates masked to 8 bits because x runs
    // to 299.
    t.pixels = make_image(300, 200, [](int x, int y) { return rgba(x & 0xFF, y & 0xFF, 7); });
    texture_resize_pow2(&t, 0);
    // Each side goes up to the next power of two on its own: 300 lies between 256 and 512, 200
    // between 128 and 256.
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 256);
    const std::string expected = "texture original: 300:200 now: 512:256 limit: " + std::to_string(max_texture_size());
    std::string log = log_text();
    // The first count rules out a second message of this kind; the next one, with its line break,
    // fixes the complete text up to the end of the line.
    EXPECT_EQ(count_of(log, "texture original:"), 1) << log;
    EXPECT_EQ(count_of(log, expected + "\n"), 1) << log;
    // Top-left pixel samples the source's first pixel exactly.
    EXPECT_EQ(word_at(t, 0, 0), rgba(0, 0, 7));
    // Frees the record's current buffer. The resize needs a larger one than make_image returned,
    // so the original pointer must not be used after it.
    free(t.pixels);
}

TEST_F(TextureTest, ResizeWithNpotKeepsSizeAndBuffer) {
    ASSERT_TRUE(driver_has_npot());
    struct Case {
        // 300 x 200 is the telling case: without the extension the same size becomes 512 x 256,
        // here it must stay. 1 x 1 is the smallest image with any area.
        int w, h;
    } cases[] = {{300, 200}, {256, 128}, {1, 1}, {64, 64}};
    for (const Case& c : cases) {
        Texture t{};
        t.width = c.w;
        t.height = c.h;
        t.pixels = make_image(c.w, c.h, [](int x, int y) { return rgba(x, y, 1); });
        std::vector<uint8_t> before(t.pixels, t.pixels + c.w * c.h * 4);
        // Comparing the pointer as well as the bytes shows that the image wasn't replaced by an
        // equal copy.
        uint8_t* buffer = t.pixels;
        texture_resize_pow2(&t, 0);
        EXPECT_EQ(t.pixels, buffer) << c.w << "x" << c.h;
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        EXPECT_EQ(std::vector<uint8_t>(t.pixels, t.pixels + c.w * c.h * 4), before);
        free(t.pixels);
    }
    EXPECT_EQ(count_of(log_text(), "texture original:"), 0);
}

TEST_F(TextureNoNpotTest, PowerOfTwoWithoutNpotIsLeftAlone) {
    Texture t{};
    t.width = 128;
    t.height = 32;
    t.pixels = make_image(128, 32, [](int x, int y) { return rgba(x, y, 3); });
    uint8_t* buffer = t.pixels;
    texture_resize_pow2(&t, 0);
    EXPECT_EQ(t.pixels, buffer);
    EXPECT_EQ(t.width, 128);
    EXPECT_EQ(t.height, 32);
    EXPECT_EQ(count_of(log_text(), "texture original:"), 0);
    free(t.pixels);

    // Without area there is nothing to sample: the record stays as it is.
    Texture empty{};
    // Width stays 0 and 5 is no power of two, so rounding would show in the height. The 4-byte
    // buffer is there to give a non-null pointer that can be compared afterwards.
    empty.height = 5;
    empty.pixels = static_cast<uint8_t*>(malloc(4));
    uint8_t* kept = empty.pixels;
    texture_resize_pow2(&empty, 0);
    EXPECT_EQ(empty.pixels, kept);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 5);
    free(empty.pixels);
}

TEST_F(TextureTest, ResizeWithNpotShrinksOnlyTheSideOverTheLimit) {
    ASSERT_TRUE(driver_has_npot());
    const int limit = max_texture_size();
    ASSERT_GT(limit, 0);
    Texture t{};
    // Three rows keep the image small although its width passes the limit: with a limit of 16384
    // it takes 16401 * 3 * 4 = 196812 bytes. A height of 3 also shows that the side within the
    // limit isn't rounded to a power of two.
    t.width = limit + 17;
    t.height = 3;
    t.pixels = make_image(t.width, 3, [](int, int y) { return rgba(10 * y, 20, 30); });
    texture_resize_pow2(&t, 0);
    EXPECT_EQ(t.width, limit);
    EXPECT_EQ(t.height, 3);
    const std::string expected = "texture original: " + std::to_string(limit + 17) + ":3 now: " +
                                 std::to_string(limit) + ":3 limit: " + std::to_string(limit);
    EXPECT_EQ(count_of(log_text(), expected), 1) << log_text();
    // Rows are constant in the source, so each resized row keeps its colour.
    for (int y = 0; y < 3; y++)
        EXPECT_EQ(word_at(t, limit - 1, y), rgba(10 * y, 20, 30)) << y;

    // With the minimum raised above the image, the limit shrinks nothing.
    Texture big{};
    big.width = limit + 1;
    big.height = 2;
    big.pixels = make_image(big.width, 2, [](int, int) { return rgba(1, 2, 3); });
    uint8_t* buffer = big.pixels;
    // The second argument is the minimum size. The width is one over the driver's limit but equal
    // to this minimum, so the size and the buffer must stay.
    texture_resize_pow2(&big, limit + 1);
    EXPECT_EQ(big.width, limit + 1);
    EXPECT_EQ(big.pixels, buffer);
    free(t.pixels);
    free(big.pixels);
}

TEST_F(TextureNoNpotTest, ThreeByThreeToFourByFourSamplesInsideTheImage) {
    // Every source pixel distinct; the 36-byte buffer has no slack behind it.
    auto colour = [](int x, int y) { return rgba(40 + 80 * x, 40 + 80 * y, 200 - 60 * x, 100 + 50 * y); };
    Texture t{};
    t.width = 3;
    t.height = 3;
    t.pixels = make_image(3, 3, colour);
    texture_resize_pow2(&t, 0);
    // Fatal checks, because the loops below index the result as 4 x 4.
    ASSERT_EQ(t.width, 4);
    ASSERT_EQ(t.height, 4);
    // Reference: bilinear sampling with neighbours clamped to the image's edge.
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Target index times 3/4 gives the source positions 0, 0.75, 1.5 and 2.25.
            float sy = i / 4.0f * 3, sx = j / 4.0f * 3;
            int iy = static_cast<int>(sy), ix = static_cast<int>(sx);
            float fy = sy - iy, fx = sx - ix;
            // For the last column sx is 2.25, so ix is 2 and ix + 1 would be 3, outside the image.
            // Clamped to 2, both neighbours are the same column and the blend returns its colour
            // unchanged.
            int iy1 = std::min(iy + 1, 2), ix1 = std::min(ix + 1, 2);
            uint32_t p00 = colour(ix, iy), p10 = colour(ix1, iy), p01 = colour(ix, iy1), p11 = colour(ix1, iy1);
            uint32_t got = word_at(t, j, i);
            for (int c = 0; c < 4; c++) {
                int s = 8 * c;
                // The four weights add up to 1. For j = 1, i = 0 the red channel is 0.25 * 40 +
                // 0.75 * 120 = 100.
                float v = (1 - fy) * (1 - fx) * ((p00 >> s) & 255) + (1 - fy) * fx * ((p10 >> s) & 255) +
                          fy * fx * ((p11 >> s) & 255) + fy * (1 - fx) * ((p01 >> s) & 255);
                // One step of tolerance, since both sides cut a float to an integer and may land
                // on either side of a whole number.
                EXPECT_NEAR(static_cast<int>((got >> s) & 255), static_cast<int>(v), 1)
                    << "pixel " << j << "," << i << " channel " << c;
            }
        }
    }
    // The right column and the bottom row copy the source's edge, never a pixel of another row.
    EXPECT_EQ(word_at(t, 3, 0), colour(2, 0));
    EXPECT_EQ(word_at(t, 3, 3), colour(2, 2));
    // Row 3 maps to source position 2.25, which clamps to row 2 in the same way as the columns do.
    EXPECT_EQ(word_at(t, 0, 3), colour(0, 2));
    EXPECT_EQ(word_at(t, 0, 0), colour(0, 0));
    free(t.pixels);
}

// Runs without the GL fixture, as the colour is computed from the two indices alone. The top byte
// of the expected values is 0: a caller that needs an opaque pixel has to add the alpha itself.
TEST(TexturePalette, BlockColours) {
    struct Case {
        int shade, hue;
        uint32_t colour; // 0x00BBGGRR
    } cases[] = {
        {0, 1, 0x0000001F}, {7, 0, 0x00EFEFEF}, {4, 4, 0x001FFF1F}, {0, 0, 0x000F0F0F},
        {3, 2, 0x00006FDF}, {0, 6, 0x001F0000}, {7, 7, 0x00FFDFFF}, {5, 3, 0x005FFFFF},
        {3, 4, 0x0000DF00}, {6, 5, 0x00FFFF9F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture_block_color(c.shade, c.hue), c.colour) << "shade " << c.shade << " hue " << c.hue;
}

class TextureInitTest : public TexfontGl {
  protected:
    // Every image of the table, with sizes that differ so a mix-up of records shows.
    void write_assets() {
        // The order matters: the image at position i gets the number i + 1, and the loaded array
        // in the test below lists the records in this same order. An added file needs its entry at
        // the same place in both.
        const char* files[] = {
            "png/splash.png",        "png/health.png",        "png/block.png",       "png/grenade.png",
            "png/semiammo.png",      "png/smgammo.png",       "png/shotgunammo.png", "png/semi.png",
            "png/smg.png",           "png/shotgun.png",       "png/white.png",       "png/target.png",
            "png/indicator.png",     "png/player.png",        "png/medical.png",     "png/intel.png",
            "png/command.png",       "png/tracer.png",        "png/ui/wait.png",     "png/ui/join.png",
            "png/ui/reload.png",     "png/ui/bg.png",         "png/ui/input.png",    "png/ui/box_empty.png",
            "png/ui/box_check.png",  "png/ui/collapsed.png",  "png/ui/expanded.png", "png/ui/flags.png",
            "png/ui/alert.png",      "png/ui/star.png",
        };
        int n = 0;
        for (const char* f : files) {
            // Counting starts at 1, so no image is empty: the first is 1 x 2 with colour (1, 254,
            // 0), the thirtieth 30 x 60 with colour (30, 225, 0).
            n++;
            write_png(f, n, 2 * n, rgba(n, 255 - n, 0));
        }
    }
};

TEST_F(TextureInitTest, LoadsTheTableAndSurvivesABrokenImage) {
    // Writes the full set first; the two broken files then replace good ones, and texture_init
    // must come after both steps.
    write_assets();
    const std::string broken = "this is not an image, only a few words of text in a file";
    write_bytes("png/indicator.png", broken);
    write_bytes("png/ui/flags.png", broken); // a linear one: its filter must not land on texture 0
    std::vector<unsigned char> decoded;
    unsigned w, h;
    // Decoding the same bytes here yields the error number the log should show, so the test
    // doesn't depend on a particular lodepng code.
    const unsigned error =
        lodepng::decode(decoded, w, h, reinterpret_cast<const unsigned char*>(broken.data()), broken.size());
    ASSERT_NE(error, 0u);
    texture_init();

    // Same order as the files in write_assets. The two null entries, at positions 12 and 27, stand
    // for the broken images, which are checked separately below.
    const Texture* loaded[] = {&texture_splash,     &texture_health,       &texture_block,        &texture_grenade,
                               &texture_ammo_semi,  &texture_ammo_smg,     &texture_ammo_shotgun, &texture_gun_semi,
                               &texture_gun_smg,    &texture_gun_shotgun,  &texture_white,        &texture_target,
                               nullptr,             &texture_player,       &texture_medical,      &texture_intel,
                               &texture_command,    &texture_tracer,       &texture_ui_wait,      &texture_ui_join,
                               &texture_ui_reload,  &texture_ui_bg,        &texture_ui_input,     &texture_ui_box_empty,
                               &texture_ui_box_check, &texture_ui_collapsed, &texture_ui_expanded, nullptr,
                               &texture_ui_alert,   &texture_ui_star};
    for (int i = 0; i < 30; i++) {
        if (!loaded[i])
            continue;
        const int n = i + 1;
        SCOPED_TRACE(n);
        EXPECT_EQ(loaded[i]->pixels, nullptr) << "the driver holds the image: no CPU copy stays";
        EXPECT_EQ(loaded[i]->width, n);
        EXPECT_EQ(loaded[i]->height, 2 * n);
        EXPECT_NE(loaded[i]->texture_id, 0u);
        const bool linear = loaded[i] == &texture_ui_wait || loaded[i] == &texture_ui_flags ||
                            loaded[i] == &texture_ui_alert || loaded[i] == &texture_ui_star;
        EXPECT_EQ(texture_parameter(*loaded[i], GL_TEXTURE_MAG_FILTER), linear ? GL_LINEAR : GL_NEAREST);
        EXPECT_EQ(texture_parameter(*loaded[i], GL_TEXTURE_WRAP_S), GL_REPEAT);
        // The vector is sized from the record, which was compared with the file's number just
        // above: image 3 is 3 x 6 texels, 72 bytes.
        std::vector<uint8_t> uploaded = texture_contents(*loaded[i]);
        const uint32_t fill = rgba(n, 255 - n, 0);
        for (size_t p = 0; p < uploaded.size(); p += 4)
            ASSERT_EQ(0, memcmp(&uploaded[p], &fill, 4)) << "texel " << p / 4;
    }
    // The broken image is reported with the decoder's own words and the file's name, and stays empty.
    const std::string expected =
        "Could not load texture (" + std::to_string(error) + "): " + lodepng_error_text(error) + " (";
    const std::string log = log_text();
    // Exactly two warnings in the whole log, one per broken file, so the 28 good images and the
    // generated textures add none.
    EXPECT_EQ(count_of(log, "WARN"), 2) << log;
    EXPECT_EQ(count_of(log, expected + "png/indicator.png)\n"), 1) << log;
    EXPECT_EQ(count_of(log, expected + "png/ui/flags.png)\n"), 1) << log;
    for (const Texture* broken_texture : {&texture_indicator, &texture_ui_flags}) {
        EXPECT_EQ(broken_texture->width, 0);
        EXPECT_EQ(broken_texture->texture_id, 0u);
        EXPECT_EQ(broken_texture->pixels, nullptr);
    }
    GLint default_filter = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &default_filter);
    EXPECT_EQ(default_filter, GL_NEAREST_MIPMAP_LINEAR) << "the default texture keeps its initial filter";

    // The tables hold pointers to the records, so comparing addresses proves that an entry refers
    // to the intended texture and not to an equal one.
    EXPECT_EQ(texture_ammo_icons[1], &texture_ammo_smg);
    EXPECT_EQ(texture_scopes[2], &texture_gun_shotgun);
    EXPECT_EQ(texture_ui_icons[0], &texture_ui_box_check);
    EXPECT_EQ(texture_ui_icons[2], &texture_ui_expanded);

    // Generated textures.
    ASSERT_EQ(map_size_x, 512);
    ASSERT_EQ(texture_minimap.width, map_size_x);
    ASSERT_EQ(texture_minimap.height, map_size_z);
    std::vector<uint8_t> minimap = texture_contents(texture_minimap);
    EXPECT_TRUE(std::all_of(minimap.begin(), minimap.end(), [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(texture_dummy.width, 1);
    EXPECT_EQ(texture_contents(texture_dummy), std::vector<uint8_t>(4, 0));
    EXPECT_NE(texture_dummy.texture_id, 0u);

    ASSERT_EQ(texture_color_selection.width, 64);
    ASSERT_EQ(texture_color_selection.height, 64);
    std::vector<uint8_t> palette = texture_contents(texture_color_selection);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // The palette is 8 x 8 cells of 8 pixels, each with 6 painted pixels followed by a
            // 2-pixel transparent gap. Pixel (13, 2) has 13 % 8 = 5, so it lies inside the cell of
            // shade 1, hue 0; pixel (14, 2) is in the gap.
            const bool inside = x % 8 < 6 && y % 8 < 6;
            const uint32_t expected_colour = inside ? (texture_block_color(x / 8, y / 8) | 0xFF000000u) : 0u;
            uint32_t uploaded_colour;
            memcpy(&uploaded_colour, &palette[(y * 64 + x) * 4], 4);
            ASSERT_EQ(uploaded_colour, expected_colour) << x << "," << y;
        }
    }
    // Only the gradient, which the fog reads on the CPU, keeps its pixels.
    const Texture* const driver_only[] = {&texture_color_selection, &texture_minimap, &texture_dummy};
    for (const Texture* t : driver_only)
        EXPECT_EQ(t->pixels, nullptr);
    // Fatal, because the next comparison builds a vector straight from this pointer.
    ASSERT_NE(texture_gradient.pixels, nullptr);
    EXPECT_EQ(texture_contents(texture_gradient),
              std::vector<uint8_t>(texture_gradient.pixels, texture_gradient.pixels + 512 * 512 * 4));

    ASSERT_EQ(texture_gradient.width, 512);
    ASSERT_EQ(texture_gradient.height, 512);
    // The expected level is the distance from (256, 256) times 510 / 512, cut to a whole number
    // and capped at 255. The corner (0, 0) is 362.04 away, which would give 360.6, so it is white.
    struct Probe {
        int x, y;
        uint8_t level;
    } probes[] = {
        {256, 256, 0},   // centre
        {256 + 128, 256, 127}, // 128 / 512 * 510 = 127.5
        {257, 257, 1},   // sqrt(2) / 512 * 510 = 1.41
        {1, 256, 254},   // 255 texels out
        {0, 256, 255},   // 256 texels out: white
        {0, 0, 255},     {511, 511, 255},
        {256 + 90, 256 + 90, 126}, // 127.28 * 510 / 512 = 126.78
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(word_at(texture_gradient, p.x, p.y), rgba(p.level, p.level, p.level)) << p.x << "," << p.y;
    }
    // Brightness never falls moving out from the centre.
    for (int x = 257; x < 512; x++)
        EXPECT_GE(texture_gradient.pixels[(256 * 512 + x) * 4], texture_gradient.pixels[(256 * 512 + x - 1) * 4]);
}

TEST_F(TextureTest, ImagesThatDoNotDecodeAreLoggedAndSurvived) {
    std::vector<uint8_t> good;
    std::vector<uint8_t> px(8 * 8 * 4, 200);
    ASSERT_EQ(lodepng::encode(good, px, 8, 8), 0u);
    // Built from iterators, so the zero bytes inside the PNG are kept; the cases below cut this
    // string. Eight bytes are just the PNG signature, with no chunk after it.
    const std::string whole(good.begin(), good.end());
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "GIF89a not a png at all"},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"signature only", whole.substr(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("png/") + c.name + ".png";
        write_bytes(path, c.bytes);
        std::vector<unsigned char> decoded;
        unsigned w, h;
        const unsigned error = lodepng::decode(decoded, w, h, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                               c.bytes.size());
        ASSERT_NE(error, 0u);
        // The log keeps growing over the cases. Remembering its text before the call lets the
        // check below look at the newly added part alone.
        const std::string before = log_text();
        Texture t{};
        texture_create(&t, path.c_str());
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
        EXPECT_EQ(t.texture_id, 0u);
        EXPECT_EQ(t.pixels, nullptr);
        const std::string added = log_text().substr(before.size());
        EXPECT_EQ(count_of(added, "WARN"), 1) << added;
        EXPECT_EQ(count_of(added, "Could not load texture (" + std::to_string(error) + "): " +
                                      lodepng_error_text(error) + " (" + path + ")\n"),
                  1)
            << added;
    }
    // A good image after the failures still loads.
    write_bytes("png/good.png", whole);
    Texture t{};
    texture_create(&t, "png/good.png");
    EXPECT_EQ(t.width, 8);
    EXPECT_NE(t.texture_id, 0u);
    release(&t);
}

TEST_F(TextureTest, DrawHelpersPutTheTopRowAtTheTop) {
    // 2 x 2: red, green on the top row; blue, white below.
    uint8_t* px = make_image(2, 2, [](int x, int y) {
        const uint32_t c[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
        return c[y * 2 + x];
    });
    Texture t{};
    // px isn't freed here; release at the end frees the pixel buffer that the record holds.
    texture_create_buffer(&t, 2, 2, px, true);
    ASSERT_NE(t.texture_id, 0u);
    // The current colour multiplies the texture's colour under GL's default texture environment,
    // so white leaves the texels unchanged.
    glColor4f(1, 1, 1, 1);

    // The pixel is repacked with alpha 255, so the alpha of the framebuffer plays no part in the
    // comparison.
    auto expect_at = [&](const std::vector<uint8_t>& shot, int x, int y, uint32_t colour, const char* what) {
        const uint8_t* p = pixel_at(shot, x, y);
        EXPECT_EQ(rgba(p[0], p[1], p[2]), colour) << what << " at " << x << "," << y;
    };

    glClear(GL_COLOR_BUFFER_BIT);
    // The y argument is the top edge and the image extends downwards from it, while screen y grows
    // upwards. The samples lie at the centres of the four quarters, 50 and 25 pixels from the
    // nearest borders.
    texture_draw(&t, 100, 300, 200, 100); // covers x 100..300, y 200..300
    std::vector<uint8_t> shot = read_pixels();
    expect_at(shot, 150, 275, rgba(255, 0, 0), "draw top-left");
    expect_at(shot, 250, 275, rgba(0, 255, 0), "draw top-right");
    expect_at(shot, 150, 225, rgba(0, 0, 255), "draw bottom-left");
    expect_at(shot, 250, 225, rgba(255, 255, 255), "draw bottom-right");
    expect_at(shot, 90, 250, rgba(0, 0, 0), "draw outside");
    expect_at(shot, 150, 310, rgba(0, 0, 0), "draw outside");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Starts at -1 so that a query that writes nothing can't pass for texture 0.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    glClear(GL_COLOR_BUFFER_BIT);
    // The last four arguments select the lower right quarter of the image, which is the white
    // texel. Two opposite corners of the target are sampled, so a wrong offset or extent would
    // bring in another colour.
    texture_draw_sector(&t, 100, 300, 200, 100, 0.5f, 0.5f, 0.5f, 0.5f);
    shot = read_pixels();
    expect_at(shot, 110, 290, rgba(255, 255, 255), "sector");
    expect_at(shot, 290, 210, rgba(255, 255, 255), "sector");

    // A quarter turn counter-clockwise moves the image's top-left corner to the bottom-left.
    glClear(GL_COLOR_BUFFER_BIT);
    // Here the position is the centre, so the square covers x 270..370 and y 190..290. Turning the
    // offset (-25, 25) of the red quarter gives (-25, -25), which is the pixel (295, 215).
    texture_draw_rotated(&t, 320, 240, 100, 100, static_cast<float>(M_PI / 2));
    shot = read_pixels();
    expect_at(shot, 295, 215, rgba(255, 0, 0), "rotated");
    expect_at(shot, 295, 265, rgba(0, 255, 0), "rotated");
    expect_at(shot, 345, 215, rgba(0, 0, 255), "rotated");
    expect_at(shot, 345, 265, rgba(255, 255, 255), "rotated");

    // The bare helpers leave texturing to the caller: untextured they fill with the current colour.
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 0, 1);
    texture_draw_empty(10, 100, 20, 20);
    // Turned, it covers x 490..510 and y 380..420. The pixel (500, 418) would lie outside the
    // unturned shape and (515, 400) inside it, so the two samples tell the orientations apart.
    texture_draw_empty_rotated(500, 400, 40, 20, static_cast<float>(M_PI / 2)); // now 20 wide, 40 high
    shot = read_pixels();
    expect_at(shot, 20, 90, rgba(255, 255, 0), "empty");
    expect_at(shot, 35, 90, rgba(0, 0, 0), "empty outside");
    expect_at(shot, 500, 418, rgba(255, 255, 0), "empty rotated");
    expect_at(shot, 515, 400, rgba(0, 0, 0), "empty rotated outside");
    // The current colour is GL state that would tint later textured drawing, so white is restored.
    glColor4f(1, 1, 1, 1);
    release(&t);
}

TEST_F(TextureTest, WriteRegionUpdatesPixelsAndTextureClipped) {
    Texture t{};
    // Zeroed memory, so a texel that no write touched reads back as 0.
    texture_create_buffer(&t, 64, 64, static_cast<uint8_t*>(calloc(64 * 64, 4)), true);
    std::vector<uint8_t> tile(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; i++) {
        // Each tile pixel stores its own column and row, so a texel that was written tells which
        // tile pixel it came from.
        const uint32_t c = rgba(i % 16, i / 16, 99);
        memcpy(&tile[i * 4], &c, 4);
    }
    texture_write_region(&t, 16, 32, 16, 16, tile.data());
    // 56 + 16 = 72 passes the edge at 64, so 8 columns and rows remain and texel (63, 63) receives
    // tile pixel (7, 7).
    texture_write_region(&t, 56, 56, 16, 16, tile.data()); // only its top-left 8 x 8 fits
    // A negative start must skip the tile's first 8 columns and rows: texel (0, 0) receives tile
    // pixel (8, 8), not (0, 0).
    texture_write_region(&t, -8, -8, 16, 16, tile.data()); // only its bottom-right 8 x 8 fits
    std::vector<uint8_t> uploaded = texture_contents(t);
    // Compares the driver's copy with the CPU copy, so the word_at checks below hold for both.
    EXPECT_EQ(0, memcmp(uploaded.data(), t.pixels, uploaded.size()));
    EXPECT_EQ(word_at(t, 16, 32), rgba(0, 0, 99));
    EXPECT_EQ(word_at(t, 31, 47), rgba(15, 15, 99));
    EXPECT_EQ(word_at(t, 63, 63), rgba(7, 7, 99));
    EXPECT_EQ(word_at(t, 0, 0), rgba(8, 8, 99));
    EXPECT_EQ(word_at(t, 7, 7), rgba(15, 15, 99));
    // (8, 8) and (55, 55) are the diagonal neighbours of the two clipped areas and must still be
    // zero.
    EXPECT_EQ(word_at(t, 8, 8), 0u);
    EXPECT_EQ(word_at(t, 55, 55), 0u);
    release(&t);
}

TEST_F(TextureInitTest, LoadsEveryGeneratedImageOfTheGame) {
    // Image paths are relative, so the process moves to the game directory, and write_assets isn't
    // called: this run reads the images found there.
    std::filesystem::current_path(TW_GAME_DIR);
    texture_init();
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "Could not load texture"), 0) << log;
    const Texture* all[] = {&texture_splash,       &texture_health,        &texture_block,       &texture_grenade,
                            &texture_ammo_semi,    &texture_ammo_smg,      &texture_ammo_shotgun, &texture_gun_semi,
                            &texture_gun_smg,      &texture_gun_shotgun,   &texture_white,       &texture_target,
                            &texture_indicator,    &texture_player,        &texture_medical,     &texture_intel,
                            &texture_command,      &texture_tracer,        &texture_ui_wait,     &texture_ui_join,
                            &texture_ui_reload,    &texture_ui_bg,         &texture_ui_input,    &texture_ui_box_empty,
                            &texture_ui_box_check, &texture_ui_collapsed,  &texture_ui_expanded, &texture_ui_flags,
                            &texture_ui_alert,     &texture_color_selection, &texture_minimap,   &texture_gradient,
                            &texture_dummy};
    for (const Texture* t : all) {
        EXPECT_GT(t->width, 0);
        EXPECT_GT(t->height, 0);
        EXPECT_EQ(t->pixels != nullptr, t == &texture_gradient) << "a CPU copy only where the CPU reads it";
        ASSERT_NE(t->texture_id, 0u);
        // glIsTexture is true only for a name that has been bound at least once and not deleted,
        // which is more than being non-zero.
        EXPECT_TRUE(glIsTexture(t->texture_id));
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, t->texture_id);
        // Asks the driver for the width of level 0, so a record whose size differs from its upload
        // is noticed.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(w, t->width);
    }
    // Every name is distinct: no two records share an upload.
    std::vector<GLuint> names;
    for (const Texture* t : all)
        names.push_back(t->texture_id);
    // adjacent_find compares neighbours only, so the names must be sorted for equal ones to meet.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}


TEST_F(TextureTest, FilesThatAreNoImageFileAreRefusedNamingThem) {
    std::filesystem::create_directories("png");
    // As 4-byte pixels, 20000 x 20000 would take 1.6 GB, and the load has to end with a warning
    // and an empty record.
    write_bytes("png/huge.png", crafted_png(20000, 20000));
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // loader that simply opened the path would hang this test.
    ASSERT_EQ(mkfifo("png/pipe.png", 0600), 0);
    std::filesystem::create_directory("png/folder.png");
    for (const char* path : {"png/huge.png", "png/pipe.png", "png/folder.png"}) {
        SCOPED_TRACE(path);
        const std::string before = log_text();
        Texture t{};
        texture_create(&t, path);
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.texture_id, 0u);
        EXPECT_EQ(t.width, 0);
        const std::string added = log_text().substr(before.size());
        EXPECT_EQ(count_of(added, "WARN"), 1) << added;
        // The wording and the error number are left open here; what counts is that the message
        // ends with the path, a bracket and the line break.
        EXPECT_NE(added.find(std::string(path) + ")\n"), std::string::npos) << added;
    }
}
