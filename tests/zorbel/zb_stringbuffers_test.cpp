// Buffers of script strings: small ones from the pool, large ones from
// malloc, both given back through one call; blocks never overlap, are
// handed out again after they are freed, also past the room of a thread's
// stack of free blocks, and a block freed on another thread is taken back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "zorbel/zbStruct.h"

namespace {

struct HeldBuffer {
    char* p;
    size_t size;
    char fill;
};

bool StillFilled(const HeldBuffer& b) {
    for (size_t i = 0; i < b.size; ++i)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

}  // namespace

TEST(ZbStringBuffers, EverySizeIsItsOwnWritableBlock) {
    std::vector<HeldBuffer> blocks;
    for (int round = 0; round < 3; ++round)
        for (size_t size = 1; size <= 200; ++size) {
            char* p = ZbStringBufferAlloc(size);
            ASSERT_NE(p, nullptr);
            const char fill = static_cast<char>(blocks.size() * 7 + 1);
            std::memset(p, fill, size);
            blocks.push_back({p, size, fill});
        }
    for (const HeldBuffer& b : blocks)
        EXPECT_TRUE(StillFilled(b)) << b.size;
    // Half go back and come out again: the live ones keep their bytes.
    for (size_t i = 0; i < blocks.size(); i += 2)
        ZbStringBufferFree(blocks[i].p);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i].p = ZbStringBufferAlloc(blocks[i].size);
        ASSERT_NE(blocks[i].p, nullptr);
        blocks[i].fill = static_cast<char>(~blocks[i].fill);
        std::memset(blocks[i].p, blocks[i].fill, blocks[i].size);
    }
    for (const HeldBuffer& b : blocks)
        EXPECT_TRUE(StillFilled(b)) << b.size;
    for (const HeldBuffer& b : blocks)
        ZbStringBufferFree(b.p);
    // A buffer from malloc and a null one go back the same way.
    ZbStringBufferFree(static_cast<char*>(std::malloc(10)));
    ZbStringBufferFree(nullptr);
}

TEST(ZbStringBuffers, MoreFreeBlocksThanTheStackHoldsComeBackDistinct) {
    constexpr size_t kMany = (size_t(1) << 20) + 5000;
    std::vector<char*> live(kMany);
    for (char*& p : live) {
        p = ZbStringBufferAlloc(12);
        ASSERT_NE(p, nullptr);
    }
    for (char* p : live)
        ZbStringBufferFree(p);
    for (size_t i = 0; i < kMany; ++i) {
        live[i] = ZbStringBufferAlloc(12);
        ASSERT_NE(live[i], nullptr);
        std::memcpy(live[i], &i, sizeof i);
    }
    std::vector<char*> sorted = live;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (size_t i = 0; i < kMany; ++i) {
        size_t back = 0;
        std::memcpy(&back, live[i], sizeof back);
        ASSERT_EQ(back, i);
    }
    for (char* p : live)
        ZbStringBufferFree(p);
}

TEST(ZbStringBuffers, ABlockFreedOnAnotherThreadIsKept) {
    std::vector<char*> made;
    std::thread([&] {
        for (int i = 0; i < 100; ++i)
            made.push_back(ZbStringBufferAlloc(static_cast<size_t>(8 + i % 50)));
    }).join();
    for (char* p : made) {
        ASSERT_NE(p, nullptr);
        std::memset(p, 'x', 8);
        ZbStringBufferFree(p);
    }
    std::vector<char*> again;
    for (int i = 0; i < 100; ++i) {
        again.push_back(ZbStringBufferAlloc(static_cast<size_t>(8 + i % 50)));
        std::memset(again.back(), 'y', static_cast<size_t>(8 + i % 50));
    }
    EXPECT_EQ(std::set<char*>(again.begin(), again.end()).size(), again.size());
    for (char* p : again)
        ZbStringBufferFree(p);
}
