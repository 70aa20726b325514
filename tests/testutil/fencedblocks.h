#pragma once

// The fenced blocks of a Markdown document, as a reader sees them: the tests
// that run what the README and docs/guide.md tell take their text from here,
// so that a document cannot drift from what works.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace brntest {

struct FencedBlock {
    std::string info;       // the info string: "sh", "xml", ...
    std::string before;     // the last line written before the block
    std::string paragraph;  // the paragraph before the block, its lines joined by spaces
    std::string text;       // the block's lines, each with its line end
};

// The blocks of a text, in order. A block follows its paragraph; blocks that
// follow one another with nothing written between share it.
inline std::vector<FencedBlock> fencedBlocks(const std::string& text) {
    std::vector<FencedBlock> out;
    std::string last, paragraph;
    bool inParagraph = false;
    for (size_t line = 0; line < text.size();) {
        const size_t next = std::min(text.find('\n', line), text.size());
        const std::string l = text.substr(line, next - line);
        line = next + 1;
        if (l.rfind("```", 0) != 0) {
            if (l.empty()) {
                inParagraph = false;
                continue;
            }
            last = l;
            paragraph = inParagraph ? paragraph + " " + l : l;
            inParagraph = true;
            continue;
        }
        FencedBlock b{l.substr(3), last, paragraph, ""};
        const size_t close = text.find("\n```\n", line - 1);
        if (close == std::string::npos)
            break;
        b.text = text.substr(line, close + 1 - line);
        line = close + 5;
        inParagraph = false;
        out.push_back(b);
    }
    return out;
}

// The part of a text below the heading line `heading` up to the next heading
// of its level or above; empty when the text has no such line.
inline std::string sectionOf(const std::string& text, const std::string& heading) {
    const size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos)
        return "";
    const size_t from = at + heading.size() + 2;
    const size_t end = text.find("\n## ", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

// The sections whose heading lines start with `prefix` ("## Step "), in
// order: each heading line and the text below it.
inline std::vector<std::pair<std::string, std::string>> sectionsStartingWith(const std::string& text,
                                                                             const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t at = text.find("\n" + prefix); at != std::string::npos; at = text.find("\n" + prefix, at + 1)) {
        const size_t lineEnd = text.find('\n', at + 1);
        if (lineEnd == std::string::npos)
            break;
        const std::string heading = text.substr(at + 1, lineEnd - at - 1);
        out.emplace_back(heading, sectionOf(text, heading));
    }
    return out;
}

}  // namespace brntest
