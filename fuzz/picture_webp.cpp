// links: brn_graphics
// The WEBP reader on arbitrary bytes: header, bitmap allocation and decoding, from a file and from memory.
#include "graphics/pictures/pictureWebP.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TPictureWebP format;
        brnFuzzPictureFile(format, "picture_webp", data, size);
    }
    TPictureWebP fromMemory;
    brnFuzzPictureMemory(fromMemory, data, size);
    return 0;
}
