/*
 * Decodes GIF and PCX files into a bitmap that the caller has set up beforehand. ReadHeader must
 * succeed first: it reports the size and leaves palette and layout in the object, and ReadData
 * works from those. The GIF reader also depends on the file position ReadHeader leaves behind, so
 * nothing may move the file in between, while the PCX reader seeks for itself. Pixels go out
 * through a moving pointer that is fetched again from GetLine at each row end; picture data
 * outside the bitmap is consumed but not stored.
 */
#include "graphics/pictures/pictureFormat.h"

#include <cstring>
#include <vector>

#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"

// Defaults for the optional calls: a format that does not override them reports failure.
bool TPictureFormat::ReadHeader(char*, unsigned long, int*, int*) { return false; }
bool TPictureFormat::ReadData(TPictureMEM&) { return false; }
bool TPictureFormat::Write(const wxFileName&, TPictureMEM&, int, int, int, bool) { return false; }

namespace {
// Low byte first, whatever the machine's byte order: the bytes 0x80 0x02 give 640.
unsigned le16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
// Red lands in the low byte, the order putColour takes apart again: 255, 128, 0 becomes 0x0080FF.
uint32_t rgb(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Writes one palette colour, opaque, and returns the pointer past it.
unsigned char* putColour(const TPictureMEM& bmp, unsigned char* at, uint32_t c) {
    return bmp.InsertPixel(at, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
}
}  // namespace

// ---- GIF ----

bool TPictureGIF::readColourTable(TFile& file, int packed) {
    // The low three bits give 2 to 256 entries, so the buffer below fits the largest table. A
    // smaller table leaves the later entries of m_palette as they were.
    const int entries = 1 << ((packed & 7) + 1);
    unsigned char table[256 * 3];
    if (file.ReadMem(table, size_t(entries) * 3) != size_t(entries) * 3)
        return false;
    for (int i = 0; i < entries; ++i)
        m_palette[i] = rgb(table + i * 3);
    return true;
}

bool TPictureGIF::ReadHeader(TFile& file, int* width, int* height) {
    // Mask n keeps the low n bits, up to 4095 for the widest code of 12 bits.
    for (int n = 0; n <= 12; ++n)
        m_codeMask[n] = (1u << n) - 1;
    unsigned char sig[6];
    if (!file.Seek(0) || file.ReadMem(sig, 6) != 6 || std::memcmp(sig, "GIF", 3) != 0)
        return false;
    unsigned char screen[7];
    if (file.ReadMem(screen, 7) != 7)
        return false;
    const int packed = screen[4];
    if ((packed & 0x80) && !readColourTable(file, packed))
        return false;
    // Extension blocks before the image are walked by their sub-block sizes:
    // their bytes (comments above all) may hold a ',' of their own.
    for (;;) {
        unsigned char c = 0;
        if (!file.ReadByte(c) || c == ';')
            return false;
        if (c == ',')
            break;
        if (c != '!')
            continue;  // a stray byte between blocks
        unsigned char label = 0, size = 0;
        if (!file.ReadByte(label) || !file.ReadByte(size))
            return false;
        // A size of 0 ends the extension. Sizes are single bytes, so 255 bytes of buffer are
        // enough for any sub-block.
        while (size != 0) {
            unsigned char skipped[255];
            if (file.ReadMem(skipped, size) != size || !file.ReadByte(size))
                return false;
        }
    }
    unsigned char desc[9];
    if (file.ReadMem(desc, 9) != 9)
        return false;
    m_imageWidth = int(le16(desc + 4));
    m_imageHeight = int(le16(desc + 6));
    m_interlaced = (desc[8] & 0x40) != 0;
    // A table belonging to the image is read over the global one, since only one palette is kept.
    if ((desc[8] & 0x80) && !readColourTable(file, desc[8]))
        return false;
    unsigned char minSize = 0;
    // The upper limit keeps the first code width at 10 bits or less, within the 12 that m_codeMask
    // and the string table are sized for.
    if (!file.ReadByte(minSize) || minSize < 2 || minSize > 9)
        return false;
    m_minCodeSize = minSize;
    *width = m_imageWidth;
    *height = m_imageHeight;
    return true;
}

// Codes are packed from the low bit up and may straddle bytes and sub-blocks. With 9-bit codes and
// nothing buffered, the first code takes 8 bits of one byte and 1 bit of the next; the 7 bits left
// over start the following code. When the data runs out, this returns the end code from then on.
int TPictureGIF::Get_next_code(TFile& file) {
    auto nextByte = [&]() -> bool {
        // Each sub-block starts with its length, and a length of 0 closes the image data.
        if (m_bytesLeft <= 0) {
            unsigned char len = 0;
            if (!file.ReadByte(len) || len == 0)
                return false;
            if (file.ReadMem(m_block, len) != len)
                return false;
            m_bytesLeft = len;
            m_blockPos = 0;
        }
        m_byte = m_block[m_blockPos++];
        --m_bytesLeft;
        return true;
    };
    if (m_ended)
        return m_endCode;
    if (m_bitsLeft == 0) {
        if (!nextByte()) {
            m_ended = true;
            return m_endCode;
        }
        m_bitsLeft = 8;
    }
    // Only the top m_bitsLeft bits of the current byte are still unused, so they are shifted down
    // to become the low bits of the code.
    uint32_t code = uint32_t(m_byte) >> (8 - m_bitsLeft);
    while (m_codeSize > m_bitsLeft) {
        if (!nextByte()) {
            m_ended = true;
            return m_endCode;
        }
        code |= uint32_t(m_byte) << m_bitsLeft;
        m_bitsLeft += 8;
    }
    m_bitsLeft -= m_codeSize;
    return int(code & m_codeMask[m_codeSize]);
}

// The four interlace passes step by 8, 8, 4 and 2 from rows 0, 4, 2 and 1. For a height of 10 the
// rows come as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; the step to 11 then returns false.
bool TPictureGIF::SetNextLine(int* line, int* pass) {
    if (!m_interlaced) {
        ++*line;
    } else {
        static const int step[] = {8, 8, 4, 2};
        static const int restart[] = {4, 2, 1};
        *line += (*pass >= 1 && *pass <= 4) ? step[*pass - 1] : 1;
        if (*line >= m_imageHeight && *pass <= 4) {
            const int ended = (*pass)++;
            // The end of the fourth pass has no restart row, so the line stays past the picture.
            if (ended <= 3)
                *line = restart[ended - 1];
        }
    }
    return *line <= m_imageHeight;
}

bool TPictureGIF::ReadData(TFile& file, TPictureMEM& bitmap) {
    std::vector<unsigned char> stack(4097), suffix(4097);
    std::vector<int> prefix(4097);
    const int bmpW = bitmap.GetBmpWidth(), bmpH = bitmap.GetBmpHeight();
    m_codeSize = m_minCodeSize + 1;
    // m_topSlot is the first code that no longer fits the current width. A minimum size of 2 gives
    // 3-bit codes, clear code 4, end code 5, first free slot 6 and a top slot of 8.
    m_topSlot = 2 << m_minCodeSize;
    m_clearCode = 1 << m_minCodeSize;
    m_endCode = m_clearCode + 1;
    m_firstFree = m_slot = m_clearCode + 2;
    // An empty bit buffer and block make the first Get_next_code read a sub-block length, which is
    // where ReadHeader stopped.
    m_bytesLeft = m_bitsLeft = 0;
    m_ended = false;
    unsigned char* line = bitmap.GetLine(0);
    int x = 0, y = 0, pass = 1, oldCode = 0, firstChar = 0;
    bool done = false;

    auto output = [&](int index) {
        // Codes above 255 (clear-code roots of wide code sizes) have no colour: black.
        if (x < bmpW && y < bmpH && line)
            line = putColour(bitmap, line, index < 256 ? m_palette[index] : 0);
        if (++x >= m_imageWidth) {
            x = 0;
            if (!SetNextLine(&y, &pass))
                done = true;
            line = bitmap.GetLine(y);
        }
    };

    while (!done) {
        int c = Get_next_code(file);
        // Truncated data ends here too, so a short file keeps the pixels decoded so far and still
        // returns true.
        if (c == m_endCode)
            break;
        if (c == m_clearCode) {
            m_codeSize = m_minCodeSize + 1;
            m_slot = m_firstFree;
            m_topSlot = 2 << m_minCodeSize;
            // Repeated clear codes are skipped. The code after them has no predecessor, so it is
            // put out directly and adds no table entry.
            do {
                c = Get_next_code(file);
            } while (c == m_clearCode);
            if (c == m_endCode)
                break;
            if (c >= m_slot)
                c = 0;
            oldCode = firstChar = c;
            output(c);
            continue;
        }
        int sp = 0;
        int code = c;
        // A code not yet in the table stands for the previous string plus that string's own first
        // pixel. The stack is emptied backwards, so this last pixel is pushed first.
        if (code >= m_slot) {
            stack[sp++] = static_cast<unsigned char>(firstChar);
            code = oldCode;
        }
        // Damaged data can make a prefix chain loop. The bound stops it at 4096 entries, leaving
        // room for the root pushed below.
        while (code >= m_firstFree && sp < 4096) {
            stack[sp++] = suffix[size_t(code)];
            code = prefix[size_t(code)];
        }
        stack[sp++] = static_cast<unsigned char>(code);
        // The new entry is the previous string followed by the first pixel of this one. Once all
        // 4096 slots are taken the table stays frozen until a clear code.
        if (m_slot < m_topSlot) {
            firstChar = code;
            suffix[size_t(m_slot)] = static_cast<unsigned char>(code);
            prefix[size_t(m_slot)] = oldCode;
            ++m_slot;
            oldCode = c;
        }
        // The width grows as soon as the slots of the current one are used up: after slot 7 is
        // filled, codes are read with 4 bits.
        if (m_slot >= m_topSlot && m_codeSize < 12) {
            m_topSlot <<= 1;
            ++m_codeSize;
        }
        while (sp > 0 && !done)
            output(stack[size_t(--sp)]);
    }
    return true;
}

// ---- PCX ----

bool TPicturePCX::ReadHeader(TFile& file, int* width, int* height) {
    if (!file.Seek(0) || file.ReadMem(m_header, 128) != 128)
        return false;
    *width = int(uint16_t(le16(m_header + 8) - le16(m_header + 4) + 1));
    *height = int(uint16_t(le16(m_header + 10) - le16(m_header + 6) + 1));
    if (m_header[65] != 1) {
        m_paletted = false;
        return file.Seek(128);
    }
    m_paletted = true;
    // The palette is the last 769 bytes of the file: a marker byte of 12, then 256 colours of
    // three bytes.
    if (file.GetFileLength() < 128 + 769 || !file.Seek(static_cast<unsigned long long>(file.GetFileLength() - 769)))
        return false;
    unsigned char marker = 0;
    if (!file.ReadByte(marker) || marker != 12)
        return false;
    unsigned char table[768];
    if (file.ReadMem(table, 768) != 768)
        return false;
    for (int i = 0; i < 256; ++i)
        m_palette[i] = rgb(table + i * 3);
    return true;
}

bool TPicturePCX::ReadData(TFile& file, TPictureMEM& bitmap) {
    if (!file.Seek(128))
        return true;
    // Both edges are inclusive, so rows 0 to 479 give 480.
    const unsigned height = uint16_t(le16(m_header + 10) - le16(m_header + 6) + 1);
    const unsigned bytesPerLine = le16(m_header + 66);
    const int bmpW = bitmap.GetBmpWidth(), bmpH = bitmap.GetBmpHeight();
    // Only what lies in the file before its palette is picture data.
    long end = file.GetFileLength() - (m_paletted ? 769 : 0);
    auto readByte = [&](unsigned char& b) { return file.GetCurrentPos() < end && file.ReadByte(b); };
    // One literal byte, or a run: a count byte (192 and above) and its value.
    auto readRun = [&](unsigned char& value, int& count) {
        if (!readByte(value))
            return false;
        count = 1;
        if (value < 192)
            return true;
        // The low six bits are the count: 197 followed by 7 means five bytes of value 7. A count
        // of 0 uses up both bytes and yields nothing.
        count = value & 63;
        return readByte(value);
    };
    // With no bytes per line the plane buffer below would be empty and the first write would miss
    // it.
    if (bytesPerLine == 0)
        return true;
    uint16_t x = 0, y = 0;
    unsigned char b = 0;
    if (m_paletted) {
        unsigned char* line = bitmap.GetLine(0);
        while (y < height) {
            int count = 0;
            if (!readRun(b, count))
                break;
            for (int i = 0; i < count; ++i) {
                if (x < bmpW && y < bmpH && line)
                    line = putColour(bitmap, line, m_palette[b]);
                // Rows are counted in stored bytes, which may include padding beyond the width;
                // the test against bmpW drops it.
                if (++x >= bytesPerLine) {
                    ++y;
                    line = bitmap.GetLine(y);
                    x = 0;
                    break;  // a run ends with its line
                }
            }
        }
        return true;
    }
    // One row holds its red, green and blue bytes one plane after the other, so pixels can be
    // written only once all three are in. With 100 bytes per line, column 5 of the blue plane is
    // at index 205.
    std::vector<unsigned char> planes(size_t(bytesPerLine) * 3);
    int plane = 0;
    while (y < height) {
        int count = 0;
        if (!readRun(b, count))
            break;
        // Unlike in the paletted branch, a run here may carry on into the next plane or row.
        for (int i = 0; i < count && y < height; ++i) {
            planes[size_t(plane) * bytesPerLine + x] = b;
            if (++x < bytesPerLine)
                continue;
            x = 0;
            if (++plane < 3)
                continue;
            plane = 0;
            unsigned char* line = bitmap.GetLine(y);
            for (unsigned p = 0; line && p < bytesPerLine && int(p) < bmpW; ++p)
                line = bitmap.InsertPixel(line, planes[p], planes[bytesPerLine + p],
                                          planes[2 * size_t(bytesPerLine) + p], 255);
            ++y;
        }
    }
    return true;
}
