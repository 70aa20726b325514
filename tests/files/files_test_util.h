// Shared helpers of the container tests: a private folder, file helpers and a
// capture of the log lines written while a test runs.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/membuffer.h"
#include "base/wxlog.h"
#include "base/wxstring.h"
#include "files/composedfileManager.h"
#include "testutil/fsutil.h"

namespace filestest {

// The shared scratch folder, with the container tests' own spellings.
class TempDir : public brntest::TempDir {
public:
    TempDir() : brntest::TempDir("brnfiles") {}
    const std::string& str() const { return path(); }
    std::string file(const std::string& name) const { return *this / name; }
    wxString wfile(const std::string& name) const { return wxString(file(name)); }
};

// Like the shared one, but makes missing parent folders first.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    brntest::writeBytes(path, bytes);
}

using brntest::readBytes;

inline std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Text that compresses well but is not trivially repetitive.
inline std::string textBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"scene ", "actor ", "door ", "key ", "lamp\n", "walk ", "talk ", "take "};
    std::string s;
    s.reserve(n);
    while (s.size() < n)
        s += words[rng() % 8];
    s.resize(n);
    return s;
}

inline uint32_t be32(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

inline std::string u32be(uint32_t v) {
    std::string s(4, '\0');
    s[0] = static_cast<char>(v >> 24);
    s[1] = static_cast<char>(v >> 16);
    s[2] = static_cast<char>(v >> 8);
    s[3] = static_cast<char>(v);
    return s;
}

// Everything logged while it lives goes to a temporary file it can read back.
class LogCapture {
public:
    LogCapture() : stream_(std::tmpfile()), target_(stream_) { old_ = wxLog::SetActiveTarget(&target_); }
    ~LogCapture() {
        wxLog::SetActiveTarget(old_);
        if (stream_)
            std::fclose(stream_);
    }
    std::string text() {
        std::fflush(stream_);
        std::rewind(stream_);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stream_)) > 0)
            out.append(buf, n);
        std::fseek(stream_, 0, SEEK_END);
        return out;
    }
    bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }

private:
    FILE* stream_;
    wxLogStderr target_;
    wxLogStderr* old_ = nullptr;
};

// Every test starts and ends with an empty registry.
struct RegistryReset {
    RegistryReset() { TComposedFileManager::ReleaseAll(); }
    ~RegistryReset() { TComposedFileManager::ReleaseAll(); }
};

// A compiled version-3 game whose main container has no entries.
inline void openEmptyVersion3Game(const TempDir& dir) {
    TMemoryBuffer block;
    block << "HDREND";
    writeBytes(dir.file("game.brn"), "BRN3" + u32be(0) + std::string(reinterpret_cast<char*>(block.GetData()), 6));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L""));
}

}  // namespace filestest
