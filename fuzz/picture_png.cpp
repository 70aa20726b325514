// links: brn_graphics
// The PNG reader on arbitrary bytes: header, bitmap allocation and decoding, from a file and from memory.
#include "graphics/pictures/picturePNG.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TPicturePNG format;
        brnFuzzPictureFile(format, "picture_png", data, size);
    }
    TPicturePNG fromMemory;
    brnFuzzPictureMemory(fromMemory, data, size);
    return 0;
}
