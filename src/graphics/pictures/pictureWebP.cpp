/*
 * Reads WebP pictures by two routes and writes them by a third. From a file, ReadHeader usually
 * needs 30 bytes for the size, and ReadData then loads the whole file, decodes it and frees it.
 * From memory, ReadHeader copies the data into m_data, and the ReadData without a file decodes
 * that copy, so the two must run in this order. Write encodes the bitmap in memory and hands the
 * bytes to the atomic file writer.
 */
#include "graphics/pictures/pictureWebP.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "base/atomicfile.h"
#include "base/wxlog.h"
#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"

namespace {

unsigned webpLe16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
unsigned le24(const unsigned char* p) { return webpLe16(p) | unsigned(p[2]) << 16; }

// The first bytes of a file that failed to read, for the log.
void hexDump(const std::vector<uint8_t>& data) {
    if (wxLog::loglevel < wxLOG_Info)
        return;
    const size_t limit = std::min<size_t>(data.size(), 200);
    for (size_t at = 0; at + 10 < limit; at += 10) {
        // A row needs 9 characters for the offset, 30 for the hex bytes, 10 for the text and a
        // closing zero, 50 in all, so 128 are enough.
        char line[128];
        int n = std::snprintf(line, sizeof line, "%08x ", unsigned(at));
        for (size_t i = 0; i < 10; ++i)
            n += std::snprintf(line + n, sizeof line - size_t(n), "%02x ", data[at + i]);
        for (size_t i = 0; i < 10; ++i) {
            const uint8_t c = data[at + i];
            line[n++] = (c < 32 || c > 127) ? '.' : char(c);
        }
        line[n] = 0;
        wxLog::log(wxLOG_Info, L"%s", line);
    }
}

// The picture's features, or the library's complaint and the first bytes in the log.
bool featuresOrLog(const std::vector<uint8_t>& data, TFile& file, WebPBitstreamFeatures& features) {
    const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status == VP8_STATUS_OK)
        return true;
    wxLog::log(wxLOG_Error, L"File %s %s has wrong format, error %d", file.GetPath().GetFullPath(),
               file.GetPath().GetName(), int(status));
    hexDump(data);
    return false;
}

// libwebp calls this with successive pieces of the encoded file. custom_ptr carries the vector
// that Encode has set, and the result 1 tells the encoder to go on.
int WebPWriter(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
    out->insert(out->end(), data, data + size);
    return 1;
}

}  // namespace

bool TPictureWebP::CleanUp() {
    std::vector<uint8_t>().swap(m_data);
    return true;
}

// Leaves either the complete file in m_data or nothing, so a short read can't be decoded later by
// mistake.
bool TPictureWebP::readWhole(TFile& file) {
    const long length = file.GetFileLength();
    m_data.clear();
    if (length <= 0 || !file.Seek(0))
        return false;
    m_data.resize(size_t(length));
    if (file.ReadMem(m_data.data(), m_data.size()) != m_data.size()) {
        m_data.clear();
        return false;
    }
    // The bytes from offset 16 are stored enciphered in such files and must be restored before
    // libwebp parses them. ReadHeader does the same on its own small buffer.
    if (file.IsPNGHeaderEncrypted() && m_data.size() >= 24)
        DecipherPictureHeader(m_data.data() + 16, PictureHeaderKey(file));
    return true;
}

bool TPictureWebP::ReadHeader(TFile& file, int* width, int* height) {
    unsigned char head[30];
    if (!file.Seek(0) || file.ReadMem(head, 30) != 30)
        return false;
    if (file.IsPNGHeaderEncrypted())
        DecipherPictureHeader(head + 16, PictureHeaderKey(file));
    // The chunk name at offset 12 follows the RIFF size and the WEBP mark. Lossy and extended
    // files give their size at fixed places; other files, such as lossless ones, go through
    // libwebp with the whole file loaded.
    if (std::memcmp(head + 12, "VP8 ", 4) == 0) {
        if (head[23] != 0x9D || head[24] != 0x01 || head[25] != 0x2A) {
            wxLog::log(wxLOG_Error, L"error VP8 detected but no chunk sign");
            return false;
        }
        // The low 14 bits are the size and the upper two a scaling hint: 0x4280 & 0x3FFF is
        // 0x0280, so 640 pixels.
        m_width = int(webpLe16(head + 26) & 0x3FFF);
        m_height = int(webpLe16(head + 28) & 0x3FFF);
    } else if (std::memcmp(head + 12, "VP8X", 4) == 0) {
        // An extended header stores each side less one in three bytes, low byte first: 7F 02 00 is
        // 639, so 640 pixels.
        m_width = int(le24(head + 24)) + 1;
        m_height = int(le24(head + 27)) + 1;
        if (m_width < 1 || m_width > 19999 || m_height < 1 || m_height > 19999) {
            wxLog::log(wxLOG_Error, L"error invalid size %dx%d", m_width, m_height);
            return false;
        }
    } else {
        if (!readWhole(file))
            return false;
        WebPBitstreamFeatures features;
        if (!featuresOrLog(m_data, file, features))
            return false;
        m_width = features.width;
        m_height = features.height;
    }
    *width = m_width;
    *height = m_height;
    return true;
}

// Decodes m_data as RGBA and then adapts it in place to the bitmap: channel order, line order,
// premultiplied colour. Alpha stays the fourth byte throughout, so premultiplying may come after
// the red and blue swap. Lines are taken to follow each other without padding.
bool TPictureWebP::decodeInto(TPictureMEM& bitmap, bool premultiply) {
    WebPBitstreamFeatures features;
    if (m_data.empty() || WebPGetFeatures(m_data.data(), m_data.size(), &features) != VP8_STATUS_OK)
        return false;
    // The decoder writes only into a bitmap of its own size, through the real capacity.
    if (bitmap.GetBytesPerPixel() != 4 || !bitmap.GetMemoryData() || features.width != bitmap.GetBmpWidth() ||
        features.height != bitmap.GetBmpHeight())
        return false;
    const int stride = features.width * 4;
    uint8_t* out = WebPDecodeRGBAInto(m_data.data(), m_data.size(), bitmap.GetMemoryData(),
                                      size_t(bitmap.GetMemorySize()), stride);
    if (!out)
        return false;
    if (!bitmap.IsRGBOrder())
        for (int64_t i = 0, n = int64_t(features.width) * features.height; i < n; ++i)
            std::swap(out[i * 4], out[i * 4 + 2]);
    if (bitmap.IsBottomUp())
        for (int y = 0; y < features.height / 2; ++y) {
            unsigned char* a = out + int64_t(y) * stride;
            unsigned char* b = out + int64_t(features.height - 1 - y) * stride;
            for (int i = 0; i < stride; ++i)
                std::swap(a[i], b[i]);
        }
    if (premultiply && bitmap.IsPremultiplied())
        PremultiplyRGBA(out, int64_t(features.width) * features.height);
    return true;
}

bool TPictureWebP::ReadData(TFile& file, TPictureMEM& bitmap) {
    if (!readWhole(file))
        return false;
    WebPBitstreamFeatures features;
    if (!featuresOrLog(m_data, file, features)) {
        CleanUp();
        return false;
    }
    const bool ok = decodeInto(bitmap, true);
    CleanUp();
    return ok;
}

bool TPictureWebP::ReadHeader(char* data, unsigned long length, int* width, int* height) {
    if (!data)
        return false;
    // The data is copied, so the caller's buffer is no longer needed when ReadData decodes.
    m_data.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(m_data.data(), m_data.size(), &features);
    if (status != VP8_STATUS_OK) {
        wxLog::log(wxLOG_Error, L"Load from memory failed, error %d", int(status));
        CleanUp();
        return false;
    }
    *width = m_width = features.width;
    *height = m_height = features.height;
    return true;
}

bool TPictureWebP::ReadData(TPictureMEM& bitmap) {
    const bool ok = decodeInto(bitmap, false);
    CleanUp();
    return ok;
}

bool TPictureWebP::Encode(TPictureMEM& bitmap, int width, int height, std::vector<uint8_t>& out) {
    out.clear();
    const int bpp = bitmap.GetBytesPerPixel();
    if (width <= 0 || height <= 0 || width > bitmap.GetBmpWidth() || height > bitmap.GetBmpHeight() ||
        (bpp != 3 && bpp != 4))
        return false;
    WebPPicture picture;
    WebPConfig config;
    if (!WebPPictureInit(&picture) || !WebPConfigInit(&config))
        return false;
    config.quality = 85;
    config.alpha_quality = 85;
    config.filter_strength = 20;
    config.use_sharp_yuv = 1;
    // 32-bit ARGB words, blue in the lowest byte, lines top-down.
    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* p = bitmap.GetLine(y);
        for (int x = 0; x < width; ++x) {
            unsigned char r, g, b, a = 255;
            p = bitmap.GetPixel(p, r, g, b, a);
            // A pixel with a 255, r 1, g 2 and b 3 becomes 0xFF010203.
            argb[size_t(y) * size_t(width) + size_t(x)] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    }
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    // The picture borrows this vector, which therefore has to live until WebPEncode returns.
    // WebPPictureFree releases what the library allocated itself, not the vector.
    picture.argb = argb.data();
    picture.argb_stride = width;
    picture.writer = WebPWriter;
    picture.custom_ptr = &out;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    if (!encoded)
        out.clear();
    return encoded;
}

bool TPictureWebP::Write(const wxFileName& name, TPictureMEM& bitmap, int width, int height, int, bool) {
    const wxString path = name.GetFullPath();
    std::vector<uint8_t> out;
    // The file is touched only after the encoding has succeeded.
    if (!Encode(bitmap, width, height, out) || !brnWriteFileAtomic(path.ToStdString(), out.data(), out.size())) {
        wxLog::log(wxLOG_Warning, L"Could not create png-file %s", path);
        return false;
    }
    return true;
}
