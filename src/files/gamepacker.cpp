/*
 * Turns game paths and their content into container files. Each path becomes a TPackSource that
 * names a file or holds a buffer, and writeContainers adds the sources to the containers and
 * writes those out, the data containers before the main one. PackFiles merges its two maps, stages
 * content on disk where an entry has to be made from a file, and removes the stage after the
 * write. PackDirectory builds its sources from a listing, while WriteSavegame fills a single
 * container directly.
 */
#include "files/gamepacker.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/membuffer.h"
#include "base/wxdir.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "files/composedfile.h"
#include "files/tfile.h"

namespace {

// Forms of an entry that only a file source can produce.
constexpr uint32_t kFileOnlyFlags =
    kContentHeaderEncrypted | kContentPictureHeader | kContentCompressedChunks | kContentCompanion;

// The path is split at '/' and each part compared whole, so "a/../b" is refused while "a..b"
// passes. PackFiles joins accepted paths to its stage directory, and a ".." part or a leading
// slash would lead out of it.
bool safeGamePath(const wxString& path) {
    if (path.empty() || path[0] == L'/' || path[0] == L'\\')
        return false;
    for (const wxString& part : wxString(path).Split(L'/'))
        if (part == L".." || part.Find(L"\\") >= 0)
            return false;
    return true;
}

// A set buffer decides the kind: writeContainers then takes the content from it and does not look
// at file.
struct TPackSource {
    wxString gamePath;
    wxFileName file;                        // a file source
    std::unique_ptr<TMemoryBuffer> buffer;  // or a buffer source
    uint32_t flags = 0;
    // Feeds only the byte count given to the progress callback.
    uint64_t size = 0;  // the bytes it has before packing
};

// Stops at the first failure and returns false with result untouched. Containers already written
// by then are not removed here.
bool writeContainers(std::vector<TPackSource>& sources, const wxFileName& mainFile, const TGamePackOptions& options,
                     TGamePack* result) {
    // A negative count acts like 0: everything goes into the main container.
    const int named = options.dataContainers < 0 ? 0 : options.dataContainers;
    std::vector<std::unique_ptr<TComposedFile>> data;
    TComposedFile main;
    main.InitForWrite(-1, eContainerMain, true);
    wxFileName mainTarget = mainFile;
    mainTarget.SetExt(L"brn");
    TGamePack pack;
    pack.mainFile = mainTarget;
    const std::vector<wxFileName> names = TGamePacker::DataContainerFiles(mainTarget, named);
    // Container numbers start at 1 while names and data are indexed from 0, hence the k - 1.
    for (int k = 1; k <= named; ++k) {
        auto c = std::make_unique<TComposedFile>();
        const wxFileName& name = names[static_cast<size_t>(k - 1)];
        c->InitForWrite(k, name, true, false);
        pack.containerList.push_back(name.GetFullPath());
        data.push_back(std::move(c));
    }
    pack.containerList.push_back(mainTarget.GetFullPath());
    // Which source each container's entries come from, for the progress.
    std::vector<std::vector<size_t>> entrySources(static_cast<size_t>(named) + 1);
    for (size_t i = 0; i < sources.size(); ++i) {
        TPackSource& s = sources[i];
        const bool inData = named > 0 && !options.inMainContainer.count(s.gamePath);
        // The index i also counts sources that stay in the main container. With two data
        // containers and source 1 kept in main, sources 0, 2, 3 and 4 go to data[0], data[0],
        // data[1] and data[0]. The main container uses the slot after the last data container.
        const size_t k = inData ? i % static_cast<size_t>(named) : static_cast<size_t>(named);
        TComposedFile& c = inData ? *data[k] : main;
        // The position in this list has to equal the entry number the container reports while
        // writing, so sources are recorded in the order they are added.
        entrySources[k].push_back(i);
        wxString entryName;
        bool added = s.buffer ? c.AddData(*s.buffer, wxFileName(s.gamePath), entryName, static_cast<int>(s.flags))
                              : c.AddFileAs(s.file, s.gamePath, entryName, static_cast<int>(s.flags));
        if (!added)
            return false;
        pack.entryNames[s.gamePath] = entryName;
    }
    size_t entriesDone = 0;
    uint64_t bytesDone = 0;
    auto progressOf = [&](size_t k) -> TBuildProgress {
        if (!options.progress)
            return {};
        // k is captured by value because it is a parameter of progressOf and is gone once that
        // returns. The rest is captured by reference and lives until writeContainers ends.
        return [&, k](int entry) {
            if (entry < 0 || static_cast<size_t>(entry) >= entrySources[k].size())
                return;
            ++entriesDone;
            // Both totals run on across containers: entries of 10 and then 30 bytes report (1, 10)
            // and (2, 40).
            bytesDone += sources[entrySources[k][static_cast<size_t>(entry)]].size;
            options.progress(entriesDone, bytesDone);
        };
    };
    // Maps full paths to the open containers for the main container's write, which therefore comes
    // last. The pointers are borrowed from data and main.
    TComposedFileMap all(64);
    for (size_t k = 0; k < data.size(); ++k) {
        TComposedFile& c = *data[k];
        if (!c.WriteToDisk(false, options.password, nullptr, progressOf(k)))
            return false;
        all.put(std::string(c.GetFileName().GetFullPath().mb_str()), &c);
    }
    all.put(std::string(mainTarget.GetFullPath().mb_str()), &main);
    if (!main.WriteToDisk(true, mainTarget, options.password, nullptr, progressOf(static_cast<size_t>(named)), &all))
        return false;
    if (result)
        *result = std::move(pack);
    return true;
}

// An override replaces the general flags and is not merged with them, so a path mapped to 0 gets
// no flags at all.
uint32_t flagsFor(const TGamePackOptions& options, const wxString& path) {
    auto it = options.flagsByPath.find(path);
    return it != options.flagsByPath.end() ? it->second : options.flags;
}

}  // namespace

bool TGamePacker::PackFiles(const std::map<wxString, std::string>& files, const wxFileName& mainFile,
                            const TGamePackOptions& options, TGamePack* result) {
    return PackFiles(files, {}, mainFile, options, result);
}

bool TGamePacker::PackFiles(const std::map<wxString, std::string>& files, const std::map<wxString, wxFileName>& onDisk,
                            const wxFileName& mainFile, const TGamePackOptions& options, TGamePack* result) {
    // Every game path once, in path order (which spreads the entries over
    // the data containers).
    std::set<wxString> paths;
    for (const auto& entry : files)
        paths.insert(entry.first);
    for (const auto& entry : onDisk)
        paths.insert(entry.first);
    auto has = [&](const wxString& path) { return files.count(path) || onDisk.count(path); };
    std::string stage;
    std::vector<TPackSource> sources;
    bool ok = true;
    // Bytes, or a copy of a file, staged beside the target.
    auto staged = [&](const wxString& path, const std::string* bytes, const wxFileName* file) -> std::string {
        // The directory is made on first use, so a pack that stages nothing creates none.
        if (stage.empty()) {
            std::string pattern = std::string(mainFile.GetFullPath().mb_str()) + ".stageXXXXXX";
            // mkdtemp overwrites the X's in place, so pattern holds the real directory name
            // afterwards.
            if (!mkdtemp(pattern.data()))
                return std::string();
            stage = pattern;
        }
        const std::filesystem::path target = std::filesystem::path(stage) / std::string(path.mb_str());
        std::error_code ec;
        // An error here is not tested by itself: the copy or open below fails if the directory is
        // absent.
        std::filesystem::create_directories(target.parent_path(), ec);
        if (file) {
            std::filesystem::copy_file(std::string(file->GetFullPath().mb_str()), target,
                                       std::filesystem::copy_options::overwrite_existing, ec);
            return ec ? std::string() : target.string();
        }
        wxFile out;
        const bool written =
            out.Open(wxString(target.string()), "wb") && out.Write(bytes->data(), bytes->size()) == bytes->size();
        // Close comes first in the condition so that it also runs after a failed write.
        return out.Close() && written ? target.string() : std::string();
    };
    for (const wxString& path : paths) {
        if (!safeGamePath(path)) {
            BRN_LOG(0, L"Cannot pack '%s': not a relative game path.", path);
            ok = false;
            break;
        }
        if (path.EndsWith(L".tsv")) {
            // A companion travels inside the entry of its file, not as one of its own.
            const wxString owner = path.Left(static_cast<int>(path.size()) - 4);
            if (has(owner) && (flagsFor(options, owner) & kContentCompanion))
                continue;
        }
        const auto inMemory = files.find(path);
        const std::string* bytes = inMemory != files.end() ? &inMemory->second : nullptr;
        // The lookup cannot miss: a path not in files came from onDisk.
        const wxFileName* file = bytes ? nullptr : &onDisk.at(path);
        TPackSource s;
        s.gamePath = path;
        s.flags = flagsFor(options, path);
        if (bytes) {
            s.size = bytes->size();
        } else {
            wxStructStat st;
            wxStat(*file, &st);
            s.size = static_cast<uint64_t>(st.st_size);
        }
        const auto companion = files.find(path + L".tsv");
        // A file on disk whose companion is not in memory skips this branch and is read where it
        // lies.
        if ((s.flags & kContentCompanion) && (bytes || companion != files.end())) {
            // The player reads a companion from beside its file: both are
            // staged, so that the companion read is the one given here.
            const std::string copy = staged(path, bytes, file);
            if (copy.empty())
                ok = false;
            // As with the files themselves, a companion in memory wins over one on disk. With
            // neither, only the file is staged.
            if (ok && companion != files.end() && staged(path + L".tsv", &companion->second, nullptr).empty())
                ok = false;
            if (ok && companion == files.end() && onDisk.count(path + L".tsv") &&
                staged(path + L".tsv", nullptr, &onDisk.at(path + L".tsv")).empty())
                ok = false;
            s.file = wxFileName(wxString(copy));
        } else if (file) {
            s.file = *file;
        } else if (s.flags & kFileOnlyFlags) {
            // These forms are made from files.
            const std::string copy = staged(path, bytes, nullptr);
            if (copy.empty())
                ok = false;
            s.file = wxFileName(wxString(copy));
        } else {
            s.buffer = std::make_unique<TMemoryBuffer>();
            s.buffer->AppendData(bytes->data(), static_cast<unsigned long>(bytes->size()));
        }
        sources.push_back(std::move(s));
        // After a failed staging the last source may name no file; leaving with ok false keeps
        // writeContainers from seeing it.
        if (!ok)
            break;
    }
    if (ok)
        ok = writeContainers(sources, mainFile, options, result);
    // The stage can go only now, since sources name files inside it that writeContainers reads. A
    // failed removal does not change the result.
    if (!stage.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(stage, ec);
    }
    return ok;
}

// Nothing is staged and companions get no special treatment: each listed file, ".tsv" ones
// included, becomes an entry of its own.
bool TGamePacker::PackDirectory(const wxString& dir, const wxFileName& mainFile, const TGamePackOptions& options,
                                TGamePack* result) {
    std::vector<wxString> files;
    wxDir::GetAllFiles(dir, files);
    std::vector<TPackSource> sources;
    for (const wxString& rel : files) {
        TPackSource s;
        s.gamePath = rel;
        // Game paths use '/', and the lookups in flagsByPath and inMainContainer compare them
        // exactly.
        std::replace(s.gamePath.begin(), s.gamePath.end(), L'\\', L'/');
        s.file = wxFileName(dir + L"/" + rel);
        s.flags = flagsFor(options, s.gamePath);
        sources.push_back(std::move(s));
    }
    return writeContainers(sources, mainFile, options, result);
}

// Only the extension differs from the main file: "game.brn" with count 2 gives "game.d01" and
// "game.d02". A count of 0 or less gives an empty list.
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
    // Keeps the buffers alive until WriteToDisk has returned, so the container can still read them
    // during the write.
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
