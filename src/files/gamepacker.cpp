#include "files/gamepacker.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/membuffer.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "files/composedfile.h"
#include "files/tfile.h"

namespace {

// Forms of an entry that only a file source can produce.
constexpr uint32_t kFileOnlyFlags = kContentHeaderEncrypted | kContentPictureHeader | kContentCompressedChunks | kContentCompanion;

bool safeGamePath(const wxString& path) {
    if (path.empty() || path[0] == L'/' || path[0] == L'\\') return false;
    for (const wxString& part : wxString(path).Split(L'/'))
        if (part == L".." || part.Find(L"\\") >= 0) return false;
    return true;
}

struct TPackSource {
    wxString gamePath;
    wxFileName file;                        // a file source
    std::unique_ptr<TMemoryBuffer> buffer;  // or a buffer source
    uint32_t flags = 0;
};

bool writeContainers(std::vector<TPackSource>& sources, const wxFileName& mainFile, const TGamePackOptions& options,
                     TGamePack* result) {
    const int named = options.dataContainers < 0 ? 0 : options.dataContainers;
    std::vector<std::unique_ptr<TComposedFile>> data;
    TComposedFile main;
    main.InitForWrite(-1, eContainerMain, true);
    wxFileName mainTarget = mainFile;
    mainTarget.SetExt(L"brn");
    TGamePack pack;
    pack.mainFile = mainTarget;
    const std::vector<wxFileName> names = TGamePacker::DataContainerFiles(mainTarget, named);
    for (int k = 1; k <= named; ++k) {
        auto c = std::make_unique<TComposedFile>();
        const wxFileName& name = names[static_cast<size_t>(k - 1)];
        c->InitForWrite(k, name, true, false);
        pack.containerList.push_back(name.GetFullPath());
        data.push_back(std::move(c));
    }
    pack.containerList.push_back(mainTarget.GetFullPath());
    for (size_t i = 0; i < sources.size(); ++i) {
        TPackSource& s = sources[i];
        TComposedFile& c =
            named > 0 && !options.inMainContainer.count(s.gamePath) ? *data[i % static_cast<size_t>(named)] : main;
        wxString entryName;
        bool added = s.buffer ? c.AddData(*s.buffer, wxFileName(s.gamePath), entryName, static_cast<int>(s.flags))
                              : c.AddFileAs(s.file, s.gamePath, entryName, static_cast<int>(s.flags));
        if (!added) return false;
        pack.entryNames[s.gamePath] = entryName;
    }
    TComposedFileMap all(64);
    for (auto& c : data) {
        if (!c->WriteToDisk(false, options.password)) return false;
        all.put(std::string(c->GetFileName().GetFullPath().mb_str()), c.get());
    }
    all.put(std::string(mainTarget.GetFullPath().mb_str()), &main);
    if (!main.WriteToDisk(true, mainTarget, options.password, nullptr, {}, &all)) return false;
    if (result) *result = std::move(pack);
    return true;
}

uint32_t flagsFor(const TGamePackOptions& options, const wxString& path) {
    auto it = options.flagsByPath.find(path);
    return it != options.flagsByPath.end() ? it->second : options.flags;
}

}  // namespace

bool TGamePacker::PackFiles(const std::map<wxString, std::string>& files, const wxFileName& mainFile,
                            const TGamePackOptions& options, TGamePack* result) {
    std::string stage;
    std::vector<TPackSource> sources;
    bool ok = true;
    for (const auto& [path, bytes] : files) {
        if (!safeGamePath(path)) {
            if (wxLog::loglevel >= 0) wxLog::log(0, L"Cannot pack '%s': not a relative game path.", path);
            ok = false;
            break;
        }
        if (path.EndsWith(L".tsv")) {
            // A companion travels inside the entry of its file, not as one of its own.
            const wxString owner = path.Left(static_cast<int>(path.size()) - 4);
            if (files.count(owner) && (flagsFor(options, owner) & kContentCompanion)) continue;
        }
        TPackSource s;
        s.gamePath = path;
        s.flags = flagsFor(options, path);
        if (s.flags & kFileOnlyFlags) {
            // These forms are made from files: stage the bytes beside the target.
            if (stage.empty()) {
                std::string pattern = std::string(mainFile.GetFullPath().mb_str()) + ".stageXXXXXX";
                if (!mkdtemp(pattern.data())) {
                    ok = false;
                    break;
                }
                stage = pattern;
            }
            std::filesystem::path file = std::filesystem::path(stage) / std::string(path.mb_str());
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
            wxFile out;
            if (!out.Open(wxString(file.string()), "wb") || out.Write(bytes.data(), bytes.size()) != bytes.size()) ok = false;
            if (!out.Close()) ok = false;
            s.file = wxFileName(wxString(file.string()));
            auto companion = files.find(path + L".tsv");
            if ((s.flags & kContentCompanion) && companion != files.end()) {
                wxFile tsv;
                const std::string& extra = companion->second;
                if (!tsv.Open(wxString(file.string() + ".tsv"), "wb") || tsv.Write(extra.data(), extra.size()) != extra.size())
                    ok = false;
                if (!tsv.Close()) ok = false;
            }
        } else {
            s.buffer = std::make_unique<TMemoryBuffer>();
            s.buffer->AppendData(bytes.data(), static_cast<unsigned long>(bytes.size()));
        }
        sources.push_back(std::move(s));
        if (!ok) break;
    }
    if (ok) ok = writeContainers(sources, mainFile, options, result);
    if (!stage.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(stage, ec);
    }
    return ok;
}

bool TGamePacker::PackDirectory(const wxString& dir, const wxFileName& mainFile, const TGamePackOptions& options,
                                TGamePack* result) {
    std::vector<wxString> files;
    wxDir::GetAllFiles(dir, files);
    std::vector<TPackSource> sources;
    for (const wxString& rel : files) {
        TPackSource s;
        s.gamePath = rel;
        std::replace(s.gamePath.begin(), s.gamePath.end(), L'\\', L'/');
        s.file = wxFileName(dir + L"/" + rel);
        s.flags = flagsFor(options, s.gamePath);
        sources.push_back(std::move(s));
    }
    return writeContainers(sources, mainFile, options, result);
}

std::vector<wxFileName> TGamePacker::DataContainerFiles(const wxFileName& mainFile, int count) {
    std::vector<wxFileName> names;
    for (int k = 1; k <= count; ++k) {
        wxFileName name = mainFile;
        name.SetExt(wxString::Format(L"d%02d", k));
        names.push_back(name);
    }
    return names;
}

bool TGamePacker::WriteSavegame(const wxFileName& file, const std::vector<std::pair<wxString, std::string>>& entries,
                                const wxString& password) {
    TComposedFile c;
    c.InitForWrite(-1, eContainerSavegame, true);
    std::vector<std::unique_ptr<TMemoryBuffer>> buffers;
    for (const auto& [name, bytes] : entries) {
        auto b = std::make_unique<TMemoryBuffer>();
        b->AppendData(bytes.data(), static_cast<unsigned long>(bytes.size()));
        wxString entryName;
        c.AddData(*b, wxFileName(name), entryName, 0);
        buffers.push_back(std::move(b));
    }
    return c.WriteToDisk(true, file, password);
}
