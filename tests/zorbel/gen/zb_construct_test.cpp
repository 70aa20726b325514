// Classes compiled to machine code: objects built through the construct
// wrapper, their headers, defaults, base construction, interface tables,
// destructors, static blocks, delegation and struct copies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorbel/gen/zbGenTest.h"

using namespace zbgentest;

namespace {

std::vector<std::string>* gRecord = nullptr;
void RecordD(void*) { gRecord->push_back("D"); }
void RecordB(void*) { gRecord->push_back("B"); }
void RecordF(void*) { gRecord->push_back("F"); }
int gStaticRuns = 0;
void CountStatic(void*) { ++gStaticRuns; }

}  // namespace

TEST(ZbGenConstruct, ObjectHasTableCountAndDefaults) {
    Generator gen;
    zbtest::Source src("class CtPlain { int a; float f; double d; long l; bool b; string s; CtPlain next; }\n");
    ASSERT_TRUE(src.Compile()) << src.Report();
    ClassDef* c = ClassNamed(src, "CtPlain");
    ASSERT_NE(c, nullptr);
    FunctionDef* ctor = FirstCtor(c);
    ASSERT_NE(ctor, nullptr);
    ASSERT_NE(ctor->entry, nullptr);
    ASSERT_NE(ctor->wrapperEntry, nullptr);
    // The body's code is what the table of compiled functions describes.
    EXPECT_EQ(ctor->codeStart, ctor->entry);
    EXPECT_GT(ctor->codeSize, 0u);
    void* o = ZBConstruct(ctor, 0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(AsStruct(o)->vtable, c->vtables[0]);
    EXPECT_EQ(AsStruct(o)->count, 1u);
    EXPECT_EQ(FieldAt<int32_t>(o, Field(c, "a")->offset), 0);
    EXPECT_EQ(FieldAt<float>(o, Field(c, "f")->offset), 0.0f);
    EXPECT_EQ(FieldAt<double>(o, Field(c, "d")->offset), 0.0);
    EXPECT_EQ(FieldAt<int64_t>(o, Field(c, "l")->offset), 0);
    EXPECT_EQ(FieldAt<void*>(o, Field(c, "next")->offset), nullptr);
    auto* s = reinterpret_cast<zb_string*>(static_cast<char*>(o) + Field(c, "s")->offset);
    EXPECT_EQ(s->View(), "");
    StructDeref(o);
}

// Every field kind, inheritance, two interfaces, a struct and statics,
// through the pipeline with the generator; objects freed by StructDeref
// leave nothing behind (the sanitizer build checks).
TEST(ZbGenConstruct, ClassesOfEveryKindThroughThePipeline) {
    Generator gen;
    zbtest::Source src("interface IEa { int A(); }\n"
                       "interface IEb { int B(); }\n"
                       "struct EPt { float x; float y; string tag; EBase held; }\n"
                       "class EBase { int b; string name; }\n"
                       "class EDer : EBase, IEa, IEb {\n"
                       "  EPt p; EDer other; weak EDer back; int[] list; long big; byte small; char c;\n"
                       "  static int count; static string label; static EBase shared; static EPt origin;\n"
                       "  int A() { return 1; } int B() { return 2; }\n"
                       "}\n");
    ASSERT_TRUE(src.Compile()) << src.Report();
    ClassDef* der = ClassNamed(src, "EDer");
    ClassDef* base = ClassNamed(src, "EBase");
    ASSERT_TRUE(der && base);
    // A struct held by value is laid out before its holder.
    EXPECT_EQ(Field(der, "other")->offset, Field(der, "p")->offset + ClassNamed(src, "EPt")->structSize);
    ASSERT_EQ(der->vtables.size(), 3u);
    void* o = ZBConstruct(FirstCtor(der), 0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(AsStruct(o)->vtable, der->vtables[0]);  // the base's table was replaced
    EXPECT_EQ(AsStruct(o)->count, 1u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(FieldAt<void**>(o, static_cast<int>(der->interfaceOffsets[i])), der->vtables[i + 1]);
    // A held object, released with its holder.
    void* held = ZBConstruct(FirstCtor(base), 0, nullptr);
    ASSERT_NE(held, nullptr);
    const int pOffset = Field(der, "p")->offset;
    ClassDef* pt = ClassNamed(src, "EPt");
    void** slot = reinterpret_cast<void**>(static_cast<char*>(o) + pOffset + Field(pt, "held")->offset);
    EXPECT_EQ(*slot, nullptr);
    *slot = held;
    auto* tag = reinterpret_cast<zb_string*>(static_cast<char*>(o) + pOffset + Field(pt, "tag")->offset);
    tag->Set("a text long enough to live on the heap");
    // Statics were made by the static constructor, in the generated block.
    VariableDef* label = Field(der, "label");
    ASSERT_NE(label->staticAddress, nullptr);
    EXPECT_TRUE(der->staticsInitialised);
    ASSERT_NE(der->staticBlock, nullptr);
    EXPECT_EQ(label->staticAddress, static_cast<char*>(der->staticBlock->addr) + label->offset);
    StructDeref(o);
    // The static clean-up releases what the statics hold.
    ASSERT_NE(der->staticFinaliser->entry, nullptr);
    static_cast<zb_string*>(label->staticAddress)->Set("a static text long enough to live on the heap");
    ZBCall(der->staticFinaliser);
    EXPECT_EQ(static_cast<zb_string*>(label->staticAddress)->data, nullptr);
}

// Calls through each interface table reach the implementation with the
// object's own address.
TEST(ZbGenConstruct, InterfaceTablesReachTheImplementation) {
    Generator gen;
    Analysed a("interface ITa { IntPtr Who(); }\ninterface ITb { IntPtr Whom(); }\n"
               "class TImpl : ITa, ITb { int pad; IntPtr Who() { return null; } IntPtr Whom() { return null; } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("TImpl");
    for (const char* m : {"Who", "Whom"})
        SetBody(Method(c, m), [](GenInfo& g) { Ret(g, g.Reg(g.argRegs[0])); });
    ASSERT_TRUE(a.Generate("TImpl"));
    void* o = ZBConstruct(FirstCtor(c), 0, nullptr);
    ASSERT_NE(o, nullptr);
    for (size_t k = 0; k < 2; ++k) {
        char* sub = static_cast<char*>(o) + c->interfaceOffsets[k];
        void** table = *reinterpret_cast<void***>(sub);
        ASSERT_EQ(table, c->vtables[k + 1]);
        // Each interface has one method: slot 0 of its table.
        auto fn = reinterpret_cast<void* (*)(void*)>(table[0]);
        ASSERT_NE(table[0], nullptr);
        EXPECT_EQ(fn(sub), o) << "interface " << k;
    }
    StructDeref(o);
}

// The user's destructor body first, then the fields, then the base's destructor.
TEST(ZbGenConstruct, DestructorOrder) {
    Generator gen;
    Analysed a("class OBase { ~OBase { } }\nclass OField { ~OField { } }\n"
               "class ODer : OBase { OField f; ~ODer { } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    std::vector<std::string> record;
    gRecord = &record;
    auto recorder = [](const char* name, void (*fn)(void*)) {
        return [name, fn](GenInfo& g) {
            g.CallProtoP(g.GetNamedFunc(name, reinterpret_cast<void*>(fn)), g.Reg(g.argRegs[0]));
        };
    };
    SetBody(a.Class("ODer")->destructor, recorder("RecordD", RecordD));
    SetBody(a.Class("OBase")->destructor, recorder("RecordB", RecordB));
    SetBody(a.Class("OField")->destructor, recorder("RecordF", RecordF));
    ASSERT_TRUE(a.Generate("ODer"));
    ASSERT_TRUE(a.Generate("OField"));
    void* o = ZBConstruct(FirstCtor(a.Class("ODer")), 0, nullptr);
    void* f = ZBConstruct(FirstCtor(a.Class("OField")), 0, nullptr);
    ASSERT_TRUE(o && f);
    *reinterpret_cast<void**>(static_cast<char*>(o) + Field(a.Class("ODer"), "f")->offset) = f;
    StructDeref(o);
    EXPECT_EQ(record, (std::vector<std::string>{"D", "F", "B"}));
    gRecord = nullptr;
}

TEST(ZbGenConstruct, StaticConstructorRunsOnceAcrossCompiles) {
    Generator gen;
    zbtest::Source first("class SOnce { static int n; static { } }\n");
    ASSERT_TRUE(first.result.classes.size() == 1);
    FunctionDef* sctor = first.result.classes[0]->staticInitialiser;
    ASSERT_NE(sctor, nullptr);
    SetBody(sctor, [](GenInfo& g) {
        g.CallProtoP(g.GetNamedFunc("CountStatic", reinterpret_cast<void*>(&CountStatic)), g.Int(0));
    });
    gStaticRuns = 0;
    ASSERT_TRUE(first.Compile()) << first.Report();
    EXPECT_EQ(gStaticRuns, 1);
    zbtest::Source second("class SAfter { static int m; }\n");
    ASSERT_TRUE(second.Compile()) << second.Report();
    EXPECT_TRUE(first.Compile());
    EXPECT_EQ(gStaticRuns, 1);
}

// A delegating constructor leaves header and fields to the one it calls,
// whose argument is generated once.
TEST(ZbGenConstruct, DelegationGeneratesItsArgumentOnce) {
    Generator gen;
    Analysed a("class DTo { int a; DTo() : this(5) { } DTo(int x) { } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("DTo");
    FunctionDef* delegating = nullptr;
    FunctionDef* target = nullptr;
    for (FunctionDef* f : c->constructors->overloads)
        (f->params.size() == 1 ? delegating : target) = f;
    ASSERT_TRUE(delegating && target);
    static int generated;
    generated = 0;
    ASSERT_FALSE(delegating->initialisers.empty());
    ASSERT_FALSE(delegating->initialisers[0].args.empty());
    delete delegating->initialisers[0].args[0];
    delegating->initialisers[0].args[0] = new OperandNode(type_int, [](GenInfo& g) {
        ++generated;
        return g.Int(77);
    });
    // The target stores its argument where the test can see it.
    const int offset = Field(c, "a")->offset;
    static int fieldOffset;
    fieldOffset = offset;
    SetBody(target, [](GenInfo& g) { g.MemStore(bpInt, g.argRegs[0], fieldOffset, g.Reg(g.argRegs[1])); });
    ASSERT_TRUE(a.Generate("DTo"));
    EXPECT_EQ(generated, 1);
    void* o = ZBConstruct(delegating, 0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FieldAt<int32_t>(o, offset), 77);
    EXPECT_EQ(AsStruct(o)->vtable, c->vtables[0]);
    EXPECT_EQ(AsStruct(o)->count, 1u);
    StructDeref(o);
}

// The generated copy of a struct counts a held object once, strong or weak.
TEST(ZbGenConstruct, StructCopyCountsOnce) {
    Generator gen;
    zbtest::Source src("class CHeld { }\nstruct CPair { CHeld strong; weak CHeld loose; string text; }\n"
                       "class CUse { CPair p; }\n");
    ASSERT_TRUE(src.Compile()) << src.Report();
    ClassDef* pair = ClassNamed(src, "CPair");
    FunctionDef* clone = Method(pair, "Clone");
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->entry, nullptr);
    void* held = ZBConstruct(FirstCtor(ClassNamed(src, "CHeld")), 0, nullptr);
    ASSERT_NE(held, nullptr);
    std::vector<char> from(static_cast<size_t>(pair->structSize)), to(static_cast<size_t>(pair->structSize), 0x55);
    std::memcpy(from.data() + Field(pair, "strong")->offset, &held, sizeof held);
    std::memcpy(from.data() + Field(pair, "loose")->offset, &held, sizeof held);
    auto* text = reinterpret_cast<zb_string*>(from.data() + Field(pair, "text")->offset);
    zb_string::Init(text);
    text->Set("copied text");
    reinterpret_cast<void (*)(void*, void*)>(clone->entry)(to.data(), from.data());
    EXPECT_EQ(AsStruct(held)->count, 2u + kWeakUnit);
    EXPECT_EQ(reinterpret_cast<zb_string*>(to.data() + Field(pair, "text")->offset)->View(), "copied text");
    // The struct's clean-up releases both references and the text.
    ASSERT_NE(pair->structCleanup, nullptr);
    pair->structCleanup(to.data());
    EXPECT_EQ(AsStruct(held)->count, 1u);
    zb_string::CleanUp(text);
    StructDeref(held);
}

// The argument-array entry the engine uses for behaviours; source lines
// reach the kit's line tables.
TEST(ZbGenConstruct, ArgumentArraysAndLines) {
    Generator gen;
    Analysed a("class CArg {\n  int v;\n  CArg(int x) { }\n}\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("CArg");
    static int offset;
    offset = Field(c, "v")->offset;
    FunctionDef* ctor = FirstCtor(c);
    SetBody(ctor, [](GenInfo& g) { g.MemStore(bpInt, g.argRegs[0], offset, g.Reg(g.argRegs[1])); });
    ASSERT_TRUE(a.Generate("CArg"));
    MIR_val_t args[1];
    args[0].i = 42;
    void* o = ZBConstruct(ctor, 1, args);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FieldAt<int32_t>(o, offset), 42);
    StructDeref(o);
    {
        CapturedLog log;
        EXPECT_EQ(ZBConstruct(ctor, 3, args), nullptr);  // the wrapper takes one argument
        EXPECT_TRUE(log.Contains("the arguments do not fit")) << log.Text();
    }
    // The constructor's code starts at its source line.
    ASSERT_NE(ctor->lineTable, nullptr);
    ASSERT_GT(ctor->lineCount, 0u);
    EXPECT_EQ(ctor->lineTable[0].line, 3);
    bool fieldLine = false;
    for (size_t i = 0; i < ctor->lineCount; ++i)
        fieldLine = fieldLine || ctor->lineTable[i].line == 2;
    EXPECT_TRUE(fieldLine);
}
