// One pixel of a PNG file the player wrote (a "-ss" screenshot), as
// red | green << 8 | blue << 16 | alpha << 24; 0xFFFFFFFF when the file
// cannot be read.
#pragma once

#include <string>

#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"

namespace brntest {

inline unsigned PngPixel(const std::string& file, int x, int y) {
    TFile in;
    if (!in.OpenRead(wxFileName(wxString(file))))
        return 0xFFFFFFFFu;
    TPicturePNG png;
    int w = 0, h = 0;
    if (!png.ReadHeader(in, &w, &h))
        return 0xFFFFFFFFu;
    TPictureMEM bmp;
    bmp.SetPremultiplied(false);
    bmp.SetImageSize(w, h);
    if (!bmp.InitMemory(true) || !png.ReadData(in, bmp))
        return 0xFFFFFFFFu;
    return bmp.GetPixel(wxPoint(x, y));
}

}  // namespace brntest
