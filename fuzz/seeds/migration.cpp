// Game data of old versions: the hand-written migration fixtures of the
// tests, read whole (first byte 1) and in the player's two passes (0).

#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (const char* name : {"version99", "version150"}) {
        const std::string text =
            TFuzzSeeds::ReadFile(std::string(BRN_SOURCE_DIR) + "/tests/fixtures/migration/" + name + ".xml");
        if (text.empty())
            continue;
        seeds.Add(std::string(name) + "-passes", std::string(1, '\0') + text);
        seeds.Add(std::string(name) + "-whole", std::string(1, '\1') + text);
    }
}
