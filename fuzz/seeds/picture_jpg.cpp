// JPEG files of the seed bitmap from the tests' JPEG writer: baseline, the
// library's progressive script, and greyscale.
#include <vector>

#include "picturebitmap.h"
#include "seeds.h"
#include "testutil/jpegfile.h"

namespace {

// Packs the top-left w by h pixels row by row without padding. Bytes of a pixel beyond
// `components` are dropped, so with 1 the grey picture is the first stored channel alone, not a
// mix of the colours.
std::string encode(TPictureMEM& bmp, int w, int h, int components, brntest::JpegScans scans) {
    std::vector<unsigned char> pixels;
    const int step = bmp.GetBytesPerPixel();
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = bmp.GetLine(y);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < components; ++k)
                pixels.push_back(p[x * step + k]);
    }
    return brntest::jpegFile(pixels.data(), w, h, components, 80, scans);
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    TPictureMEM bmp;
    // Neither side is a multiple of 8, so JPEG's last blocks are only partly covered.
    brnSeedBitmap(bmp, 19, 11, false);
    seeds.Add("baseline.jpg", encode(bmp, 19, 11, 3, brntest::JpegScans::Baseline));
    seeds.Add("progressive.jpg", encode(bmp, 19, 11, 3, brntest::JpegScans::Progressive));
    seeds.Add("grey.jpg", encode(bmp, 19, 11, 1, brntest::JpegScans::Baseline));
}
