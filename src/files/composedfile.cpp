/*
 * Reads and writes container files that pack many entries into one file, located by a table of
 * offsets, sizes and flags. For reading, Init notes the name and password, InitEntries reads the
 * table under a lock at the latest when an entry is located, and locate turns an index into the
 * byte range that Open and GetMemoryFile use. A compiled game's table goes into static tables of
 * TComposedFileManager, which containers without entries of their own share. For writing,
 * InitForWrite comes first, the Add methods then collect entries and hand back their names, and
 * WriteToDisk pastes the data, fills in the table afterwards and renames a temporary file over the
 * target.
 */
#include "files/composedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/atomicfile.h"
#include "base/tempfile.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "files/entrycontent.h"
#include "files/tfile.h"

namespace {

// Offsets and sizes in a container are signed 32-bit values.
constexpr long kMaxContainerOffset = 0x7FFFFFFF;

// Numbers are stored high byte first: the bytes 00 00 01 02 give 258. Each high byte is widened
// before its shift, so a first byte of 0x80 or more does not run into an int's sign bit.
uint32_t readU32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The counterpart of readU32: the buffer has to take the value as four bytes, high byte first, or
// the table sizes computed below no longer fit.
void appendU32(TMemoryBuffer& b, uint32_t v) { b << static_cast<unsigned long>(v); }

// Entry names and path map keys go through this, so "a\b.png" and "a/b.png" count as one name and
// get one hash.
wxString withSlashes(wxString text) {
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

// Zero-filled decimal with the sign in front ("-01" for -1 in three places),
// as entry names have it; the engine's formatter puts the fill before the sign.
wxString paddedNumber(long value, int width) {
    char text[32];
    // The width is a minimum and includes the sign: 7 in three places gives "007", while 1234
    // stays "1234" and makes the name longer.
    std::snprintf(text, sizeof text, "%0*ld", width, value);
    return wxString(text);
}

void logError(const wchar_t* format, const wxString& a) { BRN_LOG(0, format, a); }

}  // namespace

// A one-at-a-time hash with a 64-bit running state that is cut to 32 bits at the end. The wide
// state matters: its upper bits come back down through the right shifts, so a 32-bit state would
// give other values for longer names. An empty name gives 0 and "a" gives 0xCA2E9442. Case is not
// folded, so names must be spelled alike when written and looked up.
uint32_t ComposedNameHash(const wxString& name) {
    uint64_t h = 0;
    for (wchar_t unit : name) {
        if (unit == 0)
            break;
        h += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(unit)));
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    uint32_t x = static_cast<uint32_t>(h ^ (h >> 11));
    return x + (x << 15);
}

// The letter stands in the entry name's suffix. Kinds without a case of their own, the main
// container among them, share 'b'.
wchar_t ComposedKindLetter(long kind) {
    switch (kind) {
    case eContainerScene: return L's';
    case eContainerCharacter: return L'c';
    case eContainerMovie: return L'm';
    case eContainerSavegame: return L'g';
    case eContainerInterface: return L'i';
    case eContainerGame: return L'o';
    default: return L'b';
    }
}

// ---------------------------------------------------------------------------
// Reading

bool TComposedFile::Init(const wxFileName& name, const wxString& password, long number) {
    m_fileName = name;
    m_password = password;
    m_failed = false;
    m_readPending = true;
    // With -1 the table is read at once and its result returned. For other numbers nothing is
    // opened yet, so true says nothing about the file; the first access reads it.
    if (number == -1)
        return InitEntries();
    // Numbered containers carry the number directly behind the name: "data.bs" with number 7
    // becomes "data.bs007". Negative numbers leave the name as given.
    if (number >= 0)
        m_fileName = wxFileName(name.GetFullPath() + paddedNumber(number, 3));
    return true;
}

bool TComposedFile::InitEntries() {
    // A table that was read or refused is answered from m_failed without taking the lock. A file
    // that could not be opened leaves m_retryPending set, so the next call tries it again.
    if (!m_readPending && !m_retryPending)
        return !m_failed;
    wxCriticalSectionLocker lock(m_lock);
    // Asked again under the lock, since another thread may have read the table while this one
    // waited for it.
    if (!m_readPending && !m_retryPending)
        return !m_failed;
    return readTable();
}

// Marks the container for another attempt instead of setting m_failed. The retry flag is set
// before onError runs, and the callback is called while InitEntries still holds m_lock.
bool TComposedFile::failOpen() {
    m_retryPending = true;
    if (onError)
        onError(this, "not found");
    logError(L"Failed to initialize the composed file '%s'. Could not open.", m_fileName.GetFullPath());
    m_readPending = false;
    return false;
}

// For a file that was opened but whose table is unusable: what was read so far is dropped, so no
// lookup can work on half a table, and m_failed makes locate report false.
bool TComposedFile::refuse(const wchar_t* why) {
    m_entries.clear();
    m_hashes.clear();
    m_failed = true;
    m_readPending = false;
    BRN_LOG(0, L"Failed to initialize the composed file '%s'. %s", m_fileName.GetFullPath(), wxString(why));
    return false;
}

// The file starts with eight bytes, "BRN3" or "BRN5" and the entry count. The enciphered block
// behind them holds "HDR", for version 5 one hash per entry, then a 16-byte record per entry, and
// "END". A count of -1 means that no block follows and the entries are described elsewhere.
bool TComposedFile::readTable() {
    TFile file;
    if (!file.OpenRead(m_fileName))
        return failOpen();
    unsigned char preamble[8];
    if (file.ReadMem(preamble, 8) < 8) {
        // The path goes in as an argument, never as the format.
        BRN_LOG(0, L"The file %s is not a composed file.", m_fileName.GetFullPath());
        return false;
    }
    const long fileLength = file.GetFileLength();
    m_failed = false;
    if (std::memcmp(preamble, "BRN", 3) != 0 || (preamble[3] != '3' && preamble[3] != '5')) {
        if (!TComposedFileManager::s_hashes.empty()) {
            // A raw data file of a compiled game, described by the global table.
            m_version5 = true;
            m_entries.clear();
            m_hashes.clear();
            m_readPending = false;
            return true;
        }
        BRN_LOG(0, L"The file %s is not a composed file.", m_fileName.GetFullPath());
        m_failed = true;
        m_readPending = false;
        return false;
    }
    m_version5 = preamble[3] == '5';
    // The cast through a signed 32-bit value turns the stored 0xFFFFFFFF into -1, the mark
    // WriteToDisk leaves in a container without its own table.
    const long n = static_cast<int32_t>(readU32(preamble + 4));
    // The count is bounded before sizes are computed from it. One out of range is handled like a
    // failed open, so a later access reads the file again.
    if (n != -1 && (n < 0 || n > kMaxContainerEntries))
        return failOpen();
    m_entries.clear();
    m_hashes.clear();
    if (n >= 0) {
        const long recordSize = m_version5 ? 20 : 16;
        // The 6 is for "HDR" and "END". Ten entries take 20 * 10 + 6 = 206 bytes in version 5 and
        // 16 * 10 + 6 = 166 in version 3.
        const long blockSize = recordSize * n + 6;
        // The block must be in the file before we allocate room for it.
        if (8 + blockSize > fileLength)
            return refuse(L"The entry table is cut off.");
        TMemoryBuffer block;
        if (file.ReadToBuf(block, static_cast<unsigned long>(blockSize)) != static_cast<unsigned long>(blockSize) ||
            !block.Decrypt(m_password, nullptr, 0)) {
            std::string magic(reinterpret_cast<const char*>(preamble), 4);
            m_failed = true;
            m_readPending = false;
            BRN_LOG(0, L"Failed to initialize the composed file '%s'. Invalid header. Should be BRN3, but was %s",
                    m_fileName.GetFullPath(), wxString(magic.c_str(), 4));
            return false;
        }
        const unsigned char* p = block.GetData();
        if (std::memcmp(p, "HDR", 3) != 0) {
            // A table deciphered with another password than it was written
            // with looks like this; say so, as nothing else would hint at it.
            refuse(L"Invalid header.");
            BRN_LOG(0, L"The password of the container may be wrong (option -p or setting Password).");
            return false;
        }
        // The closing mark has to stand exactly where the count puts it, which ties the deciphered
        // block to the count from the unenciphered preamble.
        if (std::memcmp(p + blockSize - 3, "END", 3) != 0)
            return refuse(L"Invalid header.");
        // In version 5 the hashes come first as one run, so the records begin 4 * n bytes later;
        // with n = 10 that is byte 43 of the block.
        const unsigned char* records = p + 3 + (m_version5 ? 4 * n : 0);
        // The shared table is filled from a version 5 container of a compiled game that is no
        // savegame, and only while it is still empty. Containers read after that keep their tables
        // to themselves.
        const bool global = m_version5 && TComposedFileManager::IsGameCompiled() &&
                            !TComposedFileManager::IsSavegameContainer(this) && TComposedFileManager::s_hashes.empty();
        if (m_version5) {
            std::vector<uint32_t> hashes(static_cast<size_t>(n));
            for (long i = 0; i < n; ++i)
                hashes[static_cast<size_t>(i)] = readU32(p + 3 + 4 * i);
            if (global) {
                // The game's lookup is a binary search: an unsorted table would
                // silently hide entries.
                if (!std::is_sorted(hashes.begin(), hashes.end()))
                    return refuse(L"The entry table is not sorted.");
                std::vector<SEntryInfo2> files(static_cast<size_t>(n));
                for (long i = 0; i < n; ++i) {
                    const unsigned char* r = records + 16 * i;
                    files[static_cast<size_t>(i)] =
                        SEntryInfo2{readU32(r), readU32(r + 4), readU32(r + 8), readU32(r + 12)};
                }
                // Both vectors run in parallel: position i of the hashes belongs to position i of
                // the files. m_entries stays empty in this case, which is what makes
                // usesGlobalTable choose the shared table later.
                TComposedFileManager::s_hashes = std::move(hashes);
                TComposedFileManager::s_files = std::move(files);
            } else {
                m_hashes = std::move(hashes);
            }
        }
        if (!global) {
            // Version 5 offsets count from the start of the file, version 3 offsets from the end
            // of the table. In a version 3 file with two entries the data starts at 8 + 38 = 46,
            // so a stored offset of 0 means byte 46.
            const long dataStart = m_version5 ? 0 : 8 + blockSize;
            m_entries.reserve(static_cast<size_t>(n));
            for (long i = 0; i < n; ++i) {
                const unsigned char* r = records + 16 * i;
                SEntryInfo e;
                long offset, size;
                if (m_version5) {
                    // The first word of a version 5 record is the container number, which an own
                    // table does not need. These records carry no unpacked size, so that field
                    // keeps its default.
                    offset = readU32(r + 4);
                    size = readU32(r + 8);
                    e.flags = readU32(r + 12);
                } else {
                    offset = readU32(r);
                    size = readU32(r + 4);
                    e.unpackedSize = readU32(r + 8);
                    e.flags = readU32(r + 12);
                }
                // The offset is tested before the size, so the subtraction cannot go below zero.
                // With 100 bytes in the file and data starting at 46, an entry at offset 50 has 4
                // bytes left, and a size of 5 is refused.
                if (offset > kMaxContainerOffset || size > kMaxContainerOffset || dataStart + offset > fileLength ||
                    size > fileLength - dataStart - offset) {
                    BRN_LOG(0, L"Failed to initialize the composed file '%s'. Entry %ld lies outside the file.",
                            m_fileName.GetFullPath(), i);
                    // One bad record drops the whole table: the index is the entry's address, so
                    // leaving out a single record would shift those behind it.
                    m_entries.clear();
                    m_hashes.clear();
                    m_failed = true;
                    m_readPending = false;
                    return false;
                }
                e.offset = dataStart + offset;
                e.storedSize = size;
                m_entries.push_back(std::move(e));
            }
        }
        BRN_LOG(3, L"The composed file '%s' contains %ld files.", m_fileName.GetFullPath(), n);
    }
    file.Close();
    // Once read, the table stays: re-reading it at every access would race
    // with threads reading entries.
    if (m_retryPending) {
        // Cleared before the callback, so that code reached from onRetryLoad no longer finds this
        // container waiting for a retry. The callback runs only when an earlier open had failed.
        m_retryPending = false;
        if (onRetryLoad)
            onRetryLoad();
    }
    // Cleared after the entries are in place, because InitEntries looks at this flag before it
    // takes the lock.
    m_readPending = false;
    return true;
}

// An index outside the own entries yields a shared empty entry instead of an error; a container
// served by the global table gets it for every index. The reference to a real entry holds only
// until m_entries changes.
const SEntryInfo& TComposedFile::GetEntry(int index) {
    if (m_readPending || m_retryPending)
        InitEntries();
    static const SEntryInfo none;
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return none;
    return m_entries[static_cast<size_t>(index)];
}

// The pending flags stay as they are, so the table is not read again by itself. A version 5
// container that is no savegame answers from the global table afterwards, since usesGlobalTable
// goes by the empty list.
void TComposedFile::ClearEntries() { m_entries.clear(); }

// True for version 5 containers without own entries: those with a count of -1, raw data files, and
// the container whose table became the global one.
bool TComposedFile::usesGlobalTable() const {
    // A savegame never serves the game's table: its positions mean its own entries.
    return m_version5 && m_entries.empty() && !TComposedFileManager::IsSavegameContainer(this);
}

// Turns an index into a byte range for Open, GetMemoryFile and GetEntryLocation, reading the table
// first if that is still due. The outputs are set only when it returns true.
bool TComposedFile::locate(long index, long& offset, long& size, uint32_t& flags, long* unpacked) {
    if (m_readPending || m_retryPending)
        InitEntries();
    if (m_failed || m_retryPending)
        return false;
    // Here the index is a position in the game-wide list, not in this container. The record's
    // container number is not compared, so the caller must already have picked the container it
    // names.
    if (usesGlobalTable()) {
        const auto& files = TComposedFileManager::s_files;
        if (index < 0 || static_cast<size_t>(index) >= files.size())
            return false;
        const SEntryInfo2& r = files[static_cast<size_t>(index)];
        // The global records were taken over without a range check, so values beyond signed 32
        // bits are sorted out here.
        if (r.offset > static_cast<uint32_t>(kMaxContainerOffset) ||
            r.storedSize > static_cast<uint32_t>(kMaxContainerOffset))
            return false;
        offset = r.offset;
        size = r.storedSize;
        flags = r.flags;
        // The global records have no unpacked size; 0 stands for not recorded.
        if (unpacked)
            *unpacked = 0;
        return true;
    }
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return false;
    const SEntryInfo& e = m_entries[static_cast<size_t>(index)];
    offset = e.offset;
    size = e.storedSize;
    flags = e.flags;
    if (unpacked)
        *unpacked = e.unpackedSize;
    return true;
}

bool TComposedFile::GetEntryLocation(long index, long& offset, long& size, uint32_t& flags, long* recorded) {
    return locate(index, offset, size, flags, recorded);
}

// The index alone selects the entry. The requested name serves the log and is kept as the file's
// original path, while flags and unpacked length travel with the file as the table gave them.
bool TComposedFile::Open(TFile& file, const wxFileName& requested, long index) {
    long offset = 0, size = 0, unpacked = 0;
    uint32_t flags = 0;
    if (!locate(index, offset, size, flags, &unpacked))
        return false;
    BRN_LOG(3, L"Loading file '%s' from composed file '%s'.", requested.GetFullPath(), m_fileName.GetFullPath());
    bool ok = file.OpenReadFromComposedFile(m_fileName, m_password, offset, size);
    file.SetContentFlags(flags);
    file.SetUncompressedLength(unpacked);
    file.SetOriginalPath(requested);
    return ok;
}

// Copies the entry's bytes exactly as stored. The flags are fetched but not acted on, so
// deciphering or unpacking is left to the caller, who can ask GetEntryFlags for them.
bool TComposedFile::GetMemoryFile(TMemoryFile& out, const wxFileName& requested, long index) {
    long offset = 0, size = 0;
    uint32_t flags = 0;
    if (!locate(index, offset, size, flags, nullptr))
        return false;
    wxFile file;
    if (!file.Open(m_fileName.GetFullPath(), "rb"))
        return false;
    const long length = file.Length();
    // Checked against the file as it is now, because global records were never compared with a
    // file length. The offset comes first, so length - offset cannot be negative.
    if (length < 0 || offset > length || size > length - offset) {
        BRN_LOG(0, L"Entry %ld of the composed file '%s' lies outside the file.", index, m_fileName.GetFullPath());
        return false;
    }
    // Old content goes before the empty case is handled, so an entry of size 0 succeeds and leaves
    // an empty memory file.
    out.ReleaseMemory();
    if (size == 0)
        return true;
    if (!out.Reserve(size)) {
        BRN_LOG(0, L"Memory for memory file %s with length %d could not be reserved", requested.GetFullPath(),
                static_cast<int>(size));
        return false;
    }
    unsigned char* dest = out.GetBuffer();
    long got = 0;
    if (file.Seek(static_cast<unsigned long long>(offset), 0)) {
        // A read may deliver fewer bytes than asked for, so the loop goes on behind what has
        // arrived. A read of 0 ends it, and the check below turns the shortage into a failure.
        while (got < size) {
            size_t n = file.Read(dest + got, static_cast<size_t>(size - got));
            if (n == 0)
                break;
            got += static_cast<long>(n);
        }
    }
    if (got < size) {
        // A partly filled buffer is given up, so the caller never gets a truncated entry.
        out.ReleaseMemory();
        BRN_LOG(0, L"Could not read all of '%s' from the composed file '%s'.", requested.GetFullPath(),
                m_fileName.GetFullPath());
        return false;
    }
    return true;
}

// Looks only at tables that are already loaded and, unlike locate, does not start reading one. Own
// entries take precedence over the global list.
bool TComposedFile::GetEntryFlags(long index, uint32_t& flags) {
    if (index >= 0 && static_cast<size_t>(index) < m_entries.size()) {
        flags = m_entries[static_cast<size_t>(index)].flags;
        return true;
    }
    if (index >= 0 && static_cast<size_t>(index) < TComposedFileManager::s_files.size() &&
        !TComposedFileManager::IsSavegameContainer(this)) {
        flags = TComposedFileManager::s_files[static_cast<size_t>(index)].flags;
        return true;
    }
    return false;
}

// Works on the container's own entries only: where the global table serves them the list is empty
// and the result is false. The name in out is set before the writing, so it can be filled in even
// when false comes back.
bool TComposedFile::Export(long index, wxFileName& out, const wxString& stem, const wxString& extension) {
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return false;
    const SEntryInfo& e = m_entries[static_cast<size_t>(index)];
    TFile file;
    if (!file.OpenReadFromComposedFile(m_fileName, m_password, e.offset, e.storedSize))
        return false;
    file.SetContentFlags(e.flags);
    out = TTempFile::AddTempFile(stem, extension);
    if (!out.IsOk())
        return false;
    return file.WriteToFile(out);
}

// ---------------------------------------------------------------------------
// Writing

void TComposedFile::InitForWrite(long number, TContainerTypeEnum kind, bool tableFlag) {
    m_entries.clear();
    m_number = number;
    m_kind = kind;
    m_tableFlag = tableFlag;
}

// The named kinds change what the Add methods hand back: the plain path instead of a name with a
// container suffix. They also have no extension of their own, so the target keeps the one in the
// given name.
void TComposedFile::InitForWrite(long number, const wxFileName& name, bool tableFlag, bool variant) {
    m_entries.clear();
    m_fileName = name;
    m_number = number;
    m_tableFlag = tableFlag;
    m_kind = variant ? eContainerNamedVariant : eContainerNamed;
}

// Appends without looking for duplicates. A buffer is only pointed to, so it must stay alive and
// unmoved until WriteToDisk has run. The size is provisional, as WriteToDisk replaces it with the
// measured one.
bool TComposedFile::addEntry(const wxString& name, const wxFileName& source, TMemoryBuffer* buffer, int flags,
                             long size, const wxString& extensionFrom, wxString& entryName) {
    // Taken before the entry is appended, so the first entry has index 0. The number becomes part
    // of the entry name, and entries must therefore not be reordered or removed afterwards.
    const long index = static_cast<long>(m_entries.size());
    SEntryInfo e;
    e.name = name;
    e.source = source;
    e.buffer = buffer;
    e.storedSize = size;
    e.flags = static_cast<uint32_t>(flags);
    m_entries.push_back(std::move(e));
    if (m_kind == eContainerNamed || m_kind == eContainerNamedVariant) {
        entryName = name;
    } else {
        entryName = extensionFrom;
        wxFileName ext(extensionFrom);
        // The suffix goes into the extension: "pics/a.png" as entry 11 of scene container 3
        // becomes "pics/a.png#s#003#00011#".
        SetExt(entryName, GetContainerFileExtension(ext.GetExt(), index));
    }
    return true;
}

bool TComposedFile::AddFile(const wxFileName& file, wxString& entryName, TComposedPathMap& map, int flags) {
    const wxString path = withSlashes(file.GetFullPath());
    wxString known;
    // A path already in the map gets its earlier entry name back and no second entry, and the
    // flags of this call are then not looked at. Sharing one map among containers extends this to
    // all of them.
    if (map.get(path.c_str(), &known)) {
        entryName = known;
        return true;
    }
    // kContentMeasureLater lets a file be registered that does not exist yet; it has to be there
    // by the time WriteToDisk pastes it.
    if (!file.IsOk() || file.GetFullName().empty() || (!file.FileExists() && !(flags & kContentMeasureLater))) {
        if (!path.empty())
            BRN_LOG(1, L"Failed to load file '%s'. File was not added.", file.GetFullPath());
        return false;
    }
    wxStructStat st;
    wxStat(file, &st);
    long size = st.st_size;
    // The companion's length and one more byte are added to the file's own: 1000 and 200 bytes
    // give 1201.
    if (flags & kContentCompanion) {
        wxStructStat companion;
        wxStat(wxFileName(file.GetFullPath() + L".tsv"), &companion);
        size += companion.st_size + 1;
    }
    addEntry(path, file, nullptr, flags, size, file.GetFullPath(), entryName);
    map.put(path, entryName);
    return true;
}

// Stores the file under a game path that may differ from its place on disk; name, hash and
// extension all come from the game path. No path map is asked, so adding a file twice makes two
// entries.
bool TComposedFile::AddFileAs(const wxFileName& file, const wxString& gamePath, wxString& entryName, int flags) {
    if (!file.IsOk() || file.GetFullName().empty() || gamePath.empty() ||
        (!file.FileExists() && !(flags & kContentMeasureLater))) {
        BRN_LOG(1, L"Failed to load file '%s'. File was not added.", file.GetFullPath());
        return false;
    }
    wxStructStat st;
    wxStat(file, &st);
    const wxString path = withSlashes(gamePath);
    return addEntry(path, file, nullptr, flags, st.st_size, path, entryName);
}

bool TComposedFile::AddData(TMemoryBuffer& buffer, const wxFileName& name, wxString& entryName, int flags) {
    const wxString path = withSlashes(name.GetFullPath());
    return addEntry(path, wxFileName(), &buffer, flags, static_cast<long>(buffer.GetLen()), path, entryName);
}

// Kinds with a number get it in three digits: scene container 7 gives "bs007", and a negative
// number leaves "bs". An empty result tells WriteToDisk to keep the extension of the name it was
// given.
wxString TComposedFile::GetComposedFileExtension() const {
    const wchar_t* format = nullptr;
    switch (m_kind) {
    case eContainerMain: return L"brn";
    case eContainerScene: format = L"bs"; break;
    case eContainerCharacter: format = L"bc"; break;
    case eContainerMovie: format = L"bv"; break;
    case eContainerInterface: format = L"bi"; break;
    case eContainerGame: return L"bo";
    default: return wxString();
    }
    wxString ext(format);
    if (m_number >= 0)
        ext += paddedNumber(m_number, 3);
    return ext;
}

// Turns "png" into "png#s#003#00011#". With numbers of up to three and five digits the added part
// is 13 characters long, the length the extraction code expects when it looks for references in
// texts.
wxString TComposedFile::GetContainerFileExtension(const wxString& extension, long index) const {
    wxString text = extension;
    text += L'#';
    text += ComposedKindLetter(m_kind);
    text += L'#';
    text += paddedNumber(m_number, 3);
    text += L'#';
    text += paddedNumber(index, 5);
    text += L'#';
    return text;
}

// Adds the path to the list without touching the disk. An empty file name is passed over silently,
// an invalid one is logged.
bool TComposedFile::AddComposedFile(const wxFileName& name, std::vector<wxFileName>& names) const {
    if (name.GetFullName().empty())
        return false;
    if (!name.IsOk()) {
        BRN_LOG(1, L"Invalid file path '%s'. Composed file was not added.", name.GetFullPath());
        return false;
    }
    wxFileName copy = name;
    copy.NormalizePath();
    copy.SetExt(GetComposedFileExtension());
    copy.NormalizePath();
    names.push_back(copy);
    return true;
}

namespace {

struct TableRecord {
    uint32_t hash;
    SEntryInfo2 record;
    // Points into an entry's own name, so no container's entry list may change while the records
    // are in use.
    const wxString* name;
    long ownIndex;  // entry of the container being written, or -1
};

// A temporary file beside the target that replaces it only when complete.
class TReplacement {
public:
    // Removes the temporary file on each way out that did not commit; after a commit m_temp is
    // empty and nothing happens.
    ~TReplacement() { discard(); }
    bool create(const std::string& target) {
        m_target = target;
        // The call creates the file and thereby reserves its name. The descriptor is closed at
        // once, because the content is written through the path.
        int fd = brnCreateReplacement(target, m_temp);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    const std::string& path() const { return m_temp; }
    bool commit() {
        if (m_temp.empty())
            return false;
        // The content is forced to disk before the rename. Otherwise a crash could leave the
        // target's name on a file whose data never arrived.
        int fd = ::open(m_temp.c_str(), O_RDONLY);
        bool ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return false;
        // Renamed with its folder synced, or removed by the failed rename.
        ok = brnRenameReplacement(m_temp, m_target);
        // Cleared after success and failure alike, since the path no longer exists in either case
        // and discard must not unlink it.
        m_temp.clear();
        return ok;
    }
    void discard() {
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
        m_temp.clear();
    }

private:
    std::string m_target;
    std::string m_temp;
};

}  // namespace

// Builds and checks the table records, reserves room for the table, pastes the entries, then goes
// back to fill the table in. A failure returns false and leaves an existing target as it was. With
// containers given, the table covers all of them, and the others should be written first, because
// their offsets are derived from their entries' stored sizes.
bool TComposedFile::WriteToDisk(bool writeTable, const wxFileName& name, const wxString& password, wxFile* log,
                                const TBuildProgress& progress, TComposedFileMap* containers) {
    wxFileName target = name;
    target.NormalizePath();
    if (!target.IsOk())
        return false;
    const wxString dir = target.GetPath();
    if (!dir.empty() && !wxFileName::DirExists(dir))
        wxFileName::Mkdir(dir);
    const wxString ext = GetComposedFileExtension();
    if (!ext.empty())
        target.SetExt(ext);
    const wxString targetPath = target.GetFullPath();
    if (log) {
        log->WriteStr(wxString::Format(L"Container '%s'\n", targetPath));
        log->WriteStr(wxString(79, L'-') + L"\n");
    }

    // The table: the main container's table is the game's global table and is
    // searched by hash, so it stands in hash order; any other table describes
    // its own entries only and is addressed by position (the index in the entry
    // names), so it keeps the order of adding.
    const bool table = m_tableFlag && writeTable;
    const bool hashOrder = m_kind == eContainerMain || containers != nullptr;
    std::vector<TableRecord> records;
    if (table) {
        std::vector<TComposedFile*> all;
        if (containers)
            for (auto& node : *containers)
                all.push_back(node.second);
        else
            all.push_back(this);
        for (TComposedFile* c : all) {
            if (!c)
                continue;
            if (c != this && !c->m_entries.empty()) {
                // The other containers' entries lie back to back, behind the 8-byte preamble if
                // there is one. Sizes of 100 and 50 thus give the offsets 8 and 108.
                long offset = c->m_tableFlag ? 8 : 0;
                for (SEntryInfo& e : c->m_entries) {
                    e.offset = offset;
                    offset += e.storedSize;
                }
            }
            for (size_t i = 0; i < c->m_entries.size(); ++i) {
                const SEntryInfo& e = c->m_entries[i];
                // For this container's entries, offset and size are still provisional; ownIndex
                // lets them be replaced after the pasting. The hash and name are final already.
                TableRecord r{ComposedNameHash(e.name),
                              SEntryInfo2{static_cast<uint32_t>(c->m_number), static_cast<uint32_t>(e.offset),
                                          static_cast<uint32_t>(e.storedSize), e.flags},
                              &e.name, c == this ? static_cast<long>(i) : -1};
                records.push_back(r);
            }
        }
        if (hashOrder) {
            std::stable_sort(records.begin(), records.end(),
                             [](const TableRecord& a, const TableRecord& b) { return a.hash < b.hash; });
            // Equal hashes are neighbours after the sort, so comparing each record with the one
            // before it is enough to find a clash.
            for (size_t i = 1; i < records.size(); ++i) {
                if (records[i].hash != records[i - 1].hash)
                    continue;
                // Both would be found under one hash: one of them would serve the other's bytes.
                if (log)
                    log->WriteStr(*records[i].name + L" has duplicated hash\n");
                BRN_LOG(0, L"'%s' and '%s' have the same name hash; the composed file '%s' was not written.",
                        *records[i - 1].name, *records[i].name, targetPath);
                return false;
            }
        }
        // The same limit readTable applies, so that no table is written that could not be loaded
        // again.
        if (static_cast<long>(records.size()) > kMaxContainerEntries) {
            logError(L"Too many entries for the composed file '%s'; it was not written.", targetPath);
            return false;
        }
    }

    TReplacement replacement;
    if (!replacement.create(targetPath.mb_str())) {
        logError(L"Could not create a temporary file for the composed file '%s'.", targetPath);
        return false;
    }
    TFile out;
    // The temporary is written in place: opening it as a rewrite would make a
    // second temporary beside it.
    if (!out.OpenWrite(wxFileName(wxString(replacement.path())), true)) {
        out.Close();
        return false;
    }
    bool ok = true;
    long base = 0;
    uint64_t ignored = 0;
    // The program comes first and the container follows it. Entry offsets are taken from the
    // position in the whole file and so include the program's length, while base marks where the
    // preamble starts.
    if (m_exeFile.IsOk() && m_exeFile.FileExists()) {
        if (!out.PasteFile(m_exeFile, wxString(), 0, ignored))
            ok = false;
        base = out.GetCurrentPos();
    }
    const long count = static_cast<long>(records.size());
    const long blockSize = 20 * count + 6;
    TMemoryBuffer head;
    head.Init(static_cast<unsigned long>(blockSize) + 32);
    if (table) {
        head << "BRN5";
        appendU32(head, static_cast<uint32_t>(count));
        // Zeros hold the table's place until the offsets are known. Two entries reserve 46 bytes,
        // so the first entry starts 8 + 46 = 54 bytes after base. The enciphered block must later
        // have exactly this length.
        for (long i = 0; i < blockSize; ++i)
            head.AppendByte(0);
    } else if (m_tableFlag) {
        head << "BRN5";
        appendU32(head, 0xFFFFFFFFu);
    }
    if (head.GetLen() && out.WriteFromBuf(head) != head.GetLen())
        ok = false;

    for (size_t i = 0; i < m_entries.size() && ok; ++i) {
        SEntryInfo& e = m_entries[i];
        if (e.buffer) {
            // A buffer is stored compressed and/or enciphered only; claiming
            // any other form would make readers misread it.
            e.flags &= kContentCompressed | kContentEncrypted;
        } else if (e.flags & (kContentCompressed | kContentCompressedChunks)) {
            // In packed data, bytes 16 to 23 are no longer the picture's header, and enciphering
            // them there would damage the entry.
            e.flags &= ~(kContentCompanion | kContentPictureHeader | kContentHeaderEncrypted);
        }
        // Only has a meaning between adding and writing, so it is kept out of the table.
        e.flags &= ~kContentMeasureLater;
        if (log)
            log->WriteStr(e.name + L"\n");
        const long start = out.GetCurrentPos();
        uint64_t stored = static_cast<uint64_t>(e.storedSize);
        bool pasted = e.buffer ? out.PasteData(*e.buffer, password, e.flags, stored)
                               : out.PasteFile(e.source, password, e.flags, stored);
        const long end = out.GetCurrentPos();
        if (!pasted || out.HasWriteError()) {
            BRN_LOG(0,
                    e.buffer ? L"Failed to paste data for '%s' into composed file '%s'."
                             : L"Failed to paste file '%s' into composed file '%s'.",
                    e.name, targetPath);
            e.storedSize = e.unpackedSize = 0;
            ok = false;
            break;
        }
        // Readers refuse offsets and sizes beyond this limit, so writing stops as soon as an entry
        // ends past it.
        if (end > kMaxContainerOffset) {
            logError(L"The composed file '%s' would exceed 2 GiB; it was not written.", targetPath);
            ok = false;
            break;
        }
        // Offset and size come from the positions before and after the paste, not from the size
        // noted when the entry was added, which packing or a changed source would make wrong.
        e.offset = start;
        e.storedSize = e.unpackedSize = end - start;
        if (e.flags & kContentPictureHeader) {
            // Bytes 16..23 of the source, enciphered with the picture's name.
            TFile src;
            unsigned char header[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            // The bytes 16 to 23 exist only from a length of 24 on; for shorter entries the flag
            // is dropped so that readers do not decipher anything.
            if (e.storedSize < 24) {
                e.flags &= ~kContentPictureHeader;  // no picture header to hide
            } else if (!src.OpenRead(e.source)) {
                logError(L"Failed to read png file '%s'. Cannot encrypt header of png file in container.", e.name);
                e.flags &= ~kContentPictureHeader;
            } else {
                if (src.Seek(16, 0))
                    src.ReadMem(header, 8);
                TMemoryBuffer hidden;
                hidden.Init(16);
                hidden.AppendData(header, 8);
                // The key is derived from the entry's name, so a reader needs that same name to
                // restore the header.
                hidden.Encrypt(PictureHeaderKey(e.name), nullptr, 0);
                // The eight bytes are overwritten in place, so the enciphered form must not be
                // longer. The position then returns to the end, where the next entry is appended.
                out.Seek(static_cast<unsigned long long>(start + 16), 0);
                out.WriteFromBuf(hidden, true);
                out.Seek(static_cast<unsigned long long>(end), 0);
            }
        }
        if (progress)
            progress(static_cast<int>(i));
    }

    if (ok && table) {
        // The own records get their measured values now; those of other containers keep the
        // offsets computed at the start.
        for (TableRecord& r : records) {
            if (r.ownIndex < 0)
                continue;
            const SEntryInfo& e = m_entries[static_cast<size_t>(r.ownIndex)];
            r.record = SEntryInfo2{static_cast<uint32_t>(m_number), static_cast<uint32_t>(e.offset),
                                   static_cast<uint32_t>(e.storedSize), e.flags};
        }
        TMemoryBuffer block;
        block.Init(static_cast<unsigned long>(blockSize) + 32);
        // The order must match what readTable expects: the mark, all hashes in one run, then the
        // records in the same sequence, and the end mark.
        block << "HDR";
        for (const TableRecord& r : records)
            appendU32(block, r.hash);
        for (const TableRecord& r : records) {
            appendU32(block, r.record.number);
            appendU32(block, r.record.offset);
            appendU32(block, r.record.storedSize);
            appendU32(block, r.record.flags);
        }
        block << "END";
        if (!block.Encrypt(password, nullptr, 0)) {
            logError(L"Failed to encrypt header for composed file '%s'.", targetPath);
            ok = false;
        } else {
            // The block goes over the reserved zeros, 8 bytes after base and so behind the
            // preamble. The end position is restored because a trailer may still follow the data.
            const long end = out.GetCurrentPos();
            ok = out.Seek(static_cast<unsigned long long>(base + 8), 0) &&
                 out.WriteFromBuf(block, true) == block.GetLen() && out.Seek(static_cast<unsigned long long>(end), 0);
        }
    }
    // Behind a program, the last seven bytes of the file hold the container's start and "COM", so
    // the start can be found from the end of the file.
    if (ok && base > 0) {
        TMemoryBuffer trailer;
        trailer.Init(16);
        appendU32(trailer, static_cast<uint32_t>(base));
        trailer << "COM";
        if (out.WriteFromBuf(trailer) != trailer.GetLen())
            ok = false;
    }
    // Closing can still report a write error, so its result counts before the temporary file may
    // replace the target.
    if (!out.Close())
        ok = false;
    if (ok && !replacement.commit()) {
        logError(L"Could not replace the composed file '%s'; the old file is kept.", targetPath);
        ok = false;
    }
    if (!ok) {
        replacement.discard();
        return false;
    }
    if (log)
        log->WriteStr(wxString(80, L'-') + L"\n");
    return true;
}
