// The checked PNG decoder: sides refused from the header before anything is decoded, data that
// inflates beyond the image's rows stopped, inputs beyond the byte limit refused.
#include "base/image.h"
#include "base/log.h"
#include "support/test_png_craft.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct LogCapture {
    FILE* file = tmpfile();
    LogCapture() { log_file_set(file); }
    ~LogCapture() {
        log_file_set(nullptr);
        fclose(file);
    }
    std::string text() {
        log_flush();
        std::string out;
        rewind(file);
        for (int c; (c = fgetc(file)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }
};

} // namespace

TEST(ImageDecode, SidesAreCheckedInTheHeaderBeforeDecoding) {
    struct Case {
        uint32_t w, h;
        bool decodes;
    } cases[] = {
        {8192, 1, true},      {1, 8192, true},     {8193, 1, false},
        {1, 8193, false},     {20000, 20000, false}, {0x7FFFFFFF, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The data of the largest ones is not even there: only the header can have refused them.
        const std::string png = crafted_png(c.w, c.h, c.w * static_cast<uint64_t>(c.h) > (1u << 26) ? 1 : 0);
        LogCapture log;
        uint8_t* pixels = nullptr;
        unsigned w = 1, h = 1;
        const bool ok = image_decode_png(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "png/huge.png",
                                         IMAGE_SIDE_MAX, &pixels, &w, &h);
        const std::string text = log.text();
        EXPECT_EQ(ok, c.decodes) << text;
        if (c.decodes) {
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            EXPECT_EQ(pixels[0], 0);
            EXPECT_EQ(pixels[3], 255);
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(pixels, nullptr);
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(h, 0u);
            const std::string line = "Could not load texture: " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                     " pixels, more than 8192 x 8192 (png/huge.png)\n";
            EXPECT_NE(text.find(line), std::string::npos) << text;
        }
        free(pixels);
    }
}

TEST(ImageDecode, DataInflatingBeyondTheImageIsRefusedNamingIt) {
    // A 4 x 4 image (4 rows of 2 bytes) whose data inflates to 32 MiB.
    const std::string png = crafted_png(4, 4, 32u << 20);
    ASSERT_LT(png.size(), 64u * 1024);
    LogCapture log;
    uint8_t* pixels = nullptr;
    unsigned w = 0, h = 0;
    EXPECT_FALSE(image_decode_png(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "news image",
                                  IMAGE_SIDE_MAX, &pixels, &w, &h));
    EXPECT_EQ(pixels, nullptr);
    const std::string text = log.text();
    EXPECT_NE(text.find("Could not load texture ("), std::string::npos) << text;
    EXPECT_NE(text.find(" (news image)\n"), std::string::npos) << text;

    // The same image with exactly its rows decodes.
    const std::string fine = crafted_png(4, 4);
    ASSERT_TRUE(image_decode_png(reinterpret_cast<const uint8_t*>(fine.data()), fine.size(), "fine", IMAGE_SIDE_MAX,
                                 &pixels, &w, &h));
    EXPECT_EQ(w, 4u);
    free(pixels);
}
