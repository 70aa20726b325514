/*
 * Resolves game paths to container entries and opens, loads, tests or exports them. A path is
 * first turned into a kind, number and index, either from a suffix in its extension or from the
 * hash table of a version-5 game; that triple then picks a TComposedFile, which does the actual
 * reading. Paths that don't belong to a container are opened as plain files. The containers, the
 * hash table and the compiled-game flag are static state shared by these calls. InitMainContainer
 * must run before both Init overloads, because they return early unless it has found a compiled
 * game. Movies take a separate route that hands out file names, if needed of a deciphered
 * temporary copy.
 */
#include "files/composedfileManager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "base/tempfile.h"
#include "base/wxlog.h"
#include "files/entrycontent.h"
#include "files/tfile.h"

namespace {

// Numbered containers named by game data; the number is written with three
// digits, so no game has more.
constexpr long kMaxNumberedContainers = 1000;

// Base 10 is explicit because the fields are zero-padded: "010" must give 10, not octal 8.
long numberValue(const wxString& text) {
    long value = 0;
    text.ToLong(&value, 10);
    return value;
}

// The two named kinds have no letter of their own, so they can't come out of here. The -1 makes
// GetComposedFileInfo reject the path.
int kindOfLetter(wchar_t letter) {
    switch (letter) {
    case L'b': return eContainerMain;
    case L's': return eContainerScene;
    case L'c': return eContainerCharacter;
    case L'm': return eContainerMovie;
    case L'g': return eContainerSavegame;
    case L'i': return eContainerInterface;
    case L'o': return eContainerGame;
    default: return -1;
    }
}

void logPath(const wchar_t* format, const wxString& path) { BRN_LOG(0, format, path); }

// Whether the path is read from a container: any entry in a compiled game,
// savegame entries always. `container` receives the container; null (and
// logged) when it cannot be found.
bool inContainer(const wxFileName& path, TComposedFileInfo& info, TComposedFile*& container) {
    // Savegame entries count even in an uncompiled game; the other kinds then fall through to
    // plain files.
    if (!TComposedFileManager::GetComposedFileInfo(path, info) ||
        !(TComposedFileManager::IsGameCompiled() || info.kind == eContainerSavegame))
        return false;
    container = TComposedFileManager::GetComposedFile(info);
    if (!container)
        logPath(L"Could not find container for file '%s'", path.GetFullPath());
    // Still true when the container is null, so callers must test both: they then fail rather than
    // look for a plain file of that name.
    return true;
}

// A static inside the function is built at first use, so it doesn't depend on the initialisation
// order of other files.
std::mutex& movieCopiesLock() {
    static std::mutex m;
    return m;
}

// Container file -> private copy whose first 300 bytes are deciphered.
std::map<std::wstring, std::string>& movieCopies() {
    // Touch this map only while holding movieCopiesLock().
    static std::map<std::wstring, std::string> copies;
    return copies;
}

}  // namespace

// Brings a path to the form that is hashed: the entry suffix goes and backslashes become slashes,
// so "gfx\a.png" and "gfx/a.png" find the same record.
wxString ComposedLookupKey(const wxString& path) {
    wxString key = StripEntrySuffix(path);
    std::replace(key.begin(), key.end(), L'\\', L'/');
    return key;
}

// Judges by the first four bytes, not by the extension. A file that can't be opened or is shorter
// than that is no container.
bool TComposedFileManager::IsComposedFile(const wxFileName& path) {
    TFile file;
    if (!file.OpenReadFromComposedFile(path, wxString(), 0, 4))
        return false;
    char magic[4];
    if (file.ReadMem(magic, 4) != 4)
        return false;
    // The length is given because magic has no terminating zero.
    return std::string(magic, 4) == "BRN3" || std::string(magic, 4) == "BRN5";
}

bool TComposedFileManager::InitMainContainer(const wxFileName& path, const wxString& password) {
    // Leftover hashes would make GetComposedFileInfo resolve paths against the previous game's
    // table.
    s_hashes.clear();
    s_files.clear();
    // Set from the file's signature alone, so it stays true even if reading the table below fails.
    s_bCompiledGame = IsComposedFile(path);
    s_mainContainer = std::make_unique<TComposedFile>();
    return s_mainContainer->Init(path, password, -1);
}

bool TComposedFileManager::Init(const wxFileName&, const wxString& password, const std::vector<wxString>& containers) {
    if (!s_bCompiledGame)
        return true;
    s_manualContainers.clear();
    if (containers.size() < 2)
        return true;
    // The last name of the list is not opened here: three names give two containers, reached as
    // numbers 1 and 2.
    const size_t count = std::min<size_t>(containers.size() - 1, kMaxNumberedContainers);
    for (size_t k = 0; k < count; ++k) {
        auto c = std::make_unique<TComposedFile>();
        // -2 leaves the extension alone and puts off reading until first use. The object is kept
        // whatever Init returns, since containers are addressed by their position.
        c->Init(wxFileName(containers[k]), password, -2);
        s_manualContainers.push_back(std::move(c));
    }
    return true;
}

// Sets up the containers by kind. The result is true even if one of them can't be read; the
// failure then shows when an entry is requested.
bool TComposedFileManager::Init(const wxFileName&, const wxString& password, long gameCount, const wxFileName& gamePath,
                                long sceneCount, const wxFileName& scenePath, long characterCount,
                                const wxFileName& characterPath, long interfaceCount, const wxFileName& interfacePath,
                                long movieCount, const wxFileName& moviePath) {
    if (!s_bCompiledGame)
        return true;
    if (gameCount > 0) {
        s_gameContainer = std::make_unique<TComposedFile>();
        s_gameContainer->Init(gamePath, password, -1);
    }
    // Replaces one list, also when count is 0, so that no container of an earlier game remains in
    // it.
    auto setUp = [&password](std::vector<std::unique_ptr<TComposedFile>>& list, long count, const wxFileName& path) {
        list.clear();
        if (count > kMaxNumberedContainers) {
            BRN_LOG(1, L"The game names %ld containers for '%s'; only %ld are opened.", count, path.GetFullPath(),
                    kMaxNumberedContainers);
            count = kMaxNumberedContainers;
        }
        for (long i = 0; i < count; ++i) {
            auto c = std::make_unique<TComposedFile>();
            // A single container uses the path as it stands and is read at once. With three, the
            // extension gets 000, 001 and 002 appended and each is read at first use.
            c->Init(path, password, count == 1 ? -1 : i);
            list.push_back(std::move(c));
        }
    };
    setUp(s_sceneContainers, sceneCount, scenePath);
    setUp(s_characterContainers, characterCount, characterPath);
    setUp(s_interfaceContainers, interfaceCount, interfacePath);
    // Only the base path is kept; the number is put into the extension when a movie is requested.
    if (movieCount > 0)
        s_movieComposedFile = moviePath;
    return true;
}

bool TComposedFileManager::SetSavegameFile(const wxFileName& path, const wxString& password) {
    // A fresh object: nothing of the previous savegame may answer for this one.
    s_savegameContainer = std::make_unique<TComposedFile>();
    return s_savegameContainer->Init(path, password, -1);
}

// Fills info from the path. On false, info may already be partly overwritten, so callers must not
// use it then.
bool TComposedFileManager::GetComposedFileInfo(const wxFileName& path, TComposedFileInfo& info) {
    const wxString& full = path.GetFullPath();
    const size_t dot = full.rfind(L'.');
    const wxString ext = dot == wxString::npos ? wxString() : wxString(full.substr(dot + 1));
    const int n = static_cast<int>(ext.size());
    // Without a hash table, "png#001#000004#" means named container 1, entry 4; the number may
    // also have four digits. A '#' at n - 11 marks the form with a kind letter, which is handled
    // below. The minimum of 13 keeps ext[n - 13] inside the string.
    if (s_hashes.empty() && n >= 13 && ext[n - 1] == L'#' &&
        (ext[n - 12] == L'#' || (ext[n - 13] == L'#' && ext[n - 11] != L'#'))) {
        const wxString index = ext.Mid(n - 7, 6);
        const wxString number = ext[n - 13] == L'#' ? ext.Mid(n - 12, 4) : ext.Mid(n - 11, 3);
        // An index field starting with 'm' addresses the container as a whole, hence index -1.
        if (!index.empty() && index[0] == L'm') {
            info.number = numberValue(number);
            info.kind = eContainerNamedVariant;
            info.index = -1;
            return true;
        }
        info.index = numberValue(index);
        info.number = numberValue(number);
        info.kind = eContainerNamed;
        return true;
    }
    // The form with a kind letter: "png#s#003#00012#" gives scene container 3, entry 12.
    if (n >= 13 && ext[n - 1] == L'#' && ext[n - 13] == L'#') {
        const int kind = kindOfLetter(ext[n - 12]);
        if (kind < 0)
            return false;
        info.index = numberValue(ext.Mid(n - 6, 5));
        info.number = numberValue(ext.Mid(n - 10, 3));
        info.kind = kind;
        // With a hash table, only savegame entries are settled by their suffix; for the others the
        // lookup below replaces these values.
        if (kind == eContainerSavegame || s_hashes.empty())
            return true;
    }
    if (s_hashes.empty())
        return false;
    const uint32_t hash = ComposedNameHash(ComposedLookupKey(full));
    // Needs s_hashes in ascending order and parallel to s_files. Only hashes are compared, not the
    // path text.
    auto at = std::lower_bound(s_hashes.begin(), s_hashes.end(), hash);
    if (at == s_hashes.end() || *at != hash)
        return false;
    const size_t pos = static_cast<size_t>(at - s_hashes.begin());
    // This is the position in the global table, not within the container that holds the entry.
    info.index = static_cast<long>(pos);
    info.number = static_cast<int32_t>(s_files[pos].number);
    info.kind = eContainerNamed;
    return true;
}

// With three containers, numbers 0 to 2 match and 3 or -1 give null; -1 is accepted only when the
// list holds exactly one. The list keeps ownership.
TComposedFile* TComposedFileManager::numbered(std::vector<std::unique_ptr<TComposedFile>>& list, long number) {
    if (number >= 0 && number < static_cast<long>(list.size()))
        return list[static_cast<size_t>(number)].get();
    if (number == -1 && list.size() == 1)
        return list[0].get();
    return nullptr;
}

// The returned pointer is borrowed. Movies end in the default case and give null, as they are
// reached through GetComposedMovieFileName.
TComposedFile* TComposedFileManager::GetComposedFile(const TComposedFileInfo& info) {
    switch (info.kind) {
    case eContainerMain: return s_mainContainer.get();
    case eContainerScene: return numbered(s_sceneContainers, info.number);
    case eContainerCharacter: return numbered(s_characterContainers, info.number);
    case eContainerSavegame: return s_savegameContainer.get();
    case eContainerInterface: return numbered(s_interfaceContainers, info.number);
    case eContainerGame: return s_gameContainer.get();
    case eContainerNamed:
    case eContainerNamedVariant:
        // Named containers count from 1, so number 1 is element 0. Number 0, or one past the end,
        // means the main container.
        if (!s_manualContainers.empty() && info.number >= 1 &&
            info.number <= static_cast<long>(s_manualContainers.size()))
            return s_manualContainers[static_cast<size_t>(info.number - 1)].get();
        return s_mainContainer.get();
    default: return nullptr;
    }
}

// Opens a path outside the containers, first as given, then below the asset folder if it is
// relative.
bool TComposedFileManager::openPlain(TFile& file, const wxString& s) {
    const size_t len = s.size();
    wxString name = s;
    // Cuts off an entry suffix of 12 or 13 characters: "a.png#001#000004#" has 17, with a '#' at
    // 17 - 12 = 5, which leaves "a.png". A closing '#' without a matching opening one is refused.
    if (len > 12 && s[len - 1] == L'#') {
        name.clear();
        if (s[len - 13] == L'#')
            name = s.Left(static_cast<int>(len - 13));
        if (s[len - 12] == L'#')
            name = s.Left(static_cast<int>(len - 12));
        if (name.empty())
            return false;
    }
    if (file.OpenRead(wxFileName(name)))
        return true;
    // Where the game builder takes a project's files from.
    const wxFileName relative(name);
    return !s_assetFolder.empty() && !relative.IsAbsolute() &&
           file.OpenRead(wxFileName(s_assetFolder + L"/" + relative.GetFullPath()));
}

// Once a path belongs to a container, a failure there is final and no plain file is tried.
bool TComposedFileManager::Open(TFile& file, const wxFileName& path) {
    TComposedFileInfo info;
    TComposedFile* c = nullptr;
    if (inContainer(path, info, c)) {
        if (!c)
            return false;
        if (!c->Open(file, path, info.index)) {
            BRN_LOG(0, L"Could not open file '%s' in container '%s'", path.GetFullPath(),
                    c->GetFileName().GetFullPath());
            return false;
        }
        return true;
    }
    if (path.GetFullPath().empty())
        return false;
    file.SetOriginalPath(path);
    // A plain file carries no stored form, whatever this TFile held before.
    file.SetContentFlags(0);
    if (!openPlain(file, path.GetFullPath())) {
        logPath(L"%s could not be opened", path.GetFullPath());
        return false;
    }
    return true;
}

// Loads the whole decoded content. On failure out is left empty, and an empty plain file is a
// success with an empty out.
bool TComposedFileManager::GetMemoryFile(TMemoryFile& out, const wxFileName& path) {
    out.ReleaseMemory();
    TComposedFileInfo info;
    TComposedFile* c = nullptr;
    if (inContainer(path, info, c)) {
        if (!c)
            return false;
        long offset = 0, size = 0, recorded = 0;
        uint32_t flags = 0;
        const uint32_t encoded = kContentCompressed | kContentEncrypted | kContentHeaderEncrypted |
                                 kContentPictureHeader | kContentCompressedChunks;
        bool ok = c->GetEntryLocation(info.index, offset, size, flags, &recorded);
        // Entries with none of these flags are stored as they are and can go straight into out,
        // without a second buffer.
        if (ok && !(flags & encoded)) {
            ok = c->GetMemoryFile(out, path, info.index);
        } else if (ok) {
            TMemoryFile stored;
            ok = c->GetMemoryFile(stored, path, info.index) &&
                 DecodeEntryContent(stored.GetSize() ? stored.GetBuffer() : nullptr,
                                    static_cast<size_t>(stored.GetSize()), flags, c->GetPassword(), path.GetFullPath(),
                                    out, path.GetFullPath(), TMemoryBuffer::MaxUncompressedSize,
                                    recorded > 0 ? static_cast<uint64_t>(recorded) : 0);
        }
        // Decoding may have stopped halfway, so partial content is dropped.
        if (!ok) {
            out.ReleaseMemory();
            BRN_LOG(0, L"Could not open file '%s' in container '%s'", path.GetFullPath(),
                    c->GetFileName().GetFullPath());
        }
        return ok;
    }
    if (path.GetFullPath().empty())
        return false;
    TFile file;
    if (!openPlain(file, path.GetFullPath())) {
        logPath(L"Could not open file '%s'", path.GetFullPath());
        return false;
    }
    const long length = file.GetFileLength();
    if (length == 0)
        return true;
    if (!out.Reserve(length)) {
        BRN_LOG(0, L"Memory for memory file '%s' with length %d could not be reserved", path.GetFullPath(),
                static_cast<int>(length));
        return false;
    }
    long got = 0;
    unsigned char* dest = out.GetBuffer();
    // A read may return less than requested, so the loop runs until the full length has arrived or
    // nothing more comes.
    while (got < length) {
        size_t n = file.ReadMem(dest + got, static_cast<size_t>(std::min<long>(length - got, kTransferPiece)));
        if (n == 0)
            break;
        got += static_cast<long>(n);
    }
    if (got < length) {
        out.ReleaseMemory();
        logPath(L"Could not read all of '%s'", path.GetFullPath());
        return false;
    }
    return true;
}

bool TComposedFileManager::GetEntryFlags(const wxFileName& path, uint32_t& flags) {
    TComposedFileInfo info;
    if (!GetComposedFileInfo(path, info))
        return false;
    TComposedFile* c = GetComposedFile(info);
    if (!c)
        return false;
    // The caller's flags are written only on success.
    uint32_t value = 0;
    if (!c->GetEntryFlags(info.index, value))
        return false;
    flags = value;
    return true;
}

// An uncompiled game tries to open the file. In a compiled one nothing is opened: true means that
// the path resolves to an entry or contains a '#', not that the content can be read.
bool TComposedFileManager::FileExists(const wxFileName& path) {
    const wxString& text = path.GetFullPath();
    if (!s_bCompiledGame) {
        TFile file;
        return !text.empty() && openPlain(file, text);
    }
    TComposedFileInfo info;
    if (GetComposedFileInfo(path, info))
        return true;
    return text.find(L'#') != wxString::npos;
}

bool TComposedFileManager::Export(const wxFileName& path, const wxFileName& target, wxFileName& out) {
    TComposedFileInfo info;
    if (!GetComposedFileInfo(path, info))
        return false;
    TComposedFile* c = GetComposedFile(info);
    if (!c)
        return false;
    // Only the target's name and extension are passed on, not its folder: "clip.avi" becomes
    // "clip" and ".avi". The caller must take the resulting path from out.
    const wxString ext = target.GetExt();
    return c->Export(info.index, out, target.GetName(), ext.empty() ? wxString() : L"." + ext);
}

// Pointers that GetComposedFile returned for these three lists are dangling afterwards.
void TComposedFileManager::CleanUp() {
    // The main, game, savegame and named containers, the movie base, the
    // global table and the compiled-game flag stay: lookups after the game
    // control has gone must still resolve (or fail) as a compiled game's.
    s_sceneContainers.clear();
    s_characterContainers.clear();
    s_interfaceContainers.clear();
}

void TComposedFileManager::ReleaseAll() {
    CleanUp();
    s_manualContainers.clear();
    // Fresh objects rather than null, so GetComposedFile still returns an object for these kinds.
    s_mainContainer = std::make_unique<TComposedFile>();
    s_gameContainer = std::make_unique<TComposedFile>();
    s_savegameContainer = std::make_unique<TComposedFile>();
    s_movieComposedFile.Clear();
    s_hashes.clear();
    s_files.clear();
    s_bCompiledGame = false;
}

// ---------------------------------------------------------------------------
// Movies

bool TComposedFileManager::GetComposedMovieFileName(const wxFileName& path, wxFileName& out) {
    if (!s_hashes.empty()) {
        const uint32_t hash = ComposedNameHash(ComposedLookupKey(path.GetFullPath()));
        auto at = std::lower_bound(s_hashes.begin(), s_hashes.end(), hash);
        if (at != s_hashes.end() && *at == hash) {
            const SEntryInfo2& record = s_files[static_cast<size_t>(at - s_hashes.begin())];
            TComposedFileInfo info;
            info.kind = eContainerNamed;
            info.number = static_cast<int32_t>(record.number);
            TComposedFile* c = GetComposedFile(info);
            if (!c)
                return false;
            out = c->GetFileName();
            // The caller gets a file name without a position, so this works only for a movie that
            // starts at the container's first byte. out is set even when the result is false.
            return record.offset == 0;
        }
    }
    TComposedFileInfo info;
    if (!GetComposedFileInfo(path, info))
        return false;
    if (info.kind == eContainerNamedVariant && !s_manualContainers.empty() && info.number >= 1 &&
        info.number <= static_cast<long>(s_manualContainers.size())) {
        out = s_manualContainers[static_cast<size_t>(info.number - 1)]->GetFileName();
        return true;
    }
    if (info.kind == eContainerMovie && info.number >= 0) {
        out = s_movieComposedFile;
        // Number 3 gives the extension "bv003".
        out.SetExt(wxString::Format(L"bv%03ld", info.number));
        return true;
    }
    return false;
}

// The first call for a container makes a deciphered copy, the next one deletes it. Which of the
// two happens depends only on whether movieCopies() knows the container.
bool TComposedFileManager::toggleMovieCopy(const wxFileName& path, wxFileName* out, const wxString& password) {
    TComposedFileInfo info;
    if (!GetComposedFileInfo(path, info) || info.kind != eContainerMovie || info.number < 0)
        return false;
    wxFileName container = s_movieComposedFile;
    container.SetExt(wxString::Format(L"bv%03ld", info.number));
    const std::wstring key = container.GetFullPath();

    // Held during the whole copy, so two threads can't both make one for the same container.
    std::lock_guard<std::mutex> guard(movieCopiesLock());
    auto known = movieCopies().find(key);
    if (known != movieCopies().end()) {
        // Toggling back: the copy goes, the installed file was never touched.
        wxRemoveFile(wxString(known->second));
        movieCopies().erase(known);
        if (out)
            *out = container;
        return true;
    }
    wxFile in;
    if (!in.Open(container.GetFullPath(), "rb"))
        return false;
    TMemoryBuffer piece;
    piece.Init(kEncryptedHeaderBytes + 16);
    unsigned char head[kEncryptedHeaderBytes];
    size_t got = in.Read(head, sizeof head);
    if (got == 0)
        return false;
    piece.AppendData(head, got);
    // Only the head is enciphered; the rest is copied unchanged below. A file shorter than the
    // head is deciphered as far as it goes.
    piece.Decrypt(password, nullptr, 0);
    const wxString ext = container.GetExt();
    wxFileName copy = TTempFile::AddTempFile(L"movie", ext.empty() ? wxString() : L"." + ext);
    if (!copy.IsOk())
        return false;
    wxFile dest;
    bool ok = dest.Open(copy.GetFullPath(), "wb") && dest.Write(piece.GetData(), piece.GetLen()) == piece.GetLen();
    std::unique_ptr<unsigned char[]> scratch(new unsigned char[kTransferPiece]);
    while (ok) {
        size_t n = in.Read(scratch.get(), kTransferPiece);
        if (n == 0)
            break;
        ok = dest.Write(scratch.get(), n) == n;
    }
    // Close() comes first in the expression so that it runs even after a failed write, and its own
    // failure counts too.
    ok = dest.Close() && ok;
    if (!ok) {
        wxRemoveFile(copy.GetFullPath());
        return false;
    }
    // Recorded only once the copy is complete, so after a failure the next call starts afresh.
    movieCopies()[key] = copy.GetFullPath().mb_str();
    if (out)
        *out = copy;
    return true;
}

// Must alternate with EncryptComposedFile: a second call in a row would delete the copy and return
// the installed container.
bool TComposedFileManager::DecryptComposedFile(const wxFileName& path, wxFileName& out, const wxString& password) {
    return toggleMovieCopy(path, &out, password);
}

// Passes no out, as the caller only wants the copy made by DecryptComposedFile removed.
bool TComposedFileManager::EncryptComposedFile(const wxFileName& path, const wxString& password) {
    return toggleMovieCopy(path, nullptr, password);
}
