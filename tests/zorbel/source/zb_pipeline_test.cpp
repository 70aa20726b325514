// The compile pipeline: syntax errors, analysis messages with their source
// line and marker, and the classes analysis adds to the result.

#include <gtest/gtest.h>

#include "zbSource.h"
#include "zorbel/ZorbelSyntax.h"

using namespace zbtest;

TEST(ZbPipeline, IssueExampleMessages) {
    Source s("interface IRun { int Speed(); }\n"
             "class Animal { virtual string Name() { return \"a\"; } }\n"
             "class Dog : Animal { string Name() { return \"d\"; } }\n"
             "class Cat : Animal, IRun { }\n"
             "class Calc { int F(int a) { int b = a + 1; } }");
    ASSERT_TRUE(s.parseStack.messages.empty());
    EXPECT_FALSE(s.Compile());
    EXPECT_EQ(s.Report(), "line 3: override is missing:\n"
                          "class Dog : Animal { string Name() { return \"d\"; } }\n"
                          "                     #############################\n--\n"
                          "line 4: needs to override Speed from IRun:\n"
                          "class Cat : Animal, IRun { }\n"
                          "############################\n--\n"
                          "line 5: must return something:\n"
                          "class Calc { int F(int a) { int b = a + 1; } }\n"
                          "             ###############################");
}

TEST(ZbPipeline, SyntaxErrorsAreErrorsAndLeaveAnEmptyResult) {
    Source s("class { }");
    ASSERT_EQ(s.parseStack.messages.size(), 1u);
    const TError& e = s.parseStack.messages[0];
    EXPECT_EQ(e.message, "missing NAME at '{'");
    EXPECT_EQ(e.isError, 1);
    EXPECT_EQ(e.firstToken, 2);  // "class", the blank, then "{"
    EXPECT_TRUE(s.result.classes.empty());
    EXPECT_EQ(s.result.tokens, nullptr);
}

TEST(ZbPipeline, KeptTokensOwnTheirText) {
    // The parser, its token source and its input stream are gone once LoadCode
    // returns; the kept tokens must still answer from their own text.
    Source s("class G { string x = \"gr\xc3\xbc\xc3\x9f\"; } // done");
    ASSERT_NE(s.result.tokens, nullptr);
    std::string joined;
    for (const auto& t : *s.result.tokens) {
        EXPECT_EQ(t->getInputStream(), nullptr);
        EXPECT_EQ(t->getTokenSource(), nullptr);
        if (t->getType() != antlr4::Token::EOF)
            joined += t->getText() + "|";
    }
    EXPECT_EQ(joined, "class| |G| |{| |string| |x| |=| |\"|gr\xc3\xbc\xc3\x9f|\"|;| |}| |// done|");
    EXPECT_EQ(s.result.tokens->back()->getType(), antlr4::Token::EOF);
}

// Declaration messages of a class point at the class, the static variable
// of a struct among them.
TEST(ZbPipeline, StaticVariableOfAStructIsReportedAtTheStruct) {
    Source s("struct S {\n  int b;\n  static int a;\n}");
    EXPECT_FALSE(s.Compile());
    ASSERT_FALSE(s.result.messages.empty());
    const TError& e = s.result.messages[0];
    EXPECT_EQ(e.message, "struct cannot have static vars");
    ASSERT_NE(s.Class(0), nullptr);
    EXPECT_EQ(e.firstToken, s.Class(0)->range.firstToken);
    EXPECT_EQ(e.lastToken, s.Class(0)->range.lastToken);
    ASSERT_FALSE(s.result.report.empty());
    EXPECT_EQ(s.result.report[0].substr(0, s.result.report[0].find('\n', 40)),
              "line 1: struct cannot have static vars:\nstruct S {");
}

// A number keyword called like a function converts one value; other type
// keywords and values of other kinds are refused.
TEST(ZbPipeline, NumberKeywordsConvertLikeFunctions) {
    QuietLog quiet;
    struct Case {
        const char* statements;
        const char* firstMessage;  // "" when it compiles
    } cases[] = {
        {"float f = 1.5; int i = int(f);", ""},
        {"int i = 2; float f = float(i); double d = double(i); long l = long(i);", ""},
        {"char c = char(97); int back = int(c);", ""},
        {"long l = long(int(2.5));", ""},
        {"int i = int(\"x\");", "unexpected type string, expected int"},
        {"int i = int(1, 2);", "parameter count mismatch, expected 1, got 2"},
    };
    for (const Case& c : cases) {
        Source s(std::string("class A { void F() { ") + c.statements + " } }");
        const bool ok = s.Compile();
        EXPECT_EQ(ok, *c.firstMessage == 0) << c.statements << "\n" << s.Report();
        EXPECT_EQ(s.result.messages.empty() ? std::string() : s.result.messages[0].message, c.firstMessage)
            << c.statements;
    }
}

// "a is Dog d" binds d with the tested type, so its members are reachable.
TEST(ZbPipeline, TypeTestBindsTheTestedType) {
    Source s("class Animal { } class Dog : Animal { int Bark() { return 1; } }\n"
             "class T { int F(Animal a) { if (a is Dog d) { return d.Bark(); } return 0; } }");
    EXPECT_TRUE(s.Compile()) << s.Report();
}

TEST(ZbPipeline, SyntaxErrorReportLines) {
    VariablesStack stack;
    ErrorListener listener("a\n\tbc d\n", &stack);
    EXPECT_EQ(listener.syntaxError(2, 2, "bad", 5), "line 2: bad:\n\tbc d\n     #");
    EXPECT_EQ(listener.syntaxError(1, 0, "first", 0), "line 1: first:\na\n#");
    // The position just past the end of the line gets no "#".
    EXPECT_EQ(listener.syntaxError(1, 2, "end", 1), "line 1: end:\na\n  ");
    // A line the text does not have is recorded, not logged.
    EXPECT_EQ(listener.syntaxError(9, 0, "far", 7), "");
    EXPECT_EQ(listener.firstErrorLine, 2);
    ASSERT_EQ(stack.messages.size(), 4u);
    EXPECT_EQ(stack.messages[3].firstToken, 7);
    for (const TError& e : stack.messages)
        EXPECT_EQ(e.isError, 1);
}

TEST(ZbPipeline, ErrorAtEndOfInputHasATokenIndex) {
    Source s("class A {");
    ASSERT_FALSE(s.parseStack.messages.empty());
    const TError& e = s.parseStack.messages.back();
    EXPECT_GE(e.firstToken, 0);
    EXPECT_EQ(e.firstToken, e.lastToken);
}

TEST(ZbPipeline, InvalidUtf8NeverThrows) {
    std::string text = "class A { void F() { var s = \"\xff\xfe\"; } }\xc3";
    VariablesStack stack;
    CompileResult r;
    EXPECT_NO_THROW(r = CompileResult::LoadCode(text, stack));
    r.DeleteDefinitions();
    std::string broken = "class \xe2\x82 { }";
    VariablesStack stack2;
    EXPECT_NO_THROW(r = CompileResult::LoadCode(broken, stack2));
    EXPECT_FALSE(stack2.messages.empty());
}

TEST(ZbPipeline, MarkerCountsBytesOfMultiByteText) {
    // "é" is two bytes: the marker under "b = x" stays exact behind it.
    Source s("class A { int F() { string s = \"\xC3\xA9\xC3\xA9\"; int b = s; return b; } }");
    EXPECT_FALSE(s.Compile());
    ASSERT_FALSE(s.result.report.empty());
    const std::string& r = s.result.report[0];
    std::string line = "class A { int F() { string s = \"\xC3\xA9\xC3\xA9\"; int b = s; return b; } }";
    size_t marker = r.rfind('\n');
    std::string m = r.substr(marker + 1);
    size_t hashes = m.find('#');
    ASSERT_NE(hashes, std::string::npos) << r;
    // The marker starts at the character column and covers the tokens' bytes.
    EXPECT_EQ(hashes, line.find("int b") - 2) << r;  // two characters, four bytes before
    EXPECT_EQ(m.size() - hashes, std::string("int b = s").size()) << r;
}

// Text of one byte a character maps tokens to bytes without walking the
// characters: it must quote and mark as the walk does. The same tokens over
// the text with a multi-byte line after it take the walk.
TEST(ZbPipeline, AsciiTextMarksAsTheWalk) {
    for (const char* text :
         {"class A { int F() { int b = nothere; return b; } }",
          "class B {\n\tint F() {\n\t\treturn\tnothere + 1;\n\t}\n}\n", "class C { void G() { } }"}) {
        Source s(text);
        s.Compile();
        ASSERT_NE(s.result.tokens, nullptr) << text;
        const int n = static_cast<int>(s.result.tokens->size());
        std::vector<TError> messages = s.result.messages;
        // At the end of the text, over every token, and at the first.
        messages.push_back({"at the end", 1, n - 1, n - 1});
        messages.push_back({"all", 1, 0, n - 1});
        messages.push_back({"first", 1, 0, 0});
        const std::vector<std::string> ascii = ZbReportMessages(text, s.result.tokens.get(), messages);
        const std::vector<std::string> walked =
            ZbReportMessages(std::string(text) + "\n\xC3\xA9", s.result.tokens.get(), messages);
        EXPECT_EQ(ascii, walked) << text;
        EXPECT_GE(ascii.size(), 3u) << text;
    }
}

TEST(ZbPipeline, MessagesWithoutRangeSayUnknown) {
    std::vector<TError> messages = {{"lost", 1, -1, -1}, {"quiet", 0, 0, 0}};
    std::vector<std::string> r = ZbReportMessages("x", nullptr, messages);
    ASSERT_EQ(r.size(), 1u);  // warnings are not logged
    EXPECT_EQ(r[0], "lost: <unknown>");
}

TEST(ZbPipeline, CoroutineCompilesAndItsMachineJoinsTheResult) {
    Source s("class W { CoroutineVoid Walk() { int i = 0; while i < 3 { i += 1; yield return; } } }");
    ASSERT_TRUE(s.parseStack.messages.empty());
    EXPECT_TRUE(s.Compile()) << s.Report();
    EXPECT_TRUE(s.result.messages.empty());
    ClassDef* machine = nullptr;
    for (size_t i = 1; i < s.result.classes.size(); ++i)
        if (s.result.classes[i]->isStateMachine)
            machine = s.result.classes[i];
    EXPECT_EQ(TypeName(s.Class(0)->name), std::string("W"));
    ASSERT_NE(machine, nullptr);
    std::string code = machine->ToCode(0);
    EXPECT_NE(code.find("override bool Resume("), std::string::npos) << code;
    EXPECT_NE(code.find("int __i;"), std::string::npos) << code;
    EXPECT_NE(code.find("switch (__state)"), std::string::npos) << code;
    EXPECT_NE(code.find("__i.AddAssign(1);"), std::string::npos) << code;
}

TEST(ZbPipeline, CleanSourceCompiles) {
    Source s("enum Mode { Slow, Fast }\n"
             "interface IRun { int Speed(); }\n"
             "class Runner : IRun {\n"
             "  int steps = 0;\n"
             "  int Speed() { return steps * 2; }\n"
             "  void Step(int n) { for (int i = 0; i < n; i++) { steps += 1; } }\n"
             "}\n");
    EXPECT_TRUE(s.Compile()) << s.Report();
}

// Operator chains: each call is analysed once, so a long chain costs linear
// time and an error inside it is reported once.
TEST(ZbPipeline, LongOperatorChains) {
    std::string clean = "class A { int F() { return 1", broken = "class B { int F() { return 1";
    for (int i = 0; i < 300; ++i) {
        clean += " + 1";
        broken += " + x";
    }
    Source ok(clean + "; } }");
    EXPECT_TRUE(ok.Compile()) << ok.Report();
    Source bad(broken + "; } }");
    EXPECT_FALSE(bad.Compile());
    ASSERT_EQ(bad.result.messages.size(), 1u);
    EXPECT_EQ(bad.result.messages[0].message, "Can't resolve x");
}

// A line longer than kZbQuoteWidth is quoted as a window around the column,
// the marker under the same character; shorter lines are quoted whole.
TEST(ZbPipeline, LongLinesAreQuotedAroundTheColumn) {
    std::string longLine;
    for (int i = 0; longLine.size() < 3000; ++i)
        longLine += static_cast<char>('a' + i % 26);
    const std::string text = "short\tline\n" + longLine + "\nend";
    const std::vector<int> table = ZbLineTable(text);
    struct Row {
        int line, column;
        bool cutBefore, cutAfter;
    };
    const Row rows[] = {
        {2, 0, false, true},    {2, 5, false, true},    {2, 1500, true, true},
        {2, 2995, true, false}, {2, 3000, true, false},  // just past the end: a marker, no character
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.column);
        ZbQuotedLine q = ZbQuoteLine(text, table, r.line, r.column);
        EXPECT_LE(q.text.size(), size_t(2 * kZbQuoteContext + 6));
        EXPECT_EQ(q.text.rfind("...", 0) == 0, r.cutBefore) << q.text;
        EXPECT_EQ(q.text.size() >= 3 && q.text.compare(q.text.size() - 3, 3, "...") == 0, r.cutAfter) << q.text;
        ASSERT_LE(q.indent, static_cast<int>(q.text.size()));
        if (r.column < static_cast<int>(longLine.size()))
            EXPECT_EQ(q.text.substr(static_cast<size_t>(q.indent), 10),
                      longLine.substr(static_cast<size_t>(r.column), 10));
        else
            EXPECT_EQ(q.indent, static_cast<int>(q.text.size()));
        // The byte offset, when the caller knows it, gives the same quote.
        ZbQuotedLine byByte = ZbQuoteLine(text, table, r.line, r.column, r.column);
        EXPECT_EQ(byByte.text, q.text);
        EXPECT_EQ(byByte.indent, q.indent);
    }
    ZbQuotedLine shortLine = ZbQuoteLine(text, table, 1, 7);
    EXPECT_EQ(shortLine.text, "short\tline");
    EXPECT_EQ(shortLine.indent, 10);  // the tab counts four
    // Multi-byte characters before the column: the marker counts characters.
    std::string wide;
    for (int i = 0; i < 1000; ++i)
        wide += "\xC3\xA9";
    const std::string wideText = wide + "X" + wide;
    ZbQuotedLine w = ZbQuoteLine(wideText, ZbLineTable(wideText), 1, 1000);
    size_t chars = 0, i = 0;
    for (; i < w.text.size(); ++i) {
        if ((static_cast<unsigned char>(w.text[i]) & 0xC0) == 0x80)
            continue;
        if (chars == static_cast<size_t>(w.indent))
            break;
        ++chars;
    }
    EXPECT_EQ(w.text.substr(i, 1), "X") << w.text;
}

// Messages on a long line quote a window each, and only the first
// kZbMaxReportedErrors are quoted: the report stays small however many
// messages a hostile text makes.
TEST(ZbPipeline, ReportOfManyMessagesOnALongLineStaysSmall) {
    QuietLog quiet;
    std::string names;
    for (int i = 0; i < 200000; ++i)
        names += "$a";
    Source s("class A { void F() {\nstring s = \"" + names + "\"; } }");
    ASSERT_TRUE(s.parseStack.messages.empty());
    EXPECT_FALSE(s.Compile());
    const size_t errors = s.result.messages.size();  // a few per name
    EXPECT_GE(errors, 200000u);
    ASSERT_EQ(s.result.report.size(), kZbMaxReportedErrors + 1);
    size_t total = 0;
    for (const std::string& r : s.result.report)
        total += r.size();
    EXPECT_LT(total, size_t(1) << 20);
    EXPECT_EQ(s.result.report.back(), std::to_string(errors - kZbMaxReportedErrors) + " more errors not shown");
    // Each quote has its marker under the name it cannot resolve.
    for (size_t i : {size_t(0), size_t(500), kZbMaxReportedErrors - 1}) {
        const std::string& r = s.result.report[i];
        size_t quote = r.find('\n') + 1, marker = r.find('\n', quote) + 1;
        size_t hash = r.find('#', marker);
        ASSERT_NE(hash, std::string::npos) << r;
        EXPECT_EQ(r.substr(quote + (hash - marker), 2), "$a") << r;
    }
}

// Syntax errors are capped the same way.
TEST(ZbPipeline, ReportOfManySyntaxErrorsStaysSmall) {
    QuietLog quiet;
    std::string junk;
    for (int i = 0; i < 5000; ++i)
        junk += "x = ; ";
    Source s("class A { void F() { " + junk + "} }");
    EXPECT_GT(s.parseStack.messages.size(), kZbMaxReportedErrors);
    ASSERT_EQ(s.result.report.size(), kZbMaxReportedErrors + 1);
    size_t total = 0;
    for (const std::string& r : s.result.report)
        total += r.size();
    EXPECT_LT(total, size_t(1) << 20);
    EXPECT_EQ(s.result.report.back(), ZbMoreMessages(s.parseStack.messages.size() - kZbMaxReportedErrors));
    const std::string& r = s.result.report[700];
    size_t quote = r.find('\n') + 1, marker = r.find('\n', quote) + 1;
    size_t hash = r.find('#', marker);
    ASSERT_NE(hash, std::string::npos) << r;
    EXPECT_EQ(r[quote + (hash - marker)], ';') << r;
}
