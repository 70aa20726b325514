// Answers of a well-behaved debugger front end, in the target's framing (a
// control byte, a 16-bit length and the payload): an open with the content,
// an open followed by reads, a missing file, and answers with the wrong code.
// The first byte picks the reader: file, text file, whole file or settings.

#include <cstdint>
#include <string>
#include <vector>

#include "seeds.h"

namespace {

std::string answer(const std::string& payload, uint8_t control = 0) {
    std::string out(1, static_cast<char>(control));
    out.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
    return out + payload;
}

std::string openAnswer(const std::string& content, bool withContent) {
    return "7;" + std::to_string(content.size()) + ";" + (withContent ? content : std::string());
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string lines = "[S]\r\na=12\r\nb=xyz\r\n";
    const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int reader = 0; reader < 4; ++reader) {
        const std::string& content = reader == 0 ? bytes : lines;
        const std::string tag = std::to_string(reader);
        seeds.Add("content-" + tag, std::string(1, static_cast<char>(reader)) + answer(openAnswer(content, true)));
        std::string pieces = std::string(1, static_cast<char>(reader)) + answer(openAnswer(content, false));
        for (size_t at = 0; at < content.size(); at += 8)
            pieces += answer(content.substr(at, 8));
        seeds.Add("reads-" + tag, pieces);
        seeds.Add("missing-" + tag, std::string(1, static_cast<char>(reader)) + answer(""));
        seeds.Add("wrong-code-" + tag,
                  std::string(1, static_cast<char>(reader)) + answer("stray", 1) + answer(openAnswer(content, true)));
    }
}
