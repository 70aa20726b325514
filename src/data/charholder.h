// TCharHolder: the compact UTF-8 text of the game database (object names,
// string and path values, sprite names and paths). Two words; empty text owns
// no memory. TTextStore: room for the many texts of one load, which then need
// no heap array each. TFieldValue: the tagged scalar the XML writer turns
// into attribute text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/wxfilename.h"
#include "base/wxstring.h"

class TTextBlock;

// Hands out the bytes of texts made in a row (a load) as pieces of shared
// blocks. A piece is its holder's alone, as an array of its own would be; a
// block goes with the last of its pieces and the store's use of it, so texts
// may outlive the store. A freed piece is not reused: its bytes go with the
// block. Used by one thread; the pieces may go on any.
class TTextStore {
public:
    TTextStore() = default;
    ~TTextStore();
    TTextStore(const TTextStore&) = delete;
    TTextStore& operator=(const TTextStore&) = delete;

    // Blocks in existence, for checks.
    static size_t LiveBlocks();

private:
    friend class TCharHolder;
    // n bytes in the current block or a fresh one; null when a piece of n
    // bytes is better an array of its own (or no block could be made).
    char* take(size_t n, uint64_t& offset);
    [[gnu::noinline]] char* takeFromNewBlock(size_t n, uint64_t& offset);
    TTextBlock* m_block = nullptr;
};

class TCharHolder {
public:
    TCharHolder() noexcept = default;
    // Null or "" gives an empty holder.
    TCharHolder(const char* text);
    // The bytes from begin up to end; a zero byte is appended unless the
    // range already ends with one. Null begin or end <= begin: empty.
    TCharHolder(const char* begin, const char* end);
    TCharHolder(const wchar_t* text);
    TCharHolder(const wxString& text);
    TCharHolder(const wxFileName& name);
    // A source that is empty or whose text is empty gives an empty holder.
    TCharHolder(const TCharHolder& other);
    TCharHolder(TCharHolder&& other) noexcept;
    ~TCharHolder();

    TCharHolder& operator=(const char* text);
    TCharHolder& operator=(const wxFileName& name);
    TCharHolder& operator=(const TCharHolder& other);
    TCharHolder& operator=(TCharHolder&& other) noexcept;

    void copy(const char* text);
    // Exactly count bytes, the terminator included. Null, count <= 0 or a
    // first byte of zero gives empty.
    void copy(const char* text, int count);
    void Assign(const char* begin, const char* end);
    // As above, the bytes placed in store where they fit.
    void Assign(TTextStore& store, const char* begin, const char* end);
    void Assign(const wxString& text);
    // Takes over other's text and leaves other empty (a move, not a swap).
    void exchange(TCharHolder& other);
    // n zeroed bytes for the caller to fill through data();
    // 0 leaves the holder empty.
    void resize(unsigned long n);
    void Clear();
    void dealloc() { Clear(); }

    // Byte count, terminator included; 0 when empty.
    size_t size() const { return static_cast<size_t>((m_count & kPiece) != 0 ? m_count & kPieceCount : m_count); }
    bool IsOk() const { return m_count != 0; }
    // The stored bytes; a shared "" when empty.
    const char* mb_str() const;
    // Writable bytes for filling after resize(); null when empty.
    char* data() { return m_data; }

    wxString c_str() const;
    operator wxString() const { return c_str(); }
    wxString GetFullPath() const { return c_str(); }
    // Format 1 turns every backslash into '/'.
    wxString GetFullPath(int format) const;
    wxString Lower() const;
    // False (out untouched) when empty.
    bool ToDouble(double* out) const;
    operator wxFileName() const;
    operator std::string() const;

    bool SameAs(const TCharHolder& other) const;
    bool operator==(const TCharHolder& other) const { return SameAs(other); }
    bool operator!=(const TCharHolder& other) const { return !SameAs(other); }
    // An empty holder equals only the null pointer, not "".
    bool operator==(const char* text) const;
    // An empty holder equals no wide text, the empty one included.
    bool operator==(const wxString& text) const;
    bool operator==(const wchar_t* text) const;

    // -1, 0 or 1; bytes compared as signed chars, an empty holder first.
    int Cmp(const TCharHolder& other) const;
    int CmpNoCase(const TCharHolder& other) const;

private:
    // A text in a store's block: m_count holds this flag, the piece's offset
    // in its block (bits 32 to 62) and its byte count (the low 32 bits). An
    // array of its own holds its plain count.
    static constexpr uint64_t kPiece = uint64_t{1} << 63;
    static constexpr uint64_t kPieceCount = 0xffffffffu;

    void adopt(const char* bytes, size_t count);
    // Gives up the bytes held (m_data and m_count are left to the caller).
    void release();

    char* m_data = nullptr;
    uint64_t m_count = 0;
};

class TFieldValue {
public:
    enum Kind { KindNone = 0, KindInteger = 1, KindString = 2, KindBool = 3, KindFloat = 4, KindPath = 5 };

    int64_t m_intValue = 0;
    wxString m_stringValue;
    bool m_boolValue = false;
    float m_floatValue = 0.0f;
    wxFileName m_pathValue;
    int m_kind = KindNone;

    TFieldValue() = default;
    TFieldValue(long value) : m_intValue(value), m_kind(KindInteger) {}
    // An int would otherwise be ambiguous between long, bool and float.
    TFieldValue(int value) : m_intValue(value), m_kind(KindInteger) {}
    TFieldValue(const wxString& value) : m_stringValue(value), m_kind(KindString) {}
    // Literal text would otherwise silently become a bool.
    TFieldValue(const wchar_t* value) : m_stringValue(value), m_kind(KindString) {}
    TFieldValue(const char* value) : m_stringValue(value), m_kind(KindString) {}
    TFieldValue(bool value) : m_boolValue(value), m_kind(KindBool) {}
    TFieldValue(float value) : m_floatValue(value), m_kind(KindFloat) {}
    // The file name when it is OK, else an empty path.
    TFieldValue(const wxFileName& path);
    // The path made relative to base when both are OK.
    TFieldValue(const wxFileName& path, const wxFileName& base);

    int GetKind() const { return m_kind; }

    // The attribute text: escaped for XML, numbers in the C locale.
    wxString ToString() const;
};
