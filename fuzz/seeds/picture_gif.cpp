// A 3 x 2 GIF with a global colour table, plain and interlaced; its few LZW
// codes end early, which the decoder must take too. A third carries a comment
// and a graphic control block before the image, the comment full of commas.
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    std::string head("GIF89a\x03\x00\x02\x00\x81\x00\x00"
                     "\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff",
                     25);
    const std::string data("\x03\x4c\x84\x08\x00", 5);
    auto image = [&](bool interlaced) {
        return std::string(",\x00\x00\x00\x00\x03\x00\x02\x00", 9) + char(interlaced ? 0x40 : 0) + '\x02' + data +
               std::string("\x00;", 2);
    };
    for (bool interlaced : {false, true})
        seeds.Add(interlaced ? "interlaced.gif" : "plain.gif", head + image(interlaced));
    const std::string comment = "Drawn, packed, and shipped, by hand";
    const std::string blocks = std::string("\x21\xfe", 2) + char(comment.size()) + comment + std::string("\x00", 1) +
                               std::string("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);
    seeds.Add("comment.gif", head + blocks + image(false));
}
