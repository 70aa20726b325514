/*
 * Converts text between UTF-8 and wide strings and implements the searching, editing, comparing,
 * number parsing and splitting of wxString on top of std::wstring. Two walkers do the conversion
 * and pass their result on piece by piece; the codec functions run them either to count or to
 * write, and the append helpers call the codec twice, first for the size and then to fill.
 * Malformed input is skipped, so conversion shortens text instead of failing. C-string splitting
 * shares one helper, used by SplitString, the single-character Split and, through SplitString, the
 * tokenizer.
 */
#include "base/wxstring.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>

namespace {

// Continuation bytes that follow a lead byte of 0x80 + index; 0 marks a byte
// that cannot lead (continuation bytes, C0/C1 overlong leads, F5..FF).
const unsigned char kTrailBytes[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80-8F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 90-9F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0-AF
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0-BF
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // C0-CF
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // D0-DF
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // E0-EF
    3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // F0-FF
};
// Indexed by the number of trail bytes: the mask keeps the payload bits of the lead byte.
const unsigned char kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
// Smallest value that needs this many trail bytes; a decoded value below it was written in an
// overlong form.
const unsigned int kMinValue[4] = {0, 0x80, 0x800, 0x10000};
const unsigned int kInvalid = 0xFFFFFFFFu;

// Walks src and hands every decoded unit to emit; returns false when emit does.
template <class Emit>
bool decodeWalk(const char* src, int srclen, Emit emit) {
    const char* p = src;
    const char* end = src + srclen;
    while (p < end) {
        // The lead byte is consumed before decoding, so the loop advances even when
        // decode_utf8_char leaves p where it was. The cast keeps bytes from 0x80 up from turning
        // negative.
        unsigned char b = static_cast<unsigned char>(*p++);
        if (b < 0x80) {
            if (!emit(static_cast<wchar_t>(b)))
                return false;
            continue;
        }
        unsigned int c = decode_utf8_char(b, &p, end);
        // The range test belongs here because decode_utf8_char does not make it: F4 90 80 80
        // decodes to 0x110000 and is dropped at this point.
        if (c == kInvalid || c > 0x10FFFF)
            continue;  // dropped, never replaced
        if (c <= 0xFFFF) {
            if (!emit(static_cast<wchar_t>(c)))
                return false;
        } else {
            // Split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            if (!emit(static_cast<wchar_t>(0xD800 | (c >> 10))))
                return false;
            if (!emit(static_cast<wchar_t>(0xDC00 | (c & 0x3FF))))
                return false;
        }
    }
    return true;
}

bool isHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Walks src and hands every byte to emit; returns false when emit does.
template <class Emit>
bool encodeWalk(const wchar_t* src, int srclen, Emit emit) {
    for (int i = 0; i < srclen; ++i) {
        // As unsigned, a negative unit becomes a huge value that matches none of the ranges below
        // and is dropped.
        const unsigned u = static_cast<unsigned>(src[i]);
        if (u < 0x80) {
            if (!emit(static_cast<char>(u)))
                return false;
        } else if (u < 0x800) {
            if (!emit(static_cast<char>(0xC0 | (u >> 6))) || !emit(static_cast<char>(0x80 | (u & 0x3F))))
                return false;
        } else if (isHigh(u) || isLow(u)) {
            // The bounds test comes before src[i + 1] is read. On a mismatch only this unit is
            // skipped, so the next one is still examined on its own.
            if (!isHigh(u) || i + 1 >= srclen || !isLow(static_cast<unsigned>(src[i + 1])))
                continue;  // a lone surrogate is dropped
            // Inverse of the split in decodeWalk: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            const unsigned c = 0x10000 + ((u & 0x3FF) << 10) + (static_cast<unsigned>(src[i + 1]) & 0x3FF);
            ++i;
            if (!emit(static_cast<char>(0xF0 | (c >> 18))) || !emit(static_cast<char>(0x80 | ((c >> 12) & 0x3F))) ||
                !emit(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) || !emit(static_cast<char>(0x80 | (c & 0x3F))))
                return false;
        } else if (u <= 0xFFFF) {
            // Three-byte form, four bits and then twice six: U+20AC becomes E2 82 AC.
            if (!emit(static_cast<char>(0xE0 | (u >> 12))) || !emit(static_cast<char>(0x80 | ((u >> 6) & 0x3F))) ||
                !emit(static_cast<char>(0x80 | (u & 0x3F))))
                return false;
        } else if (u <= 0x10FFFF) {
            // A single unit holding a code point above U+FFFF.
            if (!emit(static_cast<char>(0xF0 | (u >> 18))) || !emit(static_cast<char>(0x80 | ((u >> 12) & 0x3F))) ||
                !emit(static_cast<char>(0x80 | ((u >> 6) & 0x3F))) || !emit(static_cast<char>(0x80 | (u & 0x3F))))
                return false;
        }
        // Units beyond U+10FFFF (or negative) have no UTF-8 form: dropped.
    }
    return true;
}

// The codec counts in int, so a longer input is cut to its first INT_MAX elements instead of
// wrapping to a negative length.
int clampLen(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// Appends the decoding of n bytes (no NUL inside) to out, sized exactly.
void appendDecoded(std::wstring& out, const char* src, size_t n) {
    if (!src || n == 0)
        return;
    const int len = clampLen(n);
    // First pass only counts. Input that decodes to nothing leaves out untouched, and the test
    // below also ensures that &out[old] refers to an existing element after the resize.
    const int units = wine_utf8_mbstowcs(0, src, len, nullptr, 0);
    if (units <= 0)
        return;
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(units));
    wine_utf8_mbstowcs(0, src, len, &out[old], units);
}

// Counterpart of appendDecoded with the same count, resize and fill steps. The encoder writes no
// terminator, so the reported byte count is exactly what out grows by.
void appendEncoded(std::string& out, const wchar_t* src, size_t n) {
    if (!src || n == 0)
        return;
    const int len = clampLen(n);
    const int bytes = wine_utf8_wcstombs(0, src, len, nullptr, 0);
    if (bytes <= 0)
        return;
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(bytes));
    wine_utf8_wcstombs(0, src, len, &out[old], bytes);
}

// Folds ASCII letters only, whatever the process locale is; accented and other non-ASCII letters
// stay as they are. MakeLower and m_wstrcmpi both rely on it.
wchar_t lowerUnit(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool isTrimmed(wchar_t c) { return c == L' ' || c == L'\n' || c == L'\t' || c == L'\r'; }

locale_t cLocale() {
    // Created once on first use and kept for the life of the process. Parsing with it makes the
    // decimal point a dot even if the program has called setlocale with another language.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Splits a C string: empty segments are kept, but a trailing delimiter adds no empty segment.
template <class Ch, class Emit>
void splitCString(const Ch* text, Ch d, Emit segment) {
    if (!text || !*text)
        return;
    const Ch* p = text;
    for (;;) {
        // With ',' the text "a,,b," yields "a", "" and "b": each delimiter closes a segment, even
        // an empty one, while the end of the text closes one only if characters remain. A lone ","
        // therefore gives one empty segment.
        const Ch* q = p;
        while (*q && (d == 0 || *q != d))
            ++q;
        if (*q == 0) {
            if (q != p)
                segment(p, static_cast<size_t>(q - p));
            return;
        }
        segment(p, static_cast<size_t>(q - p));
        p = q + 1;
    }
}

}  // namespace

// ---------------------------------------------------------------- codec

unsigned int decode_utf8_char(unsigned char lead, const char** p, const char* end) {
    if (lead < 0x80)
        return lead;
    const unsigned len = kTrailBytes[lead - 0x80];
    if (len == 0)
        return kInvalid;
    const char* s = *p;
    // Checked before any trail byte is read, so the loop below stays inside the buffer. As *p does
    // not move, the caller drops just the lead and tries the remaining bytes again.
    if (end - s < static_cast<long>(len))
        return kInvalid;  // cut off: *p stays
    // For E2 82 AC the lead leaves 2; adding 82 gives 0x82, and adding AC gives 0x20AC.
    unsigned int c = lead & kLeadMask[len];
    for (unsigned i = 0; i < len; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // In E2 28 A1 the byte 28 is no continuation byte, so decoding resumes there and the "("
        // survives; only the bytes around it are lost.
        if (b < 0x80 || b > 0xBF) {
            *p = s + i;  // the bad byte starts the next sequence
            return kInvalid;
        }
        c = (c << 6) | (b & 0x3F);
    }
    *p = s + len;
    if (c < kMinValue[len])
        return kInvalid;  // overlong: the whole sequence goes
    return c;
}

// A byte that cannot lead counts as 1, so a scan that steps by this result always advances. The
// result comes from the lead alone: the caller must check that the following bytes exist.
int utf8_next_char_len(unsigned char b) {
    if (b < 0x80)
        return 1;
    return 1 + kTrailBytes[b - 0x80];
}

int wine_utf8_mbstowcs(int flags, const char* src, int srclen, wchar_t* dst, int dstlen) {
    (void)flags;
    if (!src || srclen <= 0)
        return 0;
    // Counting runs the same walk as writing, so both passes agree on what is dropped and a buffer
    // of the counted size fits exactly.
    if (dstlen <= 0 || !dst) {
        int count = 0;
        decodeWalk(src, srclen, [&](wchar_t) {
            if (count == INT_MAX)
                return false;
            ++count;
            return true;
        });
        return count;
    }
    int pos = 0;
    bool ok = decodeWalk(src, srclen, [&](wchar_t c) {
        if (pos >= dstlen)
            return false;
        dst[pos++] = c;
        return true;
    });
    // When dst is too short, it already holds the first dstlen units by the time -1 is returned.
    return ok ? pos : -1;
}

int wine_utf8_wcstombs(int flags, const wchar_t* src, int srclen, char* dst, int dstlen) {
    (void)flags;
    if (!src || srclen <= 0)
        return 0;
    if (dstlen <= 0 || !dst) {
        int count = 0;
        encodeWalk(src, srclen, [&](char) {
            // Encoding can produce more bytes than there were units, so the count stops at INT_MAX
            // instead of overflowing.
            if (count == INT_MAX)
                return false;
            ++count;
            return true;
        });
        return count;
    }
    int pos = 0;
    bool ok = encodeWalk(src, srclen, [&](char c) {
        if (pos >= dstlen)
            return false;
        dst[pos++] = c;
        return true;
    });
    return ok ? pos : -1;
}

void brnDecodeUTF8(const char* utf8, size_t n, std::wstring& out) {
    if (!utf8)
        return;
    // strnlen reads at most n bytes, so the input needs no terminator when n bytes are readable.
    appendDecoded(out, utf8, strnlen(utf8, n));
}

void brnEncodeUTF8(const wchar_t* text, size_t n, std::string& out) {
    if (!text)
        return;
    appendEncoded(out, text, wcsnlen(text, n));
}

const wchar_t* wstrstr(const wchar_t* text, const wchar_t* find) {
    if (!text || !find)
        return nullptr;
    if (!*find)
        return text;
    for (; *text; ++text) {
        const wchar_t* a = text;
        const wchar_t* b = find;
        // Testing *a is enough to stop both pointers: while the characters match and *a is not 0,
        // *b is not 0 either.
        while (*a && *a == *b)
            ++a, ++b;
        if (!*b)
            return text;
        // The rest of the text is shorter than what is sought.
        if (!*a)
            return nullptr;
    }
    return nullptr;
}

void toUTF(wxString* s, const char* text) {
    if (!s || !text || !*text)
        return;
    // Decoding into a temporary first is what keeps *s intact when the bytes yield no characters.
    wxString t(text);
    if (!t.empty())
        s->swap(t);
}

void toUTFAppend(wxString* s, const char* text) {
    if (!s || !text)
        return;
    appendDecoded(*s, text, std::strlen(text));
}

void toMB(std::string* out, const wchar_t* text) {
    if (!out || !text)
        return;
    // Encoded aside and swapped in only if something came out, as in toUTF.
    std::string t;
    appendEncoded(t, text, std::wcslen(text));
    if (!t.empty())
        out->swap(t);
}

wxString wxConvertMB2WX(const char* text) { return wxString(text); }

// ---------------------------------------------------------------- wxString

wxString::wxString(const wchar_t* s) {
    // std::wstring must not be given a null pointer, hence the test before assign.
    if (s)
        assign(s);
}

wxString::wxString(const char* utf8) {
    if (utf8)
        appendDecoded(*this, utf8, std::strlen(utf8));
}

wxString::wxString(const std::string& utf8) { appendDecoded(*this, utf8.c_str(), std::strlen(utf8.c_str())); }

wxString::wxString(const char* utf8, size_t n) {
    if (utf8)
        appendDecoded(*this, utf8, strnlen(utf8, n));
}

wchar_t wxString::GetChar(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= size())
        return 0;
    return (*this)[static_cast<size_t>(i)];
}

wxString wxString::Mid(int start, int count) const {
    // A start equal to the length is allowed and gives "", while substr would throw for anything
    // beyond it. A count that runs past the end is clipped by substr: Mid(2, 100) of "abc" is "c".
    if (start < 0 || static_cast<size_t>(start) > size())
        return wxString();
    if (count < 0)
        return wxString(substr(static_cast<size_t>(start)));
    return wxString(substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

wxString wxString::Left(int n) const {
    if (n < 0 || static_cast<size_t>(n) >= size())
        return *this;
    return wxString(substr(0, static_cast<size_t>(n)));
}

wxString wxString::Right(int n) const {
    if (n < 0)
        return wxString();
    if (static_cast<size_t>(n) >= size())
        return *this;
    // Cannot wrap below zero, because n is known to be smaller than size() here.
    return wxString(substr(size() - static_cast<size_t>(n)));
}

wxString wxString::AfterFirst(char c) const {
    // Widened as a signed value: bytes above 0x7F never match.
    const size_t at = find(static_cast<wchar_t>(static_cast<signed char>(c)));
    if (at == npos)
        return wxString();
    return wxString(substr(at + 1));
}

wxString wxString::BeforeLast(char c) const {
    const size_t at = find(static_cast<wchar_t>(static_cast<signed char>(c)));
    if (at == npos)
        return *this;
    return wxString(substr(0, at));
}

int wxString::Find(const wxString& s) const {
    const size_t at = find(s);
    // A match beyond the int range is reported as -1, although Contains would still return true
    // for it. An empty s is found at 0.
    if (at == npos || at > static_cast<size_t>(INT_MAX))
        return -1;
    return static_cast<int>(at);
}

bool wxString::Contains(const wxString& s) const { return find(s) != npos; }

bool wxString::StartsWith(wxString s) const { return size() >= s.size() && compare(0, s.size(), s) == 0; }

// The length test has to come first: without it size() - s.size() would wrap to a huge position
// and compare would throw.
bool wxString::EndsWith(wxString s) const { return size() >= s.size() && compare(size() - s.size(), s.size(), s) == 0; }

wxString& wxString::Trim() {
    size_t b = 0, e = size();
    while (b < e && isTrimmed((*this)[b]))
        ++b;
    while (e > b && isTrimmed((*this)[e - 1]))
        --e;
    // The tail goes first, so the front erase moves fewer characters. For a string of nothing but
    // blanks b reaches size(), no tail is cut and the front erase removes everything.
    if (e < size())
        erase(e);
    if (b > 0)
        erase(0, b);
    return *this;
}

wxString& wxString::MakeLower() {
    for (wchar_t& c : *this)
        c = lowerUnit(c);
    return *this;
}

size_t wxString::Replace(const wxString& oldText, const wxString& rep, bool all) {
    // An empty search text matches at every position, so it is refused here and in the other
    // overload, where the loop would otherwise never move forward.
    if (oldText.empty())
        return 0;
    if (!all) {
        const size_t at = find(oldText);
        if (at == npos)
            return 0;
        replace(at, oldText.size(), rep);
        return 1;
    }
    // The literal 0 is an int, so this picks the overload with a start index rather than calling
    // itself with all set to false.
    return Replace(oldText, rep, 0);
}

size_t wxString::Replace(const wxString& oldText, const wxString& rep, int start) {
    if (oldText.empty() || start < 0 || static_cast<size_t>(start) > size())
        return 0;
    size_t at = find(oldText, static_cast<size_t>(start));
    if (at == npos)
        return 0;
    // Build the result in one pass: inserted text is never searched again.
    std::wstring out;
    out.reserve(size());
    // Everything before the first match is copied, including the part ahead of start.
    out.append(*this, 0, at);
    size_t from = at;
    size_t count = 0;
    // Replacing "X" by "XX" in "aXbX": out begins as "a", the first round adds "XX", the second
    // adds "b" and "XX", and the result is "aXXbXX" with a count of 2. The searches run on the
    // unchanged original, so oldText or rep may even be this string itself.
    while (at != npos) {
        out.append(*this, from, at - from);
        out.append(rep);
        from = at + oldText.size();
        ++count;
        at = find(oldText, from);
    }
    out.append(*this, from, npos);
    std::wstring::operator=(std::move(out));
    return count;
}

wxString wxString::ReplaceCopy(const wxString& oldText, const wxString& rep, int start) const {
    wxString copy(*this);
    copy.Replace(oldText, rep, start);
    return copy;
}

void wxString::Prepend(const wxString& s) { insert(0, s); }

wxString& wxString::Append(const wxString& s) {
    append(s);
    return *this;
}

wxString& wxString::Append(const wchar_t* s) {
    if (s)
        append(s);
    return *this;
}

wxString& wxString::Append(wchar_t c) {
    push_back(c);
    return *this;
}

wxString& wxString::operator<<(int v) { return operator<<(static_cast<long>(v)); }

wxString& wxString::operator<<(long v) {
    // A 64-bit magnitude has at most 20 digits, and the sign is not stored here, so 24 units are
    // enough.
    wchar_t digits[24];
    size_t n = 0;
    // Negating in unsigned arithmetic also gives the right magnitude for LONG_MIN, which has no
    // positive long counterpart.
    unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        // Digits come out lowest first: 120 is stored as 0, 2, 1 and read backwards below. The do
        // loop makes zero produce one digit.
        digits[n++] = static_cast<wchar_t>(L'0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    if (v < 0)
        push_back(L'-');
    while (n > 0)
        push_back(digits[--n]);
    return *this;
}

int m_wstrcmp(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        // A string that is a prefix of the other sorts first, since its terminating 0 is compared
        // with a character: "ab" against "abc" gives -1.
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

int m_wstrcmpi(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        // Letters are compared in their lowercase form, which affects the order against
        // punctuation: "Z" sorts after "_" here but before it in m_wstrcmp.
        const wchar_t x = lowerUnit(*a), y = lowerUnit(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

int wxString::Cmp(const wxString& s) const { return m_wstrcmp(c_str(), s.c_str()); }

int wxString::CmpNoCase(const wxString& s) const { return m_wstrcmpi(c_str(), s.c_str()); }

std::string wxString::mb_str() const {
    std::string out;
    appendEncoded(out, c_str(), std::wcslen(c_str()));
    return out;
}

bool wxString::ToLong(long* out, int base) const {
    const std::string text = mb_str();
    long v = 0;
    // Bases that strtol does not accept leave the value at 0. Base 0 lets the prefix choose, so
    // "0x10" gives 16; trailing text is ignored, so "12px" gives 12 in base 10.
    if (base == 0 || (base >= 2 && base <= 36))
        v = strtol_l(text.c_str(), nullptr, base, cLocale());
    if (out)
        *out = v;
    return true;
}

bool wxString::ToDouble(double* out) const {
    const std::string text = mb_str();
    const double v = strtod_l(text.c_str(), nullptr, cLocale());
    if (out)
        *out = v;
    return true;
}

std::vector<wxString> wxString::Split(wchar_t d) const {
    std::vector<wxString> out;
    // The pieces are copies, so they stay valid when this string changes later.
    splitCString<wchar_t>(c_str(), d, [&](const wchar_t* p, size_t n) { out.emplace_back(std::wstring(p, n)); });
    return out;
}

std::vector<wxString> wxString::Split(const wxString& d) const {
    std::vector<wxString> out;
    // An empty delimiter would be found at every position without moving from forward, so the
    // whole string is returned as the only segment.
    if (d.empty()) {
        out.push_back(*this);
        return out;
    }
    size_t from = 0;
    for (size_t at = find(d); at != npos; at = find(d, from)) {
        out.emplace_back(std::wstring(*this, from, at - from));
        from = at + d.size();
    }
    // Runs even when nothing follows: "a::b::" split at "::" gives "a", "b" and "", whereas the
    // single-character form drops such a last empty segment.
    out.emplace_back(std::wstring(*this, from, npos));
    return out;
}

// ---------------------------------------------------------------- concatenation

wxString operator+(wxString a, const wxString& b) {
    a.append(b);
    return a;
}

wxString operator+(wxString a, const wchar_t* b) {
    if (b)
        a.append(b);
    return a;
}

wxString operator+(const wchar_t* a, const wxString& b) {
    // The constructor turns a null a into the empty string, so no separate test is needed as it is
    // for a null right operand.
    wxString r(a);
    r.append(b);
    return r;
}

wxString operator+(wchar_t a, const wxString& b) {
    wxString r;
    r.reserve(b.size() + 1);
    r.push_back(a);
    r.append(b);
    return r;
}

wxString operator+(wxString a, wchar_t b) {
    a.push_back(b);
    return a;
}

wxString operator+(wxString a, const std::wstring& b) {
    a.append(b);
    return a;
}

wxString operator+(const std::wstring& a, const wxString& b) {
    wxString r(a);
    r.append(b);
    return r;
}

// ---------------------------------------------------------------- splitting

void SplitString(std::vector<std::string>& out, const char* text, char d) {
    // out is emptied before text is read, so text must not point into one of the strings held in
    // out.
    out.clear();
    splitCString<char>(text, d, [&](const char* p, size_t n) { out.emplace_back(p, n); });
}

void SplitString(std::vector<wxString>& out, const char* text, char d) {
    out.clear();
    // The split is done on bytes and each piece is decoded afterwards. An ASCII delimiter never
    // occurs inside a multi-byte UTF-8 sequence, so it cannot cut a character. A piece that
    // decodes to nothing still takes its place as an empty token.
    splitCString<char>(text, d, [&](const char* p, size_t n) {
        wxString segment;
        appendDecoded(segment, p, n);
        out.push_back(std::move(segment));
    });
}

void SplitString(std::vector<wxString>& out, const wchar_t* text, wchar_t d) {
    out.clear();
    splitCString<wchar_t>(text, d, [&](const wchar_t* p, size_t n) { out.emplace_back(std::wstring(p, n)); });
}

// All tokens are cut up front and stored as copies, so nothing refers to text after construction.
wxStringTokenizer::wxStringTokenizer(wxString text, wchar_t d) { SplitString(m_tokens, text.c_str(), d); }

// The cursor names the token returned last and starts at -1, so it is advanced before reading. The
// returned reference points into the tokenizer and is valid only while that lives.
const wxString& wxStringTokenizer::GetNextToken() {
    static const wxString empty;
    // The cursor stops one past the end so that it cannot overflow.
    if (m_cursor < CountTokens())
        ++m_cursor;
    if (m_cursor >= CountTokens())
        return empty;
    return m_tokens[static_cast<size_t>(m_cursor)];
}

// Compares with the last index because the cursor is on a token already handed out: with three
// tokens it is true at -1, 0 and 1 and false at 2. With no tokens, -1 < -1 is false at once.
bool wxStringTokenizer::HasMoreTokens() const { return m_cursor < CountTokens() - 1; }
