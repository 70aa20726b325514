// Tag arguments and texts as game texts carry them: colours in both forms,
// transitions with their unit, easing and direction words, effects, and
// texts with accents, right-to-left runs and line breaks. The first four
// bytes are the tag's start, length, unit and time.

#include <string>

#include "seeds.h"

namespace {

std::string input(int start, int length, int unit, int time, const std::string& text) {
    return std::string{static_cast<char>(start), static_cast<char>(length), static_cast<char>(unit),
                       static_cast<char>(time)} +
           text;
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("colour", input(0, 5, 0, 8, "#ff8800 Hello there"));
    seeds.Add("short-colour", input(2, 3, 1, 0, "#0f0 grün"));
    seeds.Add("transition", input(0, 12, 1, 4, "fade MoveUp ww BackIn rev Welcome home"));
    seeds.Add("effects", input(1, 20, 2, 16, "fx rainbow wiggle pulse lw Über den Wolken"));
    seeds.Add("mixed-direction",
              input(3, 9, 0, 2,
                    "#123456 abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d def\n\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"));
    seeds.Add("lines", input(0, 31, 2, 255, "tr MoveRandom SineInOut wt\nline one\nline two"));
}
