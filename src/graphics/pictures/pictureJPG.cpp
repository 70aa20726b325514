#include "graphics/pictures/pictureJPG.h"

#include <cstdlib>
#include <cstring>

#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"

namespace jpgd {
int jpeg_decoder_wxfile_stream::read(unsigned char* buffer, int count, bool* eof) {
    if (!m_file) return -1;
    if (m_eof) {
        *eof = true;
        return 0;
    }
    if (m_error) return -1;
    const size_t got = m_file->ReadMem(buffer, size_t(count));
    if (got < size_t(count)) {
        if (!m_file->Eof()) {
            m_error = true;
            return -1;
        }
        m_eof = true;
        *eof = true;
    }
    return int(got);
}
}  // namespace jpgd

bool TPictureJPG::ReadHeader(TFile& file, int* width, int* height) {
    if (!file.IsOpened() || !file.Seek(0)) return false;
    jpgd::jpeg_decoder_wxfile_stream stream(&file);
    jpgd::jpeg_decoder decoder(&stream);
    if (decoder.get_error_code() != jpgd::JPGD_SUCCESS) return false;
    *width = decoder.get_width();
    *height = decoder.get_height();
    return true;
}

bool TPictureJPG::ReadData(TFile& file, TPictureMEM& bitmap) {
    if (!file.IsOpened() || !file.Seek(0) || !bitmap.GetMemoryData() || bitmap.GetBytesPerPixel() != 4) return false;
    jpgd::jpeg_decoder_wxfile_stream stream(&file);
    int w = 0, h = 0, comps = 0;
    unsigned char* pixels = jpgd::decompress_jpeg_image_from_stream(&stream, &w, &h, &comps, 4);
    if (!pixels) return false;
    // The decoded size must be the one the bitmap was made for.
    const bool fits = w == bitmap.GetBmpWidth() && h == bitmap.GetBmpHeight();
    if (fits)
        for (int y = 0; y < h; ++y) {
            const unsigned char* in = pixels + size_t(y) * size_t(w) * 4;
            unsigned char* out = bitmap.GetLine(y);
            if (bitmap.IsRGBOrder()) {
                std::memcpy(out, in, size_t(w) * 4);
                continue;
            }
            for (int x = 0; x < w; ++x, in += 4) out = bitmap.InsertPixel(out, in[0], in[1], in[2], in[3]);
        }
    std::free(pixels);
    return fits;
}
