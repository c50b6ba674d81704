// The little-endian readers of the binary formats.
#include "base/bytes.h"

#include <gtest/gtest.h>

// Offset 4 holds 0x12 0xFF and must read as 65298, so 16-bit values are not sign-extended, while
// four 0xFF bytes read as -1.
TEST(Bytes, LittleEndianReaders) {
    const unsigned char data[] = {0xAA, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(read_le32(data, 1), 0x12345678);
    EXPECT_EQ(read_le32(data, 5), -1);
    EXPECT_EQ(read_le16(data, 1), 0x5678);
    EXPECT_EQ(read_le16(data, 4), 0xFF12);
    EXPECT_EQ(read_u8(data, 0), 0xAA);
    EXPECT_FLOAT_EQ(read_le_float(data, 9), 1.5f);
}
