/*
 * Assembles four bytes, most significant first, so 00 00 01 02 gives 258 whatever the machine's
 * byte order; a null pointer gives 0.
 */
#include "base/bigendian.h"

#include <cstdint>

long ByteStreamToLong(const unsigned char* p) {
    if (!p)
        return 0;
    const uint32_t u = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    // Going through int32_t carries the sign into a wider long: FF FF FF FF gives -1.
    return static_cast<int32_t>(u);
}

unsigned long ByteStreamToULong(const unsigned char* p) {
    if (!p)
        return 0;
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | static_cast<unsigned long>(p[3]);
}
