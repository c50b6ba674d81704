// Replays the KV6 fuzz corpus through the fuzz target itself (it aborts on anything out of bounds
// or inconsistent), together with every generated model and cut-short copies of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define LLVMFuzzerInitialize kv6_fuzz_initialize
#define LLVMFuzzerTestOneInput kv6_fuzz_one_input
#include "../fuzz/kv6.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerInitialize

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An exact-size heap copy, so that the address sanitizer sees any read past the end.
int replay(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy(bytes);
    copy.shrink_to_fit();
    return kv6_fuzz_one_input(copy.data(), copy.size());
}

} // namespace

TEST(Kv6FuzzCorpus, EveryInputLoadsSafely) {
    const int threshold = log_threshold_get();
    log_threshold_set(LOG_ERROR);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TW_SOURCE_DIR) / "fuzz" / "corpus" / "kv6")) {
        EXPECT_EQ(replay(read_file(entry.path())), 0) << entry.path();
        files++;
    }
    EXPECT_GE(files, 4);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TW_GAME_DIR) / "kv6")) {
        const std::vector<uint8_t> bytes = read_file(entry.path());
        EXPECT_EQ(replay(bytes), 0) << entry.path();
        // Cut through the header and the first records, or just before the end of the tables: the
        // generated files end with their tables, so every cut is rejected.
        std::vector<size_t> cuts;
        for (size_t n = 0; n < std::min<size_t>(bytes.size(), 64); n++)
            cuts.push_back(n);
        for (size_t n = bytes.size() > 64 ? bytes.size() - 64 : 0; n < bytes.size(); n++)
            cuts.push_back(n);
        for (size_t n : cuts) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
            EXPECT_EQ(replay(cut), 0);
            cut.shrink_to_fit();
            KV6Model m{};
            EXPECT_FALSE(kv6_load(&m, cut.data(), cut.size(), "cut")) << entry.path() << " cut at " << n;
        }
    }
    log_threshold_set(threshold);
}
