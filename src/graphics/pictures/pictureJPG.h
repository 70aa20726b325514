// JPEG pictures, decoded to RGBA.
#pragma once

#include "graphics/pictures/pictureFormat.h"
#include "platform/jpeg/jpgd.h"

class TFile;

namespace jpgd {
// Reads a picture file through the engine's file (containers included).
class jpeg_decoder_wxfile_stream : public jpeg_decoder_stream {
public:
    // The file is borrowed: it must be open already and outlive the stream.
    explicit jpeg_decoder_wxfile_stream(TFile* file) : m_file(file) {}
    ~jpeg_decoder_wxfile_stream() override { close(); }
    // Opening by name is refused, as the file comes in through the constructor.
    bool open(const char*) { return false; }
    // Only lets go of the file without closing it; later reads return -1.
    void close() {
        m_file = nullptr;
        m_eof = false;
    }
    int read(unsigned char* buffer, int count, bool* eof) override;

private:
    TFile* m_file;
    bool m_eof = false;
    // Set by a short read before the file's end, and not reset by close.
    bool m_error = false;
};
}  // namespace jpgd

class TPictureJPG : public TPictureFormat {
public:
    TPictureJPG() : TPictureFormat(kJPG) {}
    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& bitmap) override;
    bool CleanUp() override { return true; }
};
