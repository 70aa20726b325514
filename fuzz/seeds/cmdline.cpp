// Command lines of the player's shape (NUL between arguments): switches,
// options with values in both spellings, and a parameter.

#include <string>
#include <vector>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::vector<std::vector<std::string>> lines = {
        {"-w", "--game", "demo.brn"},
        {"--number=12", "-g", "x.brn", "file.txt"},
        {"-h"},
        {"--window", "-n", "-3", "--", "-not-an-option"},
        {"-wn", "7", "--game=a b.brn"},
    };
    int n = 0;
    for (const auto& args : lines) {
        std::string bytes;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i)
                bytes.push_back('\0');
            bytes += args[i];
        }
        seeds.Add("line" + std::to_string(n++), bytes);
    }
}
