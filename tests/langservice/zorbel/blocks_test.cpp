// Visual script blocks: values and shown texts, pin addressing, the link
// list, the stored JSON text, pins per kind and type texts, and hostile
// stored texts.

#include <gtest/gtest.h>

#include <string>

#include "data/brnobjref.h"
#include "data/table.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "testutil/capturedlog.h"
#include "zorbel/blocks.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbStatements.h"

namespace {

struct Game : ::testing::Test {
    TBrennacGame game;
    Game() {
        ZbRegisterStandInRuntime();
        InitObjectAccess(&game);
    }
    TBrnObjRef NewBlock() { return game.CreateObject(eBlocks, TBrnObjRef(), -1, false); }
};

// A class registered for blocks, analysed, for the member lookups.
struct Classes {
    VariablesStack stack;
    CompileResult r;
    explicit Classes(const std::string& text) {
        ZbRegisterStandInRuntime();
        r = CompileResult::LoadCode(text, stack);
        for (ClassDef* c : r.classes)
            bpBlocksClasses().put(c->name, c);
        for (EnumDef* e : r.enums)
            bpBlocksEnums().put(e->name, e);
        std::string t = text;
        r.CompileCode(t);
    }
    ~Classes() {
        for (ClassDef* c : r.classes)
            bpBlocksClasses().remove(c->name);
        for (EnumDef* e : r.enums)
            bpBlocksEnums().remove(e->name);
        r.DeleteDefinitions();
    }
};

std::string Pins(const std::vector<InputType>& pins) {
    std::string out;
    for (const InputType& p : pins) {
        if (!out.empty())
            out += "; ";
        out += (p.name.empty() ? "_" : p.name) + ":" + std::to_string(int(p.type.kind));
    }
    return out;
}

}  // namespace

TEST(Blocks, DefaultValuesAndShownTexts) {
    struct Case {
        BlockParamType pin;
        int valueKind;  // -1: no value
        const char* shown;
    } cases[] = {
        {bpBool, bpBool, "false"},
        {bpInt, bpInt, "0"},
        {bpEnum, bpInt, "0"},
        {bpChar, bpChar, "32"},
        {bpFloat, bpFloat, "0.000000"},
        {bpDouble, bpDouble, "0.000000"},
        {bpString, bpString, ""},
        {bpObject, bpObject, "null"},
        {bpArray, bpObject, "null"},
        {bpFunc, bpObject, "null"},
        {bpLong, -1, ""},
        {bpFlowOut, -1, ""},
        {bpFuncPtr, -1, ""},
        {bpRange, -1, ""},
    };
    for (const Case& c : cases) {
        Block b;
        b.inputs.push_back(InputType{"", bpType(c.pin)});
        const bool can = c.valueKind >= 0 && c.pin != bpArray && c.pin != bpFunc;
        EXPECT_EQ(b.CanHaveValue(0), can) << int(c.pin);
        EXPECT_EQ(b.GetValueText(0), c.shown) << int(c.pin);
        BlockValue* v = b.GetValue(0);
        if (c.valueKind < 0) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr) << int(c.pin);
        EXPECT_EQ(int(v->kind), c.valueKind);
        EXPECT_EQ(v->index, 0);
    }
    Block b;
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.classType.kind, bpNil);
    EXPECT_EQ(b.GetValueText(5), "") << "no such input";
}

TEST(Blocks, EnumShowsTheEntryNameAndKeepsTextWithoutMatch) {
    Classes cls("enum Hue { Red, Green = 5 }");
    Block b;
    bpType t(TypeLookup("Hue"), false);
    VariablesStack s;
    t.ResolveNames(&s, nullptr);
    ASSERT_NE(t.enumDef, nullptr);
    b.inputs.push_back(InputType{"", t});
    BlockValue* v = b.GetValueOrCreate(0);
    v->scalar.i = 5;
    b.UpdateValueText(0);
    EXPECT_EQ(v->cachedText, "Green");
    v->scalar.i = 7;
    b.UpdateValueText(0);
    EXPECT_EQ(v->cachedText, "Green") << "no entry keeps the text";
    b.inputs[0].type.enumDef = nullptr;
    b.UpdateValueText(0);
    EXPECT_EQ(v->cachedText, "7");
}

TEST(Blocks, PinAddressingIsCheckedAtBothEnds) {
    Block b;
    b.inputs.resize(3);
    b.outputs.resize(2);
    EXPECT_EQ(b.GetConnect(2), &b.inputs[2]);
    EXPECT_EQ(b.GetConnect(1000), &b.outputs[0]);
    EXPECT_EQ(b.GetConnect(1001), &b.outputs[1]);
    for (int code : {3, 999, 1002, 999999, -1})
        EXPECT_EQ(b.GetConnect(code), nullptr) << code;
    EXPECT_EQ(b.GetInput(3), nullptr);
    EXPECT_EQ(b.GetOutput(2), nullptr);
    b.inputConnections.push_back(Connection{1, TBrnObjRef(), 0, 0});
    EXPECT_TRUE(b.InputHasConnection(1));
    EXPECT_FALSE(b.InputHasConnection(0));
    EXPECT_FALSE(b.OutputHasConnection(1));
}

TEST_F(Game, AddLinkNumbersObjectsOnce) {
    TBrnObjRef a = NewBlock(), c = NewBlock(), none;
    std::vector<TId> ids;
    EXPECT_EQ(AddLink(none, ids), -1);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(AddLink(a, ids), 0);
    EXPECT_EQ(AddLink(c, ids), 1);
    EXPECT_EQ(AddLink(a, ids), 0);
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(Game, TheStoredTextByteForByte) {
    TBrnObjRef other = NewBlock();
    Block b;
    b.kind = 14;
    b.func = "Print";
    auto* v = new BlockValue;
    v->kind = bpString;
    v->text = "it's";
    b.values.push_back(v);
    b.inputConnections.push_back(Connection{1, other, 0, 0});
    std::string text;
    std::vector<TId> ids;
    b.Serialize(text, ids);
    EXPECT_EQ(text, "[{'func':'Print','ic':[{'i':1,'t':0,'ti':0}],'oc':[],'df':[{'i':0,'t':11,'v':'it\\'s'}]}]");
    ASSERT_EQ(ids.size(), 1u);

    struct Empty {
        int kind;
        const char* text;
    } empties[] = {
        {14, "[{'ic':[],'oc':[],'df':[]}]"},
        {1, "[{'names':[],'count':0,'ic':[],'oc':[],'df':[]}]"},
        {22, "[{'names':[],'ic':[],'oc':[],'df':[]}]"},
        {27, "[{'count':0,'ic':[],'oc':[],'df':[]}]"},
        {32, "[{'ic':[],'oc':[],'df':[],'comment':'','color':0,'w':0,'h':0}]"},
    };
    for (const Empty& e : empties) {
        Block x;
        x.kind = e.kind;
        std::vector<TId> none;
        x.Serialize(text, none);
        EXPECT_EQ(text, e.text) << e.kind;
    }
}

TEST_F(Game, ValuesAndWiresReadBack) {
    TBrnObjRef other = NewBlock();
    Block b;
    b.kind = 14;
    auto add = [&](BlockParamType k, int index) {
        auto* v = new BlockValue;
        v->kind = k;
        v->index = index;
        b.values.push_back(v);
        return v;
    };
    add(bpBool, 0)->scalar.b = true;
    add(bpInt, 1)->scalar.i = -42;
    add(bpChar, 2)->scalar.i = 65;
    add(bpFloat, 3)->scalar.f = 1.5f;
    add(bpDouble, 4)->scalar.d = 0.1;
    add(bpString, 5)->text = "say \"hi\" it's \\";
    add(bpObject, 6);
    b.outputConnections.push_back(Connection{0, other, 3, 0});
    std::string text;
    std::vector<TId> ids;
    b.Serialize(text, ids);
    EXPECT_NE(text.find("{'i':6,'t':12}"), std::string::npos) << text;
    EXPECT_NE(text.find("\\u0022hi\\u0022"), std::string::npos) << text;
    EXPECT_NE(text.find("\\u005C'"), std::string::npos) << text;

    TBList links;
    links.push_back(other.GetObjectPointer());
    Block r;
    r.kind = 14;
    r.Load(text, links);
    ASSERT_EQ(r.values.size(), 7u);
    EXPECT_TRUE(r.values[0]->scalar.b);
    EXPECT_EQ(r.values[1]->scalar.i, -42);
    EXPECT_EQ(r.values[2]->scalar.i, 65);
    EXPECT_EQ(r.values[3]->scalar.f, 1.5f);
    EXPECT_EQ(r.values[4]->scalar.d, 0.1);
    EXPECT_EQ(r.values[5]->text, "say \"hi\" it's \\") << "quotes and a final backslash survive";
    EXPECT_EQ(r.values[6]->kind, bpObject);
    ASSERT_EQ(r.outputConnections.size(), 1u);
    EXPECT_TRUE(r.outputConnections[0].block == other);
    EXPECT_EQ(r.outputConnections[0].otherPin, 3);
}

TEST_F(Game, StoredTextsReadAsBefore) {
    TBList links;
    struct Case {
        const char* text;
        std::string expect;
    } cases[] = {
        // The old writer's double quote reads back as a single quote.
        {"[{'df':[{'i':0,'t':11,'v':'a\\'b'}]}]", "a'b"},
        {"[{'df':[{'i':0,'t':11,'v':'x\\\\'y'}]}]", ""},  // unreadable: loads nothing
    };
    for (const Case& c : cases) {
        Block b;
        b.Load(c.text, links);
        if (c.expect.empty()) {
            EXPECT_TRUE(b.values.empty()) << c.text;
        } else {
            ASSERT_EQ(b.values.size(), 1u) << c.text;
            EXPECT_EQ(b.values[0]->text, c.expect);
        }
    }
    // Bool from 1 and 2, an enum value as int, unknown kinds dropped.
    Block b;
    b.Load("[{'df':[{'i':0,'t':4,'v':1},{'i':1,'t':4,'v':2},{'i':2,'t':10,'v':3},{'i':3,'t':9,'v':1},{'i':4}]}]",
           links);
    ASSERT_EQ(b.values.size(), 3u);
    EXPECT_TRUE(b.values[0]->scalar.b);
    EXPECT_FALSE(b.values[1]->scalar.b);
    EXPECT_EQ(b.values[2]->kind, bpInt);
    EXPECT_EQ(b.values[2]->scalar.i, 3);
}

TEST_F(Game, TwoObjectsLoadIntoOneBlockAndCommentsAnyKind) {
    TBrnObjRef a = NewBlock();
    TBList links;
    links.push_back(a.GetObjectPointer());
    Block b;
    b.Load(
        "[{'ic':[{'i':0,'t':0,'ti':1}],'df':[{'i':0,'t':5,'v':1}]},{'ic':[{'i':2,'t':0,'ti':3}],'comment':'c','w':9}]",
        links);
    ASSERT_EQ(b.inputConnections.size(), 1u);
    EXPECT_EQ(b.inputConnections[0].pin, 2);
    EXPECT_TRUE(b.values.empty());
    EXPECT_EQ(b.comment, "c");
    EXPECT_EQ(b.w, 9);
}

TEST_F(Game, LoadFromTheDataObject) {
    TBrnObjRef other = NewBlock();
    TBrnObjRef o = NewBlock();
    o.SetValue(TTBlock::BlockType, 28);
    TBList links;
    links.push_back(other.GetObjectPointer());
    o.SetValue(TTBlock::BlockLinks, links, false);
    o.GetObjectPointer()->SetValue(
        TTBlock::BlockConfig, "[{'ic':[{'i':0,'t':0,'ti':0}],'oc':[],'df':[{'i':1,'t':5,'v':7},{'i':9,'t':5,'v':1}]}]");
    Block b;
    b.Load(o);
    EXPECT_EQ(b.kind, 28);
    EXPECT_EQ(Pins(b.inputs), "from:5; to:5");
    ASSERT_EQ(b.inputConnections.size(), 1u);
    EXPECT_TRUE(b.inputConnections[0].block == other);
    ASSERT_EQ(b.values.size(), 2u);
    EXPECT_EQ(b.values[0]->cachedText, "7");
    EXPECT_EQ(b.values[1]->cachedText, "") << "beyond the inputs: kept, not shown";
    std::string text;
    std::vector<TId> ids;
    b.Serialize(text, ids);
    EXPECT_NE(text.find("{'i':9,'t':5,'v':1}"), std::string::npos);
}

TEST(Blocks, FixedPinsPerKind) {
    struct Case {
        int kind;
        int count;
        const char* in;
        const char* out;
    } cases[] = {
        {0, 3, "", "_:1; _:1; _:1"},
        {0, 0, "", ""},
        {8, 2, "_:11; _:11", "_:11"},
        {19, 0, "_:2; if:4", "_:2; true:2; false:2"},
        {23, 0, "_:2", ""},
        {24, 0, "_:2; cond:4", "_:2; do:2"},
        {28, 0, "from:5; to:5", "_:19"},
        {33, 2, "_:1; _:2", "OnEnter:2; OnExit:2; _:23; _:23"},
        {34, 5, "", ""},
        {27, 0, "_:2; on:3; _:3", "_:2; default:2; _:2"},
        {27, 1, "_:2; on:3; _:3", "_:2; default:2; _:2"},
        {12, 2, "_:3; _:3", "_:3"},
        {29, 1, "_:3; _:3", "_:3"},
        {16, 0, "func:3", ""},
        {20, 0, "_:2; _:3", ""},
        {9, 0, "_:12", "_:4"},
        {30, 0, "isA:4; A:3; B:3", "_:3"},
        {15, 0, "_:2", "_:2"},
    };
    ZbRegisterStandInRuntime();
    for (const Case& c : cases) {
        Block b;
        b.kind = c.kind;
        b.count = c.count;
        b.Lookup();
        EXPECT_EQ(Pins(b.inputs), c.in) << c.kind;
        EXPECT_EQ(Pins(b.outputs), c.out) << c.kind;
    }
}

TEST(Blocks, ClassTextsAndCalls) {
    Classes cls("class Foo {\n"
                "  int Add(int a, float b) { return a; }\n"
                "  void Log(string s) { }\n"
                "  int Size() { return 1; }\n"
                "}\n");
    struct Case {
        int kind;
        const char* cls;
        const char* func;
        const char* in;
        const char* out;
    } cases[] = {
        {14, "Foo", "Add(int,float,int)", "this:12; a:5; b:7", "_:5"},
        {14, "Foo", "Add", "this:12; a:5; b:7", ""},
        {15, "Foo", "Add(int,float,int)", "_:2; this:12; a:5; b:7", "_:2"},
        {14, "Foo", "Missing", "", ""},
        {14, "NoSuchClass", "Add", "", ""},
        {7, "Foo", "Size", "", "_:17"},
        {6, "Foo", "Nothing", "_:12", "_:0"},
        {5, "int", "", "", "_:5"},
        {25, "string[]", "", "_:2; value:14", "_:2; foreach:2"},
    };
    for (const Case& c : cases) {
        Block b;
        b.kind = c.kind;
        b.classText = c.cls;
        b.func = c.func;
        b.Lookup();
        EXPECT_EQ(Pins(b.inputs), c.in) << c.kind << " " << c.func;
        EXPECT_EQ(Pins(b.outputs), c.out) << c.kind << " " << c.func;
        if (c.kind == 25) {
            EXPECT_EQ(b.elementType.kind, bpString);
            EXPECT_EQ(b.func, "i");
        }
    }
}

TEST(Blocks, FuncPtrClassTextsAreRewritten) {
    ZbRegisterStandInRuntime();
    Block b;
    b.kind = 5;
    b.classText = "FuncPtr_int_void_";
    b.Lookup();
    EXPECT_EQ(b.classText, "FuncPtr<int,void>");
    EXPECT_EQ(b.classType.kind, bpFuncPtr);
    ASSERT_EQ(b.classType.templateArgs.size(), 2u);
    EXPECT_EQ(b.classType.templateArgs[0].kind, bpInt);
    Block c;
    c.kind = 5;
    c.classText = "MyFuncPtr_x";
    c.Lookup();
    EXPECT_EQ(c.classText, "MyFuncPtr_x");
}

TEST(Blocks, TypeTexts) {
    ZbRegisterStandInRuntime();
    EXPECT_EQ(GetType("").kind, bpAny);
    EXPECT_EQ(GetType("enum").kind, bpEnum);
    bpType r = GetType("ref object");
    EXPECT_EQ(r.kind, bpObject);
    EXPECT_TRUE(r.isRef);
    EXPECT_EQ(GetType("int[]").kind, bpArray);
    EXPECT_EQ(GetTypes("").kind, bpAny);
    bpType sig = GetTypes("Foo(int,string)");
    EXPECT_EQ(sig.kind, bpFuncPtr);
    EXPECT_EQ(sig.templateArgs.size(), 2u);
    EXPECT_EQ(GetTypelist("int, string").size(), 2u);
    EXPECT_TRUE(GetTypelist("").empty());
}

TEST(Blocks, HostileTypeTextsGiveUnresolvedTypes) {
    ZbRegisterStandInRuntime();
    CapturedLog log;
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "FuncPtr<";
    deep += "int";
    for (int i = 0; i < 10000; ++i)
        deep += ">";
    for (const std::string& t : {deep, std::string("int<<<"), std::string("\xff\xfe"), std::string("(")}) {
        bpType x = GetType(t);
        EXPECT_EQ(x.classDef, nullptr);
        GetTypes(t);
        GetTypelist(t);
        Block b;
        b.kind = 14;
        b.classText = t;
        b.func = t;
        b.Lookup();
        EXPECT_TRUE(b.inputs.empty());
    }
}

TEST(Blocks, TemplateInstancesAreMadeOncePerName) {
    Classes cls("class Box<T> { T item; }\n");
    Block a, b;
    a.kind = b.kind = 5;
    a.classText = b.classText = "Box<int>";
    a.Lookup();
    b.Lookup();
    ASSERT_NE(a.classType.classDef, nullptr);
    EXPECT_EQ(a.classType.classDef, b.classType.classDef);
    ClassDef* registered = nullptr;
    ASSERT_TRUE(bpBlocksClasses().get(TypeLookup("Box<int>"), &registered));
    EXPECT_EQ(registered, a.classType.classDef);
}

TEST(Blocks, HostileStoredTexts) {
    ZbRegisterStandInRuntime();
    CapturedLog log;
    TBList links;
    std::string brackets(1000000, '[');
    struct Case {
        std::string text;
        int count;
        size_t ins;
    } cases[] = {
        {"not json", 0, 0},
        {brackets, 0, 0},
        {"{'count':3}", 0, 0},
        {"[{'count':'3','func':7,'names':'x','ic':5,'df':{}}]", 0, 0},
        {"[{'count':1e300}]", kMaxBlockCount, size_t(kMaxBlockCount)},
        {"[{'count':-5}]", 0, 1},
        {"[{'count':2.9}]", 2, 2},
        {"[{'ic':[{'i':999999,'t':-1,'ti':0},{'i':0,'t':5,'ti':0},7],'df':[{'i':999999,'t':5,'v':1e300}]}]", 0, 1},
    };
    for (const Case& c : cases) {
        Block b;
        b.kind = 8;
        b.Load(c.text, links);
        EXPECT_EQ(b.count, c.count) << c.text.substr(0, 40);
        if (c.ins) {
            EXPECT_EQ(b.inputs.size(), c.ins) << c.text.substr(0, 40);
        }
        EXPECT_TRUE(b.inputConnections.empty());
        for (BlockValue* v : b.values)
            EXPECT_EQ(v->scalar.i, 2147483647);
    }
    EXPECT_TRUE(log.Contains("block count")) << log.Text();
}

namespace {

// What the project check prints for one block: kind, pins, shown values and
// wires; then whether its stored text writes back unchanged.
std::string Describe(const TBrnObjRef& object, std::string& changed) {
    Block b;
    b.Load(object);
    std::string out = "block " + std::to_string(object.GetId().nr) + " kind " + std::to_string(b.kind) + " in [" +
                      Pins(b.inputs) + "] out [" + Pins(b.outputs) + "]";
    for (size_t i = 0; i < b.GetInputCount(); ++i)
        if (b.GetValue(i))
            out += " v" + std::to_string(i) + "=" + b.GetValue(i)->cachedText;
    for (const Connection& c : b.inputConnections)
        out += " wire " + std::to_string(c.pin) + "<-" + std::to_string(c.block.GetId().nr) + ":" +
               std::to_string(c.otherPin);
    std::string text;
    std::vector<TId> ids;
    b.Serialize(text, ids);
    const std::string stored(object.GetStr(TTBlock::BlockConfig).mb_str());
    if (text != stored)
        changed += std::to_string(object.GetId().nr) + ": " + stored + "\n";
    return out;
}

}  // namespace

TEST_F(Game, TheBlocksOfAProjectAreListed) {
    TBrnObjRef a = NewBlock(), b = NewBlock(), c = NewBlock();
    a.SetValue(TTBlock::BlockType, 28);
    a.GetObjectPointer()->SetValue(TTBlock::BlockConfig, "[{'ic':[],'oc':[],'df':[{'i':0,'t':5,'v':3}]}]");
    b.SetValue(TTBlock::BlockType, 19);
    TBList links;
    links.push_back(a.GetObjectPointer());
    b.SetValue(TTBlock::BlockLinks, links, false);
    b.GetObjectPointer()->SetValue(TTBlock::BlockConfig, "[{'ic':[{'i':1,'t':0,'ti':0}],'oc':[],'df':[]}]");
    c.SetValue(TTBlock::BlockType, 8);
    // The old writer's text of a string holding a double quote.
    c.GetObjectPointer()->SetValue(TTBlock::BlockConfig,
                                   "[{'count':1,'ic':[],'oc':[],'df':[{'i':0,'t':11,'v':'say \\'hi\\''}]}]");
    // Keys in another order read the same but do not write back as stored.
    TBrnObjRef d = NewBlock();
    d.SetValue(TTBlock::BlockType, 23);
    d.GetObjectPointer()->SetValue(TTBlock::BlockConfig, "[{'oc':[],'ic':[],'df':[]}]");
    TTable* table = nullptr;
    ASSERT_TRUE(game.GetTable(eBlocks, &table));
    std::string listing, changed;
    for (int i = 0; i < int(table->GetCount()); ++i) {
        TBrennacObject* o = nullptr;
        if (table->GetObjectAtPosition(&o, i))
            listing += Describe(TBrnObjRef(o), changed) + "\n";
    }
    const std::string A = std::to_string(a.GetId().nr), B = std::to_string(b.GetId().nr),
                      C = std::to_string(c.GetId().nr);
    EXPECT_EQ(listing, "block " + A + " kind 28 in [from:5; to:5] out [_:19] v0=3\n" + "block " + B +
                           " kind 19 in [_:2; if:4] out [_:2; true:2; false:2] wire 1<-" + A + ":0\n" + "block " + C +
                           " kind 8 in [_:11] out [_:11] v0=say 'hi'\n" + "block " + std::to_string(d.GetId().nr) +
                           " kind 23 in [_:2] out []\n");
    EXPECT_EQ(changed, std::to_string(d.GetId().nr) + ": [{'oc':[],'ic':[],'df':[]}]\n");
}
