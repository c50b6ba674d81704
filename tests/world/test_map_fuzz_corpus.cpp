// Replays the decoder's fuzz corpus through the fuzz target itself: every input must decode within
// bounds, leave sorted entries on solid cells and survive a canonical round trip (the target aborts
// otherwise).
#include <gtest/gtest.h>

#include <filesystem>

#include "../fuzz/vxl.cpp"
#include "support/test_map_util.h"

TEST(MapFuzzCorpus, EveryInputDecodesSafely) {
    const std::filesystem::path dir = std::filesystem::path(TW_SOURCE_DIR) / "fuzz" / "corpus" / "vxl";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::vector<uint8_t> bytes = test_map_read(entry.path().string());
        // An exact-size heap copy, so that the address sanitizer sees any read past the end.
        std::vector<uint8_t> copy(bytes);
        copy.shrink_to_fit();
        EXPECT_EQ(LLVMFuzzerTestOneInput(copy.data(), copy.size()), 0) << entry.path();
        files++;
    }
    EXPECT_GE(files, 8);
}
