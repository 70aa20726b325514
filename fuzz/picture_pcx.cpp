// links: brn_graphics
// The PCX reader on arbitrary bytes: header, bitmap allocation and decoding.
#include "graphics/pictures/pictureFormat.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TPicturePCX format;
        brnFuzzPictureFile(format, "picture_pcx", data, size);
    }
    return 0;
}
