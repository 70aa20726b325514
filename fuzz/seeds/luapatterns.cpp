// Subjects and patterns as game scripts hand them to the utf8 module: the
// target's first byte splits the rest into the subject (before) and the
// pattern (after).

#include <string>

#include "seeds.h"

namespace {

std::string input(const std::string& subject, const std::string& pattern) {
    return std::string(1, static_cast<char>(subject.size() + 1)) + subject + pattern;
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("words", input("Grüße aus Köln, 42 Tage", "(%a+)%s*(%d+)"));
    seeds.Add("anchored", input("scene_07", "^scene_(%d%d)$"));
    seeds.Add("classes", input("a.b-c[d]", "[%.%-%[%]]"));
    seeds.Add("balanced", input("call(f(x), y)", "%b()"));
    seeds.Add("frontier", input("THE (quick) fox", "%f[%a]%a+"));
    seeds.Add("captures", input("key = value", "()(%w+)%s*=%s*(%w+)()"));
    seeds.Add("backref", input("\"quoted\" 'text'", "([\"'])(.-)%1"));
    seeds.Add("lazy", input("<b>bold</b><i>it</i>", "<(.-)>"));
    // Found by the target: lazy items over a run they all match backtrack
    // through every way to share it out, until the step budget ends it.
    seeds.Add("backtracking", input("oted\"" + std::string(16, '-'), std::string(36, '-') + " '"));
}
