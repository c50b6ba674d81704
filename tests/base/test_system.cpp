// What the operating system tells about the machine.
#include "base/system.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

TEST(System, ProcessorCountMatchesTheSystem) {
    int count = system_processor_count();
    EXPECT_GE(count, 1);
    EXPECT_EQ(count, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

// After a large block is freed, glibc by itself would serve every smaller large block from the heap,
// where it stays resident once freed; the allocator as set up gives it pages of its own instead.
TEST(System, LargeBlocksKeepPagesOfTheirOwnAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    system_allocator_init();
    constexpr size_t LARGER = 16u << 20, LARGE = 256u << 10;
    void* larger = malloc(LARGER);
    ASSERT_NE(larger, nullptr);
    memset(larger, 1, LARGER);
    free(larger);
    const size_t blocks = mallinfo2().hblks;
    void* large = malloc(LARGE);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(mallinfo2().hblks, blocks + 1) << "a block of its own pages";
    free(large);
    EXPECT_EQ(mallinfo2().hblks, blocks) << "its pages went back at once";
}
