// Replays the packet fuzz corpus through the fuzz target itself, with every game event's handler
// registered: each input must be survived, and the target aborts when a record a handler fills holds
// anything it may not (a team, weapon or tool out of range, a position that is not finite, a text
// without its end).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

#include "support/settings_edit.h"
#include "support/test_file_workdir.h"

#define LLVMFuzzerInitialize packet_fuzz_initialize
#define LLVMFuzzerTestOneInput packet_fuzz_one_input
#include "../fuzz/packet.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerInitialize

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(EventsFuzzCorpus, EveryInputIsSurvivedAndLeavesTheRecordsSound) {
    TempWorkDir work;
    mkdir("cache", 0755);
    test_settings_set(&Settings::cache_budget, 64);
    map_init();
    map_physics_init();
    particle_init();
    network_hooks_set(app_network_hooks());
    ASSERT_EQ(network_init(), 1);
    event_handlers_init();
    network_map_set_server("127.0.0.1", 32887);
    const std::filesystem::path dir = std::filesystem::path(TW_SOURCE_DIR) / "fuzz" / "corpus" / "packet";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::vector<uint8_t> bytes = read_file(entry.path());
        bytes.shrink_to_fit();
        EXPECT_EQ(packet_fuzz_one_input(bytes.data(), bytes.size()), 0) << entry.path();
        files++;
    }
    EXPECT_GE(files, 7);
    // The game seeds did reach the handlers: their joins and chat left lines in the store.
    int lines = 0;
    for (const ChatLine& line : chat_store.lines[CHAT_LIST_CHAT])
        lines += line.text[0] != 0;
    EXPECT_GT(lines, 3);
    network_map_set_server("", 0);
}
