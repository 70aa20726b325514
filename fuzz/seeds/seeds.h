#pragma once
// Seed inputs of one fuzz target, made by the project's own writers when the
// fuzzers are built. fuzz/seeds/<target>.cpp defines BrnFuzzSeeds, which adds
// the target's inputs; the shared main (seedmain.cpp) writes each into the
// folder it is given, which `make fuzz` hands to the target beside its corpus.

#include <string>
#include <utility>
#include <vector>

class TFuzzSeeds {
public:
    explicit TFuzzSeeds(std::string scratch) : m_scratch(std::move(scratch)) {}

    // One input, stored as the file `name` (letters, digits, '-', '_', '.').
    void Add(const std::string& name, std::string bytes) { m_seeds.emplace_back(name, std::move(bytes)); }
    // An empty private folder for writers that work on files; removed afterwards.
    const std::string& Scratch() const { return m_scratch; }
    // The whole content of a file, empty when it cannot be read.
    static std::string ReadFile(const std::string& path);

    const std::vector<std::pair<std::string, std::string>>& All() const { return m_seeds; }

private:
    std::string m_scratch;
    std::vector<std::pair<std::string, std::string>> m_seeds;
};

// Defined once per target in fuzz/seeds/<target>.cpp.
void BrnFuzzSeeds(TFuzzSeeds& seeds);
