// Buffers of script strings, and the blocks of small script objects.
// Splitting a text, or building many short texts, makes one buffer per
// string, and a script making a small object per call one block each; most
// hold a few bytes, and malloc with its free costs more than the work on
// them. Small buffers come from three size
// classes carved out of one reserved region in chunks, each chunk serving
// one class; each thread keeps the free blocks of every class on a stack of
// its own, apart from the blocks, so that freeing a block does not touch its
// memory (a text split into many pieces frees blocks long out of the cache);
// past the stack's room free blocks are chained through themselves. Larger
// buffers come from malloc. A pointer is the pool's when it lies in the
// region, so both kinds go back through ZbStringBufferFree.
//
// Under a sanitizer every buffer comes from malloc, so that its checks see
// each one.

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "zorbel/zbStruct.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZB_STRING_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZB_STRING_POOL 0
#endif
#endif
#ifndef ZB_STRING_POOL
#define ZB_STRING_POOL 1
#endif

// Sanitizer builds hand every buffer to malloc, so the pool is left out.
#if ZB_STRING_POOL
namespace {

// Address space only: pages are touched as chunks are handed out, and a
// region that cannot be reserved leaves every buffer to malloc.
constexpr size_t kRegionBytes = size_t(1) << 30;
constexpr size_t kChunkBytes = size_t(64) << 10;
constexpr size_t kChunks = kRegionBytes / kChunkBytes;
constexpr size_t kClassBytes[] = {16, 32, 64};
constexpr int kClasses = 3;

std::atomic<char*> gRegion{nullptr};
std::atomic<size_t> gChunksTaken{0};
// The size class of each chunk handed out; written before any of its blocks
// leaves the thread that carves it.
uint8_t gChunkClass[kChunks];

struct FreeBlock {
    FreeBlock* next;
};

// Room of a class's stack of free blocks, grown as needed up to the most.
constexpr uint32_t kStackFirst = 1024;
constexpr uint32_t kStackMost = uint32_t(1) << 20;

// Trivial, so a thread's pool needs no construction or guard. A thread that
// ends leaves its free blocks and stacks behind (scripts run on one thread).
struct ThreadPool {
    char** stack[kClasses];
    uint32_t top[kClasses];
    uint32_t room[kClasses];
    FreeBlock* chained[kClasses];
    char* bump[kClasses];
    char* end[kClasses];
};
thread_local ThreadPool tPool;

// Keeps a free block: on the stack, grown when full, else chained.
void Keep(ThreadPool& p, int c, char* b) {
    if (p.top[c] == p.room[c] && p.room[c] < kStackMost) {
        const uint32_t room = p.room[c] ? p.room[c] * 2 : kStackFirst;
        if (auto* grown = static_cast<char**>(std::realloc(p.stack[c], room * sizeof(char*)))) {
            p.stack[c] = grown;
            p.room[c] = room;
        }
    }
    if (p.top[c] < p.room[c]) {
        p.stack[c][p.top[c]++] = b;
        return;
    }
    auto* f = reinterpret_cast<FreeBlock*>(b);
    f->next = p.chained[c];
    p.chained[c] = f;
}

char* Region() {
    static char* region = [] {
        void* p =
            mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        char* r = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        gRegion.store(r, std::memory_order_release);
        return r;
    }();
    return region;
}

inline int ClassOf(size_t bytes) { return bytes <= 16 ? 0 : bytes <= 32 ? 1 : bytes <= 64 ? 2 : -1; }

char* Carve(ThreadPool& p, int c) {
    const size_t size = kClassBytes[c];
    if (static_cast<size_t>(p.end[c] - p.bump[c]) < size) {
        char* region = Region();
        if (!region || gChunksTaken.load(std::memory_order_relaxed) >= kChunks)
            return nullptr;
        const size_t chunk = gChunksTaken.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= kChunks)
            return nullptr;
        gChunkClass[chunk] = static_cast<uint8_t>(c);
        p.bump[c] = region + chunk * kChunkBytes;
        p.end[c] = p.bump[c] + kChunkBytes;
    }
    char* b = p.bump[c];
    p.bump[c] += size;
    return b;
}

}  // namespace
#endif

char* ZbStringBufferAlloc(size_t bytes) {
#if ZB_STRING_POOL
    const int c = ClassOf(bytes);
    if (c >= 0) {
        ThreadPool& p = tPool;
        if (p.top[c])
            return p.stack[c][--p.top[c]];
        if (FreeBlock* b = p.chained[c]) {
            p.chained[c] = b->next;
            return reinterpret_cast<char*>(b);
        }
        if (char* b = Carve(p, c))
            return b;
    }
#endif
    return static_cast<char*>(std::malloc(bytes));
}

size_t ZbStringBufferRoom(const void* buffer) {
#if ZB_STRING_POOL
    const char* region = gRegion.load(std::memory_order_relaxed);
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer) - reinterpret_cast<uintptr_t>(region);
    if (buffer && region && at < kRegionBytes)
        return kClassBytes[gChunkClass[at / kChunkBytes]];
#endif
    (void)buffer;
    return 0;
}

void ZbStringBufferFree(void* buffer) {
    if (!buffer)
        return;
#if ZB_STRING_POOL
    const char* region = gRegion.load(std::memory_order_relaxed);
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer) - reinterpret_cast<uintptr_t>(region);
    if (region && at < kRegionBytes) {
        ThreadPool& p = tPool;
        const int c = gChunkClass[at / kChunkBytes];
        if (p.top[c] < p.room[c]) {
            p.stack[c][p.top[c]++] = static_cast<char*>(buffer);
            return;
        }
        Keep(p, c, static_cast<char*>(buffer));
        return;
    }
#endif
    std::free(buffer);
}
