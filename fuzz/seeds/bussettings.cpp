// Settings texts of mixers and buses as the bus layer writes them, and a few
// written by hand.

#include <string>
#include <vector>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"empty", ""},
        {"values", R"({"volume":-6,"pan":-0.5,"pitch":2,"lowpass":30,"highpass":10})"},
        {"effects", R"({"effects":[{"type":4,"send":0.5,"params":[[1,0.05],[2,0]]},{"type":1}]})"},
        {"automation",
         R"({"automation":[{"target":"pitch","value":0,"curve":[0,0,10,12]},{"target":"volume","value":1}]})"},
        {"group", R"({"loop":true,"volume":-3})"},
        {"random", R"({"random":true})"},
        {"generator", R"({"generator":"Hum"})"},
        {"file", R"({"file":"missing.wav","loop":true})"},
    };
    for (const auto& t : texts)
        seeds.Add(t.first, t.second);
}
