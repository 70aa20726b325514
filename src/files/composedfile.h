// One container file: the reader of its preamble and enciphered entry table,
// windows onto its entries, and the writer that packs files and buffers into
// a new container.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/hashmap.h"
#include "base/membuffer.h"
#include "base/wxfile.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "base/wxthread.h"

class TFile;

// Which container a file is; selects the extension and the kind letter.
enum TContainerTypeEnum : int32_t {
    eContainerMain = 0,
    eContainerScene = 1,
    eContainerCharacter = 2,
    eContainerMovie = 3,
    eContainerSavegame = 4,
    eContainerInterface = 5,
    eContainerGame = 6,
    eContainerNamed = 7,
    eContainerNamedVariant = 8,
};

// Largest entry count a container table may announce.
constexpr long kMaxContainerEntries = 999999;

// The name hash of version-5 tables, over the UTF-32 units of a path.
uint32_t ComposedNameHash(const wxString& name);
// The letter of a kind inside entry names ('b' for kinds without a letter).
wchar_t ComposedKindLetter(long kind);

struct SEntryInfo {
    wxString name;                    // writer: the game path (slashes)
    wxFileName source;                // writer: the file to read, none for buffers
    TMemoryBuffer* buffer = nullptr;  // writer: the caller's buffer
    long offset = 0;                  // position in the container file
    long storedSize = 0;
    long unpackedSize = 0;
    uint32_t flags = 0;
};

// One record of the global table of a version-5 game.
struct SEntryInfo2 {
    uint32_t number = 0;
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t flags = 0;
};

class TComposedFile;
// The containers of one build, by name; the main container's table covers all.
using TComposedFileMap = StringHashMap<std::string, TComposedFile*>;
// Source path (slashes) -> entry name, shared by the containers of one build.
using TComposedPathMap = StringHashMap<wxString, wxString>;
// Told the index of every entry written.
using TBuildProgress = std::function<void(int entryIndex)>;

class TComposedFile {
public:
    TComposedFile() = default;
    ~TComposedFile() = default;
    TComposedFile(const TComposedFile&) = delete;
    TComposedFile& operator=(const TComposedFile&) = delete;

    // ---- reading ----
    // number -1 reads the table at once; number >= 0 appends it ("%03ld") to
    // the extension and reads at first use; anything else reads at first use.
    bool Init(const wxFileName& name, const wxString& password, long number);
    bool InitEntries();
    unsigned long GetNumberOfEntries() const { return static_cast<unsigned long>(m_entries.size()); }
    // The caller keeps index below GetNumberOfEntries().
    const SEntryInfo& GetEntry(int index);
    bool Open(TFile& file, const wxFileName& requested, long index);
    // The stored bytes of the entry, exactly (nothing decoded).
    bool GetMemoryFile(TMemoryFile& out, const wxFileName& requested, long index);
    bool Export(long index, wxFileName& out, const wxString& stem, const wxString& extension);
    void ClearEntries();
    // Content flags of an own entry or a global record; false for an index outside both.
    bool GetEntryFlags(long index, uint32_t& flags);
    // Offset, stored size and flags of the entry the index addresses, and the
    // size its table records for the content (0 when it records none).
    bool GetEntryLocation(long index, long& offset, long& size, uint32_t& flags, long* recorded = nullptr);

    const wxFileName& GetFileName() const { return m_fileName; }
    const wxString& GetPassword() const { return m_password; }
    bool IsVersion5() const { return m_version5; }
    const std::vector<uint32_t>& GetHashes() const { return m_hashes; }

    // Called with "not found" when a container cannot be opened.
    static inline std::function<void(TComposedFile*, const std::string&)> onError;
    // Called once a container that had failed to open has been read.
    static inline std::function<void()> onRetryLoad;

    // ---- writing ----
    void InitForWrite(long number, TContainerTypeEnum kind, bool tableFlag);
    void InitForWrite(long number, const wxFileName& name, bool tableFlag, bool variant);
    bool AddFile(const wxFileName& file, wxString& entryName, TComposedPathMap& map, int flags);
    // Adds a file under another game path than its own (packing a project
    // folder whose files the game names relative to it).
    bool AddFileAs(const wxFileName& file, const wxString& gamePath, wxString& entryName, int flags);
    bool AddData(TMemoryBuffer& buffer, const wxFileName& name, wxString& entryName, int flags);
    wxString GetComposedFileExtension() const;
    wxString GetContainerFileExtension(const wxString& extension, long index) const;
    bool AddComposedFile(const wxFileName& name, std::vector<wxFileName>& names) const;
    void SetExeFile(const wxFileName& file) { m_exeFile = file; }
    // Writes to a temporary file beside the target and renames it over the
    // target only when everything was written: false leaves the old file.
    bool WriteToDisk(bool writeTable, const wxFileName& name, const wxString& password, wxFile* log = nullptr,
                     const TBuildProgress& progress = {}, TComposedFileMap* containers = nullptr);
    bool WriteToDisk(bool writeTable, const wxString& password, wxFile* log = nullptr,
                     const TBuildProgress& progress = {}, TComposedFileMap* containers = nullptr) {
        return WriteToDisk(writeTable, m_fileName, password, log, progress, containers);
    }

    long GetNumber() const { return m_number; }
    TContainerTypeEnum GetKind() const { return m_kind; }
    bool GetTableFlag() const { return m_tableFlag; }
    std::vector<SEntryInfo>& GetEntries() { return m_entries; }

private:
    bool readTable();
    bool failOpen();
    bool refuse(const wchar_t* why);
    bool usesGlobalTable() const;
    bool locate(long index, long& offset, long& size, uint32_t& flags, long* unpacked);
    bool addEntry(const wxString& name, const wxFileName& source, TMemoryBuffer* buffer, int flags, long size,
                  const wxString& extensionFrom, wxString& entryName);

    std::vector<uint32_t> m_hashes;
    std::vector<SEntryInfo> m_entries;
    wxFileName m_fileName;
    wxFileName m_exeFile;
    long m_number = -1;
    TContainerTypeEnum m_kind = eContainerMain;
    bool m_tableFlag = false;
    wxString m_password;
    // Tested without the lock by readers, then again under it.
    std::atomic<bool> m_readPending{false};
    std::atomic<bool> m_retryPending{false};
    // The table was refused: no entry is served until Init is called again.
    bool m_failed = false;
    wxCriticalSection m_lock;
    bool m_version5 = false;
};
