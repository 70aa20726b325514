// brn-demo-run: plays the demo's scripted session headless and checks it.
//
//   brn-demo-run PLAYER GAME_DIR OUT_DIR [FRAMES]
//
// GAME_DIR holds game.brn and controller.lua; OUT_DIR becomes the runs'
// settings folder and receives their logs and screenshots. Exit status 0
// when the whole session passed, 1 otherwise (the reason on standard error).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/demoSession.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s PLAYER GAME_DIR OUT_DIR [FRAMES]\n", argv[0]);
        return 2;
    }
    demo::SessionOptions o;
    o.player = argv[1];
    o.gameDir = argv[2];
    o.out = argv[3];
    // More frames may be given for a slow machine, never fewer than the
    // session needs: older callers passed a short count for the old demo.
    if (argc == 5)
        o.frames = std::max(o.frames, std::atoi(argv[4]));
    const demo::SessionResult r = demo::RunSession(o, [](const std::string& line) {
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
    });
    for (const std::string& shot : r.shots)
        std::printf("Screenshot: %s\n", shot.c_str());
    if (!r.ok) {
        std::fprintf(stderr, "The demo session failed: %s\n", r.failure.c_str());
        return 1;
    }
    std::printf("The demo session passed; logs and screenshots are in %s\n", o.out.c_str());
    return 0;
}
