// Lua texts of the project (the demo game's controller and drawing scripts)
// and short ones with the constructs editors meet half typed, each with an
// edit: the first five bytes are its place (two), the bytes it removes, a
// byte the target leaves alone and the number of inserted bytes, which end
// the input.

#include <string>

#include "seeds.h"

namespace {

std::string input(const std::string& text, size_t at, int removed, const std::string& inserted) {
    return std::string{static_cast<char>(at & 0xFF), static_cast<char>(at >> 8 & 0xFF), static_cast<char>(removed), 0,
                       static_cast<char>(inserted.size())} +
           text + inserted;
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (const char* file : {"/demo/controller.lua", "/demo/art/draw.lua"}) {
        const std::string text = TFuzzSeeds::ReadFile(std::string(BRN_SOURCE_DIR) + file);
        if (text.empty() || text.size() > 30000)
            continue;
        const std::string name = file[6] == 'c' ? "controller" : "draw";
        seeds.Add(name + "-end", input(text, text.size() / 2, 3, " end "));
        seeds.Add(name + "-quote", input(text, text.size() / 3, 0, "\""));
    }
    const std::string text = "local t = {a = 1, [2] = 'b', c = {d = [[long\nstring]]}}\n"
                             "function t.f(self, ...) return #... > 0 and select('#', ...) or nil end\n"
                             "for k, v in pairs(t) do if v ~= nil then goto continue end ::continue:: end\n"
                             "while x < 10 do x = x // 2 | 1 << 3 end repeat y = y .. 'z' until #y > 3\n";
    seeds.Add("block", input(text, 40, 0, "function() "));
    seeds.Add("comment", input(text, 10, 5, "--[==[ x ]==]"));
    seeds.Add("statement", input(text, text.size(), 0, "\nreturn t"));
}
