/*
 * Implements two owners of new[] blocks: a growable byte buffer and a plain holder for one file's
 * content. In the buffer, appends first go through a growth check that may move the block, so
 * pointers from GetData do not survive them. Compression and uncompression write into a separate
 * block and swap it in only on success, except UncompressFrom, which fills the buffer directly and
 * empties it on failure. The cipher XORs the bytes in place with a key derived through MD5String.
 * The length never exceeds the capacity, and a buffer without a block has both at 0.
 */
#include "base/membuffer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/md5.h"
#include "base/zinflate.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "base/wxstring.h"

namespace {

// Sizes go into the log as ints; larger ones are shown clamped.
int logSize(uint64_t n) { return n > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// Callers pair %d with an int from logSize and %s with a std::string; keep the pairs matched when
// a format changes.
template <class... Args>
void logError(const wchar_t* format, Args... args) {
    BRN_LOG(0, wxString(format), args...);
}

// The UTF-8 form of the whole string; unlike mb_str it does not stop at NUL.
std::string wholeUtf8(const wxString& s) {
    std::string out;
    size_t start = 0;
    // The test is <= so that a string ending in NUL still gets a last, empty round. For "a"
    // followed by NUL, the first round writes both bytes and the second finds no more NULs and
    // stops.
    while (start <= s.size()) {
        size_t nul = s.find(L'\0', start);
        size_t end = nul == wxString::npos ? s.size() : nul;
        brnEncodeUTF8(s.data() + start, end - start, out);
        if (nul == wxString::npos)
            break;
        out.push_back('\0');
        start = nul + 1;
    }
    return out;
}

// zlib gets a valid pointer even for empty content.
const Bytef* sourceOf(const unsigned char* data) {
    static const Bytef kEmpty = 0;
    return data ? data : &kEmpty;
}

// Deflate cannot expand more than 1032 to 1 (a 258-byte match in two bits), so
// no stream of n bytes yields more than this; allocating beyond it only wastes
// memory on a size claim that cannot come true.
uint64_t inflateCeiling(uint64_t compressedLen) { return compressedLen * 1040 + 1024; }

// Checks the expected size of an uncompression and says how much room to give it.
bool uncompressRoom(long expected, uint64_t compressedLen, uint64_t* room) {
    // The sign is tested first, since a negative value cast to unsigned long would turn into a
    // huge one. On success, room is the smaller of the claim and the ceiling: 100 compressed bytes
    // claiming 1,000,000 get 100 * 1040 + 1024 = 105,024.
    if (expected < 0 || static_cast<unsigned long>(expected) > TMemoryBuffer::MaxUncompressedSize) {
        logError(
            L"TMemoryBuffer: refusing to uncompress %s bytes into %s bytes (negative or above the limit of %s bytes)",
            std::to_string(compressedLen), std::to_string(expected),
            std::to_string(TMemoryBuffer::MaxUncompressedSize));
        return false;
    }
    *room = std::min<uint64_t>(static_cast<uint64_t>(expected), inflateCeiling(compressedLen));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMemoryBuffer

TMemoryBuffer::~TMemoryBuffer() { delete[] m_data; }

TMemoryBuffer::TMemoryBuffer(TMemoryBuffer&& other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity) {
    // The source must let go of the block, or both destructors would delete it.
    other.m_data = nullptr;
    other.m_length = other.m_capacity = 0;
}

TMemoryBuffer& TMemoryBuffer::operator=(TMemoryBuffer&& other) noexcept {
    // Without this test, assigning a buffer to itself would free its own block and lose the
    // content.
    if (this != &other) {
        delete[] m_data;
        m_data = other.m_data;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_length = other.m_capacity = 0;
    }
    return *this;
}

void TMemoryBuffer::ReleaseMemory() {
    delete[] m_data;
    m_data = nullptr;
    m_length = m_capacity = 0;
}

void TMemoryBuffer::Reserve(unsigned long n) {
    if (m_data && m_capacity >= n)
        return;
    // The old block goes before the new one is requested, so the two never exist together. The
    // fields are cleared in between because new may throw, and the destructor must not then delete
    // the old block again.
    delete[] m_data;
    m_data = nullptr;
    m_length = m_capacity = 0;
    m_data = new unsigned char[n];
    m_capacity = n;
}

void TMemoryBuffer::Init(unsigned long n) {
    Reserve(n);
    m_length = 0;
}

void TMemoryBuffer::EnsureBufferSize(unsigned long n) {
    if (m_data && m_capacity >= n)
        return;
    replaceBlock(n);
}

// Moves the content to a new block of the given capacity, which must be at least m_length.
// Allocation comes first, so if new throws, the old block and its content are untouched.
void TMemoryBuffer::replaceBlock(uint64_t capacity) {
    unsigned char* block = new unsigned char[capacity];
    if (m_length > 0)
        std::memcpy(block, m_data, m_length);
    delete[] m_data;
    m_data = block;
    m_capacity = capacity;
}

bool TMemoryBuffer::growForRun(unsigned long n) {
    // Written as a subtraction so that the test itself cannot wrap; once it passes, the sum length
    // + n + GrowthSlack below fits in 64 bits.
    if (n > UINT64_MAX - GrowthSlack - m_length) {
        logError(L"TMemoryBuffer: cannot append %d bytes to %d bytes", logSize(n), logSize(m_length));
        return false;
    }
    // The slack makes copies rare in a series of small appends. The first append of 10 bytes
    // allocates 4,194,314, and the next 4,194,304 bytes then fit without another block.
    if (!m_data || m_length + n > m_capacity)
        replaceBlock(m_length + n + GrowthSlack);
    return true;
}

void TMemoryBuffer::growForFixed(unsigned long size) {
    // Unlike growForRun, this also replaces the block when the append would fill it exactly: at
    // length 4,194,310 and capacity 4,194,314, adding 4 bytes moves to a capacity of 8,388,614.
    // The new size leaves out the append itself, which is fine only because the slack far exceeds
    // the 2 or 4 bytes callers ask for.
    if (!m_data || m_length + size >= m_capacity)
        replaceBlock(m_length + GrowthSlack);
}

// The source must not lie in this buffer, because growth frees the old block before the copy. Zero
// bytes appended to a buffer without a block still allocate one, so GetData is non-null
// afterwards.
void TMemoryBuffer::AppendData(const void* p, unsigned long n) {
    if (n == 0 && m_data)
        return;
    if (!growForRun(n))
        return;
    if (n > 0)
        std::memcpy(m_data + m_length, p, n);
    m_length += n;
}

void TMemoryBuffer::AppendByte(unsigned char b) {
    if (!m_data || m_length >= m_capacity)
        replaceBlock(m_length + GrowthSlack);
    m_data[m_length++] = b;
}

TMemoryBuffer& TMemoryBuffer::operator<<(char c) {
    AppendByte(static_cast<unsigned char>(c));
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(unsigned char c) {
    AppendByte(c);
    return *this;
}

// The signed versions convert to unsigned and share one writer, so negatives go out in two's
// complement: -2 as a short becomes FF FE.
TMemoryBuffer& TMemoryBuffer::operator<<(short v) { return *this << static_cast<unsigned short>(v); }

TMemoryBuffer& TMemoryBuffer::operator<<(unsigned short v) {
    growForFixed(2);
    m_data[m_length] = static_cast<unsigned char>(v >> 8);
    m_data[m_length + 1] = static_cast<unsigned char>(v & 0xff);
    m_length += 2;
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(long v) { return *this << static_cast<unsigned long>(v); }

TMemoryBuffer& TMemoryBuffer::operator<<(unsigned long v) {
    growForFixed(4);
    // Narrowing first drops anything above 32 bits, whatever the width of long.
    uint32_t low = static_cast<uint32_t>(v);
    m_data[m_length] = static_cast<unsigned char>(low >> 24);
    m_data[m_length + 1] = static_cast<unsigned char>(low >> 16);
    m_data[m_length + 2] = static_cast<unsigned char>(low >> 8);
    m_data[m_length + 3] = static_cast<unsigned char>(low);
    m_length += 4;
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const char* s) {
    if (s)
        AppendData(s, std::strlen(s));
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const wxString& s) {
    std::string utf8 = s.mb_str();
    AppendData(utf8.data(), utf8.size());
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const wxFileName& name) { return *this << name.GetFullPath(); }

bool TMemoryBuffer::AppendStringWithLen(const wxString& s) {
    std::string utf8 = wholeUtf8(s);
    // Checked before the prefix is written, so a refusal leaves no partial record. The limit
    // counts UTF-8 bytes, not characters: "é" is stored as 00 02 C3 A9.
    if (utf8.size() > MaxPrefixedStringBytes) {
        logError(L"TMemoryBuffer::AppendStringWithLen: string of %d bytes does not fit its 16-bit length",
                 logSize(utf8.size()));
        return false;
    }
    *this << static_cast<unsigned short>(utf8.size());
    AppendData(utf8.data(), utf8.size());
    return true;
}

bool TMemoryBuffer::Compress() {
    // length * 1.001 + 12, kept in 64 bits so that large content cannot wrap.
    uint64_t bound = static_cast<uint64_t>(static_cast<double>(m_length) * 1.001) + 12;
    // compress fails when its output does not fit, so the room is never less than zlib's own
    // worst-case bound.
    bound = std::max<uint64_t>(bound, compressBound(m_length));
    unsigned char* block = new (std::nothrow) unsigned char[bound];
    if (!block) {
        logError(L"TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", logSize(m_length), logSize(bound));
        return false;
    }
    // Goes in as the room available and comes back as the stream's size, which becomes the new
    // length; the capacity stays at the full bound.
    uLongf destLen = bound;
    int rc = compress(block, &destLen, sourceOf(m_data), m_length);
    if (rc != Z_OK) {
        logError(L"TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", logSize(m_length), logSize(destLen));
        delete[] block;
        return false;
    }
    delete[] m_data;
    m_data = block;
    m_length = destLen;
    m_capacity = bound;
    return true;
}

bool TMemoryBuffer::Uncompress(long expected) {
    uint64_t room = 0;
    if (!uncompressRoom(expected, m_length, &room))
        return false;
    // The nothrow form turns a failed allocation into a logged false. The compressed content stays
    // in place until the stream has been unpacked completely.
    unsigned char* block = new (std::nothrow) unsigned char[room];
    if (!block) {
        logError(L"TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", logSize(m_length), logSize(room));
        return false;
    }
    uLongf destLen = room;
    int rc = brnUncompress(block, &destLen, sourceOf(m_data), m_length);
    if (rc != Z_OK) {
        logError(L"TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", logSize(m_length), logSize(destLen));
        delete[] block;
        return false;
    }
    delete[] m_data;
    m_data = block;
    m_length = destLen;
    m_capacity = room;
    return true;
}

bool TMemoryBuffer::Uncompress(TMemoryBuffer& dest, long expected) const {
    if (&dest == this) {
        // Inflating a block into itself would read what it has just written.
        return const_cast<TMemoryBuffer*>(this)->Uncompress(expected);
    }
    return dest.UncompressFrom(m_data, m_length, expected);
}

bool TMemoryBuffer::UncompressFrom(const unsigned char* source, unsigned long length, long expected) {
    uint64_t room = 0;
    if (!uncompressRoom(expected, length, &room)) {
        // A refusal drops the old content but keeps the block for reuse, so a caller that ignores
        // the result finds no stale bytes.
        m_length = 0;
        return false;
    }
    if (!m_data || m_capacity < room) {
        // The old content is not needed, so its block is freed before the new one is requested; if
        // that fails, the buffer is left with no block and zero sizes.
        delete[] m_data;
        m_length = m_capacity = 0;
        m_data = new (std::nothrow) unsigned char[room];
        if (!m_data) {
            logError(L"TMemoryBuffer::Decompress failed (srclen: %d, destlen: %d)", logSize(length), logSize(room));
            return false;
        }
        m_capacity = room;
    }
    // Set to room, not to the capacity: a reused block may be larger, and the output must still
    // stay within the expected size.
    uLongf destLen = room;
    int rc = brnUncompress(m_data, &destLen, sourceOf(source), length);
    if (rc != Z_OK) {
        logError(L"TMemoryBuffer::Decompress failed (srclen: %d, destlen: %d)", logSize(length), logSize(destLen));
        m_length = 0;
        return false;
    }
    m_length = destLen;
    return true;
}

bool TMemoryBuffer::Decrypt(const wxString& password, unsigned long* state, unsigned long offset) {
    if (password.empty())
        return true;
    std::string utf8 = password.mb_str();
    char* hex = MD5String(utf8.data(), utf8.size());
    if (!hex)
        return true;
    // The key is the first 16 hex characters, used as bytes.
    unsigned char key[16];
    std::memcpy(key, hex, sizeof key);
    std::free(hex);

    // Besides skipping empty ranges, this keeps n at 1 or more, which the n - 1 in the state
    // formula below relies on.
    if (offset >= m_length)
        return true;  // nothing ciphered: the state stays as it is
    unsigned long s = state ? *state : 0;
    // Byte k of this call takes key character (s + k) mod 16. Rotating the key
    // once lets whole 16-byte groups be XORed without a running index.
    unsigned char rotated[16];
    // With s = 3, rotated[0] is key[3] and rotated[13] is key[0].
    for (unsigned j = 0; j < 16; ++j)
        rotated[j] = key[(s + j) % 16];
    unsigned char* p = m_data + offset;
    const uint64_t n = m_length - offset;
    uint64_t k = 0;
    for (; k + 16 <= n; k += 16)
        for (unsigned j = 0; j < 16; ++j)
            p[k + j] ^= rotated[j];
    // The fewer than 16 bytes left over start again at rotated[0], because k is a multiple of 16
    // here.
    for (unsigned j = 0; k < n; ++k, ++j)
        p[k] ^= rotated[j];
    // The stored position runs from 1 to 16 and is congruent to s + n modulo 16. From state 0, 20
    // bytes give (0 + 3) % 16 + 1 = 4, and 16 bytes give 16, which acts as 0 in the next call.
    if (state)
        *state = static_cast<unsigned long>((s % 16 + (n - 1) % 16) % 16 + 1);
    return true;
}

// XOR with the same key bytes undoes itself, provided the starting state and offset match those of
// the first pass.
bool TMemoryBuffer::Encrypt(const wxString& password, unsigned long* state, unsigned long offset) {
    return Decrypt(password, state, offset);
}

// ---------------------------------------------------------------------------
// TMemoryFile

TMemoryFile::~TMemoryFile() { delete[] m_buffer; }

void TMemoryFile::ReleaseMemory() {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_size = 0;
}

bool TMemoryFile::Reserve(long n) {
    if (n < 0)
        return false;
    // A buffer that is large enough keeps its old size: Reserve(10) after Reserve(100) leaves
    // GetSize at 100. When the buffer is replaced, the old bytes are not carried over.
    if (m_buffer && m_size >= n)
        return true;
    delete[] m_buffer;
    m_buffer = new (std::nothrow) unsigned char[static_cast<size_t>(n)];
    if (!m_buffer) {
        m_size = 0;
        return false;
    }
    m_size = n;
    return true;
}

unsigned char* TMemoryFile::GetBuffer() {
    if (!m_buffer)
        logError(L"Accessing buffer of memory file but buffer does not exist");
    return m_buffer;
}

void TMemoryFile::Adopt(unsigned char* block, long size) {
    // Adopting the block already held only updates its size; deleting it here would leave m_buffer
    // pointing at freed memory.
    if (block != m_buffer)
        delete[] m_buffer;
    m_buffer = block;
    m_size = block && size > 0 ? size : 0;
}

void TMemoryFile::DetachBuffer() {
    // Clearing the pointer stops the destructor from deleting a block that now belongs to the
    // caller.
    m_buffer = nullptr;
    m_size = 0;
}
