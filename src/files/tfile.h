// Reading and writing one stream of bytes: a whole file on disk, a window onto
// the stored data of one container entry, or a container being written.
// TFile never decodes: it hands out stored bytes and says through its content
// flags what the caller has to undo (see entrycontent.h).
#pragma once

#include <cstdint>

#include "base/membuffer.h"
#include "base/wxfile.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"

// Content flags of a container entry.
enum : uint32_t {
    kContentCompressed = 0x01,        // one zlib stream of the whole source
    kContentEncrypted = 0x02,         // enciphered with the container password
    kContentHeaderEncrypted = 0x04,   // only the first 300 bytes enciphered
    kContentPictureHeader = 0x08,     // bytes 16..23 enciphered with the picture's name
    kContentCompressedChunks = 0x10,  // zlib in chunks of 8 MiB
    kContentMeasureLater = 0x20,      // writer only: size taken when written
    kContentCompanion = 0x40,         // a 0x00 byte and the ".tsv" companion appended
};

// Bulk transfers move at most this many bytes per request; it is also the
// piece size of chunked and piecewise enciphered entries.
constexpr long kTransferPiece = 0x800000;
// Bytes enciphered by kContentHeaderEncrypted.
constexpr long kEncryptedHeaderBytes = 300;

class TFile {
public:
    TFile() = default;
    virtual ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool OpenRead(const wxFileName& path);
    // A read window of `length` bytes at `offset` of the container file. The
    // window must lie inside the file; anything else is refused.
    bool OpenReadFromComposedFile(const wxFileName& container, const wxString& password, long offset, long length);
    // An existing file is rewritten through a temporary beside it (see wxFile);
    // with inPlace it is truncated and written directly, for a file that is
    // itself such a temporary.
    bool OpenWrite(const wxFileName& path, bool inPlace = false);
    // Flushes and closes. False when written data could not be completed.
    bool Close();
    bool IsOpened() const { return m_file.IsOpened(); }

    // mode 0 from the start, 1 from the position, 2 back from the end.
    bool Seek(unsigned long long offset, int mode = 0);
    bool Eof();
    long GetCurrentPos() const { return m_mode == 0 ? 0 : m_position; }
    long GetFileLength() const { return m_length; }
    wxFile* GetFilePointer() { return &m_file; }
    const wxFileName& GetPath() const { return m_path; }
    const wxFileName& GetOriginalPath() const { return m_originalPath; }
    void SetOriginalPath(const wxFileName& path);
    const wxString& GetPassword() const { return m_password; }

    void SetContentFlags(uint64_t flags) { m_contentFlags = flags; }
    uint64_t GetContentFlags() const { return m_contentFlags; }
    void SetUncompressedLength(long n) { m_uncompressedLength = n; }
    long GetUncompressedLength() const { return m_uncompressedLength; }
    bool IsContentCompressed() const { return (m_contentFlags & kContentCompressed) != 0; }
    bool IsContentEncrypted() const { return (m_contentFlags & kContentEncrypted) != 0; }
    bool IsPNGHeaderEncrypted() const { return (m_contentFlags & kContentPictureHeader) != 0; }
    bool IsContentCompressedChunks() const { return (m_contentFlags & kContentCompressedChunks) != 0; }

    // Modification time of a file in seconds; 0 when it cannot be read.
    static int64_t GetFileTime(const wxFileName& path);

    size_t ReadMem(void* dest, size_t count);
    bool ReadByte(char& out);
    bool ReadByte(unsigned char& out);
    // Big-endian.
    bool ReadShort(short& out);
    bool ReadShort(unsigned short& out);
    // Four bytes big-endian; the signed form is sign-extended from 32 bits.
    bool ReadLong(long& out);
    bool ReadLong(unsigned long& out);
    // Replaces the buffer's content by at most `maximum` bytes (0: no limit)
    // from the position on; returns the count read.
    unsigned long ReadToBuf(TMemoryBuffer& buffer, unsigned long maximum);

    // Writes the whole buffer at the file's offset; returns the count written.
    unsigned long WriteFromBuf(const TMemoryBuffer& buffer, bool keepPosition = false);
    bool WriteBytes(const void* data, size_t n, bool keepPosition = false);
    // True once any write delivered fewer bytes than asked.
    bool HasWriteError() const { return m_writeError; }
    // Copies the stored content into a new file.
    bool WriteToFile(const wxFileName& target);
    // Appends the stored form of a file or a buffer for the given content
    // flags; `stored` receives the number of bytes appended.
    bool PasteFile(const wxFileName& source, const wxString& password, uint32_t flags, uint64_t& stored);
    bool PasteData(TMemoryBuffer& buffer, const wxString& password, uint32_t flags, uint64_t& stored);

    // Toggle the cipher on the first 300 bytes of a file, in place.
    static bool DecryptHeader(const wxFileName& path, const wxString& password);
    static bool EncryptHeader(const wxFileName& path, const wxString& password) {
        return DecryptHeader(path, password);
    }

protected:
    // Bytes left in the window, or `want` when the length is unknown.
    size_t clampToWindow(size_t want) const;
    size_t readStep(void* dest, size_t count);

    wxFile m_file;
    wxFileName m_path;
    wxFileName m_originalPath;
    int m_mode = 0;  // 0 closed, 1 reading, 2 writing
    uint64_t m_contentFlags = 0;
    long m_windowStart = 0;
    long m_position = 0;
    long m_length = -1;
    long m_uncompressedLength = 0;
    wxString m_password;
    bool m_writeError = false;
};

// A TFile that carries what the project codecs need to know about the file.
class TPkfFile : public TFile {
public:
    TPkfFile() = default;
    ~TPkfFile() override = default;

    // Looks for "BBIN" at the position and rewinds to the start.
    void CheckBinary();
    bool IsBinary() const { return m_binary; }
    void SetVersion(int read, int write) {
        m_readVersion = read;
        m_writeVersion = write;
    }
    int GetReadVersion() const { return m_readVersion; }
    int GetWriteVersion() const { return m_writeVersion; }
    // Whether the version range [from, to) (to -1: open) applies to this file.
    bool GetVersionOk(int from, int to) const;
    void SetSaveGame(bool savegame) { m_savegame = savegame; }
    bool IsSaveGame() const { return m_savegame; }
    void SetReferencePath(const wxFileName& path) { m_referencePath = path; }
    const wxFileName& GetReferencePath() const { return m_referencePath; }

private:
    bool m_binary = false;
    int m_readVersion = -1;
    int m_writeVersion = -1;
    bool m_savegame = false;
    wxFileName m_referencePath;
};
