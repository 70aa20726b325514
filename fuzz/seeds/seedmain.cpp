// Writes the seed inputs of one fuzz target into the folder named by its only
// argument (made if missing). Fails when the target made no seed, so that a
// broken writer shows at build time instead of as an unseeded fuzzer.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "seeds.h"

std::string TFuzzSeeds::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <seed folder>\n";
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path out(argv[1]);
    fs::create_directories(out, ec);
    std::string pattern = (fs::temp_directory_path(ec) / "brn_seeds_XXXXXX").string();
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back('\0');
    if (!mkdtemp(tmpl.data())) {
        std::cerr << "cannot make a scratch folder\n";
        return 1;
    }
    TFuzzSeeds seeds(tmpl.data());
    BrnFuzzSeeds(seeds);
    fs::remove_all(seeds.Scratch(), ec);
    if (seeds.All().empty()) {
        std::cerr << argv[0] << ": no seeds made\n";
        return 1;
    }
    for (const auto& [name, bytes] : seeds.All()) {
        std::ofstream file(out / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "cannot write seed " << name << "\n";
            return 1;
        }
    }
    return 0;
}
