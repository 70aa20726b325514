#pragma once
// Tiny picture files made by the tests: a GIF writer with a real LZW coder
// and a PCX writer, both for indexed pixels.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files/tfile.h"
#include "graphics/pictures/pictureFormat.h"
#include "graphics/pictures/pictureMEM.h"
#include "testutil/fsutil.h"

namespace pictest {
using namespace brntest;

struct BitWriter {
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    void put(int code, int size) {
        acc |= uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            bytes += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush() {
        if (bits > 0)
            bytes += char(acc & 0xFF);
        acc = 0;
        bits = 0;
    }
};

// LZW codes of `indices` the way the GIF decoder reads them back; the table
// is never cleared once full.
inline std::string lzw(const std::vector<uint8_t>& indices, int minSize) {
    const int clear = 1 << minSize, end = clear + 1, first = clear + 2;
    BitWriter w;
    int size = minSize + 1;
    int decSlot = first, decTop = 2 << minSize;
    int emitted = 0;
    auto emit = [&](int code) {
        w.put(code, size);
        ++emitted;
        if (emitted >= 2) {
            if (decSlot < decTop)
                ++decSlot;
            if (decSlot >= decTop && size < 12) {
                decTop <<= 1;
                ++size;
            }
        }
    };
    std::map<std::pair<int, int>, int> dict;
    int next = first;
    w.put(clear, size);
    int cur = -1;
    for (uint8_t k : indices) {
        if (cur < 0) {
            cur = k;
            continue;
        }
        auto it = dict.find({cur, k});
        if (it != dict.end()) {
            cur = it->second;
            continue;
        }
        emit(cur);
        if (next < 4096)
            dict[{cur, k}] = next++;
        cur = k;
    }
    if (cur >= 0)
        emit(cur);
    w.put(end, size);
    w.flush();
    return w.bytes;
}

inline std::string le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// Extension blocks a GIF may carry before its image: a graphic control
// block, and a comment in sub-blocks of up to 255 bytes.
inline const std::string kGifGraphicControl("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
inline std::string gifComment(const std::string& text) {
    std::string s = "\x21\xFE";
    for (size_t p = 0; p < text.size(); p += 255) {
        const size_t n = std::min<size_t>(255, text.size() - p);
        s += char(n);
        s += text.substr(p, n);
    }
    return s + '\0';
}

// A GIF of w x h palette indices; palette entries are (i, 2i, 3i) unless
// given; extensions are the blocks before the image descriptor.
inline std::string makeGif(int w, int h, const std::vector<uint8_t>& indices, int minSize = 2, bool interlaced = false,
                           const std::string& extensions = {}, std::vector<uint32_t> palette = {}) {
    const int entries = 1 << minSize;
    int bits = 0;
    while ((2 << bits) < entries)
        ++bits;
    if (palette.empty())
        for (int i = 0; i < (2 << bits); ++i)
            palette.push_back(uint32_t(i) | uint32_t(2 * i & 0xFF) << 8 | uint32_t(3 * i & 0xFF) << 16);
    std::string s = "GIF89a" + le16(w) + le16(h) + char(0x80 | bits) + '\0' + '\0';
    for (int i = 0; i < (2 << bits); ++i) {
        uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        s += char(c & 0xFF);
        s += char((c >> 8) & 0xFF);
        s += char((c >> 16) & 0xFF);
    }
    s += extensions;
    s += ',' + le16(0) + le16(0) + le16(w) + le16(h) + char(interlaced ? 0x40 : 0);
    s += char(minSize);
    std::vector<uint8_t> order;
    if (interlaced) {
        for (int y = 0; y < h; y += 8)
            order.push_back(uint8_t(y));
        for (int y = 4; y < h; y += 8)
            order.push_back(uint8_t(y));
        for (int y = 2; y < h; y += 4)
            order.push_back(uint8_t(y));
        for (int y = 1; y < h; y += 2)
            order.push_back(uint8_t(y));
    }
    std::vector<uint8_t> pix;
    for (int i = 0; i < h; ++i) {
        int y = interlaced ? order[size_t(i)] : i;
        pix.insert(pix.end(), indices.begin() + y * w, indices.begin() + (y + 1) * w);
    }
    std::string data = lzw(pix, minSize);
    for (size_t p = 0; p < data.size(); p += 255) {
        size_t n = std::min<size_t>(255, data.size() - p);
        s += char(n);
        s += data.substr(p, n);
    }
    s += '\0';
    s += ';';
    return s;
}

// A paletted PCX (palette entry i is (i, 255 - i, i / 2)), lines of bytesPerLine.
inline std::string makePcx(int w, int h, const std::vector<uint8_t>& indices, int bytesPerLine = 0) {
    if (bytesPerLine == 0)
        bytesPerLine = w;
    std::string hdr(128, '\0');
    hdr[0] = 10;
    hdr[1] = 5;
    hdr[2] = 1;
    hdr[3] = 8;
    hdr.replace(8, 2, le16(w - 1));
    hdr.replace(10, 2, le16(h - 1));
    hdr[65] = 1;
    hdr.replace(66, 2, le16(bytesPerLine));
    std::string s = hdr;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < bytesPerLine; ++x) {
            uint8_t v = x < w ? indices[size_t(y * w + x)] : 0;
            // Runs of two for even columns, literals (or one-runs) otherwise.
            if (v >= 192 || (x % 2 == 0 && x + 1 < bytesPerLine && x + 1 < w && indices[size_t(y * w + x + 1)] == v)) {
                int run = (v < 192 && x + 1 < w && indices[size_t(y * w + x + 1)] == v) ? 2 : 1;
                s += char(0xC0 | run);
                s += char(v);
                x += run - 1;
            } else {
                s += char(v);
            }
        }
    }
    s += char(12);
    for (int i = 0; i < 256; ++i) {
        s += char(i);
        s += char(255 - i);
        s += char(i / 2);
    }
    return s;
}

// A three-plane PCX: plane bytes r = x, g = y, b = 7 for each pixel.
inline std::string makePcx24(int w, int h) {
    std::string hdr(128, '\0');
    hdr[0] = 10;
    hdr[2] = 1;
    hdr[3] = 8;
    hdr.replace(8, 2, le16(w - 1));
    hdr.replace(10, 2, le16(h - 1));
    hdr[65] = 3;
    hdr.replace(66, 2, le16(w));
    std::string s = hdr;
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < w; ++x) {
                uint8_t v = uint8_t(p == 0 ? x : p == 1 ? y : 7);
                if (v >= 192)
                    s += char(0xC1);
                s += char(v);
            }
    return s;
}

// A scratch folder for picture files.
class PictureFiles : public ::testing::Test {
protected:
    TempDir dir{"brn_pics"};
    std::string write(const std::string& name, const std::string& bytes) {
        writeBytes(dir / name, bytes);
        return dir / name;
    }
};

// Decodes a picture file with a format object into an RGBA bitmap; false
// when the header is refused.
inline bool decode(TPictureFormat& format, const std::string& path, TPictureMEM& bmp, int* w = nullptr,
                   int* h = nullptr) {
    TFile file;
    if (!file.OpenRead(wxFileName(wxString(path))))
        return false;
    int width = 0, height = 0;
    if (!format.ReadHeader(file, &width, &height))
        return false;
    if (w)
        *w = width;
    if (h)
        *h = height;
    bmp.SetImageSize(width, height);
    if (!bmp.InitMemory(true))
        return false;
    bool ok = format.ReadData(file, bmp);
    format.CleanUp();
    return ok;
}

}  // namespace pictest
