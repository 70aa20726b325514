/*
 * Provides a Lua library of string functions that work on UTF-8 characters instead of bytes. Text
 * is decoded into 32-bit codes with the byte offset where each character starts; the work is done
 * on the codes, and the offsets turn results back into slices of the original bytes. The pattern
 * functions decode subject and pattern, run a backtracking matcher under a depth and a step limit,
 * and push captures through those offsets. Find, Match and Gsub keep their vectors outside a
 * protected call so that a Lua error cannot skip their destructors, while Gmatch keeps its vectors
 * in a collected userdata. Len, Codepoint, Offset and Codes take or give byte positions, whereas
 * Sub, Byte and the pattern functions count characters.
 */
#include "support/lutf8.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <new>
#include <string>
#include <vector>

namespace {

// Largest value six-byte sequences can carry: one bit in the lead byte and five times six bits
// after it. Char must refuse more, because encode has no form for it.
constexpr uint32_t kMaxCode = 0x7FFFFFFFu;

// Decodes one character at s[pos] (pos < len). An invalid sequence yields its
// first byte as the code and a length of 1, so every byte string can be
// walked; valid is false then.
uint32_t decode(const char* s, size_t len, size_t pos, size_t& n, bool& valid) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    valid = true;
    n = 1;
    if (c < 0x80)
        return c;
    // The lead byte gives the number of continuation bytes, the top bits of the code and the
    // smallest code that needs this length. Surrogates and codes above 0x10FFFF are accepted,
    // since only the length form is checked.
    int extra = 0;
    uint32_t code = 0;
    uint32_t minimum = 0;
    if (c >= 0xC0 && c < 0xE0) {
        extra = 1;
        code = c & 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c < 0xF0) {
        extra = 2;
        code = c & 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c < 0xF8) {
        extra = 3;
        code = c & 0x07;
        minimum = 0x10000;
    } else if (c >= 0xF8 && c < 0xFC) {
        extra = 4;
        code = c & 0x03;
        minimum = 0x200000;
    } else if (c >= 0xFC && c < 0xFE) {
        extra = 5;
        code = c & 0x01;
        minimum = 0x4000000;
    } else {
        // A continuation byte with no lead before it, or 0xFE or 0xFF, which start no sequence.
        valid = false;
        return c;
    }
    // A sequence cut off by the end of the string. This must come before the loop, which reads up
    // to s[pos + extra].
    if (pos + static_cast<size_t>(extra) >= len) {
        valid = false;
        return c;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char cc = static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
        if ((cc & 0xC0) != 0x80) {
            valid = false;
            return c;
        }
        code = (code << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms: the bytes C0 80 give code 0, below the minimum of 0x80 for two
    // bytes, so C0 is reported alone as an invalid byte. Without this, one character could have
    // several spellings.
    if (code < minimum) {
        valid = false;
        return c;
    }
    n = static_cast<size_t>(extra) + 1;
    return code;
}

// Appends the UTF-8 form of code, which must not exceed kMaxCode. Longer forms are built from the
// last byte backwards in tmp and then copied out in order.
void encode(luaL_Buffer* b, uint32_t code) {
    char buf[8];
    int n = 0;
    if (code < 0x80) {
        buf[n++] = static_cast<char>(code);
    } else {
        // Lua's own encoder, up to 0x7FFFFFFF.
        char tmp[8];
        // mfb is the largest value that still fits in the lead byte, and it halves with each
        // continuation byte. For 0xE9 the first turn stores A9 and leaves 3, which fits in 0x1F,
        // so the loop ends.
        int k = 7;
        uint32_t mfb = 0x3f;
        do {
            tmp[k--] = static_cast<char>(0x80 | (code & 0x3f));
            code >>= 6;
            mfb >>= 1;
        } while (code > mfb);
        // The inverted mask supplies the length bits of the lead byte: with mfb at 0x1F it gives
        // C0, and joined with the remaining 3 that makes C3, so 0xE9 becomes C3 A9.
        tmp[k] = static_cast<char>((~mfb << 1) | code);
        for (int i = k; i < 8; ++i)
            buf[n++] = tmp[i];
    }
    luaL_addlstring(b, buf, static_cast<size_t>(n));
}

// A string as characters: the code of each and the byte offset where it
// starts; offsets has one extra entry, the length.
struct Decoded {
    // An invalid byte is stored by its value, so a lone byte E9 and a proper C3 A9 both have code
    // 0xE9. Only the offsets tell them apart, which is why results are cut from the original bytes
    // and not encoded again from codes.
    std::vector<uint32_t> codes;
    std::vector<size_t> offsets;
};

// Refills d from s, dropping what it held. An empty string leaves no codes and the single offset
// 0.
void decodeAll(const char* s, size_t len, Decoded& d) {
    d.codes.clear();
    d.offsets.clear();
    size_t pos = 0;
    while (pos < len) {
        size_t n = 0;
        bool valid = false;
        d.codes.push_back(decode(s, len, pos, n, valid));
        d.offsets.push_back(pos);
        pos += n;
    }
    // The closing offset lets character k always end at offsets[k + 1], the last one included,
    // without a special case.
    d.offsets.push_back(len);
}

// Relative character position to an absolute one (1-based; 0 before the
// first character).
lua_Integer posrelat(lua_Integer pos, size_t count) {
    if (pos >= 0)
        return pos;
    // With 5 characters, -1 becomes 5 and -5 becomes 1, while -6 reaches before the start and
    // becomes 0. Callers then clamp a start of 0 to 1.
    if (static_cast<size_t>(-pos) > count)
        return 0;
    return static_cast<lua_Integer>(count) + pos + 1;
}

// Created on first use and kept for the rest of the run. It is independent of the locale the
// program has set. If it cannot be created it stays null, and the callers then leave non-ASCII
// characters unmapped and count them as no letters.
locale_t utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

uint32_t toUpper(uint32_t c) {
    locale_t loc = utf8Locale();
    if (c < 0x80 || !loc)
        return c < 0x80 ? static_cast<uint32_t>(std::toupper(static_cast<int>(c))) : c;
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

uint32_t toLower(uint32_t c) {
    locale_t loc = utf8Locale();
    if (c < 0x80 || !loc)
        return c < 0x80 ? static_cast<uint32_t>(std::tolower(static_cast<int>(c))) : c;
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

// ASCII goes through the C library's current locale, other characters through the UTF-8 one.
// Without that locale no character above 0x7F is a letter.
bool classAlpha(uint32_t c) {
    locale_t loc = utf8Locale();
    return c < 0x80 ? std::isalpha(static_cast<int>(c)) != 0 : (loc && iswalpha_l(static_cast<wint_t>(c), loc));
}

// ---- basic functions ----

int Len(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    // Both limits are byte positions, not character positions. The start may be one past the end,
    // so the empty string passes with i = 1 and j = 0 and counts 0.
    lua_Integer i = luaL_optinteger(state, 2, 1);
    lua_Integer j = luaL_optinteger(state, 3, -1);
    if (i < 0)
        i = static_cast<lua_Integer>(len) + i + 1;
    if (j < 0)
        j = static_cast<lua_Integer>(len) + j + 1;
    luaL_argcheck(state, i >= 1 && i <= static_cast<lua_Integer>(len) + 1, 2, "initial position out of bounds");
    luaL_argcheck(state, j <= static_cast<lua_Integer>(len), 3, "final position out of bounds");
    lua_Integer count = 0;
    size_t pos = static_cast<size_t>(i - 1);
    // Counts characters that start at or before byte j, so one that starts there and ends later
    // still counts.
    while (static_cast<lua_Integer>(pos) < j) {
        size_t n = 0;
        bool valid = false;
        decode(s, len, pos, n, valid);
        // Invalid input is reported by a failure value and the 1-based byte position of the bad
        // byte, not raised as an error.
        if (!valid) {
            luaL_pushfail(state);
            lua_pushinteger(state, static_cast<lua_Integer>(pos) + 1);
            return 2;
        }
        pos += n;
        ++count;
    }
    lua_pushinteger(state, count);
    return 1;
}

int Sub(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    Decoded d;
    decodeAll(s, len, d);
    const size_t count = d.codes.size();
    lua_Integer i = posrelat(luaL_checkinteger(state, 2), count);
    lua_Integer j = posrelat(luaL_optinteger(state, 3, -1), count);
    if (i < 1)
        i = 1;
    if (j > static_cast<lua_Integer>(count))
        j = static_cast<lua_Integer>(count);
    // After the clamping this also covers a start past the end and an end before the first
    // character, so below this point 1 <= i <= j <= count and both offset lookups are in range.
    if (i > j) {
        lua_pushliteral(state, "");
        return 1;
    }
    // Character i starts at offsets[i - 1] and character j ends at offsets[j]. In "añb" the
    // offsets are 0, 1, 3, 4, so asking for 2..2 copies bytes 1 up to 3, the two bytes of "ñ".
    const size_t from = d.offsets[static_cast<size_t>(i - 1)];
    const size_t to = d.offsets[static_cast<size_t>(j)];
    lua_pushlstring(state, s + from, to - from);
    return 1;
}

int Char(lua_State* state) {
    const int n = lua_gettop(state);
    luaL_Buffer b;
    luaL_buffinit(state, &b);
    for (int i = 1; i <= n; ++i) {
        const lua_Integer code = luaL_checkinteger(state, i);
        // The range check has to come before the cast to 32 bits, which would otherwise cut a
        // large number down to some other character.
        luaL_argcheck(state, code >= 0 && static_cast<lua_Unsigned>(code) <= kMaxCode, i, "value out of range");
        encode(&b, static_cast<uint32_t>(code));
    }
    luaL_pushresult(&b);
    return 1;
}

// Codes of the characters i..j, counted in characters.
int Byte(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    Decoded d;
    decodeAll(s, len, d);
    const size_t count = d.codes.size();
    lua_Integer i = posrelat(luaL_optinteger(state, 2, 1), count);
    // The end defaults to the start as already resolved. If that start lay before the first
    // character it is 0, so j is 0 too, i is then raised to 1, and nothing is returned.
    lua_Integer j = posrelat(luaL_optinteger(state, 3, i), count);
    if (i < 1)
        i = 1;
    if (j > static_cast<lua_Integer>(count))
        j = static_cast<lua_Integer>(count);
    if (i > j)
        return 0;
    const lua_Integer n = j - i + 1;
    // Lua guarantees a C function only a small number of free stack slots, so room for one integer
    // per character must be reserved before pushing.
    luaL_checkstack(state, static_cast<int>(n), "string slice too long");
    for (lua_Integer k = i; k <= j; ++k)
        lua_pushinteger(state, d.codes[static_cast<size_t>(k - 1)]);
    return static_cast<int>(n);
}

// Codes of the characters starting in bytes i..j, as the standard library.
int Codepoint(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    lua_Integer i = luaL_optinteger(state, 2, 1);
    if (i < 0)
        i = static_cast<lua_Integer>(len) + i + 1;
    lua_Integer j = luaL_optinteger(state, 3, i);
    if (j < 0)
        j = static_cast<lua_Integer>(len) + j + 1;
    // Only i >= 1 and j <= len are checked. A range with i > j is not an error and returns no
    // values.
    luaL_argcheck(state, i >= 1, 2, "out of bounds");
    luaL_argcheck(state, j <= static_cast<lua_Integer>(len), 3, "out of bounds");
    int pushed = 0;
    size_t pos = static_cast<size_t>(i - 1);
    while (static_cast<lua_Integer>(pos) < j) {
        size_t n = 0;
        bool valid = false;
        const uint32_t code = decode(s, len, pos, n, valid);
        // A start in the middle of a character also ends up here, because a continuation byte
        // alone does not decode. Byte differs: it hands back the value of an invalid byte.
        if (!valid)
            return luaL_error(state, "invalid UTF-8 code");
        luaL_checkstack(state, 1, "string slice too long");
        lua_pushinteger(state, code);
        ++pushed;
        pos += n;
    }
    return pushed;
}

// False at and past the end of the string, which is what stops the forward scan in Offset without
// a separate length check.
bool isCont(const char* s, size_t pos, size_t len) {
    return pos < len && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
}

int Offset(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    lua_Integer n = luaL_checkinteger(state, 2);
    // Counting forward starts at the first byte and counting backward just past the last, so -1
    // finds the last character. posi below is the same position counted from 0.
    lua_Integer i = n >= 0 ? 1 : static_cast<lua_Integer>(len) + 1;
    i = luaL_optinteger(state, 3, i);
    if (i < 0)
        i = static_cast<lua_Integer>(len) + i + 1;
    luaL_argcheck(state, i >= 1 && i <= static_cast<lua_Integer>(len) + 1, 3, "position out of bounds");
    lua_Integer posi = i - 1;
    // Zero asks for the start of the character that contains byte i, so it steps back over
    // continuation bytes.
    if (n == 0) {
        while (posi > 0 && isCont(s, static_cast<size_t>(posi), len))
            --posi;
    } else {
        if (isCont(s, static_cast<size_t>(posi), len))
            return luaL_error(state, "initial position is a continuation byte");
        if (n < 0) {
            while (n < 0 && posi > 0) {
                do {
                    --posi;
                } while (posi > 0 && isCont(s, static_cast<size_t>(posi), len));
                ++n;
            }
        } else {
            // The character at i is itself the first, so there is one step fewer to take. In
            // "añb", n = 3 leaves two steps, over byte offsets 0, 1 and 3, and gives byte position
            // 4.
            --n;
            while (n > 0 && posi < static_cast<lua_Integer>(len)) {
                do {
                    ++posi;
                } while (isCont(s, static_cast<size_t>(posi), len));
                --n;
            }
        }
    }
    // n reaches 0 only if there were enough characters. One past the last is still found: in
    // "añb", n = 4 gives 5, the length plus one.
    if (n == 0)
        lua_pushinteger(state, posi + 1);
    else
        luaL_pushfail(state);
    return 1;
}

// Iterator of a generic for: the control value is the byte position of the previous character, or
// 0 at the start. It holds no state of its own, so it decodes the previous character again to
// learn how many bytes to skip.
int CodesStep(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    lua_Integer pos = lua_tointeger(state, 2);
    if (pos > 0) {
        // Past the character the last step gave.
        size_t n = 0;
        bool valid = false;
        decode(s, len, static_cast<size_t>(pos - 1), n, valid);
        pos += static_cast<lua_Integer>(n);
    } else {
        pos = 1;
    }
    if (pos > static_cast<lua_Integer>(len))
        return 0;
    size_t n = 0;
    bool valid = false;
    const uint32_t code = decode(s, len, static_cast<size_t>(pos - 1), n, valid);
    // Unlike the case and pattern functions, iteration raises an error at the first invalid byte.
    if (!valid)
        return luaL_error(state, "invalid UTF-8 code");
    lua_pushinteger(state, pos);
    lua_pushinteger(state, code);
    return 2;
}

// Returns the three values a generic for expects: the step function, the string and the initial
// position 0, which CodesStep takes to mean before the first character.
int Codes(lua_State* state) {
    luaL_checkstring(state, 1);
    lua_pushcfunction(state, CodesStep);
    lua_pushvalue(state, 1);
    lua_pushinteger(state, 0);
    return 3;
}

// Rebuilds the string with map applied to each character. The result may differ from the input in
// byte length, since the mapped code is encoded afresh.
int mapString(lua_State* state, uint32_t (*map)(uint32_t)) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    luaL_Buffer b;
    luaL_buffinit(state, &b);
    size_t pos = 0;
    while (pos < len) {
        size_t n = 0;
        bool valid = false;
        const uint32_t code = decode(s, len, pos, n, valid);
        // An invalid byte is copied as it is. Encoding its code would change the data: a lone E9
        // would come out as C3 A9.
        if (valid)
            encode(&b, map(code));
        else
            luaL_addchar(&b, s[pos]);
        pos += n;
    }
    luaL_pushresult(&b);
    return 1;
}

int Upper(lua_State* state) { return mapString(state, toUpper); }
int Lower(lua_State* state) { return mapString(state, toLower); }

int Reverse(lua_State* state) {
    size_t len = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    Decoded d;
    decodeAll(s, len, d);
    luaL_Buffer b;
    luaL_buffinit(state, &b);
    // Copies whole characters from last to first, so the bytes inside each keep their order. The
    // test happens before the decrement, so the unsigned index can end the loop at 0.
    for (size_t k = d.codes.size(); k-- > 0;)
        luaL_addlstring(&b, s + d.offsets[k], d.offsets[k + 1] - d.offsets[k]);
    luaL_pushresult(&b);
    return 1;
}

// ---- patterns over characters (Lua's matcher, one code per step) ----

constexpr int kMaxCaptures = 32;
// Both markers are stored in the len field of a capture. They are negative so that they cannot be
// mistaken for a real length, which is 0 or more.
constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
// Limit on nested doMatch calls. They use the C stack, so unlimited nesting could exhaust it.
constexpr int kMaxRecursion = 200;
constexpr uint32_t kEsc = '%';
// Backtracking makes some patterns take time exponential in their length
// ("a-a-a-a-a-b" over a run of "a"): the characters one call may try are a
// base for short subjects plus a few for each pair of the subject's
// characters (a pattern such as ".-x" tries every end from every start), to
// at most a few seconds' work. A script's pattern that needs more fails as
// if it nested too deeply, instead of stopping the game.
constexpr uint64_t kMatchStepsBase = uint64_t(1) << 20;
constexpr uint64_t kMatchStepsPerPair = 8;
constexpr uint64_t kMatchStepsMax = uint64_t(1) << 30;

// For 1000 characters this gives 1,048,576 + 8 * 1,000,000 = 9,048,576 steps; from 11,580
// characters on, the maximum applies.
uint64_t matchSteps(size_t subject) {
    const uint64_t n = subject;
    // Returning early keeps n * n from overflowing 64 bits on huge subjects. The formula would be
    // above the maximum here anyway.
    if (n >= (uint64_t(1) << 16))
        return kMatchStepsMax;
    return std::min(kMatchStepsMax, kMatchStepsBase + kMatchStepsPerPair * n * n);
}

// State of one matching call. It only borrows the decoded vectors and has no destructor work, so a
// Lua error may jump past it without leaking; GmatchStepBody, which runs without runProtected,
// relies on that.
struct MatchState {
    const std::vector<uint32_t>* src;
    const std::vector<uint32_t>* pat;
    lua_State* state;
    // Number of captures opened so far on the current path. Entries of capture at or above it are
    // leftovers and must not be read.
    int level;
    int depth;
    uint64_t steps;  // left for this call
    struct {
        size_t init;
        long len;
    } capture[kMaxCaptures];
};

// Tests c against the letter after a '%'. The lower-case letter selects the class and an
// upper-case one inverts it.
bool singleClass(uint32_t c, uint32_t cl) {
    bool res = false;
    const bool ascii = c < 0x80;
    switch (cl < 0x80 ? std::tolower(static_cast<int>(cl)) : 0) {
    case 'a': res = classAlpha(c); break;
    case 'c': res = ascii && std::iscntrl(static_cast<int>(c)); break;
    case 'd': res = ascii && std::isdigit(static_cast<int>(c)); break;
    // Characters outside ASCII always count as printable here, while the control, digit,
    // punctuation, space and hexadecimal classes never contain them.
    case 'g': res = ascii ? std::isgraph(static_cast<int>(c)) != 0 : true; break;
    // Outside ASCII a character is lower case if it has a different upper-case form, so one
    // without case is in neither 'l' nor 'u'.
    case 'l': res = ascii ? std::islower(static_cast<int>(c)) != 0 : (toUpper(c) != c); break;
    case 'p': res = ascii && std::ispunct(static_cast<int>(c)); break;
    case 's': res = ascii && std::isspace(static_cast<int>(c)); break;
    case 'u': res = ascii ? std::isupper(static_cast<int>(c)) != 0 : (toLower(c) != c); break;
    case 'w': res = classAlpha(c) || (ascii && std::isdigit(static_cast<int>(c))); break;
    case 'x': res = ascii && std::isxdigit(static_cast<int>(c)); break;
    // Not a class letter, so the escaped character stands for itself, as in "%." or "%%".
    // Returning here skips the inversion below.
    default: return cl == c;
    }
    if (std::isupper(static_cast<int>(cl)))
        res = !res;
    return res;
}

// Returns the index just past the single-character item at p: a plain character, an escape or a
// whole set. A quantifier, if there is one, sits at that index. Malformed items raise a Lua error.
size_t classEnd(MatchState& ms, size_t p) {
    const std::vector<uint32_t>& pat = *ms.pat;
    const uint32_t c = pat[p++];
    if (c == kEsc) {
        if (p >= pat.size())
            luaL_error(ms.state, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < pat.size() && pat[p] == '^')
            ++p;
        // The body runs before the first test for ']', so a ']' right after '[' or '[^' is an
        // ordinary member: "[]]" ends at index 3. Running off the pattern keeps the loop going
        // once more, so that the check at its top raises the error.
        do {
            if (p >= pat.size())
                luaL_error(ms.state, "malformed pattern (missing ']')");
            const uint32_t cc = pat[p++];
            if (cc == kEsc && p < pat.size())
                ++p;
        } while (p >= pat.size() || pat[p] != ']');
        return p + 1;
    }
    return p;
}

// p is the index of '[' and ec that of the closing ']', as found by classEnd. Returns sig at the
// first member that fits c and its opposite if none does, which handles "[^...]" without a second
// pass.
bool matchBracket(MatchState& ms, uint32_t c, size_t p, size_t ec) {
    const std::vector<uint32_t>& pat = *ms.pat;
    bool sig = true;
    if (pat[p + 1] == '^') {
        sig = false;
        ++p;
    }
    while (++p < ec) {
        if (pat[p] == kEsc) {
            ++p;
            if (singleClass(c, pat[p]))
                return sig;
        } else if (p + 2 < ec && pat[p + 1] == '-') {
            // Both ends of a range belong to it, and they are compared as codes, so ranges work
            // outside ASCII too. In "[a-]" the '-' has nothing before ec to pair with, so it is a
            // plain member.
            if (pat[p] <= c && c <= pat[p + 2])
                return sig;
            p += 2;
        } else if (pat[p] == c) {
            return sig;
        }
    }
    return !sig;
}

// Charges work against the budget of this call. Testing before subtracting matters because steps
// is unsigned and would wrap around to a huge allowance.
void spend(MatchState& ms, uint64_t steps) {
    if (ms.steps < steps)
        luaL_error(ms.state, "pattern too complex");
    ms.steps -= steps;
}

// Tests one subject character against the item at p..ep, with no regard to a quantifier. At the
// end of the subject it fails for every item, which is what stops the repeat loops.
bool singleMatch(MatchState& ms, size_t s, size_t p, size_t ep) {
    spend(ms, 1);
    if (s >= ms.src->size())
        return false;
    const uint32_t c = (*ms.src)[s];
    switch ((*ms.pat)[p]) {
    case '.': return true;
    case kEsc: return singleClass(c, (*ms.pat)[p + 1]);
    case '[': return matchBracket(ms, c, p, ep - 1);
    default: return (*ms.pat)[p] == c;
    }
}

constexpr size_t kNoMatch = static_cast<size_t>(-1);

size_t doMatch(MatchState& ms, size_t s, size_t p);

// Matches "%bxy", with p at x. Returns the index after the y that balances the first x: for "%b()"
// on "(a(b)c)d" that is 7. An unbalanced run is no match.
size_t matchBalance(MatchState& ms, size_t s, size_t p) {
    const std::vector<uint32_t>& pat = *ms.pat;
    const std::vector<uint32_t>& src = *ms.src;
    if (p + 1 >= pat.size())
        luaL_error(ms.state, "malformed pattern (missing arguments to '%%b')");
    if (s >= src.size() || src[s] != pat[p])
        return kNoMatch;
    const uint32_t b = pat[p];
    const uint32_t e = pat[p + 1];
    int cont = 1;
    while (++s < src.size()) {
        spend(ms, 1);
        // The closing character is tested first, so when both are the same, the second occurrence
        // closes the first instead of nesting deeper.
        if (src[s] == e) {
            if (--cont == 0)
                return s + 1;
        } else if (src[s] == b) {
            ++cont;
        }
    }
    return kNoMatch;
}

// Greedy repeat: takes as many characters as fit, then gives them back one at a time until the
// rest of the pattern, which starts after the quantifier at ep + 1, matches. For '+' the caller
// has already consumed the required first one.
size_t maxExpand(MatchState& ms, size_t s, size_t p, size_t ep) {
    size_t i = 0;
    while (singleMatch(ms, s + i, p, ep))
        ++i;
    for (;;) {
        const size_t res = doMatch(ms, s + i, ep + 1);
        if (res != kNoMatch)
            return res;
        if (i == 0)
            return kNoMatch;
        --i;
    }
}

// Lazy repeat: tries the rest of the pattern first and takes one more character only when that
// fails, so the shortest run wins.
size_t minExpand(MatchState& ms, size_t s, size_t p, size_t ep) {
    for (;;) {
        const size_t res = doMatch(ms, s, ep + 1);
        if (res != kNoMatch)
            return res;
        if (singleMatch(ms, s, p, ep))
            ++s;
        else
            return kNoMatch;
    }
}

// Opens a capture and matches the rest of the pattern inside this call. On failure the level is
// put back, so another path tried by a caller does not see this capture.
size_t startCapture(MatchState& ms, size_t s, size_t p, long what) {
    if (ms.level >= kMaxCaptures)
        luaL_error(ms.state, "too many captures");
    ms.capture[ms.level].init = s;
    ms.capture[ms.level].len = what;
    ms.level++;
    const size_t res = doMatch(ms, s, p);
    if (res == kNoMatch)
        ms.level--;
    return res;
}

// Finds the innermost capture that is still open, so nested parentheses close in the right order.
// Position captures are passed over, since they are complete from the start.
int captureToClose(MatchState& ms) {
    int level = ms.level;
    for (level--; level >= 0; level--)
        if (ms.capture[level].len == kCapUnfinished)
            return level;
    return luaL_error(ms.state, "invalid pattern capture");
}

size_t endCapture(MatchState& ms, size_t s, size_t p) {
    const int l = captureToClose(ms);
    ms.capture[l].len = static_cast<long>(s - ms.capture[l].init);
    const size_t res = doMatch(ms, s, p);
    // Reopens the capture, because backtracking may close it again at a different place.
    if (res == kNoMatch)
        ms.capture[l].len = kCapUnfinished;
    return res;
}

// Matches the text of an earlier capture again, for "%1" to "%9". l is the digit's character code;
// "%0" gives level -1 and is refused, as is a capture not yet closed.
size_t matchCapture(MatchState& ms, size_t s, uint32_t l) {
    const int level = static_cast<int>(l) - '1';
    if (level < 0 || level >= ms.level || ms.capture[level].len == kCapUnfinished)
        return static_cast<size_t>(luaL_error(ms.state, "invalid capture index %%%d", level + 1));
    const size_t len = static_cast<size_t>(ms.capture[level].len);
    // Comparing costs time in proportion to the length, so it is charged by length. One extra step
    // makes sure that an empty capture costs something too.
    spend(ms, len + 1);
    const std::vector<uint32_t>& src = *ms.src;
    if (src.size() - s >= len &&
        std::equal(src.begin() + static_cast<long>(ms.capture[level].init),
                   src.begin() + static_cast<long>(ms.capture[level].init + len), src.begin() + static_cast<long>(s)))
        return s + len;
    return kNoMatch;
}

// Matches the pattern from p against the subject from s and returns the index after the match, or
// kNoMatch. Plain items are handled in the loop; captures, repeats and options recurse for the
// rest of the pattern. Past the depth check, every path leaves by break, so that depth is restored
// at the bottom.
size_t doMatch(MatchState& ms, size_t s, size_t p) {
    if (ms.depth-- == 0)
        luaL_error(ms.state, "pattern too complex");
    spend(ms, 1);
    const std::vector<uint32_t>& pat = *ms.pat;
    const std::vector<uint32_t>& src = *ms.src;
    for (;;) {
        if (p >= pat.size())
            break;
        const uint32_t pc = pat[p];
        if (pc == '(') {
            if (p + 1 < pat.size() && pat[p + 1] == ')')
                s = startCapture(ms, s, p + 2, kCapPosition);
            else
                s = startCapture(ms, s, p + 1, kCapUnfinished);
            break;
        }
        if (pc == ')') {
            s = endCapture(ms, s, p + 1);
            break;
        }
        // '$' is an anchor only as the last character of the pattern; elsewhere it falls through
        // and matches itself.
        if (pc == '$' && p + 1 == pat.size()) {
            s = s == src.size() ? s : kNoMatch;
            break;
        }
        if (pc == kEsc && p + 1 < pat.size()) {
            const uint32_t next = pat[p + 1];
            if (next == 'b') {
                s = matchBalance(ms, s, p + 2);
                if (s != kNoMatch) {
                    // Skips '%', 'b' and the two delimiters. matchBalance has already made sure
                    // that both exist.
                    p += 4;
                    continue;
                }
                break;
            }
            if (next == 'f') {
                p += 2;
                if (p >= pat.size() || pat[p] != '[')
                    luaL_error(ms.state, "missing '[' after '%%f' in pattern");
                const size_t ep = classEnd(ms, p);
                // Both ends of the subject count as code 0. With "%f[%a]" the start of "abc"
                // therefore matches, since 0 is no letter and 'a' is one. Nothing is consumed:
                // only p moves on.
                const uint32_t prev = s == 0 ? 0 : src[s - 1];
                const uint32_t cur = s < src.size() ? src[s] : 0;
                if (!matchBracket(ms, prev, p, ep - 1) && matchBracket(ms, cur, p, ep - 1)) {
                    p = ep;
                    continue;
                }
                s = kNoMatch;
                break;
            }
            if (next >= '0' && next <= '9') {
                s = matchCapture(ms, s, next);
                if (s != kNoMatch) {
                    p += 2;
                    continue;
                }
                break;
            }
        }
        const size_t ep = classEnd(ms, p);
        const uint32_t epc = ep < pat.size() ? pat[ep] : 0;
        // With no fitting character, '*', '?' and '-' accept zero repetitions and the loop goes on
        // after the quantifier. '+' or no quantifier means failure.
        if (!singleMatch(ms, s, p, ep)) {
            if (epc == '*' || epc == '?' || epc == '-') {
                p = ep + 1;
                continue;
            }
            s = kNoMatch;
            break;
        }
        if (epc == '?') {
            // Tries with the character first; if the rest then fails, goes on as if the optional
            // item were absent.
            const size_t res = doMatch(ms, s + 1, ep + 1);
            if (res != kNoMatch) {
                s = res;
                break;
            }
            p = ep + 1;
            continue;
        }
        if (epc == '+') {
            s = maxExpand(ms, s + 1, p, ep);
            break;
        }
        if (epc == '*') {
            s = maxExpand(ms, s, p, ep);
            break;
        }
        if (epc == '-') {
            s = minExpand(ms, s, p, ep);
            break;
        }
        ++s;
        p = ep;
    }
    ms.depth++;
    return s;
}

// The subject and pattern as characters, plus the subject's byte offsets.
struct PatternCall {
    size_t len = 0;
    // Points into the Lua string, not into a copy. That string must stay reachable for Lua for as
    // long as captures are cut from it.
    const char* s = nullptr;
    Decoded subject;
    std::vector<uint32_t> pattern;
};

void pushOneCapture(MatchState& ms, const PatternCall& call, int i, size_t s, size_t e) {
    // Without captures, index 0 stands for the whole match s..e. A higher index can come from a
    // replacement string such as "%2" and is an error.
    if (i >= ms.level) {
        if (i != 0)
            luaL_error(ms.state, "invalid capture index %%%d", i + 1);
        const size_t from = call.subject.offsets[s];
        lua_pushlstring(ms.state, call.s + from, call.subject.offsets[e] - from);
        return;
    }
    const long l = ms.capture[i].len;
    const size_t init = ms.capture[i].init;
    if (l == kCapUnfinished)
        luaL_error(ms.state, "unfinished capture");
    // An empty "()" yields a 1-based character position: in "añb" the pattern "()b" gives 3,
    // although "b" is the fourth byte.
    if (l == kCapPosition) {
        lua_pushinteger(ms.state, static_cast<lua_Integer>(init) + 1);
        return;
    }
    const size_t from = call.subject.offsets[init];
    lua_pushlstring(ms.state, call.s + from, call.subject.offsets[init + static_cast<size_t>(l)] - from);
}

// Pushes the captures in order and returns how many. wholeIfNone supplies the whole match when the
// pattern has none, as match, gmatch and gsub callbacks need.
int pushCaptures(MatchState& ms, const PatternCall& call, size_t s, size_t e, bool wholeIfNone) {
    const int n = (ms.level == 0 && wholeIfNone) ? 1 : ms.level;
    luaL_checkstack(ms.state, n, "too many captures");
    for (int i = 0; i < n; ++i)
        pushOneCapture(ms, call, i, s, e);
    return n;
}

// Makes no Lua call, so no Lua error can jump past its local vectors.
void decodePattern(const char* p, size_t len, std::vector<uint32_t>& out) {
    Decoded d;
    decodeAll(p, len, d);
    out.swap(d.codes);
}

// Points ms at the vectors of call, which must outlive it. The step budget is set here once, so
// the attempts from different starting positions in one call share it, while callers reset level
// and depth for each attempt.
void initMatch(MatchState& ms, lua_State* state, const PatternCall& call) {
    ms.src = &call.subject.codes;
    ms.pat = &call.pattern;
    ms.state = state;
    ms.level = 0;
    ms.depth = kMaxRecursion;
    ms.steps = matchSteps(call.subject.codes.size());
}

bool hasSpecials(const std::vector<uint32_t>& p) {
    for (uint32_t c : p)
        if (c < 0x80 && std::strchr("^$*+?.([%-", static_cast<int>(c)))
            return true;
    return false;
}

// The calls below hold vectors, so they run inside a protected call: a Lua
// error there unwinds only to it, and the vectors are freed after.
int findAux(lua_State* state, bool find) {
    PatternCall& call = *static_cast<PatternCall*>(lua_touserdata(state, lua_upvalueindex(1)));
    size_t plen = 0;
    call.s = luaL_checklstring(state, 1, &call.len);
    const char* p = luaL_checklstring(state, 2, &plen);
    decodeAll(call.s, call.len, call.subject);
    decodePattern(p, plen, call.pattern);
    const size_t count = call.subject.codes.size();
    lua_Integer init = posrelat(luaL_optinteger(state, 3, 1), count);
    if (init < 1)
        init = 1;
    // A start of count + 1 is still allowed, because an empty match can occur at the very end.
    if (init > static_cast<lua_Integer>(count) + 1) {
        luaL_pushfail(state);
        return 1;
    }
    const std::vector<uint32_t>& src = call.subject.codes;
    std::vector<uint32_t>& pat = call.pattern;
    if (find && (lua_toboolean(state, 4) || !hasSpecials(pat))) {
        auto it = std::search(src.begin() + (init - 1), src.end(), pat.begin(), pat.end());
        // An empty pattern is found at the start position. When that is the end of the subject,
        // the result equals src.end() and would look like a failure without the second test.
        if (it != src.end() || pat.empty()) {
            const lua_Integer at = static_cast<lua_Integer>(it - src.begin());
            lua_pushinteger(state, at + 1);
            lua_pushinteger(state, at + static_cast<lua_Integer>(pat.size()));
            return 2;
        }
        luaL_pushfail(state);
        return 1;
    }
    MatchState ms;
    size_t s = static_cast<size_t>(init - 1);
    const bool anchor = !pat.empty() && pat[0] == '^';
    // The anchor is taken out of the pattern because doMatch would treat '^' as a plain character.
    // It takes effect by stopping the loop below after one attempt.
    if (anchor)
        pat.erase(pat.begin());
    initMatch(ms, state, call);
    do {
        ms.level = 0;
        ms.depth = kMaxRecursion;
        const size_t e = doMatch(ms, s, 0);
        if (e != kNoMatch) {
            if (find) {
                lua_pushinteger(state, static_cast<lua_Integer>(s) + 1);
                lua_pushinteger(state, static_cast<lua_Integer>(e));
                // s and e are placeholders here: with wholeIfNone false, only real captures are
                // pushed, and those do not use them. The 2 counts the two positions. e excludes
                // its character counted from 0, so it is the last character counted from 1.
                return pushCaptures(ms, call, kNoMatch, 0, false) + 2;
            }
            return pushCaptures(ms, call, s, e, true);
        }
    } while (s++ < src.size() && !anchor);
    luaL_pushfail(state);
    return 1;
}

// Runs body with a fresh PatternCall as upvalue 1, protected, and hands on
// its results or its error.
int runProtected(lua_State* state, lua_CFunction body) {
    const int args = lua_gettop(state);
    int results = 0;
    int status = LUA_OK;
    {
        // Lives outside the protected call, and its scope ends before lua_error below. An error
        // raised in body stops at lua_pcall, the vectors are destroyed here, and only then is the
        // error raised again.
        PatternCall call;
        lua_pushlightuserdata(state, &call);
        lua_pushcclosure(state, body, 1);
        // Moves the closure below the arguments, where lua_pcall expects it. The call removes
        // both, so what is left on the stack is the results, or the error value alone.
        lua_insert(state, 1);
        status = lua_pcall(state, args, LUA_MULTRET, 0);
        results = lua_gettop(state);
    }
    if (status != LUA_OK)
        return lua_error(state);
    return results;
}

int FindBody(lua_State* state) { return findAux(state, true); }
int MatchBody(lua_State* state) { return findAux(state, false); }
int Find(lua_State* state) { return runProtected(state, FindBody); }
int Match(lua_State* state) { return runProtected(state, MatchBody); }

// gmatch keeps its subject, pattern and position in a userdata upvalue.
struct GmatchState {
    PatternCall call;
    // Character index where the next search starts; count + 1 once the iteration is over.
    size_t pos = 0;
    // Where the last match ended. An empty match at the same place is skipped: "%a*" on "ab c"
    // gives "ab", then "c". Without this, the empty match at index 2 would be returned forever.
    size_t lastMatch = kNoMatch;
};

// Lua frees the memory block of the userdata itself, but not what the vectors inside own, so the
// destructor is called by hand.
int GmatchGc(lua_State* state) {
    static_cast<GmatchState*>(lua_touserdata(state, 1))->~GmatchState();
    return 0;
}

int GmatchStepBody(lua_State* state) {
    GmatchState* g = static_cast<GmatchState*>(lua_touserdata(state, lua_upvalueindex(1)));
    const size_t count = g->call.subject.codes.size();
    MatchState ms;
    initMatch(ms, state, g->call);
    for (size_t s = g->pos; s <= count; ++s) {
        ms.level = 0;
        ms.depth = kMaxRecursion;
        const size_t e = doMatch(ms, s, 0);
        if (e != kNoMatch && e != g->lastMatch) {
            g->pos = g->lastMatch = e;
            return pushCaptures(ms, g->call, s, e, true);
        }
    }
    // Makes each later call return nothing at once.
    g->pos = count + 1;
    return 0;
}

int Gmatch(lua_State* state) {
    size_t len = 0;
    size_t plen = 0;
    const char* s = luaL_checklstring(state, 1, &len);
    const char* p = luaL_checklstring(state, 2, &plen);
    void* memory = lua_newuserdatauv(state, sizeof(GmatchState), 2);
    GmatchState* g = new (memory) GmatchState;
    // True only the first time in a Lua state; later calls find the registered metatable and leave
    // it on the stack.
    if (luaL_newmetatable(state, "Brennac.utf8.gmatch")) {
        lua_pushcfunction(state, GmatchGc);
        lua_setfield(state, -2, "__gc");
    }
    lua_setmetatable(state, -2);
    // The subject string stays alive with the iterator.
    lua_pushvalue(state, 1);
    // g->call.s points into this string and captures are cut from it on every step. The pattern
    // needs no such hold, because only its decoded copy is used.
    lua_setiuservalue(state, -2, 1);
    g->call.s = s;
    g->call.len = len;
    decodeAll(s, len, g->call.subject);
    // A leading '^' is not removed as in findAux and GsubBody, so in gmatch it matches a literal
    // '^'.
    decodePattern(p, plen, g->call.pattern);
    lua_pushcclosure(state, GmatchStepBody, 1);
    return 1;
}

// Appends the replacement for the match s..e to b. A function gets the captures as arguments and a
// table is indexed by the first capture; both leave one value on the stack for the checks at the
// end. A string or number is expanded straight into b and returns early.
void addValue(MatchState& ms, const PatternCall& call, luaL_Buffer* b, size_t s, size_t e, int replIndex) {
    lua_State* state = ms.state;
    const int type = lua_type(state, replIndex);
    if (type == LUA_TFUNCTION) {
        lua_pushvalue(state, replIndex);
        const int n = pushCaptures(ms, call, s, e, true);
        lua_call(state, n, 1);
    } else if (type == LUA_TTABLE) {
        pushOneCapture(ms, call, 0, s, e);
        lua_gettable(state, replIndex);
    } else {
        size_t l = 0;
        const char* news = lua_tolstring(state, replIndex, &l);
        for (size_t i = 0; i < l; ++i) {
            if (news[i] != '%') {
                luaL_addchar(b, news[i]);
                continue;
            }
            ++i;
            if (i >= l) {
                luaL_error(state, "invalid use of '%%' in replacement string");
            } else if (news[i] == '%') {
                luaL_addchar(b, '%');
            } else if (news[i] >= '0' && news[i] <= '9') {
                if (news[i] == '0')
                    lua_pushlstring(state, call.s + call.subject.offsets[s],
                                    call.subject.offsets[e] - call.subject.offsets[s]);
                else
                    pushOneCapture(ms, call, news[i] - '1', s, e);
                // A position capture is an integer, so the value is turned into a string first.
                // The original below it is removed, because luaL_addvalue takes exactly the top
                // value.
                luaL_tolstring(state, -1, nullptr);
                lua_remove(state, -2);
                luaL_addvalue(b);
            } else {
                luaL_error(state, "invalid use of '%%' in replacement string");
            }
        }
        return;
    }
    // A nil or false result from the function or table keeps the matched text unchanged.
    if (!lua_toboolean(state, -1)) {
        lua_pop(state, 1);
        const size_t from = call.subject.offsets[s];
        luaL_addlstring(b, call.s + from, call.subject.offsets[e] - from);
        return;
    }
    if (!lua_isstring(state, -1))
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    luaL_addvalue(b);
}

int GsubBody(lua_State* state) {
    PatternCall& call = *static_cast<PatternCall*>(lua_touserdata(state, lua_upvalueindex(1)));
    size_t plen = 0;
    call.s = luaL_checklstring(state, 1, &call.len);
    const char* p = luaL_checklstring(state, 2, &plen);
    const int tr = lua_type(state, 3);
    // The default cannot cut the work short: there is at most one match per character plus one at
    // the end, and a string has no more characters than bytes.
    const lua_Integer maxN = luaL_optinteger(state, 4, static_cast<lua_Integer>(call.len) + 1);
    luaL_argexpected(state, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                     "string/function/table");
    decodeAll(call.s, call.len, call.subject);
    decodePattern(p, plen, call.pattern);
    const bool anchor = !call.pattern.empty() && call.pattern[0] == '^';
    if (anchor)
        call.pattern.erase(call.pattern.begin());
    luaL_Buffer b;
    luaL_buffinit(state, &b);
    MatchState ms;
    initMatch(ms, state, call);
    const size_t count = call.subject.codes.size();
    size_t s = 0;
    lua_Integer n = 0;
    while (n < maxN) {
        ms.level = 0;
        ms.depth = kMaxRecursion;
        const size_t e = doMatch(ms, s, 0);
        if (e != kNoMatch) {
            ++n;
            addValue(ms, call, &b, s, e, 3);
        }
        // A match that consumed text moves s to its end. After an empty match or none, one
        // character is copied over so that the loop advances: replacing "" by "-" in "ab" gives
        // "-a-b-" and a count of 3.
        if (e != kNoMatch && e > s) {
            s = e;
        } else if (s < count) {
            luaL_addlstring(&b, call.s + call.subject.offsets[s],
                            call.subject.offsets[s + 1] - call.subject.offsets[s]);
            ++s;
        } else {
            break;
        }
        if (anchor)
            break;
    }
    // Copies what was not visited because of the replacement limit or the anchor. At the end of
    // the subject the offset equals the length and nothing is added.
    luaL_addlstring(&b, call.s + call.subject.offsets[s], call.len - call.subject.offsets[s]);
    luaL_pushresult(&b);
    lua_pushinteger(state, n);
    return 2;
}

int Gsub(lua_State* state) { return runProtected(state, GsubBody); }

const luaL_Reg functions[] = {
    {"len", Len},       {"sub", Sub},     {"char", Char},     {"byte", Byte},   {"codepoint", Codepoint},
    {"offset", Offset}, {"codes", Codes}, {"upper", Upper},   {"lower", Lower}, {"reverse", Reverse},
    {"find", Find},     {"match", Match}, {"gmatch", Gmatch}, {"gsub", Gsub},   {nullptr, nullptr},
};

}  // namespace

int luaopen_lutf8(lua_State* state) {
    luaL_newlib(state, functions);
    static const char charpattern[] = "[\0-\x7F\xC2-\xFD][\x80-\xBF]*";
    // The pattern contains a zero byte, so its length comes from the array size, less the
    // terminator; a length found by searching for zero would stop inside the set.
    lua_pushlstring(state, charpattern, sizeof charpattern - 1);
    lua_setfield(state, -2, "charpattern");
    return 1;
}
