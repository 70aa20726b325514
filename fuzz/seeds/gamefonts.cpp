// A TrueType font written by the seed maker at two sizes with texts, and
// bitmap fonts with alphabets, kerning and letter rectangles.
#include "seeds.h"
#include "truetypebytes.h"

namespace {

std::string trueType(int size, const std::string& text) {
    std::string s(1, char((size & 0x7f) << 1));
    s += char(text.size() & 0xff);
    s += char(text.size() >> 8);
    return s + text + brnseed::BrnSeedTrueType();
}

std::string bitmap(int space, const std::string& alphabet, const std::string& kerning, int letters,
                   const std::string& text) {
    std::string rects;
    for (int i = 0; i < letters; ++i)
        for (int v : {i * 10, 0, 10, 12}) {
            rects += char(v & 0xff);
            rects += char(v >> 8);
        }
    return std::string(1, char(((space & 0x7f) << 1) | 1)) + alphabet + '\0' + kerning + '\0' + rects + '\0' + text;
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("truetype-20.bin", trueType(20, "Aa aA\naaa A"));
    seeds.Add("truetype-arabic.bin", trueType(9, "a \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 A"));
    seeds.Add("bitmap-kerning.bin", bitmap(10, "ab", "ab=2|a=1", 2, "abba ab\nba"));
    seeds.Add("bitmap-space.bin", bitmap(6, "a b\xC3\xA9", "", 4, "a b \xC3\xA9\xC3\xA9 bb"));
}
