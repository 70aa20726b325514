// links: brn_graphics
// The SVG adapter on arbitrary bytes: the filter checks, the size, and
// rendering into a bitmap of that size.
#include "graphics/pictures/pictureSVG.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPictureSVG format;
    brnFuzzPictureFile(format, "picture_svg", data, size);
    return 0;
}
