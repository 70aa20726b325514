// A 3 x 2 GIF with a global colour table, plain and interlaced; its few LZW
// codes end early, which the decoder must take too.
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    std::string head("GIF89a\x03\x00\x02\x00\x81\x00\x00" "\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 25);
    const std::string data("\x03\x4c\x84\x08\x00", 5);
    for (bool interlaced : {false, true}) {
        std::string s = head + std::string(",\x00\x00\x00\x00\x03\x00\x02\x00", 9) + char(interlaced ? 0x40 : 0) + '\x02' +
                        data + std::string("\x00;", 2);
        seeds.Add(interlaced ? "interlaced.gif" : "plain.gif", s);
    }
}
