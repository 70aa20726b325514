// links: brn_graphics
// The JPEG reader on arbitrary bytes: header, bitmap allocation and decoding,
// baseline and progressive, within the scan limit.
#include "graphics/pictures/pictureJPG.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPictureJPG format;
    brnFuzzPictureFile(format, "picture_jpg", data, size);
    return 0;
}
