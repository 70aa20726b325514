/*
 * Checks the in-memory bitmap: how it obtains memory and refuses bad sizes, how lines and pixels
 * are addressed, and how pasting, copying, mirroring, sampling and resizing move them. fill()
 * writes each pixel's coordinates into its colour, so a test can tell from a result which source
 * pixel landed there. SetImageSize() comes before InitMemory(), and pixels are written only once
 * that has succeeded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graphics/pictures/pictureMEM.h"
#include "testutil/capturedlog.h"

namespace {

// A w x h RGBA bitmap whose pixel (x, y) is (x, y, 10, 200 or alpha).
void fill(TPictureMEM& bmp, int w, int h, int bpp = 4) {
    bmp.SetImageSize(w, h);
    ASSERT_TRUE(bmp.InitMemory(bpp == 4));
    bmp.SetAlpha(bpp == 4);
    for (int y = 0; y < h; ++y) {
        // InsertPixel() returns the address of the next pixel, so the step follows the format, 4
        // or 3 bytes. With 3 there is no room for the alpha of 200.
        unsigned char* p = bmp.GetLine(y);
        for (int x = 0; x < w; ++x)
            p = bmp.InsertPixel(p, uint8_t(x), uint8_t(y), 10, 200);
    }
}

// Adopted pixels keep what they say of themselves: alpha with four bytes a
// pixel, none with three, whatever the bitmap held before.
TEST(PictureMEM, AdoptedPixelsCarryTheirAlpha) {
    for (bool alpha : {true, false}) {
        TPictureMEM bmp;
        // Starts from the opposite setting, so a value left over from before the adoption would be
        // noticed.
        bmp.SetAlpha(!alpha);
        // 16 bytes are enough for either format. The bitmap takes the array over, so the test does
        // not delete it.
        auto* data = new unsigned char[2 * 2 * 4]();
        bmp.SetMemoryData(data, 2, 2, alpha, true, false);
        EXPECT_EQ(bmp.HasAlpha(), alpha);
        EXPECT_EQ(bmp.GetBytesPerPixel(), alpha ? 4 : 3);
    }
}

TEST(PictureMEM, InitMemoryChecksSizesAndBudget) {
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {{-1, 5, false},
                 {5, -1, false},
                 {100001, 1, false},
                 {1, 100001, false},
                 {100000, 1, true},
                 {0, 0, true},
                 // 40 GB: within the side limits, over the byte budget.
                 {100000, 100000, false}};
    for (const auto& c : cases) {
        // The size check has to refuse at both log levels, while the message may appear only where
        // warnings pass. wxLOG_Error is below wxLOG_Warning, so the first round expects silence.
        for (int level : {wxLOG_Error, wxLOG_Max}) {
            int old = wxLog::loglevel;
            wxLog::SetLogLevel(level);
            CapturedLog log;
            TPictureMEM bmp;
            bmp.SetImageSize(c.w, c.h);
            EXPECT_EQ(bmp.InitMemory(true), c.ok) << c.w << "x" << c.h << " level " << level;
            if (!c.ok) {
                EXPECT_EQ(bmp.GetMemoryData(), nullptr);
                EXPECT_EQ(log.Text().find("is invalid") != std::string::npos, level >= wxLOG_Warning);
            }
            // The checks above use EXPECT, not ASSERT, so even a failing case gets here and the
            // global log level is restored.
            wxLog::SetLogLevel(old);
        }
    }
}

TEST(PictureMEM, BlockGrowsInMiBAndIsReused) {
    // Declared before the bitmap that points to it, so it outlives that bitmap.
    TPictureMemBlock block(100000);
    TPictureMEM bmp;
    bmp.SetMemoryBlock(&block);
    bmp.SetImageSize(300, 300);
    ASSERT_TRUE(bmp.InitMemory(true));
    // 300 x 300 x 4 is 360000 bytes, rounded up to one whole MiB.
    EXPECT_EQ(block.capacity, 1048576);
    unsigned char* data = block.data;
    EXPECT_EQ(bmp.GetMemoryData(), data);
    bmp.SetImageSize(100, 100);
    ASSERT_TRUE(bmp.InitMemory(true));
    EXPECT_EQ(block.data, data);
    // A picture behind others in the block: offset plus size must fit.
    block.offset = 1040000;
    // 1040000 plus 100 x 100 x 4 is 1080000, more than one MiB, so the block grows to two. Growing
    // may move the data, which is why the next check starts from block.data again.
    ASSERT_TRUE(bmp.InitMemory(true));
    EXPECT_EQ(block.capacity, 2 * 1048576);
    EXPECT_EQ(bmp.GetMemoryData(), block.data + 1040000);
    bmp.ClearMemData();  // block memory is not the bitmap's to free
    EXPECT_NE(block.data, nullptr);
}

TEST(PictureMEM, LinesAndPixels) {
    TPictureMEM bmp;
    fill(bmp, 4, 3);
    EXPECT_EQ(bmp.GetLine(3), nullptr);
    EXPECT_EQ(bmp.GetLine(-1), nullptr);
    EXPECT_EQ(bmp.GetPixel(wxPoint(-1, 0)), 0xFFFFFFu);
    // Red sits in the lowest byte: pixel (2, 1) is red 2, green 1, blue 10, which reads as
    // 0x0A0102.
    EXPECT_EQ(bmp.GetPixel(wxPoint(2, 1)), 0x0A0102u);
    EXPECT_EQ(bmp.GetAlphaAt(wxPoint(2, 1)), 200);
    EXPECT_EQ(bmp.GetAlphaAt(wxPoint(4, 1)), 0);
    unsigned char* first = bmp.GetLine(0);
    bmp.SetBottomUp(true);
    EXPECT_EQ(bmp.GetLine(0), first + 2 * bmp.GetStride());

    TPictureMEM red;
    red.SetImageSize(1, 1);
    ASSERT_TRUE(red.InitMemory(false));
    red.InsertPixel(red.GetLine(0), 255, 0, 0, 0);
    EXPECT_EQ(red.GetPixel(wxPoint(0, 0)), 0x0000FFu);
    // Half of 255 is 127.5, cut to 127, or 0x7F.
    EXPECT_EQ(red.GetPixel(wxPoint(0, 0), 0.5f), 0x00007Fu);
    // Null in gives null out, so a chain of inserts that starts from a failed GetLine() writes
    // nothing.
    EXPECT_EQ(red.InsertPixel(nullptr, 1, 2, 3, 4), nullptr);
}

TEST(PictureMEM, PasteClipsAndConverts) {
    TPictureMEM src;
    fill(src, 20, 4);
    struct Case {
        wxRect rect;
        wxPoint pos;
        // Zero width and height stand for the whole source. A start of -5 with width 20 leaves
        // source columns 0 to 14, so 15; a start of 10 with width 30 leaves 10 to 19, so 10.
        // Position 30 is just past the destination, and Paste() still returns true.
        int firstX, copied;  // source column at destination column pos.x, columns copied
    } cases[] = {
        {wxRect(0, 0, 0, 0), wxPoint(0, 0), 0, 20},   {wxRect(-1, -1, 0, 0), wxPoint(0, 0), 0, 20},
        {wxRect(-5, 0, 20, 4), wxPoint(0, 0), 0, 15}, {wxRect(10, 0, 30, 4), wxPoint(0, 0), 10, 10},
        {wxRect(0, 0, 20, 4), wxPoint(30, 0), 0, 0},
    };
    for (const auto& c : cases) {
        TPictureMEM dst;
        dst.SetImageSize(30, 4);
        ASSERT_TRUE(dst.InitMemory(true));
        // Presets alpha to 0xEE, which is 238, so a pixel with alpha 200 can only have come from
        // the source.
        std::memset(dst.GetMemoryData(), 0xEE, size_t(dst.GetMemorySize()));
        EXPECT_TRUE(dst.Paste(src, c.rect, c.pos));
        int copied = 0;
        for (int x = 0; x < 30; ++x)
            if (dst.GetAlphaAt(wxPoint(x, 1)) == 200)
                ++copied;
        EXPECT_EQ(copied, c.copied) << c.rect.x << "," << c.rect.width;
        if (c.copied) {
            EXPECT_EQ(dst.GetPixel(wxPoint(c.pos.x, c.pos.y + 1)) & 0xFF, unsigned(c.firstX));
        }
    }
    // 3 bytes into 4 gives alpha 255; RGB into BGR swaps red and blue.
    TPictureMEM rgb;
    fill(rgb, 2, 2, 3);
    TPictureMEM bgr;
    bgr.SetImageSize(2, 2);
    ASSERT_TRUE(bgr.InitMemory(true));
    bgr.SetRGBOrder(false);
    ASSERT_TRUE(bgr.Paste(rgb, wxRect(), wxPoint(0, 0)));
    EXPECT_EQ(bgr.GetAlphaAt(wxPoint(1, 1)), 255);
    // The raw bytes of pixel (1, 1), read without GetPixel() so that the stored order shows: blue
    // 10 first, red 1 last.
    const unsigned char* p = bgr.GetLine(1) + 4;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[2], 1);
    TPictureMEM empty;
    EXPECT_FALSE(empty.Paste(src, wxRect(), wxPoint(0, 0)));
}

TEST(PictureMEM, CopyFromFillsUncovered) {
    TPictureMEM src;
    fill(src, 2, 2);
    TPictureMEM dst;
    // The 2 x 2 source covers (1, 1) to (2, 2), so destination (2, 2) shows source (1, 1). The
    // pixels around it take the fill colour, blue 255 with alpha 0.
    ASSERT_TRUE(dst.CopyFrom(src, wxRect(), wxSize(4, 4), wxPoint(1, 1), 0x00FF0000));
    EXPECT_EQ(dst.GetPixel(wxPoint(0, 0)), 0xFF0000u);
    EXPECT_EQ(dst.GetAlphaAt(wxPoint(0, 0)), 0);
    EXPECT_EQ(dst.GetPixel(wxPoint(2, 2)), 0x0A0101u);
    TPictureMEM region;
    // This form of CopyFrom() takes no size, so the destination is given one first.
    region.SetImageSize(1, 1);
    ASSERT_TRUE(region.CopyFrom(src, wxRect(1, 0, 1, 1)));
    EXPECT_EQ(region.GetPixel(wxPoint(0, 0)), 0x0A0001u);
}

TEST(PictureMEM, MirrorAndTransparencyBitmap) {
    TPictureMEM bmp;
    fill(bmp, 33, 9);
    bmp.Mirror();
    EXPECT_EQ(bmp.GetPixel(wxPoint(0, 3)) & 0xFF, 32u);
    EXPECT_EQ(bmp.GetPixel(wxPoint(32, 3)) & 0xFF, 0u);
    // Samples at (x, y) multiples of 4; alpha 126 is transparent, 127 is not.
    unsigned char* line = bmp.GetLine(4);
    line[8 * 4 + 3] = 126;
    line[12 * 4 + 3] = 127;
    bmp.GetLine(8)[32 * 4 + 3] = 0;
    unsigned char* bits = nullptr;
    int bpl = 0;
    ASSERT_TRUE(bmp.CreateTransparencyBitmap(&bits, bpl));
    std::unique_ptr<unsigned char[]> owned(bits);
    // 33 columns give 9 samples, 0 to 32, at one bit each, hence 2 bytes per line.
    EXPECT_EQ(bpl, 2);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[2], 1 << 2);
    EXPECT_EQ(bits[5], 1);  // line 2, sample 8 (x = 32)
    TPictureMEM opaque;
    fill(opaque, 33, 9, 3);
    bpl = 0;
    // False reports that nothing is transparent, but the line length is still set.
    EXPECT_FALSE(opaque.CreateTransparencyBitmap(&bits, bpl));
    EXPECT_EQ(bpl, 2);
}

TEST(PictureMEM, ResizeUsesEveryLine) {
    TPictureMEM src;
    fill(src, 8, 8);
    TPictureMEM same;
    ASSERT_TRUE(same.ResizeImage(src, wxPoint(8, 8), false, false));
    EXPECT_EQ(std::memcmp(same.GetMemoryData(), src.GetMemoryData(), size_t(src.GetMemorySize())), 0);
    // A picture whose last line alone is white: halving keeps a light last line.
    for (int y = 0; y < 8; ++y) {
        unsigned char* p = src.GetLine(y);
        for (int x = 0; x < 8; ++x)
            p = src.InsertPixel(p, y == 7 ? 255 : 0, 0, 0, 255);
    }
    TPictureMEM half;
    ASSERT_TRUE(half.ResizeImage(src, wxPoint(8, 4), false, false));
    EXPECT_EQ(half.GetBmpHeight(), 4);
    EXPECT_GT(half.GetPixel(wxPoint(4, 3)) & 0xFF, 60u);
    EXPECT_LT(half.GetPixel(wxPoint(4, 0)) & 0xFF, 20u);
}

}  // namespace
