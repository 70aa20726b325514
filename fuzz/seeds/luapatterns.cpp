// Subjects and patterns as game scripts hand them to the utf8 module: the
// target's first byte picks the function (find, match, gsub, gmatch, len,
// sub, upper, reverse), its second splits the rest into the subject (before)
// and the pattern (after).

#include <string>

#include "seeds.h"

namespace {

const char* const kFunctions[] = {"find", "match", "gsub", "gmatch", "len", "sub", "upper", "reverse"};

std::string input(int function, const std::string& subject, const std::string& pattern) {
    return std::string(1, static_cast<char>(function)) + std::string(1, static_cast<char>(subject.size())) + subject +
           pattern;
}

// The pair for each of the pattern functions.
void add(TFuzzSeeds& seeds, const std::string& name, const std::string& subject, const std::string& pattern) {
    for (int f = 0; f < 4; ++f)
        seeds.Add(name + "-" + kFunctions[f], input(f, subject, pattern));
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    add(seeds, "words", "Grüße aus Köln, 42 Tage", "(%a+)%s*(%d+)");
    for (int f = 4; f < 8; ++f)
        seeds.Add(std::string("words-") + kFunctions[f], input(f, "Grüße aus Köln", "xxxxxxx"));
    add(seeds, "anchored", "scene_07", "^scene_(%d%d)$");
    add(seeds, "classes", "a.b-c[d]", "[%.%-%[%]]");
    add(seeds, "balanced", "call(f(x), y)", "%b()");
    add(seeds, "frontier", "THE (quick) fox", "%f[%a]%a+");
    add(seeds, "captures", "key = value", "()(%w+)%s*=%s*(%w+)()");
    add(seeds, "backref", "\"quoted\" 'text'", "([\"'])(.-)%1");
    add(seeds, "lazy", "<b>bold</b><i>it</i>", "<(.-)>");
    // Found by the target: lazy items over a run they all match backtrack
    // through every way to share it out, until the step budget ends it.
    add(seeds, "backtracking", "oted\"" + std::string(16, '-'), std::string(36, '-') + " '");
}
