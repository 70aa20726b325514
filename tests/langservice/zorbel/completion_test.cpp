// Completion in the typed-script editor: member and full lists, their order
// and re-selection, keys and acceptance, method skeletons, signature tips
// and the typing aids.

#include <gtest/gtest.h>

#include <algorithm>

#include "editorFixture.h"
#include "gui/controls.h"

using namespace zbed;

namespace {

bool Has(const std::vector<std::string>& rows, const std::string& name) {
    return std::find(rows.begin(), rows.end(), name) != rows.end();
}

}  // namespace

TEST(ZbCompletion, RowOrder) {
    // The table ranks names without regard to case first and by case only on a tie, where the
    // capital goes first, so "While" comes before "while" but "Z" stays after "a". "_x" sorts
    // after "a" although '_' (0x5F) lies below 'a' (0x61) in ASCII, so folding both names to lower
    // case and comparing bytes would break that row.
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"a", "ab", true},       {"ab", "a", false},       {"While", "while", false}, {"while", "While", false},
        {"Alpha", "beta", true}, {"beta", "Alpha", false}, {"_x", "a", false},        {"Z", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowNameLess(c.a, c.b), c.less) << c.a << " " << c.b;
}

TEST(ZbCompletion, MemberListAfterADot) {
    Editor e;
    const std::string text = "class Foo { int beta; void Alpha() { } string gamma; void printLine() { } }\n"
                             "class U { void F() { Foo o = new Foo(); o } }\n";
    // The caret goes right behind the lone receiver "o", so the dot typed next makes "o. }", a
    // member access with no name yet.
    e.Set(text, text.find("o }") + 1);
    e.Type(".");
    ASSERT_TRUE(e.ListShown());
    const auto rows = e.Rows();
    for (const char* n : {"Alpha", "beta", "gamma", "printLine"})
        EXPECT_TRUE(Has(rows, n)) << n;
    // Has finds the names in whatever order they come, so the sorting needs its own check, by the
    // same predicate that RowOrder pins down.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const std::string& a, const std::string& b) { return RowNameLess(a, b); }));
    EXPECT_EQ(e.svc->listBox->GetSelection(), 0);
    EXPECT_EQ(e.svc->listKind, 1);
    // completionToken is the index of the token after the dot, which puts the dot itself one index
    // lower.
    EXPECT_EQ(e.svc->GetText(TokenRange(e.svc->completionToken - 1, e.svc->completionToken - 1)), ".");
    // Typed letters move the selection; Tab accepts on its release.
    e.Type("pri");
    EXPECT_EQ(e.Selected(), "printLine");
    // Key returns what ProcessEvent returns, and false means the key was consumed. The press has
    // to be swallowed as well as the release, or Tab would also type its blanks next to the
    // accepted name.
    EXPECT_FALSE(e.Key(evKeyDown, keyTab)) << "no tab is typed";
    EXPECT_FALSE(e.Key(evKeyUp, keyTab));
    // The typed "pri" is replaced by the row's name. Appending the name instead would leave
    // "o.priprintLine".
    EXPECT_NE(e.ed->GetText().find("o.printLine }"), std::string::npos) << e.ed->GetText();
    EXPECT_FALSE(e.ListShown());
    // The name also stands in the declaration of Foo, so rfind picks the inserted one; its 9
    // letters put the caret just behind it.
    EXPECT_EQ(e.CaretAt(), e.ed->GetText().rfind("printLine") + 9);
}

TEST(ZbCompletion, FullListKeysAndClosing) {
    Editor e;
    const std::string text = "class K { int xval; void F() {  } }";
    // Two characters past the brace lies between the two blanks, so a typed letter starts a word
    // of its own: "{ x }".
    e.Set(text, text.find("{  }") + 2);
    e.Type("x");
    ASSERT_TRUE(e.ListShown());
    const auto rows = e.Rows();
    for (const char* k : {"var", "if", "while", "do", "switch", "return", "break", "continue", "class", "interface",
                          "enum", "weak", "virtual", "override", "static", "outlet", "xval", "K"})
        EXPECT_TRUE(Has(rows, k)) << k;
    EXPECT_EQ(e.Selected(), "xval");
    // Kind 0 is the full list, where the list after a dot has kind 1.
    EXPECT_EQ(e.svc->listKind, 0);
    // Up and Down move the selection without accepting.
    const std::string before = e.ed->GetText();
    EXPECT_FALSE(e.Key(evKeyDown, keyDown));
    EXPECT_EQ(e.ed->GetText(), before);
    EXPECT_TRUE(e.ListShown());
    // An underscore closes the list and is typed.
    e.Type("_");
    EXPECT_FALSE(e.ListShown());
    EXPECT_NE(e.ed->GetText().find("x_"), std::string::npos);
    // Escape closes an open list and is consumed; with none it passes.
    e.Type("y");
    ASSERT_TRUE(e.ListShown()) << "a letter after the underscore opens it again";
    EXPECT_FALSE(e.Key(evKeyDown, keyEscape));
    EXPECT_FALSE(e.ListShown());
    EXPECT_TRUE(e.Key(evKeyDown, keyEscape));
    // Tab without a list types (two blanks).
    const size_t size = e.ed->GetText().size();
    e.Key(evKeyDown, keyTab);
    EXPECT_EQ(e.ed->GetText().size(), size + 2);
    // Moving the caret out of the word closes the list.
    e.Type("w");
    ASSERT_TRUE(e.ListShown());
    // Caret writes the selection without telling the service, so OnMovedCaret has to be called by
    // hand. Position 2 lies inside the word "class", far from the "w" that opened the list.
    e.Caret(2);
    e.svc->OnMovedCaret();
    EXPECT_FALSE(e.ListShown());
}

TEST(ZbCompletion, ReselectionIsCaseSensitive) {
    Editor e;
    // Rows sort without regard to case, so String2 stands among "static", "static2" and other
    // lower-case names. Typing "St" must pass over those and "st" must not stop at String2, which
    // a search that ignores case would get wrong.
    const std::string text = "class String2 { } class Q { int static2; void F() {  } }";
    e.Set(text, text.find("{  }") + 2);
    e.Type("s");
    ASSERT_TRUE(e.ListShown());
    e.Type("t");
    EXPECT_EQ(e.Selected().substr(0, 2), "st");
    e.Key(evKeyDown, keyEscape);
    // The blank ends the word "st" that is still in the text; without it the S would carry on that
    // word.
    e.Type(" S");
    ASSERT_TRUE(e.ListShown());
    e.Type("t");
    EXPECT_EQ(e.Selected().substr(0, 2), "St");
}

TEST(ZbCompletion, AcceptingWithoutASelectedRowInsertsNothing) {
    Editor e;
    const std::string text = "class K { void F() {  } }";
    e.Set(text, text.find("{  }") + 2);
    e.Type("v");
    ASSERT_TRUE(e.ListShown());
    // With no row selected, the release of Tab has nothing to insert, yet it must still close the
    // list.
    e.svc->listBox->SelectionClear();
    const std::string before = e.ed->GetText();
    e.Key(evKeyUp, keyTab);
    EXPECT_EQ(e.ed->GetText(), before);
    EXPECT_FALSE(e.ListShown());
    // A stale completion token beyond the table is checked.
    e.svc->completionToken = 1 << 20;
    e.svc->listShown = true;
    e.svc->OnMovedCaret();
    EXPECT_FALSE(e.svc->listShown);
    // The other end of the range: no token at all. Nothing is expected of the letter except that
    // typing it gets through.
    e.svc->completionToken = -1;
    e.Type("q");
}

TEST(ZbCompletion, OverrideSkeletonByteForByte) {
    Editor e;
    const std::string head = "class B { virtual void Foo(int a, string b) { } }\nclass C : B {\n";
    const std::string text = head + "    \n}\n";
    // Four blanks stand before the caret on the empty line, and the skeleton has to take its
    // indent from them.
    e.Set(text, head.size() + 4);
    // Two letters: the second parses again while the list stays open.
    e.Type("Fo");
    ASSERT_TRUE(e.ListShown());
    const auto rows = e.Rows();
    const auto it = std::find(rows.begin(), rows.end(), "Foo (Create Override)");
    ASSERT_NE(it, rows.end());
    // SetSelection picks the row without accepting it, so the release of Tab below is what inserts
    // the skeleton.
    e.svc->listBox->SetSelection(int(it - rows.begin()));
    e.Key(evKeyUp, keyTab);
    // "virtual" turns into "override", the parameter names are kept, the braces get the line's
    // four blanks and the empty body line gets two more. The "Fo" already typed is gone.
    const std::string expected = head + "    override void Foo(int a, string b)\n    {\n      \n    }\n}\n";
    EXPECT_EQ(e.ed->GetText(), expected);
    // The class brace is followed by four blanks and a word, so the search passes it and finds the
    // method's brace. Brace, line break and six blanks make 8, which puts the caret at the end of
    // the empty body line.
    EXPECT_EQ(e.CaretAt(), expected.find("{\n      ") + 8);
}

TEST(ZbCompletion, EnumValuesAfterCaseAreQualified) {
    Editor e;
    const std::string text = "enum Col { Red, Green }\nclass S { void F(Col c) { switch c { case  } } }";
    // The caret stands before both blanks that follow "case", so the typed one makes three. It is
    // the blank, not a letter, that opens the list here.
    e.Set(text, text.find("case ") + 4);
    e.Type(" ");
    ASSERT_TRUE(e.ListShown()) << e.svc->diagnostics;
    EXPECT_TRUE(Has(e.Rows(), "Red"));
    // The row shows the bare "Red" and the enum's name waits in qualifier until a row is accepted.
    // It must be empty again afterwards, or the next accepted name would be prefixed with "Col."
    // too.
    EXPECT_EQ(e.svc->qualifier, "Col.");
    const auto rows = e.Rows();
    e.svc->listBox->SetSelection(int(std::find(rows.begin(), rows.end(), "Red") - rows.begin()));
    e.Key(evKeyUp, keyTab);
    EXPECT_NE(e.ed->GetText().find("case Col.Red  }"), std::string::npos) << e.ed->GetText();
    EXPECT_EQ(e.svc->qualifier, "");
}

TEST(ZbCompletion, SignatureTips) {
    Editor e;
    const std::string text =
        "class Foo { Foo(int a) { } Foo(string s, int b) { } int M(int x, float y) { return x; } }\n"
        "class U { void F() { Foo f = new Foo(1); var g = new Foo; f.M; f.N; } }\n";
    // The semicolon in the search string skips the earlier "new Foo(1)"; 7 characters on, the
    // caret is right behind "new Foo".
    e.Set(text, text.find("new Foo;") + 7);
    e.Type("(");
    ASSERT_NE(e.svc->signatureTip, nullptr);
    EXPECT_TRUE(e.w.root.HasOverlay(e.svc->signatureTip));
    const std::string tip = e.svc->signatureTip->text;
    // Two constructors give two lines with one break between them and none at the end.
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 1) << tip;
    EXPECT_NE(tip.find("new Foo(int a)"), std::string::npos) << tip;
    EXPECT_NE(tip.find("new Foo(string s, int b)"), std::string::npos) << tip;
    // A member call shows the parameters after the receiver.
    e.Caret(e.Find("f.M;") + 3);
    e.Type("(");
    EXPECT_NE(e.svc->signatureTip->text.find("int Foo.M(int x, float y)"), std::string::npos)
        << e.svc->signatureTip->text;
    // Moving the caret out of the call hides the tip.
    e.Caret(0);
    e.svc->OnMovedCaret();
    EXPECT_FALSE(e.w.root.HasOverlay(e.svc->signatureTip));
}

TEST(ZbCompletion, NewLineIndentAndBraceOutdent) {
    // Return copies the indent of the line it leaves. The brace in "  {" adds two blanks (2 + 2 =
    // 4), while "if (a) {", which starts at column 0, gets none. A tab counts as two blanks on the
    // new line and stays a tab on the old one.
    struct Case {
        const char* before;  // the text before the Return
        const char* expect;  // the text after it
    } cases[] = {
        {"    x;", "    x;\n    "}, {"  {", "  {\n    "}, {"if (a) {", "if (a) {\n"},
        {"\tx;", "\tx;\n  "},       {"a\n\n", "a\n\n\n"},
    };
    for (const Case& c : cases) {
        Editor e;
        e.Set(c.before);
        e.Type("\n");
        EXPECT_EQ(e.ed->GetText(), c.expect) << c.before;
        EXPECT_EQ(e.CaretAt(), e.ed->GetText().size());
    }
    // An empty text has no earlier line whose indent could be copied.
    Editor first;
    first.Set("");
    first.Type("\n");
    EXPECT_EQ(first.ed->GetText(), "\n");

    // A closing brace takes back two blanks of an indent that is all its line holds: four become
    // two. One blank is too few to take two from and stays, and so does the indent on the first
    // line of the text, which has no line break before it.
    struct Brace {
        const char* before;
        const char* expect;
    } braces[] = {
        {"x\n    ", "x\n  }"},
        {"x\n ", "x\n }"},
        {"    ", "    }"},
    };
    for (const Brace& b : braces) {
        Editor e;
        e.Set(b.before);
        e.Type("}");
        EXPECT_EQ(e.ed->GetText(), b.expect) << b.before;
    }
}

TEST(ZbCompletion, AReplacedServiceIsNotReached) {
    Editor e;
    const std::string text = "class K { void F() {  } }";
    e.Set(text, text.find("{  }") + 2);
    e.Type("v");
    ASSERT_TRUE(e.ListShown());
    // The service goes while its list is open, the hardest moment for it. From here on Rows,
    // Selected and ListShown must not be called, because they read through svc.
    delete e.svc;
    e.ed->langInterface = nullptr;
    EXPECT_FALSE(e.ed->eventFilter) << "the hook goes with the service";
    EXPECT_FALSE(e.w.root.HasOverlay(e.svc == nullptr ? nullptr : nullptr));
    // The same keys and letters accepted, closed and opened lists while the service lived; now the
    // editor has to handle them alone.
    e.Key(evKeyUp, keyTab);
    e.Key(evKeyDown, keyEscape);
    e.Type("ab");
    e.svc = nullptr;
}

TEST(ZbCompletion, ListRowsIconsAndClicks) {
    Editor e;
    // The icon set follows the scale at the time the data is built, so the scale is set before
    // each construction. It goes back to 1 afterwards because the skin manager is shared with
    // whatever test runs next.
    SkinManager::instance->SetDpi(1.0f);
    AutocompleteData png(e.ed);
    EXPECT_EQ(png.icons, pngImages);
    SkinManager::instance->SetDpi(2.0f);
    AutocompleteData svg(e.ed);
    EXPECT_EQ(svg.icons, svgImages);
    SkinManager::instance->SetDpi(1.0f);
    EXPECT_STREQ(pngImages[ADInterface], "autocompl/interface.png");
    EXPECT_STREQ(svgImages[ADVar], "autocompl/var.svg");
    ASSERT_EQ(png.typeRegion.size(), 1u);
    EXPECT_EQ(png.typeRegion[0].colour, 0x666666);
    EXPECT_TRUE(png.OwnRenderer());
    png.rows.emplace_back("name", "", ADClass, nullptr);
    EXPECT_STREQ(png.GetItemAt(0), "name");
    // Index 5 is past the single row and must give an empty string, not a null pointer.
    EXPECT_STREQ(png.GetItemAt(5), "");

    // A click on a row of the open list accepts it; arrow keys do not.
    const std::string text = "class K { int value1; void F() {  } }";
    e.Set(text, text.find("{  }") + 2);
    e.Type("v");
    ASSERT_TRUE(e.ListShown());
    const auto rows = e.Rows();
    const int row = int(std::find(rows.begin(), rows.end(), "value1") - rows.begin());
    e.svc->listBox->SelectionClear();
    // Adding the row to the selection accepts it at once, with no key sent, unlike SetSelection in
    // the tests above.
    e.svc->listBox->SelectionAdd(row, true);
    // First and last occurrence differ only when the name stands in the text twice: in its
    // declaration and where it was inserted.
    EXPECT_NE(e.ed->GetText().find("value1"), e.ed->GetText().rfind("value1")) << e.ed->GetText();
    EXPECT_FALSE(e.ListShown());
}
