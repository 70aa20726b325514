// A 4 x 2 PCX with runs and literals, paletted and three-plane.
#include "seeds.h"

namespace {
std::string header(int planes) {
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // The maximum coordinates are inclusive: 3 and 1 give 4 x 2 pixels.
    h[8] = 3;
    h[10] = 1;
    h[65] = char(planes);
    h[66] = 4;
    return h;
}
}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    std::string paletted = header(1) + std::string("\xC2\x05\x07\xC8\x09\x01", 6) + '\x0C';
    for (int i = 0; i < 256; ++i)
        paletted += std::string{char(i), char(255 - i), char(i / 2)};
    seeds.Add("paletted.pcx", paletted);
    std::string planes = header(3);
    // A byte with its top two bits set repeats the next one: C4 10 is four times 10, C4 20 four
    // times 20, then four literals, 12 bytes for three planes.
    for (int line = 0; line < 2; ++line)
        planes += std::string("\xC4\x10\xC4\x20\x01\x02\x03\x04", 8);
    seeds.Add("planes.pcx", planes);
}
