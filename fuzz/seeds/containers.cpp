// Containers written by the container writer: a game's main container and a
// savegame, with entries stored plain, compressed, enciphered and in chunks,
// under the password the fuzz target opens them with. The target's first byte
// is the content flags for its stand-alone decoding; the rest is the file.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxlog.h"
#include "files/composedfile.h"
#include "files/tfile.h"
#include "seeds.h"

namespace {

// The only file in `dir`, read whole.
std::string onlyFile(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file())
            return TFuzzSeeds::ReadFile(e.path().string());
    return std::string();
}

std::string text(size_t n) {
    static const char* words[] = {"scene ", "actor ", "door ", "lamp\n"};
    std::string s;
    while (s.size() < n)
        s += words[s.size() % 4];
    s.resize(n);
    return s;
}

// A container of `kind` holding the given entries, each added with `flags`.
std::string container(const std::string& scratch, const std::string& tag, TContainerTypeEnum kind,
                      const std::vector<const wchar_t*>& names, int flags, bool asFiles) {
    const std::string dir = scratch + "/" + tag;
    std::filesystem::create_directories(dir + "/src");
    TComposedFile f;
    f.InitForWrite(-1, kind, true);
    TComposedPathMap map(16);
    std::vector<TMemoryBuffer> buffers(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string content = text(40 + 97 * i);
        wxString entry;
        if (asFiles) {
            // A file keeps its own path as the entry's name; chunks are for files only.
            const std::string path = dir + "/src/" + wxString(names[i]).mb_str();
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            FILE* out = std::fopen(path.c_str(), "wb");
            if (!out)
                continue;
            std::fwrite(content.data(), 1, content.size(), out);
            std::fclose(out);
            f.AddFileAs(wxFileName(wxString(path)), wxString(names[i]), entry, flags);
        } else {
            buffers[i].AppendData(content.data(), static_cast<unsigned long>(content.size()));
            f.AddData(buffers[i], wxFileName(names[i]), entry, flags);
        }
    }
    const wxFileName target(wxString(dir + "/out.brn"));
    if (!f.WriteToDisk(true, target, L"pw"))
        return std::string();
    std::filesystem::remove_all(dir + "/src");
    // Only a container whose table reads back (deciphered with the password)
    // makes a seed: it is what lets the fuzzer reach the record checks.
    TComposedFile check;
    if (!check.Init(target, L"pw", -1) || check.GetNumberOfEntries() != names.size()) {
        std::fprintf(stderr, "container seed %s does not read back\n", tag.c_str());
        return std::string();
    }
    return onlyFile(dir);
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    wxLog::loglevel = -1;
    const std::vector<const wchar_t*> game = {L"game.pkb", L"x.png", L"scene/a.txt"};
    const std::vector<const wchar_t*> save = {L"btp_savedata.xml", L"btp_savepic1.webp"};
    struct Kind {
        const char* name;
        int flags;
        bool files;
    } kinds[] = {
        {"plain", 0, false},
        {"compressed", kContentCompressed, false},
        {"enciphered", kContentEncrypted, false},
        {"compressed-enciphered", kContentCompressed | kContentEncrypted, false},
        {"chunks", kContentCompressedChunks, true},
        {"header-enciphered", kContentHeaderEncrypted, true},
    };
    int n = 0;
    for (const Kind& k : kinds) {
        const std::string tag = std::string(k.name) + std::to_string(n++);
        const std::string main = container(seeds.Scratch(), "main-" + tag, eContainerMain, game, k.flags, k.files);
        if (!main.empty())
            seeds.Add(std::string("main-") + k.name, std::string(1, static_cast<char>(k.flags)) + main);
        const std::string sav = container(seeds.Scratch(), "save-" + tag, eContainerSavegame, save, k.flags, k.files);
        if (!sav.empty())
            seeds.Add(std::string("save-") + k.name, std::string(1, static_cast<char>(k.flags)) + sav);
    }
    // Stored entry data alone, for the decoder: a zlib stream.
    TMemoryBuffer zip;
    const std::string content = text(500);
    zip.AppendData(content.data(), static_cast<unsigned long>(content.size()));
    if (zip.Compress())
        seeds.Add("entry-compressed", std::string(1, static_cast<char>(kContentCompressed)) +
                                          std::string(reinterpret_cast<const char*>(zip.GetData()), zip.GetLen()));
}
