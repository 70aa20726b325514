// Regex over PCRE2. Every search runs under a depth, a match and a heap
// limit, so a pattern such as (a+)+$ on a long text ends as no match with a
// log line. After an empty match the next search starts one UTF-8 character
// later, so loops over the matches always move on. The subject is copied,
// so the accessors never read a string that has been freed.

#define PCRE2_CODE_UNIT_WIDTH 8
#include "zorbel/runtime/library/ZbRegex.h"

#include <pcre2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"

namespace {

// Compiles a pattern into a Regex object and runs searches that share its state: the copied
// subject, the next offset and the group positions of the last match. A search first calls
// Prepare, which takes over the text, then Step, which finds one match and moves the offset on;
// the accessors read the stored positions through GroupAt. Match goes on from the stored offset,
// while MatchAll, Replace, Map and Split first set it back to 0. Script callbacks run as trapped
// calls, so references are released before a failure is raised again.
constexpr uint32_t kDepthLimit = 3500;
constexpr uint32_t kMatchLimit = 1000000;
// PCRE2 takes the heap limit in KiB, so this is 20 MiB.
constexpr uint32_t kHeapLimitKiB = 20 * 1024;

// One context, made on first use, serves all Regex objects and is not freed. If its creation fails
// the null stays; Init checks for that, so Step can rely on a context with limits.
pcre2_match_context* Limits() {
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        if (c) {
            pcre2_set_depth_limit(c, kDepthLimit);
            pcre2_set_match_limit(c, kMatchLimit);
            pcre2_set_heap_limit(c, kHeapLimitKiB);
        }
        return c;
    }();
    return context;
}

// Frees the four allocations a Regex owns. subjectId is not one of them: it is only compared with
// the address of the next text.
void Destroy(void* self) {
    auto* r = static_cast<zb_Regex*>(self);
    pcre2_code_free(static_cast<pcre2_code*>(r->code));
    pcre2_match_data_free(static_cast<pcre2_match_data*>(r->matchData));
    std::free(r->positions);
    std::free(r->subject);
    r->code = r->matchData = nullptr;
    r->positions = nullptr;
    r->subject = nullptr;
}

void** Table() { return NativeObjectTable<&Destroy>(); }

// Step tells PCRE2 to skip its own UTF check, which is allowed only for valid text, so this test
// has to be as strict. Here n is the number of continuation bytes and v the code point built from
// them.
bool ValidUtf8(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
        const auto c = static_cast<unsigned char>(t[i]);
        size_t n;
        uint32_t v;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, v = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, v = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, v = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            if (i + k >= t.size())
                return false;
            const auto d = static_cast<unsigned char>(t[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (d & 0x3F);
        }
        // The smallest code point that needs n continuation bytes. It refuses overlong forms: C0
        // 80 gives v = 0, below 0x80. Surrogates are refused too, such as ED A0 80, which decodes
        // to D800.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Takes `text` as the subject unless it is the one being searched already.
// False when no copy could be made.
bool SetSubject(zb_Regex* r, const zb_string* text) {
    const std::string_view t = text ? text->View() : std::string_view();
    // Both the address and the bytes must agree, since the same string object may hold new text by
    // now. When they do, the offset is kept, which lets repeated Match calls walk through the
    // text; an equal text in another string object starts over.
    if (r->subject && r->subjectId == text && std::string_view(r->subject, r->subjectLength) == t)
        return true;
    // The copy is made before the old subject is freed, so on failure the Regex keeps its former
    // state.
    char* copy = static_cast<char*>(std::malloc(t.size() + 1));
    if (!copy)
        return false;
    if (!t.empty())
        std::memcpy(copy, t.data(), t.size());
    copy[t.size()] = 0;
    std::free(r->subject);
    r->subject = copy;
    r->subjectId = text;
    r->subjectLength = static_cast<int64_t>(t.size());
    r->nextOffset = 0;
    r->validSubject = ValidUtf8(t) ? 1 : 0;
    if (!r->validSubject)
        BRN_LOG(0, L"regex subject is not valid UTF-8");
    return true;
}

// One search step; true on a match, whose positions are then kept.
bool Step(zb_Regex* r) {
    // The offset has to lie before the end, so an empty subject gives no match even for a pattern
    // that accepts empty text, and no empty match is reported at the very end.
    if (!r->validSubject || r->nextOffset >= r->subjectLength)
        return false;
    auto* md = static_cast<pcre2_match_data*>(r->matchData);
    // The whole subject is passed with a start offset, not a shortened text, so lookbehind and "^"
    // still see what comes before. The offset must fall on the start of a character because the
    // UTF check is off.
    const int rc = pcre2_match(static_cast<pcre2_code*>(r->code), reinterpret_cast<PCRE2_SPTR>(r->subject),
                               static_cast<PCRE2_SIZE>(r->subjectLength), static_cast<PCRE2_SIZE>(r->nextOffset),
                               PCRE2_NO_UTF_CHECK, md, Limits());
    if (rc < 0) {
        if (rc != PCRE2_ERROR_NOMATCH)
            BRN_LOG(0, L"regex match stopped: %s", [rc] {
                PCRE2_UCHAR text[160];
                pcre2_get_error_message(rc, text, sizeof text);
                return std::string(reinterpret_cast<const char*>(text));
            }());
        // Positions and offset stay as they were, so after a finished loop the accessors still
        // describe the last match.
        return false;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    const uint32_t pairs = pcre2_get_ovector_count(md);
    for (int32_t g = 0; g < r->groupCount; ++g) {
        // rc is one more than the highest group that took part. For (a)|(b)|(c) on "b" it is 3:
        // group 1 is unset, group 3 lies beyond rc, and both get -1.
        const bool set = static_cast<uint32_t>(g) < pairs && g < rc && ov[2 * g] != PCRE2_UNSET;
        r->positions[2 * g] = set ? static_cast<int64_t>(ov[2 * g]) : -1;
        r->positions[2 * g + 1] = set ? static_cast<int64_t>(ov[2 * g + 1]) : -1;
    }
    int64_t next = r->positions[1];
    if (r->positions[1] == r->positions[0]) {
        // An empty match: the next search starts one character later.
        ++next;
        // Skips continuation bytes so that the offset lands on a character start. With x* on "aé",
        // 3 bytes long, the empty match at 1 moves the offset to 2 and then on to 3, which ends
        // the search.
        while (next < r->subjectLength && (static_cast<unsigned char>(r->subject[next]) & 0xC0) == 0x80)
            ++next;
    }
    r->nextOffset = next;
    return true;
}

// Keeps the offset when the text is unchanged, so callers that need to start at the beginning
// reset nextOffset after this call.
void Prepare(zb_Regex* r, const zb_string* text) {
    if (!SetSubject(r, text))
        jit_fail("out of memory");
}

bool GroupAt(const zb_Regex* r, int32_t index, int64_t* start, int64_t* end) {
    if (!r || !r->subject || index < 0 || index >= r->groupCount)
        return false;
    *start = r->positions[2 * index];
    *end = r->positions[2 * index + 1];
    // A group that took no part holds -1 and fails here. Positions outlast a change of subject, so
    // the end is also checked against the current length before a caller builds a view from it.
    return *start >= 0 && *end >= *start && *end <= r->subjectLength;
}

// Turns an exclusive end, already lowered by one in the callers, into an inclusive range: a match
// over bytes 2 up to 5 becomes 2 to 4. An empty match at 0 becomes 0 to -1, which differs from the
// -1 to -1 used for no match.
void SetRange(Range* out, int64_t start, int64_t endInclusive) {
    out->start = static_cast<int32_t>(start);
    out->end = static_cast<int32_t>(endInclusive);
    out->step = 1;
    out->form = 0;
}

void SetText(zb_string* out, std::string_view text) {
    zb_string::Init(out);
    out->Set(text);
}

// The template: "$d" is group d (the whole match when there is no group d),
// a group that took no part adds nothing, "$" before any other byte and a
// trailing "$" are kept.
void AppendReplacement(std::string& out, const zb_Regex* r, std::string_view replace) {
    if (replace.find('$') == std::string_view::npos) {
        out += replace;
        return;
    }
    for (size_t i = 0; i < replace.size(); ++i) {
        const char c = replace[i];
        // Only one digit is read, so "$12" is group 1 followed by the character 2.
        if (c == '$' && i + 1 < replace.size() && replace[i + 1] >= '0' && replace[i + 1] <= '9') {
            int32_t g = replace[i + 1] - '0';
            if (g >= r->groupCount)
                g = 0;
            int64_t s, e;
            if (GroupAt(r, g, &s, &e))
                out.append(r->subject + s, static_cast<size_t>(e - s));
            ++i;
        } else if (c == '$' && i + 1 < replace.size()) {
            out += c;
            // The byte after "$" is copied along with it and not looked at again, so "$$1" stays
            // "$$1" and inserts no group.
            out += replace[++i];
        } else {
            out += c;
        }
    }
}

}  // namespace

zb_Regex* zb_Regex::Init(const zb_string* regex, const zb_string* options) {
    // An option outside these letters gives null, not a failure. The test for 0 is needed because
    // strchr would find the terminator of the list.
    for (char c : options ? options->View() : std::string_view())
        if (!std::strchr("gimsu", c) || c == 0)
            return nullptr;
    const std::string_view pattern = regex ? regex->View() : std::string_view();
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data() ? pattern.data() : ""), pattern.size(),
                                     PCRE2_UTF, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR text[160];
        pcre2_get_error_message(error, text, sizeof text);
        char message[256];
        std::snprintf(message, sizeof message, "regex compile fail at %d: %s", static_cast<int>(offset),
                      reinterpret_cast<const char*>(text));
        jit_fail(message);
    }
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    auto* r = static_cast<zb_Regex*>(zbAllocObject(sizeof(zb_Regex)));
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    // Group 0, the whole match, adds one to the captures, and each group takes a start and an end:
    // (a)(b) needs 3 groups and 6 cells.
    auto* positions = static_cast<int64_t*>(std::calloc(2 * (captures + 1), sizeof(int64_t)));
    // The allocations are checked together, and the free functions accept null. The object goes
    // back through zbFreeObject because its vtable and count are not set yet.
    if (!r || !md || !positions || !Limits()) {
        pcre2_code_free(code);
        pcre2_match_data_free(md);
        std::free(positions);
        if (r)
            zbFreeObject(r);
        jit_fail("out of memory");
    }
    r->vtable = Table();
    r->count = 1;
    r->code = code;
    r->matchData = md;
    r->positions = positions;
    r->groupCount = static_cast<int32_t>(captures + 1);
    return r;
}

// Finds the next match, not the first: calling it in a loop with the same string object visits the
// matches in turn until it returns false.
bool zb_Regex::Match(zb_Regex* self, const zb_string* text) {
    Prepare(self, text);
    return Step(self);
}

void zb_Regex::BeforeMatch(Range* out, zb_Regex* self) {
    int64_t s, e;
    if (GroupAt(self, 0, &s, &e))
        return SetRange(out, 0, s - 1);
    SetRange(out, -1, -1);
}

void zb_Regex::AfterMatch(Range* out, zb_Regex* self) {
    int64_t s, e;
    if (GroupAt(self, 0, &s, &e))
        return SetRange(out, e, self->subjectLength - 1);
    SetRange(out, -1, -1);
}

void zb_Regex::Group(Range* out, zb_Regex* self, int32_t index) {
    int64_t s, e;
    if (GroupAt(self, index, &s, &e))
        return SetRange(out, s, e - 1);
    SetRange(out, -1, -1);
}

void zb_Regex::BeforeMatchText(zb_string* out, zb_Regex* self) {
    int64_t s, e;
    SetText(out,
            GroupAt(self, 0, &s, &e) ? std::string_view(self->subject, static_cast<size_t>(s)) : std::string_view());
}

void zb_Regex::AfterMatchText(zb_string* out, zb_Regex* self) {
    int64_t s, e;
    SetText(out, GroupAt(self, 0, &s, &e)
                     ? std::string_view(self->subject + e, static_cast<size_t>(self->subjectLength - e))
                     : std::string_view());
}

// Empty text can mean an empty group or one that took no part; Group tells the two apart by its
// range.
void zb_Regex::GroupText(zb_string* out, zb_Regex* self, int32_t index) {
    int64_t s, e;
    SetText(out, GroupAt(self, index, &s, &e) ? std::string_view(self->subject + s, static_cast<size_t>(e - s))
                                              : std::string_view());
}

namespace {

struct MatchAllCall {
    void* closure;
    zb_Regex* regex;
};

// A trapped call passes a single context pointer, so closure and Regex travel in a struct. Slot 2
// of the closure's table holds its code, which takes the closure itself first.
void CallBack(void* context) {
    auto* call = static_cast<MatchAllCall*>(context);
    void* fn = static_cast<Struct*>(call->closure)->vtable[2];
    reinterpret_cast<void (*)(void*, void*)>(fn)(call->closure, call->regex);
}

// Has room for the string the closure returns; CallMap passes its address as the first argument,
// ahead of the closure.
struct MapCall {
    void* closure;
    zb_Regex* regex;
    zb_string result;
};

void CallMap(void* context) {
    auto* call = static_cast<MapCall*>(context);
    void* fn = static_cast<Struct*>(call->closure)->vtable[2];
    reinterpret_cast<void (*)(zb_string*, void*, void*)>(fn)(&call->result, call->closure, call->regex);
}

}  // namespace

void zb_Regex::MatchAll(zb_Regex* self, const zb_string* text, void* callback) {
    if (!callback)
        jit_nullcheck_fail();
    Prepare(self, text);
    self->nextOffset = 0;
    // The Regex and the closure stay alive while the callback runs, whatever
    // it does with its own references.
    StructRef(self);
    static_cast<Struct*>(callback)->count += 1;
    MatchAllCall call{callback, self};
    ZbTrapResult result = ZbTrapResult::Done;
    // The state is read afresh in each round, because the callback may search with the same Regex;
    // the loop then goes on from the offset that search left.
    while (result == ZbTrapResult::Done && self->subject && Step(self))
        result = ZbTrappedCall(&CallBack, &call);
    // Both references taken above are given back before the failure is raised again.
    ScopeFuncDeref(callback);
    StructDeref(self);
    if (result != ZbTrapResult::Done)
        ZbReraise();
}

void zb_Regex::Replace(zb_string* out, zb_Regex* self, const zb_string* text, const zb_string* replace) {
    Prepare(self, text);
    self->nextOffset = 0;
    bool made;
    {
        const std::string result = ZbNoThrow([&] {
            std::string s;
            const std::string_view rep = replace ? replace->View() : std::string_view();
            // End of the last match, up to which the text is already written. Replacing b by X in
            // "abcb" finds 1 to 2 and 3 to 4 and joins "a", "X", "c", "X" and an empty rest into
            // "aXcX".
            int64_t copy = 0;
            while (Step(self)) {
                const int64_t start = self->positions[0], end = self->positions[1];
                s.append(self->subject + copy, static_cast<size_t>(start - copy));
                AppendReplacement(s, self, rep);
                copy = end;
            }
            s.append(self->subject + copy, static_cast<size_t>(self->subjectLength - copy));
            return s;
        });
        zb_string::Init(out);
        out->Set(result);
        // A size that differs shows that the text was not stored. The failure is raised only after
        // the block has destroyed the temporary string.
        made = out->size == result.size();
    }
    if (!made)
        jit_fail("out of memory");
}

// Like Replace, but a closure supplies the text for each match. It may fail or use this Regex
// itself, hence the extra references and the trapped call.
void zb_Regex::Map(zb_string* out, zb_Regex* self, const zb_string* text, void* replace) {
    if (!replace)
        jit_nullcheck_fail();
    Prepare(self, text);
    self->nextOffset = 0;
    StructRef(self);
    static_cast<Struct*>(replace)->count += 1;
    ZbTrapResult result = ZbTrapResult::Done;
    bool made = true;
    {
        std::string built;
        int64_t copy = 0;
        try {
            while (result == ZbTrapResult::Done && self->subject && Step(self)) {
                const int64_t start = self->positions[0], end = self->positions[1];
                MapCall call{replace, self, {}};
                result = ZbTrappedCall(&CallMap, &call);
                if (result == ZbTrapResult::Done) {
                    built.append(self->subject + copy, static_cast<size_t>(start - copy));
                    built.append(call.result.View());
                    copy = end;
                }
                // Releases the closure's string whether the call finished or failed, once its text
                // has been copied into built.
                zb_string::CleanUp(&call.result);
            }
            if (result == ZbTrapResult::Done && self->subject)
                built.append(self->subject + copy, static_cast<size_t>(self->subjectLength - copy));
        } catch (const std::bad_alloc&) {
            made = false;
        }
        // Done before looking at the outcome, so out is a valid empty string even when the closure
        // failed.
        zb_string::Init(out);
        if (made && result == ZbTrapResult::Done) {
            out->Set(built);
            made = out->size == built.size();
        }
    }
    ScopeFuncDeref(replace);
    StructDeref(self);
    // A failure from the closure comes before running out of memory when both are possible.
    if (result != ZbTrapResult::Done)
        ZbReraise();
    if (!made)
        jit_fail("out of memory");
}

varr* zb_Regex::Split(zb_Regex* self, const zb_string* text) {
    Prepare(self, text);
    self->nextOffset = 0;
    varr* array = nullptr;
    {
        // The pieces are collected first because the array needs its length up front. Splitting
        // "a,b,,c" at "," gives 0-1, 2-3, 4-4 and 5-6, so neighbouring separators leave an empty
        // string.
        const std::vector<std::pair<int64_t, int64_t>> pieces = ZbNoThrow([&] {
            std::vector<std::pair<int64_t, int64_t>> p;
            int64_t from = 0;
            while (Step(self)) {
                p.emplace_back(from, self->positions[0]);
                from = self->positions[1];
            }
            // The rest after the last match is added even when empty: n matches give n + 1 pieces,
            // and text without a match comes back as a single piece.
            p.emplace_back(from, self->subjectLength);
            return p;
        });
        array = ZbTryNewArray(varr_addr_string, static_cast<int64_t>(pieces.size()));
        if (array) {
            auto* cells = reinterpret_cast<zb_string*>(array->Elements());
            for (size_t i = 0; i < pieces.size(); ++i)
                cells[i].Set(std::string_view(self->subject + pieces[i].first,
                                              static_cast<size_t>(pieces[i].second - pieces[i].first)));
        }
    }
    if (!array)
        jit_fail("out of memory");
    return array;
}
