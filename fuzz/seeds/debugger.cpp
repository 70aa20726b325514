// Front-end sessions in the player's frame format (four code letters, the
// payload length in 32 bits little-endian, the payload), with payloads made
// by the protocol's own field writers: a running game that gets breakpoints,
// console keys and a pause request; a script stopped at a breakpoint that is
// asked for a source and values and steps on; one with an unknown code and a
// frame cut short; and one that ends with "EXIT". The target's first byte:
// odd for a stopped script, 2 set for a stop at an error.

#include <cstdint>
#include <string>

#include "player/devtools/debugger.h"
#include "seeds.h"

namespace {

std::string frame(int code, const std::string& payload) {
    std::string out = DebugCodeText(code);
    const uint32_t n = static_cast<uint32_t>(payload.size());
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>(n >> (8 * k) & 0xFF));
    return out + payload;
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string breakpoints = frame(dbg::LSET, "controller;5;controller;6;@main.lua;12;");
    seeds.Add("running", std::string(1, '\0') + breakpoints + frame(dbg::CONS, "Console;1;") +
                             frame(dbg::CONS, "Down;13;0;") + frame(dbg::CONS, "Char;a;") +
                             frame(dbg::CONS, "Diag;0;") + frame(dbg::LDEL, "controller;6;") + frame(dbg::LPAU, ""));
    seeds.Add("stopped", std::string(1, '\1') + breakpoints + frame(dbg::LSRC, "Intro") + frame(dbg::LSRC, "(30,0)") +
                             frame(dbg::LVAL, "1+1") + frame(dbg::LVAL, "total * 2") +
                             frame(dbg::LVAL, "{1, 2, {x = 'y'}}") + frame(dbg::LDEL, "controller;5;") +
                             frame(dbg::LSTO, ""));
    seeds.Add("error-stop", std::string(1, '\3') + frame(dbg::LVAL, "string.rep('a', 3)") + frame(dbg::LRET, ""));
    seeds.Add("broken", std::string(1, '\0') + frame(DebugCode("WHAT"), "x") + breakpoints.substr(0, 11));
    seeds.Add("exit", std::string(1, '\1') + frame(dbg::LSTP, "") + frame(dbg::EXIT, ""));
}
