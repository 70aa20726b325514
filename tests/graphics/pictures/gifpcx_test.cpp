/*
 * Decodes GIF and PCX files built in memory and compares the pixels with the palette indices or
 * coordinates they came from. In most tests the fixture's builders make the bytes, write stores
 * them, and decode fills a TPictureMEM and hands back the size. Two tests call ReadHeader and
 * ReadData themselves, to give the bitmap another width than the image or to check the header
 * alone. Broken headers must be refused, while shortened files just have to come back from decode.
 */
#include <gtest/gtest.h>

#include <random>

#include "graphics/pictures/pictureFormat.h"
#include "graphics/picturefixtures.h"

using namespace pictest;
using namespace brntest;

namespace {

// Red is i, green 2i and blue 3i, each modulo 256, with red in the low byte: index 3 gives
// 0x090603. The default palette of makeGif has to follow the same rule.
uint32_t gifColour(int i) { return uint32_t(i) | uint32_t(2 * i & 0xFF) << 8 | uint32_t(3 * i & 0xFF) << 16; }

// idx holds w * h entries, row by row. A failed ASSERT leaves just this helper, so the caller's
// loop goes on with its next case.
void expectIndices(const TPictureMEM& bmp, int w, int h, const std::vector<uint8_t>& idx) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(bmp.GetPixel(wxPoint(x, y)), gifColour(idx[size_t(y * w + x)])) << x << "," << y;
            ASSERT_EQ(bmp.GetAlphaAt(wxPoint(x, y)), 255);
        }
}

class GifPcx : public PictureFiles {};

TEST_F(GifPcx, GifDecodesTable) {
    std::mt19937 rng(7);
    // colours must not exceed 2 to the power of minSize (4 for 2, 8 for 3, 256 for 8), because
    // each index has to be a literal LZW code.
    struct Case {
        const char* what;
        int w, h, minSize, colours;
        bool interlaced;
        std::string extensions;
    } cases[] = {
        {"small", 5, 3, 2, 4, false, {}},
        {"graphic control extension", 7, 4, 2, 4, false, kGifGraphicControl},
        // Commas inside extension blocks are no image separators.
        {"comment with commas", 7, 4, 2, 4, false, gifComment("Made with care, by hand, in 2026.")},
        {"long comment and graphic control", 5, 5, 2, 4, false,
         gifComment(std::string(300, ',')) + std::string("\x21\x01\x02,,\x01,\x00", 8) + kGifGraphicControl},
        {"interlaced", 6, 10, 3, 8, true, {}},
        {"one colour run (KwKwK codes)", 64, 16, 2, 1, false, {}},
        // Enough distinct strings to fill all 4096 codes; decoding goes on at 12 bits.
        {"full table", 160, 160, 2, 4, false, {}},
        {"wide codes", 40, 40, 8, 256, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> idx(size_t(c.w * c.h));
        for (auto& v : idx)
            v = uint8_t(rng() % unsigned(c.colours));
        TPictureGIF gif;
        TPictureMEM bmp;
        int w = 0, h = 0;
        ASSERT_TRUE(
            decode(gif, write("a.gif", makeGif(c.w, c.h, idx, c.minSize, c.interlaced, c.extensions)), bmp, &w, &h))
            << c.what;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        expectIndices(bmp, c.w, c.h, idx);
    }
}

TEST_F(GifPcx, InterlacedLinesComeInPassOrder) {
    // Each line's colour is its position in the file, so the order shows.
    const int w = 2, h = 10;
    std::vector<uint8_t> idx(w * h);
    // Pass 1 takes every 8th line from 0 (0, 8), pass 2 every 8th from 4 (4), pass 3 every 4th
    // from 2 (2, 6), and pass 4 the odd lines.
    const int fileOrder[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int i = 0; i < h; ++i)
        for (int x = 0; x < w; ++x)
            idx[size_t(fileOrder[i] * w + x)] = uint8_t(i);
    TPictureGIF gif;
    TPictureMEM bmp;
    ASSERT_TRUE(decode(gif, write("i.gif", makeGif(w, h, idx, 4, true)), bmp));
    for (int i = 0; i < h; ++i)
        EXPECT_EQ(bmp.GetPixel(wxPoint(0, fileOrder[i])), gifColour(i));
}

TEST_F(GifPcx, GifHeaderRefusals) {
    std::vector<uint8_t> idx(4, 1);
    std::string good = makeGif(2, 2, idx, 2);
    std::string badMin1 = good, badMin10 = good;
    // After the comma come 8 bytes of position and size and one flag byte, so the minimum code
    // size is 10 bytes on. This needs a file with no local colour table and no comma byte before
    // the image separator.
    const size_t minAt = good.find(',') + 10;
    badMin1[minAt] = 1;
    badMin10[minAt] = 10;
    // No image before the trailer; a comment block running past the end.
    const std::string screen = good.substr(0, good.find(','));
    const std::string noImage = screen + gifComment("a, b") + ";";
    // The block announces 0x20 = 32 bytes, but three follow.
    const std::string cutComment = screen + "\x21\xFE\x20,,,";
    for (const auto& bytes :
         {std::string("GIF8"), std::string("PNG89a") + good.substr(6), badMin1, badMin10, noImage, cutComment}) {
        TPictureGIF gif;
        TPictureMEM bmp;
        EXPECT_FALSE(decode(gif, write("b.gif", bytes), bmp));
    }
}

TEST_F(GifPcx, GifWiderThanBitmapAndCutShort) {
    std::vector<uint8_t> idx(8 * 4);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint8_t(i % 4);
    std::string gif = makeGif(8, 4, idx);
    TFile file;
    ASSERT_TRUE(file.OpenRead(wxFileName(wxString(write("w.gif", gif)))));
    TPictureGIF fmt;
    int w, h;
    ASSERT_TRUE(fmt.ReadHeader(file, &w, &h));
    TPictureMEM bmp;
    bmp.SetImageSize(5, 4);  // narrower than the image
    ASSERT_TRUE(bmp.InitMemory(true));
    ASSERT_TRUE(fmt.ReadData(file, bmp));
    // Pixel (4, 1) is entry 12, index 0. Had the rows run on at the bitmap's width of 5, entry 9
    // with index 1 would show here.
    EXPECT_EQ(bmp.GetPixel(wxPoint(4, 1)), gifColour(idx[8 + 4]));
    // Every cut of the file ends cleanly.
    for (size_t cut = 0; cut < gif.size(); ++cut) {
        TPictureGIF g;
        TPictureMEM b;
        decode(g, write("c.gif", gif.substr(0, cut)), b);
    }
}

TEST_F(GifPcx, PcxPalettedAndTrueColour) {
    const int w = 6, h = 3;
    // 200 is 0xC8, and in PCX a byte with both top bits set is a run count, so even a single 200
    // must be stored as a run.
    std::vector<uint8_t> idx(w * h);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint8_t(i % 3 == 0 ? 200 : i);
    for (int padding : {0, 2}) {
        TPicturePCX pcx;
        TPictureMEM bmp;
        int rw, rh;
        ASSERT_TRUE(decode(pcx, write("p.pcx", makePcx(w, h, idx, w + padding)), bmp, &rw, &rh));
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned v = idx[size_t(y * w + x)];
                EXPECT_EQ(bmp.GetPixel(wxPoint(x, y)), v | (255 - v) << 8 | (v / 2) << 16) << x << "," << y;
            }
    }
    // Three planes, height 1 included.
    for (int height : {1, 3}) {
        TPicturePCX pcx;
        TPictureMEM bmp;
        ASSERT_TRUE(decode(pcx, write("t.pcx", makePcx24(200, height)), bmp));
        EXPECT_EQ(bmp.GetPixel(wxPoint(199, height - 1)), 199u | unsigned(height - 1) << 8 | 7u << 16);
    }
}

TEST_F(GifPcx, PcxRefusalsAndTruncation) {
    std::vector<uint8_t> idx(16, 5);
    std::string good = makePcx(4, 4, idx);
    std::string badMarker = good;
    // The palette is the last 768 bytes, 256 colours of 3, and the byte before it must be 12.
    badMarker[good.size() - 769] = 11;
    TPicturePCX a;
    TPictureMEM b1;
    EXPECT_FALSE(decode(a, write("m.pcx", badMarker), b1));
    std::string wide = good;
    // Bytes 8 and 9 hold the last column, not the width, so 639 means 640 columns.
    wide.replace(8, 2, le16(639));
    TFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(wxString(write("w.pcx", wide)))));
    TPicturePCX b;
    int w, h;
    ASSERT_TRUE(b.ReadHeader(f, &w, &h));
    EXPECT_EQ(w, 640);
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        TPicturePCX p;
        TPictureMEM bmp;
        decode(p, write("c.pcx", good.substr(0, cut)), bmp);
        // The true-colour kind has no palette to stop it.
        TPicturePCX q;
        TPictureMEM bmp2;
        decode(q, write("d.pcx", makePcx24(9, 9).substr(0, cut)), bmp2);
    }
}

}  // namespace
