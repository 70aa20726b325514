/*
 * Feeds JPEG data from the engine's file to the jpgd decoder and has the pixels written straight
 * into the bitmap's memory. ReadHeader and ReadData each rewind the file and build their own
 * stream, so neither relies on the other's file position.
 */
#include "graphics/pictures/pictureJPG.h"

#include <utility>

#include "base/wxlog.h"
#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"

namespace jpgd {
// Returns the bytes read, 0 once the end was reached, or -1 on error. Both end and error are
// remembered for later calls.
int jpeg_decoder_wxfile_stream::read(unsigned char* buffer, int count, bool* eof) {
    if (!m_file)
        return -1;
    if (m_eof) {
        *eof = true;
        return 0;
    }
    if (m_error)
        return -1;
    const size_t got = m_file->ReadMem(buffer, size_t(count));
    if (got < size_t(count)) {
        // A short read counts as the end only if the file agrees; otherwise it is an error.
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
    if (!file.IsOpened() || !file.Seek(0))
        return false;
    // The size is known once the decoder is constructed, so no pixels are decoded here.
    jpgd::jpeg_decoder_wxfile_stream stream(&file);
    jpgd::jpeg_decoder decoder(&stream);
    if (decoder.get_error_code() != jpgd::JPGD_SUCCESS)
        return false;
    *width = decoder.get_width();
    *height = decoder.get_height();
    return true;
}

bool TPictureJPG::ReadData(TFile& file, TPictureMEM& bitmap) {
    if (!file.IsOpened() || !file.Seek(0) || !bitmap.GetMemoryData() || bitmap.GetBytesPerPixel() != 4)
        return false;
    jpgd::jpeg_decoder_wxfile_stream stream(&file);
    // Straight into the bitmap, which has the decoded size or is refused.
    const int w = bitmap.GetBmpWidth(), h = bitmap.GetBmpHeight();
    bool tooManyScans = false;
    // The decoder fills rows from the start of memory downwards, so a bottom-up bitmap is turned
    // away before decoding starts.
    if (bitmap.IsBottomUp() || !jpgd::decompress_jpeg_image_into(&stream, bitmap.GetMemoryData(), w, h,
                                                                 bitmap.GetStride(), 4, &tooManyScans)) {
        if (tooManyScans)
            BRN_LOG(0, L"JPEG picture '%s' refused: it has more than %d scans.", file.GetPath().GetFullPath(),
                    jpgd::kMaxScans);
        return false;
    }
    // The decoder delivers red first; a bitmap in the other order gets red and blue exchanged in
    // place.
    if (!bitmap.IsRGBOrder())
        for (int y = 0; y < h; ++y) {
            unsigned char* p = bitmap.GetLine(y);
            for (int x = 0; x < w; ++x, p += 4)
                std::swap(p[0], p[2]);
        }
    return true;
}
