#include "base/pagewarmer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Pages of a range in memory (mincore's view): made or not.
size_t residentPages(unsigned char* begin, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(begin, bytes, in.data()) != 0)
        return 0;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

struct Mapping {
    explicit Mapping(size_t n) : bytes(n) {
        void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~Mapping() {
        if (data)
            munmap(data, bytes);
    }
    unsigned char* data;
    size_t bytes;
};

// The ranges' pages are made, a range's first and last partial page too,
// and nothing outside them; what the memory held stays, while another
// thread writes it meanwhile.
TEST(PageWarmer, MakesThePagesOfItsRangesAndChangesNoByte) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Mapping a(5 * TPageWarmer::kPieceBytes + 7 * page), b(64 * page);
    ASSERT_NE(a.data, nullptr);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(residentPages(a.data, a.bytes), 0u);
    // A writer fills the first range while it is warmed, as the inflater
    // fills the body.
    std::thread writer([&] {
        for (size_t i = 0; i < a.bytes; i += 512)
            a.data[i] = static_cast<unsigned char>(i / 512 % 251 + 1);
    });
    {
        TPageWarmer warmer(3);
        warmer.Add(a.data, a.bytes);
        // Page 10 from its middle to the middle of page 20.
        warmer.Add(b.data + 10 * page + page / 2, 10 * page);
        warmer.Wait();
        EXPECT_GE(warmer.PagesWarmed(), a.bytes / page);
    }
    writer.join();
    EXPECT_EQ(residentPages(a.data, a.bytes), a.bytes / page);
    for (size_t i = 0; i < a.bytes; i += 512)
        ASSERT_EQ(a.data[i], static_cast<unsigned char>(i / 512 % 251 + 1)) << i;
    EXPECT_EQ(residentPages(b.data, 10 * page), 0u);
    EXPECT_EQ(residentPages(b.data + 10 * page, 11 * page), 11u);
    EXPECT_EQ(residentPages(b.data + 21 * page, 43 * page), 0u);
    for (size_t i = 0; i < b.bytes; ++i)
        ASSERT_EQ(b.data[i], 0) << i;
}

// A warmer stopped early leaves the rest as it was and may be stopped
// again; one without threads makes nothing; ranges added after the stop are
// not touched.
TEST(PageWarmer, StopsWithoutFinishingAndWarmsNothingAfter) {
    Mapping a(8 * TPageWarmer::kPieceBytes);
    ASSERT_NE(a.data, nullptr);
    {
        TPageWarmer none(0);
        none.Add(a.data, a.bytes);
        none.Wait();
        EXPECT_EQ(none.PagesWarmed(), 0u);
    }
    EXPECT_EQ(residentPages(a.data, a.bytes), 0u);
    TPageWarmer warmer(2);
    warmer.Stop();
    warmer.Add(a.data, a.bytes);
    warmer.Stop();
    EXPECT_EQ(residentPages(a.data, a.bytes), 0u);
    {
        TPageWarmer early(2);
        early.Add(a.data, a.bytes);
        early.Stop();
        EXPECT_LE(residentPages(a.data, a.bytes), a.bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    }
}

// A repeated load hands the warmer memory whose pages are mostly made: it
// counts those as made and starts threads only for a piece's worth of pages
// still to make; a few are left to their users.
TEST(PageWarmer, LeavesMadePagesAloneAndStartsForEnoughPagesOnly) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Mapping made(4 * TPageWarmer::kPieceBytes), few(4 * TPageWarmer::kPieceBytes), half(4 * TPageWarmer::kPieceBytes);
    ASSERT_NE(made.data, nullptr);
    ASSERT_NE(few.data, nullptr);
    ASSERT_NE(half.data, nullptr);
    std::memset(made.data, 3, made.bytes);
    // All but ten pages made.
    std::memset(few.data, 5, few.bytes - 10 * page);
    std::memset(half.data, 9, half.bytes / 2);
    {
        TPageWarmer warmer(2);
        warmer.Add(made.data, made.bytes);
        warmer.Add(few.data, few.bytes);
        warmer.Wait();
        EXPECT_FALSE(warmer.Started());
        EXPECT_EQ(warmer.PagesWarmed(), (made.bytes + few.bytes) / page - 10);
        warmer.Add(half.data, half.bytes);
        warmer.Wait();
        EXPECT_TRUE(warmer.Started());
        EXPECT_EQ(warmer.PagesWarmed(), (made.bytes + few.bytes + half.bytes) / page);
    }
    // The ten pages were among the pages to make once the threads ran.
    EXPECT_EQ(residentPages(few.data, few.bytes), few.bytes / page);
    EXPECT_EQ(residentPages(half.data, half.bytes), half.bytes / page);
    for (size_t i = 0; i < half.bytes; i += 512)
        ASSERT_EQ(half.data[i], i < half.bytes / 2 ? 9 : 0) << i;
    for (size_t i = few.bytes - 10 * page; i < few.bytes; i += 512)
        ASSERT_EQ(few.data[i], 0) << i;
}

// Pages given back read as zeros; partial pages at the ends keep their
// bytes.
TEST(PageWarmer, ReleasedPagesGoBackWholePagesOnly) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Mapping a(8 * page);
    ASSERT_NE(a.data, nullptr);
    std::memset(a.data, 7, a.bytes);
    brnReleasePages(a.data + page / 2, 4 * page);
    EXPECT_EQ(residentPages(a.data + page, 3 * page), 0u);
    EXPECT_EQ(residentPages(a.data, page), 1u);
    EXPECT_EQ(residentPages(a.data + 4 * page, page), 1u);
    EXPECT_EQ(a.data[page / 2 - 1], 7);
    EXPECT_EQ(a.data[page / 2], 7);  // the first page is not whole in the range
    EXPECT_EQ(a.data[page], 0);
    EXPECT_EQ(a.data[4 * page - 1], 0);
    EXPECT_EQ(a.data[4 * page], 7);  // nor the last
    brnReleasePages(nullptr, page);
    brnReleasePages(a.data, 0);
}

}  // namespace
