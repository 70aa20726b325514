/*
 * Checks that four bytes, most significant first, are read as a signed and as an unsigned number.
 */
#include "base/bigendian.h"

#include <gtest/gtest.h>

TEST(BigEndian, BigEndianBytes) {
    struct Case {
        unsigned char bytes[4];
        long asLong;
        unsigned long asULong;
    };
    // FF FF FF FE must give -2 as signed, with the sign extended where long has 64 bits.
    const Case cases[] = {
        {{0x00, 0x00, 0x01, 0x00}, 256, 256},
        {{0xFF, 0xFF, 0xFF, 0xFE}, -2, 4294967294UL},
        {{0x80, 0x00, 0x00, 0x00}, -2147483648L, 2147483648UL},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647L, 2147483647UL},
        {{0x12, 0x34, 0x56, 0x78}, 0x12345678L, 0x12345678UL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteStreamToLong(c.bytes), c.asLong);
        EXPECT_EQ(ByteStreamToULong(c.bytes), c.asULong);
    }
}
