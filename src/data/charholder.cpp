#include "data/charholder.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

#include "base/sanitizer.h"

namespace {
const char kEmptyText[1] = {0};

// Orders two terminated byte texts with each byte taken as a signed char;
// a proper prefix sorts first. The counts bound the walk.
template <class Fold>
int CompareSigned(const char* a, size_t na, const char* b, size_t nb, Fold fold) {
    for (size_t i = 0;; ++i) {
        const signed char ca = i < na ? static_cast<signed char>(a[i]) : 0;
        const signed char cb = i < nb ? static_cast<signed char>(b[i]) : 0;
        if (ca == 0 && cb == 0)
            return 0;
        if (ca == 0)
            return -1;
        if (cb == 0)
            return 1;
        const int fa = fold(ca);
        const int fb = fold(cb);
        if (fa < fb)
            return -1;
        if (fa > fb)
            return 1;
    }
}

wxString EscapeXml(const wxString& text) {
    wxString out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}
}  // namespace

// ---- the text store ----

// A store's block: this header, then the pieces one after the other.
class TTextBlock {
public:
    static constexpr size_t kBytes = 32 * 1024;

    static TTextBlock* Create() {
        void* memory = ::operator new(kBytes, std::nothrow);
        if (!memory)
            return nullptr;
        TTextBlock* block = new (memory) TTextBlock();
        BRN_POISON(block->bytes() + sizeof(TTextBlock), kBytes - sizeof(TTextBlock));
        s_live.fetch_add(1, std::memory_order_relaxed);
        return block;
    }
    static TTextBlock* Of(char* piece, size_t offset) { return reinterpret_cast<TTextBlock*>(piece - offset); }

    char* Take(size_t n, uint64_t& offset) {
        size_t at = m_used;
        if constexpr (kBrnAddressSanitizer)
            at = (at + 7) / 8 * 8;  // a poisoned gap follows every piece
        const size_t end = at + n + (kBrnAddressSanitizer ? 8 : 0);
        if (end > kBytes)
            return nullptr;
        m_used = end;
        ++m_taken;
        offset = at;
        BRN_UNPOISON(bytes() + at, n);
        return bytes() + at;
    }
    // The store takes no more pieces from this block.
    void Close() { unref(kOpenUses - m_taken); }
    // A piece of n bytes is given up.
    void Give(char* piece, size_t n) {
        BRN_POISON(piece, n);
        unref(1);
    }

private:
    // The store's use and one for every piece it will take: a piece costs no
    // count when it is taken, and those never taken leave with the store's.
    static constexpr uint64_t kOpenUses = uint64_t{1} << 62;

    char* bytes() { return reinterpret_cast<char*>(this); }
    void unref(uint64_t uses) {
        if (m_users.fetch_sub(uses, std::memory_order_acq_rel) != uses)
            return;
        BRN_UNPOISON(bytes(), kBytes);
        s_live.fetch_sub(1, std::memory_order_relaxed);
        this->~TTextBlock();
        ::operator delete(static_cast<void*>(this));
    }

    std::atomic<uint64_t> m_users{kOpenUses};
    size_t m_used = sizeof(TTextBlock);
    uint64_t m_taken = 0;

public:
    static std::atomic<size_t> s_live;
};

std::atomic<size_t> TTextBlock::s_live{0};

size_t TTextStore::LiveBlocks() { return TTextBlock::s_live.load(std::memory_order_relaxed); }

TTextStore::~TTextStore() {
    if (m_block)
        m_block->Close();
}

namespace {
// A longer text would leave much of a block's end unused.
constexpr size_t kLargestPiece = 1024;
}  // namespace

// A load's texts nearly all fit in the block at hand: that case stays inline
// in the holder's Assign, opening a block does not.
inline char* TTextStore::take(size_t n, uint64_t& offset) {
    if (n > kLargestPiece)
        return nullptr;
    if (m_block)
        if (char* piece = m_block->Take(n, offset))
            return piece;
    return takeFromNewBlock(n, offset);
}

char* TTextStore::takeFromNewBlock(size_t n, uint64_t& offset) {
    if (m_block)
        m_block->Close();
    m_block = TTextBlock::Create();
    return m_block ? m_block->Take(n, offset) : nullptr;
}

// ---- construction and assignment ----

void TCharHolder::release() {
    if ((m_count & kPiece) != 0)
        TTextBlock::Of(m_data, static_cast<size_t>((m_count & ~kPiece) >> 32))->Give(m_data, size());
    else
        delete[] m_data;
}

void TCharHolder::adopt(const char* bytes, size_t count) {
    // Build the new array first: the source may be our own text.
    char* fresh = nullptr;
    if (bytes != nullptr && count != 0) {
        fresh = new char[count];
        std::memcpy(fresh, bytes, count);
    }
    release();
    m_data = fresh;
    m_count = fresh ? count : 0;
}

TCharHolder::TCharHolder(const char* text) { copy(text); }

TCharHolder::TCharHolder(const char* begin, const char* end) { Assign(begin, end); }

TCharHolder::TCharHolder(const wchar_t* text) { Assign(wxString(text)); }

TCharHolder::TCharHolder(const wxString& text) { Assign(text); }

TCharHolder::TCharHolder(const wxFileName& name) { Assign(name.GetFullPath()); }

TCharHolder::TCharHolder(const TCharHolder& other) { *this = other; }

TCharHolder::TCharHolder(TCharHolder&& other) noexcept : m_data(other.m_data), m_count(other.m_count) {
    other.m_data = nullptr;
    other.m_count = 0;
}

TCharHolder::~TCharHolder() { release(); }

TCharHolder& TCharHolder::operator=(const char* text) {
    copy(text);
    return *this;
}

TCharHolder& TCharHolder::operator=(const wxFileName& name) {
    Assign(name.GetFullPath());
    return *this;
}

TCharHolder& TCharHolder::operator=(const TCharHolder& other) {
    if (this == &other)
        return *this;
    if (!other.IsOk() || other.m_data[0] == 0) {
        Clear();
    } else {
        adopt(other.m_data, other.size());
    }
    return *this;
}

TCharHolder& TCharHolder::operator=(TCharHolder&& other) noexcept {
    if (this != &other)
        exchange(other);
    return *this;
}

void TCharHolder::copy(const char* text) {
    if (text == nullptr || text[0] == 0) {
        Clear();
        return;
    }
    adopt(text, std::strlen(text) + 1);
}

void TCharHolder::copy(const char* text, int count) {
    if (text == nullptr || count <= 0 || text[0] == 0) {
        Clear();
        return;
    }
    adopt(text, static_cast<size_t>(count));
    // The count includes the terminator; keep the text terminated even when
    // the caller's last byte was not zero, so no reader runs past the array.
    m_data[size() - 1] = 0;
}

void TCharHolder::Assign(const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin) {
        Clear();
        return;
    }
    const size_t n = static_cast<size_t>(end - begin);
    if (begin[n - 1] == 0) {
        adopt(begin, n);
        return;
    }
    char* fresh = new char[n + 1];
    std::memcpy(fresh, begin, n);
    fresh[n] = 0;
    release();
    m_data = fresh;
    m_count = n + 1;
}

void TCharHolder::Assign(TTextStore& store, const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin) {
        Clear();
        return;
    }
    const size_t n = static_cast<size_t>(end - begin);
    const size_t count = begin[n - 1] == 0 ? n : n + 1;
    uint64_t offset = 0;
    char* piece = store.take(count, offset);
    if (!piece) {
        Assign(begin, end);
        return;
    }
    // Filled before the old text goes: the source may be our own text.
    std::memcpy(piece, begin, n);
    piece[count - 1] = 0;
    // An empty holder has nothing to give up (the usual case in a load).
    if (m_count != 0)
        release();
    m_data = piece;
    m_count = kPiece | offset << 32 | count;
}

void TCharHolder::Assign(const wxString& text) {
    const std::string utf8 = text.mb_str();
    if (utf8.empty()) {
        Clear();
        return;
    }
    adopt(utf8.c_str(), utf8.size() + 1);
}

void TCharHolder::exchange(TCharHolder& other) {
    if (this == &other)
        return;
    if (m_count != 0)
        release();
    m_data = other.m_data;
    m_count = other.m_count;
    other.m_data = nullptr;
    other.m_count = 0;
}

void TCharHolder::resize(unsigned long n) {
    Clear();
    if (n == 0)
        return;
    // Zeroed, so a caller that fills less than n bytes still leaves a
    // terminated text.
    m_data = new char[n]();
    m_count = n;
}

void TCharHolder::Clear() {
    release();
    m_data = nullptr;
    m_count = 0;
}

// ---- queries ----

const char* TCharHolder::mb_str() const { return m_data ? m_data : kEmptyText; }

wxString TCharHolder::c_str() const {
    if (!m_data)
        return wxString();
    return wxString(m_data, size());
}

wxString TCharHolder::GetFullPath(int format) const {
    wxString path = c_str();
    if (format == 1) {
        for (wchar_t& c : path) {
            if (c == L'\\')
                c = L'/';
        }
    }
    return path;
}

wxString TCharHolder::Lower() const {
    wxString text = c_str();
    text.MakeLower();
    return text;
}

bool TCharHolder::ToDouble(double* out) const {
    if (!IsOk())
        return false;
    return c_str().ToDouble(out);
}

TCharHolder::operator wxFileName() const {
    if (!IsOk())
        return wxFileName();
    return wxFileName(c_str());
}

TCharHolder::operator std::string() const {
    if (!IsOk())
        return std::string();
    return std::string(m_data, size() - 1);
}

// ---- comparisons ----

bool TCharHolder::SameAs(const TCharHolder& other) const {
    if (!IsOk() || !other.IsOk())
        return !IsOk() && !other.IsOk();
    return size() == other.size() && std::memcmp(m_data, other.m_data, size()) == 0;
}

bool TCharHolder::operator==(const char* text) const {
    if (!IsOk() || text == nullptr)
        return !IsOk() && text == nullptr;
    return std::strcmp(m_data, text) == 0;
}

bool TCharHolder::operator==(const wxString& text) const {
    if (!IsOk())
        return false;
    const std::string utf8 = text.mb_str();
    return size() - 1 == utf8.size() && std::memcmp(m_data, utf8.data(), utf8.size()) == 0;
}

bool TCharHolder::operator==(const wchar_t* text) const {
    if (!IsOk() || text == nullptr)
        return false;
    const std::string utf8 = wxString(text).mb_str();
    return std::strcmp(m_data, utf8.c_str()) == 0;
}

int TCharHolder::Cmp(const TCharHolder& other) const {
    if (!IsOk() || !other.IsOk()) {
        if (!IsOk() && !other.IsOk())
            return 0;
        return !IsOk() ? -1 : 1;
    }
    return CompareSigned(m_data, size(), other.m_data, other.size(), [](signed char c) { return int(c); });
}

int TCharHolder::CmpNoCase(const TCharHolder& other) const {
    if (!IsOk() || !other.IsOk()) {
        if (!IsOk() && !other.IsOk())
            return 0;
        return !IsOk() ? -1 : 1;
    }
    // tolower is only defined for non-negative chars; bytes of 0x80 and up
    // have no case in the C locale and stay as they are.
    return CompareSigned(m_data, size(), other.m_data, other.size(), [](signed char c) {
        return c >= 0 ? int(static_cast<signed char>(std::tolower(c))) : int(c);
    });
}

// ---- TFieldValue ----

TFieldValue::TFieldValue(const wxFileName& path) : m_kind(KindPath) {
    if (path.IsOk())
        m_pathValue = path;
}

TFieldValue::TFieldValue(const wxFileName& path, const wxFileName& base) : m_pathValue(path), m_kind(KindPath) {
    if (path.IsOk() && base.IsOk())
        m_pathValue.MakeRelativeTo(wxFileName(base.GetFullPath()));
}

wxString TFieldValue::ToString() const {
    switch (m_kind) {
    case KindInteger: return wxString::Format(L"%ld", static_cast<long>(m_intValue));
    case KindString: return EscapeXml(m_stringValue);
    case KindBool: return m_boolValue ? wxString(L"T") : wxString(L"F");
    // The engine's own formatter never looks at the process locale, so
    // the decimal point is a '.' whatever the user has set, and the
    // locale is left alone for every other thread.
    case KindFloat: return wxString::Format(L"%f", m_floatValue);
    case KindPath: return EscapeXml(m_pathValue.GetFullPath());
    default: return wxString();
    }
}
