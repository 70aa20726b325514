// Script strings, regular expressions and JSON on 1 MB texts, through the
// natives scripts call, each as a ratio to the plain library doing the same
// work: std::string for Add, IndexOf, Replace, Split, Join, Trim and
// Substring; a PCRE2 match loop for Regex.Replace; RapidJSON for Json.Parse
// with GetString. Every pair's results are checked equal before timing.

#include <benchmark/benchmark.h>

// Runs each text operation through the script natives and through a plain baseline, then prints
// script time divided by baseline time. main first calls CheckEqual, which builds the shared texts
// through T() and stops the program on a difference; then the registered BM_ pairs run, and the
// closing table divides the fastest CPU times RatioReporter holds. String results land in a
// zb_string that is cleaned up by hand, while arrays, regexes and JSON documents are given back
// with StructDeref. The code unit width must be defined before pcre2.h, which maps its generic
// names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/schema/brennacgame.h"
#include "fastest.h"
#include "ratioreporter.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/library/ZbJson.h"
#include "zorbel/runtime/library/ZbRegex.h"
#include "zorbel/runtime/library/ZbStrings.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

// A script string holding a copy of the text (released by its owner).
struct Str {
    // Copying is deleted because two holders of the same zb_string would each clean it up. The
    // overloaded & hands natives the inner string, so a Str is passed as &a; it no longer yields
    // the address of the Str itself.
    zb_string s{};
    explicit Str(std::string_view text) { s.Set(text); }
    Str(const Str&) = delete;
    ~Str() { zb_string::CleanUp(&s); }
    const zb_string* operator&() const { return &s; }
};

struct Texts {
    std::string words;   // comma-separated words with digits, 1 MB
    std::string padded;  // the same between runs of blanks
    std::string json;    // an object of 1 MB with many members
    Texts() {
        // The numbers wrap at 9973, so the highest word is word9972 and a search for "word9999,"
        // has to scan the whole text and miss. The text ends with a comma, which brings the split
        // rule for a last separator into play.
        for (int i = 0; words.size() < kTextBytes; ++i)
            words += "word" + std::to_string(i % 9973) + ",";
        padded = "   \t\n" + words + " \r\n  ";
        json = "{";
        for (int i = 0; json.size() < kTextBytes; ++i)
            json += "\"key" + std::to_string(i) + "\": \"value number " + std::to_string(i) + "\", ";
        // The last loop pass left a comma and a blank, so this member also completes valid JSON.
        // Being last, it makes a lookup from the front pass over the others first.
        json += "\"wanted\": \"found it\"}";
    }
};

const Texts& T() {
    // Built on the first call, which main makes through CheckEqual, so neither starting the
    // runtime nor building the texts falls into a timing. The runtime is started before the texts
    // are handed out, and the Texts object is never deleted, so references to it hold until the
    // program ends.
    static const Texts* t = [] {
        ZbStartRuntime(new TBrennacGame());
        return new Texts();
    }();
    return *t;
}

[[noreturn]] void Mismatch(const char* what) {
    std::fprintf(stderr, "zorbelstrings: %s differs from its baseline\n", what);
    std::exit(1);
}

// ---- the script natives ----

std::string ZbAdd(const Str& a, const Str& b) {
    zb_string out;
    ZbStringAdd(&out, &a, &b);
    std::string r(out.View());
    zb_string::CleanUp(&out);
    return r;
}

// The bytes are copied before CleanUp, since the view points into the string being released.
// CheckEqual passes the same variable to the next native afterwards, so it relies on a cleaned-up
// string being fit for use as an output again.
std::string Take(zb_string& out) {
    std::string r(out.View());
    zb_string::CleanUp(&out);
    return r;
}

// Copies the cells and leaves the array's reference with the caller, who still has to release it.
// The cast holds only for arrays of strings, such as those from Split.
std::vector<std::string> Cells(varr* a) {
    std::vector<std::string> v;
    auto* c = reinterpret_cast<zb_string*>(a->Elements());
    for (int64_t i = 0; i < a->length; ++i)
        v.emplace_back(c[i].View());
    return v;
}

// ---- the baselines ----

std::string StdReplace(const std::string& t, std::string_view f, std::string_view w) {
    std::string out;
    size_t count = 0;
    for (size_t at = t.find(f); at != std::string::npos; at = t.find(f, at + f.size()))
        ++count;
    out.reserve(t.size() + count * w.size() - count * f.size());
    size_t pos = 0;
    for (size_t at = t.find(f); at != std::string::npos; at = t.find(f, pos)) {
        out.append(t, pos, at - pos);
        out.append(w);
        pos = at + f.size();
    }
    out.append(t, pos, std::string::npos);
    return out;
}

// The script's rule: a separator at the very end leaves no empty last piece.
std::vector<std::string> StdSplit(const std::string& t, char sep) {
    std::vector<std::string> v;
    size_t pos = 0;
    // For "a,b," the pieces are "a" and "b": after the second comma pos is 4, the text's size, and
    // the loop ends without an empty piece. Empty pieces elsewhere are kept, so ",a" gives "" and
    // "a", and an empty text gives no pieces.
    while (pos < t.size()) {
        const size_t at = t.find(sep, pos);
        if (at == std::string::npos) {
            v.emplace_back(t, pos, std::string::npos);
            break;
        }
        v.emplace_back(t, pos, at - pos);
        pos = at + 1;
    }
    return v;
}

std::string StdJoin(const std::vector<std::string>& v, std::string_view sep) {
    // The empty case is taken apart because v.size() - 1 is unsigned and would wrap around.
    size_t size = v.empty() ? 0 : (v.size() - 1) * sep.size();
    for (const std::string& s : v)
        size += s.size();
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < v.size(); ++i) {
        if (i)
            out.append(sep);
        out.append(v[i]);
    }
    return out;
}

std::string StdTrimmed(const std::string& t) {
    const char* blanks = " \t\r\n\v\f";
    const size_t b = t.find_first_not_of(blanks);
    // A text of blanks alone must leave here, as substr throws when its start is npos. Otherwise
    // the length counts both ends: "  ab " has b = 2 and its last non-blank at 3, giving 3 - 2 + 1
    // = 2.
    if (b == std::string::npos)
        return std::string();
    return t.substr(b, t.find_last_not_of(blanks) - b + 1);
}

// The subject's UTF-8 is checked by the first match only, as the script's
// Regex checks it once per subject.
std::string PcreReplace(pcre2_code* code, pcre2_match_data* md, const std::string& t, std::string_view w) {
    std::string out;
    // pos is where the next search starts and copy is the end of the text already written out.
    // They differ only after an empty match, where pos steps one further and the skipped byte goes
    // out with the next piece.
    PCRE2_SIZE pos = 0, copy = 0;
    uint32_t options = 0;
    while (pos <= t.size()) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), pos, options, md, nullptr);
        options = PCRE2_NO_UTF_CHECK;
        // No match and a match error both end the loop, and the text from copy onwards is then
        // appended unchanged. In "word12," the match spans 4 to 6, so "word" and "#" are written
        // and the rest is ",".
        if (rc < 0)
            break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        out.append(t, copy, ov[0] - copy);
        out.append(w);
        copy = ov[1];
        pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    out.append(t, copy, std::string::npos);
    return out;
}

// Holds the compiled pattern and one match block sized for it, so BM_PcreReplace can reuse both
// and time matching without compiling. No JIT step is run, so the baseline is PCRE2's interpreter.
struct Pcre {
    pcre2_code* code;
    pcre2_match_data* md;
    Pcre() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("[0-9]+"), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset,
                             nullptr);
        md = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
};

std::string RapidGet(const std::string& json, const char* name) {
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    if (d.HasParseError() || !d.IsObject())
        return std::string();
    const auto m = d.FindMember(name);
    // The copy goes by the stored length, so a NUL inside the value does not cut it short. A
    // missing member or one that is not a string gives an empty result, the same as a parse error.
    return m != d.MemberEnd() && m->value.IsString() ? std::string(m->value.GetString(), m->value.GetStringLength())
                                                     : std::string();
}

std::string ZbJsonGet(const Str& json, const Str& name) {
    void* doc = zb_Json::Parse(&json);
    zb_string out;
    zb_JsonDocument::GetString(&out, static_cast<zb_JsonDocument*>(doc), &name);
    // The document is released before out is read, so this relies on GetString giving a string
    // that outlives it.
    StructDeref(doc);
    return Take(out);
}

// ---- the pairs ----

void BM_ZbAdd(benchmark::State& st) {
    const std::string& w = T().words;
    Str a(std::string_view(w).substr(0, w.size() / 2)), b(std::string_view(w).substr(w.size() / 2));
    // The output is made and released inside the loop because the baseline's std::string is also
    // built and destroyed in each pass; the operands are prepared outside and stay untimed.
    for (auto _ : st) {
        zb_string out;
        ZbStringAdd(&out, &a, &b);
        benchmark::DoNotOptimize(out.data);
        zb_string::CleanUp(&out);
    }
}
void BM_StdAdd(benchmark::State& st) {
    const std::string& w = T().words;
    const std::string a = w.substr(0, w.size() / 2), b = w.substr(w.size() / 2);
    for (auto _ : st) {
        std::string r = a + b;
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_ZbIndexOf(benchmark::State& st) {
    Str a(T().words), v("word9999,");
    for (auto _ : st)
        benchmark::DoNotOptimize(zb_stringN::IndexOf(&a, &v));
}
void BM_StdIndexOf(benchmark::State& st) {
    const std::string& a = T().words;
    for (auto _ : st)
        benchmark::DoNotOptimize(a.find("word9999,"));
}

void BM_ZbReplace(benchmark::State& st) {
    Str a(T().words), f(","), w(";; ");
    for (auto _ : st) {
        zb_string out;
        zb_stringN::Replace(&out, &a, &f, &w);
        benchmark::DoNotOptimize(out.data);
        zb_string::CleanUp(&out);
    }
}
void BM_StdReplace(benchmark::State& st) {
    for (auto _ : st) {
        std::string r = StdReplace(T().words, ",", ";; ");
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_ZbSplit(benchmark::State& st) {
    Str a(T().words), sep(",");
    for (auto _ : st) {
        varr* parts = zb_stringN::Split(&a, &sep);
        benchmark::DoNotOptimize(parts);
        // Releasing the array is part of the timing, matching the vector that BM_StdSplit destroys
        // in each pass.
        StructDeref(parts);
    }
}
void BM_StdSplit(benchmark::State& st) {
    for (auto _ : st) {
        std::vector<std::string> v = StdSplit(T().words, ',');
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_ZbJoin(benchmark::State& st) {
    Str a(T().words), sep(","), with(" + ");
    // Split once ahead of the loop, so that joining alone is timed; BM_StdJoin prepares its vector
    // the same way.
    varr* parts = zb_stringN::Split(&a, &sep);
    for (auto _ : st) {
        zb_string out;
        zb_stringN::Join(&out, &with, parts);
        benchmark::DoNotOptimize(out.data);
        zb_string::CleanUp(&out);
    }
    StructDeref(parts);
}
void BM_StdJoin(benchmark::State& st) {
    const std::vector<std::string> v = StdSplit(T().words, ',');
    for (auto _ : st) {
        std::string r = StdJoin(v, " + ");
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_ZbTrim(benchmark::State& st) {
    Str a(T().padded);
    for (auto _ : st) {
        zb_string out;
        zb_stringN::F_Trimmed(&out, &a);
        benchmark::DoNotOptimize(out.data);
        zb_string::CleanUp(&out);
    }
}
void BM_StdTrim(benchmark::State& st) {
    for (auto _ : st) {
        std::string r = StdTrimmed(T().padded);
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_ZbSubstring(benchmark::State& st) {
    Str a(T().words);
    // The text is at least 1048576 bytes long, so 1000 plus half its size stays inside it and
    // neither side has to shorten the range.
    const int32_t n = static_cast<int32_t>(T().words.size() / 2);
    for (auto _ : st) {
        zb_string out;
        zb_stringN::Substring(&out, &a, 1000, n);
        benchmark::DoNotOptimize(out.data);
        zb_string::CleanUp(&out);
    }
}
void BM_StdSubstring(benchmark::State& st) {
    const size_t n = T().words.size() / 2;
    for (auto _ : st) {
        std::string r = T().words.substr(1000, n);
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_ZbRegexReplace(benchmark::State& st) {
    Str pattern("[0-9]+"), none(""), text(T().words), with("#");
    // Built once outside the loop, as Pcre is for the baseline, so building the regex is not
    // timed.
    zb_Regex* re = zb_Regex::Init(&pattern, &none);
    for (auto _ : st) {
        zb_string out;
        zb_Regex::Replace(&out, re, &text, &with);
        benchmark::DoNotOptimize(out.data);
        zb_string::CleanUp(&out);
    }
    StructDeref(re);
}
void BM_PcreReplace(benchmark::State& st) {
    Pcre p;
    for (auto _ : st) {
        std::string r = PcreReplace(p.code, p.md, T().words, "#");
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_ZbJson(benchmark::State& st) {
    Str json(T().json), name("wanted");
    for (auto _ : st)
        benchmark::DoNotOptimize(ZbJsonGet(json, name));
}
void BM_RapidJson(benchmark::State& st) {
    for (auto _ : st)
        benchmark::DoNotOptimize(RapidGet(T().json, "wanted"));
}

// A new pair needs both functions registered here, a comparison in CheckEqual and a row in main's
// table; without the row its ratio is not printed.
BENCHMARK(BM_ZbAdd) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdAdd) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbIndexOf) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdIndexOf) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbReplace) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdReplace) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbSplit) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdSplit) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbJoin) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdJoin) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbTrim) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdTrim) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbSubstring) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_StdSubstring) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbRegexReplace) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_PcreReplace) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ZbJson) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_RapidJson) BENCH_FASTEST_OF_FIVE;

// Both sides of every pair give the same result.
void CheckEqual() {
    const Texts& t = T();
    const std::string& w = t.words;
    {
        Str a(std::string_view(w).substr(0, w.size() / 2)), b(std::string_view(w).substr(w.size() / 2));
        if (ZbAdd(a, b) != w)
            Mismatch("Add");
    }
    Str words(w), needle("word9999,"), comma(","), with(";; "), plus(" + "), padded(t.padded);
    // The needle is absent, so find returns npos, which becomes -1 as an int32_t; the native has
    // to report a miss as -1 to pass.
    if (zb_stringN::IndexOf(&words, &needle) != static_cast<int32_t>(w.find("word9999,")))
        Mismatch("IndexOf");
    zb_string out;
    zb_stringN::Replace(&out, &words, &comma, &with);
    if (Take(out) != StdReplace(w, ",", ";; "))
        Mismatch("Replace");
    varr* parts = zb_stringN::Split(&words, &comma);
    const std::vector<std::string> v = StdSplit(w, ',');
    if (Cells(parts) != v)
        Mismatch("Split");
    zb_stringN::Join(&out, &plus, parts);
    // The array goes back only after Cells and Join have read it; the joined text in out is
    // compared afterwards.
    StructDeref(parts);
    if (Take(out) != StdJoin(v, " + "))
        Mismatch("Join");
    zb_stringN::F_Trimmed(&out, &padded);
    if (Take(out) != StdTrimmed(t.padded))
        Mismatch("Trim");
    zb_stringN::Substring(&out, &words, 1000, static_cast<int32_t>(w.size() / 2));
    if (Take(out) != w.substr(1000, w.size() / 2))
        Mismatch("Substring");
    Str pattern("[0-9]+"), none(""), hash("#");
    zb_Regex* re = zb_Regex::Init(&pattern, &none);
    zb_Regex::Replace(&out, re, &words, &hash);
    StructDeref(re);
    Pcre p;
    if (Take(out) != PcreReplace(p.code, p.md, w, "#"))
        Mismatch("Regex.Replace");
    Str json(t.json), name("wanted");
    const std::string got = ZbJsonGet(json, name);
    // Comparing the two sides alone would pass if both failed, since RapidGet answers a failure
    // with an empty string; the literal makes sure the member was really found.
    if (got != RapidGet(t.json, "wanted") || got != "found it")
        Mismatch("Json.Parse with GetString");
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the command line is read, so a benchmark filter does not skip the comparisons,
    // and a mismatch exits with code 1 before any timing.
    CheckEqual();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nbaseline: the same work on the same 1 MB texts with std::string (Add, IndexOf, Replace, Split into a "
        "std::vector, Join, Trim, Substring), a plain PCRE2 match loop (Regex.Replace) and RapidJSON (Json.Parse with "
        "GetString); results checked equal first\n");
    // zb and base are looked up as whole keys in fastestCpu, so they must match the reporter's
    // names exactly, trailing slash included.
    const struct {
        const char* op;
        const char* zb;
        const char* base;
        double goal;
    } ops[] = {{"Add", "BM_ZbAdd/", "BM_StdAdd/", 1.5},
               {"IndexOf", "BM_ZbIndexOf/", "BM_StdIndexOf/", 1.5},
               {"Replace", "BM_ZbReplace/", "BM_StdReplace/", 1.5},
               {"Split", "BM_ZbSplit/", "BM_StdSplit/", 1.5},
               {"Join", "BM_ZbJoin/", "BM_StdJoin/", 1.5},
               {"Trim", "BM_ZbTrim/", "BM_StdTrim/", 1.5},
               {"Substring", "BM_ZbSubstring/", "BM_StdSubstring/", 1.5},
               {"Regex.Replace", "BM_ZbRegexReplace/", "BM_PcreReplace/", 1.2},
               {"Json.Parse+GetString", "BM_ZbJson/", "BM_RapidJson/", 1.1}};
    for (const auto& op : ops) {
        const auto x = reporter.fastestCpu.find(op.zb);
        const auto y = reporter.fastestCpu.find(op.base);
        // A script time of 3 against a baseline of 2 prints 1.50. If either side has no result,
        // for example because a filter left it out, or the baseline time is zero, -1.00 is printed
        // instead of dividing. The goal is only shown beside the ratio; missing it does not change
        // the exit code.
        const double ratio = x != reporter.fastestCpu.end() && y != reporter.fastestCpu.end() && y->second > 0
                                 ? x->second / y->second
                                 : -1.0;
        std::printf("  %-22s ratio %.2f (goal <= %.1f)\n", op.op, ratio, op.goal);
    }
    benchmark::Shutdown();
    return 0;
}
