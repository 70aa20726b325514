// Picture file formats: one object reads one file (header, then pixels into a
// bitmap allocated at the header's size), or writes one.
#pragma once

#include <cstdint>

#include "base/wxfilename.h"

class TFile;
class TPictureMEM;

class TPictureFormat {
public:
    enum { kNone = 0, kJPG = 1, kPCX = 2, kPNG = 3, kGIF = 4, kWebP = 5, kSVG = 6 };

    explicit TPictureFormat(int id = kNone) : m_format(id) {}
    virtual ~TPictureFormat() = default;
    TPictureFormat(const TPictureFormat&) = delete;
    TPictureFormat& operator=(const TPictureFormat&) = delete;

    virtual bool ReadHeader(char* data, unsigned long length, int* width, int* height);
    virtual bool ReadHeader(TFile& file, int* width, int* height) = 0;
    virtual bool ReadData(TFile& file, TPictureMEM& bitmap) = 0;
    virtual bool ReadData(TPictureMEM& bitmap);
    virtual bool CleanUp() = 0;
    virtual bool Write(const wxFileName& name, TPictureMEM& bitmap, int width, int height, int bytesPerPixel,
                       bool alpha);

    int GetFormat() const { return m_format; }

private:
    int m_format;
};

// GIF: the first image of the file, LZW-decoded, interlacing honoured.
class TPictureGIF : public TPictureFormat {
public:
    TPictureGIF() : TPictureFormat(kGIF) {}
    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& bitmap) override;
    bool CleanUp() override { return true; }

private:
    int Get_next_code(TFile& file);
    // Advances to the next line; false once the picture is complete.
    bool SetNextLine(int* line, int* pass);
    bool readColourTable(TFile& file, int packed);

    int m_imageHeight = 0;
    int m_imageWidth = 0;
    bool m_interlaced = false;
    int m_codeSize = 0;
    int m_clearCode = 0;
    int m_endCode = 0;
    int m_firstFree = 0;
    int m_topSlot = 0;
    int m_slot = 0;
    int m_bytesLeft = 0;
    int m_bitsLeft = 0;
    unsigned char m_byte = 0;
    unsigned char m_block[256] = {};
    int m_blockPos = 0;
    int m_minCodeSize = 0;
    bool m_ended = false;  // the data ran out
    uint32_t m_codeMask[13] = {};
    uint32_t m_palette[256] = {};
};

// PCX: paletted (one plane) or three-plane true colour, run-length coded.
class TPicturePCX : public TPictureFormat {
public:
    TPicturePCX() : TPictureFormat(kPCX) {}
    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& bitmap) override;
    bool CleanUp() override { return true; }

private:
    uint32_t m_palette[256] = {};
    bool m_paletted = true;
    unsigned char m_header[128] = {};
};
