/*
 * Decodes PNG images through libpng, from a game file or a memory buffer, into a TPictureMEM, and
 * encodes one back to disk. Decoding takes two steps: a ReadHeader overload fills m_source, opens
 * the libpng reader and chooses its conversions, then ReadData pulls the rows, which the read
 * callbacks fetch from m_source. ReadData needs the reader that a successful ReadHeader left open
 * and closes it once the rows are through, so each decode starts with its own ReadHeader. Write
 * shares none of that state: it builds its own rows, encodes them into memory and passes the
 * finished bytes to the file writer.
 */
#include "graphics/pictures/picturePNG.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "base/atomicfile.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"

// The result replaces the input, so bytes8 must point to eight writable bytes.
void DecipherPictureHeader(unsigned char* bytes8, const std::string& key) {
    TMemoryBuffer buf;
    buf.Init(32);
    buf.AppendData(bytes8, 8);
    buf.Decrypt(wxString(key), nullptr, 0);
    std::memcpy(bytes8, buf.GetData(), 8);
}

std::string PictureHeaderKey(const TFile& file) { return file.GetOriginalPath().GetName().ToStdString(); }

namespace {

// Serves libpng from two places: first the rest of head, then the file, which already stands
// behind those bytes. One request may span both: with headLength 24 and bytesRead 20, a read of 10
// takes four bytes from head and six from the file. With headLength 0 everything comes from the
// file.
void userReadData(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<TPicturePNG::Source*>(png_get_io_ptr(png));
    size_t done = 0;
    // The deciphered start of the file comes first.
    while (done < count && src->bytesRead < src->headLength)
        out[done++] = src->head[src->bytesRead++];
    if (done < count) {
        const size_t got = src->file->ReadMem(out + done, count - done);
        src->bytesRead += static_cast<unsigned long>(got);
        // png_error does not return but jumps back to the setjmp of the running call, so a
        // truncated file ends the decode before libpng can use unfilled bytes.
        if (got != count - done)
            png_error(png, "read past the end of the file");
    }
}

void userReadDataMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<TPicturePNG::Source*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids an overflow in bytesRead + count, and bytesRead never
    // passes memoryLength, so the subtraction cannot wrap. With 90 of 100 bytes read, a request
    // for 10 succeeds and one for 11 fails.
    if (count > src->memoryLength - src->bytesRead)
        png_error(png, "read past the end of the data");
    std::memcpy(out, src->memory + src->bytesRead, count);
    src->bytesRead += static_cast<unsigned long>(count);
}

// An empty handler keeps libpng from printing its warnings to stderr, as its default one does.
void quietWarning(png_structp, png_const_charp) {}
// Errors return to the read or write that caused them; the picture code logs.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Collects the encoded file in memory, so the disk is touched only after encoding has succeeded.
struct WriteTarget {
    std::vector<unsigned char> bytes;
};
void png_write(png_structp png, png_bytep data, png_size_t n) {
    auto* t = static_cast<WriteTarget*>(png_get_io_ptr(png));
    t->bytes.insert(t->bytes.end(), data, data + n);
}
// The bytes go to a vector, so there is nothing to flush. Passing null instead would select
// libpng's stdio flush, which takes the io pointer for a FILE.
void png_flush(png_structp) {}

// libpng reports errors by longjmp: each call that may fail runs in a frame of
// its own that holds no object with a destructor, so a failure skips none.
bool guardedReadRows(png_structp png, png_bytepp rows, png_uint_32 count) {
    // setjmp gives 0 when it is set and nonzero when quietError jumps back. It is set anew in each
    // guarded call, because a jump into a frame that has already returned is undefined.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_rows(png, nullptr, rows, count);
    return true;
}
bool guardedReadEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}
// The target belongs to the caller, so the bytes gathered before an error are still freed
// normally. The order is fixed by the format: header and palette go out with png_write_info,
// before the image data.
bool guardedWrite(png_structp png, png_infop info, WriteTarget* target, int width, int height, int colourType,
                  png_colorp palette, int paletteSize, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, target, png_write, png_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (paletteSize > 0)
        png_set_PLTE(png, info, palette, paletteSize);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

TPicturePNG::~TPicturePNG() { CleanUp(); }

// May be called repeatedly, with or without an open reader. The null m_png it leaves is how
// readRows knows that no header has been read.
bool TPicturePNG::CleanUp() {
    if (m_png)
        png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
    m_png = nullptr;
    m_info = nullptr;
    return true;
}

// Expects m_source to be filled. On success the reader stays open for readRows; on failure it is
// closed.
bool TPicturePNG::readHeader(int* width, int* height) {
    CleanUp();
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!m_png)
        return false;
    m_info = png_create_info_struct(m_png);
    if (!m_info) {
        CleanUp();
        return false;
    }
    // A failure in the libpng calls below comes back here. The caller's width and height are
    // assigned last, so they are then still unchanged.
    if (setjmp(png_jmpbuf(m_png))) {
        CleanUp();
        return false;
    }
    // Sizes beyond what a bitmap may hold are refused before any row is read.
    png_set_user_limits(m_png, 100000, 100000);
    png_set_read_fn(m_png, &m_source, m_source.memory ? userReadDataMemory : userReadData);
    // No signature byte was consumed beforehand, so libpng reads and checks all eight itself.
    png_set_sig_bytes(m_png, 0);
    png_read_info(m_png, m_info);
    png_uint_32 w = 0, h = 0;
    png_get_IHDR(m_png, m_info, &w, &h, &m_bitDepth, &m_colorType, &m_interlaceType, nullptr, nullptr);
    // These conversions bring the rows to 8 bits per channel and to RGB or RGBA. A 4-bit palette
    // image with transparency, for example, is unpacked to bytes, turned into RGB and given alpha.
    if (m_bitDepth == 16)
        png_set_scale_16(m_png);
    if (m_bitDepth < 8)
        png_set_packing(m_png);
    if (m_colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(m_png);
    if (m_colorType == PNG_COLOR_TYPE_GRAY && m_bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(m_png);
    if (m_colorType == PNG_COLOR_TYPE_GRAY || m_colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_png);
    if (png_get_valid(m_png, m_info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(m_png);
    // Gives 7 for an interlaced image and 1 otherwise. It has to come before png_read_update_info,
    // which settles the output format.
    m_passes = png_set_interlace_handling(m_png);
    png_read_update_info(m_png, m_info);
    // Asked after the update, this counts the converted channels, 3 or 4, and so gives 24 or 32
    // bits.
    m_bitsPerPixel = 8 * png_get_channels(m_png, m_info);
    m_width = int(w);
    m_height = int(h);
    *width = m_width;
    *height = m_height;
    return true;
}

bool TPicturePNG::ReadHeader(TFile& file, int* width, int* height) {
    if (!file.Seek(0))
        return false;
    // A fresh Source drops the memory pointer and counters of an earlier picture, which would
    // otherwise steer the callbacks.
    m_source = Source();
    m_source.file = &file;
    m_source.headerEnciphered = file.IsPNGHeaderEncrypted();
    if (m_source.headerEnciphered) {
        m_source.key = PictureHeaderKey(file);
        // Eight signature bytes, a four-byte length and a four-byte chunk type put width and
        // height at offset 16. They are deciphered in head before libpng sees them, and the file
        // is left at offset 24, where userReadData continues.
        if (file.ReadMem(m_source.head, 24) != 24)
            return false;
        DecipherPictureHeader(m_source.head + 16, m_source.key);
        m_source.headLength = 24;
    }
    return readHeader(width, height);
}

// The data is not copied, so it must stay valid until ReadData has finished.
bool TPicturePNG::ReadHeader(char* data, unsigned long length, int* width, int* height) {
    if (!data)
        return false;
    m_source = Source();
    m_source.memory = reinterpret_cast<const unsigned char*>(data);
    m_source.memoryLength = length;
    return readHeader(width, height);
}

bool TPicturePNG::readRows(TPictureMEM& bitmap, bool fromMemory) {
    if (!m_png || !bitmap.GetMemoryData())
        return false;
    const size_t rowBytes = png_get_rowbytes(m_png, m_info);
    // The rows have the image's full size, not the bitmap's, because each pass of an interlaced
    // image adds to what the earlier ones left in them.
    std::vector<std::vector<unsigned char>> rows(static_cast<size_t>(m_height), std::vector<unsigned char>(rowBytes));
    std::vector<png_bytep> pointers(static_cast<size_t>(m_height));
    for (int i = 0; i < m_height; ++i)
        pointers[size_t(i)] = rows[size_t(i)].data();
    // Only what the bitmap holds is written, whatever size it was given.
    const int w = std::min(m_width, bitmap.GetBmpWidth());
    const int h = std::min(m_height, bitmap.GetBmpHeight());
    const bool rgba = m_bitsPerPixel == 32;
    // libpng delivers the bytes as R, G, B, A, so a line can be copied whole only into a bitmap of
    // the same layout. Other cases go pixel by pixel.
    const bool copyWhole = rgba && !fromMemory && bitmap.GetBytesPerPixel() == 4 && bitmap.IsRGBOrder();
    for (int pass = 0; pass < m_passes; ++pass) {
        // Rows are read ten at a time: a height of 25 gives batches of 10, 10 and 5. Rows below
        // the bitmap's height are read too, since libpng counts them in each pass.
        for (int first = 0; first < m_height; first += 10) {
            const int n = std::min(10, m_height - first);
            if (!guardedReadRows(m_png, pointers.data() + first, png_uint_32(n))) {
                CleanUp();
                return false;
            }
            // Before the last pass the rows of an interlaced image are still incomplete, so
            // nothing is copied yet.
            if (pass + 1 < m_passes)
                continue;
            for (int y = first; y < first + n && y < h; ++y) {
                const unsigned char* in = rows[size_t(y)].data();
                unsigned char* out = bitmap.GetLine(y);
                if (copyWhole) {
                    std::memcpy(out, in, size_t(w) * 4);
                    if (bitmap.IsPremultiplied())
                        PremultiplyRGBA(out, w);
                    continue;
                }
                const bool premultiply = rgba && !fromMemory && bitmap.IsPremultiplied();
                for (int x = 0; x < w; ++x, in += rgba ? 4 : 3) {
                    unsigned char r = in[0], g = in[1], b = in[2], a = rgba ? in[3] : 255;
                    if (premultiply) {
                        // The product is computed as int and the division rounds down: red 200 at
                        // alpha 128 gives 25600 / 255 = 100.
                        r = static_cast<unsigned char>(r * a / 255);
                        g = static_cast<unsigned char>(g * a / 255);
                        b = static_cast<unsigned char>(b * a / 255);
                    }
                    out = bitmap.InsertPixel(out, r, g, b, a);
                }
            }
        }
    }
    // Damage behind the image data makes the read fail even though the bitmap is already filled.
    const bool ended = guardedReadEnd(m_png);
    CleanUp();
    return ended;
}

// The file parameter is unused: the reads go to the file given to ReadHeader, which must still be
// open and not moved since.
bool TPicturePNG::ReadData(TFile&, TPictureMEM& bitmap) { return readRows(bitmap, false); }
bool TPicturePNG::ReadData(TPictureMEM& bitmap) { return readRows(bitmap, true); }

bool TPicturePNG::Write(const wxFileName& name, TPictureMEM& bitmap, int width, int height, int bytesPerPixel,
                        bool alpha) {
    const wxString path = name.GetFullPath();
    // The size may be smaller than the bitmap's, but bytesPerPixel must match it, as it is the
    // step from pixel to pixel below.
    if (width <= 0 || height <= 0 || width > bitmap.GetBmpWidth() || height > bitmap.GetBmpHeight() ||
        (bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerPixel != bitmap.GetBytesPerPixel()) {
        wxLog::log(wxLOG_Warning, L"Error writing png-file %s", path);
        return false;
    }
    std::vector<std::vector<unsigned char>> rows;
    std::vector<png_color> palette;
    std::vector<uint32_t> colours;
    std::vector<png_bytep> pointers;
    bool paletted = false;
    if (!alpha) {
        for (int y = 0; y < height && colours.size() < 256; ++y) {
            unsigned char* p = bitmap.GetLine(y);
            for (int x = 0; x < width && colours.size() < 256; ++x, p += bytesPerPixel) {
                const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                if (std::find(colours.begin(), colours.end(), c) == colours.end())
                    colours.push_back(c);
            }
        }
        // The scan stops at 256 colours without knowing whether more would follow, so a palette is
        // used for 255 colours at most.
        paletted = colours.size() < 256;
    }
    const int colourType = alpha ? PNG_COLOR_TYPE_RGBA : paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    const int outBytes = alpha ? 4 : paletted ? 1 : 3;
    rows.assign(size_t(height), std::vector<unsigned char>(size_t(width) * outBytes));
    if (paletted) {
        // The stored bytes index the palette in the order they came, whatever the channel order.
        for (uint32_t c : colours)
            palette.push_back(png_color{png_byte(c & 0xFF), png_byte((c >> 8) & 0xFF), png_byte((c >> 16) & 0xFF)});
        // PNG wants palette entries as red, green, blue. Only the palette is swapped; colours
        // keeps the stored order for the lookup below.
        if (!bitmap.IsRGBOrder())
            for (auto& c : palette)
                std::swap(c.red, c.blue);
        for (int y = 0; y < height; ++y) {
            unsigned char* p = bitmap.GetLine(y);
            for (int x = 0; x < width; ++x, p += bytesPerPixel) {
                const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                // The search always finds its colour, since with fewer than 256 the scan covered
                // the whole picture. The index is at most 254 and fits a byte.
                rows[size_t(y)][size_t(x)] =
                    static_cast<unsigned char>(std::find(colours.begin(), colours.end(), c) - colours.begin());
            }
        }
    } else {
        for (int y = 0; y < height; ++y) {
            unsigned char* p = bitmap.GetLine(y);
            unsigned char* out = rows[size_t(y)].data();
            for (int x = 0; x < width; ++x) {
                unsigned char r, g, b, a = 255;
                p = bitmap.GetPixel(p, r, g, b, a);
                *out++ = r;
                *out++ = g;
                *out++ = b;
                // A three-byte bitmap written with alpha becomes fully opaque.
                if (alpha)
                    *out++ = bytesPerPixel == 4 ? a : 255;
            }
        }
    }
    pointers.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        pointers[size_t(y)] = rows[size_t(y)].data();
    WriteTarget target;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = png && info &&
                         guardedWrite(png, info, &target, width, height, colourType, palette.data(),
                                      int(palette.size()), pointers.data());
    // Runs after success and failure alike; the null arguments cover structs that could not be
    // created.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!encoded) {
        wxLog::log(wxLOG_Warning, L"Error writing png-file %s", path);
        return false;
    }
    if (!brnWriteFileAtomic(path.ToStdString(), target.bytes.data(), target.bytes.size())) {
        wxLog::log(wxLOG_Warning, L"Could not create png-file %s", path);
        return false;
    }
    return true;
}
