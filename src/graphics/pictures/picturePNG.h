// PNG over libpng: read from files (with an enciphered header inside game
// containers) and from memory, written as palette, RGB or RGBA.
#pragma once

#include <string>

#include "graphics/pictures/pictureFormat.h"

struct png_struct_def;
struct png_info_def;

class TPicturePNG : public TPictureFormat {
public:
    TPicturePNG() : TPictureFormat(kPNG) {}
    ~TPicturePNG() override;

    bool ReadHeader(char* data, unsigned long length, int* width, int* height) override;
    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& bitmap) override;
    bool ReadData(TPictureMEM& bitmap) override;
    bool CleanUp() override;
    bool Write(const wxFileName& name, TPictureMEM& bitmap, int width, int height, int bytesPerPixel,
               bool alpha) override;

    int GetColorType() const { return m_colorType; }

    // Where libpng's reads come from.
    struct Source {
        TFile* file = nullptr;
        bool headerEnciphered = false;
        unsigned long bytesRead = 0;
        std::string key;
        const unsigned char* memory = nullptr;
        unsigned long memoryLength = 0;
        unsigned char head[24] = {};  // the deciphered start of an enciphered file
        unsigned long headLength = 0;
    };

private:
    bool readHeader(int* width, int* height);
    bool readRows(TPictureMEM& bitmap, bool fromMemory);

    Source m_source;
    png_struct_def* m_png = nullptr;
    png_info_def* m_info = nullptr;
    int m_bitDepth = 0;
    int m_colorType = 0;
    int m_interlaceType = 0;
    int m_bitsPerPixel = 0;
    int m_width = 0;
    int m_height = 0;
    int m_passes = 1;
};

// Deciphers the eight picture-header bytes at file offsets 16 to 23 that game
// containers encipher, keyed with the picture's name.
void DecipherPictureHeader(unsigned char* bytes8, const std::string& key);
// The key of a picture file: its name without directory and extension.
std::string PictureHeaderKey(const TFile& file);
