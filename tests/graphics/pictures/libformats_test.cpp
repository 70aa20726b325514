/*
 * Checks the PNG, WebP, JPEG and SVG readers, and the PNG and WebP writers, on pictures encoded by
 * the format libraries or put together as text and raw bytes. Most tests pass the bytes through
 * write and decode; the others call ReadHeader, size a TPictureMEM, call InitMemory and then
 * ReadData, in that order, since the bitmap needs its size before its memory. Expected pixels have
 * red in the low byte, and lossy formats get a tolerance. Where a refusal must be explained, a
 * CapturedLog set up before the call collects the message.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/tfile.h"
#include "graphics/pictures/pictureJPG.h"
#include "graphics/pictures/picturePNG.h"
#include "graphics/pictures/pictureSVG.h"
#include "graphics/pictures/pictureWebP.h"
#include "graphics/picturefixtures.h"
#include "testutil/capturedlog.h"
#include "testutil/jpegfile.h"

using namespace pictest;
using namespace brntest;

namespace {

// A PNG written by libpng itself: colour type, depth, rows of raw samples.
std::string makePng(int w, int h, int colourType, int depth, const std::vector<std::vector<uint8_t>>& rows,
                    const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {}) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands the file over in pieces; the address of out travels as the io pointer and comes
    // back in the callback, which appends each piece.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
        },
        nullptr);
    // Header, palette and transparency must all be set before png_write_info, which writes their
    // chunks ahead of the pixel data.
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    png_write_info(png, info);
    // Each row must already be packed for its depth: two 4-bit pixels share a byte, and 16-bit
    // samples have their high byte first.
    for (const auto& r : rows)
        png_write_row(png, r.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A picture of one colour, (200, 40, 90).
std::string makeJpeg(int w, int h, JpegScans scans = JpegScans::Baseline) {
    // With one flat colour the JPEG loss stays small wherever a test samples, so a tolerance of 4
    // is enough.
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 200;
        pixels[i + 1] = 40;
        pixels[i + 2] = 90;
    }
    return jpegFile(pixels.data(), w, h, 3, 95, scans);
}

std::string makeWebP(int w, int h, bool lossless, bool alpha) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 1] = 100;
        rgba[i + 2] = 50;
        rgba[i + 3] = alpha ? 128 : 255;
    }
    // The encoder allocates the output buffer, so the bytes are copied into the string before
    // WebPFree releases it.
    uint8_t* out = nullptr;
    size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out)
                        : WebPEncodeRGBA(rgba.data(), w, h, w * 4, 95, &out);
    std::string s(reinterpret_cast<char*>(out), n);
    WebPFree(out);
    return s;
}

class LibFormats : public PictureFiles {};

TEST_F(LibFormats, PngKindsReadAsRgbOrRgba) {
    // Entry i is (16i, 255 - i, 7), so entry 3 is (48, 252, 7).
    std::vector<png_color> pal(16);
    for (int i = 0; i < 16; ++i)
        pal[size_t(i)] = png_color{png_byte(i * 16), png_byte(255 - i), 7};
    // Pixel (1, 0) is checked because reading it also tests how samples are unpacked. The 16-bit
    // samples 0x1234, 0x8000 and 0x4000 keep their high bytes, giving 0x408012. Palette byte 0x03
    // holds pixels 0 and 3, and the fourth tRNS value makes entry 3 transparent. Grey byte 0x20 is
    // 00 10 in its first two pixels, and level 2 of 3 becomes 2 * 85 = 170 = 0xAA.
    struct Case {
        const char* what;
        std::string bytes;
        unsigned colour;  // pixel (1, 0)
        int alpha;
        int colourType;
    } cases[] = {
        {"16-bit RGBA",
         makePng(2, 1, PNG_COLOR_TYPE_RGBA, 16, {{0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x80, 0, 0x40, 0, 0xFF, 0xFF}}),
         0x408012u, 255, PNG_COLOR_TYPE_RGBA},
        {"4-bit palette with tRNS", makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x03}}, pal, {255, 255, 255, 0}),
         unsigned(48) | unsigned(252) << 8 | 7u << 16, 0, PNG_COLOR_TYPE_PALETTE},
        {"2-bit grey", makePng(2, 1, PNG_COLOR_TYPE_GRAY, 2, {{0x20}}), 0xAAAAAAu, 255, PNG_COLOR_TYPE_GRAY},
    };
    for (const auto& c : cases) {
        TPicturePNG png;
        TPictureMEM bmp;
        // Premultiplied, the transparent palette pixel would be black and its colour could not be
        // checked.
        bmp.SetPremultiplied(false);
        int w = 0, h = 0;
        ASSERT_TRUE(decode(png, write("a.png", c.bytes), bmp, &w, &h)) << c.what;
        EXPECT_EQ(w, 2);
        // The type reported is the one stored in the file, even though the pixels have been
        // expanded.
        EXPECT_EQ(png.GetColorType(), c.colourType);
        EXPECT_EQ(bmp.GetPixel(wxPoint(1, 0)), c.colour) << c.what;
        EXPECT_EQ(bmp.GetAlphaAt(wxPoint(1, 0)), c.alpha) << c.what;
    }
}

TEST_F(LibFormats, PngPremultipliesFromFilesOnly) {
    const std::string bytes = makePng(1, 1, PNG_COLOR_TYPE_RGBA, 8, {{200, 100, 50, 128}});
    TPicturePNG png;
    TPictureMEM bmp;
    ASSERT_TRUE(decode(png, write("p.png", bytes), bmp));
    // Each channel is scaled by 128 / 255: 200 becomes 100, 100 becomes 50 and 50 becomes 25.
    EXPECT_EQ(bmp.GetPixel(wxPoint(0, 0)), 100u | 50u << 8 | 25u << 16);
    // ReadData gets no buffer on this path, so mem is kept alive until the pixels have been read.
    std::string mem = bytes;
    TPicturePNG fromMem;
    int w, h;
    ASSERT_TRUE(fromMem.ReadHeader(mem.data(), mem.size(), &w, &h));
    TPictureMEM b2;
    b2.SetImageSize(w, h);
    ASSERT_TRUE(b2.InitMemory(true));
    ASSERT_TRUE(fromMem.ReadData(b2));
    // The bitmap is set up as in the file case, yet the colours must come back unscaled beside an
    // alpha of 128.
    EXPECT_EQ(b2.GetPixel(wxPoint(0, 0)), 200u | 100u << 8 | 50u << 16);
    EXPECT_EQ(b2.GetAlphaAt(wxPoint(0, 0)), 128);
}

TEST_F(LibFormats, PngFromMemoryStaysInItsBuffer) {
    const std::string bytes =
        makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9)));
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        std::vector<char> exact(bytes.begin(), bytes.begin() + long(cut));  // nothing valid beyond
        TPicturePNG png;
        int w, h;
        // A cut inside the header may be refused here already, and there is then no size to go on
        // with.
        if (!png.ReadHeader(exact.data(), exact.size(), &w, &h))
            continue;
        TPictureMEM bmp;
        bmp.SetImageSize(w, h);
        ASSERT_TRUE(bmp.InitMemory(true));
        // Every cut loses at least the last byte of the closing chunk, so no shortened file may
        // count as complete, even if all its pixels are there.
        EXPECT_FALSE(png.ReadData(bmp)) << cut;
    }
}

TEST_F(LibFormats, PngEncipheredHeaderInContainer) {
    const std::string bytes =
        makePng(5, 3, PNG_COLOR_TYPE_RGB, 8, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(15, 1)));
    std::string stored = bytes;
    // Bytes 16 to 23 of a PNG are its width and height, after the 8-byte signature and the length
    // and type of the first chunk. Running the deciphering on plain bytes enciphers them.
    DecipherPictureHeader(reinterpret_cast<unsigned char*>(stored.data()) + 16, "hero");  // its own inverse
    EXPECT_NE(stored.substr(16, 8), bytes.substr(16, 8));
    const std::string path = write("hero.png", stored);
    TFile file;
    ASSERT_TRUE(file.OpenRead(wxFileName(wxString(path))));
    // The path and the flag must be set before ReadHeader: the flag marks the size fields as
    // enciphered, and the base name "hero" is the name they were enciphered with.
    file.SetOriginalPath(wxFileName(wxString("pictures/hero.png")));  // as the container registry names it
    file.SetContentFlags(kContentPictureHeader);
    TPicturePNG png;
    int w = 0, h = 0;
    ASSERT_TRUE(png.ReadHeader(file, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    TPictureMEM bmp;
    bmp.SetImageSize(w, h);
    ASSERT_TRUE(bmp.InitMemory(true));
    EXPECT_TRUE(png.ReadData(file, bmp));
}

TEST_F(LibFormats, PngWritePaletteOrRgb) {
    // The two lines differ in green, so the pictures hold 510 and 512 colours. Both are too many
    // for a palette, although a single line would fit in one.
    for (int colours : {255, 256}) {
        TPictureMEM bmp;
        bmp.SetImageSize(colours, 2);
        ASSERT_TRUE(bmp.InitMemory(false));
        for (int y = 0; y < 2; ++y) {
            unsigned char* p = bmp.GetLine(y);
            // InsertPixel returns the position of the next pixel, so p has to be carried through
            // the loop.
            for (int x = 0; x < colours; ++x)
                p = bmp.InsertPixel(p, uint8_t(x), uint8_t(y), 3, 255);
        }
        const std::string path = dir / "w.png";
        TPicturePNG writer;
        ASSERT_TRUE(writer.Write(wxFileName(wxString(path)), bmp, colours, 2, 3, false));
        // 255 colours on line 0, line 1 adds more; the scan stops at 256.
        TPicturePNG reader;
        TPictureMEM back;
        ASSERT_TRUE(decode(reader, path, back));
        EXPECT_EQ(reader.GetColorType(), PNG_COLOR_TYPE_RGB) << colours;
        EXPECT_EQ(back.GetPixel(wxPoint(7, 1)), 7u | 1u << 8 | 3u << 16);
    }
    // The opposite case: 255 colours in the whole picture fit a palette, and the last pixel shows
    // that the highest entry survives.
    TPictureMEM small;
    small.SetImageSize(255, 1);
    ASSERT_TRUE(small.InitMemory(false));
    unsigned char* p = small.GetLine(0);
    for (int x = 0; x < 255; ++x)
        p = small.InsertPixel(p, uint8_t(x), 0, 0, 255);
    TPicturePNG writer;
    ASSERT_TRUE(writer.Write(wxFileName(wxString(dir / "p.png")), small, 255, 1, 3, false));
    TPicturePNG reader;
    TPictureMEM back;
    ASSERT_TRUE(decode(reader, dir / "p.png", back));
    EXPECT_EQ(reader.GetColorType(), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(back.GetPixel(wxPoint(254, 0)), 254u);
}

TEST_F(LibFormats, WebPHeadersAndData) {
    for (bool lossless : {false, true}) {
        TPictureWebP webp;
        TPictureMEM bmp;
        bmp.SetPremultiplied(false);
        int w = 0, h = 0;
        ASSERT_TRUE(decode(webp, write("a.webp", makeWebP(24, 10, lossless, false)), bmp, &w, &h)) << lossless;
        EXPECT_EQ(w, 24);
        EXPECT_EQ(h, 10);
        const unsigned c = bmp.GetPixel(wxPoint(5, 5));
        // The tolerance of 6 is there for the lossy round; both rounds share the check.
        EXPECT_NEAR(int(c & 0xFF), 200, 6);
        EXPECT_NEAR(int((c >> 16) & 0xFF), 50, 6);
    }
    // Lossy width field 0x4280: the scale bits are ignored.
    std::string lossy = makeWebP(640, 2, false, false);
    // In a plain lossy file the chunk name is at byte 12 and the frame at byte 20: a 3-byte tag, a
    // 3-byte start code, then the width in bytes 26 and 27, low byte first. The low 14 bits of
    // 0x4280 are 0x0280 = 640, and the top two bits are the scale.
    ASSERT_EQ(lossy.substr(12, 4), "VP8 ");
    lossy[26] = char(0x80);
    lossy[27] = char(0x42);
    TFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(wxString(write("l.webp", lossy)))));
    TPictureWebP a;
    int w = 0, h = 0;
    ASSERT_TRUE(a.ReadHeader(f, &w, &h));
    EXPECT_EQ(w, 640);
    std::string noCode = lossy;
    // Byte 23 is the first of the three start code bytes, so the chunk name still matches and the
    // refusal has to come from the start code check.
    noCode[23] = 0;
    TFile f2;
    ASSERT_TRUE(f2.OpenRead(wxFileName(wxString(write("n.webp", noCode)))));
    CapturedLog log;
    EXPECT_FALSE(a.ReadHeader(f2, &w, &h));
    EXPECT_NE(log.Text().find("error VP8 detected but no chunk sign"), std::string::npos);
    // An extended header with a canvas of 20000 x 10.
    std::string x = "RIFF" + std::string(4, '\0') + "WEBPVP8X" + std::string(4, '\0') + std::string(4, '\0');
    // The canvas size is stored less one, in three bytes each, low byte first: 19999 is 0x4E1F,
    // written as 1F 4E 00, and height 10 as 09 00 00. WebP allows at most 16383 pixels a side for
    // an image, so 20000 is refused.
    x += char((19999) & 0xFF);
    x += char((19999 >> 8) & 0xFF);
    x += char(0);
    x += char(9);
    x += std::string(2, '\0');
    x += std::string(4, '\0');
    TFile f3;
    ASSERT_TRUE(f3.OpenRead(wxFileName(wxString(write("x.webp", x)))));
    EXPECT_FALSE(a.ReadHeader(f3, &w, &h));
    EXPECT_NE(log.Text().find("error invalid size 20000x10"), std::string::npos);
}

TEST_F(LibFormats, WebPRefusesBitmapOfWrongSize) {
    const std::string path = write("s.webp", makeWebP(16, 16, true, true));
    TFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(wxString(path))));
    TPictureWebP webp;
    int w, h;
    ASSERT_TRUE(webp.ReadHeader(f, &w, &h));
    TPictureMEM bmp;
    // The header is good, so the refusal must come from ReadData comparing the sizes; 16 x 16
    // pixels would not fit in this memory.
    bmp.SetImageSize(8, 8);  // smaller than the picture
    ASSERT_TRUE(bmp.InitMemory(true));
    EXPECT_FALSE(webp.ReadData(f, bmp));
    // From memory, premultiplication is not applied.
    std::string mem = readBytes(path);
    TPictureWebP m;
    ASSERT_TRUE(m.ReadHeader(mem.data(), mem.size(), &w, &h));
    TPictureMEM b2;
    b2.SetImageSize(w, h);
    ASSERT_TRUE(b2.InitMemory(true));
    ASSERT_TRUE(m.ReadData(b2));
    EXPECT_EQ(b2.GetAlphaAt(wxPoint(3, 3)), 128);
    // Premultiplied by alpha 128, red would be about 100. The picture is lossless, so a tolerance
    // of 2 is enough.
    EXPECT_NEAR(int(b2.GetPixel(wxPoint(3, 3)) & 0xFF), 200, 2);
    CapturedLog log;
    TPictureWebP bad;
    // The RIFF and WEBP tags are in place, so the bytes look like a container and fail at the
    // unknown chunk name.
    char junk[] = "RIFFxxxxWEBPjunk";
    EXPECT_FALSE(bad.ReadHeader(junk, sizeof junk, &w, &h));
    EXPECT_NE(log.Text().find("Load from memory failed"), std::string::npos);
}

TEST_F(LibFormats, WebPWritesBottomUpRgbTopDown) {
    TPictureMEM bmp;
    bmp.SetImageSize(8, 4);
    ASSERT_TRUE(bmp.InitMemory(false));
    bmp.SetBottomUp(true);
    for (int y = 0; y < 4; ++y) {
        unsigned char* p = bmp.GetLine(y);
        for (int x = 0; x < 8; ++x)
            p = bmp.InsertPixel(p, y == 0 ? 250 : 0, 0, y == 0 ? 0 : 250, 0);
    }
    const std::string path = dir / "snap.webp";
    TPictureWebP writer;
    ASSERT_TRUE(writer.Write(wxFileName(wxString(path)), bmp, 8, 4, 3, false));
    TPictureWebP reader;
    TPictureMEM back;
    ASSERT_TRUE(decode(reader, path, back));
    // The thresholds are loose because lossy coding blurs the colours where the red line meets the
    // blue ones.
    EXPECT_GT(back.GetPixel(wxPoint(4, 0)) & 0xFF, 200u);  // logical top line is red
    EXPECT_GT(back.GetPixel(wxPoint(4, 3)) >> 16, 200u);   // the rest blue
    EXPECT_EQ(back.GetAlphaAt(wxPoint(4, 3)), 255);
}

TEST_F(LibFormats, JpegDecodesToRgba) {
    TPictureJPG jpg;
    TPictureMEM bmp;
    int w = 0, h = 0;
    // Neither 33 nor 17 is a multiple of the 8-pixel JPEG block, so the last column and row of
    // blocks are only partly used.
    const std::string bytes = makeJpeg(33, 17);
    ASSERT_TRUE(decode(jpg, write("a.jpg", bytes), bmp, &w, &h));
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 17);
    const unsigned c = bmp.GetPixel(wxPoint(10, 10));
    EXPECT_NEAR(int(c & 0xFF), 200, 4);
    EXPECT_NEAR(int((c >> 8) & 0xFF), 40, 4);
    EXPECT_EQ(bmp.GetAlphaAt(wxPoint(10, 10)), 255);
    // An empty file, a cut inside the header and a cut halfway through; the result is left
    // unchecked, as just the return from decode matters.
    for (size_t cut : {size_t(0), size_t(10), bytes.size() / 2}) {
        TPictureJPG j;
        TPictureMEM b;
        decode(j, write("c.jpg", bytes.substr(0, cut)), b);
    }
}

TEST_F(LibFormats, ProgressiveJpegsOfTooManyScansAreRefusedWithALine) {
    // The ordinary progressive file stays within the scan limit and must decode without a message,
    // so the limit cannot be met by refusing all progressive files.
    for (JpegScans scans : {JpegScans::Progressive, JpegScans::OnePerCoefficient}) {
        const bool many = scans == JpegScans::OnePerCoefficient;
        CapturedLog log;
        TPictureJPG jpg;
        TPictureMEM bmp;
        const std::string path = write("p.jpg", makeJpeg(40, 24, scans));
        EXPECT_EQ(decode(jpg, path, bmp), !many);
        const std::string text = log.Text();
        if (many) {
            EXPECT_NE(text.find("JPEG picture '" + path + "' refused: it has more than 100 scans."), std::string::npos)
                << text;
            // The first line break must also be the last character, which holds for exactly one
            // complete line.
            EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, not " << text;
        } else {
            EXPECT_EQ(text, "");
            EXPECT_NEAR(int(bmp.GetPixel(wxPoint(10, 10)) & 0xFF), 200, 4);
        }
    }
}

TEST_F(LibFormats, SvgSizeAndScale) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100.2' height='50'>"
                            "<rect x='0' y='0' width='100.2' height='50' fill='#ff0000' fill-opacity='0.5'/></svg>";
    const std::string path = write("a.svg", svg);
    TFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(wxString(path))));
    TPictureSVG fmt;
    int w = 0, h = 0;
    ASSERT_TRUE(fmt.ReadHeader(f, &w, &h));
    // The width of 100.2 is rounded up, so the last partly covered column is kept.
    EXPECT_EQ(w, 101);
    EXPECT_EQ(h, 50);
    // The scale is set between header and data, so the size reported above is unscaled and the
    // bitmap must be sized for it: 101 * 2 by 50 * 2.
    fmt.SetScale(2.0f);
    TPictureMEM bmp;
    bmp.SetImageSize(202, 100);
    ASSERT_TRUE(bmp.InitMemory(true));
    ASSERT_TRUE(fmt.ReadData(f, bmp));
    // This point lies outside the unscaled 101 x 50 area, so it is painted only if the scale took
    // effect. Half opacity turns 255 into about 128 in both red and alpha.
    const unsigned c = bmp.GetPixel(wxPoint(150, 90));
    EXPECT_NEAR(int(c & 0xFF), 128, 2);  // premultiplied red
    EXPECT_NEAR(bmp.GetAlphaAt(wxPoint(150, 90)), 128, 2);
    fmt.CleanUp();
    TFile g;
    ASSERT_TRUE(g.OpenRead(wxFileName(wxString(write("b.svg", "<svg broken")))));
    TPictureSVG bad;
    EXPECT_FALSE(bad.ReadHeader(g, &w, &h));
}

// An SVG of size x size whose rectangles (uses of them) each take filter f.
std::string filteredSvg(int size, const std::string& primitives, int uses = 1, const std::string& doctype = "") {
    // The doctype comes first because an entity must be declared before the root element that uses
    // it. All rectangles cover the full picture and share filter f, so the filter work grows with
    // uses.
    std::string s = doctype + "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) + "' height='" +
                    std::to_string(size) + "'><filter id='f'>" + primitives + "</filter>";
    for (int i = 0; i < uses; ++i)
        s += "<rect width='" + std::to_string(size) + "' height='" + std::to_string(size) + "' filter='url(#f)'/>";
    return s + "</svg>";
}

std::string repeated(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

TEST_F(LibFormats, SvgFiltersTheLibraryCannotTakeInTimeAreRefusedWithALine) {
    // A kernel needs order x order numbers, here 441.
    const std::string kernel21 = "<feConvolveMatrix order='21' kernelMatrix='" + repeated("1 ", 21 * 21) + "'/>";
    // The accepted cases matter as much as the refused ones, as they keep the limits from catching
    // ordinary pictures. A kernel of 20 x 20 = 400 numbers passes, while 2 x 201 = 402 and 21 x 21
    // = 441 do not. The costly cases reach a high total by different routes: a large radius, many
    // chained steps, one filter used often, functions in a style sheet, or many octaves. The
    // entity case shows that the order has to be judged after entities are expanded.
    struct Case {
        const char* what;
        std::string svg;
        const char* message;  // null: the picture decodes
    } cases[] = {
        {"kernel of order 21", filteredSvg(64, kernel21), "convolution kernel of 21 x 21"},
        {"kernel of 2 x 201",
         filteredSvg(64, "<feConvolveMatrix order='2 201' kernelMatrix='" + repeated("1 ", 402) + "'/>"),
         "convolution kernel of 2 x 201"},
        {"kernel order hidden in an entity",
         filteredSvg(64, "<feConvolveMatrix order='&o;' kernelMatrix='" + repeated("1 ", 21 * 21) + "'/>", 1,
                     "<!DOCTYPE svg [<!ENTITY o '21'>]>"),
         "convolution kernel of 21 x 21"},
        {"dilation of 2000 x 2000 by 1000", filteredSvg(2000, "<feMorphology operator='dilate' radius='1000'/>"),
         "filters would take"},
        {"100 chained blurs", filteredSvg(1000, repeated("<feGaussianBlur stdDeviation='5'/>", 100)),
         "filters would take"},
        {"one blur used by 100 rectangles", filteredSvg(1000, "<feGaussianBlur stdDeviation='5'/>", 100),
         "filters would take"},
        {"100 blur functions in a style sheet",
         "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><style>rect { filter:" +
             repeated(" blur(5px)", 100) + "; fill: rgb(1, 2, 3) }</style><rect width='1000' height='1000'/></svg>",
         "filters would take"},
        {"turbulence of 100000 octaves", filteredSvg(1000, "<feTurbulence baseFrequency='0.05' numOctaves='100000'/>"),
         "filters would take"},
        {"kernel of 20 x 20",
         filteredSvg(64, "<feConvolveMatrix order='20' kernelMatrix='" + repeated("1 ", 400) + "'/>"), nullptr},
        {"a drop shadow", filteredSvg(300, "<feGaussianBlur stdDeviation='3'/><feOffset dx='2' dy='2'/>"), nullptr},
        {"a thin outline", filteredSvg(300, "<feMorphology operator='dilate' radius='2'/>"), nullptr},
        {"a blurred square",
         "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300'>"
         "<rect width='90' height='90' style='fill: rgb(0, 90, 0); filter: blur(3px)'/></svg>",
         nullptr},
    };
    for (const Case& c : cases) {
        // A new log for each case keeps the message of one picture from satisfying, or spoiling,
        // the checks of the next.
        CapturedLog log;
        TPictureSVG svg;
        TPictureMEM bmp;
        const std::string path = write("f.svg", c.svg);
        EXPECT_EQ(decode(svg, path, bmp), c.message == nullptr) << c.what;
        const std::string text = log.Text();
        if (c.message) {
            EXPECT_NE(text.find("SVG picture '" + path + "' refused: "), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": one line, not " << text;
        } else {
            // An accepted picture must leave the log empty, so a warning is a failure too.
            EXPECT_EQ(text, "") << c.what;
        }
    }
}

}  // namespace
