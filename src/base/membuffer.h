// Owners of raw bytes: the growable buffer in which file content is assembled
// (with big-endian appends, zlib compression and the password-keyed cipher),
// and the plain block that holds one file's whole content.
#pragma once

#include <cstdint>

class wxString;
class wxFileName;

class TMemoryBuffer {
public:
    // Uncompress refuses to produce more than this many bytes: the expected
    // size comes from files and must not decide alone how much we allocate.
    static constexpr unsigned long MaxUncompressedSize = 1UL << 30;
    // Longest string the 16-bit prefix of AppendStringWithLen can describe.
    static constexpr unsigned long MaxPrefixedStringBytes = 0xffff;
    // Every growth reserves this much beyond what is needed at that moment.
    static constexpr unsigned long GrowthSlack = 4194304;

    TMemoryBuffer() = default;
    ~TMemoryBuffer();
    TMemoryBuffer(const TMemoryBuffer&) = delete;
    TMemoryBuffer& operator=(const TMemoryBuffer&) = delete;
    TMemoryBuffer(TMemoryBuffer&& other) noexcept;
    TMemoryBuffer& operator=(TMemoryBuffer&& other) noexcept;

    // Frees the block: no data, length and capacity 0.
    void ReleaseMemory();
    // Length 0; the block is kept for reuse.
    void ClearMemory() { m_length = 0; }
    // With no block or less than n bytes of capacity: a new block of exactly n
    // bytes replaces the old one and the content is discarded (length 0).
    // Otherwise nothing changes.
    void Reserve(unsigned long n);
    // Reserve, then length 0 in every case.
    void Init(unsigned long n);
    // With no block or less than n bytes of capacity: a new block of exactly n
    // bytes that keeps the current content. Otherwise nothing.
    void EnsureBufferSize(unsigned long n);

    void AppendData(const void* p, unsigned long n);
    void AppendByte(unsigned char b);
    TMemoryBuffer& operator<<(char c);
    TMemoryBuffer& operator<<(unsigned char c);
    // 2 bytes, big-endian.
    TMemoryBuffer& operator<<(short v);
    TMemoryBuffer& operator<<(unsigned short v);
    // The low 32 bits as 4 bytes, big-endian (files hold 32-bit values).
    TMemoryBuffer& operator<<(long v);
    TMemoryBuffer& operator<<(unsigned long v);
    // The bytes of a C string without its terminator.
    TMemoryBuffer& operator<<(const char* s);
    // The UTF-8 form up to its first NUL; no terminator, no length.
    TMemoryBuffer& operator<<(const wxString& s);
    // The full path, as for a wxString.
    TMemoryBuffer& operator<<(const wxFileName& name);
    // The 16-bit big-endian byte count of the whole UTF-8 form, then all its
    // bytes (NULs inside included). A string whose UTF-8 form is longer than
    // 65,535 bytes cannot be described by the prefix: it is refused with a log
    // line, nothing is appended and the result is false.
    bool AppendStringWithLen(const wxString& s);

    unsigned char* GetData() const { return m_data; }
    unsigned long GetLen() const { return m_length; }
    unsigned long GetCapacity() const { return m_capacity; }

    // Replaces the content by its zlib stream (default level, zlib framing).
    // On failure logs, keeps the content and returns false.
    bool Compress();
    // Replaces the content by its uncompressed bytes, of which at most expected
    // may come out. On failure (corrupt stream, more than expected bytes, an
    // expected size that is negative or above MaxUncompressedSize) logs, keeps
    // the content and returns false.
    bool Uncompress(long expected);
    // Uncompresses the content into dest; this buffer is never changed. On
    // failure logs, leaves dest empty (length 0) and returns false.
    bool Uncompress(TMemoryBuffer& dest, long expected) const;
    // Replaces the content by the uncompressed bytes of length bytes at
    // source (which must not lie in this buffer), without copying them in
    // first. On failure logs, leaves the buffer empty and returns false.
    bool UncompressFrom(const unsigned char* source, unsigned long length, long expected);

    // The password-keyed cipher: XOR with the first 16 characters of the
    // password's MD5 text, repeated. Applies to the bytes from offset to the
    // end; state (may be null) carries the key position between calls so that
    // a sequence can be ciphered in pieces. An empty password changes nothing.
    // Encrypt and Decrypt are the same operation. Always true.
    bool Decrypt(const wxString& password, unsigned long* state, unsigned long offset);
    bool Encrypt(const wxString& password, unsigned long* state, unsigned long offset);

private:
    // Makes room for a run of n bytes (block replaced when length + n > capacity).
    bool growForRun(unsigned long n);
    // Makes room for a fixed-size append (block replaced when length + size >= capacity).
    void growForFixed(unsigned long size);
    void replaceBlock(uint64_t capacity);

    unsigned char* m_data = nullptr;
    uint64_t m_length = 0;
    uint64_t m_capacity = 0;
};

// A file's whole content: a block of bytes and its size.
class TMemoryFile {
public:
    TMemoryFile() = default;
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // Frees the buffer: null, size 0.
    void ReleaseMemory();
    // With no buffer or a size below n: frees the old buffer and allocates n
    // bytes (size n); otherwise nothing changes. False, with no buffer and size
    // 0, when the allocation fails; false and no change for a negative n.
    bool Reserve(long n);
    // The buffer; logs an error and returns null when there is none.
    unsigned char* GetBuffer();
    long GetSize() const { return static_cast<long>(m_size); }
    // Forgets the buffer without freeing it (null, size 0). The caller, who
    // fetched it with GetBuffer before, now owns it and releases it with delete[].
    void DetachBuffer();
    // Takes over `block` (from new[], at least `size` bytes; size >= 0) as the
    // buffer, freeing the old one: content produced elsewhere is handed over
    // without a copy.
    void Adopt(unsigned char* block, long size);

private:
    unsigned char* m_buffer = nullptr;
    int64_t m_size = 0;
};
