/*
 * Builds a complete font in memory as one byte string. simpleGlyph encodes the outlines,
 * BrnSeedTrueType fills a map from tag to table bytes, and a last pass lays the tables out behind
 * a directory of offsets. Numbers go through put16 and put32, since TrueType is big-endian. Glyph
 * count, metrics, loca and cmap must agree, so a new glyph touches several tables.
 */
#pragma once
// A small TrueType font written byte by byte: an empty .notdef and space, a
// triangle for 'A', and a square for 'a' and four Arabic letters, so that
// the readers, the glyph cache and Arabic shaping all have work.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brnseed {

inline void put16(std::string& s, unsigned v) {
    s.push_back(char((v >> 8) & 0xff));
    s.push_back(char(v & 0xff));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xffff);
}

// One closed contour of on-curve points.
inline std::string simpleGlyph(const std::vector<std::pair<int, int>>& points) {
    // The bounds start inverted so that the first point sets all four.
    int x0 = 0x7fff, y0 = 0x7fff, x1 = -0x7fff, y1 = -0x7fff;
    for (auto [x, y] : points)
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    std::string g;
    put16(g, 1);
    for (int v : {x0, y0, x1, y1})
        put16(g, unsigned(v) & 0xffff);
    put16(g, unsigned(points.size() - 1));  // last point of the contour
    put16(g, 0);                            // no instructions
    for (size_t i = 0; i < points.size(); ++i)
        g.push_back(1);  // on the curve, 16-bit deltas
    int last = 0;
    // Coordinates are stored as differences from the previous point, first all x, then all y,
    // starting from 0. The triangle's y values 0, 700, 0 become 0, 700 and -700, the last written
    // as 0xFD44 in two's complement.
    for (auto [x, y] : points)
        put16(g, unsigned(x - last) & 0xffff), last = x;
    last = 0;
    for (auto [x, y] : points)
        put16(g, unsigned(y - last) & 0xffff), last = y;
    // Padding also keeps the length even, which the halved offsets in loca need.
    while (g.size() % 4)
        g.push_back(0);
    return g;
}

inline std::string BrnSeedTrueType() {
    const std::vector<std::string> glyphs = {"", "", simpleGlyph({{50, 0}, {300, 700}, {550, 0}}),
                                             simpleGlyph({{50, 0}, {50, 500}, {450, 500}, {450, 0}})};
    // Codes must stay in ascending order, because the format 4 segments below are written in this
    // order and readers may search them by halves.
    const std::vector<std::pair<unsigned, unsigned>> map = {{32, 1},    {65, 2},    {97, 3},   {0x627, 3},
                                                            {0x633, 3}, {0x644, 3}, {0x645, 3}};
    const unsigned n = unsigned(glyphs.size());
    std::map<std::string, std::string> tables;

    std::string& head = tables["head"];
    put32(head, 0x00010000);
    put32(head, 0x00010000);
    put32(head, 0);  // checksum adjustment, unchecked
    put32(head, 0x5F0F3CF5);
    put16(head, 0x000B);
    put16(head, 1000);  // units per em
    for (int i = 0; i < 4; ++i)
        put32(head, 0);  // created, modified
    for (unsigned v : {0u, 0u, 600u, 700u})
        put16(head, v);
    put16(head, 0);
    put16(head, 8);
    put16(head, 2);
    put16(head, 0);  // short offsets in loca
    put16(head, 0);

    std::string& hhea = tables["hhea"];
    put32(hhea, 0x00010000);
    put16(hhea, 800);
    put16(hhea, unsigned(-200) & 0xffff);
    put16(hhea, 0);
    put16(hhea, 650);
    for (int i = 0; i < 3; ++i)
        put16(hhea, 0);
    put16(hhea, 1);  // caret slope rise
    for (int i = 0; i < 7; ++i)
        put16(hhea, 0);
    // All n glyphs have a full advance and bearing pair in hmtx; a smaller number here would
    // change how that table is read.
    put16(hhea, n);

    std::string& maxp = tables["maxp"];
    put32(maxp, 0x00010000);
    put16(maxp, n);
    for (unsigned v : {4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        put16(maxp, v);

    std::string& hmtx = tables["hmtx"];
    for (unsigned i = 0; i < n; ++i)
        put16(hmtx, i == 0 ? 500 : 650), put16(hmtx, 50);

    std::string& glyf = tables["glyf"];
    std::string& loca = tables["loca"];
    // loca holds half the byte offset of each glyph plus a closing end. With sizes 0, 0, 32 and 36
    // it reads 0, 0, 0, 16, 34; two equal neighbours mean an empty glyph.
    for (const std::string& g : glyphs)
        put16(loca, unsigned(glyf.size() / 2)), glyf += g;
    put16(loca, unsigned(glyf.size() / 2));

    // A format 4 subtable for Unicode: one segment per character and the end.
    std::string sub;
    const unsigned segs = unsigned(map.size()) + 1;
    unsigned range = 1, selector = 0;
    // Finds the largest power of two not above segs: 7 characters and the end make 8 segments, so
    // range is 8 and selector 3.
    while (range * 2 <= segs)
        range *= 2, ++selector;
    put16(sub, 4);
    // 14 bytes of header, 2 of padding and four 2-byte arrays over the segments: 80 bytes for 8
    // segments.
    put16(sub, 16 + 8 * segs);
    put16(sub, 0);
    put16(sub, segs * 2);
    put16(sub, range * 2);
    put16(sub, selector);
    put16(sub, segs * 2 - range * 2);
    for (auto [code, glyph] : map)
        put16(sub, code);
    put16(sub, 0xFFFF);
    put16(sub, 0);
    for (auto [code, glyph] : map)
        put16(sub, code);
    put16(sub, 0xFFFF);
    // The reader adds this delta to the code modulo 65536: for 65 it is 65473, and the sum 65538
    // wraps to glyph 2.
    for (auto [code, glyph] : map)
        put16(sub, (glyph - code) & 0xffff);
    // 0xFFFF plus 1 wraps to 0, so the end segment maps to .notdef.
    put16(sub, 1);
    for (unsigned i = 0; i < segs; ++i)
        put16(sub, 0);
    std::string& cmap = tables["cmap"];
    put16(cmap, 0);
    put16(cmap, 1);
    put16(cmap, 3);
    put16(cmap, 1);
    put32(cmap, 12);
    cmap += sub;

    std::string& name = tables["name"];
    put16(name, 0);
    put16(name, 0);
    put16(name, 6);
    std::string& post = tables["post"];
    put32(post, 0x00030000);
    for (int i = 0; i < 7; ++i)
        put32(post, 0);

    std::string font;
    const unsigned count = unsigned(tables.size());
    unsigned dirRange = 1, dirSelector = 0;
    while (dirRange * 2 <= count)
        dirRange *= 2, ++dirSelector;
    put32(font, 0x00010000);
    put16(font, count);
    put16(font, dirRange * 16);
    put16(font, dirSelector);
    put16(font, count * 16 - dirRange * 16);
    // Offsets count from the start of the file, so the first table follows the 12-byte header and
    // 16 bytes per entry: 156 for nine tables.
    uint32_t offset = 12 + 16 * count;
    std::string body;
    for (auto& [tag, bytes] : tables) {  // the map keeps the tags sorted
        font += tag;
        put32(font, 0);
        put32(font, offset + uint32_t(body.size()));
        // The length is taken without the padding that aligns the next table to four bytes.
        put32(font, uint32_t(bytes.size()));
        body += bytes;
        while (body.size() % 4)
            body.push_back(0);
    }
    return font + body;
}

}  // namespace brnseed
