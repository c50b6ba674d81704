// What the operating system tells about the machine.
#include "base/system.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(System, ProcessorCountMatchesTheSystem) {
    int count = system_processor_count();
    EXPECT_GE(count, 1);
    EXPECT_EQ(count, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}
