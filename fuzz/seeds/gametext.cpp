// Texts as games write them: markup with every tag kind, pause marks of every
// form, and lip-sync cue texts with and without the audio before them.

#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const char* markup[] = {
        "Hello <b>world</b><br/>next <#ff0000>red</#> <t fade 1 0.5>in</t>",
        "<f>x</f><tl>y</tl><wg>z</wg><i>w</i><5>v</5> a < b",
    };
    const char* parts[] = {
        "Hello<p2s>World<p500ms>again<pt>and<p>more<pa>end",
        "X<p2x>Y<ps>Z<pa1s>W<p3",
        "You have <vi=gold> coins<p1>",
    };
    const std::string cues[] = {
        "0.35\tB\r\n1.20\tX\nno tab\n2\t3\n",
        std::string("AUDIO\0"
                    "0.5\tC\n1\tH",
                    15),
    };
    int n = 0;
    for (const char* m : markup)
        seeds.Add("markup" + std::to_string(n++), std::string(1, '\0') + m);
    for (const char* p : parts)
        seeds.Add("parts" + std::to_string(n++), std::string(1, '\1') + p);
    for (const std::string& c : cues)
        seeds.Add("cues" + std::to_string(n++), std::string(1, '\2') + c);
}
