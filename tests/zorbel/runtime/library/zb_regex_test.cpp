// Regex from compiled scripts: stepping through matches, accessors,
// templates, splitting, callbacks, and the inputs that must neither hang nor
// crash (catastrophic backtracking, empty matches, invalid UTF-8).

#include <gtest/gtest.h>

#include <string>

#include "testutil/capturedlog.h"
#include "zorbel/runtime/library/ZbRegex.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// A body is bare script statements, with no class or Main of its own, that return 1 when their
// checks hold and 0 otherwise. The name labels the rule under test.
struct RegexRow {
    const char* name;
    const char* body;
};

}  // namespace

TEST(ZbRegex, ScriptsMatchReplaceAndSplit) {
    // char(36) is the dollar sign, so the second row's template reads [$1]. The pattern b+ has no
    // group, and $1 then stands for the whole match: "abbc" becomes "a[bb]c". In the third row the
    // template is <$1$2$$>$ on "ab": $1 gives "a", the unmatched $2 gives nothing, and a doubled
    // or trailing dollar stays as written. Ranges have inclusive ends, so "bb" in "abbc" is 1 to
    // 2, and -1 to -1 before a match. The pattern x* matches "ab" emptily at 0 and at 1 but not at
    // the end, hence "-a-b" and three pieces.
    const RegexRow rows[] = {
        {"split", "Regex r = new Regex(\",\", \"\"); string[] a = r.Split(\"a,b\"); string[] b = r.Split(\"a,\"); "
                  "string[] c = r.Split(\"\"); if (a.Len == 2 && a[1] == \"b\" && b.Len == 2 && b[1] == \"\" && c.Len "
                  "== 1 && c[0] == \"\") { return 1; } return 0;"},
        {"template without group", "string d = char(36).ToString(); Regex r = new Regex(\"b+\", \"\"); if "
                                   "(r.Replace(\"abbc\", \"[\" + d + \"1]\") == \"a[bb]c\") { return 1; } return 0;"},
        {"template groups and dollars",
         "string d = char(36).ToString(); Regex r = new Regex(\"(a)(x)?\", \"\"); if (r.Replace(\"ab\", \"<\" + d + "
         "\"1\" + d + \"2\" + d + d + \">\" + d) == \"<a\" + d + d + \">\" + d + \"b\") { return 1; } return 0;"},
        {"match steps",
         "Regex r = new Regex(\"o\", \"gi\"); string s = \"foo\"; bool a = r.Match(s); bool b = r.Match(s); bool c = "
         "r.Match(s); string t = \"o\"; bool d = r.Match(t); if (a && b && !c && d) { return 1; } return 0;"},
        {"accessors",
         "Regex r = new Regex(\"(b+)\", \"\"); string s = \"abbc\"; if (r.BeforeMatchText() != \"\") { return 0; } "
         "r.Match(s); if (r.BeforeMatchText() == \"a\" && r.AfterMatchText() == \"c\" && r.GroupText(1) == \"bb\" && "
         "r.GroupText(-1) == \"\" && r.GroupText(5) == \"\") { return 1; } return 0;"},
        {"ranges", "Regex r = new Regex(\"(b+)\", \"\"); range n = r.BeforeMatch(); string s = \"abbc\"; r.Match(s); "
                   "range g = r.Group(1); range a = r.AfterMatch(); if (n.start == -1 && n.end == -1 && g.start == 1 "
                   "&& g.end == 2 && a.start == 3 && a.end == 3) { return 1; } return 0;"},
        {"empty text", "Regex r = new Regex(\"x*\", \"\"); string s = \"\"; if (!r.Match(s)) { return 1; } return 0;"},
        {"empty matches move on", "Regex r = new Regex(\"x*\", \"\"); string[] p = r.Split(\"ab\"); if "
                                  "(r.Replace(\"ab\", \"-\") == \"-a-b\" && p.Len == 3) { return 1; } return 0;"},
        {"literal", "Regex r = /[0-9]+/; if (r.Replace(\"a12b3\", \"#\") == \"a#b#\") { return 1; } return 0;"},
        {"bad option", "Regex r = new Regex(\"a\", \"x\"); if (r == null) { return 1; } return 0;"},
    };
    // Regex splitting keeps an empty last piece and gives one empty piece for empty text. The
    // string type's own Split does neither, so the two sets of expectations must not be merged.
    ExpectMainsReturnOne(rows);
}

TEST(ZbRegex, MatchAllCallsBackAndPassesFailuresOn) {
    // The pattern has no options, yet MatchAll visits the later matches too. The callback reads
    // group 0, the whole match, and adds 1 + 2 + 3 into the static n, which gives 6.
    const zblib::Run run =
        Execute("class P { static int n; "
                "static int Main() { n = 0; Regex r = new Regex(\"[0-9]\", \"\"); Func<Regex, void> count = [r](Regex "
                "x) { n = n + int.Parse(x.GroupText(0)); }; r.MatchAll(\"1a2b3\", count); return n; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 6);
    // The callback indexes position 5 of a one-character string. MatchAll has to hand that failure
    // on to Main and not go on to the next digit or return normally.
    const zblib::Run failing = Execute("class P { static int Main() { Regex r = new Regex(\"[0-9]\", \"\"); "
                                       "Func<Regex, void> bad = [r](Regex x) { string s = \"a\"; char c = s[5]; }; "
                                       "r.MatchAll(\"1a2\", bad); return 4; } }");
    ASSERT_TRUE(failing.compiled) << failing.report;
    EXPECT_NE(failing.log.find("rangecheck fail"), std::string::npos) << failing.log;
    // A result of 4 would mean that Main went on after the failed callback.
    EXPECT_EQ(failing.result, 0);
    // Map puts the callback's return value in place of the match. The pattern takes whole runs of
    // digits, so "1" becomes "11" and "23" becomes "2323", while the letters between them are
    // kept.
    const zblib::Run mapped =
        Execute("class P { static int Main() { Regex r = new Regex(\"[0-9]+\", \"\"); "
                "Func<Regex, string> twice = [r](Regex x) { return x.GroupText(0) + x.GroupText(0); }; "
                "if (r.Map(\"a1b23c\", twice) == \"a11b2323c\") { return 1; } return 0; } }");
    ASSERT_TRUE(mapped.compiled) << mapped.report;
    EXPECT_FALSE(mapped.trapped) << mapped.log;
    EXPECT_EQ(mapped.result, 1);
    // The same failure in a callback that returns a string: the return statement after the bad
    // index is not reached, so Map has no text to insert and must stop as MatchAll does.
    const zblib::Run mapFails =
        Execute("class P { static int Main() { Regex r = new Regex(\"[0-9]\", \"\"); "
                "Func<Regex, string> bad = [r](Regex x) { string s = \"a\"; char c = s[5]; return s; }; "
                "string t = r.Map(\"1a2\", bad); return 4; } }");
    ASSERT_TRUE(mapFails.compiled) << mapFails.report;
    EXPECT_NE(mapFails.log.find("rangecheck fail"), std::string::npos) << mapFails.log;
    EXPECT_EQ(mapFails.result, 0);
}

TEST(ZbRegex, BadInputEndsAsNoMatchOrAScriptFailure) {
    // The pattern is an ordinary string to the script compiler, so the script compiles and the
    // failure comes when the Regex is built at run time. The position 2 in the log is the end of
    // the two-character pattern, where the closing bracket is missed.
    const zblib::Run compile =
        Execute("class P { static int Main() { Regex r = new Regex(\"a(\", \"\"); return 3; } }");
    ASSERT_TRUE(compile.compiled) << compile.report;
    EXPECT_NE(compile.log.find("regex compile fail at 2: "), std::string::npos) << compile.log;
    EXPECT_EQ(compile.result, 0);

    zb_string pattern{}, options{}, text{};
    // Nested repeats over one letter: a run of 40 can be divided among the outer repeats in 2 to
    // the 39th ways. The "!" at the end of the text keeps $ from matching, so a backtracking
    // search tries those divisions until the match limit stops it.
    pattern.Set("(a+)+$");
    zb_Regex* r = zb_Regex::Init(&pattern, &options);
    ASSERT_NE(r, nullptr);
    text.Set(std::string(40, 'a') + "!");
    {
        // The log is captured in a block of its own, so that the messages of this match do not mix
        // with those of the next subject.
        CapturedLog log;
        EXPECT_FALSE(zb_Regex::Match(r, &text));
        // PCRE2's own reason, read as the UTF-8 text it is.
        EXPECT_NE(log.Text().find("regex match stopped: match limit exceeded\n"), std::string::npos) << log.Text();
    }
    // Invalid UTF-8 is no match, logged once for the subject.
    text.Set("a\xff");
    {
        CapturedLog log;
        EXPECT_FALSE(zb_Regex::Match(r, &text));
        // The second call has the same subject as the first and must fail again without another
        // log line.
        EXPECT_FALSE(zb_Regex::Match(r, &text));
        EXPECT_NE(log.Text().find("not valid UTF-8"), std::string::npos);
        // The first and the last occurrence are at the same place, so the message is there once.
        // The check above is needed as well: with no message both searches would return npos and
        // compare equal.
        EXPECT_EQ(log.Text().find("not valid UTF-8"), log.Text().rfind("not valid UTF-8"));
    }
    // The subject is a copy: the accessors do not read the freed text.
    pattern.Set("b");
    zb_Regex* s = zb_Regex::Init(&pattern, &options);
    // The subject lives on the heap so that it can be destroyed between the match and the
    // accessor. CleanUp releases its text and delete then releases the zb_string itself.
    auto* heap = new zb_string{};
    heap->Set("abc");
    EXPECT_TRUE(zb_Regex::Match(s, heap));
    zb_string::CleanUp(heap);
    delete heap;
    zb_string after;
    // In "abc" the match is "b", so the text after it is "c". It can come only from what the regex
    // kept, because the string that was matched is gone.
    zb_Regex::AfterMatchText(&after, s);
    EXPECT_EQ(after.View(), "c");
    for (zb_string* x : {&pattern, &options, &text, &after})
        zb_string::CleanUp(x);
    // Init returned a counted object and the test holds that reference, so it gives both regexes
    // back here.
    StructDeref(r);
    StructDeref(s);
}
