// The typed-script language service in a script editor: colours, token
// positions, error marks, the stored code, block mode and hover.

#include <gtest/gtest.h>

#include "base/base64.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "editorFixture.h"
#include "testutil/capturedlog.h"
#include "zorbel/runtime/ZorbelScope.h"

using namespace zbed;

// Runs the typed-script language service inside an editor fixture and checks what each analysis
// leaves behind. A test sets a text, then reads the results from two shared places: colour regions
// and marks on the editor, and token offsets, diagnostics and declared classes on the service.
// Tests of stored code select a game object before setting the text, because the store goes to the
// object selected at that moment. Hover tests query the service after the text is set and read the
// answer both as a string and as new marks on the editor.
TEST(ZbService, ColourClasses) {
    Editor e;
    e.Set("class Foo {\n"
          "  // line\n"
          "  /* block */ int x = 5;\n"
          "  virtual void F(int p) { var s = \"hi\"; int y = x; y = p; }\n"
          "}\n"
          "sealed class G { }\n");
    struct Case {
        const char* text;
        int nth;
        int colour;
    } cases[] = {
        {"class", 0, kKeyword}, {"virtual", 0, kForeground}, {"sealed", 0, kForeground},
        {"5", 0, kKnownGlobal}, {"// line", 0, kComment},    {"/* block */", 0, kComment},
        {"hi", 0, kString},     {"int", 0, kKeyword},        {"y = p", 0, kKnownGlobal},
        {"p;", 0, kField},      {"{", 0, kForeground},       {"var", 0, kKeyword},
    };
    for (const Case& c : cases) {
        // The colour is read at the first character of the match, so "y = p" tests the use of the
        // local y, and "p;" tests the use of the parameter, since its declaration reads "p)".
        const size_t at = e.Find(c.text);
        ASSERT_NE(at, std::string::npos) << c.text;
        EXPECT_EQ(e.ColourAt(at), c.colour) << c.text;
    }
    EXPECT_TRUE(e.ed->backdrops.empty()) << e.svc->diagnostics;
}

TEST(ZbService, EmptyTextAndPositions) {
    Editor e;
    e.Set("");
    // The list holds two numbers for each token, the start at twice the token's index, so an empty
    // text still has one token, from 0 to 0. Its single region ends at 1, one past the text.
    EXPECT_EQ(e.svc->tokenOffsets, (std::vector<int>{0, 0}));
    ASSERT_EQ(e.ed->regions.size(), 1u);
    EXPECT_EQ(e.ed->regions[0].start, 0u);
    EXPECT_EQ(e.ed->regions[0].end, 1u);
    EXPECT_EQ(e.ed->regions[0].colour, kForeground);
    EXPECT_TRUE(e.ed->backdrops.empty());

    // One two-byte character on the first line counts once; the second line
    // starts at its byte offset.
    e.Set("/*\xC3\xA9*/ abc\nxyz");
    // Counted in characters, the comment takes 0 to 4 and the blank 5, so abc is at 6, although
    // its byte offset is 7.
    const int abc = e.svc->IndexToToken(6);
    ASSERT_GE(abc, 0);
    EXPECT_EQ(e.svc->GetText(TokenRange(abc, abc)), "abc");
    EXPECT_EQ(e.svc->tokenOffsets[size_t(2 * abc)], 6);
    // Here the two-byte character counts in full: the line feed is byte 10 and xyz starts at 11.
    // Counting characters would give 10.
    const int xyz = e.svc->IndexToToken(11);
    ASSERT_GE(xyz, 0);
    EXPECT_EQ(e.svc->GetText(TokenRange(xyz, xyz)), "xyz");
    // An index beyond the text has no token, and both lookups report that with -1.
    EXPECT_EQ(e.svc->IndexToToken(100), -1);
    EXPECT_EQ(e.svc->PreviousToken(100), -1);
}

TEST(ZbService, ErrorMarksAndTheirLogLines) {
    CapturedLog log;
    Editor e;
    // An unclosed class: the error is at the end of the text; the mark runs
    // from the last token to the end, not over the first character.
    e.Set("class A {\n  int x;\n");
    ASSERT_FALSE(e.ed->backdrops.empty());
    // Marks are kept in order of their start, so the last one is the furthest into the text, where
    // the missing brace is noticed.
    const backdrop& m = e.ed->backdrops.back();
    EXPECT_EQ(m.color, kError);
    EXPECT_EQ(m.type, backdrop::Underline);
    EXPECT_GT(m.start, 0u);
    // As with the region of an empty text, a mark may end one past the last character.
    EXPECT_LE(m.end, e.ed->GetText().size() + 1);
    EXPECT_FALSE(e.svc->diagnostics.empty());

    // An error after three tabs: quoted with its marker, no throw.
    e.Set("class B {\n\t\t\tint y = ;\n}\n");
    EXPECT_FALSE(e.ed->backdrops.empty());
    EXPECT_TRUE(log.Contains("\t\t\tint y = ;")) << log.Text();

    // A semantic error marks the names it is about.
    e.Set("class C { void F() { int z = nothere; } }");
    // The text parses, so the unknown name is the only thing to mark; a second mark would mean one
    // error was reported twice.
    ASSERT_EQ(e.ed->backdrops.size(), 1u) << e.svc->diagnostics;
    EXPECT_EQ(e.ed->backdrops[0].start, e.Find("nothere"));
    EXPECT_TRUE(log.Contains("nothere")) << log.Text();
}

TEST(ZbService, MarksAreOrderedAndDeduplicated) {
    Editor e;
    // Added with starts 5, 1, 5 and expected as 1, 5, 5. The two marks at 5 differ in end and
    // message, so both stay, and b, which was added first, stays ahead of c.
    e.svc->AddBackdrop(backdrop(5, 9, 1, backdrop::Underline, "b"));
    e.svc->AddBackdrop(backdrop(1, 3, 1, backdrop::Underline, "a"));
    e.svc->AddBackdrop(backdrop(5, 6, 1, backdrop::Underline, "c"));
    ASSERT_EQ(e.ed->backdrops.size(), 3u);
    EXPECT_EQ(e.ed->backdrops[0].message, "a");
    EXPECT_EQ(e.ed->backdrops[1].message, "b");
    EXPECT_EQ(e.ed->backdrops[2].message, "c");
}

namespace {

// A game with one container to store code in. The game is declared before the reference, so the
// reference is released first on destruction.
struct GameObject {
    TBrennacGame game;
    TBrnObjRef container;
    GameObject() {
        InitObjectAccess(&game);
        container = game.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    }
    // Reads the string the service's store writes, as a copy that outlives the temporary
    // conversion buffer.
    std::string Code() const { return std::string(container.GetStr(903).mb_str()); }
};

}  // namespace

TEST(ZbService, StoresCompiledCodeUnlessTheSyntaxFails) {
    GameObject g;
    Editor e;
    e.svc->SelectObject(g.container.GetObjectPointer());
    e.Set("class Stored { int F() { return 1; } }");
    const std::string code = g.Code();
    // Stored code is a "#" followed by base64. The assertion also guards the substr(1) below,
    // which would throw on an empty string.
    ASSERT_EQ(code.substr(0, 1), "#");
    std::string body;
    int pos = 0;
    const std::string payload = base64_decode(code.substr(1));
    // Opening the payload fills body and sets pos, from which the records are then read; the two
    // calls must share both variables.
    ASSERT_TRUE(ZbOpenPayload(payload, body, pos));
    std::vector<INode*> nodes;
    std::string error;
    ASSERT_TRUE(ZbReadRecords(body, pos, nodes, error)) << error;
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->kind, nkClassDef);
    // The nodes read back belong to the caller, apart from those the service built for the editor.
    for (INode* n : nodes)
        delete n;

    e.Set("class Broken { int F() { return ; ");  // syntax error: the old code stays
    EXPECT_EQ(g.Code(), code);
    e.Set("class Semantic { int F() { return nothere; } }");  // semantic error only: stored
    EXPECT_NE(g.Code(), code);
    // With no object selected, a text that parses well must leave the container as it was.
    e.svc->SelectObject(nullptr);
    const std::string last = g.Code();
    e.Set("class Other { }");
    EXPECT_EQ(g.Code(), last);
}

TEST(ZbService, BlockModeMakesTheActionPartFunction) {
    GameObject g;
    // The three arguments select block mode, the action part's number and whether the part yields
    // a truth value: 12 becomes the method name __ap12, and the last true makes its return type
    // bpBool, where false gives bpNil below.
    Editor e(true, 12, true);
    e.svc->SelectObject(g.container.GetObjectPointer());
    e.Set("int a = 2;\nreturn a > 1;\n");
    ClassDef* parts = nullptr;
    // The block is wrapped as a method of a class registered under pnActionParts, so the lookup
    // goes through the declared classes.
    ASSERT_TRUE(e.svc->stack.localClasses.get(pnActionParts, &parts));
    ASSERT_EQ(parts->methods.size(), 1u);
    EXPECT_STREQ(TypeName(parts->methods[0]->name), "__ap12");
    EXPECT_EQ(parts->methods[0]->returnType.kind, bpBool);
    EXPECT_TRUE(e.ed->backdrops.empty()) << e.svc->diagnostics;
    // The block is stored as a block record.
    std::string body;
    int pos = 0;
    ASSERT_TRUE(ZbOpenPayload(base64_decode(g.Code().substr(1)), body, pos));
    std::vector<INode*> nodes;
    std::string error;
    ASSERT_TRUE(ZbReadRecords(body, pos, nodes, error)) << error;
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->kind, nkBlockNode);
    for (INode* n : nodes)
        delete n;
    Editor plain(true, 3, false);
    plain.Set("int b = 1;");
    ASSERT_TRUE(plain.svc->stack.localClasses.get(pnActionParts, &parts));
    EXPECT_EQ(parts->methods[0]->returnType.kind, bpNil);
}

TEST(ZbService, HoverForms) {
    Editor e;
    e.Set("class H {\n"
          "  int field;\n"
          "  void F(int p) {\n"
          "    int local = p;\n"
          "    local = local + 1;\n"
          "  }\n"
          "}\n");
    // Matches the right-hand side of the assignment, byte 72 of the text, so the hover string must
    // begin with "72".
    const size_t use = e.Find("local + 1");
    const std::string var = e.svc->GetSymbolAt(int(use));
    EXPECT_NE(var.find(" Var: int local "), std::string::npos) << var;
    EXPECT_EQ(var.substr(0, std::to_string(use).size()), std::to_string(use));
    // Hovering a variable also marks its occurrences: the declaration, the assignment's target and
    // the operand hovered over.
    int scopes = 0;
    for (const backdrop& b : e.ed->backdrops)
        if (b.color == kScope)
            ++scopes;
    EXPECT_EQ(scopes, 3) << "the declaration and its two uses";
    const std::string arg = e.svc->GetSymbolAt(int(e.Find("p;")));
    EXPECT_NE(arg.find(" Arg: int p "), std::string::npos) << arg;
    for (const backdrop& b : e.ed->backdrops)
        EXPECT_NE(b.color, kScope) << "the previous marks go";
    const std::string type = e.svc->GetSymbolAt(int(e.Find("int field")));
    EXPECT_NE(type.find(" Type: int "), std::string::npos) << type;
    // A blank between members belongs to no name, so the answer describes the class around it.
    const std::string blank = e.svc->GetSymbolAt(int(e.Find("  void")));
    EXPECT_NE(blank.find("ClassDef"), std::string::npos) << blank;
    EXPECT_EQ(e.svc->GetSymbolAt(100000), "");
    // After Cleanup nothing it pointed into is read.
    e.svc->Cleanup();
    // Both calls only have to return: use is an offset into the text analysed before the Cleanup.
    e.svc->GetSymbolAt(int(use));
    e.svc->OnMovedCaret();
}

TEST(ZbService, HostileTextsParseWithoutCrashing) {
    Editor e;
    CapturedLog log;
    const std::string program = "enum Col { Red, Green }\n"
                                "interface I { void M(int a); }\n"
                                "class Base { virtual void V(int a) { } }\n"
                                "class D : Base, I {\n"
                                "  int[] list = [1, 2, 3];\n"
                                "  void M(int a) { for v in list { if v > a { break; } } }\n"
                                "  override void V(int a) { switch a { case 1: return; default: return; } }\n"
                                "  static int S(string s) { return 1; }\n"
                                "}\n"
                                "extension Array<T> { int Twice() { return 2; } }\n";
    // Cuts the program at every third byte, so that texts end inside names, strings, brackets and
    // bodies. Nothing is checked but that each analysis returns.
    for (size_t n = 0; n <= program.size(); n += 3)
        e.Set(program.substr(0, n));
    for (const std::string& t : {std::string("\xff\xfe class \xc3"), std::string(20000, '{'), std::string(20000, '('),
                                 std::string("class A { void F() { obj. } }"), std::string("\t\t\tx ! ;")})
        e.Set(t);
    // The whole program must come out without marks, which also shows that no state from the
    // broken texts carries over.
    e.Set(program);
    EXPECT_TRUE(e.ed->backdrops.empty()) << e.svc->diagnostics;
}

TEST(ZbService, ReparsesReleaseWhatTheyBuilt) {
    Editor e;
    const std::string text = "class R<T> { T item; }\n"
                             "class S { R<int> r; int[] xs; void F() { var f = (int a) => a + 1; } }\n"
                             "extension Array<T> { int Size2() { return 1; } }\n"
                             "class P { int G() { return 1; } }\n";
    // Each one a change: an edit inside a body is parsed alone, one outside
    // parses the whole text.
    std::string inBody = text, outside = text;
    // The last "1;" is in the body of G, so this edit stays inside one body, while the next one
    // changes the type of a field.
    inBody.replace(inBody.rfind("1;"), 1, "2");
    outside.replace(outside.find("T item"), 1, "int");
    const std::string* const texts[] = {&text, &inBody, &outside};
    // The texts rotate, and only the step from text to inBody is an edit within a body. It happens
    // when i % 3 is 1, 333 times in 1000 rounds, hence the bound of 300 below.
    for (int i = 0; i < 1000; ++i) {
        e.ed->text = *texts[i % 3];
        e.ed->FormatText();
    }
    EXPECT_GT(e.svc->partialParses, 300u);
    EXPECT_TRUE(e.ed->backdrops.empty()) << e.svc->diagnostics;
    INode* m = nullptr;
    // The extension adds its method to the array class, which lives outside the editor, so each
    // reparse has to take the old method out again.
    arrayClass().members.get(TypeLookup("Size2"), &m);
    EXPECT_NE(m, nullptr) << "bound while the text is there";
    e.Set("");
    m = nullptr;
    EXPECT_FALSE(arrayClass().members.get(TypeLookup("Size2"), &m) && m) << "gone with the text";
}

TEST(ZbService, CodeThatCannotBeStoredLeavesTheOldCode) {
    GameObject g;
    Editor e;
    e.svc->SelectObject(g.container.GetObjectPointer());
    e.Set("class Small { }");
    const std::string code = g.Code();
    ASSERT_EQ(code.substr(0, 1), "#");
    // A parameter list beyond what a record holds has no stored form.
    std::string params;
    // Builds "int p0, int p1" and so on up to p299. The text itself is valid, so it is the store
    // that fails, not the parse.
    for (int i = 0; i < 300; ++i)
        params += (i ? ", int p" : "int p") + std::to_string(i);
    CapturedLog log;
    e.Set("class Wide { void F(" + params + ") { } }");
    EXPECT_EQ(g.Code(), code);
    EXPECT_TRUE(log.Contains("the compiled code cannot be stored")) << log.Text();
}

TEST(ZbService, TheStoreTargetIsHeldCounted) {
    auto* g = new GameObject;
    Editor e;
    TBrnObjRef kept = g->container;
    e.svc->SelectObject(g->container.GetObjectPointer());
    kept.Remove();
    g->container = TBrnObjRef();
    // The service's own reference keeps the object's memory: the store after
    // the removal writes to a live object (or, removed, to none), never freed.
    e.Set("class AfterRemoval { }");
    EXPECT_NE(e.svc->selectedObject.GetObjectPointer(), nullptr);
    // The editor outlives g here, so the service must let go of the object before the game that
    // made it is deleted.
    e.svc->SelectObject(nullptr);
    delete g;
}

TEST(ZbService, ATooDeepTextDoesNotStopTheNextAnalysis) {
    Editor e;
    CapturedLog log;
    std::string chain;
    // Each class derives from the next, A0 from A1 and so on, and only the last has no base, so A0
    // has kZbMaxClassChain + 50 ancestors, 50 beyond the limit.
    for (int i = 0; i < kZbMaxClassChain + 50; ++i)
        chain += "class A" + std::to_string(i) + " : A" + std::to_string(i + 1) + " { }\n";
    chain += "class A" + std::to_string(kZbMaxClassChain + 50) + " { }\n";
    e.Set(chain);
    EXPECT_TRUE(e.svc->stack.declarationsTooDeep);
    // An ordinary text must again get its one mark at the unknown name, so the refusal may not
    // outlast the text that caused it.
    e.Set("class C { void F() { int z = nothere; } }");
    ASSERT_EQ(e.ed->backdrops.size(), 1u) << e.svc->diagnostics;
    EXPECT_EQ(e.ed->backdrops[0].start, e.Find("nothere"));
}
