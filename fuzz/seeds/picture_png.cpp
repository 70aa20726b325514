// PNG files written by the picture writer: opaque and with alpha.
#include "graphics/pictures/picturePNG.h"
#include "picturebitmap.h"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (bool alpha : {false, true}) {
        TPictureMEM bmp;
        brnSeedBitmap(bmp, 12, 7, alpha);
        const std::string path = seeds.Scratch() + "/seed.png";
        TPicturePNG writer;
        if (writer.Write(wxFileName(wxString(path)), bmp, 12, 7, alpha ? 4 : 3, alpha))
            seeds.Add(alpha ? "alpha.png" : "opaque.png", TFuzzSeeds::ReadFile(path));
    }
}
