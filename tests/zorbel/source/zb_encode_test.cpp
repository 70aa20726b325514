// Stored compiled code: node records, the container and its damage checks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/base64.h"
#include "zbSource.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbEncode.h"

using namespace zbtest;

namespace {

// Record writes one node to bytes and Read turns bytes back into a node, so the tests can compare
// bytes as well as printed code. The format version is global state in INode::Version: it decides
// how a record is laid out when read, and opening a payload sets it. VersionGuard changes it for
// one scope and puts the old value back. Whole containers go through SaveZB and base64, or
// ZbPackBody for bodies made by hand, then ZbOpenPayload and ZbReadRecords in that order, since
// the opening step supplies the body, the start position and the version the reading step needs.
struct VersionGuard {
    int saved = INode::Version;
    explicit VersionGuard(int v) { INode::Version = v; }
    ~VersionGuard() { INode::Version = saved; }
};

std::string Record(INode* n) {
    std::string out, error;
    EXPECT_TRUE(ZbWriteNode(out, n, error)) << error;
    return out;
}

// Reads the bytes under a version; the node, or null with `error` set.
std::unique_ptr<INode> Read(const std::string& bytes, int version, std::string* error = nullptr, int* used = nullptr) {
    VersionGuard v(version);
    int pos = 0;
    INode* n = nullptr;
    std::string e;
    // The reader moves pos past what it consumed, which is how callers check where a record ends.
    // A null node alone doesn't mean failure, as a null record also reads as null; only the error
    // text tells them apart.
    const bool ok = ZbReadNode(bytes, pos, static_cast<int>(bytes.size()), n, e);
    if (error)
        *error = ok ? std::string() : e;
    if (used)
        *used = pos;
    return std::unique_ptr<INode>(n);
}

// Takes ints because a braced list of char would reject values such as 0xFF as narrowing where
// char is signed.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

// Each byte takes three characters, so substr(27) in the tests below skips nine bytes: the kind
// byte and the two four-byte token numbers of the range. The loop uses unsigned char so that bytes
// from 0x80 up aren't printed as negative numbers.
std::string Hex(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        out += zbFormat("%02X ", c);
    return out;
}

// Source texts covering every kind of record the tree creator builds.
const char* const kSources[] = {
    "enum Pace { Slow, Fast = 5 }\n"
    "interface IRun { int Speed(); int Legs { get; } }\n"
    "class Animal { virtual string Name() { return \"a\"; } }\n"
    "sealed class Dog : Animal, IRun { int legs = 4; weak Dog friend; static int count;\n"
    "  Dog(int n) : Animal(n) { legs = n; }\n"
    "  ~Dog { }\n"
    "  static { count = 0; }\n"
    "  int Legs { get { return legs; } }\n"
    "  int Auto { get; set; }\n"
    "  override string Name() { return \"d\"; }\n"
    "  int Speed() { return legs * 2; } }\n",
    "class T { void F() {\n"
    "  int a = 1; var b = 2.5; long l = 5000000000L; char c = 'x'; float f = 1.5; bool t = true;\n"
    "  string s = \"v=${a} ${b|.2f}\"; string n = null;\n"
    "  if a > 1 { a = 2; } else if a < 0 { a = 3; } else { a = 4; }\n"
    "  while a < 10 { a += 1; if a == 5 { break; } continue; }\n"
    "  do { a -= 1; } while a > 0;\n"
    "  for (int i = 0; i < 3; i++) { a = a + i; }\n"
    "  for (;;) { break; }\n"
    "  for x in 0...3 { a = x; }\n"
    "  switch a { case 1, 2: a = 0; case 3: a = 1; default: a = 2; }\n"
    "  int[] arr = [1, 2, 3]; var m = [\"k\": 1];\n"
    "  var r = 0..<a; var q = a > 1 ? a : 0; var o = n ?? \"d\";\n"
    "  var g = (int y) => y + a; var h = [weak a] z => { return z; };\n"
    "  object w = new T(); T v = w as T; bool ok = w is T u;\n"
    "  var d = default(int); arr[0] = 4;\n"
    "} }\n",
    "extension Array<T> { int Twice() { return 2; } }\n"
    "struct P { int x; int y; }\n"
    "class Box<T> { T item; T Get() { return item; } }\n",
};

std::string ClassesCode(const std::vector<ClassDef*>& classes) {
    std::string out;
    for (ClassDef* c : classes)
        out += c->ToCode(0);
    return out;
}

}  // namespace

// Every record of the test sources comes back printing the same.
TEST(ZbEncode, TreeCreatorSourcesRoundTrip) {
    for (const char* text : kSources) {
        Source src(text);
        ASSERT_TRUE(src.parseStack.messages.empty()) << text;
        std::vector<INode*> all;
        for (ExtensionDef* x : src.result.extensions)
            all.push_back(x);
        for (ClassDef* c : src.result.classes)
            all.push_back(c);
        for (EnumDef* e : src.result.enums)
            all.push_back(e);
        ASSERT_FALSE(all.empty());
        for (INode* n : all) {
            const std::string bytes = Record(n);
            int used = 0;
            std::string error;
            auto back = Read(bytes, kZbCodeVersion, &error, &used);
            ASSERT_TRUE(back) << error << "\n" << text;
            // All bytes must be used, as in a container the next record starts where this one
            // ends.
            EXPECT_EQ(used, static_cast<int>(bytes.size()));
            EXPECT_EQ(back->ToCode(0), n->ToCode(0));
            // (A loaded extension's declaration range stays empty, so its header differs.)
            if (n->kind != nkExtensionDef) {
                // Catches a value that is lost in reading but doesn't show in the printed code.
                EXPECT_EQ(Record(back.get()), bytes) << "written again, the same bytes";
            }
            if (n->kind == nkClassDef) {
                EXPECT_FALSE(static_cast<ClassDef*>(back.get())->isBuiltIn);
            }
        }
    }
}

// An analysed source, saved and loaded, prints as it did before analysis and compiles again.
TEST(ZbEncode, AnalysedSourceSavedAndLoadedCompiles) {
    const std::string text =
        "class Counter { int n; int Auto { get; set; }\n"
        "  string Show(string k) { var f = (int y) => y * 2; var s = \"${k} and ${k}\"; return s; }\n"
        "  CoroutineVoid Walk() { int i = 0; while i < 3 { i += 1; yield return; } } }\n"
        "class Pt { int x; int y; }\n"
        "class User { Pt Make() { return new Pt() { x = 1, y = 2 }; } }\n";
    // Analysis rewrites the tree in place, so the text is loaded twice: this copy is printed and
    // never analysed, the other is compiled and saved.
    Source before(text);
    const std::string written = ClassesCode(before.result.classes);
    Source analysed(text);
    ASSERT_TRUE(analysed.Compile()) << analysed.Report();
    const std::string code = analysed.result.SaveZB();
    ASSERT_FALSE(code.empty());
    std::string payload = base64_decode(code), body;
    int pos = 0;
    ASSERT_TRUE(ZbOpenPayload(payload, body, pos));
    // Set by opening the payload, and needed by the reading step that follows.
    EXPECT_EQ(INode::Version, kZbCodeVersion);
    std::vector<INode*> nodes;
    std::string error;
    ASSERT_TRUE(ZbReadRecords(body, pos, nodes, error)) << error;
    CompileResult loaded;
    for (INode* n : nodes) {
        ASSERT_EQ(n->kind, nkClassDef);
        // The result takes over the nodes, which DeleteDefinitions frees at the end.
        loaded.classes.push_back(static_cast<ClassDef*>(n));
    }
    ASSERT_EQ(loaded.classes.size(), 3u) << "closure and coroutine classes are left out";
    std::string reloaded;
    for (ClassDef* c : loaded.classes)
        reloaded += c->ToCode(0);
    // The rewrites of analysis are undone: the lambda's body, the interpolated
    // parts, the initialisers and the coroutine's body come back as written.
    // (Declared types analysis inferred, and the special members the
    // declaration pass made, stay as analysis left them.)
    for (const char* part : {"(int y) { return y.Mul(2)}", "\"${k} and ${k}\"", "new Pt(){ x = 1, y = 2}",
                             "while (i.Le(3))\n    {\n      i.AddAssign(1);\n      return ;"}) {
        // First shows that the fragment really is how the unanalysed tree prints; otherwise the
        // second check would say nothing about analysis.
        EXPECT_NE(written.find(part), std::string::npos) << part;
        EXPECT_NE(reloaded.find(part), std::string::npos) << part << "\n" << reloaded;
    }
    // Neither name occurs in the source text, so finding one would mean that something analysis
    // made had been saved.
    EXPECT_EQ(reloaded.find("ScopeNode"), std::string::npos);
    EXPECT_EQ(reloaded.find("_backing_"), std::string::npos);
    // The loaded tree comes without source text, so an empty one is passed.
    std::string none;
    EXPECT_TRUE(loaded.CompileCode(none)) << (loaded.messages.empty() ? "" : loaded.messages[0].message);
    loaded.DeleteDefinitions();
}

// The byte-level cases of the format.
TEST(ZbEncode, ByteLevelCases) {
    BoolNode t(true, TokenRange(3, 3));
    // Kind 0A, first token 3 and last token 3 as four bytes each with the low byte first, then 01
    // for true.
    EXPECT_EQ(Hex(Record(&t)), "0A 03 00 00 00 03 00 00 00 01 ");
    // At version 5 no token range follows the kind, so two bytes make a whole record and the range
    // stays empty.
    auto five = Read(Bytes({0x0A, 0x01}), 5);
    ASSERT_TRUE(five);
    EXPECT_TRUE(static_cast<BoolNode*>(five.get())->value);
    EXPECT_EQ(five->range.firstToken, -1);

    StringVarNode empty(0);
    // The eight FF bytes are the empty range, -1 twice. The name is a text of length 0, which
    // still takes its four length bytes.
    EXPECT_EQ(Hex(Record(&empty)), "2D FF FF FF FF FF FF FF FF 00 00 00 00 ");

    // Each of these kinds reads as a null node without an error and uses one byte, leaving the 0A
    // after it untouched. 100 is what the writer itself puts for null: it is the 64 in the return
    // record further down.
    for (int k : {100, 46, 128, 255}) {
        int used = 0;
        std::string error;
        auto n = Read(Bytes({k, 0x0A}), 6, &error, &used);
        EXPECT_FALSE(n) << k;
        EXPECT_EQ(used, 1) << k;
        EXPECT_TRUE(error.empty()) << k;
    }

    VariableDef missing;
    // The 21 characters are seven zero bytes after the header. A null type isn't written as a null
    // node, so the reader makes a real type of kind bpNil in its place.
    EXPECT_EQ(Hex(Record(&missing)).substr(27, 21), "00 00 00 00 00 00 00 ");
    auto mt = Read(Record(&missing), 6);
    ASSERT_TRUE(mt);
    bpType* ty = static_cast<VariableDef*>(mt.get())->type;
    ASSERT_NE(ty, nullptr);
    EXPECT_EQ(ty->kind, bpNil);
    EXPECT_TRUE(ty->templateArgs.empty());
    EXPECT_EQ(ty->name, 0);

    // A null entry between two nodes keeps its place.
    ArrayConstructor list;
    list.elements = {new IntNode(1), nullptr, new IntNode(2)};
    FunctionCallNode call(new VarNode(TypeLookup("f")), {new IntNode(1), nullptr, new IntNode(2)});
    auto c = Read(Record(&call), 6);
    ASSERT_TRUE(c);
    auto* cc = static_cast<FunctionCallNode*>(c.get());
    ASSERT_EQ(cc->args.size(), 3u);
    EXPECT_EQ(cc->args[1], nullptr);
    EXPECT_TRUE(cc->contextInserted);

    ReturnNode ret(nullptr);
    EXPECT_EQ(Hex(Record(&ret)), "15 FF FF FF FF FF FF FF FF 64 00 ");
    int used = 0;
    // At version 3 the record ends after the null value, without the closing 00 seen above, so
    // both bytes are used and nothing more is wanted.
    auto r3 = Read(Bytes({0x15, 0x64}), 3, nullptr, &used);
    ASSERT_TRUE(r3);
    EXPECT_EQ(used, 2);

    IntNode asFloat(5);
    asFloat.asFloat = true;
    auto f = Read(Record(&asFloat), 6);
    // After the header comes the value 5 in four bytes, then 01 for asFloat. The flag must
    // survive, because it makes the loaded number a float.
    EXPECT_EQ(Hex(Record(&asFloat)).substr(27), "05 00 00 00 01 ");
    EXPECT_EQ(f->GetType()->kind, bpFloat);

    // A string at version 0 starts with its text.
    auto s0 = Read(Bytes({0x09, 1, 0, 0, 0, 'a', 0, 0}), 0);
    ASSERT_TRUE(s0);
    EXPECT_EQ(static_cast<StringNode*>(s0.get())->text, "a");

    EnumDef e(TypeLookup("Empty"));
    // The length 5, the letters of "Empty", then a count of no values in four bytes.
    EXPECT_EQ(Hex(Record(&e)).substr(27), "05 00 00 00 45 6D 70 74 79 00 00 00 00 ");

    RangeNode range(1, new IntNode(0), new IntNode(3));
    EXPECT_EQ(Hex(Record(&range)).substr(27, 12), "01 00 00 00 ");
}

// Class flags and virtual kinds under the older versions.
TEST(ZbEncode, VersionGates) {
    // name "C", then the flags, then empty lists and nulls.
    auto cls = [](std::initializer_list<int> flags) {
        std::string b = Bytes({0x08, 1, 0, 0, 0, 'C'});
        for (int f : flags)
            b.push_back(static_cast<char>(f));
        b += Bytes({0, 0, 0, 0, 100, 100, 100, 100, 0, 0});  // lists, slots, base names, templates
        return b;
    };
    struct Row {
        int version;
        std::initializer_list<int> flags;
        bool sealed, isStruct, interface;
    } rows[] = {{4, {1, 1, 1}, true, true, true}, {3, {1, 1}, false, true, true}, {1, {1}, false, false, true}};
    // Each flag that is present is set to 1, so one that a version lacks shows up as false: three
    // flags at version 4, no sealed flag at 3, only the interface flag at 1. A reader that took
    // too many or too few would misread the lists behind them.
    for (const Row& row : rows) {
        std::string error;
        auto n = Read(cls(row.flags), row.version, &error);
        ASSERT_TRUE(n) << error << " at " << row.version;
        auto* c = static_cast<ClassDef*>(n.get());
        EXPECT_EQ(c->isSealed, row.sealed);
        EXPECT_EQ(c->isStruct, row.isStruct);
        EXPECT_EQ(c->isInterface, row.interface);
        EXPECT_FALSE(c->isBuiltIn);
    }
    FunctionDef abstract;
    abstract.virtualMode = vmAbstract;
    auto a = Read(Record(&abstract), 6);
    EXPECT_EQ(static_cast<FunctionDef*>(a.get())->virtualMode, vmAbstract);
    // Version 4: kind -1, empty name, flags 01 01, static, empty lists, empty type, no body.
    std::string v4 = Bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100});
    // Version 4 stores the virtual kind as two flags rather than one number; with both set it is
    // read as vmVirtual.
    auto f4 = Read(v4, 4);
    ASSERT_TRUE(f4);
    EXPECT_EQ(static_cast<FunctionDef*>(f4.get())->virtualMode, vmVirtual);
    // An extension's declaration range travels in the header.
    ExtensionDef x(TokenRange(4, 9));
    x.target = "Array";
    auto xb = Read(Record(&x), 6);
    ASSERT_TRUE(xb);
    // The range comes back in the node's ordinary range, and declRange is left empty.
    EXPECT_EQ(xb->range.firstToken, 4);
    EXPECT_EQ(static_cast<ExtensionDef*>(xb.get())->declRange.firstToken, -1);
    // Version 4 has no template names before the methods.
    auto x4 = Read(Bytes({0x28, 1, 0, 0, 0, 'A', 0}), 4);
    ASSERT_TRUE(x4);
}

// Damaged records are refused with what is wrong; nothing is kept.
TEST(ZbEncode, DamagedRecordsAreRefused) {
    // The error column is only a part of the expected message. As an example, 0x1F is an
    // assignment that wants an expression, and 0x17 behind it is decimal 23, a statement, hence
    // "kind 23". A null (100) in the same slot is refused as well, though other slots allow it.
    struct Row {
        const char* what;
        std::string bytes;
        const char* error;
    } rows[] = {
        {"cut short", Bytes({0x0B, 1, 0}), "ends inside"},
        {"text longer than the data", Bytes({0x2D, 0xFF, 0xFF, 0, 0}), "ends inside"},
        {"negative text length", Bytes({0x2D, 0xFF, 0xFF, 0xFF, 0xFF}), "ends inside"},
        {"list count beyond data", Bytes({0x14, 200, 0x1C}), "ends inside"},
        {"statement in an expression slot", Bytes({0x1F, 0x17, 0x1C}), "kind 23"},
        {"class in a block", Bytes({0x16, 1, 0x08}), "ends inside"},
        {"missing assignment value", Bytes({0x1F, 100, 0x1C}), "missing"},
        {"range kind", Bytes({0x1B, 3, 0, 0, 0, 100, 100}), "range kind 3"},
        {"reference mode", Bytes({0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 7, 0, 0, 0}), "reference mode 7"},
        {"type kind", Bytes({0x2B, 23, 0, 0, 0, 0, 0, 0}), "type kind 23"},
        {"special-member kind", Bytes({0x04, 5, 0, 0, 0}), "special-member kind 5"},
        {"virtual kind", Bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 4, 0, 0, 0}), "virtual kind 4"},
        {"map with fewer values", Bytes({0x13, 1, 0x1C, 0}), "one value per key"},
        {"switch with fewer bodies", Bytes({0x12, 0x1C, 1, 0, 0, 100}), "one body per case"},
        {"enum count beyond data", Bytes({0x2A, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}), "more values"},
        {"parameter list holding a function", Bytes({0x07, 0, 0, 0, 0, 1, 0x18}), "kind 24"},
    };
    for (const Row& row : rows) {
        std::string error;
        // Read at version 5, so the rows need no token range after each kind byte.
        auto n = Read(row.bytes, 5, &error);
        EXPECT_FALSE(n) << row.what;
        // The text has to be checked too, because an unknown kind also gives a null node, only
        // without an error.
        EXPECT_NE(error.find(row.error), std::string::npos) << row.what << ": " << error;
    }
}

// Deep nesting is refused, reading and writing, without running out of stack.
TEST(ZbEncode, NestingIsBounded) {
    std::string deep;
    for (int i = 0; i < kZbMaxNodeDepth + 10; ++i)
        deep += Bytes({0x26});  // nested ?? operators
    std::string error;
    EXPECT_FALSE(Read(deep, 5, &error));
    // The bytes run out as well, so looking for the limit in the message makes sure that the depth
    // check stopped the reader and not the end of the data.
    EXPECT_NE(error.find(std::to_string(kZbMaxNodeDepth)), std::string::npos) << error;

    INode* chain = new NullNode();
    // Built from the inside out: each new node takes the chain so far as its value, ending ten
    // levels above the limit.
    for (int i = 0; i < kZbMaxNodeDepth + 10; ++i)
        chain = new OptNode(chain, nullptr);
    std::string out;
    EXPECT_FALSE(ZbWriteNode(out, chain, error));
    EXPECT_NE(error.find(std::to_string(kZbMaxNodeDepth)), std::string::npos);
    // Released iteratively: the destructor would recurse as deep.
    while (chain && chain->kind == nkOptNode) {
        auto* o = static_cast<OptNode*>(chain);
        chain = o->value;
        // Cut off before the delete, so that the destructor frees this one node and the rest of
        // the chain lives on for the next round.
        o->value = nullptr;
        delete o;
    }
    delete chain;
}

// A list longer than a count byte holds has no encoding: the writer names the place.
TEST(ZbEncode, LongListsAreNotWritten) {
    ClassDef c;
    c.name = TypeLookup("Wide");
    auto* f = new FunctionDef();
    f->name = TypeLookup("Many");
    // A count byte holds at most 255, so 256 is the shortest list that can't be written.
    for (int i = 0; i < 256; ++i)
        f->params.push_back(new bpParam(TypeLookup(zbFormat("p%d", i)), bpType(bpInt)));
    c.methods.push_back(f);
    std::string out, error;
    EXPECT_FALSE(ZbWriteNode(out, &c, error));
    EXPECT_NE(error.find("class Wide, member Many"), std::string::npos) << error;
    QuietLog quiet;
    CompileResult r;
    // The result only borrows the class, which is a local, so DeleteDefinitions must not be called
    // on it.
    r.classes.push_back(&c);
    // A failed save gives an empty text and not a partial one.
    EXPECT_EQ(r.SaveZB(), "");
}

// The container: headers, versions and its damage checks.
TEST(ZbEncode, Container) {
    QuietLog quiet;
    // Closure-only results write the five header bytes.
    CompileResult closures;
    ClassDef scope;
    // The name marks the class as one made for a closure, so it is left out and only the header
    // remains.
    scope.name = TypeLookup("ScopeNode7");
    closures.classes.push_back(&scope);
    std::string payload = base64_decode(closures.SaveZB()), body;
    int pos = -1;
    ASSERT_TRUE(ZbOpenPayload(payload, body, pos));
    // The marker FF, then version 6 in four bytes with the low byte first. Records would start at
    // position 5, right behind it.
    EXPECT_EQ(Hex(body), "FF 06 00 00 00 ");
    EXPECT_EQ(pos, 5);

    // Extensions come first, enums are not written.
    CompileResult both;
    ClassDef c;
    c.name = TypeLookup("Later");
    ExtensionDef x;
    x.target = "Array";
    EnumDef e(TypeLookup("Gone"));
    both.classes.push_back(&c);
    both.extensions.push_back(&x);
    both.enums.push_back(&e);
    payload = base64_decode(both.SaveZB());
    ASSERT_TRUE(ZbOpenPayload(payload, body, pos));
    std::vector<INode*> nodes;
    std::string error;
    ASSERT_TRUE(ZbReadRecords(body, pos, nodes, error));
    // Three definitions went in and two come out. The extension is first although the class was
    // added before it.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->kind, nkExtensionDef);
    EXPECT_EQ(nodes[1]->kind, nkClassDef);
    for (INode* n : nodes)
        delete n;

    // A body without the header byte is version 0; a version-5 payload made by hand.
    VersionGuard keep(3);
    std::string v0 = ZbPackBody(Bytes({0x0A, 1, 0x0A, 0, 0x1C}));
    ASSERT_TRUE(ZbOpenPayload(v0, body, pos));
    EXPECT_EQ(INode::Version, 0);
    // The first byte is 0A and not FF, so there is no header to skip and the records start at 0.
    EXPECT_EQ(pos, 0);
    std::string v5 = ZbPackBody(Bytes({0xFF, 5, 0, 0, 0, 0x0A, 1}));
    ASSERT_TRUE(ZbOpenPayload(v5, body, pos));
    EXPECT_EQ(INode::Version, 5);
    nodes.clear();
    ASSERT_TRUE(ZbReadRecords(body, pos, nodes, error)) << error;
    ASSERT_EQ(nodes.size(), 1u);
    delete nodes[0];

    // Damaged payloads change nothing, the version included.
    INode::Version = 2;
    // The packed form begins with the body's length in four bytes, low byte first, here 64. The
    // edits below make it 65, 63, 268435520 (0x10 in the top byte) and, with the top bit set,
    // negative. The corrupt copy is changed behind the length, and the last case loses its final
    // three bytes.
    std::string good = ZbPackBody(std::string(64, '\x1c'));
    std::string declaredMore = good;
    declaredMore[0] = 65;
    std::string declaredLess = good;
    declaredLess[0] = 63;
    std::string huge = good;
    huge[3] = 0x10;
    std::string negative = good;
    negative[3] = static_cast<char>(0x80);
    std::string corrupt = good;
    corrupt[6] ^= 0x55;
    for (const std::string& bad : {std::string("ab"), ZbPackBody("abc"), declaredMore, declaredLess, huge, negative,
                                   corrupt, good.substr(0, good.size() - 3)}) {
        EXPECT_FALSE(ZbOpenPayload(bad, body, pos)) << Hex(bad);
        // Checked after each payload, so a single one that changed the version before being
        // refused would show.
        EXPECT_EQ(INode::Version, 2);
    }
}
