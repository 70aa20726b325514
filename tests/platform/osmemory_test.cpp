/*
 * Checks the parsers of Linux memory reports on fixed text, then that live readings are above
 * zero.
 */
#include <gtest/gtest.h>

#include "platform/os/osmemory.h"

// The second field counts resident pages: 250 * 4096 = 1024000 bytes. A missing or unreadable
// field, or a page size of 0, gives 0.
TEST(OsMemory, ResidentSizeFromStatm) {
    struct Case {
        const char* text;
        long page;
        uint64_t bytes;
    } cases[] = {{"1000 250 30 4 0 100 0\n", 4096, 250u * 4096u},
                 {"1000", 4096, 0},
                 {"", 4096, 0},
                 {"x y", 4096, 0},
                 {"10 20", 0, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(ResidentBytesFromStatm(k.text, k.page), k.bytes) << k.text;
}

TEST(OsMemory, FreeMemoryFromMeminfo) {
    EXPECT_EQ(FreeBytesFromMeminfo("MemTotal:  2000 kB\nMemFree:   1500 kB\n"), 1500u * 1024u);
    EXPECT_EQ(FreeBytesFromMeminfo("MemTotal: 2000 kB\n"), 0u);
    EXPECT_EQ(FreeBytesFromMeminfo("MemFree: none"), 0u);
}

TEST(OsMemory, ThisProcessHasResidentMemory) {
    EXPECT_GT(ProcessResidentBytes(), 0u);
    EXPECT_GT(HostFreeBytes(), 0u);
}
