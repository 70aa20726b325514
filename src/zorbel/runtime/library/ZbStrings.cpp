// Both script string types through one set of templates over their unit
// (byte or 32-bit character). Checks come before any allocation: a script
// error leaves through the trap and abandons this frame, so nothing may be
// held then. Byte-string buffers come from the string buffers' allocator,
// wide ones from malloc, as the strings' CleanUp frees them.

#include "zorbel/runtime/library/ZbStrings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/md5.h"
#include "base/sha1.h"
#include "base/wxstring.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"

namespace {

// The unit type is read off the string's own data pointer, so a template names only the string
// type and gets char or char32_t to match.
template <class S>
using UnitOf = std::remove_pointer_t<decltype(S::data)>;

// A null string and a string without a buffer both read as empty, so the code built on this needs
// no null checks of its own. The view borrows the string's buffer and is stale once that string
// adopts or is given other bytes.
template <class S>
std::basic_string_view<UnitOf<S>> View(const S* s) {
    // A null data pointer must not reach the view with a length, so it is caught here and not left
    // to size.
    if (!s || !s->data)
        return {};
    return {s->data, static_cast<size_t>(s->size)};
}

// A byte string's capacity counts its terminating NUL, a wide string's does not.
template <class S>
constexpr uint64_t kCapacityExtra = std::is_same_v<S, zb_string> ? 1 : 0;

// Room is made for n units plus the closing 0 that Adopt writes. The result is not checked here:
// Allocate traps on null, while TryMake hands the failure back to its caller.
template <class S>
UnitOf<S>* RawAllocate(size_t n) {
    if constexpr (std::is_same_v<S, zb_string>)
        return zb_string::NewBytes(n + 1);
    else
        return static_cast<UnitOf<S>*>(std::malloc((n + 1) * sizeof(UnitOf<S>)));
}

// Has to mirror RawAllocate: a buffer given back to the other allocator would corrupt the heap.
template <class S>
void RawFree(UnitOf<S>* p) {
    if constexpr (std::is_same_v<S, zb_string>)
        zb_string::ReleaseBytes(p);
    else
        std::free(p);
}

// For code that holds nothing when it asks for memory: it either returns a usable buffer or leaves
// through jit_fail, so callers never test for null.
template <class S>
UnitOf<S>* Allocate(size_t n) {
    using U = UnitOf<S>;
    // The cap is 2^40 bytes, which is n below 2^40 for bytes and below 2^38 for wide characters.
    // It is tested before RawAllocate so that (n + 1) * sizeof(U) cannot wrap to a small number.
    if (n >= (size_t(1) << 40) / sizeof(U))
        jit_fail("out of memory");
    U* p = RawAllocate<S>(n);
    if (!p)
        jit_fail("out of memory");
    return p;
}

// A string about to change in place: byte strings share their bytes, so a
// shared string takes bytes of its own first.
template <class S>
void MakeWritable(S* s) {
    // Wide strings skip this entirely. For byte strings the size asked for includes the
    // terminating NUL, and the data pointer may be another one afterwards, so pointers and views
    // taken earlier must not be used.
    if constexpr (std::is_same_v<S, zb_string>) {
        if (s->data && !s->Writable(static_cast<size_t>(s->size) + 1, false))
            jit_fail("out of memory");
    }
}

// Adopts a buffer of n units (room for n + 1) from RawAllocate into a string
// whose old buffer, if any, is released.
template <class S>
void Adopt(S* s, UnitOf<S>* p, size_t n, bool raw) {
    // With raw set, the fields of s are uninitialised storage and its old pointer must not be read
    // or freed. For the text "abc" the size becomes 3 and the capacity 4 in a byte string, 3 in a
    // wide one.
    p[n] = 0;
    if (!raw)
        RawFree<S>(s->data);
    s->data = p;
    s->size = n;
    s->capacity = n + kCapacityExtra<S>;
}

// Raw result storage made the given text.
template <class S>
void Make(S* out, std::basic_string_view<UnitOf<S>> text) {
    UnitOf<S>* p = Allocate<S>(text.size());
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(p, text.data(), text.size() * sizeof(UnitOf<S>));
    Adopt(out, p, text.size(), true);
}

// The same for text a native holds: false when there is no memory, so the
// caller can release the text before failing.
template <class S>
bool TryMake(S* out, std::basic_string_view<UnitOf<S>> text) {
    UnitOf<S>* p = RawAllocate<S>(text.size());
    // Returns before out is touched, so on failure the result storage is still raw and needs no
    // clean-up.
    if (!p)
        return false;
    if (!text.empty())
        std::memcpy(p, text.data(), text.size() * sizeof(UnitOf<S>));
    Adopt(out, p, text.size(), true);
    return true;
}

// Runs `work` (which builds a text without throwing through script frames)
// and stores its result; the text is gone before any failure is raised.
template <class S, class F>
void MakeFrom(S* out, F&& work) {
    bool made;
    {
        // The inner block ends the life of the text before the check below, because jit_fail does
        // not return to run its destructor.
        const auto text = ZbNoThrow(work);
        made = TryMake(out, std::basic_string_view<UnitOf<S>>(text));
    }
    if (!made)
        jit_fail("out of memory");
}

// Replaces units [pos, pos + n) of s by `with` in place (`with` may lie in s).
template <class S>
void Splice(S* s, size_t pos, size_t n, std::basic_string_view<UnitOf<S>> with) {
    using U = UnitOf<S>;
    // The caller guarantees that pos + n does not pass the end; otherwise the size below would
    // wrap. Taking 3 units at 2 out of "abcdef" and putting in "XY" gives 6 - 3 + 2 = 5 units:
    // "ab", "XY", "f".
    const auto v = View(s);
    const size_t size = v.size() - n + with.size();
    U* p = Allocate<S>(size);
    if (pos)
        std::memcpy(p, v.data(), pos * sizeof(U));
    if (!with.empty())
        std::memcpy(p + pos, with.data(), with.size() * sizeof(U));
    if (v.size() > pos + n)
        std::memcpy(p + pos + with.size(), v.data() + pos + n, (v.size() - pos - n) * sizeof(U));
    // The old buffer is released only here, after all three parts are copied, which is what lets
    // `with` point into s.
    Adopt(s, p, size, false);
}

// In a string of length 3, positions 0 to 2 name a unit, and 3 passes only where the end is a
// valid place, as for an insertion. An empty or null string has no valid unit position, so
// indexing code that passes this check can read data directly.
template <class S>
void CheckPosition(const S* s, int64_t pos, bool endAllowed) {
    const int64_t len = static_cast<int64_t>(View(s).size());
    if (pos < 0 || pos > len || (!endAllowed && pos == len))
        jit_rangecheck_fail();
}

// The range selection: bounds normalised, inclusive ends made exclusive,
// negative bounds counted from the end.
struct Selection {
    // When a bound is open its number still holds the kRangeOpen marker, so the flag has to be
    // tested before start or end is used.
    bool startOpen, endOpen;
    int64_t start, end;
};
// With length 5, an inclusive end of 3 becomes 4 and an inclusive -1 becomes -1 + 6 = 5, which
// takes in the last unit. An exclusive -1 becomes -2 and then 4, which leaves the last unit out. A
// start of -2 becomes 3. Results may still lie outside the string, such as a start of -9 giving
// -4, so callers check them.
Selection Normalise(const Range& r, int64_t len) {
    Selection s{r.start == kRangeOpen, r.end == kRangeOpen, r.start, r.end};
    if (!s.endOpen) {
        // A negative inclusive end is left alone because the len + 1 added below already makes it
        // exclusive; an exclusive one is moved down by one first to make up for that.
        if (r.form == 0 && s.end >= 0)
            s.end += 1;
        else if (r.form == 1 && s.end < 0)
            s.end -= 1;
        if (s.end < 0)
            s.end += len + 1;
    }
    if (!s.startOpen && s.start < 0)
        s.start += len;  // one less, then Len + 1 more
    return s;
}

// Reading is lenient at the end and strict at the start. In a string of length 5, the range 3 to
// 100 yields units 3 and 4, a start of 5 yields an empty string, and a start of 6 traps.
template <class S>
void IndexRange(S* out, const S* a, const Range* r) {
    const auto v = View(a);
    const int64_t len = static_cast<int64_t>(v.size());
    const Selection s = Normalise(*r, len);
    if (!s.startOpen && (s.start < 0 || s.start > len))
        jit_rangecheck_fail();
    const int64_t from = s.startOpen ? 0 : s.start;
    int64_t to = s.endOpen ? len : std::clamp<int64_t>(s.end, 0, len);
    // An end before the start selects nothing; without this the subtraction below would turn into
    // a huge unsigned count.
    if (to < from)
        to = from;
    Make(out, v.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

// Stricter than reading: two closed bounds that select nothing are a range error here, not an
// empty selection. A start equal to the length with an open end is allowed and appends repl.
template <class S>
void NewindexRange(S* a, const Range* r, const S* repl) {
    const int64_t len = static_cast<int64_t>(View(a).size());
    const Selection s = Normalise(*r, len);
    if (!s.startOpen && !s.endOpen && s.end <= s.start)
        jit_rangecheck_fail();
    if (!s.startOpen && (s.start < 0 || s.start > len))
        jit_rangecheck_fail();
    const int64_t from = s.startOpen ? 0 : s.start;
    // Only the upper side is cut to the length. An end that is still negative after normalising
    // stays so and is refused by the next check.
    const int64_t to = s.endOpen ? len : std::min(s.end, len);
    if (to < from)
        jit_rangecheck_fail();
    Splice(a, static_cast<size_t>(from), static_cast<size_t>(to - from), View(repl));
}

// Works unit by unit, so a byte string is reversed by bytes and not by characters.
template <class S>
void Reverse(S* out, const S* s) {
    const auto v = View(s);
    UnitOf<S>* p = Allocate<S>(v.size());
    std::reverse_copy(v.begin(), v.end(), p);
    Adopt(out, p, v.size(), true);
}

// A start equal to the length is accepted and gives an empty string. A negative count means the
// rest of the text, and a count that is too large is cut by substr: from 3 with count 10 in
// "hello" gives "lo".
template <class S>
void Substring(S* out, const S* a, int32_t from, int32_t count) {
    CheckPosition(a, from, true);
    Make(out, View(a).substr(static_cast<size_t>(from), count < 0 ? std::string::npos : static_cast<size_t>(count)));
}

// A bad offset is answered with -1 and not with a trap. Offsets and results count units, so in a
// byte string they are byte positions. An empty search text is found at the offset itself, even at
// the very end.
template <class S>
int32_t IndexOfFrom(const S* a, const S* v, int32_t offset) {
    const auto t = View(a);
    if (offset < 0 || static_cast<size_t>(offset) > t.size())
        return -1;
    const size_t at = t.find(View(v), static_cast<size_t>(offset));
    return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

// The offset is the last place where a match may begin, not where it must end: looking for "abc"
// in "abcabc" gives 0 with offset 2 and 3 with offset 3. A negative offset searches the whole
// text.
template <class S>
int32_t LastIndexOfFrom(const S* a, const S* v, int32_t offset) {
    const size_t at = View(a).rfind(View(v), offset < 0 ? std::string::npos : static_cast<size_t>(offset));
    return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

// Makes two passes over the text: the first counts the matches so that one buffer of the exact
// size can be allocated, the second fills it. Both must step over matches in the same way, or the
// copy would not fit the buffer.
template <class S>
void Replace(S* out, const S* a, const S* search, const S* repl) {
    using U = UnitOf<S>;
    const auto t = View(a), f = View(search), w = View(repl);
    // An empty search text would match forever: the text is copied.
    if (f.empty())
        return Make(out, t);
    size_t count = 0;
    for (size_t at = t.find(f); at != std::string::npos; at = t.find(f, at + f.size()))
        ++count;
    if (count == 0)
        return Make(out, t);
    // Matches do not overlap. Replacing "aa" by "b" in "aaa" finds one match, so the size is 3 + 1
    // - 2 = 2 and the result is "ba".
    const size_t size = t.size() + count * w.size() - count * f.size();
    U* p = Allocate<S>(size);
    U* o = p;
    size_t pos = 0;
    // The search goes on in the source text after the match, never in the output, so a replacement
    // that contains the search text is not replaced again.
    for (size_t at = t.find(f); at != std::string::npos; at = t.find(f, pos)) {
        o = std::copy(t.data() + pos, t.data() + at, o);
        o = std::copy(w.begin(), w.end(), o);
        pos = at + f.size();
    }
    o = std::copy(t.data() + pos, t.data() + t.size(), o);
    Adopt(out, p, size, true);
}

// A fixed set, the same for both string types and independent of the locale: the control
// characters 9 to 13 and the space. Other Unicode spaces are kept by trimming.
template <class U>
bool IsSpace(U c) {
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
}

// The result points into the buffer of a and copies nothing. The second loop stops at b, so a text
// of spaces alone gives an empty view and not a crossed range.
template <class S>
std::basic_string_view<UnitOf<S>> TrimmedView(const S* a) {
    auto v = View(a);
    size_t b = 0, e = v.size();
    while (b < e && IsSpace(v[b]))
        ++b;
    while (e > b && IsSpace(v[e - 1]))
        --e;
    return v.substr(b, e - b);
}

template <class S>
void Trim(S* a) {
    // A text with nothing to trim returns before MakeWritable, which spares a shared string a
    // needless copy. It also means that data is not null below.
    const auto t = TrimmedView(a);
    if (t.size() == View(a).size())
        return;
    // The distance is taken before MakeWritable, since the view t still points into the old bytes
    // and a->data may differ afterwards.
    const size_t from = static_cast<size_t>(t.data() - a->data);
    MakeWritable(a);
    // Source and target overlap within one buffer, so memmove is needed. The buffer is kept, and
    // the capacity with it.
    std::memmove(a->data, a->data + from, t.size() * sizeof(UnitOf<S>));
    a->size = t.size();
    a->data[a->size] = 0;
}

// The text a split walks: up to its first 0 unit.
template <class S>
std::basic_string_view<UnitOf<S>> SplitText(const S* a) {
    auto t = View(a);
    const size_t nul = t.find(UnitOf<S>(0));
    return nul == std::string::npos ? t : t.substr(0, nul);
}

// The next `c` from pos, or npos. Pieces are mostly short: their first
// units are looked at in place before the library search takes over.
template <class U>
size_t FindUnit(std::basic_string_view<U> t, U c, size_t pos) {
    // For pos 0 in a text of 40 units, the loop looks at units 0 to 15 and the library search
    // starts at 16.
    const size_t near = std::min(t.size(), pos + 16);
    for (size_t i = pos; i < near; ++i)
        if (t[i] == c)
            return i;
    return near < t.size() ? t.find(c, near) : std::string::npos;
}

// Occurrences of `c`; bytes are counted eight at a time.
size_t CountUnit(std::string_view t, char c) {
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull, kSeven = 0x7F7F7F7F7F7F7F7Full;
    // Repeats the byte sought in all eight columns, so that one exclusive-or compares eight bytes
    // at once.
    const uint64_t pattern = kLow * static_cast<uint8_t>(c);
    size_t n = 0, i = 0;
    while (t.size() - i >= 8) {
        // Each byte of `lanes` counts matches of its column, at most 255 words.
        uint64_t lanes = 0;
        for (int k = 0; k < 255 && t.size() - i >= 8; ++k, i += 8) {
            uint64_t w;
            std::memcpy(&w, t.data() + i, 8);
            const uint64_t x = w ^ pattern;  // a matching byte is 0
            // Adding 0x7F to the low seven bits sets a byte's top bit unless they are all 0, and
            // cannot carry into the next byte; or-ing x brings in the byte's own top bit. After
            // the inversion only a 0 byte has its top bit set, and the shift makes it a 1. So 0x00
            // counts 1, while 0x01 and 0x80 count 0.
            lanes += (~(((x & kSeven) + kSeven) | x) & kHigh) >> 7;
        }
        // Neighbouring byte counts are added into four 16-bit sums of at most 510. The
        // multiplication then gathers all four in the top 16 bits, where the largest total, 2040,
        // fits.
        const uint64_t pairs = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
        n += static_cast<size_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    // The last units, fewer than eight, are compared one at a time so that no read passes the end
    // of the text.
    for (; i < t.size(); ++i)
        n += t[i] == c;
    return n;
}

size_t CountUnit(std::u32string_view t, char32_t c) { return static_cast<size_t>(std::count(t.begin(), t.end(), c)); }

// Split: pieces between occurrences; the search goes on one unit after the
// start of an occurrence; the text ends at its end or its first 0 unit.
template <class S, class F>
size_t SplitWalk(const S* a, const S* b, F&& piece) {
    // Splitting "a,,b" at "," gives "a", an empty piece and "b". Splitting "a,b," gives only "a"
    // and "b", because after the last separator pos equals the size and the loop ends. An empty
    // text gives no pieces at all.
    const auto t = SplitText(a);
    const auto sep = View(b);
    size_t pos = 0, n = 0;
    while (pos < t.size()) {
        // One unit is the common separator: found without a compare per hit.
        const size_t at = sep.size() == 1 ? FindUnit(t, sep[0], pos) : t.find(sep, pos);
        if (at == std::string::npos) {
            piece(n++, t.substr(pos));
            break;
        }
        piece(n++, t.substr(pos, at - pos));
        pos = at + 1;
    }
    return n;
}

// The number of pieces SplitWalk makes. With one unit, occurrences never
// overlap: one piece ends at each, and a last one follows the last unless
// the text ends with it.
template <class S>
size_t SplitCount(const S* a, const S* b) {
    const auto sep = View(b);
    // Longer separators can overlap, so counting them would not give the number of pieces; the
    // real walk is run with a piece function that does nothing.
    if (sep.size() != 1)
        return SplitWalk(a, b, [](size_t, auto) {});
    const auto t = SplitText(a);
    // An empty text has no last unit for back() to read, and the walk makes no piece of it.
    if (t.empty())
        return 0;
    // "a,b" has one separator and does not end with it, so 1 + 1 = 2 pieces; "a,b," has two and
    // ends with one, so 2 + 0 = 2.
    return CountUnit(t, sep[0]) + (t.back() != sep[0] ? 1 : 0);
}

// Walks the text twice: once to size the array, once to fill it. The table decides the element
// type of the new array and has to match S, because its elements are written as S cells.
template <class S>
varr* Split(const S* a, const S* b, void** table) {
    const size_t n = SplitCount(a, b);
    varr* array = ZbNewArray(table, static_cast<int64_t>(n));
    S* cells = reinterpret_cast<S*>(array->Elements());
    // Each cell is treated as raw storage, so Make releases nothing in it. The index test keeps
    // the writes inside the array whatever the walk reports.
    SplitWalk(a, b, [cells, n](size_t i, auto piece) {
        if (i < n)
            Make(&cells[i], piece);
    });
    return array;
}

// Measures everything first, then fills a single buffer. Three one-unit cells joined by ", " need
// 2 * 2 + 3 = 7 units. An empty cell adds no text but keeps its separators.
template <class S>
void JoinCells(S* out, const S* sep, const S* cells, int64_t n) {
    using U = UnitOf<S>;
    const auto s = View(sep);
    // Without the test, n - 1 for an empty list would become a huge unsigned number.
    size_t size = n > 0 ? static_cast<size_t>(n - 1) * s.size() : 0;
    for (int64_t i = 0; i < n; ++i)
        size += View(&cells[i]).size();
    U* p = Allocate<S>(size);
    U* o = p;
    for (int64_t i = 0; i < n; ++i) {
        if (i)
            o = std::copy(s.begin(), s.end(), o);
        const auto c = View(&cells[i]);
        o = std::copy(c.begin(), c.end(), o);
    }
    Adopt(out, p, size, true);
}

// A null array is joined like an empty one and gives an empty string.
template <class S>
void Join(S* out, const S* sep, varr* strings) {
    const int64_t n = strings ? strings->length : 0;
    JoinCells(out, sep, strings ? reinterpret_cast<const S*>(strings->Elements()) : nullptr, n);
}

// Keeps the length, since each unit maps to exactly one unit. Units from 256 up are copied
// unchanged, and what happens to those below follows the C library's current locale.
template <class S>
void MapCase(S* out, const S* a, int (*f)(int)) {
    const auto v = View(a);
    UnitOf<S>* p = Allocate<S>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const auto c = v[i];
        // The unit goes through its unsigned type because a char such as 0xE9 may be negative, and
        // the C case functions accept only unsigned char values and EOF.
        const uint32_t u = static_cast<std::make_unsigned_t<UnitOf<S>>>(c);
        p[i] = u < 256 ? static_cast<UnitOf<S>>(f(static_cast<int>(u))) : c;
    }
    Adopt(out, p, v.size(), true);
}

// --- UTF-8

// Appends the UTF-8 form of c; 0, surrogates and values past Unicode give nothing.
void PutUtf8(std::string& out, uint32_t c) {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For 0x20AC the three bytes are 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes up to the first NUL byte, dropping bytes that form no valid UTF-8.
std::u32string Decode(std::string_view text) {
    const size_t nul = text.find('\0');
    // A view need not end in a NUL, so the text is copied to get a terminated string for toUTF.
    const std::string cut(text.substr(0, nul));
    wxString w;
    toUTF(&w, cut.c_str());
    std::u32string out;
    out.reserve(w.length());
    for (size_t i = 0; i < w.length(); ++i)
        out.push_back(static_cast<char32_t>(w[i]));
    return out;
}

// Encodes up to the first 0 character.
std::string Encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // PutUtf8 would merely skip a 0; stopping here makes it end the text, so the characters a,
        // 0, b encode as "a".
        if (c == 0)
            break;
        PutUtf8(out, c);
    }
    return out;
}

// Traps when the array cannot be made, so it is meant for characters that belong to a script value
// and not to a native container that would be left behind.
varr* CharArray(std::u32string_view chars) {
    varr* array = ZbNewArray(varr_addr_char_int, static_cast<int64_t>(chars.size()));
    if (!chars.empty())
        std::memcpy(array->Elements(), chars.data(), chars.size() * sizeof(char32_t));
    return array;
}

// The same for characters a native holds: null when the array cannot be made.
varr* TryCharArray(std::u32string_view chars) {
    varr* array = ZbTryNewArray(varr_addr_char_int, static_cast<int64_t>(chars.size()));
    if (array && !chars.empty())
        std::memcpy(array->Elements(), chars.data(), chars.size() * sizeof(char32_t));
    return array;
}

// Borrows the array's elements without copying, so the view is good only as long as the array is.
// A null array reads as no characters.
std::u32string_view CharsOf(varr* chars) {
    if (!chars || chars->length <= 0)
        return {};
    return {reinterpret_cast<const char32_t*>(chars->Elements()), static_cast<size_t>(chars->length)};
}

// Serves both directions: a value indexes its digit, and a digit's position is its value. Only the
// upper-case letters are present, and searches stop at 16 to leave out the closing NUL.
const char kHex[] = "0123456789ABCDEF";

// The whole string as an inclusive range (0 to -1 when empty).
template <class S>
void WholeRange(Range* out, const S* a) {
    // The result can be given back to IndexRange: for an empty string the end of -1 normalises to
    // -1 + 0 + 1 = 0, which selects nothing and does not trap.
    out->start = 0;
    out->end = static_cast<int32_t>(View(a).size()) - 1;
    out->step = 1;
    out->form = 0;
}

// Orders by unit value without regard to language. Bytes compare as unsigned, so those from 0x80
// sort after ASCII, and a text sorts before any longer one that begins with it.
template <class S>
int Compare(const S* a, const S* b) {
    return View(a).compare(View(b));
}

}  // namespace

// --- string

void zb_stringN::InitChars(zb_string* out, varr* chars) {
    MakeFrom(out, [&] { return Encode(CharsOf(chars)); });
}

void zb_stringN::InitPtr(zb_string* out, const char* ptr) { Make(out, std::string_view(ptr ? ptr : "")); }

varr* zb_stringN::ToCharArray(const zb_string* s) {
    varr* array;
    {
        // The decoded characters are confined to this block so that their memory is gone before
        // jit_fail can abandon the frame.
        const std::u32string chars = ZbNoThrow([&] { return Decode(View(s)); });
        array = TryCharArray(chars);
    }
    if (!array)
        jit_fail("out of memory");
    return array;
}

// No bytes are copied here; code that writes into a string in place calls MakeWritable first, so
// the other holders keep their text.
void zb_stringN::Clone(zb_string* out, const zb_string* a) { zb_string::Share(out, a); }

// The character is appended as one to four UTF-8 bytes, and the existing bytes are kept as they
// are. A value that PutUtf8 refuses, such as 0 or a surrogate, leaves the text unchanged.
void zb_stringN::AddAssignChar(zb_string* a, int32_t b) {
    std::string bytes;
    PutUtf8(bytes, static_cast<uint32_t>(b));
    Splice(a, View(a).size(), 0, std::string_view(bytes));
}

// Goes through characters and back, so the result follows the rules of Decode and Encode for the
// whole text, not just for the added character.
void zb_stringN::AddChar(zb_string* out, const zb_string* a, int32_t b) {
    MakeFrom(out, [&] {
        std::u32string chars = Decode(View(a));
        chars.push_back(static_cast<char32_t>(b));
        return Encode(chars);
    });
}

// The byte is returned signed: 0xC3 comes back as -61, not 195.
int32_t zb_stringN::Index(const zb_string* a, int32_t i) {
    CheckPosition(a, i, false);
    return static_cast<int8_t>(a->data[i]);
}

// The position is checked before MakeWritable, so a bad index does not cost a copy. Only the low
// eight bits of b are stored.
void zb_stringN::Newindex(zb_string* a, int32_t i, int32_t b) {
    CheckPosition(a, i, false);
    MakeWritable(a);
    a->data[i] = static_cast<char>(b);
}

void zb_stringN::IndexRange(zb_string* out, const zb_string* a, const Range* r) { ::IndexRange(out, a, r); }
void zb_stringN::NewindexRange(zb_string* a, const Range* r, const zb_string* repl) { ::NewindexRange(a, r, repl); }
void zb_stringN::Reverse(zb_string* out, const zb_string* s) { ::Reverse(out, s); }
void zb_stringN::Substring(zb_string* out, const zb_string* a, int32_t from, int32_t count) {
    ::Substring(out, a, from, count);
}
bool zb_stringN::Contains(const zb_string* a, const zb_string* v) { return View(a).find(View(v)) != std::string::npos; }
int32_t zb_stringN::IndexOf(const zb_string* a, const zb_string* v) { return ::IndexOfFrom(a, v, 0); }
int32_t zb_stringN::IndexOfFrom(const zb_string* a, const zb_string* v, int32_t offset) {
    return ::IndexOfFrom(a, v, offset);
}
int32_t zb_stringN::LastIndexOf(const zb_string* a, const zb_string* v) { return ::LastIndexOfFrom(a, v, -1); }
int32_t zb_stringN::LastIndexOfFrom(const zb_string* a, const zb_string* v, int32_t offset) {
    return ::LastIndexOfFrom(a, v, offset);
}
bool zb_stringN::StartsWith(const zb_string* a, const zb_string* v) { return View(a).starts_with(View(v)); }
bool zb_stringN::EndsWith(const zb_string* a, const zb_string* v) { return View(a).ends_with(View(v)); }

void zb_stringN::Insert(zb_string* a, int32_t pos, const zb_string* b) {
    CheckPosition(a, pos, true);
    Splice(a, static_cast<size_t>(pos), 0, View(b));
}

// The count is cut to what is left, which keeps Splice's condition on pos + n: removing 10 at 3
// from "hello" removes "lo". A negative count removes the rest.
void zb_stringN::Remove(zb_string* a, int32_t pos, int32_t count) {
    CheckPosition(a, pos, true);
    const size_t rest = View(a).size() - static_cast<size_t>(pos);
    Splice(a, static_cast<size_t>(pos), count < 0 ? rest : std::min(rest, static_cast<size_t>(count)),
           std::string_view());
}

void zb_stringN::Replace(zb_string* out, const zb_string* a, const zb_string* search, const zb_string* repl) {
    ::Replace(out, a, search, repl);
}

// All digits are checked before the buffer is allocated. An odd length, a lower-case letter or any
// other character gives an empty string and no error. "4A6F" gives 4 * 16 + 10 = 74 and 6 * 16 +
// 15 = 111, which is "Jo".
void zb_stringN::FromHexString(zb_string* out, const zb_string* input) {
    const auto v = View(input);
    if (v.size() % 2)
        return Make(out, std::string_view());
    for (char c : v)
        if (!std::memchr(kHex, c, 16) || c == 0)
            return Make(out, std::string_view());
    char* p = Allocate<zb_string>(v.size() / 2);
    for (size_t i = 0; i < v.size() / 2; ++i) {
        const auto hi = static_cast<const char*>(std::memchr(kHex, v[2 * i], 16)) - kHex;
        const auto lo = static_cast<const char*>(std::memchr(kHex, v[2 * i + 1], 16)) - kHex;
        p[i] = static_cast<char>(hi * 16 + lo);
    }
    Adopt(out, p, v.size() / 2, true);
}

void zb_stringN::Trim(zb_string* a) { ::Trim(a); }
varr* zb_stringN::Split(const zb_string* a, const zb_string* b) { return ::Split(a, b, varr_addr_string); }
void zb_stringN::Join(zb_string* out, const zb_string* sep, varr* strings) { ::Join(out, sep, strings); }

// As the script version walks the enumerator: a list (stepped as its own
// enumerator steps it) and an array are read in place; any other
// enumerable through its table's GetEnumerator (slot 2), and the
// enumerator's MoveNext (2) and Current (4), as generated code calls them.
void zb_stringN::JoinEnumerable(zb_string* out, const zb_string* sep, void* strings) {
    if (!strings)
        jit_nullcheck_fail();
    varr* array = nullptr;
    int32_t size = 0;
    if (ZbListStorage(strings, &array, &size)) {
        if (size > 0 && !array)
            jit_nullcheck_fail();
        // Current reads through the list's index, which its storage bounds.
        if (size > 0 && size > array->length)
            jit_rangecheck_fail();
        JoinCells(out, sep, size > 0 ? reinterpret_cast<const zb_string*>(array->Elements()) : nullptr, size);
        return;
    }
    // Only an array that holds its strings directly can be read as zb_string cells; an array of
    // references or of another type goes on to the enumerator.
    const ClassDef* c = ZbArrayClass(static_cast<varr*>(strings));
    if (c && c->isArray && c->elementType.kind == bpString && !c->elementType.isRef) {
        ::Join(out, sep, static_cast<varr*>(strings));
        return;
    }
    void** table = *static_cast<void***>(strings);
    void* e = reinterpret_cast<void* (*)(void*)>(table[2])(strings);
    if (!e)
        jit_nullcheck_fail();
    // Starts as an empty string and grows by AddAssign; out is not touched until the walk is over.
    zb_string built{};
    for (bool first = true;; first = false) {
        void** steps = *static_cast<void***>(e);
        if (!reinterpret_cast<bool (*)(void*)>(steps[2])(e))
            break;
        if (!first)
            zb_string::AddAssign(&built, sep);
        // Each turn starts with an empty string for Current to fill and cleans it up once it has
        // been added, so no item's bytes stay held.
        zb_string current{};
        reinterpret_cast<void (*)(zb_string*, void*)>(steps[4])(&current, e);
        zb_string::AddAssign(&built, &current);
        zb_string::CleanUp(&current);
    }
    // Gives up the enumerator obtained from GetEnumerator. The text then passes to out with a
    // plain copy of the fields, so built must not be cleaned up afterwards.
    StructDeref(e);
    *out = built;
}

// A character that has no UTF-8 form adds nothing itself, but the separators around it remain.
void zb_stringN::JoinChars(zb_string* out, const zb_string* sep, varr* chars) {
    MakeFrom(out, [&] {
        std::string t;
        const auto c = CharsOf(chars);
        for (size_t i = 0; i < c.size(); ++i) {
            if (i)
                t += View(sep);
            PutUtf8(t, c[i]);
        }
        return t;
    });
}

void zb_stringN::FromBase64(zb_string* out, const zb_string* a) {
    MakeFrom(out, [&] { return base64_decode(View(a)); });
}

// Le and Ge are the strict comparisons; Leq and Geq also accept equal texts.
bool zb_stringN::Le(const zb_string* a, const zb_string* b) { return Compare(a, b) < 0; }
bool zb_stringN::Leq(const zb_string* a, const zb_string* b) { return Compare(a, b) <= 0; }
bool zb_stringN::Ge(const zb_string* a, const zb_string* b) { return Compare(a, b) > 0; }
bool zb_stringN::Geq(const zb_string* a, const zb_string* b) { return Compare(a, b) >= 0; }

// Builds a new buffer, so other holders of the old bytes see no change. Growing "abc" to 5 gives
// the three bytes and two 0 bytes, all of which count in the length.
void zb_stringN::Resize(zb_string* s, int32_t size) {
    if (size < 0)
        jit_rangecheck_fail();
    const size_t old = View(s).size();
    char* p = Allocate<zb_string>(static_cast<size_t>(size));
    std::memcpy(p, s->data ? s->data : "", std::min(old, static_cast<size_t>(size)));
    if (static_cast<size_t>(size) > old)
        std::memset(p + old, 0, static_cast<size_t>(size) - old);
    Adopt(s, p, static_cast<size_t>(size), false);
}

int32_t zb_stringN::F_Len(const zb_string* a) { return static_cast<int32_t>(View(a).size()); }
void zb_stringN::F_Range(Range* out, const zb_string* a) { WholeRange(out, a); }

void zb_stringN::F_Sha1(zb_string* out, const zb_string* a) {
    unsigned char hash[20];
    // Twenty hash bytes make 40 hex digits, and one more place is for the terminating NUL.
    char hex[41];
    const auto v = View(a);
    sha1::calc(v.data() ? v.data() : "", static_cast<int>(v.size()), hash);
    sha1::toHexString(hash, hex);
    Make(out, std::string_view(hex, 40));
}

void zb_stringN::F_MD5(zb_string* out, const zb_string* a) {
    const auto v = View(a);
    char* hex = MD5String(v.data() ? v.data() : "", v.size());
    if (!hex)
        jit_fail("out of memory");
    // The digest is moved to the stack and its heap buffer freed before Make, which may trap and
    // would otherwise leave that buffer behind.
    char copy[33] = {0};
    std::memcpy(copy, hex, std::min<size_t>(std::strlen(hex), 32));
    std::free(hex);
    Make(out, std::string_view(copy));
}

void zb_stringN::F_Base64(zb_string* out, const zb_string* a) {
    const auto v = View(a);
    MakeFrom(out, [&] {
        return base64_encode(reinterpret_cast<const unsigned char*>(v.data() ? v.data() : ""),
                             static_cast<unsigned>(v.size()));
    });
}

void zb_stringN::F_Uppercased(zb_string* out, const zb_string* a) { MapCase(out, a, &::toupper); }
void zb_stringN::F_Lowercased(zb_string* out, const zb_string* a) { MapCase(out, a, &::tolower); }

void zb_stringN::F_HexString(zb_string* out, const zb_string* a) {
    const auto v = View(a);
    char* p = Allocate<zb_string>(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) {
        // Without the unsigned cast a byte from 0x80 up could be negative and index in front of
        // the digit table.
        const auto b = static_cast<unsigned char>(v[i]);
        p[2 * i] = kHex[b >> 4];
        p[2 * i + 1] = kHex[b & 15];
    }
    Adopt(out, p, v.size() * 2, true);
}

void zb_stringN::F_Trimmed(zb_string* out, const zb_string* a) { Make(out, TrimmedView(a)); }
// The address may be written through: the bytes become the string's alone
// and are never shared again.
const char* zb_stringN::F_IntPtr(const zb_string* a) {
    // With no buffer there is nothing to pin, so the address of a constant empty text is returned;
    // it must not be written through.
    if (!a || !a->data)
        return "";
    // Reading this property can change the string: its shared bytes may be replaced by its own,
    // although the parameter is const.
    auto* s = const_cast<zb_string*>(a);
    MakeWritable(s);
    // The mark has to follow MakeWritable, since it belongs in the header of the bytes whose
    // address is returned.
    zb_string::Head(s->data)->holders |= kStringPinned;
    return s->data;
}

// --- wstring

void zb_wstringN::InitChars(zb_wstring* out, varr* chars) { Make(out, CharsOf(chars)); }

void zb_wstringN::InitString(zb_wstring* out, const zb_string* s2) {
    MakeFrom(out, [&] { return Decode(View(s2)); });
}

// The characters are already in array form, so they are copied without decoding, and no native
// memory is held if the array cannot be made.
varr* zb_wstringN::ToCharArray(const zb_wstring* w) { return CharArray(View(w)); }

// The value is stored unchecked as one unit, so 0 and surrogates are appended too, unlike in a
// byte string.
void zb_wstringN::AddAssignChar(zb_wstring* a, int32_t b) {
    const char32_t c = static_cast<char32_t>(b);
    Splice(a, View(a).size(), 0, std::u32string_view(&c, 1));
}

// Both texts are only read and the result has its own buffer, so a and b may be the same string.
void zb_wstringN::Add(zb_wstring* out, const zb_wstring* a, const zb_wstring* b) {
    const auto x = View(a), y = View(b);
    char32_t* p = Allocate<zb_wstring>(x.size() + y.size());
    std::copy(y.begin(), y.end(), std::copy(x.begin(), x.end(), p));
    Adopt(out, p, x.size() + y.size(), true);
}

void zb_wstringN::AddChar(zb_wstring* out, const zb_wstring* a, int32_t b) {
    const auto x = View(a);
    char32_t* p = Allocate<zb_wstring>(x.size() + 1);
    std::copy(x.begin(), x.end(), p);
    p[x.size()] = static_cast<char32_t>(b);
    Adopt(out, p, x.size() + 1, true);
}

bool zb_wstringN::Eq(const zb_wstring* a, const zb_wstring* b) { return View(a) == View(b); }
bool zb_wstringN::Neq(const zb_wstring* a, const zb_wstring* b) { return View(a) != View(b); }

int32_t zb_wstringN::Index(const zb_wstring* a, int32_t i) {
    CheckPosition(a, i, false);
    return static_cast<int32_t>(a->data[i]);
}

// No MakeWritable is needed, as only byte strings share their buffers.
void zb_wstringN::Newindex(zb_wstring* a, int32_t i, int32_t b) {
    CheckPosition(a, i, false);
    a->data[i] = static_cast<char32_t>(b);
}

void zb_wstringN::IndexRange(zb_wstring* out, const zb_wstring* a, const Range* r) { ::IndexRange(out, a, r); }
void zb_wstringN::NewindexRange(zb_wstring* a, const Range* r, const zb_wstring* repl) { ::NewindexRange(a, r, repl); }
void zb_wstringN::Reverse(zb_wstring* out, const zb_wstring* s) { ::Reverse(out, s); }
void zb_wstringN::Substring(zb_wstring* out, const zb_wstring* a, int32_t from, int32_t count) {
    ::Substring(out, a, from, count);
}
bool zb_wstringN::Contains(const zb_wstring* a, const zb_wstring* v) {
    return View(a).find(View(v)) != std::u32string::npos;
}
int32_t zb_wstringN::IndexOf(const zb_wstring* a, const zb_wstring* v) { return ::IndexOfFrom(a, v, 0); }
int32_t zb_wstringN::IndexOfFrom(const zb_wstring* a, const zb_wstring* v, int32_t offset) {
    return ::IndexOfFrom(a, v, offset);
}
int32_t zb_wstringN::LastIndexOf(const zb_wstring* a, const zb_wstring* v) { return ::LastIndexOfFrom(a, v, -1); }
int32_t zb_wstringN::LastIndexOfFrom(const zb_wstring* a, const zb_wstring* v, int32_t offset) {
    return ::LastIndexOfFrom(a, v, offset);
}
bool zb_wstringN::StartsWith(const zb_wstring* a, const zb_wstring* v) { return View(a).starts_with(View(v)); }
bool zb_wstringN::EndsWith(const zb_wstring* a, const zb_wstring* v) { return View(a).ends_with(View(v)); }

void zb_wstringN::Insert(zb_wstring* a, int32_t pos, const zb_wstring* b) {
    CheckPosition(a, pos, true);
    Splice(a, static_cast<size_t>(pos), 0, View(b));
}

// Counts characters where the byte version counts bytes; the count is cut to the rest in the same
// way.
void zb_wstringN::Remove(zb_wstring* a, int32_t pos, int32_t count) {
    CheckPosition(a, pos, true);
    const size_t rest = View(a).size() - static_cast<size_t>(pos);
    Splice(a, static_cast<size_t>(pos), count < 0 ? rest : std::min(rest, static_cast<size_t>(count)),
           std::u32string_view());
}

void zb_wstringN::Replace(zb_wstring* out, const zb_wstring* a, const zb_wstring* search, const zb_wstring* repl) {
    ::Replace(out, a, search, repl);
}
void zb_wstringN::Trim(zb_wstring* a) { ::Trim(a); }
varr* zb_wstringN::Split(const zb_wstring* a, const zb_wstring* b) { return ::Split(a, b, varr_addr_wstring); }
void zb_wstringN::Join(zb_wstring* out, const zb_wstring* sep, varr* strings) { ::Join(out, sep, strings); }

void zb_wstringN::JoinChars(zb_wstring* out, const zb_wstring* sep, varr* chars) {
    const auto c = CharsOf(chars);
    const auto s = View(sep);
    // Three characters with a separator of two need 3 + 2 * 2 = 7 units. The empty case is split
    // off because size() - 1 would wrap.
    const size_t size = c.size() + (c.empty() ? 0 : (c.size() - 1) * s.size());
    char32_t* p = Allocate<zb_wstring>(size);
    char32_t* o = p;
    for (size_t i = 0; i < c.size(); ++i) {
        if (i)
            o = std::copy(s.begin(), s.end(), o);
        *o++ = c[i];
    }
    Adopt(out, p, size, true);
}

bool zb_wstringN::Le(const zb_wstring* a, const zb_wstring* b) { return Compare(a, b) < 0; }
bool zb_wstringN::Leq(const zb_wstring* a, const zb_wstring* b) { return Compare(a, b) <= 0; }
bool zb_wstringN::Ge(const zb_wstring* a, const zb_wstring* b) { return Compare(a, b) > 0; }
bool zb_wstringN::Geq(const zb_wstring* a, const zb_wstring* b) { return Compare(a, b) >= 0; }

// The result ends at the first 0 character, and characters without a UTF-8 form are left out, so
// it can hold less than the wide string did.
void zb_wstringN::ToString(zb_string* out, const zb_wstring* a) {
    MakeFrom(out, [&] { return Encode(View(a)); });
}

// Counts 32-bit characters, so the number can differ from the length of the same text as a byte
// string.
int32_t zb_wstringN::F_Len(const zb_wstring* a) { return static_cast<int32_t>(View(a).size()); }
void zb_wstringN::F_Range(Range* out, const zb_wstring* a) { WholeRange(out, a); }
void zb_wstringN::F_Uppercased(zb_wstring* out, const zb_wstring* a) { MapCase(out, a, &::toupper); }
void zb_wstringN::F_Lowercased(zb_wstring* out, const zb_wstring* a) { MapCase(out, a, &::tolower); }
void zb_wstringN::F_Trimmed(zb_wstring* out, const zb_wstring* a) { Make(out, TrimmedView(a)); }
