// WebP over libwebp: lossy, lossless and extended files, from files (with an
// enciphered header inside game containers) and from memory; written lossy.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/pictures/pictureFormat.h"

class TPictureWebP : public TPictureFormat {
public:
    TPictureWebP() : TPictureFormat(kWebP) {}

    bool ReadHeader(char* data, unsigned long length, int* width, int* height) override;
    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& bitmap) override;
    bool ReadData(TPictureMEM& bitmap) override;
    bool CleanUp() override;
    bool Write(const wxFileName& name, TPictureMEM& bitmap, int width, int height, int bytesPerPixel,
               bool alpha) override;
    // The top-left width x height of a 24- or 32-bit bitmap as a lossy WebP
    // file's bytes; false (out empty) when it cannot be encoded.
    static bool Encode(TPictureMEM& bitmap, int width, int height, std::vector<uint8_t>& out);

private:
    bool readWhole(TFile& file);
    bool decodeInto(TPictureMEM& bitmap, bool premultiply);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_data;  // the held file
};
