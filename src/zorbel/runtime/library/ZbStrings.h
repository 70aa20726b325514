/*
 * Declares the natives that build, index, search, edit, split, join, compare and encode the
 * script's narrow and wide strings. A signature shows how data moves: an entry with a leading out
 * parameter delivers a new value there, while one whose first parameter is a non-const string
 * changes that string itself. Entries prefixed F_ take their string as const and have no arguments
 * beyond it and a possible result slot. The structs have no fields, and text crosses from one kind
 * to the other through zb_wstringN, by InitString and ToString.
 */
#pragma once
// The natives of the two script string types. `string` counts bytes,
// `wstring` 32-bit characters; both share one implementation where their
// rules agree. Every position a script passes is checked: one outside the
// string stops the script with the range-check failure. String and array
// results are built in storage passed first (raw storage, not a string).

#include <cstdint>

#include "zorbel/zbNodes.h"
#include "zorbel/zbStruct.h"

// An incomplete type is enough here, because arrays cross this interface purely as pointers.
struct varr;

struct zb_stringN {
    static void InitChars(zb_string* out, varr* chars);
    static void InitPtr(zb_string* out, const char* ptr);
    static varr* ToCharArray(const zb_string* s);
    static void Clone(zb_string* out, const zb_string* a);
    // Changes a itself, whereas AddChar takes a as const and delivers the longer string in out. In
    // both, the character travels as an int32_t.
    static void AddAssignChar(zb_string* a, int32_t b);
    static void AddChar(zb_string* out, const zb_string* a, int32_t b);
    // The position is a byte position. In UTF-8 text a two-byte letter such as é covers two
    // positions here but one in a wide string, so a position must not be carried over from one
    // string type to the other.
    static int32_t Index(const zb_string* a, int32_t i);
    static void Newindex(zb_string* a, int32_t i, int32_t b);
    static void IndexRange(zb_string* out, const zb_string* a, const Range* r);
    static void NewindexRange(zb_string* a, const Range* r, const zb_string* repl);
    static void Reverse(zb_string* out, const zb_string* s);
    // As out is raw storage to be built over, it has to be separate from a, which must stay a live
    // string during the call. The same holds for the other entries that take both.
    static void Substring(zb_string* out, const zb_string* a, int32_t from, int32_t count);
    static bool Contains(const zb_string* a, const zb_string* v);
    static int32_t IndexOf(const zb_string* a, const zb_string* v);
    static int32_t IndexOfFrom(const zb_string* a, const zb_string* v, int32_t offset);
    static int32_t LastIndexOf(const zb_string* a, const zb_string* v);
    static int32_t LastIndexOfFrom(const zb_string* a, const zb_string* v, int32_t offset);
    static bool StartsWith(const zb_string* a, const zb_string* v);
    static bool EndsWith(const zb_string* a, const zb_string* v);
    static void Insert(zb_string* a, int32_t pos, const zb_string* b);
    static void Remove(zb_string* a, int32_t pos, int32_t count);
    static void Replace(zb_string* out, const zb_string* a, const zb_string* search, const zb_string* repl);
    static void FromHexString(zb_string* out, const zb_string* input);
    // Works in place; F_Trimmed is the counterpart that takes its string as const.
    static void Trim(zb_string* a);
    static varr* Split(const zb_string* a, const zb_string* b);
    static void Join(zb_string* out, const zb_string* sep, varr* strings);
    // Over any enumerable of strings (a list's or array's cells read in place).
    static void JoinEnumerable(zb_string* out, const zb_string* sep, void* strings);
    // The array holds characters here but strings in Join. Both are plain varr pointers, so the
    // compiler cannot catch a caller that mixes them up.
    static void JoinChars(zb_string* out, const zb_string* sep, varr* chars);
    // Decoded Base64 can contain bytes of any value, zero included, so the result has to be
    // handled by its length and not as zero-terminated text.
    static void FromBase64(zb_string* out, const zb_string* a);
    static bool Le(const zb_string* a, const zb_string* b);
    static bool Leq(const zb_string* a, const zb_string* b);
    static bool Ge(const zb_string* a, const zb_string* b);
    static bool Geq(const zb_string* a, const zb_string* b);
    static void Resize(zb_string* s, int32_t size);
    static int32_t F_Len(const zb_string* a);
    static void F_Range(Range* out, const zb_string* a);
    static void F_Sha1(zb_string* out, const zb_string* a);
    static void F_MD5(zb_string* out, const zb_string* a);
    static void F_Base64(zb_string* out, const zb_string* a);
    static void F_Uppercased(zb_string* out, const zb_string* a);
    static void F_Lowercased(zb_string* out, const zb_string* a);
    static void F_HexString(zb_string* out, const zb_string* a);
    static void F_Trimmed(zb_string* out, const zb_string* a);
    // Hands out a bare pointer without a length; a caller that needs the size takes it from F_Len.
    static const char* F_IntPtr(const zb_string* a);
};

// The hash, hex and Base64 entries belong to zb_stringN, so wide text goes through ToString before
// it can reach them.
struct zb_wstringN {
    static void InitChars(zb_wstring* out, varr* chars);
    static void InitString(zb_wstring* out, const zb_string* s2);
    static varr* ToCharArray(const zb_wstring* w);
    static void AddAssignChar(zb_wstring* a, int32_t b);
    static void Add(zb_wstring* out, const zb_wstring* a, const zb_wstring* b);
    static void AddChar(zb_wstring* out, const zb_wstring* a, int32_t b);
    static bool Eq(const zb_wstring* a, const zb_wstring* b);
    static bool Neq(const zb_wstring* a, const zb_wstring* b);
    static int32_t Index(const zb_wstring* a, int32_t i);
    static void Newindex(zb_wstring* a, int32_t i, int32_t b);
    static void IndexRange(zb_wstring* out, const zb_wstring* a, const Range* r);
    static void NewindexRange(zb_wstring* a, const Range* r, const zb_wstring* repl);
    static void Reverse(zb_wstring* out, const zb_wstring* s);
    static void Substring(zb_wstring* out, const zb_wstring* a, int32_t from, int32_t count);
    static bool Contains(const zb_wstring* a, const zb_wstring* v);
    static int32_t IndexOf(const zb_wstring* a, const zb_wstring* v);
    static int32_t IndexOfFrom(const zb_wstring* a, const zb_wstring* v, int32_t offset);
    static int32_t LastIndexOf(const zb_wstring* a, const zb_wstring* v);
    static int32_t LastIndexOfFrom(const zb_wstring* a, const zb_wstring* v, int32_t offset);
    static bool StartsWith(const zb_wstring* a, const zb_wstring* v);
    static bool EndsWith(const zb_wstring* a, const zb_wstring* v);
    static void Insert(zb_wstring* a, int32_t pos, const zb_wstring* b);
    static void Remove(zb_wstring* a, int32_t pos, int32_t count);
    static void Replace(zb_wstring* out, const zb_wstring* a, const zb_wstring* search, const zb_wstring* repl);
    static void Trim(zb_wstring* a);
    static varr* Split(const zb_wstring* a, const zb_wstring* b);
    static void Join(zb_wstring* out, const zb_wstring* sep, varr* strings);
    static void JoinChars(zb_wstring* out, const zb_wstring* sep, varr* chars);
    static bool Le(const zb_wstring* a, const zb_wstring* b);
    static bool Leq(const zb_wstring* a, const zb_wstring* b);
    static bool Ge(const zb_wstring* a, const zb_wstring* b);
    static bool Geq(const zb_wstring* a, const zb_wstring* b);
    // The result slot is a narrow string, unlike the other string results of this struct, so its
    // length is counted in bytes.
    static void ToString(zb_string* out, const zb_wstring* a);
    // Counts characters of 32 bits each: a length of 5 stands for 20 bytes of text.
    static int32_t F_Len(const zb_wstring* a);
    static void F_Range(Range* out, const zb_wstring* a);
    static void F_Uppercased(zb_wstring* out, const zb_wstring* a);
    static void F_Lowercased(zb_wstring* out, const zb_wstring* a);
    static void F_Trimmed(zb_wstring* out, const zb_wstring* a);
};
