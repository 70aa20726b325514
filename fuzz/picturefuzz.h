// Shared body of the picture fuzz targets: the bytes become a picture file,
// its header is read, a bitmap of that size is made (within the byte budget)
// and the pixels are decoded into it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/wxlog.h"
#include "files/tfile.h"
#include "fuzzscratch.h"
#include "graphics/pictures/pictureFormat.h"
#include "graphics/pictures/pictureMEM.h"

inline void brnFuzzPictureFile(TPictureFormat& format, const char* target, const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    TPictureMEM::SetMaxBytes(64 << 20);
    static const std::string path = brnFuzzScratchPath(target, ".pic");
    if (!brnFuzzWriteFile(path, data, size))
        return;
    TFile file;
    if (!file.OpenRead(wxFileName(wxString(path))))
        return;
    int w = 0, h = 0;
    if (format.ReadHeader(file, &w, &h)) {
        TPictureMEM bmp;
        bmp.SetImageSize(w, h);
        if (bmp.InitMemory(true))
            format.ReadData(file, bmp);
    }
    format.CleanUp();
}

// The from-memory readers, on a copy of exactly the input's size.
inline void brnFuzzPictureMemory(TPictureFormat& format, const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    int w = 0, h = 0;
    if (format.ReadHeader(bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h)) {
        TPictureMEM bmp;
        bmp.SetImageSize(w, h);
        if (bmp.InitMemory(true))
            format.ReadData(bmp);
    }
    format.CleanUp();
}
