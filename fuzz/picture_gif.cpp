// links: brn_graphics
// The GIF reader on arbitrary bytes: header, bitmap allocation and decoding.
#include "graphics/pictures/pictureFormat.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TPictureGIF format;
        brnFuzzPictureFile(format, "picture_gif", data, size);
    }
    return 0;
}
